#include "environment/sky_dome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "environment/ext_scene.h"

namespace {

constexpr double kPi = std::numbers::pi;

double DateTimeOf(int Y, unsigned M, unsigned D, double Hours) {
  using namespace std::chrono;
  return (sys_days{year{Y} / month{M} / D} - sys_days{year{1899} / December / 30}).count() + Hours / 24;
}

// Each channel times F, to the nearest.
uint32_t Scaled(uint32_t C, float F) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) out |= static_cast<uint32_t>(std::lround(((C >> shift) & 0xFF) * F)) << shift;
  return out;
}

TEST(SkyDome, RadiusFollowsTheViewDistanceWithinItsLimits) {
  TSkyDome dome(nullptr);
  EXPECT_FLOAT_EQ(dome.Range(), 7071.068f);
  const float cases[][2] = {{5000, 7500}, {20000, 20000}, {200000, 100000}, {7500, 7500}};
  for (const auto& c : cases) {
    dome.SetViewDistance(c[0]);
    EXPECT_FLOAT_EQ(dome.Range(), c[1]) << c[0];
    for (const TSkyDomeVertex& v : dome.Vertices())
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), c[1], c[1] * 1e-6);
  }
  dome.SetViewDistance(NAN);
  EXPECT_FLOAT_EQ(dome.Range(), 7500);
}

TEST(SkyDome, BalancesTwoWeights) {
  const float cases[][4] = {
      {0.5f, 0.2f, 0.5f, 0},  {0.3f, 0.2f, 0.18f, 0.12f}, {0.2f, 0.5f, 0, 0.5f},
      {0.4f, 0, 0.4f, 0},     {0, 0, 0, 0},               {0.25f, 0.25f, 0.125f, 0.125f},
  };
  for (const auto& c : cases) {
    float x = c[0], y = c[1];
    BalanceWeights(x, y);
    EXPECT_NEAR(x, c[2], 1e-6) << c[0] << " " << c[1];
    EXPECT_NEAR(y, c[3], 1e-6) << c[0] << " " << c[1];
  }
}

TEST(SkyDome, VerticesRunFromHorizonToZenithColour) {
  TSkyDome dome(nullptr);
  dome.SetColors(0x204060, 0xA0C0E0);
  int below = 0, top = 0;
  for (const TSkyDomeVertex& v : dome.Vertices()) {
    const double e = std::asin(v.z / dome.Range());
    if (e <= 0) {
      ++below;
      EXPECT_EQ(v.Color & 0xFFFFFF, 0x204060u);
    }
    if (e >= kPi / 2 - 1e-6) {
      ++top;
      EXPECT_EQ(v.Color & 0xFFFFFF, 0xA0C0E0u);
    }
  }
  EXPECT_GT(below, 0);
  EXPECT_EQ(top, 1);
  // Every index names a vertex.
  for (uint16_t i : dome.Indices()) EXPECT_LT(i, dome.Vertices().size());
  EXPECT_EQ(dome.Indices().size() % 3, 0u);
}

struct DayCase {
  const char* Name;
  double HourUTC;
  bool SunOn;
  uint32_t Zenith;  // expected sky colour at the zenith
};

// A day at latitude 0, longitude 0 on the March equinox: the sun rises near
// 6 h and sets near 18 h.
TEST(SkyDome, SkyColoursFollowTheSun) {
  const DayCase cases[] = {
      {"noon", 12, true, 0x7070FF},
      {"night", 0, false, 0},
  };
  for (const DayCase& c : cases) {
    TExtScene scene(nullptr);
    auto* dome = new TSkyDome(&scene);
    scene.SetSkyDome(dome);
    TSimInfo s{};
    s.DateTime = DateTimeOf(2026, 3, 20, c.HourUTC);
    TSkyLighting l;
    dome->UpdateLighting(s, 0, 0, {0, 0, 0}, l);
    EXPECT_EQ(l.SunIntensity > 0, c.SunOn) << c.Name;
    EXPECT_EQ(l.MoonSkyWeight, 0);
    EXPECT_EQ(l.MoonIntensity, 0);
    EXPECT_EQ(dome->ZenithColor() & 0xFFFFFF, c.Zenith) << c.Name;
    scene.SetSkyDome(nullptr);
  }
}

TEST(SkyDome, DuskColoursTheSkyDimmer) {
  TSkyDome dome(nullptr);
  TSimInfo s{};
  TSkyLighting l;
  // About 5° below the horizon: only the sky weight is left.
  double hour = 18.0;
  for (; hour < 19.5; hour += 1.0 / 120) {
    s.DateTime = DateTimeOf(2026, 3, 20, hour);
    dome.UpdateLighting(s, 0, 0, {0, 0, 0}, l);
    if (dome.Sun().Elevation() < -5 * kPi / 180) break;
  }
  const float e = dome.Sun().Elevation();
  const float weight = 0.3f * (1 + e / (15 * static_cast<float>(kPi) / 180));
  EXPECT_EQ(l.SunIntensity, 0);
  EXPECT_NEAR(l.SunSkyWeight, weight, 1e-4);
  EXPECT_EQ(dome.ZenithColor() & 0xFFFFFF, Scaled(0x7070FF, l.SunSkyWeight));
  EXPECT_EQ(dome.HorizonColor() & 0xFFFFFF, Scaled(0xFFFFFF, l.SunSkyWeight));
  // The bodies' haze follows the horizon.
  EXPECT_EQ(dome.Sun().HazeColor(), dome.HorizonColor());
}

TEST(SkyDome, KeepsTheSixSkyBoxNames) {
  TSkyDome dome(nullptr);
  const std::string files[6] = {"n.bmp", "e.bmp", "s.bmp", "w.bmp", "up.bmp", "down.bmp"};
  dome.SetSkyBoxFiles(files);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dome.SkyBoxFiles()[i], files[i]);
}

}  // namespace

#include "environment/cloud_layers.h"
#include "environment/environment_frames.h"
#include "environment/wind_layer.h"

namespace {

TEST(EnvironmentFrames, SceneDrivesTheRealSkyCloudsAndWindLayer) {
  TExtScene scene(nullptr);
  const TEnvironmentFrames f = CreateEnvironmentFrames(scene);
  EXPECT_EQ(&scene.SkyDome(), static_cast<ISkyDome*>(f.SkyDome));
  EXPECT_EQ(&scene.Clouds(), static_cast<ICloudLayers*>(f.Clouds));
  EXPECT_EQ(&scene.WindLayer(), static_cast<IWindLayer*>(f.WindLayer));
  EXPECT_EQ(f.SkyDome->Name(), "skydome");
  EXPECT_EQ(f.Clouds->SortKey(), 100);
  EXPECT_EQ(f.WindLayer->SortKey(), -1);
  // A block's clouds reach the real layers through the scene.
  TCloudLayerSlot slots[kCloudLayerSlots] = {{2000, 1, 1}, {800, 0, 1}};
  scene.SetCloudLayers(slots);
  EXPECT_EQ(f.Clouds->GetLayerCount(), 2);
  // The sky follows the visibility.
  scene.SetAirVisibility(20000);
  EXPECT_FLOAT_EQ(f.SkyDome->Range(), std::min(100000.0f, 2.107209969677329f * 20000));
  scene.SetSkyDome(nullptr);
  scene.SetClouds(nullptr);
  scene.SetWindLayer(nullptr);
}

}  // namespace
