/*
 * Checks the interpolations against hand-worked values and a known plane, and the curve functions
 * against polynomials whose coefficients are known. Coefficients start at 9, a value no case
 * expects, so a correct result shows that the call wrote it.
 */
#include "foundation/interpolation.h"

#include <gtest/gtest.h>

namespace {

// At (0.25, 0.75) the lower edge gives 1.25 and the upper 3.75, hence 1.25 + 2.5 · 0.75 = 3.125.
// The last case lies outside the square and continues the lower edge: 1 + 1 · 2 = 3.
TEST(InterpolationTest, BilinearCornersAndInterior) {
  struct Case {
    double u, v;
    float expected;
  } cases[] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {0.5, 0.5, 2.5f}, {0.25, 0.75, 3.125f}, {2, 0, 3}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(BilinearInterpolate({c.u, c.v}, 1, 2, 3, 4), c.expected) << c.u << ", " << c.v;
}

// The values rise by 2 along u and by 6 along v, so (0.25, 0.5) gives 1 + 0.5 + 3 = 4.5.
TEST(InterpolationTest, TriangleInterpolate) {
  struct Case {
    double u, v;
    float expected;
  } cases[] = {{0, 0, 1}, {1, 0, 3}, {0, 1, 7}, {0.25, 0.5, 4.5f}, {0.5, 0.5, 5}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TriangleInterpolate({c.u, c.v}, 1, 3, 7), c.expected) << c.u << ", " << c.v;
}

// Corner values of the plane f(x, y) = 1 + x + 2y.
float Plane(const TCoord2DDbl& p) { return static_cast<float>(1 + p.x + 2 * p.y); }

// A linear function is reproduced exactly by the edge construction and by the plane fallback
// alike, so one formula serves for every point, whichever path it takes.
TEST(InterpolationTest, TriangleInterpolateAtFollowsThePlaneInside) {
  const TCoord2DDbl triangles[][3] = {{{0, 0}, {4, 0}, {0, 4}}, {{-1, -2}, {5, 1}, {0.5, 6}}, {{3, 3}, {0, 0}, {6, -1}}};
  for (const auto& t : triangles) {
    const TCoord2DDbl &A = t[0], &B = t[1], &C = t[2];
    // Points by barycentric weights: corners, edges and interior.
    const double weights[][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}, {0.2, 0.3}, {0.6, 0.1}};
    for (const auto& w : weights) {
      const TCoord2DDbl P{A.x + w[0] * (B.x - A.x) + w[1] * (C.x - A.x), A.y + w[0] * (B.y - A.y) + w[1] * (C.y - A.y)};
      // The tolerance leaves room for the distances and the result, which are rounded to Single.
      EXPECT_NEAR(TriangleInterpolateAt(A, B, C, P, Plane(A), Plane(B), Plane(C)), Plane(P), 2e-5)
          << "P = " << P.x << ", " << P.y;
    }
  }
}

TEST(InterpolationTest, TriangleInterpolateAtWithoutTheConstruction) {
  const TCoord2DDbl A{0, 0}, B{4, 0}, C{0, 4};
  // P on the parallel to AB through C: the plane through the corner values.
  EXPECT_FLOAT_EQ(TriangleInterpolateAt(A, B, C, {2, 4}, Plane(A), Plane(B), Plane(C)), 11);
  // A triangle without area gives VA.
  EXPECT_FLOAT_EQ(TriangleInterpolateAt(A, A, C, {0, 1}, 1, 2, 3), 1);
  // All four points lie on one line, so the area is 4 · 0 − 0 · 8 = 0 and the result is VA,
  // although P is a quarter of the way from A to B.
  EXPECT_FLOAT_EQ(TriangleInterpolateAt(A, B, {8, 0}, {1, 0}, 1, 2, 3), 1);
}

TEST(InterpolationTest, CurvesThroughPoints) {
  double a = 9, b = 9, c = 9, d = 9;
  EXPECT_TRUE(LineThrough2Points(1, 3, 3, 7, a, b));
  EXPECT_DOUBLE_EQ(a, 2);
  EXPECT_DOUBLE_EQ(b, 1);

  // The points lie on y = x² + 1, so the middle coefficient must vanish.
  EXPECT_TRUE(ParabolaThrough3Points(0, 1, 1, 2, 2, 5, a, b, c));
  EXPECT_DOUBLE_EQ(a, 1);
  EXPECT_DOUBLE_EQ(b, 0);
  EXPECT_DOUBLE_EQ(c, 1);

  // y = 2x³ − x² + 3x − 5.
  EXPECT_TRUE(CubicThrough4Points(-1, -11, 0, -5, 1, -1, 2, 13, a, b, c, d));
  EXPECT_DOUBLE_EQ(a, 2);
  EXPECT_DOUBLE_EQ(b, -1);
  EXPECT_DOUBLE_EQ(c, 3);
  EXPECT_DOUBLE_EQ(d, -5);
}

TEST(InterpolationTest, CurvesThroughPointsWithEqualAbscissasGiveZeros) {
  double a = 9, b = 9, c = 9, d = 9;
  EXPECT_FALSE(LineThrough2Points(2, 3, 2, 7, a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // The failed call above left zeros in a and b; without new nines the next checks could pass on
  // old values.
  a = b = 9;
  EXPECT_FALSE(ParabolaThrough3Points(0, 1, 1, 2, 1, 5, a, b, c));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 0);
  a = b = c = 9;
  // The equal abscissas are the first and the last, which shows that they need not be neighbours.
  EXPECT_FALSE(CubicThrough4Points(0, 1, 1, 2, 2, 3, 0, 4, a, b, c, d));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(d, 0);
}

}  // namespace
