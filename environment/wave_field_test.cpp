#include "environment/wave_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "environment/environment_frames.h"
#include "environment/ext_scene.h"
#include "environment/wave_engine.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/image_file.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// A perspective camera: yaw from north towards east, pitch up, 4:3.
struct Camera {
  TCoord3DDbl Position;
  double Yaw, Pitch, Fov = 0.6108652, Aspect = 4.0 / 3, Near = 1, Far = 30000;
  TCoord3DDbl Forward() const {
    return {std::cos(Pitch) * std::cos(Yaw), std::cos(Pitch) * std::sin(Yaw), std::sin(Pitch)};
  }
  TCoord3DDbl Ray(double u, double v) const {
    const double ty = std::tan(Fov / 2), tx = ty * Aspect;
    const TCoord3DDbl f = Forward(), r{-std::sin(Yaw), std::cos(Yaw), 0},
                      up{-std::sin(Pitch) * std::cos(Yaw), -std::sin(Pitch) * std::sin(Yaw), std::cos(Pitch)};
    return {f.x + u * tx * r.x + v * ty * up.x, f.y + u * tx * r.y + v * ty * up.y, f.z + u * tx * r.z + v * ty * up.z};
  }
  TWaveFieldView View(float ViewDistance = 10000) const {
    TWaveFieldView v;
    v.Camera = Position;
    const TCoord3DDbl f = Forward();
    v.Forward = {static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.z)};
    const double uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      const TCoord3DDbl d = Ray(uv[i][0], uv[i][1]);
      v.Corners[i] = {Position.x + Near * d.x, Position.y + Near * d.y, Position.z + Near * d.z};
      v.Corners[i + 4] = {Position.x + Far * d.x, Position.y + Far * d.y, Position.z + Far * d.z};
    }
    v.NearPlane = static_cast<float>(Near);
    v.FieldOfView = static_cast<float>(Fov);
    v.ViewDistance = ViewDistance;
    return v;
  }
};

// ------------------------------------------------------------ indices

TEST(WaveFieldIndices, CoverEveryQuadOnceOrTwice) {
  const std::tuple<int, int, bool> cases[] = {{16, 32, false}, {16, 32, true}, {5, 3, true}, {80, 128, true}};
  for (const auto& [cols, rows, twoSided] : cases) {
    SCOPED_TRACE(testing::Message() << cols << "x" << rows << (twoSided ? " double-sided" : ""));
    const std::vector<uint16_t> idx = WaveFieldIndices(cols, rows, twoSided);
    const size_t tris = size_t(2) * (cols - 1) * (rows - 1) * (twoSided ? 2 : 1);
    ASSERT_EQ(idx.size(), 3 * tris);
    // Every triangle lies in one quad, is not degenerate, and its signed
    // area in grid coordinates tells its winding.
    int front = 0, back = 0;
    for (size_t t = 0; t < tris; ++t) {
      int c[3], r[3];
      for (int k = 0; k < 3; ++k) {
        ASSERT_LT(idx[3 * t + k], cols * rows);
        c[k] = idx[3 * t + k] % cols, r[k] = idx[3 * t + k] / cols;
      }
      const int area = (c[1] - c[0]) * (r[2] - r[0]) - (c[2] - c[0]) * (r[1] - r[0]);
      ASSERT_NE(area, 0);
      EXPECT_LE(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 1);
      EXPECT_LE(std::max({r[0], r[1], r[2]}) - std::min({r[0], r[1], r[2]}), 1);
      (area > 0 ? front : back)++;
    }
    if (twoSided) {
      EXPECT_EQ(front, back);
    } else {
      EXPECT_TRUE(front == 0 || back == 0);
    }
  }
  EXPECT_TRUE(WaveFieldIndices(1, 10, false).empty());
  // Beyond 16-bit indices: nothing rather than wrapped indices.
  EXPECT_TRUE(WaveFieldIndices(300, 300, false).empty());
}

TEST(WaveFieldIndices, DiagonalsMirrorAboutTheMiddleColumn) {
  const int cols = 5, rows = 2;
  const std::vector<uint16_t> idx = WaveFieldIndices(cols, rows, false);
  // The diagonal of quad c joins the two corners used by both triangles.
  auto diagonal = [&](int q) {
    std::multiset<int> a(idx.begin() + 6 * q, idx.begin() + 6 * q + 3), b(idx.begin() + 6 * q + 3,
                                                                            idx.begin() + 6 * q + 6);
    std::vector<int> shared;
    for (int v : a)
      if (b.count(v)) shared.push_back(v);
    return shared;
  };
  // Quad 0 (left): (0,0)-(1,1) = 0 and 6; quad 3 (right): (4,0)-(3,1) = 4 and 8.
  EXPECT_EQ(diagonal(0), (std::vector<int>{0, 6}));
  EXPECT_EQ(diagonal(3), (std::vector<int>{4, 8}));
}

// ------------------------------------------------------------ shading

TLightingInfo Dark(float Background) {
  TLightingInfo l{};
  for (float& b : l.Background) b = Background;
  l.Background[3] = 1;
  return l;
}

TEST(WaveFieldShading, ColourFromTheRampAndTheLights) {
  TColorInterpolator ramp;
  ramp.SetColors(0x64A0C8, 0);
  struct Case {
    const char* Name;
    TLightingInfo Light;
    TWaveShadeInput In;
    uint32_t Diffuse, Specular;
  };
  // Looking straight down onto flat water: reflected ray up (π/2), the
  // depression π/2 less π/5 leaves 0.4 of the ramp: 0.6 of the blue, and
  // half of that from the background.
  Case down{"looking down", Dark(0.5f), {{0, 0, 1}, {0, 0, 1}, float(kPi / 2), 0}, 0xFF1E3030u, 0xFF000000u};
  down.Diffuse = 0xFF000000u | 30u << 16 | 48u << 8 | 60u;
  // Level camera, reflected ray up: the ramp's end (black); the sun
  // overhead gives 2 × 1⁸ × 0.2 × 255 = 102 of highlight.
  TLightingInfo noon = Dark(0);
  noon.SunOn = 1;
  noon.SunDirection = {0, 0, 1};
  for (int i = 0; i < 3; ++i) noon.SunDiffuse[i] = 0.2f;
  Case highlight{"sun overhead", noon, {{0, 0, 1}, {0, 0, 1}, 0, 0}, 0xFF000000u, 0xFF666666u};
  // Grazing eye: reflected ray on the horizon, ramp start; sun at 60°:
  // diffuse sin 60° × (100, 160, 200), half vector at 60° from the normal
  // gives 2 × 0.5⁸ × 255 ≈ 2.
  TLightingInfo evening = Dark(0);
  evening.SunOn = 1;
  evening.SunDirection = {0.5f, 0, float(std::sqrt(3.0) / 2)};
  for (int i = 0; i < 3; ++i) evening.SunDiffuse[i] = 1;
  Case grazing{"grazing", evening, {{0, 0, 1}, {1, 0, 0}, 0, 0}, 0xFF578BADu, 0xFF020202u};
  // A light that is off adds nothing, whatever its colour.
  TLightingInfo off = evening;
  off.SunOn = 0;
  Case dark{"sun off", off, {{0, 0, 1}, {1, 0, 0}, 0, 0}, 0xFF000000u, 0xFF000000u};
  // Foam moves along the ramp: 0.1 towards black from the grazing colour.
  Case foam{"foam", Dark(1), {{0, 0, 1}, {1, 0, 0}, 0, 0.1f}, 0, 0xFF000000u};
  foam.Diffuse = 0xFF000000u | 90u << 16 | 144u << 8 | 180u;
  for (const Case& c : {down, highlight, grazing, dark, foam}) {
    SCOPED_TRACE(c.Name);
    uint32_t d = 0, s = 0;
    ShadeWaveVertex(ramp, c.Light, c.In, d, s);
    EXPECT_EQ(d, c.Diffuse) << std::hex << d;
    EXPECT_EQ(s, c.Specular) << std::hex << s;
  }
}

// ------------------------------------------------------------ the frame

struct FieldFixture : testing::Test {
  TExtScene Scene{nullptr};
  TWaveField* Field = new TWaveField(&Scene);
  void SetUp() override { Field->SetParent(&Scene); }
};

TEST_F(FieldFixture, ResolutionSizesEverything) {
  const int cases[][3] = {{-1, 16, 32}, {0, 16, 32}, {4, 48, 80}, {8, 80, 128}, {9, 80, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    Field->SetResolution(c[0], 50);
    EXPECT_EQ(Field->Grid().Columns(), c[1]);
    EXPECT_EQ(Field->Grid().Rows(), c[2]);
    EXPECT_EQ(Field->Vertices().size(), size_t(c[1]) * c[2]);
    EXPECT_EQ(Field->Samples().size(), size_t(c[1]) * c[2]);
    EXPECT_EQ(Field->TriangleCount(), 2 * (c[1] - 1) * (c[2] - 1) * 2);
  }
  Field->SetDoubleSided(false);
  EXPECT_EQ(Field->TriangleCount(), 2 * 79 * 127);
  // A texture size that is no size keeps the last one.
  Field->SetResolution(4, 0);
  EXPECT_EQ(Field->TextureSize(), 50);
}

TEST_F(FieldFixture, LookingUpShowsNoWater) {
  const Camera cam{{0, 0, 10}, 0, 80 * kDeg};
  EXPECT_FALSE(Field->UpdateField(cam.View(), 0));
  EXPECT_FALSE(Field->Visible());
}

TEST_F(FieldFixture, LookingDownOverCalmWaterCoversTheCircle) {
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  Scene.WaveEngine().SetWaveParams(calm);
  ASSERT_EQ(Scene.WaveEngine().AmplitudeSum(), 0);
  Field->SetHeight(0);
  const Camera cam{{120, -40, 10}, 0.3, -89 * kDeg};
  ASSERT_TRUE(Field->UpdateField(cam.View(), 0));
  EXPECT_TRUE(Field->Grid().CameraInside());
  EXPECT_NEAR(Field->Grid().LastAzimuth() - Field->Grid().FirstAzimuth(), 2 * kPi, 1e-5);
  // The frame follows the camera and keeps its height.
  EXPECT_DOUBLE_EQ(Field->Position().x, 120);
  EXPECT_DOUBLE_EQ(Field->Position().y, -40);
  EXPECT_DOUBLE_EQ(Field->Position().z, 0);
  // Calm water: every vertex lies on the curved base surface.
  for (size_t i = 0; i < Field->Vertices().size(); ++i) {
    const TWaveFieldVertex& v = Field->Vertices()[i];
    const TCoord3DDbl& p = Field->Samples()[i].WorldPoint;
    ASSERT_NEAR(v.z, Scene.WaveEngine().GetBaseHeight(p.x, p.y), 1e-4);
    ASSERT_NEAR(p.x - 120, v.x, 1e-3);
    ASSERT_EQ(v.Diffuse >> 24, 0xFFu);
  }
  // The vertex under the camera: its texture coordinate is the camera's
  // fractional position in texture repeats.
  const TWaveFieldVertex& centre = Field->Vertices()[0];
  EXPECT_NEAR(centre.u, 120.0 / 50 - 2, 1e-5);
  EXPECT_NEAR(centre.v, -40.0 / 50 + 1, 1e-5);
}

TEST_F(FieldFixture, WaveHeightsFadeOutBeyondAHundredMetres) {
  Scene.WaveEngine().AddWaveFieldWave(0, 2, 40);
  Field->SetHeight(0);
  const Camera cam{{0, 0, 15}, 0.2, -8 * kDeg};
  ASSERT_TRUE(Field->UpdateField(cam.View(), 0));
  EXPECT_FALSE(Field->Grid().CameraInside());
  const int cols = Field->Grid().Columns();
  int moved = 0;
  for (size_t i = 0; i < Field->Vertices().size(); ++i) {
    const float d = Field->Grid().RowRecords()[i / cols].Distance;
    const TWaveGridSample& s = Field->Samples()[i];
    const float base = Scene.WaveEngine().GetBaseHeight(s.WorldPoint.x, s.WorldPoint.y);
    if (d > 100) {
      ASSERT_NEAR(Field->Vertices()[i].z, base, 1e-3) << d;
    } else if (std::fabs(Field->Vertices()[i].z - base) > 0.05) {
      ++moved;
    }
  }
  EXPECT_GT(moved, 0);
}

TEST_F(FieldFixture, UnderWaterTheSurfaceIsSeenFromBelow) {
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  Scene.WaveEngine().SetWaveParams(calm);
  Field->SetHeight(0);
  const Camera cam{{0, 0, -3}, 0, 20 * kDeg};
  ASSERT_TRUE(Field->UpdateField(cam.View(), 0));
  // Rows run out from under the camera to beyond it, every vertex on the
  // surface above the camera.
  const auto& rows = Field->Grid().RowRecords();
  EXPECT_LT(rows.front().Distance, rows.back().Distance);
  for (const TWaveFieldVertex& v : Field->Vertices()) ASSERT_GT(v.z, -3);
  // Both windings are drawn, so the underside shows.
  EXPECT_TRUE(Field->DoubleSided());
  EXPECT_EQ(Field->TriangleCount(), 4 * (Field->Grid().Columns() - 1) * (Field->Grid().Rows() - 1));
}

TEST(EnvironmentFrames, SceneDrivesTheWaveField) {
  TExtScene scene(nullptr);
  const TEnvironmentFrames f = CreateEnvironmentFrames(scene);
  ASSERT_NE(f.WaveField, nullptr);
  EXPECT_EQ(&scene.WaveField(), static_cast<IWaveFieldSurface*>(f.WaveField));
  EXPECT_EQ(f.WaveField->Name(), "wavefield");
  EXPECT_EQ(f.WaveField->SortKey(), 99);
  EXPECT_EQ(f.WaveField->Parent(), &scene);
}

}  // namespace

// ------------------------------------------------------------ on the device

namespace {

class WaveFieldGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;
  static constexpr D3DCOLOR kClear = 0xFF000000u;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&WaveFieldGL::Render3D>(this));
    D3D->Camera().SetFOV(float(kPi / 2));
  }

  void TearDown() override {
    if (Field) Field->SetDirect3D(nullptr);
    Scene.reset();
    CloseOffscreenDevice();
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  void Render3D(TObject*) { Field->RenderOpaque(); }

  // A mask visual that notes when it is drawn.
  struct TMask : TD3DComponent {
    explicit TMask(int* Calls) : TD3DComponent(nullptr), Calls(Calls) {}
    void RenderTransparent() override { ++*Calls; }
    int* Calls;
  };

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(y) * w + size_t(x));
  }

  std::unique_ptr<TExtScene> Scene;
  TWaveField* Field = nullptr;
  std::filesystem::path Dir;
};

TEST_F(WaveFieldGL, TheSeaUnderTheSunIsDrawnBelowTheHorizonOnly) {
  Scene = std::make_unique<TExtScene>(nullptr);
  Field = new TWaveField(Scene.get());
  Field->SetParent(Scene.get());
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  Scene->WaveEngine().SetWaveParams(calm);
  TSimInfo info;
  info.DT = 0.02f;
  // One scene step lights the scene (the stand-in sky: the sun overhead).
  Scene->Simulate(info);
  ASSERT_TRUE(Scene->GetLightingInfo().SunOn);
  // Camera 10 m up, looking north and slightly down: sky in the upper
  // part of the view, water below.
  Camera cam{{0, 0, 10}, 0, -10 * kDeg};
  cam.Fov = kPi / 2;
  cam.Aspect = 1;
  cam.Near = D3D->Camera().NearPlane();
  cam.Far = D3D->Camera().FarPlane();
  // Camera to world: rows right (east), up, forward, position.
  const TCoord3DDbl f = cam.Forward();
  const double s = std::sin(cam.Pitch), c = std::cos(cam.Pitch);
  const TD3DMatrixDbl m{0, 1, 0, 0, -s, 0, c, 0, f.x, f.y, f.z, 0, 0, 0, 10, 1};
  D3D->Camera().SetCameraMatrix(m);
  // A uniform grey water texture.
  Dir = std::filesystem::temp_directory_path() / ("kv_wavefield_" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  TGfxImage image;
  image.Width = image.Height = 4;
  image.Pixels.assign(16, 0xFF808080u);
  const std::vector<uint8_t> bytes = EncodePng(image);
  const std::string texture = (Dir / "water.png").string();
  std::ofstream(texture, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Field->SetWaterTextureFile(texture);
  Field->SetDirect3D(D3D.get());
  Field->CreateBuffers();
  Field->LoadTextures();
  Field->CreateStateBlocks();
  ASSERT_TRUE(Field->UpdateField(cam.View(), 0));
  int maskCalls = 0;
  TMask mask(&maskCalls), gone(&maskCalls);
  Field->AddMaskVisual(&mask);
  Field->AddMaskVisual(&mask);
  Field->AddMaskVisual(&gone);
  Field->RemoveMaskVisual(&gone);
  D3D->Render();
  // Each remaining mask drew once, before the water.
  EXPECT_EQ(maskCalls, 1);
  Field->RemoveMaskVisual(&mask);
  // The top row is sky: nothing drawn there.
  EXPECT_EQ(Pixel(kSize / 2, 1) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  // Just below the horizon (row 30: 6.4° down), by hand: reflected ray
  // 6.4° up gives 0.071 of the ramp, (93, 149, 186); sun and sky (1 each)
  // double it to (186, 255, 255); the grey texel halves that; the half
  // vector 41.8° off the normal adds 2 × cos⁸ 41.8° × 255 ≈ 48.
  const D3DCOLOR sea = Pixel(kSize / 2, 30);
  const int expected[3] = {93 + 48, 128 + 48, 128 + 48};
  const int actual[3] = {int((sea >> 16) & 0xFF), int((sea >> 8) & 0xFF), int(sea & 0xFF)};
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(actual[ch], expected[ch], 15) << "channel " << ch << std::hex << sea;
  EXPECT_GT(actual[2], actual[0]);
  // Further down the sun's highlight whitens the sea.
  EXPECT_EQ(Pixel(kSize / 2, kSize - 2) & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
