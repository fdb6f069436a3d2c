/*
 * Keeps a handful of environment settings in the per-user registry and turns detail levels into
 * counts. Reading and writing use the same subkey and value names, so a name changed on one side
 * must change on the other. Indices are stored as given and clamped at lookup.
 */
#include "environment/environment_settings.h"

#include <algorithm>
#include <cmath>

#include "foundation/registry_settings.h"

namespace {

const char* const kKey = "Environment";

// N comes from the array itself, so a table can grow without touching the bound; -5 picks the
// first entry, 1000 the last.
template <size_t N>
int32_t Clamped(const int32_t (&Table)[N], int32_t Index) {
  return Table[std::clamp<int32_t>(Index, 0, static_cast<int32_t>(N) - 1)];
}

}  // namespace

TEnvironmentSettings ReadEnvironmentSettings() {
  const TEnvironmentSettings def;
  TEnvironmentSettings s;
  s.WaveFieldRes = RegReadInteger(rsUserProgram, kKey, "WaveFieldRes", def.WaveFieldRes);
  s.SprayRes = RegReadInteger(rsUserProgram, kKey, "SprayRes", def.SprayRes);
  s.WindLayerColor =
      static_cast<uint32_t>(RegReadInteger(rsUserProgram, kKey, "WindLayerColor", static_cast<int32_t>(def.WindLayerColor)));
  const double height = RegReadFloatDef(rsUserProgram, kKey, "WindLayerHeight", def.WindLayerHeight);
  // A magnitude of 1e6 or more also falls back to the default; negative heights pass.
  s.WindLayerHeight = std::isfinite(height) && std::fabs(height) < 1e6 ? static_cast<float>(height) : def.WindLayerHeight;
  s.WindLayerVisible = RegReadBool(rsUserProgram, kKey, "WindLayerVisible", def.WindLayerVisible);
  return s;
}

void WriteEnvironmentSettings(const TEnvironmentSettings& Settings) {
  RegWriteInteger(rsUserProgram, kKey, "WaveFieldRes", Settings.WaveFieldRes);
  RegWriteInteger(rsUserProgram, kKey, "SprayRes", Settings.SprayRes);
  RegWriteInteger(rsUserProgram, kKey, "WindLayerColor", static_cast<int32_t>(Settings.WindLayerColor));
  RegWriteFloat(rsUserProgram, kKey, "WindLayerHeight", Settings.WindLayerHeight);
  RegWriteBool(rsUserProgram, kKey, "WindLayerVisible", Settings.WindLayerVisible);
}

int32_t SprayParticleCount(int32_t Index) {
  static constexpr int32_t kCounts[] = {100, 200, 300, 400, 500, 750, 1000, 1250, 1500, 2000, 2500, 3000};
  return Clamped(kCounts, Index);
}

int32_t SceneryTriangleBudget(int32_t Index) {
  // Two entries longer than the spray table: index 13 gives 5000 here.
  static constexpr int32_t kBudgets[] = {500,  750,  1000, 1250, 1500, 1750, 2000,
                                         2250, 2500, 3000, 3500, 4000, 4500, 5000};
  return Clamped(kBudgets, Index);
}
