#include "environment/environment_hooks.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<TWindSoundFactory> GWindSoundFactory{nullptr};
}  // namespace

void SetWindSoundFactory(TWindSoundFactory Factory) noexcept { GWindSoundFactory = Factory; }
TWindSoundFactory WindSoundFactory() noexcept { return GWindSoundFactory; }

void TNullSkyDome::SetViewDistance(float Distance) {
  // std::clamp would pass NaN through, so a non-finite distance gives 10 km instead; 500 m becomes
  // 1 km.
  FRange = std::isfinite(Distance) ? std::clamp(Distance, 1000.0f, 100000.0f) : 10000.0f;
}

void TNullSkyDome::UpdateLighting(const TSimInfo&, double, double, const TCoord3DDbl&, TSkyLighting& Out) {
  Out = TSkyLighting{};
  Out.SunIntensity = 1;
  Out.SunSkyWeight = 1;
  Out.SunColor = {1, 1, 1, 1};
  Out.SunDirection = {0, 0, -1};
}
