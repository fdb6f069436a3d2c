/*
 * Shows a smoothed depth and a settable alarm depth, and blinks the face and plays a sound while
 * the alarm is on and the water is shallow enough. SetDepth takes metres, filters them into Depth
 * and caches the figure in the display unit; the buttons and the settings change AlarmDepth
 * through SetAlarmDepth, which caches its figure in the same way. Simulate compares the two in
 * metres and drives the blink, the sound and the output timer, and Paint draws the cached figures.
 * The two sounds are made in StartSound and released in StopSound.
 */
#include "instruments/echo_sounder.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "foundation/scalars.h"
#include "instruments/instrument_helpers.h"
#include "overlaygui/d2d_panel.h"

KV_IMPLEMENT_CLASS(TEchoSounder, TD2DInstrument)

using namespace KvD2DUtils;

namespace {
constexpr float DepthFilterSeconds = 1.0f;
constexpr float BlinkSeconds = 0.6f;
constexpr float MaxAlarmDepth = 9999.0f;
}  // namespace

TEchoSounder::TEchoSounder(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                           const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      AlarmFaceColor(Style.AlarmFaceColor),
      StyleFaceColors{Style.FaceColorTopLeft, Style.FaceColorBottomLeft, Style.FaceColorTopRight,
                      Style.FaceColorBottomRight},
      FAlarmSoundFile(Style.AlarmSound),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipEchoSounder];
  AlarmButton = MakeInstrumentButton(this, Style, 10, 109, 0, false, [this](TD2DControl*, uint8_t) { AlarmButtonClick(); });
  AlarmDepthUpButton =
      MakeInstrumentButton(this, Style, 38, 109, 18, true, [this](TD2DControl*, uint8_t) { AlarmDepthUpClick(); });
  AlarmDepthDownButton =
      MakeInstrumentButton(this, Style, 66, 109, 5, true, [this](TD2DControl*, uint8_t) { AlarmDepthDownClick(); });
  SetBounds(FLeft, FTop, 128, 128);
}

// DestroyTree runs in this body, while the members and this class's overrides are still alive.
TEchoSounder::~TEchoSounder() { DestroyTree(); }

// A single click moves 0.1; the first repeat adds 0.9, so that holding the button reaches 1.0 and
// then goes on in whole units, and from 3 s held in fives. A null button counts as a first click.
float TEchoSounder::AlarmDepthStep(const TD2DImageButton* Button) {
  const int32_t n = Button ? Button->RepeatCount() : 0;
  if (n == 0) return 0.1f;
  if (n == 1) return 0.9f;
  return Button->HeldTime() < 3.0f ? 1.0f : 5.0f;
}

// Step is turned into metres before it is added: 0.1 ft adds 0.03048 m. The sum is capped at 9999
// m, so a step of 1e6 ft, 304800 m, ends at the limit.
void TEchoSounder::IncreaseAlarmDepth(float Step) {
  const double d = double(AlarmDepth) + ConvertForDisplay(Step, DisplayUnits[duDepth], ucMetre);
  SetAlarmDepth(float(std::min(d, double(MaxAlarmDepth))));
}

void TEchoSounder::DecreaseAlarmDepth(float Step) {
  const double d = double(AlarmDepth) - ConvertForDisplay(Step, DisplayUnits[duDepth], ucMetre);
  SetAlarmDepth(float(std::max(d, 0.0)));
}

void TEchoSounder::SetAlarmActive(bool Value) { AlarmActive = Value; }

void TEchoSounder::SetAlarmDepth(float Value) {
  // A file may hold anything: the threshold stays inside 0..9999 m.
  if (!std::isfinite(Value)) return;
  Value = std::clamp(Value, 0.0f, MaxAlarmDepth);
  if (Value == AlarmDepth) return;
  AlarmDepth = Value;
  DisplayAlarmDepth = float(ConvertForDisplay(Value, ucMetre, DisplayUnits[duDepth]));
}

void TEchoSounder::SetDepth(float D, float DT) {
  // Depth is fed back into the filter at the next call, so one NaN let in here would stay in it.
  if (!std::isfinite(D)) return;
  if (D < 0) D = 0;
  if (D == Depth) return;
  Depth = FilterStep(D, Depth, DepthFilterSeconds, DT);
  DisplayDepth = float(ConvertForDisplay(Depth, ucMetre, DisplayUnits[duDepth]));
}

void TEchoSounder::SetOutputEnabled(bool Value) {
  // Simulate advances OutputTimer while output is off too, so switching on starts a full period
  // afresh; a repeated true leaves the timer alone.
  if (Value && !OutputEnabled) OutputTimer = 0;
  OutputEnabled = Value;
}

void TEchoSounder::AlarmButtonClick() {
  PlaySound(FClick.get());
  SetAlarmActive(!AlarmActive);
}

void TEchoSounder::AlarmDepthUpClick() {
  PlaySound(FClick.get());
  IncreaseAlarmDepth(AlarmDepthStep(AlarmDepthUpButton));
}

void TEchoSounder::AlarmDepthDownClick() {
  PlaySound(FClick.get());
  DecreaseAlarmDepth(AlarmDepthStep(AlarmDepthDownButton));
}

void TEchoSounder::RestoreFace() {
  SetFaceColors(StyleFaceColors[0], StyleFaceColors[1], StyleFaceColors[2], StyleFaceColors[3]);
}

bool TEchoSounder::AlarmPlaying() const { return FAlarm && FAlarm->IsPlaying(); }

void TEchoSounder::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  if (AlarmActive && Depth <= AlarmDepth) {
    BlinkTimer += SimInfo.DT;
    if (BlinkTimer >= BlinkSeconds) {
      // Starting again from 0 drops the remainder, so one long step gives one toggle, not several.
      BlinkTimer = 0;
      AlarmPhase = !AlarmPhase;
      if (AlarmPhase)
        SetFaceColors(AlarmFaceColor, AlarmFaceColor, AlarmFaceColor, AlarmFaceColor);
      else
        RestoreFace();
    }
  } else if (AlarmPhase) {
    // Reached when the water gets deeper or the alarm is switched off in the coloured phase: the
    // style's colours come back at this step.
    AlarmPhase = false;
    RestoreFace();
  }
  // The sound starts in the coloured phase, and the IsPlaying test keeps it from being restarted
  // at each step.
  if (AlarmPhase && FAlarm && !FAlarm->IsPlaying()) FAlarm->Play();
  OutputTimer += SimInfo.DT;
}

void TEchoSounder::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TEchoSounder::StartSound() {
  TD2DInstrument::StartSound();
  FAlarm = MakeInstrumentSound(this, FAlarmSoundFile);
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TEchoSounder::StopSound() {
  FAlarm.reset();
  FClick.reset();
  TD2DInstrument::StopSound();
}

const void* TEchoSounder::GetOutputRecord() {
  if (!OutputEnabled || OutputTimer < OutputPeriod) return nullptr;
  FOutput.Depth = Depth;
  // Taking off one period keeps the remainder: at 1.02 s with a period of 1 s, 0.02 s counts
  // towards the next record.
  OutputTimer -= OutputPeriod;
  // The caller gets a pointer to the member, which the next record overwrites.
  return &FOutput;
}

void TEchoSounder::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  SetAlarmActive(Ini.ReadBool(Section, "AlarmActive", false));
  // Read as metres whatever the display unit; -40 in the file becomes 0.
  SetAlarmDepth(float(Ini.ReadFloat(Section, "AlarmDepth", 0)));
}

void TEchoSounder::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteBool(Section, "AlarmActive", AlarmActive);
  Ini.WriteFloat(Section, "AlarmDepth", AlarmDepth);
}

void TEchoSounder::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  DrawReadoutPanels(d3d, X, Y, 104, DisplayBackColor);
  if (AlarmActive) {
    TD2DVertex v[4];
    BuildTexturedQuadVertices(v, float(X + 102), float(Y + 58), 10, 9, TextColor,
                              PixelRectToTex(FBgTexture.get(), EchoAlarmIndicatorRect));
    if (FBgTexture && FBgTexture->DeviceInterface()) {
      d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
      d3d->SetTexture(0, FBgTexture.get());
    }
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, v);
  }
  char b[32];
  const std::string_view unit = DepthUnitName(DisplayUnits[duDepth]);
  // The labels first, then the digits: each font's texts in one draw.
  DrawLeft(Font(), TextColor, "depth", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, "alarm depth", X + 19, Y + 55);
  DrawLeft(Font(), TextColor, unit, X + 94, Y + 40);
  DrawLeft(Font(), TextColor, unit, X + 94, Y + 76);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, DisplayDepth, 1)}, X + 92, Y + 32);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, DisplayAlarmDepth, 1)}, X + 92, Y + 68);
}
