// The environment's settings as the situation file keeps them ("Weather",
// "Time", "Water" and "Wave0" to "Wave4"). A missing key, or a value that does not convert or
// is not finite, takes the default of a situation without it; so does a
// value outside the range the environment settings window allows, with a
// warning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "environment/environment_records.h"

class TExtScene;
class TKorvaalIniFile;

// Receives a warning for each value outside the range the environment
// settings window allows; that value takes its default.
using TSettingWarning = std::function<void(const std::string&)>;

// "Weather": through the scene's setters.
void ReadWeatherSettings(TKorvaalIniFile& Ini, TExtScene& Scene, const TSettingWarning& Warn = {});
void WriteWeatherSettings(TKorvaalIniFile& Ini, const TExtScene& Scene);

// "Time": a missing or zero "DateTimeUTC" becomes today's local date at
// 12:00 minus the time zone's offset (hours); a "TimeMode" outside 0..2
// becomes 0.
TTimeSettings ReadTimeSettings(TKorvaalIniFile& Ini, double TimeZoneOffsetHours);
void WriteTimeSettings(TKorvaalIniFile& Ini, const TTimeSettings& Settings);

// "Water" and the five wave slots; a "WaveMode" outside 0..2 becomes the
// default.
TWaveRecord ReadWaveRecord(TKorvaalIniFile& Ini, const TSettingWarning& Warn = {});
void WriteWaveRecord(TKorvaalIniFile& Ini, const TWaveRecord& Record);
