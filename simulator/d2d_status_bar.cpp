/*
 * Draws the bar at the bottom of the simulator window and keeps its figures current. The
 * constructor builds one of two sets of controls: value labels and icons, or, in mode 2, the
 * replay buttons and track bars; the time panel belongs to both. Simulate then refreshes the
 * values from the boat, scene, camera and instrument panel in each frame and, while a replay runs,
 * keeps the clock inside the replay range. The replay controls act on that same clock through
 * JumpTo and Play. Controls of the set that was not built stay null, so code that serves both
 * modes has to test for them.
 */
#include "simulator/d2d_status_bar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bollards.h"
#include "boat/crew_tracker.h"
#include "boat/jet_drive.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "environment/ext_scene.h"
#include "environment/loop_clock_link.h"
#include "environment/scenery.h"
#include "environment/sim_clock.h"
#include "foundation/format_settings.h"
#include "foundation/registry_settings.h"
#include "instruments/engine_instrument.h"
#include "instruments/instrument_helpers.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_track_bar.h"
#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TD2DStatusBar, TD2DForm)

namespace P = StatusBarPictures;

namespace {

constexpr double kDegrees = 180.0 / 3.141592653589793;
constexpr const char* kNone = "---";
// "º", the degree sign of the bitmap fonts' Windows-1252 glyphs.
constexpr const char* kDegreeSign = "\xBA";
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMarkerColor = 0xFFFF0000u;

// Pixels of the layout: panels stand 3 pixels below the bar's top edge,
// 24 high, 2 apart.
constexpr int32_t kPanelTop = 3, kPanelHeight = 24, kPanelGap = 2;
constexpr int32_t kLabelTop = 3, kLabelHeight = 18;
constexpr int32_t kIconStep = 17;
// The marker panel: the marker stands at 54 pixels from its left edge for
// a straight rudder and moves 50 pixels per radian.
constexpr int32_t kMarkerWidth = 108, kMarkerCentre = 54, kMarkerPerRadian = 50;
constexpr int32_t kMarkerTop = 2, kMarkerBottom = 13;
// Widths of the seven panels: control mode, field of view, pitch, yaw,
// distance, rudder (label and marker), icons and the two buttons.
constexpr int32_t kPanelWidths[7] = {34, 58, 58, 58, 72, 58 + kMarkerWidth + 4, 4 * kIconStep + 2 * 22 + 6};
constexpr int32_t kTimePanelWidth = 104;
// Replay mode: the five buttons from 4 pixels into the panel, 1 apart, the
// position bar (0 to 192) and the speed bar (0 to 6) after them.
constexpr int32_t kReplayButtonsLeft = 4, kPositionBarWidth = 198, kPositionBarMax = 192, kSpeedBarWidth = 43;
// The 18 stands for a button and its gap of 1. BuildReplayControls steps by ReplayButtonSize + 1,
// so the two must agree. The sum is 4 + 90 + 4 + 198 + 6 + 43 + 4 = 349 pixels.
constexpr int32_t kReplayPanelWidth = kReplayButtonsLeft + 18 * 5 + 4 + kPositionBarWidth + 6 + kSpeedBarWidth + 4;

// One decimal and the sign: 0.5 radians is 28.648 degrees and reads 28.6 with the degree sign.
std::string Degrees(double Radians) {
  return FloatToStrF(Radians * kDegrees, TFloatFormat::ffFixed, 4, 1) + kDegreeSign;
}
// Metres in Unit (metres, feet or fathoms), with the unit's label. The
// foot is 0.3048 m and the fathom six feet, 1.8288 m, by the international
// yard and pound agreement of 1959.
std::string Length(double Metres, uint32_t Unit) {
  // A unit other than foot or fathom counts as metres. 10 m reads 32.8 in feet and 5.5 in fathoms,
  // each followed by its label.
  const double perUnit = Unit == ucFoot ? 0.3048 : Unit == ucFathom ? 1.8288 : 1.0;
  // The label follows the divisor and not Unit, so an unexpected unit cannot put a foreign name
  // behind a figure in metres.
  const std::string_view name = perUnit == 1.0 ? std::string_view("m") : DepthUnitName(Unit);
  return FloatToStrF(Metres / perUnit, TFloatFormat::ffFixed, 7, 1) + std::string(name);
}

TPanelStyle Picture(const std::string& File, const TD2DRect& Rect) {
  return MakePanelStyle(nullptr, 0, {}, 0, kWhite, kWhite, kWhite, kWhite, Rect, File, 0);
}

TButtonStyle ButtonStyle(const std::string& File, int32_t Button) {
  TButtonStyle s;
  s.Cursor = crD2DHandPoint;
  for (int32_t state = siDisabled; state <= siNormal; ++state)
    s.StateImages[state] = Picture(File, P::ButtonState(Button, state));
  return s;
}

// A replay button: the eight faces under its glyph, clicked as the bar
// says (the state buttons do not toggle themselves).
TButtonStyle ReplayButtonStyle(const std::string& File, int32_t Button) {
  TButtonStyle s;
  s.Cursor = crD2DHandPoint;
  // Eight faces, where ButtonStyle and the track bar's thumb stop at siNormal. The loops rely on
  // the state constants being consecutive.
  for (int32_t state = siDisabled; state <= siDownNormal; ++state)
    s.StateImages[state] = Picture(File, P::ReplayFace(state));
  // Half of what the glyph leaves free centres it on the button; the second offset below stands
  // one pixel further right and down.
  const int32_t inset = (P::ReplayButtonSize - P::ReplayGlyphSize) / 2;
  MakeButtonGlyphLayout(P::ReplayGlyph(Button, true), P::ReplayGlyph(Button, false), {inset, inset},
                        {inset + 1, inset + 1}, s.GlyphLayout);
  s.TextureFile = File;
  s.Options = boGlyph;
  s.Toggle = false;
  return s;
}

TTrackBarStyle ReplayTrackBarStyle(const std::string& File) {
  TTrackBarStyle s;
  s.TrackColor = 0xFF404650u;
  s.TickColor = 0xFF404650u;
  s.Cursor = crD2DHandPoint;
  for (int32_t state = siDisabled; state <= siNormal; ++state)
    s.Thumb.StateImages[state] = Picture(File, P::ReplayFace(state));
  s.Thumb.Cursor = crD2DHandPoint;
  // The position bar is 198 pixels wide, so a thumb of 6 leaves 192 pixels of travel, one for each
  // step of kPositionBarMax.
  s.ThumbWidth = 6;
  s.ThumbHeight = 8;
  return s;
}

std::unique_ptr<TCtrlBorder> MakeBorder(TDirect3D* Direct3D, const std::string& File) {
  // Without a device a plain border object is still made, so the bar can be built and laid out
  // with no Direct3D.
  std::unique_ptr<TCtrlBorder> b = Direct3D ? Direct3D->CreateCtrlBorder() : std::make_unique<TCtrlBorder>(nullptr);
  if (b->Texture()) b->Texture()->SetFileName(File);
  return b;
}

TGfxRect Gfx(const TD2DRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

// Two digits with a leading zero, or as they are.
std::string Digits(int Value, bool Two) {
  std::string s = std::to_string(Value);
  return Two && s.size() < 2 ? "0" + s : s;
}

// Whether Word stands in S at position At. Word must be given in lower case, since just the
// characters of S are lowered; a word that would run past the end of S does not match.
bool StartsWithNoCase(const std::string& S, size_t At, const char* Word) {
  for (size_t i = 0; Word[i]; ++i) {
    if (At + i >= S.size()) return false;
    if (std::tolower(static_cast<unsigned char>(S[At + i])) != Word[i]) return false;
  }
  return true;
}

}  // namespace

// Walks through Picture once and replaces its time letters, copying the rest. At 13:05 the picture
// "h:nn ampm" gives "1:05 " followed by the PM text.
std::string TimeOfDayText(double DateTime, const std::string& Picture, const std::string& AM,
                          const std::string& PM) {
  if (!std::isfinite(DateTime)) return kNone;
  // Whole seconds of the day, rounded, so 23:59:59.6 shows as 00:00:00.
  double day = DateTime - std::floor(DateTime);
  // The day's fraction in seconds: 0.75 gives 64800, which is 18:00:00. The remainder brings a
  // fraction rounded up to 86400 back to 0.
  int64_t seconds = std::llround(day * 86400.0) % 86400;
  const int hour = int(seconds / 3600), minute = int(seconds / 60 % 60), second = int(seconds % 60);
  bool twelve = false;
  // The whole picture is searched first, because the hour usually stands before the am/pm mark and
  // needs to know of it.
  for (size_t i = 0; i < Picture.size(); ++i)
    if (StartsWithNoCase(Picture, i, "ampm") || StartsWithNoCase(Picture, i, "am/pm")) twelve = true;
  std::string out;
  for (size_t i = 0; i < Picture.size();) {
    const char c = char(std::tolower(static_cast<unsigned char>(Picture[i])));
    const bool twice = i + 1 < Picture.size() && std::tolower(static_cast<unsigned char>(Picture[i + 1])) == c;
    if (c == '"') {
      const size_t end = Picture.find('"', i + 1);
      // Quoted text is copied without its quotes, so letters such as h or m in it are not taken
      // for time fields. A quote that is not closed takes the rest of the picture.
      out += Picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? Picture.size() : end + 1;
    } else if (StartsWithNoCase(Picture, i, "am/pm")) {
      // This mark writes fixed lower-case text, while "ampm" below uses the AM and PM strings
      // passed in.
      out += hour < 12 ? "am" : "pm";
      // The mark is stepped over as a whole; otherwise its m letters would be read as minutes.
      i += 5;
    } else if (StartsWithNoCase(Picture, i, "ampm")) {
      out += hour < 12 ? AM : PM;
      i += 4;
    } else if (c == 'h') {
      int h = hour;
      // Hours 0 and 12 both read 12, and 13 reads 1.
      if (twelve) h = h % 12 == 0 ? 12 : h % 12;
      out += Digits(h, twice);
      i += twice ? 2 : 1;
    } else if (c == 'n' || c == 'm') {
      out += Digits(minute, twice);
      i += twice ? 2 : 1;
    } else if (c == 's') {
      out += Digits(second, twice);
      i += twice ? 2 : 1;
    } else {
      out += Picture[i++];
    }
  }
  return out;
}

// ---------------------------------------------------------------- creation

TD2DStatusBar::TD2DStatusBar(TSimLoop* SimLoop, int32_t FadeMode, const TD2DGUIStyle& Style,
                             const std::string& TextureFile, uint8_t Mode, TDirect3D* Direct3D,
                             TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DForm(Direct3D, DirectInput, DirectSound),
      FSimLoop(SimLoop),
      FFadeMode(FadeMode),
      FMode(Mode),
      FTextureFile(TextureFile) {
  SetFormOptions(0);
  SetColor(0x00FFFFFFu);
  // The order counts from here on: RefreshValues needs the length unit and the labels, and Layout
  // needs the time panel that BuildControls makes.
  ReadUnitPreferences();
  BuildControls(Style);
  // A width to start with; PlaceAtBottom replaces it by the parent's.
  SetBounds(0, 0, 640, kStatusBarHeight);
  Layout();
  RefreshValues();
}

TD2DStatusBar::~TD2DStatusBar() {
  // The children refer to the borders: they go first.
  DestroyTree();
  FBarBorder.reset();
  FPanelBorder.reset();
}

void TD2DStatusBar::BuildControls(const TD2DGUIStyle& Style) {
  // The two borders; the bar's own.
  FBarBorder = MakeBorder(Direct3D(), FTextureFile);
  // The bar's own border gets just the three pieces along the top.
  FBarBorder->SetTopLeft(Gfx(P::BarLeft));
  FBarBorder->SetTop(Gfx(P::BarMiddle));
  FBarBorder->SetTopRight(Gfx(P::BarRight));
  FPanelBorder = MakeBorder(Direct3D(), FTextureFile);
  {
    // The frame picture is cut into four corners of e by e pixels and the four strips between
    // them; the middle is given to no piece.
    const TD2DRect f = P::PanelFrame;
    const int32_t e = P::PanelEdge;
    FPanelBorder->SetTopLeft({f.Left, f.Top, f.Left + e, f.Top + e});
    FPanelBorder->SetTop({f.Left + e, f.Top, f.Right - e, f.Top + e});
    FPanelBorder->SetTopRight({f.Right - e, f.Top, f.Right, f.Top + e});
    FPanelBorder->SetLeft({f.Left, f.Top + e, f.Left + e, f.Bottom - e});
    FPanelBorder->SetRight({f.Right - e, f.Top + e, f.Right, f.Bottom - e});
    FPanelBorder->SetBottomLeft({f.Left, f.Bottom - e, f.Left + e, f.Bottom});
    FPanelBorder->SetBottom({f.Left + e, f.Bottom - e, f.Right - e, f.Bottom});
    FPanelBorder->SetBottomRight({f.Right - e, f.Bottom - e, f.Right, f.Bottom});
  }
  SetBorder(FBarBorder.get());

  const TPanelStyle panel = MakePanelStyle(FPanelBorder.get(), 0, {}, pfBorder, 0x60FFFFFFu, 0x90FFFFFFu,
                                           0x60FFFFFFu, 0x90FFFFFFu, {}, "", 0);
  TLabelStyle label = Style.Label;
  // Just one of the two sets is built. RefreshValues, Layout and the text and picture getters tell
  // by null pointers which one it was.
  if (FMode != 2)
    BuildValueControls(label, panel);
  else
    BuildReplayControls(panel);
  // Always: the time panel with its label and the boat button.
  CreateD2DPanel(FPanels[7], this, 0, kPanelTop, kTimePanelWidth, kPanelHeight, panel);
  CreateD2DCaptionLabel(FTime, FPanels[7], 2, kLabelTop, kTimePanelWidth - 28, kLabelHeight, kNone, taCenter, label);
  // The handler is looked up at the click, so OnBoatButtonClick may be set, changed or left empty
  // after the bar is built.
  CreateD2DImageButton(FBoatButton, FPanels[7], kTimePanelWidth - 24, 2, P::ButtonSize, P::ButtonSize,
                       [this](TD2DControl*, uint8_t) {
                         if (OnBoatButtonClick) OnBoatButtonClick(this);
                       },
                       ButtonStyle(FTextureFile, 0));
}

void TD2DStatusBar::BuildValueControls(const TLabelStyle& Label, const TPanelStyle& Panel) {
  // The seven panels, the control-mode picture, the value labels, the
  // icons, the mooring and wheel buttons and the rudder marker.
  for (int32_t i = 0; i < 7; ++i) CreateD2DPanel(FPanels[size_t(i)], this, 0, kPanelTop, kPanelWidths[i], kPanelHeight, Panel);
  CreateD2DPanel(FControlMode, FPanels[0], 3, 3, 28, 18, Picture(FTextureFile, P::ControlDefault));
  // Panel 0 holds the control-mode picture, so value i goes into panel i + 1.
  TD2DLabel** values[5] = {&FFieldOfView, &FPitch, &FYaw, &FDistance, &FRudder};
  // The rudder label is cut to 54 pixels at the end of the loop, because the marker panel starts
  // at 58 in the same panel; the other labels fill theirs.
  for (int32_t i = 0; i < 5; ++i) {
    CreateD2DCaptionLabel(*values[i], FPanels[size_t(i + 1)], 2, kLabelTop, kPanelWidths[i + 1] - 4, kLabelHeight,
                          kNone, taCenter, Label);
    (*values[i])->SetWidth(i == 4 ? 54 : kPanelWidths[i + 1] - 4);
  }
  CreateD2DPanel(FMarkerPanel, FPanels[5], 58, 3, kMarkerWidth, 18,
                 MakePanelStyle(nullptr, 0, {}, 2, 0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u, {}, "", 0));
  FMarkerPanel->OnPaint = [this](TD2DControl*, int32_t X, int32_t Y) { PaintMarker(X, Y); };
  TD2DPanel** icons[4] = {&FIgnition, &FBottomContact, &FMooringLines, &FMooringModeIcon};
  const TD2DRect offIcons[4] = {P::Icon2Off, P::Icon3Off, P::Icon1Off, P::Icon2bOff};
  for (int32_t i = 0; i < 4; ++i) {
    // Icons of 11 pixels are centred in cells of 15, the last one fills its cell. With steps of 17
    // they stand at 6, 23, 40 and 55.
    const int32_t side = i == 3 ? 15 : 11;
    CreateD2DPanel(*icons[i], FPanels[6], 4 + kIconStep * i + (15 - side) / 2, (kPanelHeight - side) / 2, side, side,
                   Picture(FTextureFile, offIcons[i]));
  }
  // The buttons follow the four icon steps at 74 and 96, which fills the panel's 118 pixels.
  const int32_t buttonsLeft = 4 + 4 * kIconStep + 2;
  CreateD2DImageButton(FMooringButton, FPanels[6], buttonsLeft, 2, P::ButtonSize, P::ButtonSize,
                       [this](TD2DControl*, uint8_t) {
                         if (OnMooringButtonClick) OnMooringButtonClick(this);
                       },
                       ButtonStyle(FTextureFile, 1));
  CreateD2DImageButton(FWheelButton, FPanels[6], buttonsLeft + 22, 2, P::ButtonSize, P::ButtonSize,
                       [this](TD2DControl*, uint8_t) {
                         if (OnWheelButtonClick) OnWheelButtonClick(this);
                       },
                       ButtonStyle(FTextureFile, 2));
}

void TD2DStatusBar::BuildReplayControls(const TPanelStyle& Panel) {
  CreateD2DPanel(FReplayPanel, this, 0, kPanelTop, kReplayPanelWidth, kPanelHeight, Panel);
  const int32_t side = P::ReplayButtonSize, top = (kPanelHeight - side) / 2;
  // To the start, reverse, pause, forward, to the end.
  CreateD2DImageButton(FToStart, FReplayPanel, kReplayButtonsLeft, top, side, side,
                       [this](TD2DControl*, uint8_t) {
                         // With no valid range or no clock there is nowhere to jump to, so the
                         // click is ignored.
                         if (!ReplayRunning()) return;
                         JumpTo(ReplayStart);
                         Play(FPause);
                         // The handler is called last, when the clock already has its new time and
                         // stands still.
                         ReplayTimeChanged();
                       },
                       ReplayButtonStyle(FTextureFile, 0));
  TD2DStateButton** states[3] = {&FReverse, &FPause, &FForward};
  for (int32_t i = 0; i < 3; ++i) {
    // The callback keeps the address of the member pointer, not of the local array, so it stays
    // valid after this method returns.
    CreateD2DStateButton(*states[i], FReplayPanel, kReplayButtonsLeft + (side + 1) * (i + 1), top, side, side,
                         [this, button = states[i]](TD2DControl*, uint8_t) {
                           if (ReplayRunning()) Play(*button);
                         },
                         ReplayButtonStyle(FTextureFile, i + 1));
  }
  // This sets just the look of the button; the clock's time factor is not touched until Play is
  // called.
  FForward->SetDown(true);
  CreateD2DImageButton(FToEnd, FReplayPanel, kReplayButtonsLeft + (side + 1) * 4, top, side, side,
                       [this](TD2DControl*, uint8_t) {
                         if (!ReplayRunning()) return;
                         // The pause is what keeps the replay at its end: SimulateReplay starts
                         // over from the beginning when the time is at ReplayEnd and the factor is
                         // above 0.
                         Play(FPause);
                         JumpTo(ReplayEnd);
                         ReplayTimeChanged();
                       },
                       ReplayButtonStyle(FTextureFile, 4));
  // The position in the range and the speed, without borders.
  const int32_t barsLeft = kReplayButtonsLeft + (side + 1) * 5 + 4;
  const TTrackBarStyle bar = ReplayTrackBarStyle(FTextureFile);
  CreateD2DTrackBarEx(FPositionBar, FReplayPanel, barsLeft, (kPanelHeight - 8) / 2, kPositionBarWidth, 8,
                      tbHorizontal,
                      [this](TD2DControl*) {
                        if (!ReplayRunning()) return;
                        // The cast avoids an integer division that would give 0 up to the last
                        // step. In a range from 100 to 200, position 96 is 0.5 and jumps to 150.
                        const double f = double(FPositionBar->Position()) / kPositionBarMax;
                        JumpTo(ReplayStart + (ReplayEnd - ReplayStart) * f);
                        ReplayTimeChanged();
                      },
                      kPositionBarMax, bar);
  FPositionBar->SetParams(0, 0, kPositionBarMax);
  FPositionBar->ShowTicks = false;
  FPositionBar->ClickToPosition = true;
  CreateD2DTrackBarEx(FSpeedBar, FReplayPanel, barsLeft + kPositionBarWidth + 6, (kPanelHeight - 8) / 2,
                      kSpeedBarWidth, 8, tbHorizontal,
                      [this](TD2DControl*) {
                        // The speed is kept even when no replay runs, so that the next Play uses
                        // it.
                        FSpeed = kReplaySpeeds[std::clamp(FSpeedBar->Position(), 0, 6)];
                        if (!ReplayRunning()) return;
                        // Play is called again to hand the new speed to the clock. When paused,
                        // neither button is down and the replay stays paused.
                        if (FForward->Down()) Play(FForward);
                        if (FReverse->Down()) Play(FReverse);
                      },
                      1, bar);
  // The thumb starts at 3, the middle of the steps 0 to 6.
  FSpeedBar->SetParams(3, 0, 6);
  FSpeedBar->ShowTicks = false;
  FSpeedBar->ClickToPosition = true;
}

// Places the panels from left to right. The seven value panels land at 4, 40, 100, 160, 220, 294
// and 466, the last one ending at 584. At a width of 640 the time panel stands at 532 and so
// covers part of the icons.
void TD2DStatusBar::Layout() {
  int32_t x = 4;
  for (int32_t i = 0; i < 7; ++i) {
    // In replay mode these panels do not exist and take up no room, so the replay panel lands at
    // 4.
    if (!FPanels[size_t(i)]) continue;
    FPanels[size_t(i)]->SetLeft(x);
    x += kPanelWidths[i] + kPanelGap;
  }
  if (FReplayPanel) FReplayPanel->SetLeft(x);
  // The time stays at the right end; on a bar too narrow for all it
  // covers the panels before it rather than leaving the bar.
  FPanels[7]->SetLeft(std::max(4, Width() - kTimePanelWidth - 4));
}

void TD2DStatusBar::PlaceAtBottom() {
  const TD2DControl* parent = ParentControl();
  // Without a parent the bar keeps its bounds and just its panels are laid out.
  if (parent) SetBounds(0, parent->Height() - kStatusBarHeight, parent->Width(), kStatusBarHeight);
  Layout();
}

void TD2DStatusBar::CreateDeviceObjects() {
  TD2DForm::CreateDeviceObjects();
  PlaceAtBottom();
}

// ---------------------------------------------------------------- setters

void TD2DStatusBar::SetBoat(TBoat* Value) {
  // The bar does not delete the boat but reads it at each refresh in value mode, so pass another
  // boat or null before the boat is destroyed.
  if (Value == FBoat) return;
  FBoat = Value;
  // RefreshValues leaves the control-mode picture alone, so it is chosen here.
  SelectControlMode();
  RefreshValues();
}

void TD2DStatusBar::SetInstrumentPanel(TInstrumentPanel* Value) {
  if (Value == FInstrumentPanel) return;
  FInstrumentPanel = Value;
  RefreshValues();
}

void TD2DStatusBar::SetScene(TExtScene* Value) {
  if (Value == FScene) return;
  FScene = Value;
  // SelectControlMode shows a boat's controls just when there is a scene too, so the choice is
  // made again whichever of the two arrives last.
  SelectControlMode();
  RefreshValues();
}

void TD2DStatusBar::SetMooringMode(bool Value) {
  if (Value == FMooringMode) return;
  FMooringMode = Value;
  RefreshValues();
}

void TD2DStatusBar::Simulate(const TSimInfo& SimInfo) {
  TD2DForm::Simulate(SimInfo);
  // The values come before the replay step, so after a jump made by SimulateReplay the time label
  // follows in the next frame.
  RefreshValues();
  if (ReplayRunning()) SimulateReplay();
}

// ---------------------------------------------------------------- replay

TSimClock* TD2DStatusBar::Clock() const {
  // The loop's clock goes first when it is a link to a simulation clock; any other loop clock
  // falls through to the scene's.
  if (FSimLoop)
    if (auto* link = dynamic_cast<TSimClockLoopLink*>(&FSimLoop->Clock())) return &link->Clock();
  return FScene ? FScene->Clock() : nullptr;
}

bool TD2DStatusBar::ReplayRunning() const {
  // A range that is empty, reversed or not finite would divide by zero in
  // the position bar and wrap the clock every frame.
  return FMode == 2 && ReplayActive && FReplayPanel && std::isfinite(ReplayStart) && std::isfinite(ReplayEnd) &&
         ReplayEnd > ReplayStart && Clock();
}

void TD2DStatusBar::SimulateReplay() {
  // Clock() is not tested here: call this just when ReplayRunning() is true, which includes a
  // clock.
  TSimClock& clock = *Clock();
  const double t = clock.GetSimTime();
  if (t >= ReplayEnd && clock.TimeFactor() > 0) {
    // Played to the end: again from the start, faded in. A replay stopped
    // at its end (to the end, or paused there) stays there.
    JumpTo(ReplayStart);
    if (TDirect3D* d3d = Direct3D()) d3d->FadeIn(uint32_t(FFadeMode), 1.5f);
    ReplayTimeChanged();
  } else if (t < 0 || t < ReplayStart) {
    // Before the range (a negative time, or reverse play past the start):
    // held at the start, and reverse play stops there.
    JumpTo(ReplayStart);
    // Just reverse play is stopped. With forward play the replay goes on from the start.
    if (FReverse->Down()) Play(FPause);
    ReplayTimeChanged();
  }
  // The time is read again because the branches above may have moved it; after a restart the thumb
  // goes to 0. In a range from 100 to 200, time 150 gives 0.5 and position 96.
  const double f = std::min((clock.GetSimTime() - ReplayStart) / (ReplayEnd - ReplayStart), 1.0);
  FPositionBar->SetParams(int32_t(std::lround(std::max(f, 0.0) * kPositionBarMax)), 0, kPositionBarMax);
}

void TD2DStatusBar::ReplayTimeChanged() {
  if (OnReplayTimeChanged) OnReplayTimeChanged(this);
}

// The time is neither clamped to the range nor announced; callers do the first by what they pass
// and the second with ReplayTimeChanged.
void TD2DStatusBar::JumpTo(double Time) {
  if (TSimClock* clock = Clock()) clock->SetSimTime(Time);
}

// Puts one of the three state buttons down and the others up, then sets the clock's factor to
// match: FSpeed forward, -FSpeed in reverse, 0 for the pause. The buttons exist in replay mode
// alone, so callers check ReplayRunning first.
void TD2DStatusBar::Play(TD2DStateButton* Button) {
  for (TD2DStateButton* b : {FReverse, FPause, FForward}) b->SetDown(b == Button);
  if (TSimClock* clock = Clock())
    clock->SetTimeFactor(Button == FForward ? FSpeed : Button == FReverse ? -FSpeed : 0.0f);
}

// ---------------------------------------------------------------- values

void TD2DStatusBar::SelectControlMode() {
  // Replay mode has no such picture, yet SetBoat and SetScene call this in both modes.
  if (!FControlMode) return;
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  TD2DRect picture = P::ControlDefault;
  if (parts && FScene) {
    // The container's controllers in the order the pictures are tried, so
    // the last active one shows: the throttles (the main control), throttle
    // 1 and 2, the throttle difference, the jet levers and the trim (the
    // five further controls), the steering and the bucket difference (the
    // two rudders), the idle raise (the last control).
    struct TChoice {
      int32_t Controller;
      TD2DRect Picture;
    };
    // The main throttle's picture depends on the number of engines: two or more show the
    // two-engine picture.
    const TD2DRect main = parts->GetPropulsionUnitCount() >= 2 ? P::ControlTwoEngines : P::ControlOneEngine;
    const TChoice choices[] = {{13, main},
                               {10, P::ControlFurther},
                               {11, P::ControlTwoEngines},
                               {12, P::ControlFurther},
                               {4, P::ControlTwoEngines},
                               {0, P::ControlFurther},
                               {9, P::ControlRudder1},
                               {1, P::ControlRudder2},
                               {7, P::ControlLast}};
    // There is no early exit, because a later entry has to replace an earlier one: with 13 and 9
    // both active the picture is ControlRudder1.
    for (const TChoice& c : choices)
      if (parts->Controller(c.Controller).Active()) picture = c.Picture;
  }
  FControlMode->SetTextureRect(picture);
}

// Looks for the angle the boat steers by: the first rudder, else the first propulsion unit, as a
// screw or as a jet with a nozzle. Further rudders and units are not looked at. When it returns
// false, Angle is left as it was.
bool TD2DStatusBar::RudderAngle(double& Angle) const {
  TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr;
  if (!parts) return false;
  if (parts->GetRudderCount() > 0) {
    Angle = parts->GetRudder(0)->Rz();
    return true;
  }
  if (parts->GetPropulsionUnitCount() > 0) {
    if (auto* screw = dynamic_cast<TScrewUnit*>(parts->GetPropulsionUnit(0))) {
      Angle = screw->Rz();
      return true;
    }
    // A water-jet boat steers by its nozzle.
    if (auto* jet = dynamic_cast<TJetUnit*>(parts->GetPropulsionUnit(0)))
      if (TJetNozzle* nozzle = jet->Nozzle()) {
        Angle = nozzle->Rz();
        return true;
      }
  }
  return false;
}

// Writes to the labels without testing them, so it must be reached through RefreshValues, which
// skips it in replay mode.
void TD2DStatusBar::RefreshCamera() {
  TCamera* camera = FScene ? FScene->Camera() : nullptr;
  if (!camera) {
    FFieldOfView->Caption = FPitch->Caption = FYaw->Caption = FDistance->Caption = kNone;
    return;
  }
  FFieldOfView->Caption = Degrees(camera->FOV());
  TCameraTracker* tracker = camera->ActiveTracker();
  // The first cast that succeeds decides, so a tracker class derived from another must be tested
  // before its base. A null tracker fails all the casts and shows dashes.
  if (auto* follow = dynamic_cast<TFollowLookAtTracker*>(tracker)) {
    FPitch->Caption = Degrees(follow->Pitch());
    FYaw->Caption = Degrees(follow->Yaw());
    FDistance->Caption = Length(follow->Distance(), FLengthUnit);
  } else if (auto* look = dynamic_cast<TLookAtTracker*>(tracker)) {
    FPitch->Caption = FDistance->Caption = kNone;
    if (TD3DFrame* eye = look->EyeFrame()) {
      const TCoord3DDbl from = camera->WorldPosition(), to = eye->WorldPosition();
      // The yaw is the bearing from the camera to the point looked at, counted from the x axis
      // towards y: 10 m along both axes gives 45 degrees. The result lies between -180 and 180.
      FYaw->Caption = Degrees(std::atan2(to.y - from.y, to.x - from.x));
    } else {
      FYaw->Caption = kNone;
    }
  } else if (auto* free = dynamic_cast<TFreeTracker*>(tracker)) {
    FPitch->Caption = Degrees(free->Pitch());
    FYaw->Caption = Degrees(free->Yaw());
    FDistance->Caption = kNone;
  } else if (auto* crew = dynamic_cast<TCrewMemberTracker*>(tracker)) {
    // The helmsman's views: where the eyes look, and no distance.
    FPitch->Caption = Degrees(crew->Pitch());
    FYaw->Caption = Degrees(crew->Yaw());
    FDistance->Caption = kNone;
  } else {
    FPitch->Caption = FYaw->Caption = FDistance->Caption = kNone;
  }
}

// The global function of the same name fills six units, and just the depth unit is kept; the
// camera distance is shown in it. A unit without a label falls back to metres.
void TD2DStatusBar::ReadUnitPreferences() {
  uint32_t distance = 0, depth = 0, velocity = 0, temperature = 0, mass = 0, volume = 0;
  ::ReadUnitPreferences(distance, depth, velocity, temperature, mass, volume);
  FLengthUnit = DepthUnitName(depth).empty() ? ucMetre : depth;
}

void TD2DStatusBar::RefreshValues() {
  // FIgnition stands for the whole set of value controls, since they are built together. Without
  // this test replay mode would write through null pointers.
  if (FIgnition) RefreshBoatValues();
  // The date is in days, so the zone's offset in hours is divided by 24: an offset of 2 turns
  // 12:00 into 14:00. Without a scene or its clock the label shows dashes.
  TSimClock* clock = FScene ? FScene->Clock() : nullptr;
  FTime->Caption = clock ? TimeOfDayText(clock->GetDateTime() + TimeZoneOffset(FScene->TimeZone()) / 24.0,
                                         LocaleFormatSettings().LongTimeFormat, LocaleFormatSettings().TimeAMString,
                                         LocaleFormatSettings().TimePMString)
                         : kNone;
}

void TD2DStatusBar::RefreshBoatValues() {
  // The icons of the boat.
  bool ignition = false, lines1 = false, lines2 = false;
  const bool aground = FBoat && FBoat->BottomContact();
  // Without a boat or its parts the three flags stay false, and the ignition also needs an
  // instrument panel with an engine instrument.
  if (TBoatFrames* parts = FBoat ? FBoat->Parts() : nullptr) {
    int32_t fixed = 0;
    for (int32_t i = 0; i < parts->GetBollardCount(); ++i) fixed += parts->GetBollard(i)->Fixed() ? 1 : 0;
    lines1 = fixed == 1;
    lines2 = fixed > 1;
    if (FInstrumentPanel)
      if (TEngineInstr* dashboard = FInstrumentPanel->EngineInstrument()) ignition = dashboard->Contact1;
  }
  FIgnition->SetTextureRect(ignition ? P::Icon2On : P::Icon2Off);
  FBottomContact->SetTextureRect(aground ? P::Icon3On : P::Icon3Off);
  // The number of fixed bollards picks the picture: none Icon1Off, one Icon1On, two or more
  // Icon3On, which is also the picture for bottom contact.
  FMooringLines->SetTextureRect(lines2 ? P::Icon3On : lines1 ? P::Icon1On : P::Icon1Off);
  FMooringModeIcon->SetTextureRect(FMooringMode ? P::Icon2bOn : P::Icon2bOff);

  RefreshCamera();

  double angle = 0;
  // RudderAngle has to stand first, because it fills the angle that is then tested. An angle that
  // is not finite shows dashes and puts the marker in the middle, and so never reaches the
  // rounding in MarkerX.
  const bool rudder = RudderAngle(angle) && std::isfinite(angle);
  FRudder->Caption = rudder ? Degrees(angle) : kNone;
  FMarkerAngle = rudder ? angle : 0;
}

// The marker's x within the bar, or 0 in replay mode. A positive angle moves it to the left: with
// the rudder panel at 294, a straight rudder gives 294 + 58 + 54 = 406, and 0.5 radians gives 381.
int32_t TD2DStatusBar::MarkerX() const {
  if (!FMarkerPanel) return 0;
  // Clamped to the panel: a rudder beyond ±1 rad still shows at the edge.
  const double offset = std::clamp(double(kMarkerPerRadian) * FMarkerAngle, -double(kMarkerCentre),
                                   double(kMarkerWidth - kMarkerCentre - 1));
  return FPanels[5]->Left() + FMarkerPanel->Left() + kMarkerCentre - int32_t(std::lround(offset));
}

void TD2DStatusBar::PaintMarker(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FMarkerPanel->Visible()) return;
  // X is already the marker panel's own position, so the two offsets that MarkerX adds are taken
  // off again. The half pixel puts the line on the middle of a pixel column.
  const float x = float(X + MarkerX() - FPanels[5]->Left() - FMarkerPanel->Left()) + 0.5f;
  TD2DVertex line[2]{};
  for (int i = 0; i < 2; ++i) {
    line[i].x = x;
    line[i].y = float(Y + (i == 0 ? kMarkerTop : kMarkerBottom));
    line[i].z = 0.9f;
    line[i].rhw = 1.0f;
    line[i].color = kMarkerColor;
  }
  // The line has colour but no texture, so the untextured state must be applied before it is
  // drawn.
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, 1, line);
}

// Replay mode has none of the value labels and icons: they read as dashes
// and an empty picture.
namespace {
const std::string& CaptionOf(const TD2DLabel* Label) {
  // Static, because the getters return a reference that has to outlive the call.
  static const std::string none = kNone;
  return Label ? Label->Caption : none;
}
const TD2DRect& PictureOf(const TD2DPanel* Panel) {
  static const TD2DRect none{};
  return Panel ? Panel->TextureRect() : none;
}
}  // namespace

// The getters hand out references to the controls' own texts and rectangles, so a held reference
// changes with the next refresh; copy the value to compare it later.
const std::string& TD2DStatusBar::FieldOfViewText() const { return CaptionOf(FFieldOfView); }
const std::string& TD2DStatusBar::PitchText() const { return CaptionOf(FPitch); }
const std::string& TD2DStatusBar::YawText() const { return CaptionOf(FYaw); }
const std::string& TD2DStatusBar::DistanceText() const { return CaptionOf(FDistance); }
const std::string& TD2DStatusBar::RudderText() const { return CaptionOf(FRudder); }
// The time label is built in both modes, so this one gives a real text in replay mode too.
const std::string& TD2DStatusBar::TimeText() const { return CaptionOf(FTime); }
const TD2DRect& TD2DStatusBar::ControlModePicture() const { return PictureOf(FControlMode); }
const TD2DRect& TD2DStatusBar::IgnitionIcon() const { return PictureOf(FIgnition); }
const TD2DRect& TD2DStatusBar::BottomContactIcon() const { return PictureOf(FBottomContact); }
const TD2DRect& TD2DStatusBar::MooringLinesIcon() const { return PictureOf(FMooringLines); }
const TD2DRect& TD2DStatusBar::MooringModeIcon() const { return PictureOf(FMooringModeIcon); }
