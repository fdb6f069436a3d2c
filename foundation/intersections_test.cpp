/*
 * Runs tables of lines and rays with hand-worked answers through the intersection functions. Each
 * line-plane case is tried in Double and in Single, and results preset to 77 show that a refused
 * case leaves them untouched. The ray cases share one triangle, followed by single checks of
 * winding, size and NaN input.
 */
#include "foundation/intersections.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The oblique plane is x + y + z = 3; on the line (t, 2t, 3t) that means 6t = 3, hence the point
// at t = 0.5. The case beyond the points shows that the line is not limited to the stretch between
// L1 and L2. The degenerate plane has its three points on the line y = x.
TEST(IntersectionsTest, LinePlane) {
  struct Case {
    const char* what;
    TCoord3DDbl l1, l2, q1, q2, q3;
    bool ok;
    TCoord3DDbl r;
  } cases[] = {
      {"vertical line, level plane", {0, 0, 5}, {0, 0, -5}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, true, {0, 0, 1}},
      {"oblique", {0, 0, 0}, {1, 2, 3}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, true, {0.5, 1, 1.5}},
      {"beyond the points", {2, 2, 2}, {3, 3, 3}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, 0}},
      {"parallel", {0, 0, 2}, {1, 1, 2}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, false, {}},
      {"degenerate plane", {0, 0, 5}, {0, 0, -5}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCoord3DDbl r{77, 77, 77};
    // Fatal on a mismatch, because the checks below choose their expectation by c.ok.
    ASSERT_EQ(LinePlaneIntersection(c.l1, c.l2, c.q1, c.q2, c.q3, r), c.ok);
    TCoord3D rs{77, 77, 77};
    ASSERT_EQ(LinePlaneIntersection(Coord3DFromDbl(c.l1), Coord3DFromDbl(c.l2), Coord3DFromDbl(c.q1),
                                    Coord3DFromDbl(c.q2), Coord3DFromDbl(c.q3), rs),
              c.ok);
    if (c.ok) {
      EXPECT_NEAR(r.x, c.r.x, 1e-15);
      EXPECT_NEAR(r.y, c.r.y, 1e-15);
      EXPECT_NEAR(r.z, c.r.z, 1e-15);
      // The Single overload gets a wider tolerance, as its operands and results carry only about
      // seven digits.
      EXPECT_NEAR(rs.x, c.r.x, 1e-6);
      EXPECT_NEAR(rs.z, c.r.z, 1e-6);
    } else {
      EXPECT_EQ(r.x, 77);
      EXPECT_EQ(rs.x, 77);
    }
  }
}

TEST(IntersectionsTest, LinePlaneWithAnInfiniteCoordinateIsFalse) {
  const double inf = std::numeric_limits<double>::infinity();
  TCoord3DDbl r{77, 77, 77};
  // Infinity times zero makes the determinant a NaN, which is not equal to 0; the later NaN check
  // has to refuse it.
  EXPECT_FALSE(LinePlaneIntersection({0, 0, 5}, {0, inf, -5}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, r));
  EXPECT_EQ(r.x, 77);
}

// For a direction of (0, 0, 1) this triangle has det = 1, and for (0, 0, −1) it has −1, which is
// the miss from the back. Doubling the direction doubles det and halves T, while U and V stay the
// same. The edge-on ray lies in the triangle's plane and gives 0.
TEST(IntersectionsTest, RayTriangle) {
  const TCoord3D V0{0, 0, 0}, V1{0, 1, 0}, V2{1, 0, 0};
  struct Case {
    const char* what;
    TCoord3DDbl orig, dir;
    float tmax;
    bool hit;
    float t, u, v;
  } cases[] = {
      {"hit", {0.25, 0.25, -1}, {0, 0, 1}, 10, true, 1, 0.25f, 0.25f},
      {"hit with a longer direction", {0.25, 0.25, -1}, {0, 0, 2}, 10, true, 0.5f, 0.25f, 0.25f},
      {"on an edge", {0, 0.5, -3}, {0, 0, 1}, 10, true, 3, 0.5f, 0},
      {"beyond TMax", {0.25, 0.25, -1}, {0, 0, 1}, 0.5f, false, 0, 0, 0},
      {"behind the origin", {0.25, 0.25, 1}, {0, 0, 1}, 10, false, 0, 0, 0},
      {"beside, U < 0", {-0.25, 0.5, -1}, {0, 0, 1}, 10, false, 0, 0, 0},
      {"beside, U + V > 1", {0.75, 0.75, -1}, {0, 0, 1}, 10, false, 0, 0, 0},
      {"from the back side", {0.25, 0.25, 1}, {0, 0, -1}, 10, false, 0, 0, 0},
      {"edge-on", {-1, 0.25, 0}, {1, 0, 0}, 10, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float t = -1, u = -1, v = -1;
    ASSERT_EQ(RayTriangleIntersect(c.orig, c.dir, V0, V1, V2, 0, c.tmax, t, u, v), c.hit);
    // On a miss the three outputs may hold intermediate values, so they are compared only for
    // hits.
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.t);
      EXPECT_FLOAT_EQ(u, c.u);
      EXPECT_FLOAT_EQ(v, c.v);
    }
  }
  float t, u, v;
  // The same triangle wound the other way faces away from the ray.
  EXPECT_FALSE(RayTriangleIntersect({0.25, 0.25, -1}, {0, 0, 1}, V0, V2, V1, 0, 10, t, u, v));
  // det = 2 · area · |Dir| below 1e-4: a tiny triangle is missed.
  EXPECT_FALSE(RayTriangleIntersect({0.001, 0.001, -1}, {0, 0, 1}, {0, 0, 0}, {0, 0.005f, 0}, {0.005f, 0, 0}, 0, 10,
                                    t, u, v));
  // Ten times the side brings det to 0.05 · 0.05 = 0.0025, above the threshold; the triangle
  // before has 0.000025.
  EXPECT_TRUE(RayTriangleIntersect({0.01, 0.01, -1}, {0, 0, 1}, {0, 0, 0}, {0, 0.05f, 0}, {0.05f, 0, 0}, 0, 10, t,
                                   u, v));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The direction and the edges are finite, so det is 1 and passes. The NaN from the origin also
  // slips through the U and V rejections, and the range check on T turns it into a miss.
  EXPECT_FALSE(RayTriangleIntersect({nan, 0.25, -1}, {0, 0, 1}, V0, V1, V2, 0, 10, t, u, v));
}

}  // namespace
