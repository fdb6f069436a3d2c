#include "environment/sky_dome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "environment/ext_scene.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "platform/graphics/gl_device.h"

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

// ------------------------------------------------------------ on the device

namespace {

class SkyDomeGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, 0xFF00FF00u, MakeDelegate<&SkyDomeGL::Render3D>(this));
    D3D->Camera().SetFOV(float(kPi / 2));
    Dome = std::make_unique<TSkyDome>(nullptr);
    Dome->SetDirect3D(D3D.get());
    Dome->CreateBuffers();
    Dome->LoadTextures();
    Dome->CreateStateBlocks();
  }

  void TearDown() override {
    if (Dome) Dome->SetDirect3D(nullptr);
    Dome.reset();
    CloseOffscreenDevice();
  }

  void Render3D(TObject*) { Dome->RenderOpaque(); }

  // Camera at the origin looking north, pitched up by Pitch.
  void Look(double Pitch) {
    const double s = std::sin(Pitch), c = std::cos(Pitch);
    const TD3DMatrixDbl m{0, 1, 0, 0, -s, 0, c, 0, c, 0, s, 0, 0, 0, 0, 1};
    D3D->Camera().SetCameraMatrix(m);
  }

  uint32_t Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(y) * w + size_t(x)) & 0xFFFFFFu;
  }

  static void ExpectNear(uint32_t Actual, uint32_t Expected, int Tolerance, const char* What) {
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((Actual >> shift) & 0xFF), int((Expected >> shift) & 0xFF), Tolerance)
          << What << std::hex << " got " << Actual << " want " << Expected;
  }

  std::unique_ptr<TSkyDome> Dome;
};

TEST_F(SkyDomeGL, HorizonAndZenithColoursForDayDuskAndNight) {
  // Expected colours by hand from the base colours (white horizon,
  // $7070FF zenith) and the total light: 1 at noon, the 5°-below sky
  // weight 0.3 × (1 − 5/15) = 0.2 at dusk, nothing at midnight.
  struct Case {
    const char* Name;
    double Hour;
    float Light;
  };
  const Case cases[] = {{"day", 12, 1}, {"dusk", -1, 0.2f}, {"night", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSimInfo s{};
    TSkyLighting l;
    if (c.Hour >= 0) {
      s.DateTime = DateTimeOf(2026, 3, 20, c.Hour);
      Dome->UpdateLighting(s, 0, 0, {0, 0, 0}, l);
    } else {
      // Step on to the moment the sun is 5° down.
      for (double hour = 18.0; hour < 19.5; hour += 1.0 / 3600) {
        s.DateTime = DateTimeOf(2026, 3, 20, hour);
        Dome->UpdateLighting(s, 0, 0, {0, 0, 0}, l);
        if (Dome->Sun().Elevation() < -5 * kPi / 180) break;
      }
    }
    const uint32_t horizon = Scaled(0xFFFFFF, c.Light), zenith = Scaled(0x7070FF, c.Light);
    Look(0);
    D3D->Render();
    // A few rows below the middle: between the −18° and 0° rings, both the
    // horizon colour. The sun at noon is overhead, out of this view.
    ExpectNear(Pixel(kSize / 4, kSize / 2 + 4), horizon, 3, "horizon");
    Look(kPi / 2);
    D3D->Render();
    if (c.Hour == 12) {
      // The sun overhead: its square (untextured here, its own colour)
      // covers the middle; off to the side (about 49° up) the dome runs
      // between the horizon and zenith colours.
      ExpectNear(Pixel(kSize / 2, kSize / 2), Dome->Sun().DrawnColor() & 0xFFFFFF, 3, "sun");
      const uint32_t side = Pixel(4, kSize / 2);
      EXPECT_EQ(side & 0xFF, 0xFFu);
      EXPECT_GT((side >> 16) & 0xFF, 0x70u);
      EXPECT_LT((side >> 16) & 0xFF, 0xFFu);
      EXPECT_EQ((side >> 16) & 0xFF, (side >> 8) & 0xFF);
    } else {
      ExpectNear(Pixel(kSize / 2, kSize / 2), zenith, 4, "zenith");
    }
  }
}

}  // namespace
