/*
 * Checks the plane geometry functions against small cases worked out by hand. Where a function has
 * float and double forms, the table holds doubles and the loop narrows them, so one row covers
 * both overloads. Rows are chosen to reach each branch of the implementation: flat and steep
 * lines, both directions of travel, both windings and degenerate input.
 */
#include "foundation/plane_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The rows give the corners in ascending, descending and mixed order. The outside points miss by
// 0.1, far more than the rounding to float can move them.
TEST(PlaneGeometryTest, PointInRectIncludesTheBorders) {
  struct Case {
    TCoord2DDbl a, b, p;
    bool inside;
  } cases[] = {
      {{0, 0}, {2, 1}, {1, 0.5}, true}, {{2, 1}, {0, 0}, {1, 0.5}, true}, {{0, 1}, {2, 0}, {2, 1}, true},
      {{0, 0}, {2, 1}, {0, 0}, true},   {{0, 0}, {2, 1}, {2.1, 0.5}, false}, {{0, 0}, {2, 1}, {1, -0.1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointInRect2D(c.a, c.b, c.p), c.inside) << c.p.x << ", " << c.p.y;
    const TCoord2D a{static_cast<float>(c.a.x), static_cast<float>(c.a.y)};
    const TCoord2D b{static_cast<float>(c.b.x), static_cast<float>(c.b.y)};
    const TCoord2D p{static_cast<float>(c.p.x), static_cast<float>(c.p.y)};
    EXPECT_EQ(PointInRect2D(a, b, p), c.inside);
  }
}

// The names of the rows tell which slope branch or early exit they reach. The parallel rows have
// slopes 0, 1/4 and 1, which binary floating point holds exactly, so the denominator becomes
// exactly zero in both precisions.
TEST(PlaneGeometryTest, LineIntersection) {
  struct Case {
    const char* what;
    TCoord2DDbl a0, a1, b0, b1;
    bool ok;
    TCoord2DDbl r;
  } cases[] = {
      {"axes", {-1, 0}, {1, 0}, {0, -1}, {0, 1}, true, {0, 0}},
      {"first flat", {0, 1}, {4, 3}, {1, -5}, {1, 5}, true, {1, 1.5}},
      {"first steep, second flat", {0, 0}, {0, 1}, {-1, 2}, {1, 2}, true, {0, 2}},
      {"both steep", {0, 0}, {1, 10}, {1, 0}, {0, 10}, true, {0.5, 5}},
      {"beyond the segments", {0, 0}, {1, 1}, {10, 0}, {11, -1}, true, {5, 5}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {}},
      {"parallel steep", {0, 0}, {1, 4}, {1, 0}, {2, 4}, false, {}},
      {"same line", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false, {}},
      {"first is a point", {1, 1}, {1, 1}, {0, 0}, {0, 1}, false, {}},
      {"second is a point", {0, 0}, {0, 1}, {2, 2}, {2, 2}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 77 is a marker that no row expects as a result; finding it again after a failed call proves
    // that the output was not written.
    TCoord2DDbl r{77, 77};
    ASSERT_EQ(LineIntersection2D(c.a0, c.a1, c.b0, c.b1, r), c.ok);
    if (c.ok) {
      EXPECT_NEAR(r.x, c.r.x, 1e-15);
      EXPECT_NEAR(r.y, c.r.y, 1e-15);
    } else {
      EXPECT_EQ(r.x, 77);
      EXPECT_EQ(r.y, 77);
    }
    auto s = [](const TCoord2DDbl& p) { return TCoord2D{static_cast<float>(p.x), static_cast<float>(p.y)}; };
    TCoord2D rs{77, 77};
    ASSERT_EQ(LineIntersection2D(s(c.a0), s(c.a1), s(c.b0), s(c.b1), rs), c.ok);
    if (c.ok) {
      // Float results get a wider tolerance than the 1e-15 used for double.
      EXPECT_NEAR(rs.x, c.r.x, 1e-6);
      EXPECT_NEAR(rs.y, c.r.y, 1e-6);
    }
  }
}

// The infinite extents make the slope NaN. NaN is not equal to zero, so the denominator test lets
// it through and the final NaN test has to reject it.
TEST(PlaneGeometryTest, LineIntersectionWithInfiniteCoordinatesIsFalse) {
  const double inf = std::numeric_limits<double>::infinity();
  TCoord2DDbl r{77, 77};
  EXPECT_FALSE(LineIntersection2D({0, 0}, {inf, inf}, {0, 1}, {1, 0}, r));  // slope inf/inf
  EXPECT_EQ(r.x, 77);
}

// The points at x = -3 and y = 100 lie beyond the ends of their segments, which shows that the
// line is taken as infinite.
TEST(PlaneGeometryTest, DistanceToLine) {
  struct Case {
    TCoord2DDbl p0, p1, p;
    double distance;
  } cases[] = {
      {{0, 0}, {10, 0}, {3, 4}, 4},
      {{0, 0}, {10, 0}, {-3, -4}, 4},
      {{0, 0}, {1, 1}, {1, 0}, std::sqrt(0.5)},
      {{2, -1}, {2, 7}, {-1, 100}, 3},
      {{0, 0}, {3, 4}, {3, 4}, 0},
      {{1, 1}, {1, 1}, {4, 5}, 5},  // no line: distance to the point
  };
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(DistanceToLine2D(c.p0, c.p1, c.p)), c.distance, 1e-14) << c.p.x << ", " << c.p.y;
}

// Both tolerance rows for (0.5, 1.4) have the same offset: the line's x at y = 1.4 is 0.4667, so e
// = -0.0333. That is within 0.1 and gives 0, but outside 0.01 and gives 1. The rows with tolerance
// 1 have an offset of exactly 1, so the limit itself counts as on the line.
TEST(PlaneGeometryTest, PointSideOfLine) {
  struct Case {
    TCoord2DDbl p0, p1, p;
    double tol;
    int32_t side;
  } cases[] = {
      {{0, 0}, {1, 0}, {0.5, -1}, 0, 1},   // right of an eastward line
      {{0, 0}, {1, 0}, {0.5, 1}, 0, -1},
      {{0, 0}, {1, 0}, {0.5, -1}, 1, 0},   // within the tolerance
      {{0, 0}, {1, 0}, {0.5, 1}, 1, 0},
      {{1, 0}, {0, 0}, {0.5, -1}, 0, -1},  // westward
      {{0, 0}, {0, 1}, {1, 0.5}, 0, 1},    // northward
      {{0, 0}, {0, 1}, {-1, 0.5}, 0, -1},
      {{0, 1}, {0, 0}, {1, 0.5}, 0, -1},   // southward
      {{0, 0}, {2, 1}, {5, 2}, 0, 1},
      {{0, 0}, {2, 1}, {4, 2}, 0, 0},      // on the line
      {{0, 0}, {1, 3}, {0.5, 1.4}, 0.1, 0},
      {{0, 0}, {1, 3}, {0.5, 1.4}, 0.01, 1},
      {{1, 1}, {1, 1}, {3, 3}, 0, 0},      // no line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointSideOfLine(c.p0, c.p1, c.p, c.tol), c.side) << c.p.x << ", " << c.p.y;
    auto s = [](const TCoord2DDbl& p) { return TCoord2D{static_cast<float>(p.x), static_cast<float>(p.y)}; };
    EXPECT_EQ(PointSideOfLine(s(c.p0), s(c.p1), s(c.p), static_cast<float>(c.tol)), c.side)
        << c.p.x << ", " << c.p.y;
  }
}

// Both directions have unit length, as the foot requires. In the second call the line's x at y = 3
// is 2.5, to the right of P's 2, so P lies left of the upward line and the side is -1.
TEST(PlaneGeometryTest, PointLineRelationGivesTheFootForAUnitDirection) {
  TCoord2D r;
  EXPECT_EQ(PointLineRelation({0, 0}, {1, 0}, {0.3f, -2}, 0, r), 1);
  EXPECT_FLOAT_EQ(r.x, 0.3f);
  EXPECT_FLOAT_EQ(r.y, 0);
  EXPECT_EQ(PointLineRelation({1, 1}, {1.6f, 1.8f}, {2, 3}, 0, r), -1);
  EXPECT_NEAR(r.x, 1 + 2.2 * 0.6, 1e-6);  // k = (1, 2)·(0.6, 0.8) = 2.2
  EXPECT_NEAR(r.y, 1 + 2.2 * 0.8, 1e-6);
}

// (2,0), (2,2) and (0,0) lie on an edge or a corner and count as inside. (5,0) lies on the
// extension of AB, where the first side is 0 and only the other two can reject it.
TEST(PlaneGeometryTest, PointInTriangle) {
  struct Case {
    TCoord2D p;
    bool inside;
  } cases[] = {{{1, 1}, true},  {{3, 3}, false},  {{2, 0}, true},    {{0, 0}, true},  {{2, 2}, true},
               {{-1, 1}, false}, {{5, 0}, false}, {{0, -0.1f}, false}, {{0.1f, 3.8f}, true}};
  const TCoord2D A{0, 0}, B{4, 0}, C{0, 4};
  for (const Case& c : cases) {
    EXPECT_EQ(PointInTriangle2D(A, B, C, c.p), c.inside) << c.p.x << ", " << c.p.y;
    // Swapping B and C reverses the winding and with it the side signs, but must not change the
    // answer.
    EXPECT_EQ(PointInTriangle2D(A, C, B, c.p), c.inside) << "reversed " << c.p.x << ", " << c.p.y;
  }
}

// Swapped corners must give the same positive area, and collinear corners exactly zero: 2 * 4 - 2
// * 4.
TEST(PlaneGeometryTest, TriangleArea) {
  EXPECT_EQ(TriangleArea2D({0, 0}, {4, 0}, {0, 3}), 6);
  EXPECT_EQ(TriangleArea2D({0, 0}, {0, 3}, {4, 0}), 6);
  EXPECT_EQ(TriangleArea2D({1, 1}, {3, 3}, {5, 5}), 0);
}

}  // namespace
