#include "environment/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/scenes.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The shared unit dome, seen from inside: 6 latitude steps from −18° to the
// zenith, 24 longitude steps.
struct TUnitDome {
  std::vector<TCoord3D> Points;
  std::vector<uint16_t> Indices;
  TUnitDome() {
    constexpr int kLat = 6, kLong = 24;
    const double lat0 = -kPi / 10, lat1 = kPi / 2;
    for (int i = 0; i < kLat; ++i) {
      const double lat = lat0 + i * (lat1 - lat0) / kLat;
      for (int j = 0; j < kLong; ++j) {
        const double lon = j * 2 * kPi / kLong;
        Points.push_back({static_cast<float>(std::cos(lat) * std::cos(lon)),
                          static_cast<float>(std::cos(lat) * std::sin(lon)), static_cast<float>(std::sin(lat))});
      }
    }
    const uint16_t top = static_cast<uint16_t>(Points.size());
    Points.push_back({0, 0, 1});
    auto at = [](int i, int j) { return static_cast<uint16_t>(i * kLong + j % kLong); };
    for (int i = 0; i + 1 < kLat; ++i)
      for (int j = 0; j < kLong; ++j) {
        // Front faces towards the centre.
        Indices.insert(Indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
        Indices.insert(Indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
      }
    for (int j = 0; j < kLong; ++j) Indices.insert(Indices.end(), {at(kLat - 1, j), top, at(kLat - 1, j + 1)});
  }
};

const TUnitDome& UnitDome() {
  static const TUnitDome dome;
  return dome;
}

TColorF ColorOf(const float (&C)[4]) { return {C[0], C[1], C[2], C[3]}; }

}  // namespace

KV_IMPLEMENT_CLASS(TSkyDome, TD3DFrame)

void BalanceWeights(float& X, float& Y) {
  if (!(X > 0 && Y > 0)) return;
  if (2 * Y < X) {
    Y = 0;
  } else if (2 * X < Y) {
    X = 0;
  } else {
    const float f = std::max(X, Y) / (X + Y);
    X *= f, Y *= f;
  }
}

TSkyDome::TSkyDome(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetRenderFlags(rfOpaque);
  FColors.SetColors(FHorizonBase, FZenithBase);
  FVertices.resize(UnitDome().Points.size());
  PlaceVertices();
  ColorVertices();
}

TSkyDome::~TSkyDome() = default;

const std::vector<uint16_t>& TSkyDome::Indices() const { return UnitDome().Indices; }

void TSkyDome::SetViewDistance(float Distance) {
  if (!std::isfinite(Distance)) return;
  Distance = std::clamp(Distance, 7500.0f, 100000.0f);
  if (Distance == FRadius) return;
  FRadius = Distance;
  PlaceVertices();
}

void TSkyDome::SetColors(uint32_t Horizon, uint32_t Zenith) {
  if (Horizon == FColors.ColorStart() && Zenith == FColors.ColorEnd()) return;
  FColors.SetColors(Horizon, Zenith);
  FSun.SetHazeColor(Horizon);
  FMoon.SetHazeColor(Horizon);
  ColorVertices();
}

void TSkyDome::SetBaseColors(uint32_t Horizon, uint32_t Zenith) {
  FHorizonBase = Horizon & 0xFFFFFF;
  FZenithBase = Zenith & 0xFFFFFF;
}

void TSkyDome::SetHazeDistance(float Distance) {
  FSun.SetHazeDistance(Distance);
  FMoon.SetHazeDistance(Distance);
}

void TSkyDome::SetSkyBoxFiles(const std::string (&Files)[6]) {
  for (int i = 0; i < 6; ++i) FSkyBoxFiles[i] = Files[i];
}

void TSkyDome::UpdateLighting(const TSimInfo& SimInfo, double Latitude, double Longitude, const TCoord3DDbl& Camera,
                              TSkyLighting& Out) {
  FSun.Update(SimInfo, Latitude, Longitude);
  FMoon.Update(SimInfo, Latitude, Longitude);
  // The bodies' squares face the active camera; without one, a camera at
  // Camera in the world's axes.
  TD3DMatrixDbl view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, Camera.x, Camera.y, Camera.z, 1};
  if (TScene* scene = Scene())
    if (TCamera* camera = scene->ActiveCamera()) camera->GetWorldMatrix(view);
  FSun.BuildQuad(view, FRadius);
  FMoon.BuildQuad(view, FRadius);

  float a = FSun.SkyWeight(), b = FMoon.SkyWeight();
  BalanceWeights(a, b);
  float c = FSun.LightIntensity(), d = FMoon.LightIntensity();
  BalanceWeights(c, d);
  const float s = a + b + c;
  SetColors(TDirect3DLight::ScaleColor(FHorizonBase, s), TDirect3DLight::ScaleColor(FZenithBase, s));

  Out.SunSkyWeight = a, Out.MoonSkyWeight = b;
  Out.SunIntensity = c, Out.MoonIntensity = d;
  Out.SunColor = ColorOf(FSun.LightColor());
  Out.MoonColor = ColorOf(FMoon.LightColor());
  Out.SunDirection = FSun.LightDirection();
  Out.MoonDirection = FMoon.LightDirection();
}

void TSkyDome::Place(const TCoord3DDbl& Position, const TCoord3DDbl&) { SetPosition(Position); }

void TSkyDome::PlaceVertices() {
  const std::vector<TCoord3D>& unit = UnitDome().Points;
  for (size_t i = 0; i < unit.size(); ++i)
    FVertices[i].x = unit[i].x * FRadius, FVertices[i].y = unit[i].y * FRadius, FVertices[i].z = unit[i].z * FRadius;
}

void TSkyDome::ColorVertices() {
  const std::vector<TCoord3D>& unit = UnitDome().Points;
  for (size_t i = 0; i < unit.size(); ++i) {
    double e = std::asin(std::clamp(static_cast<double>(unit[i].z), -1.0, 1.0));
    e = std::clamp(e, 0.0, kPi / 2);
    FVertices[i].Color = FColors.GetColor(static_cast<float>(e / (kPi / 2)));
  }
}
