#include "environment/cloud_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "environment/ext_scene.h"

namespace {

constexpr double kPi = std::numbers::pi;

void Slots(TCloudLayerSlot (&S)[kCloudLayerSlots], std::initializer_list<TCloudLayerSlot> L) {
  int i = 0;
  for (auto& s : S) s = {};
  for (const auto& l : L) S[i++] = l;
}

TEST(Clouds, LayersAreListedByAltitude) {
  TClouds clouds(nullptr);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{3000, 1, 1}, {1000, 2, 1}});
  clouds.SetLayers(s);
  ASSERT_EQ(clouds.GetLayerCount(), 2);
  EXPECT_EQ(clouds.Layer(0).Altitude(), 1000);
  EXPECT_EQ(clouds.Layer(1).Altitude(), 3000);
  EXPECT_EQ(clouds.Layer(0).CloudType(), 2);
}

TEST(Clouds, UnchangedSlotsKeepTheirLayersAndDrift) {
  TExtScene scene(nullptr);
  auto* clouds = new TClouds(&scene);
  clouds->SetParent(&scene);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{1000, 0, 1}, {3000, 0, 1}});
  clouds->SetLayers(s);
  TSimInfo step{};
  step.DT = 0.5f;
  for (int i = 0; i < 20; ++i) clouds->Simulate(step);
  const float u = clouds->Layer(0).OffsetU();
  EXPECT_NE(u, 0);
  clouds->SetLayers(s);
  EXPECT_EQ(clouds->Layer(0).OffsetU(), u);
}

struct HostileSlot {
  const char* Name;
  TCloudLayerSlot Slot;
};

TEST(Clouds, LayersNearTheWaterOrOfUnknownTypeAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const HostileSlot cases[] = {
      {"altitude 0", {0, 1, 1}},          {"negative", {-500, 1, 1}},       {"half a metre", {0.5f, 1, 1}},
      {"NaN", {nan, 1, 1}},               {"infinite", {INFINITY, 1, 1}},   {"type 6", {2000, 6, 1}},
      {"type 200", {2000, 200, 1}},       {"absent", {2000, 1, 0}},
  };
  for (const HostileSlot& c : cases) {
    TClouds clouds(nullptr);
    TCloudLayerSlot s[kCloudLayerSlots];
    Slots(s, {c.Slot, {1500, 3, 1}});
    clouds.SetLayers(s);
    ASSERT_EQ(clouds.GetLayerCount(), 1) << c.Name;
    EXPECT_EQ(clouds.Layer(0).Altitude(), 1500) << c.Name;
    for (const TCloudVertex& v : clouds.Layer(0).Vertices()) {
      ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.v) && std::isfinite(v.z)) << c.Name;
    }
  }
}

TEST(Clouds, TextureRepeatsWithTypeAndAltitude) {
  const float cases[][3] = {{2500, 2, 1500}, {5000, 2, 3000}, {2500, 0, 7500}, {1250, 1, 5000}, {2500, 3, 5000}};
  for (const auto& c : cases) {
    TClouds clouds(nullptr);
    TCloudLayerSlot s[kCloudLayerSlots];
    Slots(s, {{c[0], static_cast<uint8_t>(c[1]), 1}});
    clouds.SetLayers(s);
    EXPECT_FLOAT_EQ(clouds.Layer(0).RepeatLength(), c[2]) << c[0] << " " << c[1];
  }
  EXPECT_EQ(CloudTextureFile("clouds/", 3), "clouds/cloud003.tga");
}

TEST(Clouds, DiscFollowsTheEarthAndTheViewDistance) {
  TClouds clouds(nullptr);
  clouds.SetViewDistance(5000);
  EXPECT_EQ(clouds.ViewDistance(), 7500);
  clouds.SetViewDistance(20000);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{2000, 0, 1}});
  clouds.SetLayers(s);
  double rim = 0;
  for (const TCloudVertex& v : clouds.Layer(0).Vertices()) {
    const double r = std::hypot(v.x, v.y);
    rim = std::max(rim, r);
    // Drop below the layer's altitude by the earth's curvature: ≈ r²/2R.
    EXPECT_NEAR(v.z, 2000 - r * r / (2 * (6367400.0 + 2000)), 0.05) << r;
  }
  EXPECT_NEAR(rim, 20000, 1e-2);
}

TEST(Clouds, VeeringAndWindFactorFollowAltitudeAndLatitude) {
  TClouds clouds(nullptr);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{1000, 0, 1}, {4000, 0, 1}});
  clouds.SetLayers(s);
  EXPECT_EQ(clouds.Layer(0).Veering(), 0);
  EXPECT_EQ(clouds.Layer(1).Veering(), 0);
  clouds.SetGeoPosition(kPi / 2);
  EXPECT_NEAR(clouds.Layer(0).Veering(), 0.5, 1e-6);
  EXPECT_NEAR(clouds.Layer(0).WindFactor(), std::pow(100.0, 0.11), 1e-5);
}

TEST(Clouds, BrightnessColoursTheLayers) {
  TClouds clouds(nullptr);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{1000, 0, 1}});
  clouds.SetLayers(s);
  const float cases[][2] = {{0, 0}, {0.5f, 128}, {1, 255}};
  for (const auto& c : cases) {
    clouds.SetBrightness(c[0]);
    const uint32_t want = static_cast<uint32_t>(c[1]) * 0x010101u;
    for (const TCloudVertex& v : clouds.Layer(0).Vertices()) ASSERT_EQ(v.Color, want) << c[0];
  }
}

TEST(Clouds, TextureDriftsDownwindAtTheLayersSpeed) {
  TExtScene scene(nullptr);
  scene.SetWindSpeed(10);
  scene.SetWindRz(0);  // towards north
  auto* clouds = new TClouds(&scene);
  clouds->SetParent(&scene);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{1000, 2, 1}});
  clouds->SetLayers(s);
  TSimInfo step{};
  step.DT = 1;
  // The drift speed settles to V × (altitude / 10)^0.11 with a 10 s lag.
  float speed = 0;
  for (int i = 0; i < 5; ++i) {
    clouds->Simulate(step);
    speed = 0.9f * speed + 0.1f * static_cast<float>(10 * std::pow(100.0, 0.11));
    EXPECT_NEAR(clouds->Layer(0).DriftSpeed(), speed, 1e-4);
  }
  EXPECT_LT(clouds->Layer(0).OffsetU(), 0);
  EXPECT_NEAR(clouds->Layer(0).OffsetV(), 0, 1e-6);
}

}  // namespace
