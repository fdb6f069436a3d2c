/*
 * Builds, draws and runs the engine dashboards, seven variants of one class that differ in a
 * constant layout and a texture. The constructor works out the texture rectangles from the layout,
 * then MakeControls adds the keys, levers and buttons, whose handlers pass the user's moves to the
 * engines, jets and thruster. After each simulation step FollowEngine moves the levers to what the
 * engines and jets report, and LeverInput keeps those moves from being written back. For Paint,
 * BuildFace gathers the face, lamps, needles and bars as triangles in FQuads, which go out in one
 * draw.
 */
#include "instruments/engine_dashboards.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/bow_screws.h"
#include "boat/boats.h"
#include "boat/electrics.h"
#include "boat/fuel_engines.h"
#include "boat/jet_drive.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/tanks.h"
#include "engine3d/device/d2d_quads.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_track_bar.h"

using namespace KvD2DUtils;

KV_IMPLEMENT_CLASS(TEngineDashboard, TEngineInstr)

namespace {

constexpr uint32_t White = 0xFFFFFFFFu;
// The hand cursor over the dashboard's controls.
constexpr int16_t HandCursor = 3006;
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Degrees = Pi / 180;
// Engine state bits 1 to 5: the alarm flags the lamps show.
constexpr uint16_t AlarmFlag(int N) { return uint16_t(1u << N); }
constexpr int32_t KeySize = 28, SmallButtonSize = 13;

// The first dashboard's texture, pixels (left, top, right, bottom). The row
// of parts lies below its 150-pixel face.
constexpr int32_t FirstFaceHeight = 150;
// Indexed by TDashboardPiece, so the rows keep that order, with the five warning lamps next to
// each other because BuildFace adds the lamp's index to dpWarningLamp1.
constexpr TD2DRect FirstRects[dpPieceCount] = {
    {0, 0, 350, 150},                                                      // face
    {0, 151, 43, 158},     {0, 159, 53, 166},     {4, 167, 97, 178},       // needles
    {98, 151, 117, 170},   {118, 151, 137, 170},  {138, 151, 157, 170},    // warning lamps 1..3
    {158, 151, 177, 170},  {178, 151, 197, 170},                           // warning lamps 4, 5
    {198, 151, 208, 161},  {210, 151, 219, 161},                           // lamp on, off
    {298, 151, 304, 174},  {305, 151, 336, 167},  {341, 151, 351, 195},    // key, knob, bar
    {352, 151, 366, 175},  {367, 151, 381, 175},                           // clutch free, engaged
    {270, 151, 283, 164},  {284, 151, 297, 164},                           // thruster button
    {242, 151, 255, 164},  {256, 151, 269, 164},                           // lights button
    {220, 151, 226, 156},  {227, 151, 233, 156},  {234, 151, 241, 158},    // glyphs
};

constexpr TD2DRect NoRect{0, 0, 0, 0};

// Variant 1, and variant 4 with its own texture and tachometer scale.
constexpr TDashboardLayout Single(int32_t Variant, float RpmScale, float RpmSweep) {
  // The values are matched to the fields by position, so a change to the order of the fields in
  // TDashboardLayout has to be made here and in Twin. Variants 2 and 3 start from this result too,
  // and a field they don't set keeps the value given here.
  return {Variant, 350, 150, 1, ddScrew, RpmScale, RpmSweep, true, {241, 100},
          {{214, 112}, {}}, {{228, 126}, {}}, {211, 32},
          true, {253, 32}, {272, 32}, {249, 17}, {282, 17},
          {{304, 20}, {}}, 110, {}, 0, {325, 0}, 75, {0, 0},
          125, {{87, 110, 133, 156, 179}, {}},
          {{143, 63}, {}}, {46, 39}, {{46, 130}, {}}, {143, 87},
          false, {}, {TD2DRect{333, 67, 14, 24}, NoRect}, {TD2DRect{332, 67, 340, 88}, NoRect}, false};
}

// Keys, lights, lamps and needles of the twin dashboards.
constexpr TDashboardLayout Twin(int32_t Variant, int32_t Width, TDashboardDrive Drive) {
  // Both rows of lamp positions have 165 at index 3: the lights lamp is shared, and BuildFace
  // draws it for the first engine alone.
  return {Variant, Width, 200, 2, Drive, 3000, 210, false, {},
          {{108, 132}, {205, 132}}, {{123, 146}, {221, 146}}, {85, 11},
          false, {}, {}, {}, {},
          {{352, 45}, {385, 45}}, 110, {}, 0, {357, 406}, 100, {0, 0},
          170, {{81, 102, 123, 165, 144}, {249, 228, 207, 165, 186}},
          {{57, 88}, {292, 88}}, {175, 101}, {{137, 56}, {212, 56}}, {38, 156},
          false, {}, {NoRect, NoRect}, {NoRect, NoRect}, false};
}

constexpr TDashboardLayout Variant2() {
  TDashboardLayout l = Single(2, 3500, 210);
  l.Width = 320;
  // The key turns about the middle of its 28-pixel button, so the two go together: 218 + 14 = 232
  // and 112 + 14 = 126.
  l.KeyButton[0] = {218, 112};
  l.KeyCentre[0] = {232, 126};
  l.LightsButton = {5, 84};
  l.Thruster = false;
  l.Lever[0] = {283, 20};
  l.LampX[0][0] = 82, l.LampX[0][1] = 105, l.LampX[0][2] = 128, l.LampX[0][3] = 151, l.LampX[0][4] = 174;
  l.Voltage[0] = {231, 58};
  l.Fuel = {138, 87};
  // ClutchDrawn holds left, top, width and height, as BuildFace hands Right and Bottom to Quad as
  // a size: this switch is 8 by 17 pixels. ClutchArea holds true edges, which Inside tests.
  l.ClutchDrawn[0] = {312, 68, 8, 17};
  l.ClutchArea[0] = {310, 68, 318, 82};
  l.LeverBarX[0] = 304;
  return l;
}

constexpr TDashboardLayout Variant3() {
  TDashboardLayout l = Single(3, 6000, 210);
  l.LargeLamp = false;
  l.KeyButton[0] = {200, 88};
  l.KeyCentre[0] = {214, 102};
  l.LightsButton = {228, 127};
  l.Thruster = false;
  l.Lever[0] = {306, 20};
  l.LampX[0][2] = 132;
  l.SteerByUnit = true;
  l.Voltage[0] = {46, 125};
  l.Trim = true;
  l.TrimAt = {238, 39};
  l.ClutchDrawn[0] = {335, 68, 8, 17};
  l.ClutchArea[0] = {333, 68, 341, 82};
  l.LeverBarX[0] = 327;
  return l;
}

constexpr TDashboardLayout Variant5() {
  TDashboardLayout l = Twin(5, 425, ddScrew);
  l.Thruster = true;
  l.ThrusterMinus = {251, 11};
  l.ThrusterPlus = {320, 11};
  l.ThrusterLampPlus = {272, 18};
  l.ThrusterLampMinus = {304, 18};
  l.ClutchDrawn[0] = {339, 93, 14, 24};
  l.ClutchDrawn[1] = {415, 93, 14, 24};
  l.ClutchArea[0] = {340, 92, 350, 111};
  l.ClutchArea[1] = {415, 92, 425, 111};
  return l;
}

constexpr TDashboardLayout Variant6() {
  TDashboardLayout l = Twin(6, 475, ddJetBucket);
  l.Lever[0] = {380, 50};
  l.Lever[1] = {410, 50};
  // The height also sets the bar that goes with the lever: BuildFace takes half of it as the
  // length at full position, here 50 pixels, and 65 for the bucket.
  l.LeverHeight = 100;
  l.Bucket[0] = {349, 35};
  l.Bucket[1] = {441, 35};
  l.BucketHeight = 130;
  l.LeverBarX[0] = 385, l.LeverBarX[1] = 431;
  l.BucketBarX[0] = 354, l.BucketBarX[1] = 462;
  return l;
}

constexpr TDashboardLayout Variant7() {
  TDashboardLayout l = Twin(7, 425, ddJet);
  l.Lever[0] = {352, 35};
  l.Lever[1] = {385, 35};
  l.LeverHeight = 130;
  return l;
}

constexpr TDashboardLayout Layouts[7] = {Single(1, 3500, 215), Variant2(), Variant3(), Single(4, 2000, 210),
                                         Variant5(),           Variant6(), Variant7()};

int32_t Rounded(double V) { return int32_t(std::lrint(V)); }

// The right and bottom edges are outside, so areas that share an edge don't both take a point.
bool Inside(const TD2DRect& R, int32_t X, int32_t Y) { return R.Left <= X && X < R.Right && R.Top <= Y && Y < R.Bottom; }

TPanelStyle PieceStyle(const TD2DRect& R, const std::string& File) {
  return MakePanelStyle(nullptr, 0, {}, 0, White, White, White, White, R, File, 0);
}

// Up state shows Up in every look, pressed shows Pressed; the glyph lies
// on the same texture.
TButtonStyle SmallButtonStyle(const std::string& File, const TD2DRect& Up, const TD2DRect& Pressed) {
  TButtonStyle s;
  s.StateImages[siDisabled] = s.StateImages[siNormal] = s.StateImages[siHot] = PieceStyle(Up, File);
  s.StateImages[siPressed] = PieceStyle(Pressed, File);
  s.TextureFile = File;
  s.TextColor = s.DisabledTextColor = White;
  s.Options = boGlyph;
  s.Cursor = HandCursor;
  return s;
}

// Both states use the same piece; the callers give a pressed position one pixel further right and
// down, so the glyph moves with the button.
TButtonGlyphLayout Glyph(const TD2DRect& R, TD2DPoint Up, TD2DPoint Down) {
  TButtonGlyphLayout g;
  MakeButtonGlyphLayout(R, R, Up, Down, g);
  return g;
}

// True while contact is on and the engine is neither being started nor running; BuildFace then
// lights the lamps whatever the alarm flags say. Without an engine it is false.
bool LampTest(const TFuelEngine* E) {
  if (!E) return false;
  const uint16_t s = E->State();
  return (s & esContact) && !(s & (esStarter | esRunning));
}

bool Flag(const TFuelEngine* E, int N) { return E && (E->State() & AlarmFlag(N)); }

}  // namespace

const TDashboardLayout& DashboardLayout(int32_t Variant) {
  // A number outside 1..7 gives the first layout, so the index stays inside the table.
  return Layouts[Variant >= 1 && Variant <= 7 ? Variant - 1 : 0];
}

TD2DRect DashboardRect(const TDashboardLayout& Layout, TDashboardPiece Piece) {
  if (Piece == dpFace) return {0, 0, Layout.Width, Layout.Height};
  // The parts lie below the face, so a taller face pushes them down: with a height of 200, dy is
  // 50 and the row that starts at 151 starts at 201.
  const int32_t dy = Layout.Height - FirstFaceHeight;
  TD2DRect r = FirstRects[Piece];
  r.Top += dy;
  r.Bottom += dy;
  return r;
}

// ---------------------------------------------------------------- construction

TEngineDashboard::TEngineDashboard(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                   const TD2DInstrumentStyle& Style, const TDashboardLayout& Layout)
    : TEngineInstr(Direct3D, DirectInput, DirectSound, Style), FLayout(Layout) {
  for (int32_t p = 0; p < dpPieceCount; ++p) FRects[size_t(p)] = DashboardRect(Layout, TDashboardPiece(p));
  // The dashboards have no close button, plate or logo.
  if (FCloseButton) FCloseButton->SetVisible(false);
  PlateRect = LogoRect = NoRect;
  if (FBgTexture) FBgTexture->SetFileName(Style.DashboardTextures[size_t(Layout.Variant - 1)]);
  MakeControls(Style);
  SetBounds(FLeft, FTop, Layout.Width, Layout.Height);
}

// DestroyTree runs in this body, while the pointers that RemoveChild clears still exist.
TEngineDashboard::~TEngineDashboard() { DestroyTree(); }

void TEngineDashboard::RemoveChild(TD2DComponent* Child) {
  // A control that leaves is forgotten, so nothing reaches it later.
  for (TD2DButton*& k : FKeys)
    if (k == Child) k = nullptr;
  // The place in the array stays, set to null; LeverChanged, BucketChanged, FollowEngine and
  // BuildFace test for that.
  for (auto* levers : {&FLevers, &FBuckets})
    for (TD2DTrackBar*& l : *levers)
      if (l == Child) l = nullptr;
  if (Child == FThrusterMinus) FThrusterMinus = nullptr;
  if (Child == FThrusterPlus) FThrusterPlus = nullptr;
  if (Child == FLights) FLights = nullptr;
  TEngineInstr::RemoveChild(Child);
}

void TEngineDashboard::MakeControls(const TD2DInstrumentStyle& Style) {
  const std::string& file = Style.DashboardTextures[size_t(FLayout.Variant - 1)];
  TDirect3D* d3d = Direct3D();
  TDirectInput* di = DirectInput();
  TDirectSound* ds = DirectSound();

  for (int32_t i = 0; i < FLayout.EngineCount; ++i) {
    auto* key = new TD2DButton(d3d, di, ds);
    key->SetBounds(FLayout.KeyButton[i].X, FLayout.KeyButton[i].Y, KeySize, KeySize);
    // The button has no caption or focus frame of its own: BuildFace draws the key that turns at
    // this place.
    key->Caption.clear();
    key->FocusFrameWidth = 0;
    key->SetCursor(HandCursor);
    key->SetTextColor(Style.DashboardTextColor);
    // The index is captured by value, as the loop variable is gone when the handler runs. A click
    // toggles the contact, while the right button starts the engine on its press and calls the
    // matching stop on its release.
    key->OnClick = [this, i](TD2DControl*, uint8_t) { KeyClick(i); };
    key->OnMouseDown = [this, i](TD2DControl*, uint8_t Button, uint8_t, int32_t, int32_t) {
      if (Button == mbRight) i == 0 ? StartEngine1() : StartEngine2();
    };
    key->OnMouseUp = [this, i](TD2DControl*, uint8_t Button, uint8_t, int32_t, int32_t) {
      if (Button == mbRight) i == 0 ? StopEngine1() : StopEngine2();
    };
    key->SetParent(this);
    FKeys[size_t(i)] = key;
  }

  const TButtonStyle thruster =
      SmallButtonStyle(file, FRects[dpThrusterUp], FRects[dpThrusterPressed]);
  const TButtonStyle lights = SmallButtonStyle(file, FRects[dpLightsUp], FRects[dpLightsPressed]);
  auto smallButton = [&](TDashboardPoint At, const TButtonStyle& S, const TButtonGlyphLayout& G) {
    auto* b = new TD2DImageButton(d3d, di, ds);
    b->SetBounds(At.X, At.Y, SmallButtonSize, SmallButtonSize);
    b->ApplyStyle(S);
    b->SetGlyphLayout(G);
    b->SetImageFile(file);
    b->SetParent(this);
    return b;
  };
  if (FLayout.Thruster) {
    const struct {
      TDashboardPoint At;
      TDashboardPiece Glyph;
      TD2DPoint Up, Down;
      float Power;
      TD2DImageButton** Slot;
    } buttons[] = {{FLayout.ThrusterMinus, dpThrusterMinusGlyph, {3, 3}, {4, 4}, -1, &FThrusterMinus},
                   {FLayout.ThrusterPlus, dpThrusterPlusGlyph, {4, 3}, {5, 4}, 1, &FThrusterPlus}};
    for (const auto& b : buttons) {
      TD2DImageButton* button = smallButton(b.At, thruster, Glyph(FRects[b.Glyph], b.Up, b.Down));
      // Copied out because b refers to a local array that is gone by the time the button is
      // pressed.
      const float power = b.Power;
      button->OnMouseDown = [this, power](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) {
        PlayClick();
        // The power is set for as long as the button is down: -1 or 1 at the press, 0 at the
        // release. Without an auxiliary part PlayClick is still called.
        if (FAuxiliaryPart) FAuxiliaryPart->SetPower(power);
      };
      button->OnMouseUp = [this](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) {
        PlayClick();
        if (FAuxiliaryPart) FAuxiliaryPart->SetPower(0);
      };
      *b.Slot = button;
    }
  }
  FLights = smallButton(FLayout.LightsButton, lights, Glyph(FRects[dpLightsGlyph], {3, 3}, {4, 4}));
  FLights->OnClick = [this](TD2DControl*, uint8_t) {
    PlayClick();
    if (OnLights) OnLights(this);
  };

  TTrackBarStyle lever;
  for (int i : {siDisabled, siPressed, siHot, siNormal}) lever.Thumb.StateImages[i] = PieceStyle(FRects[dpLeverKnob], file);
  lever.ThumbWidth = FRects[dpLeverKnob].Right - FRects[dpLeverKnob].Left;
  lever.ThumbHeight = FRects[dpLeverKnob].Bottom - FRects[dpLeverKnob].Top;
  const bool joystick = di && di->Joystick();
  auto makeLever = [&](TDashboardPoint At, int32_t Height, std::function<void()> Changed) {
    auto* bar = new TD2DTrackBar(d3d, di, ds);
    bar->ApplyStyle(lever);
    bar->SetOrientation(tbVertical);
    bar->SetTickLength(0);
    bar->ShowTicks = false;
    bar->SetTickStep(100);
    // Levers and buckets alike run from -100 to 100 and start at 0; LeverChanged and BucketChanged
    // scale from that range.
    bar->SetParams(0, -100, 100);
    // Zero alpha hides the ticks and the track: the bar that shows the position comes from
    // BuildFace.
    bar->TickColor = bar->TrackColor = 0;
    bar->SetBounds(At.X, At.Y, lever.ThumbWidth, Height);
    uint8_t options = uint8_t(FControlOptions | coChildrenFirst);
    // With a joystick the jets follow it: the mouse falls through to the
    // dashboard.
    if (joystick && FLayout.Drive == ddJet) options &= uint8_t(~coHitTest);
    bar->SetControlOptions(options);
    // The knob is a control of its own, so it has to let the mouse through as well.
    if (bar->Thumb && joystick && FLayout.Drive == ddJet)
      bar->Thumb->SetControlOptions(uint8_t(bar->Thumb->ControlOptions() & ~coHitTest));
    // Set after SetParams, so giving the range runs no handler while the lever's slot in FLevers
    // or FBuckets is still null.
    bar->OnChange = [Changed = std::move(Changed)](TD2DControl*) { Changed(); };
    bar->SetParent(this);
    return bar;
  };
  for (int32_t i = 0; i < FLayout.EngineCount; ++i) {
    FLevers[size_t(i)] = makeLever(FLayout.Lever[i], FLayout.LeverHeight, [this, i] { LeverChanged(i); });
    if (FLayout.Drive == ddJetBucket)
      FBuckets[size_t(i)] = makeLever(FLayout.Bucket[i], FLayout.BucketHeight, [this, i] { BucketChanged(i); });
  }
}

// ---------------------------------------------------------------- the engines' drives

TD3DFrame* TEngineDashboard::Drive(int32_t I) const {
  // The drive is the frame the engine hangs on; without an engine, or if the parent is no
  // TD3DFrame, it is null.
  TFuelEngine* e = Engine(I);
  return e ? dynamic_cast<TD3DFrame*>(e->Parent()) : nullptr;
}

// A dynamic_cast of null gives null, so a missing engine, a missing drive and another kind of
// drive all end as null here.
TJetUnit* TEngineDashboard::Jet(int32_t I) const { return dynamic_cast<TJetUnit*>(Drive(I)); }

TD3DFrame* TEngineDashboard::JetBucket(int32_t I) const {
  TJetUnit* jet = Jet(I);
  return jet ? jet->Bucket() : nullptr;
}

// ---------------------------------------------------------------- controls

void TEngineDashboard::KeyClick(int32_t I) {
  PlayClick();
  TFuelEngine* e = Engine(I);
  if (!e) return;
  const bool on = (e->State() & esContact) != 0;
  I == 0 ? SetContact1(!on) : SetContact2(!on);
}

void TEngineDashboard::LeverChanged(int32_t I) {
  TD2DTrackBar* lever = FLevers[size_t(I)];
  TFuelEngine* e = Engine(I);
  if (!lever) return;
  const int32_t position = lever->Position();
  switch (FLayout.Drive) {
    case ddScrew: {
      if (!e) return;
      // LeverInput is false while FollowEngine moves the lever. Writing back then would round the
      // engine's value: a throttle of 0.123 puts the lever at 12, which would set 0.12.
      if (LeverInput(I)) e->SetThrottle(float(position) * 0.01f);
      // The click on entering or leaving the neutral band, whoever moved it.
      const float now = std::fabs(e->Throttle()), before = std::fabs(PrevThrottle(I));
      if ((before > 0.1f && now < 0.1f) || (before < 0.1f && now > 0.1f)) {
        ++LeverClicks;
        if (FLeverEnd) FLeverEnd->Play();
      }
      PrevThrottle(I) = e->Throttle();
      return;
    }
    case ddJetBucket:
      // Here -100..100 becomes a throttle of 0..1, not -1..1 as with the screw drive: position 0
      // gives 0.5.
      if (e && LeverInput(I)) e->SetThrottle(float(position + 100) * 0.005f);
      return;
    case ddJet:
      if (TJetUnit* jet = Jet(I); jet && LeverInput(I)) jet->SetLever(std::clamp(double(position) * 0.01, -1.0, 1.0));
      return;
  }
}

void TEngineDashboard::BucketChanged(int32_t I) {
  TD2DTrackBar* bucket = FBuckets[size_t(I)];
  TD3DFrame* unit = JetBucket(I);
  if (!bucket || !unit || !LeverInput(I)) return;
  const double lo = unit->RyMin(), hi = unit->RyMax();
  // The position is spread over the unit's range: -100 gives RyMin, 0 the middle, 100 RyMax.
  const double ry = lo + (hi - lo) * double(bucket->Position() + 100) * 0.005;
  // std::clamp needs its limits in order, so this holds even for a unit whose RyMin is the greater
  // of the two.
  unit->SetRy(std::clamp(ry, std::min(lo, hi), std::max(lo, hi)));
}

void TEngineDashboard::FollowEngine(int32_t I) {
  TFuelEngine* e = Engine(I);
  TD2DTrackBar* lever = FLevers[size_t(I)];
  if (!e || !lever) return;
  // A handler that runs during the SetPosition calls below then leaves the engine and jet as they
  // are. The cases end in break, not return, so that the flag is set again at the end; left false,
  // it would shut out the user's moves.
  LeverInput(I) = false;
  switch (FLayout.Drive) {
    // Rounding matters: position 29 sets a float throttle just under 0.29, and cutting off the
    // fraction would pull the lever back to 28.
    case ddScrew: lever->SetPosition(Rounded(double(e->Throttle()) * 100)); break;
    case ddJetBucket: {
      // The inverse of LeverChanged: a throttle of 0.75 gives 150 - 100 = 50.
      lever->SetPosition(Rounded(double(e->Throttle()) * 200) - 100);
      TD3DFrame* unit = JetBucket(I);
      if (TD2DTrackBar* bucket = FBuckets[size_t(I)]; bucket && unit) {
        const double span = unit->RyMax() - unit->RyMin();
        // The inverse of BucketChanged; with equal limits there is no range to divide by, and the
        // lever goes to the middle.
        bucket->SetPosition(span != 0 ? Rounded((unit->Ry() - unit->RyMin()) / span * 200) - 100 : 0);
      }
      break;
    }
    case ddJet:
      if (TJetUnit* jet = Jet(I)) lever->SetPosition(Rounded(jet->Lever() * 100));
      break;
  }
  LeverInput(I) = true;
}

void TEngineDashboard::Simulate(const TSimInfo& SimInfo) {
  TEngineInstr::Simulate(SimInfo);
  // The levers follow the engines whoever moved them.
  for (int32_t i = 0; i < FLayout.EngineCount; ++i) FollowEngine(i);
}

// The clutch belongs to the screw drive; with the jet drives both setters do nothing, wherever the
// call comes from.
void TEngineDashboard::SetClutch1(bool Engaged) {
  if (FLayout.Drive == ddScrew) TEngineInstr::SetClutch1(Engaged);
}

void TEngineDashboard::SetClutch2(bool Engaged) {
  if (FLayout.Drive == ddScrew) TEngineInstr::SetClutch2(Engaged);
}

// ---------------------------------------------------------------- clutch switches

bool TEngineDashboard::InClutchArea(int32_t I, int32_t X, int32_t Y) const {
  // The count is tested before the area because the mouse handlers ask about both places even on a
  // dashboard with one engine.
  return FLayout.Drive == ddScrew && I < FLayout.EngineCount && Inside(FLayout.ClutchArea[I], X, Y);
}

void TEngineDashboard::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TEngineInstr::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  for (int32_t i = 0; i < 2; ++i)
    if (InClutchArea(i, X, Y)) ClutchPressed(i) = true;
}

void TEngineDashboard::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  TEngineInstr::MouseMove(Shift, X, Y);
  SetCursor(InClutchArea(0, X, Y) || InClutchArea(1, X, Y) ? HandCursor : crDefaultArrow);
}

void TEngineDashboard::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TEngineInstr::MouseUp(Button, Shift, X, Y);
  for (int32_t i = 0; i < 2; ++i) {
    // The clutch toggles if the press and the release both fall in its area; moving off before
    // letting go cancels it.
    if (ClutchPressed(i) && Engine(i) && InClutchArea(i, X, Y))
      i == 0 ? SetClutch1(!GetGear1()) : SetClutch2(!GetGear2());
    ClutchPressed(i) = false;
  }
}

// ---------------------------------------------------------------- settings

void TEngineDashboard::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TEngineInstr::LoadSettings(Ini, Section);
  for (int32_t i = 0; i < FLayout.EngineCount; ++i) {
    TJetUnit* jet = Jet(i);
    if (!jet) continue;
    const std::string n = std::to_string(i + 1);
    if (FLayout.Drive == ddJetBucket) {
      TD3DFrame* unit = jet->Bucket();
      if (!unit) continue;
      double ry = Ini.ReadFloat(Section, "BucketRy" + n, 0.5);
      // std::clamp would let a NaN through, so it is replaced first.
      if (!std::isfinite(ry)) ry = 0.5;
      unit->SetRy(std::clamp(ry, std::min(unit->RyMin(), unit->RyMax()), std::max(unit->RyMin(), unit->RyMax())));
    } else if (FLayout.Drive == ddJet) {
      double lever = Ini.ReadFloat(Section, "Jet" + n, 0);
      if (!std::isfinite(lever)) lever = 0;
      jet->SetLever(std::clamp(lever, -1.0, 1.0));
    }
  }
}

void TEngineDashboard::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TEngineInstr::SaveSettings(Ini, Section, Flag);
  for (int32_t i = 0; i < FLayout.EngineCount; ++i) {
    TJetUnit* jet = Jet(i);
    if (!jet) continue;
    const std::string n = std::to_string(i + 1);
    if (FLayout.Drive == ddJetBucket) {
      // The unit's own angle is written, not the lever's position, which is rounded to one of 201
      // steps.
      if (TD3DFrame* bucket = jet->Bucket()) Ini.WriteFloat(Section, "BucketRy" + n, bucket->Ry());
    } else if (FLayout.Drive == ddJet) {
      Ini.WriteFloat(Section, "Jet" + n, jet->Lever());
    }
  }
}

// ---------------------------------------------------------------- the face

float TachoNeedleAngle(const TDashboardLayout& Layout, float Rpm) {
  // Zero lies a full sweep before angle 0, which is the top of the scale: with 3500 and 215 as in
  // variant 1, 0 rpm gives -215 degrees, 1750 gives -107.5 and 3500 gives 0. Higher speeds run on
  // past that, without a limit.
  return (Rpm * Layout.RpmSweep / Layout.RpmScale - Layout.RpmSweep) * Degrees;
}

// The turn is shown threefold and stops at 2.2 rad on either side, which is reached at about 0.73;
// 0 puts the needle at Pi / 2.
float SteeringNeedleAngle(double Rz) { return std::clamp(3 * float(Rz), -2.2f, 2.2f) + Pi / 2; }

// 0 V is at 185 degrees and 15 V at 270; 12 V gives 68 + 185 = 253.
float VoltageNeedleAngle(float Volts) { return (85 * Volts / 15 + 185) * Degrees; }

float FuelNeedleAngle(float Volume, float MaxVolume) {
  // A tank without a maximum counts as empty, which avoids dividing by zero. Empty is 145 degrees,
  // half 90 and full 35.
  const float full = MaxVolume > 0 ? std::clamp(Volume / MaxVolume, 0.0f, 1.0f) : 0;
  return (145 - 110 * full) * Degrees;
}

float TrimNeedleAngle(double Trim, float RyMaxTrim) {
  if (!(RyMaxTrim > 0)) return 0;
  // No trim is 55 degrees, half 0 and full -55.
  return (55 - 110 * float(Trim) / RyMaxTrim) * Degrees;
}

float TEngineDashboard::TachoAngle(int32_t I) const {
  const TFuelEngine* e = Engine(I);
  return TachoNeedleAngle(FLayout, e ? e->RPM() : 0);
}

float TEngineDashboard::SteeringAngle() const {
  double a = 0;
  TBoatFrames* parts = Boat ? Boat->Parts() : nullptr;
  if (parts && parts->GetRudderCount() > 0) {
    // A rudder goes before the drive, and the first of its kind stands for the rest. Without a
    // boat, rudder or unit the angle stays 0 and the needle in the middle.
    a = parts->GetRudder(0)->Rz();
  } else if (parts && parts->GetPropulsionUnitCount() > 0) {
    TPropulsionUnit* unit = parts->GetPropulsionUnit(0);
    // A jet steers by its nozzle, variant 3 by the unit; the others show
    // the engine's own turn.
    if (auto* jet = dynamic_cast<TJetUnit*>(unit))
      a = jet->Nozzle() ? jet->Nozzle()->Rz() : 0;
    else if (FLayout.SteerByUnit)
      a = unit->Rz();
    else if (TFuelEngine* e = unit->Engine())
      a = e->Rz();
  }
  return SteeringNeedleAngle(a);
}

float TEngineDashboard::VoltageAngle() const {
  const TBattery* battery = Boat && Boat->Parts() ? Boat->Parts()->Battery() : nullptr;
  return VoltageNeedleAngle(battery ? battery->EMF() : 0);
}

float TEngineDashboard::FuelAngle() const {
  return FuelTank ? FuelNeedleAngle(FuelTank->Volume(), FuelTank->MaxVolume) : FuelNeedleAngle(0, 0);
}

float TEngineDashboard::TrimAngle() const {
  const auto* unit = dynamic_cast<const TScrewUnit*>(Drive(0));
  // The trim is counted from RyMin. Another kind of drive gives 0, the same angle as half trim.
  return unit ? TrimNeedleAngle(unit->Ry() - unit->RyMin(), unit->RyMaxTrim()) : 0;
}

float TEngineDashboard::KeyAngle(int32_t I) const {
  const TFuelEngine* e = Engine(I);
  if (!e) return 0;
  // The starter is tested first, so it wins if contact is set too: the key stands at 90 degrees
  // for the starter, 45 for contact and 0 for off.
  if (e->State() & esStarter) return Pi / 2;
  return (e->State() & esContact) ? Pi / 4 : 0;
}

TD2DVertex* TEngineDashboard::Quad(TD2DVertex* V, int32_t X, int32_t Y, int32_t W, int32_t H,
                                   TDashboardPiece Piece) const {
  return BuildTexturedQuadTriangles(V, float(X), float(Y), float(W), float(H), White,
                                    PixelRectToTex(FBgTexture.get(), FRects[size_t(Piece)]));
}

TD2DVertex* TEngineDashboard::Needle(TD2DVertex* V, TDashboardPoint Centre, int32_t W, int32_t H, float Angle,
                                     TDashboardPiece Piece) const {
  return BuildRotatedQuadTriangles(V, float(Centre.X), float(Centre.Y), float(W), float(H), Angle, White,
                                   PixelRectToTex(FBgTexture.get(), FRects[size_t(Piece)]));
}

TD2DVertex* TEngineDashboard::Bar(TD2DVertex* V, int32_t X, int32_t Y, int32_t Position, int32_t Factor) const {
  // Up from the middle ahead, down astern.
  const int32_t h = std::abs(Rounded(double(Position) * Factor / 100));
  const int32_t w = FRects[dpLeverBar].Right - FRects[dpLeverBar].Left;
  const int32_t top = Position > 0 ? FLayout.BarMiddle - h : FLayout.BarMiddle;
  return Quad(V, X, Y + top, w, h, dpLeverBar);
}

int32_t TEngineDashboard::BuildFace(int32_t X, int32_t Y) {
  // A count of 0 makes Paint draw nothing at all, not even the face.
  if (!FEngine1) return 0;
  TD2DVertex* v = FQuads.data();
  // The layout is relative to the dashboard; the quads go to the screen.
  auto at = [X, Y](TDashboardPoint P) { return TDashboardPoint{int16_t(P.X + X), int16_t(P.Y + Y)}; };
  bool lights = false;
  for (int32_t i = 0; Boat && i < Boat->GetLightGroupCount(); ++i) lights = lights || Boat->GetLightGroup(i)->Active();
  const int32_t engines = FLayout.EngineCount;
  // With one engine the second entry is null, and LampTest and Flag give false for it.
  const TFuelEngine* e[2] = {FEngine1, engines > 1 ? FEngine2 : nullptr};
  const bool test[2] = {LampTest(e[0]), LampTest(e[1])};

  // Drawn before the face, so it lies beneath it; what comes after lies on top.
  if (FLayout.LargeLamp)
    v = Quad(v, X + FLayout.LargeLampAt.X, Y + FLayout.LargeLampAt.Y, 19, 19,
             Flag(e[0], 5) || test[0] ? dpLampOn : dpLampOff);
  v = Quad(v, X, Y, FWidth, FHeight, dpFace);
  // Warning lamps: 1 alarm flag 1, 2 flag 4, 3 flag 3, 4 the lights, 5 the
  // lamp test; the twin dashboards' one lights lamp lights for both.
  for (int32_t i = 0; i < engines; ++i) {
    const bool lit[5] = {Flag(e[i], 1) || test[i], Flag(e[i], 4) || test[i], Flag(e[i], 3) || test[i],
                         lights || test[0] || test[1], test[i]};
    for (int32_t lamp = 0; lamp < 5; ++lamp) {
      if (lamp == 3 && i > 0) continue;
      if (lit[lamp])
        v = Quad(v, X + FLayout.LampX[i][lamp], Y + FLayout.LampTop, 19, 19, TDashboardPiece(dpWarningLamp1 + lamp));
    }
  }
  for (int32_t i = 0; i < engines; ++i) v = Needle(v, at(FLayout.Tacho[i]), 93, 11, TachoAngle(i), dpRpmNeedle);
  v = Needle(v, at(FLayout.Steering), 53, 7, SteeringAngle(), dpSmallNeedle);
  // There is one battery reading, so both meters of a twin dashboard show the same.
  for (int32_t i = 0; i < engines; ++i) v = Needle(v, at(FLayout.Voltage[i]), 53, 7, VoltageAngle(), dpSmallNeedle);
  v = Needle(v, at(FLayout.Fuel), 43, 7, FuelAngle(), dpFuelNeedle);
  if (FLayout.Trim) v = Needle(v, at(FLayout.TrimAt), 53, 7, TrimAngle(), dpSmallNeedle);
  if (FLayout.Drive == ddScrew)
    for (int32_t i = 0; i < engines; ++i) {
      const TD2DRect& c = FLayout.ClutchDrawn[i];
      const bool engaged = e[i] && !e[i]->Declutched();
      v = Quad(v, X + c.Left, Y + c.Top, c.Right, c.Bottom, engaged ? dpClutchEngaged : dpClutchFree);
    }
  const int32_t leverFactor = FLayout.LeverHeight / 2, bucketFactor = FLayout.BucketHeight / 2;
  for (int32_t i = 0; i < engines; ++i)
    if (FLevers[size_t(i)]) v = Bar(v, X + FLayout.LeverBarX[i], Y, FLevers[size_t(i)]->Position(), leverFactor);
  for (int32_t i = 0; i < engines; ++i)
    if (FBuckets[size_t(i)]) v = Bar(v, X + FLayout.BucketBarX[i], Y, FBuckets[size_t(i)]->Position(), bucketFactor);
  for (int32_t i = 0; i < engines; ++i) v = Needle(v, at(FLayout.KeyCentre[i]), 6, 23, KeyAngle(i), dpKey);
  if (FLayout.Thruster && FAuxiliaryPart) {
    // Each lamp needs the full command in its direction, which is what the buttons set; a value in
    // between lights neither.
    const float power = FAuxiliaryPart->Command();
    v = Quad(v, X + FLayout.ThrusterLampPlus.X, Y + FLayout.ThrusterLampPlus.Y, 10, 10,
             power == 1 ? dpLampOn : dpLampOff);
    v = Quad(v, X + FLayout.ThrusterLampMinus.X, Y + FLayout.ThrusterLampMinus.Y, 10, 10,
             power == -1 ? dpLampOn : dpLampOff);
  }
  return int32_t(v - FQuads.data());
}

void TEngineDashboard::Paint(int32_t X, int32_t Y) {
  const int32_t count = BuildFace(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!count || !d3d) return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
  d3d->SetTexture(0, FBgTexture.get());
  d3d->SetTextureFilters(1, 0, 0);
  // The pieces come from one texture, so one draw does for all of them; three vertices make a
  // triangle.
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(count / 3), FQuads.data());
  d3d->RestoreTextureFilters();
}

// ---------------------------------------------------------------- the seven

#define KV_DASHBOARD_IMPL(Name, Variant)                                                              \
  KV_IMPLEMENT_CLASS(Name, TEngineDashboard)                                                          \
  Name::Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,               \
             const TD2DInstrumentStyle& Style)                                                        \
      : TEngineDashboard(Direct3D, DirectInput, DirectSound, Style, DashboardLayout(Variant)) {}

// The number picks the layout, whose Variant field in turn picks the texture, so both follow from
// it.
KV_DASHBOARD_IMPL(TEngineInstr1, 1)
KV_DASHBOARD_IMPL(TEngineInstr2, 2)
KV_DASHBOARD_IMPL(TEngineInstr3, 3)
KV_DASHBOARD_IMPL(TEngineInstr4, 4)
KV_DASHBOARD_IMPL(TEngineInstr5, 5)
KV_DASHBOARD_IMPL(TEngineInstr6, 6)
KV_DASHBOARD_IMPL(TEngineInstr7, 7)

TD2DInstrumentClass EngineInstrumentClass(TEngineInstrument Variant) {
  // Indexed by the value of TEngineInstrument, so the order has to match it; a value beyond the
  // seven gives the first class.
  static constexpr TD2DInstrumentClass Classes[7] = {
      CreateInstrument<TEngineInstr1>, CreateInstrument<TEngineInstr2>, CreateInstrument<TEngineInstr3>,
      CreateInstrument<TEngineInstr4>, CreateInstrument<TEngineInstr5>, CreateInstrument<TEngineInstr6>,
      CreateInstrument<TEngineInstr7>};
  const auto i = size_t(Variant);
  return i < 7 ? Classes[i] : Classes[0];
}
