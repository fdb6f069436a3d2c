/*
 * Checks the geometry and matrix functions against small figures whose answers can be worked out
 * by hand. Polygon cases go through a helper that prepares the edges once and then serves many
 * point or rectangle queries. The matrix cases build one combined rotation and translation and
 * check that its inverse undoes it. Exact comparison is used where the arithmetic comes out exact,
 * and a tolerance where sines, cosines or divisions round.
 */
#include "kvlib/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kvlib {
namespace {

constexpr double kPi = std::numbers::pi;

// Owns the vertices together with the edges pointing into them, which keeps both alive equally
// long. A copy's edges would still point into the source's vertices.
struct Polygon {
  // Members are initialised in declaration order, so Vertices must stay declared before Edges for
  // its size to be known here.
  explicit Polygon(std::vector<SCoord2DDbl> v) : Vertices(std::move(v)), Edges(Vertices.size()) {
    PreparePolygonEdges(Edges.data(), Vertices.data(), static_cast<int>(Vertices.size()));
  }
  int Count() const { return static_cast<int>(Edges.size()); }
  bool Contains(SCoord2DDbl p) const { return PointInPolygon(p, Edges.data(), Count()); }
  std::vector<SCoord2DDbl> Vertices;
  std::vector<SPolygonEdge> Edges;
};

TEST(Geometry, IntersectRectTouchingAndApart) {
  SRectInt out = {9, 9, 9, 9};
  // The overlap has Left = 10 and Right = 10: zero width, yet it counts as intersecting.
  EXPECT_TRUE(IntersectRect(out, {0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_EQ(out.Left, 10);
  EXPECT_EQ(out.Top, 0);
  EXPECT_EQ(out.Right, 10);
  EXPECT_EQ(out.Bottom, 10);
  EXPECT_FALSE(IntersectRect(out, {0, 0, 10, 10}, {11, 0, 20, 10}));
  // The OR is zero only if all four fields were cleared.
  EXPECT_EQ(out.Left | out.Top | out.Right | out.Bottom, 0);
  SRectDbl d;
  EXPECT_TRUE(IntersectRectDbl(d, {0, 0, 2, 2}, {1, 1, 3, 3}));
  EXPECT_EQ(d.x1, 1);
  EXPECT_EQ(d.y2, 2);
  EXPECT_FALSE(IntersectRectDbl(d, {0, 0, 1, 1}, {0, 1.5, 1, 2}));
  EXPECT_EQ(d.x1 + d.y1 + d.x2 + d.y2, 0);
}

// At (0, 0.5) no edge lies strictly left, so the count is 0; at (1, 0.5) only the left edge does,
// so it is 1. (2, 1) is level with the top edge but beyond its end.
TEST(Geometry, PointInTheUnitSquare) {
  const Polygon square({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  struct Case {
    SCoord2DDbl p;
    bool inside;
  } cases[] = {
      {{0.5, 0.5}, true},  {{0, 0.5}, false},  // left edge: outside
      {{1, 0.5}, true},                         // right edge: inside
      {{0.5, 1}, true},    {{0.5, 0}, true},   // top and bottom edges
      {{1.5, 0.5}, false}, {{-0.5, 0.5}, false}, {{2, 1}, false}, {{0.5, 1.5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(square.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Geometry, PointLevelWithAVertexCountsOnce) {
  const Polygon diamond({{0, 1}, {1, 0}, {2, 1}, {1, 2}});
  EXPECT_TRUE(diamond.Contains({1, 1}));
  EXPECT_TRUE(diamond.Contains({1.9, 1}));
  // Two edges now lie to the left, those starting at (2,1) and (1,2), so the even count means
  // outside.
  EXPECT_FALSE(diamond.Contains({2.5, 1}));
  EXPECT_FALSE(diamond.Contains({-0.5, 1}));
  // A concave polygon: a notch at the top between x = 1 and 2.
  const Polygon notch({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {1.5, 1}, {1, 3}, {0, 3}});
  // Left of the point are the side at x = 0 and the notch edge passing x = 1.25: two crossings, so
  // it is in the gap.
  EXPECT_FALSE(notch.Contains({1.5, 2}));
  EXPECT_TRUE(notch.Contains({0.5, 2}));
  // Both notch edges begin at y = 1 and count at x = 1.5, and the side at x = 0 makes three: odd,
  // so inside.
  EXPECT_TRUE(notch.Contains({2.5, 1}));  // level with the notch's vertex
}

TEST(Geometry, ClassifyQuadAgainstPolygon) {
  const Polygon triangle({{0, 0}, {10, 0}, {5, 10}});
  struct Case {
    SRectDbl r;
    int expected;
    bool intersects;
  } cases[] = {
      {{4, 1, 6, 3}, 1, true},       // inside the triangle
      {{-1, -1, 11, 11}, 2, true},   // holds the whole triangle
      {{4, -1, 6, 1}, 3, true},      // crosses the base
      {{20, 20, 30, 30}, 0, false},  // far away
      {{4.5, -2, 5.5, 12}, 3, true}, // a bar through the triangle holding its apex
      // Bars through the triangle with no vertex and no corner inside: only
      // their sides crossing the edges tell.
      {{-1, 4, 11, 5}, 3, true},
      {{4.9, -2, 5.1, 9.9}, 3, true},
      // The same bars beside the triangle.
      {{-1, 11, 11, 12}, 0, false},
      {{10.1, -2, 10.3, 9.9}, 0, false},
  };
  for (const Case& c : cases) {
    // Both functions run on the same cases, so a nonzero class must go with a true intersection.
    EXPECT_EQ(ClassifyQuadAgainstPolygon(c.r, triangle.Count(), triangle.Edges.data()), c.expected) << c.r.x1;
    EXPECT_EQ(QuadIntersectsPolygon(c.r, triangle.Count(), triangle.Edges.data()), c.intersects) << c.r.x1;
  }
}

TEST(Geometry, Lines) {
  SCoord2DDbl p;
  EXPECT_TRUE(IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 0}, p));
  EXPECT_DOUBLE_EQ(p.x, 0.5);
  EXPECT_DOUBLE_EQ(p.y, 0.5);
  EXPECT_FALSE(IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 2}, p));  // parallel
  // With a equal to b the slope is 0 / 0, and the NaN is reported as no intersection.
  EXPECT_FALSE(IntersectLines({0, 0}, {0, 0}, {0, 1}, {1, 2}, p));  // no direction
  // Steep lines use the other formulations.
  EXPECT_TRUE(IntersectLines({1, -5}, {1, 5}, {0, 2}, {4, 2}, p));
  // The first line is vertical and the second flat: t = -7 / -10 = 0.7 along the first, so y = -5
  // + 0.7 * 10 = 2.
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_DOUBLE_EQ(p.y, 2);
  EXPECT_TRUE(IntersectLines({0, 0}, {1, 10}, {3, -1}, {2, 9}, p));
  // y = 10x meets y = -1 - 10 (x - 3) at x = 1.45.
  EXPECT_NEAR(p.x, 1.45, 1e-12);
  // Both lines are steep: s = 0.1, den = 10 * 0.1 + 1 = 2 and t = 3.1 / 2 = 1.55, so y = -1 + 1.55
  // * 10.
  EXPECT_NEAR(p.y, 14.5, 1e-12);
  SCoord2D f;
  EXPECT_TRUE(IntersectLines(SCoord2D{0, 0}, SCoord2D{2, 2}, SCoord2D{0, 2}, SCoord2D{2, 0}, f));
  EXPECT_FLOAT_EQ(f.x, 1);
  EXPECT_TRUE(SegmentsIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}));
  // The lines cross at (1.5, 1.5), outside both boxes.
  EXPECT_FALSE(SegmentsIntersect({0, 0}, {1, 1}, {3, 0}, {2, 1}));  // lines meet beyond the segments
}

TEST(Geometry, AnglesDistancesAreasRotation) {
  // Exact equality holds because π - 2π is exactly -π in doubles.
  EXPECT_EQ(Angle2D(0, -1), -kPi);
  EXPECT_DOUBLE_EQ(Angle2D(1, 0), kPi / 2);
  EXPECT_DOUBLE_EQ(Angle2D(-1, -1), -3 * kPi / 4);
  EXPECT_EQ(Distance2D(SCoord2DDbl{0, 0}, SCoord2DDbl{3, 4}), 5);
  EXPECT_EQ(Distance2D(SCoord2D{1, 1}, SCoord2D{4, 5}), 5);
  // The differences are 2, 3 and 6, and 4 + 9 + 36 = 49.
  EXPECT_EQ(Distance3D({1, 2, 3}, {3, 5, 9}), 7);
  EXPECT_EQ(Length2D({-6, 8}), 10);
  EXPECT_EQ(TriangleArea(SCoord2DDbl{0, 0}, SCoord2DDbl{4, 0}, SCoord2DDbl{0, 3}), 6);
  // The same triangle wound the other way; the area must not turn negative.
  EXPECT_EQ(TriangleArea(SCoord2D{0, 0}, SCoord2D{0, 3}, SCoord2D{4, 0}), 6);
  SCoord2DDbl r;
  // The offset (1, 0) turns by 90 degrees into (0, 1), which lands on (1, 2).
  Rotate2D(r, {2, 1}, {1, 1}, std::sin(kPi / 2), std::cos(kPi / 2));
  EXPECT_NEAR(r.x, 1, 1e-15);
  EXPECT_NEAR(r.y, 2, 1e-15);
  double s, c;
  SinCos(kPi / 6, s, c);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(c, std::sqrt(3.0) / 2);
  SCoord3DDbl n;
  Normalize3D(n, {0, 3, 4});
  EXPECT_DOUBLE_EQ(n.y, 0.6);
  EXPECT_DOUBLE_EQ(n.z, 0.8);
  // The larger corner comes first, to show that the order of corners does not matter.
  EXPECT_TRUE(PointInBox(SCoord2DDbl{2, 2}, SCoord2DDbl{0, 0}, SCoord2DDbl{2, 1}));
  EXPECT_FALSE(PointInBox(SCoord2DDbl{2, 2}, SCoord2DDbl{0, 0}, SCoord2DDbl{2.1, 1}));
  EXPECT_TRUE(PointInRect({0, 0, 1, 1}, {0, 0}));
  EXPECT_FALSE(PointInRect({0, 0, 1, 1}, {1, 0.5}));
}

TEST(Geometry, AxisAlignedQuads) {
  EXPECT_TRUE(IsAxisAlignedQuad({0, 0}, {2, 0}, {2, 1}, {0, 1}));
  // The same rectangle walked the other way, starting with its vertical side.
  EXPECT_TRUE(IsAxisAlignedQuad({0, 0}, {0, 1}, {2, 1}, {2, 0}));
  EXPECT_FALSE(IsAxisAlignedQuad({0, 0}, {2, 0.1}, {2, 1}, {0, 1}));
  EXPECT_TRUE(AxisAlignedSegmentTest({0, 0}, {0, 5}, {3, 5}, {3, 0}));
  EXPECT_TRUE(AxisAlignedSegmentTest({0, 0}, {5, 0}, {5, 3}, {0, 3}));
  EXPECT_FALSE(AxisAlignedSegmentTest({0, 0}, {5, 1}, {5, 3}, {0, 3}));
}

TEST(Geometry, DivModBothWidths) {
  uint32_t q, r;
  DivMod(100u, 7u, q, r);
  EXPECT_EQ(q, 14u);
  EXPECT_EQ(r, 2u);
  uint16_t q16, r16;
  // 19 * 36524 = 693956 leaves 36163, a remainder that needs all 16 unsigned bits.
  DivMod(730119u, uint16_t(36524), q16, r16);
  EXPECT_EQ(q16, 19);
  EXPECT_EQ(r16, 730119u - 19u * 36524u);
  DivMod(5u, 0u, q, r);  // no fault on a zero divisor
  EXPECT_EQ(q + r, 0u);
}

// Turns about x, then y, then z. The translation is set last because MatrixMultiply3x3 clears it.
SGeoMatrix RotationTranslation() {
  SGeoMatrix rx, ry, rz, m;
  MatrixRotateX(rx, std::sin(0.3), std::cos(0.3));
  MatrixRotateY(ry, std::sin(-1.1), std::cos(-1.1));
  MatrixRotateZ(rz, std::sin(2.0), std::cos(2.0));
  MatrixMultiply3x3(m, rx, ry);
  MatrixMultiply3x3(m, m, rz);  // out aliasing an input
  m.M[3][0] = 100;
  m.M[3][1] = -200;
  m.M[3][2] = 3000;
  return m;
}

TEST(Matrices, RotationsFollowTheRowVectorConvention) {
  // Rz by +90 degrees takes the x axis to +y for a row vector.
  SGeoMatrix rz;
  // Sine 1 and cosine 0 are passed directly instead of being computed, so the results can be
  // compared exactly.
  MatrixRotateZ(rz, 1, 0);
  SCoord3DDbl p;
  TransformPoint(p, {1, 0, 0}, rz);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 1);
  SGeoMatrix rx;
  MatrixRotateX(rx, 1, 0);
  TransformPoint(p, {0, 1, 0}, rx);
  // A quarter turn about x takes y to z, and the one about y below takes z to x.
  EXPECT_EQ(p.z, 1);
  SGeoMatrix ry;
  MatrixRotateY(ry, 1, 0);
  TransformPoint(p, {0, 0, 1}, ry);
  EXPECT_EQ(p.x, 1);
}

TEST(Matrices, AffineInverseUndoesTheMatrix) {
  const SGeoMatrix m = RotationTranslation();
  SGeoMatrix inverse, product, identity;
  MatrixInverseAffine(inverse, m);
  // m is applied first and its inverse second; the translations must cancel as well as the
  // rotations.
  MatrixMultiplyAffine(product, m, inverse);
  MatrixIdentity(identity);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.M[r][c], identity.M[r][c], 1e-12) << r << c;
  // The full product agrees with the affine one on affine matrices.
  SGeoMatrix full;
  MatrixMultiply(full, m, inverse);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(full.M[r][c], identity.M[r][c], 1e-12);
  SCoord3DDbl p = {1, 2, 3};
  // p is both input and output, here and in the way back.
  TransformPoint(p, p, m);
  TransformPoint(p, p, inverse);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  EXPECT_NEAR(p.z, 3, 1e-12);
  // Repeating the same computation gives the same bits, so a comparison without tolerance
  // succeeds.
  EXPECT_TRUE(MatrixIsEqual(m, RotationTranslation()));
  EXPECT_FALSE(MatrixIsEqual(m, inverse));
}

}  // namespace
}  // namespace kvlib
