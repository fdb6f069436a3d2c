#include "environment/situation_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "environment/ext_scene.h"
#include "environment/sim_clock.h"
#include "foundation/ini_file.h"

namespace {

float ReadSingle(TKorvaalIniFile& Ini, const std::string& Section, const std::string& Name, float Default) {
  const double v = Ini.ReadFloat(Section, Name, Default);
  return std::isfinite(v) && std::fabs(v) <= 3.4e38 ? static_cast<float>(v) : Default;
}

std::string WaveSection(int Slot) { return "Wave" + std::to_string(Slot); }

}  // namespace

void ReadWeatherSettings(TKorvaalIniFile& Ini, TExtScene& Scene) {
  const std::string w = "Weather";
  Scene.SetAirPressureDelta(ReadSingle(Ini, w, "AirPressureDelta", 0));
  Scene.SetAirTemperature(ReadSingle(Ini, w, "AirTemperature", 288.16f));
  Scene.SetAirVisibility(ReadSingle(Ini, w, "AirVisibility", 3000));
  Scene.SetWindSpeed(ReadSingle(Ini, w, "WindSpeed", 6.4f));
  Scene.SetWindSpeedTimeScale(ReadSingle(Ini, w, "WindSpeedTimeScale", 60));
  Scene.SetWindSpeedVar(ReadSingle(Ini, w, "WindSpeedVar", 0));
  Scene.SetWindRz(ReadSingle(Ini, w, "WindRz", static_cast<float>(std::numbers::pi / 2)));
  Scene.SetWindRzTimeScale(ReadSingle(Ini, w, "WindRzTimeScale", 60));
  Scene.SetWindRzVar(ReadSingle(Ini, w, "WindRzVar", 0));
}

void WriteWeatherSettings(TKorvaalIniFile& Ini, const TExtScene& Scene) {
  const std::string w = "Weather";
  Ini.WriteFloat(w, "AirPressureDelta", Scene.AirPressureDelta());
  Ini.WriteFloat(w, "AirTemperature", Scene.AirTemperature());
  Ini.WriteFloat(w, "AirVisibility", Scene.AirVisibility());
  Ini.WriteFloat(w, "WindSpeed", Scene.WindSpeed());
  Ini.WriteFloat(w, "WindSpeedTimeScale", Scene.WindSpeedTimeScale());
  Ini.WriteFloat(w, "WindSpeedVar", Scene.WindSpeedVar());
  Ini.WriteFloat(w, "WindRz", Scene.WindRz());
  Ini.WriteFloat(w, "WindRzTimeScale", Scene.WindRzTimeScale());
  Ini.WriteFloat(w, "WindRzVar", Scene.WindRzVar());
}

TTimeSettings ReadTimeSettings(TKorvaalIniFile& Ini, double TimeZoneOffsetHours) {
  TTimeSettings t;
  const int32_t mode = Ini.ReadInteger("Time", "TimeMode", 0);
  t.TimeMode = mode >= 0 && mode <= 2 ? static_cast<uint8_t>(mode) : 0;
  const double d = Ini.ReadFloat("Time", "DateTimeUTC", 0);
  // A date-time outside the calendar's years is taken at its nearest end.
  t.DateTimeUTC = std::isfinite(d) && d != 0 ? BoundedDateTime(d) : DefaultDateTimeUTC(TimeZoneOffsetHours);
  return t;
}

void WriteTimeSettings(TKorvaalIniFile& Ini, const TTimeSettings& Settings) {
  Ini.WriteInteger("Time", "TimeMode", Settings.TimeMode);
  Ini.WriteFloat("Time", "DateTimeUTC", Settings.DateTimeUTC);
}

TWaveRecord ReadWaveRecord(TKorvaalIniFile& Ini) {
  const TWaveRecord def;
  TWaveRecord r;
  const std::string s = "Water";
  r.CurrentRz = ReadSingle(Ini, s, "Rz", def.CurrentRz);
  r.CurrentSpeed = ReadSingle(Ini, s, "Speed", def.CurrentSpeed);
  r.WaterTemperature = ReadSingle(Ini, s, "Temperature", def.WaterTemperature);
  r.Breaking = ReadSingle(Ini, s, "Breaking", def.Breaking);
  const int32_t mode = Ini.ReadInteger(s, "WaveMode", def.WaveMode);
  r.WaveMode = mode >= 0 && mode <= 2 ? static_cast<uint8_t>(mode) : def.WaveMode;
  r.WaveAutoAngle = ReadSingle(Ini, s, "WaveAutoAngle", def.WaveAutoAngle);
  r.WaveAutoDev1 = ReadSingle(Ini, s, "WaveAutoDev1", def.WaveAutoDev1);
  r.WaveAutoDev2 = ReadSingle(Ini, s, "WaveAutoDev2", def.WaveAutoDev2);
  r.WaveAutoSlope1 = ReadSingle(Ini, s, "WaveAutoSlope1", def.WaveAutoSlope1);
  r.WaveAutoSlope2 = ReadSingle(Ini, s, "WaveAutoSlope2", def.WaveAutoSlope2);
  for (int i = 0; i < kWaveSlots; ++i) {
    const std::string w = WaveSection(i);
    TWaveSlot& slot = r.Waves[i];
    slot.Height = ReadSingle(Ini, w, "Height", def.Waves[i].Height);
    slot.Length = ReadSingle(Ini, w, "Length", def.Waves[i].Length);
    // The wave engine divides by the length; a height beyond the breaking
    // steepness would throw floating objects far out of the water.
    if (!(slot.Length > 0)) slot.Length = def.Waves[i].Length;
    slot.Height = std::clamp(slot.Height, 0.0f, BreakingWaveHeight(slot.Length));
    slot.Rz = ReadSingle(Ini, w, "Rz", def.Waves[i].Rz);
    slot.Present = Ini.ReadBool(w, "Active", def.Waves[i].Present != 0) ? 1 : 0;
  }
  return r;
}

void WriteWaveRecord(TKorvaalIniFile& Ini, const TWaveRecord& Record) {
  const std::string s = "Water";
  Ini.WriteFloat(s, "Rz", Record.CurrentRz);
  Ini.WriteFloat(s, "Speed", Record.CurrentSpeed);
  Ini.WriteFloat(s, "Temperature", Record.WaterTemperature);
  Ini.WriteFloat(s, "Breaking", Record.Breaking);
  Ini.WriteInteger(s, "WaveMode", Record.WaveMode);
  Ini.WriteFloat(s, "WaveAutoAngle", Record.WaveAutoAngle);
  Ini.WriteFloat(s, "WaveAutoDev1", Record.WaveAutoDev1);
  Ini.WriteFloat(s, "WaveAutoDev2", Record.WaveAutoDev2);
  Ini.WriteFloat(s, "WaveAutoSlope1", Record.WaveAutoSlope1);
  Ini.WriteFloat(s, "WaveAutoSlope2", Record.WaveAutoSlope2);
  for (int i = 0; i < kWaveSlots; ++i) {
    const std::string w = WaveSection(i);
    Ini.WriteFloat(w, "Height", Record.Waves[i].Height);
    Ini.WriteFloat(w, "Length", Record.Waves[i].Length);
    Ini.WriteFloat(w, "Rz", Record.Waves[i].Rz);
    Ini.WriteBool(w, "Active", Record.Waves[i].Present != 0);
  }
}
