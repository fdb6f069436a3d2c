// The environment's settings as the situation file keeps them ("Weather",
// "Time", "Water" and "Wave0" to "Wave4"), and the tables the program's
// detail settings index. A missing key, or a value that does not convert or
// is not finite, takes the default of a situation without it.
#pragma once

#include <cstdint>

#include "environment/environment_records.h"

class TExtScene;
class TKorvaalIniFile;

// "Weather": through the scene's setters.
void ReadWeatherSettings(TKorvaalIniFile& Ini, TExtScene& Scene);
void WriteWeatherSettings(TKorvaalIniFile& Ini, const TExtScene& Scene);

// "Time": a missing or zero "DateTimeUTC" becomes today's local date at
// 12:00 minus the time zone's offset (hours); a "TimeMode" outside 0..2
// becomes 0.
TTimeSettings ReadTimeSettings(TKorvaalIniFile& Ini, double TimeZoneOffsetHours);
void WriteTimeSettings(TKorvaalIniFile& Ini, const TTimeSettings& Settings);

// "Water" and the five wave slots; a "WaveMode" outside 0..2 becomes the
// default.
TWaveRecord ReadWaveRecord(TKorvaalIniFile& Ini);
void WriteWaveRecord(TKorvaalIniFile& Ini, const TWaveRecord& Record);

// Particles of the spray detail setting "SprayRes" (default index 8):
// 100 to 3000; an index outside the table takes its nearest end.
int32_t SprayParticleCount(int32_t Index);
inline constexpr int32_t kDefaultSprayRes = 8;
// Triangles of the scenery detail setting "SceneryRes": 500 to 5000,
// clamped the same way.
int32_t SceneryTriangleBudget(int32_t Index);
