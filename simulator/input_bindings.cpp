/*
 * Connects keyboard, mouse and joystick to the cameras, the crew and one bound boat. The
 * constructor makes two kinds of objects: sources, which feed controllers while an input moves,
 * and actions, which all call Execute with their enum value as the tag. BindBoatControls takes the
 * boat sources off the old boat's controllers and links them to the new one's. SelectLever then
 * picks the lever in use, and SetSteeringMode decides whether the steering inputs drive the rudder
 * or a difference between two drives. Refresh has to follow a change of boat, mode or joystick,
 * because the enabled flags are computed there and not tracked. Without an input object neither
 * sources nor actions are made, and the linking methods do nothing.
 */
#include "simulator/input_bindings.h"

#include <cmath>
#include <tuple>
#include <vector>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/crew.h"
#include "boat/crew_tracker.h"
#include "boat/fuel_engines.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/sheet_trim.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/scenegraph/lights.h"
#include "instruments/engine_instrument.h"

namespace {

using S = TSimSource;
using B = TSimBinding;

// Feature bits of the boat (TBoat::Features) that the bindings test.
enum : int32_t {
  // These are bit positions in the boat's five feature bytes, read by Feature(), so the values are
  // part of the boat data and must not be renumbered.
  kRudder1Lift = 18, kRudder2Lift = 19, kEngine1 = 22, kEngine2 = 23, kBowScrew = 24, kTrim1 = 25, kTrim2 = 26,
  kSlcJet1 = 27, kSlcJet2 = 28, kBucketJet1 = 29, kBucketJet2 = 30
};

constexpr TDIShiftStates kNone{};
constexpr TDIShiftStates kShift = ShiftStates({diShift});
constexpr TDIShiftStates kCtrl = ShiftStates({diCtrl});
constexpr TDIShiftStates kAlt = ShiftStates({diAlt});
constexpr TDIShiftStates kCtrlAlt = ShiftStates({diCtrl, diAlt});
constexpr TDIShiftStates kShiftCtrl = ShiftStates({diShift, diCtrl});
// The lowest three bits. As a modifier mask it restricts the comparison to the keyboard modifiers,
// so a mouse or joystick button held at the same time does not matter.
constexpr TDIShiftStates kShiftCtrlAlt{7};
constexpr TDIShiftStates kRightMouse = ShiftStates({diMouse0 + 1});
constexpr TDIShiftStates kBothMouse = ShiftStates({diMouse0, diMouse0 + 1});
constexpr TDIShiftStates kJoystickButton1 = ShiftStates({diJoy0});
constexpr TDIShiftStates kJoystickButton2 = ShiftStates({diJoy0 + 1});
// Members 16 to 47: the joystick's buttons.
constexpr TDIShiftStates kJoystickButtons{0x0000FFFFFFFF0000ull};

// The part container's fourteen controllers in creation order.
enum : int32_t {
  // The values are the indices passed to Controller(), kTrim being 0 and kThrottle 13. A name
  // inserted or moved here without the same change in the container would link the inputs to the
  // wrong controls.
  kTrim, kBucketDiff, kBucket, kJetLeverDiff, kJetLever, kJetLever1, kJetLever2, kIdle, kIdleAbs, kSteering,
  kThrottle1, kThrottle2, kThrottleDiff, kThrottle
};

// The controls that can take the steering inputs in place of the rudder. ClearSteering switches
// them all off, so a new difference mode needs its control in this list.
constexpr TBoatControl kDifferenceControls[] = {TBoatControl::ThrottleDifference, TBoatControl::JetBucketDifference,
                                                TBoatControl::SlcJetDifference};
// Must name each role that BindBoatControls hands to its lever function, or the old boat would
// keep calling this object after a change of boat. The rudder lifts are handled separately.
constexpr TBoatControl kLeverControls[] = {TBoatControl::SymmetricThrottle, TBoatControl::SlcJetLever,
                                           TBoatControl::JetBucketLever, TBoatControl::SlcBucketLever,
                                           TBoatControl::EngineLift};
// The sources of the boat's controllers (the crew's and the sheets' apart).
constexpr TSimSource kBoatSources[] = {S::JoystickSteer, S::SteerLeft,  S::SteerRight,    S::LeverDown,
                                       S::LeverUp,       S::MouseSteer, S::MouseLever,    S::JoystickLever,
                                       S::Slider1,       S::Slider2,    S::JoystickZ};

// The lift controllers of the rudders whose blade can lift, the first two.
std::vector<TDIController*> RudderLifts(TBoat* Boat) {
  // Rudders without a foil are skipped, so the list has zero to two entries and callers must check
  // its size before they index it.
  std::vector<TDIController*> lifts;
  TBoatFrames* parts = Boat ? Boat->Parts() : nullptr;
  for (int32_t i = 0; parts && i < 2; ++i)
    if (TRudderFoil* foil = parts->GetRudderFoil(i)) lifts.push_back(&foil->LiftController());
  return lifts;
}

}  // namespace

// Translates a role into the address of the matching controller in the boat's parts. Null means no
// boat or no parts; once Parts() is there, every listed role gives a controller, which some
// callers below rely on. The caller does not own the result.
TDIController* BoatController(TBoat* Boat, TBoatControl Role) {
  TBoatFrames* parts = Boat ? Boat->Parts() : nullptr;
  if (!parts) return nullptr;
  switch (Role) {
    case TBoatControl::Rudder: return &parts->Controller(kSteering);
    case TBoatControl::SymmetricThrottle: return &parts->Controller(kThrottle);
    case TBoatControl::ThrottleDifference: return &parts->Controller(kThrottleDiff);
    case TBoatControl::SlcJetLever: return &parts->Controller(kJetLever);
    case TBoatControl::SlcJetDifference: return &parts->Controller(kJetLeverDiff);
    case TBoatControl::JetBucketLever: return &parts->Controller(kBucket);
    case TBoatControl::JetBucketDifference: return &parts->Controller(kBucketDiff);
    case TBoatControl::SlcBucketLever: return &parts->Controller(kIdle);
    case TBoatControl::EngineLift: return &parts->Controller(kTrim);
    case TBoatControl::AbsoluteLever1: return &parts->Controller(kJetLever1);
    case TBoatControl::AbsoluteLever2: return &parts->Controller(kJetLever2);
    case TBoatControl::AbsoluteThrottle: return &parts->Controller(kIdleAbs);
  }
  return nullptr;
}

TSimInputBindings::TSimInputBindings(TDirectInput* Input) : FInput(Input) {
  // A held key feeds 0.75 a second (the key sensitivity): the scale makes
  // it kSheetRate metres of sheet.
  for (TDIControllerRel* sheet : {&FMainSheet, &FJibSheet}) {
    sheet->SetScale(kSheetRate / 0.75f);
    sheet->SetEnabled(true);
    sheet->SetActive(true);
  }
  // The sheet controllers are members and outlast any boat. Their handlers look up the bound boat
  // at the moment of the change, so they need no relinking.
  FMainSheet.OnChange = MakeDelegate<&TSimInputBindings::MainSheetChanged>(this);
  FJibSheet.OnChange = MakeDelegate<&TSimInputBindings::JibSheetChanged>(this);
  // The object stays usable without an input: the sheets are set up, but there are no sources or
  // actions, and the methods that need them test FInput first.
  if (!FInput) return;
  CreateInputSources();
  CreateBindings();
}

TSimInputBindings::~TSimInputBindings() {
  Unbind();
  // Each leaves the input's lists as it goes.
  for (TDISource*& s : FSources) delete s, s = nullptr;
  // The loop variable refers to the array slot, so the slot itself becomes null and no dangling
  // pointer stays behind.
  for (TDirectInputAction*& a : FBindings) delete a, a = nullptr;
}

// Gives null both for an empty slot and for a source of the other kind, so asking for an axis here
// is no error.
TDIButtonSource* TSimInputBindings::ButtonSource(TSimSource Which) const {
  return dynamic_cast<TDIButtonSource*>(Source(Which));
}

TDIAxisSource* TSimInputBindings::AxisSource(TSimSource Which) const {
  return dynamic_cast<TDIAxisSource*>(Source(Which));
}

bool TSimInputBindings::Joystick() const { return FInput && FInput->Joystick(); }

bool TSimInputBindings::Feature(int32_t Bit) const {
  if (!FBoat) return false;
  const std::array<uint8_t, 5>& f = FBoat->Features();
  // The byte is Bit / 8 and the place in it Bit % 8: kEngine1 is 22, so it is bit 6 of byte 2.
  // Five bytes allow bits 0 to 39; without a boat each feature counts as missing.
  return (f[size_t(Bit / 8)] >> (Bit % 8) & 1) != 0;
}

// ---------------------------------------------------------------- sources

void TSimInputBindings::CreateInputSources() {
  FInput->SetKeySensitivity(kKeySensitivity);
  FInput->SetJoystickSensitivity(kJoystickSensitivity);
  FInput->SetMouseSensitivity(kMouseSensitivity);
  FInput->SetWheelSensitivity(kWheelSensitivity);
  // The second code, with its modifiers, feeds twice the rate.
  auto button = [this](TSimSource Which, uint16_t Key, TDIShiftStates Shift, TDIShiftStates FastShift,
                       bool Reverse) {
    TDIButtonSource* s = FInput->AddButtonSource();
    s->SetKeys(Key, Shift, Key, FastShift);
    // Two keys that push one controller in opposite directions differ only in this flag: of the
    // main sheet pair, MainIn is reversed and shortens, MainOut is not and lengthens.
    s->SetReverse(Reverse);
    s->SetEnabled(true);
    // The slot is how the rest of the class finds the source, and the destructor deletes through
    // it. Each enum value may therefore be created only once.
    FSources[size_t(Which)] = s;
    return s;
  };
  auto axis = [this](TSimSource Which, uint8_t Kind, TDIShiftStates Required, bool Reverse, bool Enabled) {
    TDIAxisSource* s = FInput->AddAxisSource();
    s->SetAxis(Kind);
    // The buttons that must be held before the axis feeds anything; kNone with a mask instead
    // demands that the masked buttons are up.
    s->ShiftState = Required;
    s->SetReverse(Reverse);
    s->SetEnabled(Enabled);
    FSources[size_t(Which)] = s;
    return s;
  };
  // Read once, when the sources are made. A later change of the setting does not reach the axes
  // that exist already.
  const bool reverseX = FInput->ReverseXAxis();
  // The number pad keys serve twice: with Alt, plus and minus zoom, and without it the same keys
  // raise and sink the eye. The modifier sets are what keeps the two apart.
  button(S::ZoomIn, kKeyNumPlus, kAlt, kCtrlAlt, true);
  button(S::ZoomOut, kKeyNumMinus, kAlt, kCtrlAlt, false);
  button(S::TurnLeft, kKeyNum4, kNone, kCtrl, false);
  button(S::HatTurnLeft, kHatLeft, kNone, kCtrl, false);
  button(S::TurnRight, kKeyNum6, kNone, kCtrl, true);
  button(S::HatTurnRight, kHatRight, kNone, kCtrl, true);
  // Starts disabled, like MouseLook. SetMouseLook enables the two when the right button goes down
  // over the desktop, so a drag begun on a window does not turn the camera.
  axis(S::MouseTurn, akMouseX, kRightMouse, true, false);
  button(S::LookDown, kKeyNum2, kNone, kCtrl, true);
  button(S::HatLookDown, kHatDown, kNone, kCtrl, true);
  button(S::LookUp, kKeyNum8, kNone, kCtrl, false);
  button(S::HatLookUp, kHatUp, kNone, kCtrl, false);
  axis(S::MouseLook, akMouseY, kRightMouse, true, false);
  button(S::MoveLeft, kKeyNum4, kAlt, kCtrlAlt, true);
  button(S::MoveRight, kKeyNum6, kAlt, kCtrlAlt, false);
  axis(S::JoystickMoveSideways, akJoyX, kJoystickButton2, reverseX, false)->SetModifierMask(kJoystickButtons);
  button(S::MoveBack, kKeyNum2, kAlt, kCtrlAlt, true);
  button(S::MoveForward, kKeyNum8, kAlt, kCtrlAlt, false);
  axis(S::JoystickMove, akJoyY, kJoystickButton2, false, false)->SetModifierMask(kJoystickButtons);
  button(S::Rise, kKeyNumPlus, kNone, kCtrl, false);
  button(S::Sink, kKeyNumMinus, kNone, kCtrl, true);
  button(S::HeadLeft, kKeyLeft, kShift, kShiftCtrl, true);
  button(S::HeadRight, kKeyRight, kShift, kShiftCtrl, false);
  button(S::HeadUp, kKeyUp, kShift, kShiftCtrl, false);
  button(S::HeadDown, kKeyDown, kShift, kShiftCtrl, true);
  // Button 2 held takes the stick from the steering to the camera.
  axis(S::JoystickSteer, akJoyX, kNone, reverseX, true)->SetModifierMask(kJoystickButton2);
  // The arrows without Shift: Shift and the arrows belong to the head, and
  // no mouse or joystick button stops the steering.
  button(S::SteerLeft, kKeyLeft, kNone, kCtrl, true)->SetModifierMask(kShiftCtrlAlt);
  button(S::SteerRight, kKeyRight, kNone, kCtrl, false)->SetModifierMask(kShiftCtrlAlt);
  // Only the up key is reversed, so the pair feeds opposite signs into whichever lever they move.
  for (auto [which, key, reverse] : {std::tuple{S::LeverDown, kKeyDown, false}, std::tuple{S::LeverUp, kKeyUp, true}}) {
    TDIButtonSource* s = button(which, key, kNone, kCtrl, reverse);
    s->SetRampTime(kLeverRampTime);
    s->SetModifierMask(kShiftCtrlAlt);
  }
  // With both mouse buttons held the mouse works the boat. The vertical axis moves the lever; the
  // horizontal one has a controller only in the difference modes, since SetSteeringMode does not
  // link it to the rudder.
  axis(S::MouseSteer, akMouseX, kBothMouse, false, true);
  axis(S::MouseLever, akMouseY, kBothMouse, false, true);
  axis(S::JoystickLever, akJoyY, kJoystickButton1, false, true);
  axis(S::Slider1, akSlider0, kNone, true, true);
  axis(S::Slider2, akSlider1, kNone, true, true);
  axis(S::JoystickZ, akJoyZ, kNone, true, true);
  // Hauling in shortens the sheet.
  for (auto [which, key, reverse] : {std::tuple{S::MainIn, kKeyMainIn, true}, std::tuple{S::MainOut, kKeyMainOut, false},
                                     std::tuple{S::JibIn, kKeyJibIn, true}, std::tuple{S::JibOut, kKeyJibOut, false}}) {
    TDIButtonSource* s = button(which, key, kNone, kCtrl, reverse);
    s->SetRampTime(kLeverRampTime);
    s->SetModifierMask(kShiftCtrlAlt);
  }
  // Linked once for the life of this object. The sheet sources are not in kBoatSources, so a
  // change of boat leaves these links alone.
  for (TSimSource which : {S::MainIn, S::MainOut}) Source(which)->AddController(&FMainSheet);
  for (TSimSource which : {S::JibIn, S::JibOut}) Source(which)->AddController(&FJibSheet);
}

// ---------------------------------------------------------------- actions

void TSimInputBindings::CreateBindings() {
  // The default mask compares only Shift, Ctrl and Alt. That lets F2, Shift+F2 and Ctrl+F2 carry
  // three different commands while mouse and joystick buttons are ignored.
  auto add = [this](TSimBinding Which, uint16_t Code, TDIShiftStates Shift, bool OnPress, const char* Caption,
                    TDIShiftStates Mask = kShiftCtrlAlt) {
    TDirectInputAction* a = FInput->AddAction();
    a->SetKey(Code, Shift);
    a->SetModifierMask(Mask);
    // False fires on release. Commands that last as long as the key is held, such as horn, starter
    // and bow screw, are made as a pair of one press and one release action.
    a->SetFireOnPress(OnPress);
    a->Caption = Caption;
    a->Tag = intptr_t(Which);
    a->OnExecute = MakeDelegate<&TSimInputBindings::Execute>(this);
    FBindings[size_t(Which)] = a;
  };
  // F1 and F2 are each registered for the throttle and for the jet lever. Refresh enables at most
  // one of the two, by the SLC jet feature bits, so keep those conditions exclusive.
  add(B::F1Throttle, kKeyF1, kNone, true, "Select symmetric throttle control");
  add(B::F2ThrottleDifference, kKeyF2, kNone, true, "Select asymmetrical throttle control");
  add(B::F1JetLever, kKeyF1, kNone, true, "Select symmetric throttle control");
  add(B::F2JetDifference, kKeyF2, kNone, true, "Select asymmetrical throttle control");
  add(B::F5Bucket, kKeyF5, kNone, true, "Select symmetrical jet bucket control");
  add(B::F6BucketDifference, kKeyF6, kNone, true, "Select asymmetrical jet bucket control");
  add(B::F9SlcBucket, kKeyF9, kNone, true, "Select symmetrical jet bucket control");
  add(B::F3EngineLift, kKeyF3, kNone, true, "Select engine-trim control");
  add(B::F4EngineLift, kKeyF4, kNone, true, "Select engine-trim control");
  add(B::Rudder1Lift, kKeyF2, kShift, true, "Lift Rudder 1");
  add(B::Rudder2Lift, kKeyF6, kShift, true, "Lift Rudder 2");
  add(B::BowStarboard, kKeyF10, kNone, true, "Use bowscrew to starboard");
  add(B::BowStarboardOff, kKeyF10, kNone, false, "Use bowscrew to starboard");
  add(B::BowPort, kKeyF9, kNone, true, "Use bowscrew to port");
  add(B::BowPortOff, kKeyF9, kNone, false, "Use bowscrew to port");
  // Entry 0 only pads the table so that the index equals the button number: joy[5] is button 5.
  // Button 1 gets no action because, held, it gives the stick to the lever.
  const uint16_t joy[10] = {0,
                            JoystickButtonCode(1),
                            JoystickButtonCode(2),
                            JoystickButtonCode(3),
                            JoystickButtonCode(4),
                            JoystickButtonCode(5),
                            JoystickButtonCode(6),
                            JoystickButtonCode(7),
                            JoystickButtonCode(8),
                            JoystickButtonCode(9)};
  add(B::Contact1, kKeyF1, kCtrl, true, "Engine on/off");
  add(B::Contact1Joystick, joy[5], kNone, true, "Engine on/off");
  add(B::Starter1, kKeyF2, kCtrl, true, "Start engine");
  add(B::Starter1Off, kKeyF2, kCtrl, false, "Start engine");
  add(B::Starter1Joystick, joy[4], kNone, true, "Start engine");
  add(B::Starter1JoystickOff, joy[4], kNone, false, "Start engine");
  add(B::Clutch1, kKeyF3, kCtrl, true, "Clutch");
  add(B::Screw1, kKeyF4, kCtrl, true, "Hoist engine");
  add(B::Screw1Joystick, joy[6], kNone, true, "Hoist engine");
  add(B::Contact2, kKeyF5, kCtrl, true, "Engine on/off");
  add(B::Contact2Joystick, joy[7], kNone, true, "Engine on/off");
  add(B::Starter2, kKeyF6, kCtrl, true, "Start engine");
  add(B::Starter2Off, kKeyF6, kCtrl, false, "Start engine");
  add(B::Starter2Joystick, joy[9], kNone, true, "Start engine");
  add(B::Starter2JoystickOff, joy[9], kNone, false, "Start engine");
  add(B::Clutch2, kKeyF7, kCtrl, true, "Clutch");
  add(B::Screw2, kKeyF8, kCtrl, true, "Hoist engine");
  add(B::Screw2Joystick, joy[8], kNone, true, "Hoist engine");
  add(B::Horn, kKeyHorn, kNone, true, "Horn");
  add(B::HornOff, kKeyHorn, kNone, false, "Horn");
  add(B::HornJoystick, joy[2], kNone, true, "Horn");
  add(B::HornJoystickOff, joy[2], kNone, false, "Horn");
  // A step through the light groups needs one event per tap, so there is no partner for the other
  // edge of the key.
  add(B::Lights, kKeyLights, kNone, false, "Lights");
  add(B::LightsJoystick, joy[3], kNone, true, "Lights");
  add(B::Mooring, kKeyMooring, kNone, false, "Mooring mode on/off");
  add(B::NextBoat, kKeyNextBoat, kNone, true, "Look at next boat");
  add(B::MouseLookOn, MouseButtonCode(2), kNone, true, "Rotate camera");
  // Let go with any modifiers held, the look stops.
  add(B::MouseLookOff, MouseButtonCode(2), kNone, false, "Rotate camera", kNone);
}

// The common handler of all actions; the tag set in CreateBindings tells which one fired. Whether
// a command is allowed has been decided by Refresh, so the cases test only for missing objects.
void TSimInputBindings::Execute(TObject* Sender) {
  auto* a = dynamic_cast<TDirectInputAction*>(Sender);
  if (!a) return;
  // With no boat the role gives null, which SelectLever accepts.
  auto lever = [this](TBoatControl Role, TSteeringMode Mode) { SelectLever(BoatController(FBoat, Role), Mode); };
  // Power is signed: 1 pushes to starboard, -1 to port, and the release actions send 0. A boat
  // without a bow screw ignores it.
  auto bow = [this](float Power) {
    if (TBowScrew* bow = FBoat && FBoat->Parts() ? FBoat->Parts()->BowThruster() : nullptr) bow->SetPower(Power);
  };
  switch (TSimBinding(a->Tag)) {
    case B::F1Throttle: lever(TBoatControl::SymmetricThrottle, TSteeringMode::Rudder); break;
    // The lever stays the symmetric throttle and only the steering changes: up and down still move
    // both engines together, while left and right now set them apart.
    case B::F2ThrottleDifference:
      lever(TBoatControl::SymmetricThrottle, TSteeringMode::ThrottleDifference);
      break;
    case B::F1JetLever: lever(TBoatControl::SlcJetLever, TSteeringMode::Rudder); break;
    case B::F2JetDifference: lever(TBoatControl::SlcJetLever, TSteeringMode::SlcJetDifference); break;
    case B::F5Bucket: lever(TBoatControl::JetBucketLever, TSteeringMode::Rudder); break;
    case B::F6BucketDifference: lever(TBoatControl::JetBucketLever, TSteeringMode::JetBucketDifference); break;
    case B::F9SlcBucket: lever(TBoatControl::SlcBucketLever, TSteeringMode::Rudder); break;
    case B::F3EngineLift:
    case B::F4EngineLift: lever(TBoatControl::EngineLift, TSteeringMode::Rudder); break;
    case B::Rudder1Lift:
    case B::Rudder2Lift: {
      const std::vector<TDIController*> lifts = RudderLifts(FBoat);
      // The list index is zero-based, and the size test below makes the key do nothing on a boat
      // without that lift.
      const size_t i = a->Tag == intptr_t(B::Rudder1Lift) ? 0 : 1;
      if (i < lifts.size()) SelectLever(lifts[i], TSteeringMode::Rudder);
      break;
    }
    case B::BowStarboard: bow(1.0f); break;
    case B::BowPort: bow(-1.0f); break;
    case B::BowStarboardOff:
    case B::BowPortOff: bow(0.0f); break;
    case B::Contact1:
    case B::Contact1Joystick: Contact(1); break;
    case B::Starter1:
    case B::Starter1Joystick: Starter(1, true); break;
    case B::Starter1Off:
    case B::Starter1JoystickOff: Starter(1, false); break;
    case B::Clutch1: Clutch(1); break;
    case B::Screw1:
    case B::Screw1Joystick: Screw(1); break;
    case B::Contact2:
    case B::Contact2Joystick: Contact(2); break;
    case B::Starter2:
    case B::Starter2Joystick: Starter(2, true); break;
    case B::Starter2Off:
    case B::Starter2JoystickOff: Starter(2, false); break;
    case B::Clutch2: Clutch(2); break;
    case B::Screw2:
    case B::Screw2Joystick: Screw(2); break;
    case B::Horn:
    case B::HornJoystick:
      if (FBoat) FBoat->HornOn();
      break;
    case B::HornOff:
    case B::HornJoystickOff:
      if (FBoat) FBoat->HornOff();
      break;
    case B::Lights:
    case B::LightsJoystick: NextLight(); break;
    case B::Mooring:
      if (FBoat && Handlers.ToggleMooring) Handlers.ToggleMooring();
      break;
    case B::NextBoat:
      if (Handlers.LookAtNextBoat) Handlers.LookAtNextBoat();
      break;
    case B::MouseLookOn:
      // Starting needs the handler's consent, and without a handler the look never starts.
      // Stopping has no such condition, so letting the button go ends the look wherever the
      // pointer is by then.
      if (Handlers.PointerOverDesktop && Handlers.PointerOverDesktop()) SetMouseLook(true);
      break;
    case B::MouseLookOff: SetMouseLook(false); break;
    case B::Count: break;
  }
}

// Sets the enabled flag of every action from the current state alone. Nothing is remembered
// between calls, so it can be repeated freely and the order of changes does not matter.
void TSimInputBindings::Refresh(const TInputBindingState& State) {
  if (!FInput) return;
  // Each condition below contains this flag, so mode 3 switches all the actions off. The sources
  // are not touched here and keep feeding their controllers.
  const bool single = State.Mode != 3;
  const bool boat = FBoat != nullptr;
  const bool joystick = Joystick();
  auto set = [this](std::initializer_list<TSimBinding> Which, bool Enabled) {
    for (TSimBinding w : Which)
      if (TDirectInputAction* a = Binding(w)) a->Enabled = Enabled;
  };
  // Feature() is false without a boat, so conditions built on it need no boat test of their own;
  // the horn, mooring and light entries use no feature bit and test the boat directly. For the
  // first engine, the SLC jet bit moves F1 from the throttle to the jet lever, and a connected
  // joystick turns that jet entry off.
  auto f = [this](int32_t Bit) { return Feature(Bit); };
  set({B::F1Throttle}, single && f(kEngine1) && !f(kSlcJet1));
  set({B::F2ThrottleDifference}, single && f(kEngine2) && !f(kSlcJet2));
  set({B::F1JetLever}, single && f(kSlcJet1) && !joystick);
  set({B::F2JetDifference}, single && f(kSlcJet2) && !joystick);
  set({B::F5Bucket}, single && f(kBucketJet1) && !f(kSlcJet1) && !joystick);
  set({B::F6BucketDifference}, single && f(kBucketJet2) && !f(kSlcJet2) && !joystick);
  set({B::F9SlcBucket}, single && f(kSlcJet1) && !joystick);
  set({B::F3EngineLift}, single && f(kTrim1));
  set({B::F4EngineLift}, single && f(kTrim2));
  set({B::Rudder1Lift}, single && f(kRudder1Lift));
  set({B::Rudder2Lift}, single && f(kRudder2Lift));
  set({B::BowStarboard, B::BowStarboardOff, B::BowPort, B::BowPortOff}, single && f(kBowScrew));
  set({B::Contact1, B::Contact1Joystick, B::Clutch1, B::Screw1, B::Screw1Joystick}, single && f(kEngine1));
  set({B::Starter1, B::Starter1Off, B::Starter1Joystick, B::Starter1JoystickOff},
      single && (f(kEngine1) || f(kSlcJet1)));
  set({B::Contact2, B::Contact2Joystick, B::Clutch2, B::Screw2, B::Screw2Joystick}, single && f(kEngine2));
  set({B::Starter2, B::Starter2Off, B::Starter2Joystick, B::Starter2JoystickOff},
      single && (f(kEngine2) || f(kSlcJet2)));
  set({B::Horn, B::HornOff, B::HornJoystick, B::HornJoystickOff, B::Mooring}, single && boat);
  set({B::Lights, B::LightsJoystick}, single && boat && FBoat->GetLightGroupCount() > 0);
  set({B::NextBoat}, single && State.BoatCount > 1);
  set({B::MouseLookOn, B::MouseLookOff}, single);
}

// ---------------------------------------------------------------- cameras

void TSimInputBindings::BindCameraControls(TCamera* Camera) {
  // Links the controllers of the trackers the camera has now. A tracker added afterwards gets no
  // input from this call, and nothing is unlinked here.
  if (!Camera || !FInput) return;
  const bool joystick = Joystick();
  // Controllers that a tracker does not have are passed over. The joystick sources are linked only
  // if a joystick is present at the time of the call.
  auto link = [this, joystick](TDIController* Controller, std::initializer_list<TSimSource> Sources,
                               std::initializer_list<TSimSource> JoystickSources = {}) {
    if (!Controller) return;
    for (TSimSource s : Sources) Source(s)->AddController(Controller);
    if (joystick)
      for (TSimSource s : JoystickSources) Source(s)->AddController(Controller);
  };
  link(Camera->ZoomController(), {S::ZoomIn, S::ZoomOut});
  for (int32_t i = 0; i < Camera->GetTrackerCount(); ++i) {
    TCameraTracker* t = Camera->GetTracker(i);
    // The first matching class wins and the rest of the chain is skipped, so a class derived from
    // another one in the chain has to be tested before it. A tracker of any other class stays
    // without controls.
    if (auto* free = dynamic_cast<TFreeTracker*>(t)) {
      link(free->YawController(), {S::TurnLeft, S::TurnRight, S::MouseTurn}, {S::HatTurnLeft, S::HatTurnRight});
      link(free->PitchController(), {S::LookDown, S::LookUp, S::MouseLook}, {S::HatLookDown, S::HatLookUp});
      link(free->ForwardController(), {S::MoveBack, S::MoveForward}, {S::JoystickMove});
      link(free->SidewaysController(), {S::MoveLeft, S::MoveRight}, {S::JoystickMoveSideways});
      link(free->VerticalController(), {S::Rise, S::Sink});
    } else if (auto* look = dynamic_cast<TLookAtTracker*>(t)) {
      // The look-at camera turns and looks by moving its eye around the
      // target; its distance is the eye's forward move.
      link(look->SidewaysController(), {S::TurnLeft, S::TurnRight, S::MouseTurn}, {S::HatTurnLeft, S::HatTurnRight});
      link(look->VerticalController(), {S::LookDown, S::LookUp, S::MouseLook}, {S::HatLookDown, S::HatLookUp});
      link(look->ForwardController(), {S::MoveBack, S::MoveForward}, {S::JoystickMove});
    } else if (auto* follow = dynamic_cast<TFollowLookAtTracker*>(t)) {
      // Turning and looking change angles here, and the move keys change the distance to the
      // target instead of moving the eye freely.
      link(follow->YawController(), {S::TurnLeft, S::TurnRight, S::MouseTurn}, {S::HatTurnLeft, S::HatTurnRight});
      link(follow->PitchController(), {S::LookDown, S::LookUp, S::MouseLook}, {S::HatLookDown, S::HatLookUp});
      link(follow->DistanceController(), {S::MoveBack, S::MoveForward}, {S::JoystickMove});
    } else if (auto* crew = dynamic_cast<TCrewMemberTracker*>(t)) {
      // Has no move links: only the direction of view follows the inputs.
      link(crew->YawController(), {S::TurnLeft, S::TurnRight, S::MouseTurn}, {S::HatTurnLeft, S::HatTurnRight});
      link(crew->PitchController(), {S::LookDown, S::LookUp, S::MouseLook}, {S::HatLookDown, S::HatLookUp});
    }
  }
}

// Switches just the two mouse axes; the keys and the hat turn the camera at any time. The axes
// also demand the right button themselves, so both conditions must hold.
void TSimInputBindings::SetMouseLook(bool On) {
  for (TSimSource s : {S::MouseTurn, S::MouseLook})
    if (TDISource* source = Source(s)) source->SetEnabled(On);
}

void TSimInputBindings::CrewCreated(TCrew* Crew) {
  if (!Crew || !FInput) return;
  // Left and right with Shift drive the move controller, up and down the hike controller. These
  // sources are not in kBoatSources, so binding another boat does not cut the links.
  for (TSimSource s : {S::HeadLeft, S::HeadRight}) Source(s)->AddController(&Crew->MoveController());
  for (TSimSource s : {S::HeadUp, S::HeadDown}) Source(s)->AddController(&Crew->HikeController());
}

// ---------------------------------------------------------------- the boat

void TSimInputBindings::Unlink(TSimSource Which) {
  TDISource* s = Source(Which);
  if (!s) return;
  // A copy on purpose: RemoveController changes the source's own list, which must not happen to
  // the list being walked.
  const std::vector<TDIController*> linked = s->Controllers();
  for (TDIController* c : linked) s->RemoveController(c);
}

// Moves the controls to another boat; null only releases the old one. The old boat must still
// exist during the call, because its controllers are reached through FBoat before that is
// replaced. Binding the same boat again rebuilds its links.
void TSimInputBindings::BindBoatControls(TBoat* Boat) {
  if (FBoat && FBoat != Boat) {
    // The old boat's levers no longer tell this window.
    for (TBoatControl role : kLeverControls)
      if (TDIController* c = BoatController(FBoat, role)) c->OnActivate = nullptr;
    for (TDIController* c : RudderLifts(FBoat)) c->OnActivate = nullptr;
  }
  if (FInput)
    for (TSimSource s : kBoatSources) Unlink(s);
  FBoat = Boat;
  FSteeringMode = TSteeringMode::Rudder;
  if (!FBoat || !FBoat->Parts() || !FInput) return;
  // Sampled once for the whole binding. When a joystick comes or goes, the boat has to be bound
  // again to get the other set of links.
  const bool joystick = Joystick();
  auto link = [&](TBoatControl Role, std::initializer_list<TSimSource> Sources,
                  std::initializer_list<TSimSource> JoystickSources = {}) {
    // Cannot be null here, since the boat and its parts were checked above.
    TDIController* c = BoatController(FBoat, Role);
    for (TSimSource s : Sources) Source(s)->AddController(c);
    if (joystick)
      for (TSimSource s : JoystickSources) Source(s)->AddController(c);
    return c;
  };
  FLeverCaptions.clear();
  auto lever = [&](TDIController* c, const char* Caption) {
    // The captions are found again by the controller's address, so the list is rebuilt for each
    // boat.
    FLeverCaptions.emplace_back(c, Caption);
    // All levers hang on the same sources at the same time. The shared group is what lets
    // ActiveLever find the one in use.
    c->SetGroup(kLeverGroup);
    c->OnActivate = MakeDelegate<&TSimInputBindings::LeverActivated>(this);
    for (TSimSource s : {S::LeverDown, S::LeverUp, S::MouseLever}) Source(s)->AddController(c);
    if (joystick) Source(S::JoystickLever)->AddController(c);
  };
  if (joystick)
    link(TBoatControl::Rudder, {S::JoystickSteer});
  else
    link(TBoatControl::Rudder, {S::SteerLeft, S::SteerRight});
  // The links to the difference controls last only until the SelectLever call at the end, whose
  // ClearSteering takes the steering sources off them again.
  link(TBoatControl::ThrottleDifference, {S::MouseSteer, S::SteerLeft, S::SteerRight});
  lever(BoatController(FBoat, TBoatControl::SlcBucketLever), "Move jet bucket symetrical");
  link(TBoatControl::JetBucketDifference, {S::MouseSteer, S::SteerLeft, S::SteerRight});
  link(TBoatControl::SlcJetDifference, {S::MouseSteer, S::SteerLeft, S::SteerRight});
  lever(BoatController(FBoat, TBoatControl::SymmetricThrottle), "Move symetric throttle");
  lever(BoatController(FBoat, TBoatControl::JetBucketLever), "Move jet bucket symetrical");
  lever(BoatController(FBoat, TBoatControl::SlcJetLever), "Move SLC jet symetrical");
  // Sliders and the stick's Z axis go to the absolute controls, which are not part of the lever
  // group. They stay linked whichever lever is selected.
  link(TBoatControl::AbsoluteLever1, {}, {S::Slider1});
  link(TBoatControl::AbsoluteLever2, {}, {S::Slider2});
  link(TBoatControl::AbsoluteThrottle, {}, {S::JoystickZ});
  lever(BoatController(FBoat, TBoatControl::EngineLift), "Lift Engine");
  const std::vector<TDIController*> lifts = RudderLifts(FBoat);
  static const char* const kLiftCaptions[] = {"Lift Rudder 1", "Lift Rudder 2"};
  // The two captions suffice because RudderLifts returns at most two entries.
  for (size_t i = 0; i < lifts.size(); ++i) lever(lifts[i], kLiftCaptions[i]);
  // The default lever, then the rudder steers.
  TBoatControl first = TBoatControl::SymmetricThrottle;
  // An SLC jet boat starts on the jet lever, or with a joystick on the bucket lever, as the
  // sliders are then linked to the absolute levers. All other boats start on the throttle.
  if (Feature(kSlcJet1)) first = joystick ? TBoatControl::SlcBucketLever : TBoatControl::SlcJetLever;
  // Comes last because it reports through ControlsChanged, and the handler may ask for the active
  // lever and its caption, which must be complete by then.
  SelectLever(BoatController(FBoat, first), TSteeringMode::Rudder);
}

// Knows only the levers of the last boat bound; null or a foreign controller gives an empty
// string.
std::string TSimInputBindings::LeverCaption(const TDIController* Lever) const {
  for (const auto& [c, caption] : FLeverCaptions)
    if (c == Lever) return caption;
  return {};
}

// The search returns a position in the list of all controllers. It is used at once, since the
// position holds only as long as that list does not change.
TDIController* TSimInputBindings::ActiveLever() const {
  int32_t index = -1;
  if (!TDIController::FindActiveInGroup(kLeverGroup, index)) return nullptr;
  return TDIController::AllControllers()->Get<TDIController>(index);
}

// A null lever leaves the active one as it is and changes only the steering mode. Both steps can
// lead to ControlsChanged, so the handler must cope with being called twice for one selection.
void TSimInputBindings::SelectLever(TDIController* Lever, TSteeringMode Mode) {
  if (Lever) Lever->SetActive(true);
  SetSteeringMode(Mode);
}

// Brings the steering to a neutral start: normal ramp time on the arrows, difference controls
// inactive, and neither they nor the rudder linked to the steering sources. Until SetSteeringMode
// adds links again, nothing steers.
void TSimInputBindings::ClearSteering() {
  if (TDIButtonSource* s = ButtonSource(S::SteerLeft)) s->SetRampTime(kSteerRampTime);
  if (TDIButtonSource* s = ButtonSource(S::SteerRight)) s->SetRampTime(kSteerRampTime);
  for (TBoatControl role : kDifferenceControls) {
    TDIController* c = BoatController(FBoat, role);
    if (!c) continue;
    c->SetActive(false);
    for (TSimSource s : {S::MouseSteer, S::SteerLeft, S::SteerRight}) Source(s)->RemoveController(c);
  }
  if (TDIController* rudder = BoatController(FBoat, TBoatControl::Rudder))
    for (TSimSource s : {S::JoystickSteer, S::SteerLeft, S::SteerRight}) Source(s)->RemoveController(rudder);
}

// Gives the steering inputs to exactly one purpose. Does nothing without input, boat or parts,
// which also makes the unchecked source and controller pointers below valid.
void TSimInputBindings::SetSteeringMode(TSteeringMode Mode) {
  if (!FInput || !FBoat || !FBoat->Parts()) return;
  // Has to come before the new links, or the arrows would go on driving the previous control
  // together with the new one.
  ClearSteering();
  FSteeringMode = Mode;
  TDIController* rudder = BoatController(FBoat, TBoatControl::Rudder);
  const bool joystick = Joystick();
  if (Mode == TSteeringMode::Rudder) {
    // In rudder mode a connected joystick steers alone and the arrows steer nothing. In the
    // difference modes the arrows take the difference, and the stick, if there is one, keeps the
    // rudder.
    if (joystick)
      Source(S::JoystickSteer)->AddController(rudder);
    else
      for (TSimSource s : {S::SteerLeft, S::SteerRight}) Source(s)->AddController(rudder);
  } else {
    const TBoatControl role = Mode == TSteeringMode::ThrottleDifference    ? TBoatControl::ThrottleDifference
                              : Mode == TSteeringMode::JetBucketDifference ? TBoatControl::JetBucketDifference
                                                                           : TBoatControl::SlcJetDifference;
    TDIController* c = BoatController(FBoat, role);
    c->SetActive(true);
    ButtonSource(S::SteerLeft)->SetRampTime(kDifferenceRampTime);
    ButtonSource(S::SteerRight)->SetRampTime(kDifferenceRampTime);
    for (TSimSource s : {S::MouseSteer, S::SteerLeft, S::SteerRight}) Source(s)->AddController(c);
    if (joystick) Source(S::JoystickSteer)->AddController(rudder);
  }
  // Reads FSteeringMode, so it must follow the assignment above. The handler is called after it
  // and thus sees the finished state.
  OrientSteerKeys();
  if (Handlers.ControlsChanged) Handlers.ControlsChanged();
}

void TSimInputBindings::OrientSteerKeys() {
  // A positive rudder angle turns the boat to port; a wheel's controller
  // runs reversed. The right arrow turns to starboard either way.
  const TDIController* rudder = BoatController(FBoat, TBoatControl::Rudder);
  const bool rudderKeys = FSteeringMode == TSteeringMode::Rudder;
  const bool wheel = rudder && rudder->Reverse();
  // Three cases. On a plain rudder the left key is not reversed and feeds the positive angle, to
  // port. On a wheel the controller itself is reversed, so the left key is reversed too and the
  // two cancel. For a difference, left is always the reversed key. The right key is the opposite
  // each time.
  ButtonSource(S::SteerLeft)->SetReverse(rudderKeys ? wheel : true);
  ButtonSource(S::SteerRight)->SetReverse(rudderKeys ? !wheel : false);
}

// Also covers levers activated by something other than the keys here. The sender is not passed on;
// the handler can ask ActiveLever.
void TSimInputBindings::LeverActivated(TObject*) {
  if (Handlers.ControlsChanged) Handlers.ControlsChanged();
}

// ---------------------------------------------------------------- engines

TFuelEngine* TSimInputBindings::Engine(int N) const {
  // Engines are numbered from 1 in this class and from 0 in the parts, so N = 2 asks for index 1.
  return FBoat && FBoat->Parts() ? FBoat->Parts()->GetEngine(N - 1) : nullptr;
}

// Returns the dashboard only if it has engine N bound. A result other than null therefore promises
// that engine too, and null tells the caller to work on the boat's engine directly.
TEngineInstr* TSimInputBindings::BoundDashboard(int N) const {
  TEngineInstr* d = Handlers.Dashboard ? Handlers.Dashboard() : nullptr;
  if (!d) return nullptr;
  return (N == 1 ? d->Engine1() : d->Engine2()) ? d : nullptr;
}

// Toggles the dashboard's switch if there is one, which keeps the switch shown in step with the
// key; otherwise it flips the contact bit of the engine's state.
void TSimInputBindings::Contact(int N) {
  if (TEngineInstr* d = BoundDashboard(N)) {
    N == 1 ? d->SetContact1(!d->Contact1) : d->SetContact2(!d->Contact2);
    return;
  }
  if (TFuelEngine* e = Engine(N)) e->SetContact(!(e->State() & esContact));
}

// Called with true when the key goes down and with false when it is let go. With a dashboard the
// starter is its key switch; without one the engine is asked to start by itself.
void TSimInputBindings::Starter(int N, bool On) {
  TEngineInstr* d = BoundDashboard(N);
  TFuelEngine* e = d ? (N == 1 ? d->Engine1() : d->Engine2()) : Engine(N);
  if (!e) return;
  // Without a dashboard the release has nothing to undo, because the press only requested an
  // automatic start.
  if (!On) {
    // An automatic start still pending keeps the starter until the engine
    // catches; the engine lets it go then.
    if (d && !(e->State() & esStartRequested)) N == 1 ? d->SwitchEngine1(false) : d->SwitchEngine2(false);
    return;
  }
  if (!d) {
    // Contact goes on before the start is requested, and the throttle is handed back as it stands
    // so that starting does not move it.
    e->SetContact(true);
    e->StartEngine(e->Throttle());
    return;
  }
  // The starter turns only with the ignition on: the key goes to on first,
  // as a hand on the key would. A standing engine also gets the automatic
  // start, so that a tap cranks it until it catches.
  if (!(e->State() & esContact)) N == 1 ? d->SetContact1(true) : d->SetContact2(true);
  N == 1 ? d->SwitchEngine1(true) : d->SwitchEngine2(true);
  // A running engine gets no new request, so the release finds nothing pending from this press and
  // switches the starter off at once.
  if (!e->Running()) e->StartEngine(e->Throttle());
}

// Inverts whatever state is current: the dashboard's gear state if it has the engine, otherwise
// the engine's declutched flag.
void TSimInputBindings::Clutch(int N) {
  if (TEngineInstr* d = BoundDashboard(N)) {
    N == 1 ? d->SetClutch1(!d->GetGear1()) : d->SetClutch2(!d->GetGear2());
    return;
  }
  if (TFuelEngine* e = Engine(N)) e->SetClutch(!e->Declutched());
}

// Toggles the tilt of unit N, counted from 1. The bounds test comes first: on a boat with one
// unit, N = 2 fails 2 <= 1 and the key does nothing.
void TSimInputBindings::Screw(int N) {
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  if (!parts) return;
  // The flag lives in the unit; a jet unit has none.
  auto* unit = N <= parts->GetPropulsionUnitCount() ? DynamicCast<TScrewUnit>(parts->GetPropulsionUnit(N - 1)) : nullptr;
  if (!unit) return;
  if (N == 1)
    parts->SetScrewDir1(!unit->TiltUp);
  else
    parts->SetScrewDir2(!unit->TiltUp);
}

// Looks at the first engine only and is false when there is none.
bool TSimInputBindings::Declutched() const {
  const TFuelEngine* e = Engine(1);
  return e && e->Declutched();
}

// Describes the first engine in words; the text is empty without an engine. Running is tested
// before the starter bit, so an engine that has caught while the starter is still on already reads
// as running.
std::string TSimInputBindings::EngineStatus() const {
  const TFuelEngine* engine = Engine(1);
  if (!engine) return "";
  const TFuelEngine& e = *engine;
  std::string s = e.Running() ? "engine running" : (e.State() & esStarter) ? "engine starting" : "engine stopped";
  // The order matters: a declutched engine is reported as such whatever the throttle, and a
  // throttle within CanClutch of zero is neutral in both directions. Only beyond that does the
  // gear count, where a direction of zero reads as ahead.
  if (e.Declutched())
    s += ", declutched";
  else if (std::fabs(e.Throttle()) <= e.CanClutch)
    s += ", neutral";
  else
    s += e.GearDirection() < 0 ? ", astern" : ", ahead";
  return s;
}

// ---------------------------------------------------------------- lights and sheets

void TSimInputBindings::NextLight() {
  if (!FBoat) return;
  const int32_t count = FBoat->GetLightGroupCount();
  // Off, group 0, group 1, ... the last group, off again.
  int32_t lowest = -1;
  // Walks from the last group down and switches off each active one, so lowest ends as the
  // smallest active index, or -1 if all were dark.
  for (int32_t i = count - 1; i >= 0; --i)
    if (TLightGroup* g = FBoat->GetLightGroup(i); g->Active()) {
      g->SetActive(false);
      lowest = i;
    }
  // With three groups the steps are none, 0, 1, 2, none: after group 2, lowest is 2 = count - 1,
  // neither branch applies and all stay off. If 0 and 2 were both on, lowest is 0 and only group 1
  // comes on.
  if (lowest < 0 && count > 0)
    FBoat->GetLightGroup(0)->SetActive(true);
  else if (lowest >= 0 && lowest < count - 1)
    FBoat->GetLightGroup(lowest + 1)->SetActive(true);
  // Reported once, after the switching is complete, so the handler sees no moment between two
  // groups.
  if (Handlers.LightsChanged) Handlers.LightsChanged();
}

// The sheet controller's scale has already turned the key time into metres, positive for paying
// out. Without a boat the change is dropped, not saved for the next one.
void TSimInputBindings::MainSheetChanged(TObject*, float Delta) {
  if (FBoat && FBoat->Parts()) TrimMainsheet(*FBoat->Parts(), Delta);
}

// Works as the main sheet's handler does, on the jib sheet of whichever boat is bound at that
// moment.
void TSimInputBindings::JibSheetChanged(TObject*, float Delta) {
  if (FBoat && FBoat->Parts()) TrimJibSheet(*FBoat->Parts(), Delta);
}
