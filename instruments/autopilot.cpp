#include "instruments/autopilot.h"

#include <algorithm>
#include <cmath>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "foundation/scalars.h"
#include "instruments/compass.h"
#include "instruments/gps.h"
#include "instruments/meteo.h"

KV_IMPLEMENT_CLASS(TAutopilot, TD2DInstrument)

namespace {
constexpr float OneDegree = float(DegToRad);
constexpr float ErrorBand = OneDegree;
constexpr float MaxCommand = 30 * OneDegree;
constexpr float MaxTrim = 15 * OneDegree;
// The trim stops learning while the steering is beyond this.
constexpr float TrimLearnLimit = 10 * OneDegree;
constexpr float TrimSeconds = 15.0f;
constexpr float WindowSeconds = 0.5f;
// 20°/s.
constexpr float HelmRate = 0.349066f;
constexpr float SteeringLagSeconds = 1.0f;
constexpr const char* ModeNames[4] = {"COMPASS", "GPS", "WIND VANE", "WAYPOINT"};
}  // namespace

TAutopilot::TAutopilot(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                       const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipAutopilot];
  ActiveButton = MakeInstrumentButton(this, Style, 10, 109, 12, false, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetEngaged(!Engaged);
  });
  TrimRightButton = MakeInstrumentButton(this, Style, 38, 109, 18, true, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetTrimAngle(TrimAngle + RepeatStep(TrimRightButton, 0.1f, 0.9f, 1.0f) * OneDegree);
  });
  TrimLeftButton = MakeInstrumentButton(this, Style, 66, 109, 5, true, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetTrimAngle(TrimAngle - RepeatStep(TrimLeftButton, 0.1f, 0.9f, 1.0f) * OneDegree);
  });
  AngleLeftButton = MakeInstrumentButton(this, Style, 94, 109, 8, true, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetDesiredAngle(DesiredAngle - RepeatStep(AngleLeftButton, 1, 9, 10) * OneDegree);
  });
  AngleRightButton = MakeInstrumentButton(this, Style, 122, 109, 14, true, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetDesiredAngle(DesiredAngle + RepeatStep(AngleRightButton, 1, 9, 10) * OneDegree);
  });
  ModeButton = MakeInstrumentButton(this, Style, 150, 109, 10, false, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetLockMode(uint8_t((LockMode + 1) % 4));
  });
  TrimAutoButton = MakeInstrumentButton(this, Style, 178, 109, 13, false, [this](TD2DControl*, uint8_t) {
    PlaySound(FClick.get());
    SetTrimAuto(!TrimAuto);
  });
  HoldButton = MakeInstrumentButton(this, Style, 206, 109, 6, false, nullptr);
  HoldButton->OnMouseDown = [this](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) { HoldButtonMouseDown(); };
  HoldButton->OnMouseUp = [this](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) { HoldButtonMouseUp(); };
  SetBounds(FLeft, FTop, 256, 128);
  LockMode = 3;
  UpdateButtons();
}

TAutopilot::~TAutopilot() { DestroyTree(); }

float TAutopilot::RepeatStep(const TD2DImageButton* Button, float First, float Second, float Later) {
  const int32_t n = Button ? Button->RepeatCount() : 0;
  return n == 0 ? First : n == 1 ? Second : Later;
}

void TAutopilot::SetEngaged(bool Value) {
  if (Value == Engaged) return;
  Engaged = Value;
  if (Value) {
    // Command and Helm keep their values: an earlier offset winds off.
    TrimAngle = 0;
    ErrorWindowTime = 0;
    ErrorWindowCount = 0;
    ErrorWindowSum = 0;
  }
  UpdateButtons();
}

void TAutopilot::SetLockMode(uint8_t Value) {
  if (Value > 3) Value = 0;
  if (Value == LockMode) return;
  LockMode = Value;
  UpdateButtons();
}

void TAutopilot::SetDesiredAngle(float Value) {
  if (!std::isfinite(Value)) return;
  const float a = WrapAngle2Pi(Value);
  if (a != DesiredAngle) DesiredAngle = a;
}

void TAutopilot::SetTrimAngle(float Value) {
  if (!std::isfinite(Value)) return;
  TrimAngle = std::clamp(Value, -MaxTrim, MaxTrim);
}

void TAutopilot::SetTrimAuto(bool Value) {
  if (Value == TrimAuto) return;
  TrimAuto = Value;
  UpdateButtons();
}

void TAutopilot::UpdateButtons() {
  EnableInstrumentButton(TrimRightButton, Engaged && !TrimAuto);
  EnableInstrumentButton(TrimLeftButton, Engaged && !TrimAuto);
  EnableInstrumentButton(TrimAutoButton, Engaged);
  EnableInstrumentButton(ModeButton, Engaged);
  EnableInstrumentButton(AngleLeftButton, Engaged && LockMode != 3);
  EnableInstrumentButton(AngleRightButton, Engaged && LockMode != 3);
  EnableInstrumentButton(HoldButton, Engaged && LockMode != 3);
  EnableInstrumentButton(ActiveButton, true);
}

bool TAutopilot::ReferenceAngle(float& R) const {
  switch (LockMode) {
    case 0:
    case 3:
      if (!Compass) return false;
      R = Compass->Course;
      return true;
    case 1:
      if (!GPS) return false;
      R = GPS->Course;
      return true;
    case 2:
      if (!Meteo) return false;
      R = Meteo->ApparentAngle;
      return true;
    default: return false;
  }
}

TDIControllerAbs* TAutopilot::SteeringInput() const {
  TBoatFrames* parts = Boat ? Boat->Parts() : nullptr;
  return parts ? &parts->SteeringController() : nullptr;
}

void TAutopilot::HoldButtonMouseDown() {
  PlaySound(FClick.get());
  if (LockMode == 3) return;
  Hold.Clear();
  Holding = true;
  float r = 0;
  if (ReferenceAngle(r)) Hold.Add(r);
}

void TAutopilot::HoldButtonMouseUp() {
  PlaySound(FClick.get());
  if (LockMode == 3) return;
  if (Hold.Count > 0) SetDesiredAngle(Hold.Mean());
  Hold.Clear();
  Holding = false;
}

void TAutopilot::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  const float dt = SimInfo.DT;
  float r = 0;
  const bool haveReference = ReferenceAngle(r);
  TDIControllerAbs* steering = SteeringInput();
  if (Engaged && steering && haveReference) {
    const float v = steering->Value();
    if (LockMode == 3 && GPS && GPS->Destination()) SetDesiredAngle(GPS->Bearing);
    // Automatic trim, fastest while the steering is small.
    if (TrimAuto) {
      const float k = dt / TrimSeconds;
      const float fade = std::fabs(v) <= TrimLearnLimit ? 1 - std::fabs(v) / TrimLearnLimit : 0.0f;
      SetTrimAngle(TrimAngle + k * (v - TrimAngle) * fade);
    }
    // The error, the short way round.
    const float e = WrapAnglePi(double(DesiredAngle) - r);
    // The band of 1°.
    if (std::fabs(e) > ErrorBand) {
      ErrorWindowTime += dt;
      ++ErrorWindowCount;
      ErrorWindowSum += 0.25f * e;
    } else {
      if (ErrorWindowCount > 0) {
        float c = 0.5f * ErrorWindowSum / float(ErrorWindowCount);
        if (LockMode == 2) c = -c;
        Command = std::clamp(c, -MaxCommand, MaxCommand);
      }
      ErrorWindowTime = 0;
      ErrorWindowCount = 0;
      ErrorWindowSum = 0;
    }
    // The half-second averaging window.
    if (ErrorWindowTime > WindowSeconds && ErrorWindowCount > 0) {
      Command = std::clamp(ErrorWindowSum / float(ErrorWindowCount), -MaxCommand, MaxCommand);
      if (LockMode != 2) {
        ErrorWindowTime = 0;
        ErrorWindowCount = 0;
        ErrorWindowSum = 0;
      }
    }
    // Helm follows the command at 20°/s.
    if (Command > Helm)
      Helm = std::min(Command, Helm + HelmRate * dt);
    else if (Command < Helm)
      Helm = std::max(Command, Helm - HelmRate * dt);
    // Steering target and its 1 s lag.
    const float target = LockMode == 2 ? TrimAngle + Helm : TrimAngle - Helm;
    steering->SetValue(FilterStep(target, v, SteeringLagSeconds, dt));
  }
  // The hold button's mean, engaged or not, while it is held (a sum over
  // every frame of a long run would only lose its precision).
  if (Holding && LockMode != 3 && haveReference) Hold.Add(r);
}

void TAutopilot::StartSimulation(const TSimInfo& SimInfo) {
  TD2DInstrument::StartSimulation(SimInfo);
  UpdateButtons();
}

void TAutopilot::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TAutopilot::StartSound() {
  TD2DInstrument::StartSound();
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TAutopilot::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

void TAutopilot::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  SetEngaged(Ini.ReadBool(Section, "Active", false));
  const int32_t mode = Ini.ReadInteger(Section, "LockMode", 0);
  SetLockMode(mode >= 0 && mode <= 3 ? uint8_t(mode) : 0);
  SetDesiredAngle(float(Ini.ReadFloat(Section, "DesiredAngle", 0)));
  SetTrimAuto(Ini.ReadBool(Section, "TrimAuto", false));
  // After "Active": a saved trim survives the reset that engaging does.
  SetTrimAngle(float(Ini.ReadFloat(Section, "TrimAngle", 0)));
}

void TAutopilot::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteBool(Section, "Active", Engaged);
  Ini.WriteInteger(Section, "LockMode", LockMode);
  Ini.WriteFloat(Section, "DesiredAngle", DesiredAngle);
  Ini.WriteBool(Section, "TrimAuto", TrimAuto);
  Ini.WriteFloat(Section, "TrimAngle", TrimAngle);
}

void TAutopilot::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  DrawReadoutPanels(d3d, X, Y, 232, DisplayBackColor);
  ID2DFont* large = InstrumentFont(ifDigitsLarge);
  ID2DFont* text = InstrumentFont(ifText);
  DrawLeft(Font(), TextColor, LockMode == 2 ? "app. wind dir." : "course to go", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, "trim angle", X + 140, Y + 19);
  DrawLeft(Font(), TextColor, "mode", X + 19, Y + 55);
  DrawLeft(Font(), TextColor, "auto trim", X + 140, Y + 55);
  if (!Engaged) {
    DrawRight(large, TextColor, "---", X + 92, Y + 32);
    DrawRight(large, TextColor, "--.-", X + 215, Y + 32);
    DrawRight(text, TextColor, "---", X + 92, Y + 70);
    DrawRight(text, TextColor, "---", X + 215, Y + 70);
    return;
  }
  char b[32];
  DrawRight(large, TextColor, {b, FormatFixedTo(b, double(DesiredAngle) * 180 / Pi, 0)}, X + 92, Y + 32);
  DrawLeft(large, TextColor, "\xB0", X + 94, Y + 32);
  DrawRight(large, TextColor, {b, FormatFixedTo(b, double(TrimAngle) * 180 / Pi, 1)}, X + 215, Y + 32);
  DrawLeft(large, TextColor, "\xB0", X + 217, Y + 32);
  DrawRight(text, TextColor, ModeNames[LockMode < 4 ? LockMode : 0], X + 92, Y + 70);
  DrawRight(text, TextColor, TrimAuto ? "ON" : "OFF", X + 215, Y + 70);
}
