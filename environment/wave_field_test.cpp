#include "environment/wave_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "environment/environment_frames.h"
#include "environment/ext_scene.h"
#include "environment/wave_engine.h"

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
