/*
 * Checks the cloud layers in two ways. The first tests need no device: they fill slots, call the
 * setters or Simulate, and compare the layers' accessors with values worked out by hand. The
 * CloudsGL tests draw into a small offscreen picture and judge it by its mean green value, using
 * texture files written to a temporary folder. They are skipped where no OpenGL context can be
 * made.
 */
#include "environment/cloud_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "environment/ext_scene.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/image_file.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr double kPi = std::numbers::pi;

// Empties all the slots first, then fills them from slot 0 in the order listed. The list must not
// be longer than kCloudLayerSlots, as the index is not checked.
void Slots(TCloudLayerSlot (&S)[kCloudLayerSlots], std::initializer_list<TCloudLayerSlot> L) {
  int i = 0;
  for (auto& s : S) s = {};
  for (const auto& l : L) S[i++] = l;
}

TEST(Clouds, LayersAreListedByAltitude) {
  TClouds clouds(nullptr);
  TCloudLayerSlot s[kCloudLayerSlots];
  // The higher layer comes first, so the test passes only if SetLayers sorts; the differing types
  // show that a type stays with its altitude.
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
  // An offset still at 0 would prove nothing below, since a rebuilt layer starts at 0 too. No wind
  // is set here, so the test leans on the scene's starting wind.
  EXPECT_NE(u, 0);
  clouds->SetLayers(s);
  // Exact equality is right: a kept layer is not recomputed.
  EXPECT_EQ(clouds->Layer(0).OffsetU(), u);
}

// Name appears in the failure message, because the cases share one loop.
struct HostileSlot {
  const char* Name;
  TCloudLayerSlot Slot;
};

TEST(Clouds, LayersNearTheWaterOrOfUnknownTypeAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Half a metre is positive but under the 1 m minimum. Infinity passes the minimum and is stopped
  // by the finite check, while NaN fails the comparison itself. The last case is valid but for its
  // Present flag.
  const HostileSlot cases[] = {
      {"altitude 0", {0, 1, 1}},          {"negative", {-500, 1, 1}},       {"half a metre", {0.5f, 1, 1}},
      {"NaN", {nan, 1, 1}},               {"infinite", {INFINITY, 1, 1}},   {"type 6", {2000, 6, 1}},
      {"type 200", {2000, 200, 1}},       {"absent", {2000, 1, 0}},
  };
  for (const HostileSlot& c : cases) {
    TClouds clouds(nullptr);
    TCloudLayerSlot s[kCloudLayerSlots];
    // A good slot follows the bad one, to show that the bad one is passed over without ending the
    // scan.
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
  // Each row is altitude, type and expected repeat length. Type 1 at 1250 m gives 1250 / 2500 ×
  // 10000 = 5000 m.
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
  // Set before the layers exist, so the constructor must pick the distance up from TClouds.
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
  // The outermost points of the unit disc lie at radius 1, so the rim falls at the view distance
  // itself. There the approximation above differs from the exact sphere by less than 0.0001 m, far
  // inside its tolerance.
  EXPECT_NEAR(rim, 20000, 1e-2);
}

TEST(Clouds, VeeringAndWindFactorFollowAltitudeAndLatitude) {
  TClouds clouds(nullptr);
  TCloudLayerSlot s[kCloudLayerSlots];
  Slots(s, {{1000, 0, 1}, {4000, 0, 1}});
  clouds.SetLayers(s);
  // The latitude starts at 0, where the sine removes the veer at any altitude.
  EXPECT_EQ(clouds.Layer(0).Veering(), 0);
  EXPECT_EQ(clouds.Layer(1).Veering(), 0);
  // The layers already exist, so this also shows that a new latitude reaches them. At the pole and
  // 1000 m the veer is 2/π × atan(1) = 0.5.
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
    // Repeats the level in the three colour bytes and leaves the top byte 0: 128 becomes 0x808080.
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
    // One step of 1 s against the 10 s lag closes a tenth of the gap. The target is about 16.6
    // m/s, so the speed runs 1.66, 3.15 and so on.
    speed = 0.9f * speed + 0.1f * static_cast<float>(10 * std::pow(100.0, 0.11));
    EXPECT_NEAR(clouds->Layer(0).DriftSpeed(), speed, 1e-4);
  }
  // Five steps carry the clouds about 21.8 m. Type 2 at 1000 m repeats every 600 m, so u ends near
  // -0.036, too small to have wrapped. At latitude 0 there is no veer, and v stays put.
  EXPECT_LT(clouds->Layer(0).OffsetU(), 0);
  EXPECT_NEAR(clouds->Layer(0).OffsetV(), 0, 1e-6);
}

}  // namespace

// ------------------------------------------------------------ on the device

namespace {

// Draws a TClouds that has no scene: the device's render callback calls RenderTransparent
// directly, so nothing else adds to the picture.
class CloudsGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    // A skip leaves Clouds and Dir empty, yet TearDown still runs, hence its checks.
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, 0xFF000000u, MakeDelegate<&CloudsGL::Render3D>(this));
    // Looking up with 90 degrees, the view reaches about 1500 m to each side at a height of 1500
    // m. That is well inside the 7500 m disc, so the layer fills the picture.
    D3D->Camera().SetFOV(float(kPi / 2));
    // Looking straight up from the origin.
    const TD3DMatrixDbl m{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    D3D->Camera().SetCameraMatrix(m);
    // The process number keeps test runs going on at the same time out of each other's files.
    Dir = std::filesystem::temp_directory_path() / ("kv_clouds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    Clouds = std::make_unique<TClouds>(nullptr);
    Clouds->SetTextureFolder(Dir.string() + "/");
    Clouds->SetDirect3D(D3D.get());
    Clouds->CreateBuffers();
    Clouds->CreateStateBlocks();
  }

  void TearDown() override {
    // Clouds is detached and destroyed before the device closes, because its buffers and textures
    // were made by that device.
    if (Clouds) Clouds->SetDirect3D(nullptr);
    Clouds.reset();
    CloseOffscreenDevice();
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  void Render3D(TObject*) { Clouds->RenderTransparent(); }

  // A white cloud texture of type Type whose every texel has alpha Alpha.
  void WriteTexture(uint8_t Type, uint8_t Alpha) {
    TGfxImage image;
    image.Width = image.Height = 8;
    image.Pixels.assign(64, (uint32_t(Alpha) << 24) | 0xFFFFFFu);
    const std::vector<uint8_t> bytes = EncodeTga(image);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a layer loads it.
    std::ofstream(CloudTextureFile(Dir.string() + "/", Type), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Mean of the green channel over the view.
  double MeanGreen() {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    double sum = 0;
    // The textures are white and the background black, so the picture is grey and one channel is
    // enough.
    for (D3DCOLOR p : pixels) sum += (p >> 8) & 0xFF;
    return pixels.empty() ? 0 : sum / double(pixels.size());
  }

  std::unique_ptr<TClouds> Clouds;
  std::filesystem::path Dir;
};

TEST_F(CloudsGL, ALayerCoversTheSkyByItsTexturesAlpha) {
  // Over black, a white layer shows its coverage: alpha × 255 (brightness
  // scales the colour, not the coverage).
  struct Case {
    uint8_t Alpha;
    float Brightness;
    double Expected;
  };
  // The last row halves the white to 128, and 128 × 192 / 255 is about 96.
  const Case cases[] = {{0, 1, 0}, {64, 1, 64}, {192, 1, 192}, {255, 1, 255}, {192, 0.5f, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << int(c.Alpha) << " brightness " << c.Brightness);
    WriteTexture(2, c.Alpha);
    // Every case uses the same slot, and equal slots would keep the old layer with its old
    // texture. Clearing first forces a rebuild, which loads the file just written.
    TCloudLayerSlot none[kCloudLayerSlots] = {};
    Clouds->SetLayers(none);
    Clouds->SetBrightness(c.Brightness);
    TCloudLayerSlot slots[kCloudLayerSlots] = {};
    slots[0] = {1500, 2, 1};
    Clouds->SetLayers(slots);
    ASSERT_EQ(Clouds->GetLayerCount(), 1);
    ASSERT_NE(Clouds->Layer(0).Texture(), nullptr);
    D3D->Render();
    EXPECT_NEAR(MeanGreen(), c.Expected, 3);
  }
}

TEST_F(CloudsGL, ALayerWithoutItsTextureIsNotDrawn) {
  TCloudLayerSlot slots[kCloudLayerSlots] = {};
  // No file is written for type 4, and each test starts with a fresh folder. The layer still
  // counts but gets no texture.
  slots[0] = {1500, 4, 1};
  Clouds->SetLayers(slots);
  ASSERT_EQ(Clouds->GetLayerCount(), 1);
  EXPECT_EQ(Clouds->Layer(0).Texture(), nullptr);
  D3D->Render();
  EXPECT_EQ(MeanGreen(), 0);
}

}  // namespace
