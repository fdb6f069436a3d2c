#include "simulator/keyboard_bindings.h"

#include <cmath>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/sheet_trim.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"
#include "instruments/engine_instrument.h"

namespace {

void CollectEngines(TDXComponent* Node, std::vector<TFuelEngine*>& Out) {
  for (int32_t i = 0; i < Node->GetChildCount(); ++i) {
    TDXComponent* child = Node->GetChild(i);
    if (auto* engine = dynamic_cast<TFuelEngine*>(child)) Out.push_back(engine);
    CollectEngines(child, Out);
  }
}

}  // namespace

TBoatKeyBindings::TBoatKeyBindings(TDirectInput* Input) : FInput(Input) {
  // The whole lever travel, astern to ahead; the engine limits astern to
  // its own least throttle and the gear follows the sign.
  FThrottle.SetMin(-1);
  FThrottle.SetMax(1);
  FThrottle.SetScale(1);
  FThrottle.OnChange = MakeDelegate<&TBoatKeyBindings::ThrottleChanged>(this);
  FThrottle.SetEnabled(true);
  FThrottle.SetActive(true);
  // A held key feeds 0.75 a second (the key sensitivity): the scale makes
  // it kSheetRate metres of sheet.
  for (TDIControllerRel* sheet : {&FMainSheet, &FJibSheet}) {
    sheet->SetScale(kSheetRate / 0.75f);
    sheet->SetEnabled(true);
    sheet->SetActive(true);
  }
  FMainSheet.OnChange = MakeDelegate<&TBoatKeyBindings::MainSheetChanged>(this);
  FJibSheet.OnChange = MakeDelegate<&TBoatKeyBindings::JibSheetChanged>(this);
  if (!FInput) return;
  // A held key feeds its sensitivity per millisecond: with the keys' rate
  // a held arrow moves the throttle by 0.75 a second, so a short press
  // moves it by a small step.
  FInput->SetKeySensitivity(kKeySensitivity);
  FInput->SetJoystickSensitivity(kJoystickSensitivity);
  FInput->SetMouseSensitivity(kMouseSensitivity);
  FInput->SetWheelSensitivity(kWheelSensitivity);
  // Ctrl with the key moves twice as fast; Shift with the arrows belongs
  // to the helmsman's head, so Shift, Ctrl and Alt take part in matching.
  const TDIShiftStates ctrl = ShiftStates({diCtrl});
  const TDIShiftStates mask = ShiftStates({diShift, diCtrl, diAlt});
  auto pair = [&](uint16_t Key, bool Reverse, float RampTime) {
    TDIButtonSource* s = FInput->AddButtonSource();
    s->SetKeys(Key, {}, Key, ctrl);
    s->SetModifierMask(mask);
    s->SetReverse(Reverse);
    s->SetRampTime(RampTime);
    s->SetEnabled(true);
    return s;
  };
  // A positive rudder angle swings the blade's trailing edge to port, which
  // turns the boat to port: the right arrow moves the rudder the other way.
  FRudderRight = pair(kKeyRight, true, kSteerRampTime);
  FRudderLeft = pair(kKeyLeft, false, kSteerRampTime);
  FThrottleUp = pair(kKeyUp, false, kLeverRampTime);
  FThrottleDown = pair(kKeyDown, true, kLeverRampTime);
  FThrottleUp->AddController(&FThrottle);
  FThrottleDown->AddController(&FThrottle);
  // Hauling in shortens the sheet.
  FMainIn = pair(kKeyMainIn, true, kLeverRampTime);
  FMainOut = pair(kKeyMainOut, false, kLeverRampTime);
  FJibIn = pair(kKeyJibIn, true, kLeverRampTime);
  FJibOut = pair(kKeyJibOut, false, kLeverRampTime);
  FMainIn->AddController(&FMainSheet);
  FMainOut->AddController(&FMainSheet);
  FJibIn->AddController(&FJibSheet);
  FJibOut->AddController(&FJibSheet);
  FGear = FInput->AddAction();
  FGear->SetKey(kKeyGear, {});
  FGear->Caption = "Gear";
  FGear->OnExecute = MakeDelegate<&TBoatKeyBindings::GearPressed>(this);
  FStart = FInput->AddAction();
  FStart->SetKey(kKeyStart, {});
  FStart->Caption = "Start engine";
  FStart->OnExecute = MakeDelegate<&TBoatKeyBindings::StartPressed>(this);
  FStartRelease = FInput->AddAction();
  FStartRelease->SetKey(kKeyStart, {});
  FStartRelease->SetFireOnPress(false);
  FStartRelease->Caption = "Release starter";
  FStartRelease->OnExecute = MakeDelegate<&TBoatKeyBindings::StartReleased>(this);
  // The engine's keys of the help window: Ctrl+F1 the contact, Ctrl+F2
  // the starter while held, Ctrl+F3 the clutch; E and G stay beside them.
  auto ctrlKey = [this](uint16_t Key, const char* Caption, bool OnPress, TNotifyEvent Handler) {
    TDirectInputAction* a = FInput->AddAction();
    a->SetKey(Key, ShiftStates({diCtrl}));
    a->SetModifierMask(TDIShiftStates{7});
    a->SetFireOnPress(OnPress);
    a->Caption = Caption;
    a->OnExecute = Handler;
    return a;
  };
  FContactKey = ctrlKey(kKeyF1, "Engine on/off", true, MakeDelegate<&TBoatKeyBindings::ContactPressed>(this));
  FStarterKey = ctrlKey(kKeyF2, "Start engine", true, MakeDelegate<&TBoatKeyBindings::StartPressed>(this));
  FStarterKeyRelease =
      ctrlKey(kKeyF2, "Release starter", false, MakeDelegate<&TBoatKeyBindings::StartReleased>(this));
  FClutchKey = ctrlKey(kKeyF3, "Clutch", true, MakeDelegate<&TBoatKeyBindings::GearPressed>(this));
  FMooring = FInput->AddAction();
  FMooring->SetKey(kKeyMooring, {});
  FMooring->SetFireOnPress(false);
  FMooring->Caption = "Mooring mode on/off";
  FMooring->OnExecute = MakeDelegate<&TBoatKeyBindings::MooringReleased>(this);
}

TBoatKeyBindings::~TBoatKeyBindings() {
  Unbind();
  if (!FInput) return;
  // Each leaves the input's lists as it goes.
  delete FRudderRight;
  delete FRudderLeft;
  delete FThrottleUp;
  delete FThrottleDown;
  delete FMainIn;
  delete FMainOut;
  delete FJibIn;
  delete FJibOut;
  delete FGear;
  delete FContactKey;
  delete FStarterKey;
  delete FStarterKeyRelease;
  delete FClutchKey;
  delete FStart;
  delete FStartRelease;
  delete FMooring;
}

void TBoatKeyBindings::Bind(TBoat* Boat) {
  if (FBoat && FBoat->Parts()) {
    TDIControllerAbs& rudder = FBoat->Parts()->SteeringController();
    if (FRudderRight) FRudderRight->RemoveController(&rudder);
    if (FRudderLeft) FRudderLeft->RemoveController(&rudder);
  }
  FBoat = Boat;
  FEngines.clear();
  FThrottle.SetValue(0);
  if (!FBoat) return;
  if (TBoatFrames* parts = FBoat->Parts()) {
    TDIControllerAbs& rudder = parts->SteeringController();
    rudder.SetEnabled(true);
    rudder.SetActive(true);
    if (FRudderRight) FRudderRight->AddController(&rudder);
    if (FRudderLeft) FRudderLeft->AddController(&rudder);
  }
  CollectEngines(FBoat, FEngines);
}

void TBoatKeyBindings::MainSheetChanged(TObject*, float Delta) {
  if (FBoat && FBoat->Parts()) TrimMainsheet(*FBoat->Parts(), Delta);
}

void TBoatKeyBindings::JibSheetChanged(TObject*, float Delta) {
  if (FBoat && FBoat->Parts()) TrimJibSheet(*FBoat->Parts(), Delta);
}

void TBoatKeyBindings::ThrottleChanged(TObject*, float Value) {
  for (TFuelEngine* e : FEngines) e->SetThrottle(Value);
}

TEngineInstr* TBoatKeyBindings::BoundDashboard() const {
  TEngineInstr* d = Dashboard ? Dashboard() : nullptr;
  return d && d->Engine1() ? d : nullptr;
}

void TBoatKeyBindings::GearPressed(TObject*) {
  if (TEngineInstr* d = BoundDashboard()) {
    d->SetClutch1(!d->GetGear1());
    if (d->Engine2()) d->SetClutch2(!d->GetGear2());
    return;
  }
  const bool declutch = !Declutched();
  for (TFuelEngine* e : FEngines) e->SetClutch(declutch);
}

std::string TBoatKeyBindings::EngineStatus() const {
  if (FEngines.empty()) return "";
  const TFuelEngine& e = *FEngines.front();
  std::string s = e.Running() ? "engine running" : (e.State() & esStarter) ? "engine starting" : "engine stopped";
  if (e.Declutched())
    s += ", declutched";
  else if (std::fabs(e.Throttle()) <= e.CanClutch)
    s += ", neutral";
  else
    s += e.GearDirection() < 0 ? ", astern" : ", ahead";
  return s;
}

bool TBoatKeyBindings::Declutched() const { return !FEngines.empty() && FEngines.front()->Declutched(); }

void TBoatKeyBindings::Follow() {
  if (FEngines.empty()) return;
  const float engine = FEngines.front()->Throttle();
  if (engine != FThrottle.Value()) FThrottle.SetValue(engine);
}

void TBoatKeyBindings::StartPressed(TObject*) {
  if (TEngineInstr* d = BoundDashboard()) {
    // The starter turns only with the ignition on: the key goes to on
    // first, as a hand on the key would. A standing engine also gets the
    // automatic start, so that a tap of E cranks it until it catches.
    for (int n = 1; n <= 2; ++n) {
      TFuelEngine* e = n == 1 ? d->Engine1() : d->Engine2();
      if (!e) continue;
      if (!(e->State() & esContact)) n == 1 ? d->SetContact1(true) : d->SetContact2(true);
      n == 1 ? d->SwitchEngine1(true) : d->SwitchEngine2(true);
      if (!e->Running()) e->StartEngine(FThrottle.Value());
    }
    return;
  }
  for (TFuelEngine* e : FEngines) {
    e->SetContact(true);
    e->StartEngine(FThrottle.Value());
  }
}

void TBoatKeyBindings::StartReleased(TObject*) {
  TEngineInstr* d = BoundDashboard();
  if (!d) return;
  // An automatic start still pending keeps the starter until the engine
  // catches; the engine lets it go then.
  if (!(d->Engine1()->State() & esStartRequested)) d->SwitchEngine1(false);
  if (TFuelEngine* e = d->Engine2(); e && !(e->State() & esStartRequested)) d->SwitchEngine2(false);
}

void TBoatKeyBindings::ContactPressed(TObject*) {
  if (TEngineInstr* d = BoundDashboard()) {
    d->SetContact1(!d->Contact1);
    return;
  }
  if (!FEngines.empty()) FEngines.front()->SetContact(!(FEngines.front()->State() & esContact));
}

void TBoatKeyBindings::MooringReleased(TObject*) {
  if (FBoat && OnMooringToggle) OnMooringToggle(nullptr);
}
