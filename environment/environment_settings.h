// The program's environment settings: the per-user "Environment" values
// that the program hands to the wave field, the spray and the wind layer,
// and the tables the detail settings index.
#pragma once

#include <cstdint>

struct TEnvironmentSettings {
  // "WaveFieldRes": the wave field's resolution level.
  int32_t WaveFieldRes = 4;
  // "SprayRes": an index into the spray particle counts.
  int32_t SprayRes = 8;
  // "WindLayerColor": $RRGGBB.
  uint32_t WindLayerColor = 0xD0D0D0;
  // "WindLayerHeight", m.
  float WindLayerHeight = 3.0f;
  // "WindLayerVisible".
  bool WindLayerVisible = false;
};

// From the per-user program key's "Environment" subkey; a missing value
// takes the default, a height that is not finite too.
TEnvironmentSettings ReadEnvironmentSettings();
void WriteEnvironmentSettings(const TEnvironmentSettings& Settings);

// Particles of the spray detail setting (default index 8): 100 to 3000; an
// index outside the table takes its nearest end.
int32_t SprayParticleCount(int32_t Index);
inline constexpr int32_t kDefaultSprayRes = 8;
// Triangles of the scenery detail setting "SceneryRes": 500 to 5000,
// clamped the same way.
int32_t SceneryTriangleBudget(int32_t Index);
