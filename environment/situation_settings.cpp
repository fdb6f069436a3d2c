/*
 * Moves the weather, time and water settings between the situation file and the program's records
 * or scene. Each group has a reader and a writer that must use the same section and key names,
 * since a key that is not found falls back to its default. Float settings other than the date-time
 * pass through one range check, which swaps an unacceptable value for the default and reports it;
 * modes and the date-time are checked where they are read, without a warning. Writers store values
 * as they are and leave checking to the next read.
 */
#include "environment/situation_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "environment/environment_ranges.h"
#include "environment/ext_scene.h"
#include "environment/sim_clock.h"
#include "foundation/ini_file.h"

namespace {

// A value outside the range the environment settings window allows takes
// the default, with a warning: a wind direction of 1e20 rad stopped the
// start, a current of 1e9 m/s threw the boat out of the water.
float ReadInRange(TKorvaalIniFile& Ini, const std::string& Section, const std::string& Name, float Default,
                  const TValueRange& Range, const TSettingWarning& Warn) {
  // The range is tested on the double, before narrowing, so a huge number never reaches the cast
  // to float. The default is tested too when ReadFloat returns it, so a default outside Range
  // would cause a warning.
  const double v = Ini.ReadFloat(Section, Name, Default);
  if (v >= Range.Lo && v <= Range.Hi) return static_cast<float>(v);
  // The callback is optional, and calling an empty std::function would throw.
  if (Warn) {
    // snprintf cuts a longer message at 159 characters and still ends it with a zero.
    char text[160];
    std::snprintf(text, sizeof text, "The situation's %s value %s=%g is outside %g to %g; the default %g is used.",
                  Section.c_str(), Name.c_str(), v, double(Range.Lo), double(Range.Hi), double(Default));
    Warn(text);
  }
  return Default;
}

std::string WaveSection(int Slot) { return "Wave" + std::to_string(Slot); }

}  // namespace

void ReadWeatherSettings(TKorvaalIniFile& Ini, TExtScene& Scene, const TSettingWarning& Warn) {
  namespace er = environment_range;
  const std::string w = "Weather";
  // Binds the section and the warning callback, so each line below pairs one key with its default
  // and range. The values go straight into the scene, one setter at a time.
  auto read = [&](const char* Name, float Default, const TValueRange& Range) {
    return ReadInRange(Ini, w, Name, Default, Range, Warn);
  };
  Scene.SetAirPressureDelta(read("AirPressureDelta", 0, er::AirPressureDelta));
  Scene.SetAirTemperature(read("AirTemperature", 288.16f, er::AirTemperature));
  Scene.SetAirVisibility(read("AirVisibility", 3000, er::AirVisibility));
  Scene.SetWindSpeed(read("WindSpeed", 6.4f, er::WindSpeed));
  Scene.SetWindSpeedTimeScale(read("WindSpeedTimeScale", 60, er::WindTimeScale));
  Scene.SetWindSpeedVar(read("WindSpeedVar", 0, er::WindSpeedVar));
  Scene.SetWindRz(read("WindRz", static_cast<float>(std::numbers::pi / 2), er::Direction));
  Scene.SetWindRzTimeScale(read("WindRzTimeScale", 60, er::WindTimeScale));
  Scene.SetWindRzVar(read("WindRzVar", 0, er::WindRzVar));
}

// A key renamed here but not in ReadWeatherSettings would silently bring back the default at the
// next load.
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

// The time zone offset matters just when the file gives no usable date-time; a stored one is
// already UTC and is not shifted.
TTimeSettings ReadTimeSettings(TKorvaalIniFile& Ini, double TimeZoneOffsetHours) {
  TTimeSettings t;
  const int32_t mode = Ini.ReadInteger("Time", "TimeMode", 0);
  // Checked as a 32-bit number before narrowing: cast first, 257 would wrap to 1 and pass as a
  // valid mode.
  t.TimeMode = mode >= 0 && mode <= 2 ? static_cast<uint8_t>(mode) : 0;
  // 0 doubles as the mark for a missing key, so a stored 0, which is 30 December 1899 at 00:00,
  // also gives the default date. A value such as 3000000 is finite and becomes kMaxDateTime.
  const double d = Ini.ReadFloat("Time", "DateTimeUTC", 0);
  // A date-time outside the calendar's years is taken at its nearest end.
  t.DateTimeUTC = std::isfinite(d) && d != 0 ? BoundedDateTime(d) : DefaultDateTimeUTC(TimeZoneOffsetHours);
  return t;
}

void WriteTimeSettings(TKorvaalIniFile& Ini, const TTimeSettings& Settings) {
  Ini.WriteInteger("Time", "TimeMode", Settings.TimeMode);
  Ini.WriteFloat("Time", "DateTimeUTC", Settings.DateTimeUTC);
}

TWaveRecord ReadWaveRecord(TKorvaalIniFile& Ini, const TSettingWarning& Warn) {
  namespace er = environment_range;
  // An untouched record supplies the defaults, so they are kept in one place, the record's own
  // initial values, and stay unchanged while r is filled.
  const TWaveRecord def;
  TWaveRecord r;
  const std::string s = "Water";
  auto read = [&](const std::string& Section, const char* Name, float Default, const TValueRange& Range) {
    return ReadInRange(Ini, Section, Name, Default, Range, Warn);
  };
  r.CurrentRz = read(s, "Rz", def.CurrentRz, er::Direction);
  r.CurrentSpeed = read(s, "Speed", def.CurrentSpeed, er::CurrentSpeed);
  r.WaterTemperature = read(s, "Temperature", def.WaterTemperature, er::WaterTemperature);
  r.Breaking = read(s, "Breaking", def.Breaking, er::Breaking);
  // Unlike the float values, a mode outside 0 to 2 is replaced without a warning.
  const int32_t mode = Ini.ReadInteger(s, "WaveMode", def.WaveMode);
  r.WaveMode = mode >= 0 && mode <= 2 ? static_cast<uint8_t>(mode) : def.WaveMode;
  r.WaveAutoAngle = read(s, "WaveAutoAngle", def.WaveAutoAngle, er::WaveAutoAngle);
  r.WaveAutoDev1 = read(s, "WaveAutoDev1", def.WaveAutoDev1, er::WaveAutoDev);
  r.WaveAutoDev2 = read(s, "WaveAutoDev2", def.WaveAutoDev2, er::WaveAutoDev);
  r.WaveAutoSlope1 = read(s, "WaveAutoSlope1", def.WaveAutoSlope1, er::WaveAutoSlope);
  r.WaveAutoSlope2 = read(s, "WaveAutoSlope2", def.WaveAutoSlope2, er::WaveAutoSlope);
  for (int i = 0; i < kWaveSlots; ++i) {
    const std::string w = WaveSection(i);
    TWaveSlot& slot = r.Waves[i];
    // The defaults of the unused slots (length 0) are no waves the window
    // could set: they stand as they are when the file has no key.
    const TValueRange length = def.Waves[i].Length > 0 ? er::WaveLength : TValueRange{0, er::WaveLength.Hi};
    slot.Height = read(w, "Height", def.Waves[i].Height, er::WaveHeight);
    // The lower end of 0 for unused slots matters because ReadInRange also tests the default: a
    // length of 0 would otherwise be held against the window's range as if it had been stored.
    slot.Length = read(w, "Length", def.Waves[i].Length, length);
    // The wave engine divides by the length; a height beyond the breaking
    // steepness would throw floating objects far out of the water.
    if (!(slot.Length > 0)) slot.Length = def.Waves[i].Length;
    // Has to follow the length, which sets the limit. This cut gives no warning, even when the
    // stored height lies within er::WaveHeight.
    slot.Height = std::clamp(slot.Height, 0.0f, BreakingWaveHeight(slot.Length));
    slot.Rz = read(w, "Rz", def.Waves[i].Rz, er::Direction);
    // Height, length and direction are read for inactive slots as well, so a wave switched off
    // keeps its shape.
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
  // Writes all slots, active or not, under the section names that ReadWaveRecord builds with the
  // same helper.
  for (int i = 0; i < kWaveSlots; ++i) {
    const std::string w = WaveSection(i);
    Ini.WriteFloat(w, "Height", Record.Waves[i].Height);
    Ini.WriteFloat(w, "Length", Record.Waves[i].Length);
    Ini.WriteFloat(w, "Rz", Record.Waves[i].Rz);
    Ini.WriteBool(w, "Active", Record.Waves[i].Present != 0);
  }
}
