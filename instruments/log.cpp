#include "instruments/log.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "foundation/scalars.h"
#include "instruments/instrument_helpers.h"

KV_IMPLEMENT_CLASS(TLog, TD2DInstrument)

namespace {
constexpr float SpeedFilterSeconds = 0.5f;
constexpr float MaxDisplaySpeed = 99.9f;
constexpr float MaxDisplayDistance = 9999.99f;
}  // namespace

TLog::TLog(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
           const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipLog];
  ResetButton = MakeInstrumentButton(this, Style, 10, 109, 13, false, [this](TD2DControl*, uint8_t) {
    ResetButtonClick();
  });
  SetBounds(FLeft, FTop, 128, 128);
}

TLog::~TLog() { DestroyTree(); }

void TLog::SetSpeed(float NewSpeed, float DT) {
  if (!std::isfinite(NewSpeed) || NewSpeed == Speed) return;
  Speed = FilterStep(NewSpeed, Speed, SpeedFilterSeconds, DT);
  DisplaySpeed = std::min(float(ConvertForDisplay(Speed, ucMetrePerSecond, DisplayUnits[duSpeed])), MaxDisplaySpeed);
}

void TLog::SetDistance(double D) {
  if (!std::isfinite(D) || D == Distance) return;
  Distance = D;
  DisplayDistance =
      std::min(float(ConvertForDisplay(D, ucMetre, DisplayUnits[duDistance])), MaxDisplayDistance);
}

void TLog::Reset() {
  SetDistance(0);
  // One second of smoothing towards rest: a tenth of the speed is kept.
  SetSpeed(0, 1.0f);
}

void TLog::ResetButtonClick() {
  PlaySound(FClick.get());
  // The read-out follows with the next change of the distance.
  Distance = 0;
}

void TLog::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  SetDistance(Distance + std::fabs(double(Speed)) * double(SimInfo.DT));
}

void TLog::StartSimulation(const TSimInfo& SimInfo) {
  TD2DInstrument::StartSimulation(SimInfo);
  SetSpeed(0, 1.0f);
}

void TLog::StartSound() {
  TD2DInstrument::StartSound();
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TLog::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

void TLog::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  SetDistance(Ini.ReadFloat(Section, "DMG", 0));
}

void TLog::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteFloat(Section, "DMG", Distance);
}

void TLog::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  DrawReadoutPanels(d3d, X, Y, 104, DisplayBackColor);
  char b[32];
  // The labels first, then the digits: each font's texts in one draw.
  DrawLeft(Font(), TextColor, "speed", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, SpeedUnitName(DisplayUnits[duSpeed]), X + 94, Y + 40);
  DrawLeft(Font(), TextColor, "distance", X + 19, Y + 55);
  DrawLeft(Font(), TextColor, DistanceUnitName(DisplayUnits[duDistance]), X + 94, Y + 76);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, DisplaySpeed, 1)}, X + 92, Y + 32);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, DisplayDistance, 2)}, X + 92, Y + 68);
}
