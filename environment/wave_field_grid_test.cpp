#include "environment/wave_field_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "environment/view_volume_clipping.h"
#include "environment/wave_engine.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// ------------------------------------------------------------ clipping

// An axis-aligned box as a view volume: near face z = 0 ring, far face
// z = 10 ring, corners in the device camera's order.
void Box(TCoord3DDbl (&C)[8], double S = 1) {
  const double xy[4][2] = {{-S, -S}, {S, -S}, {S, S}, {-S, S}};
  for (int i = 0; i < 4; ++i) {
    C[i] = {xy[i][0], xy[i][1], 0};
    C[i + 4] = {xy[i][0], xy[i][1], 10};
  }
}

struct PlaneCase {
  const char* Name;
  double Z;
  int Count;
};

TEST(ViewVolumeClipping, CutsTheTwelveEdges) {
  TCoord3DDbl c[8];
  Box(c);
  const PlaneCase cases[] = {
      {"through the middle", 5, 4}, {"the near face", 0, 4}, {"the far face", 10, 4},
      {"below", -0.5, 0},           {"above", 10.0001, 0},
  };
  for (const PlaneCase& pc : cases) {
    TClipPolygon p;
    IntersectVolumeWithPlane(c, pc.Z, p);
    ASSERT_EQ(p.Count, pc.Count) << pc.Name;
    for (int i = 0; i < p.Count; ++i) {
      EXPECT_DOUBLE_EQ(p.Points[i].z, pc.Z);
      EXPECT_DOUBLE_EQ(std::abs(p.Points[i].x), 1);
      EXPECT_DOUBLE_EQ(std::abs(p.Points[i].y), 1);
      // Ordered around the centre: neighbours differ in one coordinate.
      const TCoord3DDbl& q = p.Points[(i + 1) % p.Count];
      EXPECT_TRUE((p.Points[i].x == q.x) != (p.Points[i].y == q.y)) << pc.Name << " " << i;
    }
  }
}

TEST(ViewVolumeClipping, TiltedVolumeGivesAHexagonAndMergesCloseCorners) {
  // A box turned so that a plane through its centre cuts six edges.
  TCoord3DDbl c[8];
  const double s = 1.0 / std::sqrt(2.0);
  const double cube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i) {
    // The space diagonal (1, 1, 1) turned upright: z = (x + y + z)/√3.
    const double x = cube[i][0], y = cube[i][1], z = cube[i][2];
    c[i] = {(x - y) * s, (x + y - 2 * z) / std::sqrt(6.0), (x + y + z) / std::sqrt(3.0)};
  }
  TClipPolygon p;
  IntersectVolumeWithPlane(c, std::sqrt(3.0) / 2, p);
  EXPECT_EQ(p.Count, 6);
  // A near face shrunk to under a millimetre counts as one point: the
  // volume becomes a pyramid, cut at its apex.
  TCoord3DDbl pyramid[8];
  Box(pyramid);
  for (int i = 0; i < 4; ++i) pyramid[i] = {0.0002 * (i & 1), 0.0003 * (i >> 1), 0};
  IntersectVolumeWithPlane(pyramid, 0, p);
  EXPECT_EQ(p.Count, 0);  // one point is no polygon
  IntersectVolumeWithPlane(pyramid, 5, p);
  EXPECT_EQ(p.Count, 4);
}

TEST(ViewVolumeClipping, ExtentsSeenFromAPoint) {
  TClipPolygon square;
  square.Count = 4;
  square.Points[0] = {10, -5, 0};
  square.Points[1] = {20, -5, 0};
  square.Points[2] = {20, 5, 0};
  square.Points[3] = {10, 5, 0};
  TClipExtents e = GetIntersectionExtents(&square, 1, 0, 0, 0);
  EXPECT_FALSE(e.Inside);
  EXPECT_NEAR(e.FirstAzimuth, -std::atan2(5, 10), 1e-12);
  EXPECT_NEAR(e.LastAzimuth, std::atan2(5, 10), 1e-12);
  EXPECT_NEAR(e.FarDistance, std::hypot(20, 5), 1e-12);
  // The nearest point (10, 0) lies on an edge, not at a corner.
  EXPECT_LE(e.NearDistance, 10);
  EXPECT_GT(e.NearDistance, 8);
  // Seen from a point inside: the whole circle from 0.
  e = GetIntersectionExtents(&square, 1, 15, 0, 1.0);
  EXPECT_TRUE(e.Inside);
  EXPECT_EQ(e.NearDistance, 0);
  EXPECT_NEAR(e.LastAzimuth - e.FirstAzimuth, 2 * kPi, 1e-12);
  // The range always holds the view direction, here off to one side.
  e = GetIntersectionExtents(&square, 1, 0, 0, -1.2);
  EXPECT_NEAR(e.FirstAzimuth, -1.2, 1e-12);
  EXPECT_NEAR(e.LastAzimuth, std::atan2(5, 10), 1e-12);
  // No polygon: nothing visible.
  TClipPolygon none;
  e = GetIntersectionExtents(&none, 1, 0, 0, 0);
  EXPECT_EQ(e.FarDistance, 0);
}

// ------------------------------------------------------------ the grid

// A perspective camera: yaw from north towards east, pitch up, 4:3.
struct Camera {
  TCoord3DDbl Position;
  double Yaw, Pitch, Fov = 0.6108652, Aspect = 4.0 / 3, Near = 1, Far = 30000;
  TCoord3DDbl Forward() const {
    return {std::cos(Pitch) * std::cos(Yaw), std::cos(Pitch) * std::sin(Yaw), std::sin(Pitch)};
  }
  TCoord3DDbl Right() const { return {-std::sin(Yaw), std::cos(Yaw), 0}; }
  TCoord3DDbl Up() const {
    return {-std::sin(Pitch) * std::cos(Yaw), -std::sin(Pitch) * std::sin(Yaw), std::cos(Pitch)};
  }
  // The world direction through screen point (u, v), both −1..1.
  TCoord3DDbl Ray(double u, double v) const {
    const double ty = std::tan(Fov / 2), tx = ty * Aspect;
    const TCoord3DDbl f = Forward(), r = Right(), up = Up();
    return {f.x + u * tx * r.x + v * ty * up.x, f.y + u * tx * r.y + v * ty * up.y, f.z + u * tx * r.z + v * ty * up.z};
  }
  TWaveFieldView View(float ViewDistance) const {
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

TEST(WaveFieldGrid, SizeFollowsTheLevel) {
  const int cases[][3] = {{-1, 16, 32}, {0, 16, 32}, {4, 48, 80}, {8, 80, 128}, {9, 80, 128}};
  for (const auto& c : cases) {
    TWaveFieldGrid g(c[0]);
    EXPECT_EQ(g.Columns(), c[1]) << c[0];
    EXPECT_EQ(g.Rows(), c[2]) << c[0];
    EXPECT_EQ(static_cast<int>(g.RowRecords().size()), c[2]);
  }
}

struct CoverCase {
  const char* Name;
  double Height;     // camera z, m
  double PitchDeg;   // up positive
  float Amplitude;   // of the wave slab, m
};

class GridCovers : public ::testing::TestWithParam<CoverCase> {};

// Every screen ray that meets the water at z = 0 within the lesser of the
// horizon and the view distance meets it inside the grid.
TEST_P(GridCovers, EveryVisibleWaterPointLiesInTheGrid) {
  const CoverCase& c = GetParam();
  const float viewDistance = 3000;
  for (double yaw : {0.3, 2.9, -1.7}) {
    Camera cam{{120, -40, c.Height}, yaw, c.PitchDeg * kDeg};
    TWaveFieldGrid grid(4);
    ASSERT_TRUE(grid.Update(cam.View(viewDistance), 0, c.Amplitude, 10)) << c.Name;
    const auto& rows = grid.RowRecords();
    const double reach = std::min<double>(grid.HorizonDistance(), viewDistance);
    EXPECT_NEAR(rows.back().Distance, std::min<double>(grid.FarDistance(), reach), 1e-3) << c.Name;
    const double mid = (grid.FirstAzimuth() + grid.LastAzimuth()) / 2;
    const double half = (grid.LastAzimuth() - grid.FirstAzimuth()) / 2;
    int hits = 0;
    for (double u = -1; u <= 1.0001; u += 0.1)
      for (double v = -1; v <= 1.0001; v += 0.1) {
        const TCoord3DDbl d = cam.Ray(u, v);
        if (d.z * c.Height >= 0) continue;  // never meets the water
        const double t = -c.Height / d.z;
        const double dist = t * std::hypot(d.x, d.y);
        // Before the near plane or beyond the far one nothing is drawn.
        if (dist > reach || t < cam.Near || t > cam.Far) continue;
        ++hits;
        EXPECT_GE(dist, rows.front().Distance - 1e-3) << c.Name << " u " << u << " v " << v;
        EXPECT_LE(dist, rows.back().Distance + 1e-2) << c.Name << " u " << u << " v " << v;
        if (!grid.CameraInside()) {
          const double a = std::remainder(std::atan2(d.y, d.x) - mid, 2 * kPi);
          EXPECT_LE(std::abs(a), half + 1e-6) << c.Name << " u " << u << " v " << v;
        }
      }
    EXPECT_GT(hits, 0) << c.Name;
    // Rows rise monotonically from the camera outwards.
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_GE(rows[r].Distance, rows[r - 1].Distance) << c.Name << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, GridCovers,
    ::testing::Values(CoverCase{"straight down", 10, -90, 0}, CoverCase{"steep", 10, -60, 0},
                      CoverCase{"oblique", 3, -25, 0}, CoverCase{"shallow", 2, -5, 0},
                      CoverCase{"level", 2, 0, 0}, CoverCase{"high and level", 200, 0, 0},
                      CoverCase{"inside the slab", 0.4, -10, 1}, CoverCase{"inside, level", 0.4, 0, 1},
                      CoverCase{"under water, up", -3, 30, 0}, CoverCase{"under water, level", -3, 0, 0.5}),
    [](const auto& info) {
      std::string s = info.param.Name;
      for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return s;
    });

TEST(WaveFieldGrid, LookingDownCoversTheFullCircle) {
  Camera cam{{0, 0, 15}, 0, -90 * kDeg};
  TWaveFieldGrid grid(0);
  ASSERT_TRUE(grid.Update(cam.View(3000), 0, 0, 0));
  EXPECT_TRUE(grid.CameraInside());
  EXPECT_NEAR(grid.LastAzimuth() - grid.FirstAzimuth(), 2 * kPi, 1e-6);
  EXPECT_EQ(grid.RowRecords().front().Distance, 0);
}

TEST(WaveFieldGrid, LookingUpFromAboveSeesNoWater) {
  Camera cam{{0, 0, 15}, 0, 90 * kDeg};
  TWaveFieldGrid grid(2);
  EXPECT_FALSE(grid.Update(cam.View(3000), 0, 0, 0));
  EXPECT_FALSE(grid.Visible());
}

TEST(WaveFieldGrid, FarDistanceStopsAtTheHorizon) {
  Camera cam{{0, 0, 2}, 0, 0};
  TWaveFieldGrid grid(4);
  ASSERT_TRUE(grid.Update(cam.View(100000), 0, 0, 0));
  EXPECT_NEAR(grid.FarDistance(), std::sqrt(2 * 2 * 6.3674e6), 1);
}

TEST(WaveFieldGrid, SlopeWeightFadesWhenRowsOutgrowTheWaves) {
  Camera cam{{0, 0, 3}, 0, -20 * kDeg};
  TWaveFieldGrid grid(4);
  ASSERT_TRUE(grid.Update(cam.View(3000), 0, 0, 8));
  const auto& rows = grid.RowRecords();
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    const double x = (rows[r + 1].Distance - rows[r].Distance) / 8;
    const double want = x <= 0.1 ? 1 : x >= 0.5 ? 0 : 1 - (x - 0.1) / 0.4;
    EXPECT_NEAR(rows[r].SlopeWeight, want, 1e-5) << r;
    EXPECT_NEAR(rows[r].HeightWeight, std::max(1 - 1e-4 * rows[r].Distance * rows[r].Distance, 0.0), 1e-5);
  }
  EXPECT_EQ(rows.back().SlopeWeight, rows[rows.size() - 2].SlopeWeight);
  EXPECT_EQ(rows.front().SlopeWeight, 1);
  EXPECT_EQ(rows.back().SlopeWeight, 0);
}

TEST(WaveFieldGrid, WaveHeightsFadeOutBy100Metres) {
  TWaveRecord none;
  none.WaveMode = wmNone;
  TWaveEngine engine;
  engine.SetWaveParams(none);
  // A small linear wave along +x: η = (H/2) cos(kx) at t = 0.
  const double H = 0.2, L = 40, k = 2 * kPi / L;
  TWaveFieldWave* wave = engine.AddWaveFieldWave(0, static_cast<float>(H), static_cast<float>(L));
  TSimInfo s{};
  wave->Advance(s);

  Camera cam{{0, 0, 3}, 0, -15 * kDeg};
  TWaveFieldGrid grid(2);
  ASSERT_TRUE(grid.Update(cam.View(3000), 0, static_cast<float>(H / 2), static_cast<float>(L)));
  std::vector<TWaveGridSample> samples(grid.VertexCount());
  grid.FillSamples(samples.data());
  engine.SampleGrid(cam.Position, grid.VertexCount(), samples.data());
  int beyond = 0;
  for (const TWaveGridSample& g : samples) {
    const double d = std::hypot(g.GridPoint.x, g.GridPoint.y);
    const double base = engine.GetBaseHeight(g.WorldPoint.x, g.WorldPoint.y);
    const double fade = std::max(1 - 1e-4 * d * d, 0.0);
    // Horizontal displacement of the crest makes the linear shape inexact.
    EXPECT_NEAR(g.WorldPoint.z, base + H / 2 * std::cos(k * g.WorldPoint.x) * fade, 0.01 * H + 1e-4) << d;
    if (d > 100) {
      ++beyond;
      EXPECT_FLOAT_EQ(static_cast<float>(g.WorldPoint.z), static_cast<float>(base));
    }
  }
  EXPECT_GT(beyond, 0);
}

}  // namespace
