/*
 * Checks the vector operations and a few matrix helpers against results worked out by hand. Inputs
 * are mostly small integers and binary fractions, which Single holds exactly, so many comparisons
 * ask for equality; tolerances appear where rounding enters. Several tests loop over a table of
 * cases and feed the same values, widened, to the Double overloads, so one row covers both
 * precisions. The tests share no mutable state and can run in any order.
 */
#include "foundation/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "foundation/matrices.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A tolerance of 0 demands equal values, yet +0.0 and -0.0 still pass, since their difference is
// 0. Tests that care about the sign of zero use IsEqual or IsZero3D instead. A NaN component
// fails.
void ExpectNear3(const TCoord3D& got, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
}

// 4 + 2 + 2 + 8 = 16 bytes without padding, which selects the 16-byte templates. Padding would put
// indeterminate bytes into their memcmp.
struct TGuid {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
};
struct TRect4 {
  int32_t Left, Top, Right, Bottom;
};
// A 32-byte record.
struct TQuad2D {
  TCoord2D P[4];
};

TEST(VectorsTest, BitwiseEqualityTellsSignedZerosApartAndMatchesIdenticalNaNs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    // The last row differs by two Single steps: neighbours just above 3 lie about 2.4e-7 apart, so
    // 3.0000005f is stored as roughly 3 + 4.8e-7.
    TCoord3D a, b;
    bool equal;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, true},
      {{0.0f, 0, 0}, {-0.0f, 0, 0}, false},
      {{nan, 0, 0}, {nan, 0, 0}, true},
      {{1, 2, 3}, {1, 2, 3.0000005f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEqual(c.a, c.b), c.equal) << c.a.x << " " << c.b.x;

  EXPECT_FALSE(IsEqual(TCoord3DDbl{0.0, 1, 1}, TCoord3DDbl{-0.0, 1, 1}));
  EXPECT_TRUE(IsEqual(TGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, TGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
  EXPECT_FALSE(IsEqual(TGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, TGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}}));
  EXPECT_FALSE(IsEqual(TRect4{0, 0, 10, 10}, TRect4{0, 0, 10, 11}));
  EXPECT_TRUE(IsEqual(TQuad2D{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}, TQuad2D{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}));
  // The records are equal by value; the sign bit of the last Single alone tells them apart, so the
  // comparison must reach the final bytes.
  EXPECT_FALSE(IsEqual(TQuad2D{}, TQuad2D{{{0, 0}, {0, 0}, {0, 0}, {0, -0.0f}}}));
}

TEST(VectorsTest, ZeroTestsRequireAllZeroBits) {
  EXPECT_TRUE(IsZero3D(TCoord3D{0, 0, 0}));
  EXPECT_FALSE(IsZero3D(TCoord3D{0, -0.0f, 0}));
  EXPECT_TRUE(IsZero3D(TCoord3DDbl{0, 0, 0}));
  // 1e-300 would become 0 if narrowed to Single, so this fails if the Double overload ever goes
  // through Single.
  EXPECT_FALSE(IsZero3D(TCoord3DDbl{0, 0, 1e-300}));
  EXPECT_TRUE(IsZeroBox(TBox3DDbl{}));
  EXPECT_FALSE(IsZeroBox(TBox3DDbl{{0, 0, 0}, {0, 0, -0.0}}));
  EXPECT_TRUE(IsZero16(TGuid{}));
  EXPECT_FALSE(IsZero16(TGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}));
  EXPECT_TRUE(IsZero16(TCoord2DDbl{0, 0}));
  EXPECT_FALSE(IsZero16(TCoord2DDbl{-0.0, 0}));
}

TEST(VectorsTest, ConstructionAndConversionRoundToNearest) {
  // 1e-50 lies below the smallest Single denormal, about 1.4e-45, and rounds to zero.
  const TCoord3D single = Coord3DFromDbl(Coord3DDbl(0.1, -1.0 / 3, 1e-50));
  EXPECT_EQ(single.x, 0.1f);
  EXPECT_EQ(single.y, -1.0f / 3);
  EXPECT_EQ(single.z, 0.0f);
  const TCoord3DDbl wide = Coord3DToDbl(Coord3D(0.1f, 2, 3));
  EXPECT_EQ(wide.x, static_cast<double>(0.1f));
  TCoord3DDbl v{1, 2, 3};
  ClearCoord3DDbl(v);
  EXPECT_TRUE(IsZero3D(v));
  TBox3DDbl b{{1, 2, 3}, {4, 5, 6}};
  ClearBox(b);
  EXPECT_TRUE(IsZeroBox(b));
}

TEST(VectorsTest, Arithmetic) {
  TCoord3D a{1, 2, 3};
  const TCoord3D b{0.5f, -1, 4};
  TCoord3D r;
  Add3D(r, a, b);
  ExpectNear3(r, 1.5f, 1, 7, 0);
  Sub3D(r, a, b);
  ExpectNear3(r, 0.5f, 3, -1, 0);
  Scale3D(r, a, -2);
  ExpectNear3(r, -2, -4, -6, 0);
  // From here a is updated in place: {1, 2, 3} + 2·{0.5, -1, 4} = {2, 0, 11}, and adding b once
  // more gives {2.5, -1, 15}. Reordering these calls changes the expected values.
  AddScaled3D(a, b, 2);
  ExpectNear3(a, 2, 0, 11, 0);
  AddTo3D(a, b);
  ExpectNear3(a, 2.5f, -1, 15, 0);

  TCoord3DDbl d{10, 20, 30};
  SubScaled3D(d, TCoord3D{1, 2, 3}, 0.5f);
  EXPECT_EQ(d.x, 9.5);
  EXPECT_EQ(d.y, 19);
  EXPECT_EQ(d.z, 28.5);
  AddScaled3D(d, TCoord3D{1, 0, 0}, 0.5f);
  EXPECT_EQ(d.x, 10);
  // y has gone from 20 to 19 in SubScaled3D and was left alone by AddScaled3D, so the two
  // additions of 1 bring it to 21.
  AddTo3D(d, TCoord3D{1, 1, 1});
  AddTo3D(d, TCoord3DDbl{1, 1, 1});
  EXPECT_EQ(d.y, 21);

  TBox3DDbl box;
  Add3D(box, TBox3DDbl{{1, 2, 3}, {4, 5, 6}}, TBox3DDbl{{10, 20, 30}, {40, 50, 60}});
  EXPECT_EQ(box.Min.z, 33);
  EXPECT_EQ(box.Max.x, 44);

  TCoord2D p{1, 2};
  AddScaled2D(p, TCoord2D{2, -1}, 3);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, -1);
  TCoord2DDbl q;
  Add2D(q, TCoord2D{0.5f, 1}, TCoord2DDbl{0.25, 2});
  EXPECT_EQ(q.x, 0.75);
  // Source and destination are the same object; y was 1 + 2 = 3 and becomes 12.
  Scale2D(q, q, 4.0);
  EXPECT_EQ(q.y, 12);
}

TEST(VectorsTest, LengthsAndDistances) {
  EXPECT_EQ(Length3D(TCoord3D{1, 2, 2}), 3);
  EXPECT_EQ(Length3D(TCoord3DDbl{2, 3, 6}), 7);
  EXPECT_EQ(LengthSqr3D(TCoord3D{1, 2, 2}), 9);
  EXPECT_EQ(Length2D(TCoord2D{3, 4}), 5);
  EXPECT_EQ(LengthSqr2D(TCoord2D{3, 4}), 25);
  EXPECT_EQ(Hypot(5, 12), 13);
  EXPECT_EQ(Distance2D(TCoord2D{1, 1}, TCoord2D{4, 5}), 5);
  EXPECT_EQ(Distance3D(TCoord3D{1, 1, 1}, TCoord3DDbl{2, 3, 3}), 3);
  EXPECT_EQ(DistanceSqr2D(TCoord2D{1, 1}, TCoord2DDbl{4, 5}), 25);
  EXPECT_EQ(DistanceSqr3D(TCoord3DDbl{0, 0, 0}, TCoord3DDbl{1, 2, 2}), 9);
  // The squares are summed in Extended, which a Double sum would overflow.
  EXPECT_NEAR(static_cast<double>(Length2D(TCoord2DDbl{3e200, 4e200}) / 1e200L), 5, 1e-15);
  EXPECT_NEAR(static_cast<double>(Distance3D(TCoord3DDbl{-1e300, 0, 0}, TCoord3DDbl{1e300, 0, 0}) / 1e300L), 2,
              1e-15);
}

TEST(VectorsTest, NormalizeSafeRejectsSquaredLengthsUpTo1e10) {
  struct Case {
    // The limit applies to the squared length, so the shortest accepted vector is about 1e-5 long.
    // In the last row each component squares to about 1e-10, and their sum 2e-10 passes.
    TCoord3D v;
    bool ok;
    TCoord3D expected;
  } cases[] = {
      {{0.000001f, 0, 0}, false, {}},  // squared length 1e-12
      {{0, 0, 0}, false, {}},
      {{0.001f, 0, 0}, true, {1, 0, 0}},
      {{3, 0, -4}, true, {0.6f, 0, -0.8f}},
      {{1e-5f, 1e-5f, 0}, true, {0.70710678f, 0.70710678f, 0}},  // 2e-10
  };
  for (const Case& c : cases) {
    // Nonzero start values reveal a write to the destination on the rejected rows, where it must
    // stay untouched.
    const TCoord3D sentinel{7, 8, 9};
    TCoord3D single = sentinel;
    EXPECT_EQ(NormalizeSafe(single, c.v), c.ok) << c.v.x;
    TCoord3DDbl dbl{7, 8, 9};
    EXPECT_EQ(NormalizeSafe(dbl, Coord3DToDbl(c.v)), c.ok) << c.v.x;
    if (c.ok) {
      ExpectNear3(single, c.expected.x, c.expected.y, c.expected.z);
      ExpectNear3(Coord3DFromDbl(dbl), c.expected.x, c.expected.y, c.expected.z);
    } else {
      EXPECT_TRUE(IsEqual(single, sentinel));
      EXPECT_TRUE(IsEqual(dbl, TCoord3DDbl{7, 8, 9}));
    }
  }
}

TEST(VectorsTest, NormalizeWithoutCheck) {
  TCoord3D v;
  Normalize(v, TCoord3D{0, 3, 4});
  ExpectNear3(v, 0, 0.6f, 0.8f);
  TCoord3DDbl d;
  Normalize(d, TCoord3DDbl{1, 1, 1});
  // Doubles near 0.577 are about 1.1e-16 apart, so the tolerance allows an error of one step.
  EXPECT_NEAR(d.z, 1 / std::sqrt(3.0), 2e-16);
  TCoord2D p;
  Normalize2D(p, TCoord2D{-5, 12});
  EXPECT_NEAR(p.x, -5.0f / 13, 1e-7);
  // Exceptions are masked: a zero vector gives NaN, it does not trap.
  Normalize(v, TCoord3D{0, 0, 0});
  // 1/√0 is infinity, and 0 times infinity is NaN.
  EXPECT_TRUE(std::isnan(v.x));
}

TEST(VectorsTest, CrossProductOfTheAxesAndWithAliasedOutput) {
  struct Case {
    TCoord3D a, b, expected;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
  };
  for (const Case& c : cases) {
    TCoord3D r;
    CrossProduct(r, c.a, c.b);
    ExpectNear3(r, c.expected.x, c.expected.y, c.expected.z, 0);
    CrossProductReversed(r, c.a, c.b);
    ExpectNear3(r, -c.expected.x, -c.expected.y, -c.expected.z, 0);
    TCoord3D aliased = c.a;
    // The destination is also the first operand. This works because Cross finishes x, y and z
    // before it stores them; storing x early would spoil y and z, which both read a.x.
    CrossProduct(aliased, aliased, c.b);
    ExpectNear3(aliased, c.expected.x, c.expected.y, c.expected.z, 0);
    TCoord3DDbl d = Coord3DToDbl(c.a);
    CrossProduct(d, d, Coord3DToDbl(c.b));
    ExpectNear3(Coord3DFromDbl(d), c.expected.x, c.expected.y, c.expected.z, 0);
    TCoord3DDbl rd;
    CrossProductReversed(rd, Coord3DToDbl(c.a), c.b);
    ExpectNear3(Coord3DFromDbl(rd), -c.expected.x, -c.expected.y, -c.expected.z, 0);
  }
}

TEST(VectorsTest, TripleProductIsTheDeterminantOfTheRows) {
  // A × B = (-3, 6, -3), and its dot product with C is -21 + 48 - 30 = -3.
  EXPECT_EQ(TripleProduct(TCoord3D{1, 2, 3}, TCoord3D{4, 5, 6}, TCoord3D{7, 8, 10}), -3);
  EXPECT_EQ(TripleProduct(TCoord3DDbl{1, 0, 0}, TCoord3DDbl{0, 1, 0}, TCoord3DDbl{0, 0, 1}), 1);
  EXPECT_EQ(TripleProduct(TCoord3DDbl{0, 1, 0}, TCoord3DDbl{1, 0, 0}, TCoord3DDbl{0, 0, 1}), -1);
}

TEST(VectorsTest, PerpendicularBranchesOnTheLargerOfXAndY) {
  struct Case {
    // The row with x = -3 needs the absolute values: 3 > 2 picks the Y axis, whereas a signed
    // comparison of -3 with 2 would pick the X axis.
    TCoord3D v, expected;
  } cases[] = {
      {{1, 1, 0}, {0, 0, 1}},    // |x| ≤ |y|: X axis × V
      {{2, 1, 0}, {0, 0, -2}},   // otherwise Y axis × V
      {{0, 0, 5}, {0, -5, 0}},
      {{-3, 2, 1}, {1, 0, 3}},
  };
  for (const Case& c : cases) {
    TCoord3D r;
    Perpendicular(r, c.v);
    ExpectNear3(r, c.expected.x, c.expected.y, c.expected.z, 0);
    EXPECT_EQ(DotProduct(r, c.v), 0);
    TCoord3DDbl d;
    Perpendicular(d, Coord3DToDbl(c.v));
    ExpectNear3(Coord3DFromDbl(d), c.expected.x, c.expected.y, c.expected.z, 0);
  }
}

TEST(VectorsTest, ReflectMirrorsAboutTheNormal) {
  TCoord3D r;
  // L·N = 1 gives s = 2, so the result is (0, 2, 0) - (1, 1, 0) = (-1, 1, 0).
  Reflect(r, TCoord3D{1, 1, 0}, TCoord3D{0, 1, 0});
  ExpectNear3(r, -1, 1, 0, 0);
  Reflect(r, TCoord3D{0, 0, 1}, TCoord3D{0, 0, 1});
  ExpectNear3(r, 0, 0, 1, 0);
}

TEST(VectorsTest, AngleBetweenIsExactAtTheEnds) {
  const float c60 = 0.5f, s60 = static_cast<float>(std::sqrt(3.0) / 2);
  struct Case {
    // A tol of 0 marks the rows that must hit the clamped ends. Their dot product reaches or
    // passes ±1, and beyond that range acos would return NaN.
    TCoord3D a, b;
    double expected, tol;
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}, 0, 0},
      {{1, 0, 0}, {1.0000001f, 0, 0}, 0, 0},  // dot beyond 1
      {{1, 0, 0}, {-1, 0, 0}, kPi, 0},
      {{0, 1, 0}, {0, -1.0000001f, 0}, kPi, 0},
      {{1, 0, 0}, {0, 1, 0}, kPi / 2, 1e-15},
      {{1, 0, 0}, {c60, s60, 0}, kPi / 3, 1e-7},
  };
  for (const Case& c : cases) {
    const Extended a = AngleBetween(c.a, c.b);
    // The clamped result is compared with the Extended constant that AngleBetween returns, because
    // the Double kPi may differ from it in the low bits.
    if (c.tol == 0)
      EXPECT_EQ(a, c.expected == 0 ? 0 : kvmath::kPi);
    else
      EXPECT_NEAR(static_cast<double>(a), c.expected, c.tol);
  }
}

TEST(VectorsTest, TriangleNormalAreaAndCentroid) {
  TCoord3D n;
  TriangleNormal(n, {0, 0, 0}, {2, 0, 0}, {0, 3, 0});
  ExpectNear3(n, 0, 0, 6, 0);
  EXPECT_EQ(TriangleArea3D({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3);
  // The edges (0, 0, 4) and (0, 3, 0) have the cross product (-12, 0, 0), half of whose length is
  // 6.
  EXPECT_EQ(TriangleArea3D({1, 1, 1}, {1, 1, 5}, {1, 4, 1}), 6);

  TCoord3D c;
  TriangleCentroid(c, {3, 0, 0}, {0, 3, 0}, {0, 0, 3});
  const float third = 0.333333343f;  // 1/3 rounded to Single
  const float expected = static_cast<float>(3.0L * third);
  ExpectNear3(c, expected, expected, expected, 0);
  // With a coordinate sum of 1 the factor itself comes out, which shows that it is the Single 1/3
  // and not a more precise one.
  TriangleCentroid(c, {1, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(c.x, third);
}

TEST(VectorsTest, PolygonNormalSumsTheFanWithoutTheClosingEdge) {
  // The triangles contribute z = 1, 1 and 0, so the sum is 2, twice the area of the square.
  const std::vector<TCoord3D> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  TCoord3D n;
  PolygonNormal(n, {0, 0, 0}, square);
  ExpectNear3(n, 0, 0, 2, 0);

  // Origin off the polygon: the fan from Origin over consecutive points.
  const std::vector<TCoord3D> path{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  // The two triangles give (1, 1, 1) and (-1, 1, 1), in total (0, 2, 2). A closing edge would add
  // (0, -2, 0), so this case detects one, while in the square above it would add nothing.
  PolygonNormal(n, {0, 0, 1}, path);
  TCoord3D t1, t2;
  TriangleNormal(t1, {0, 0, 1}, path[0], path[1]);
  TriangleNormal(t2, {0, 0, 1}, path[1], path[2]);
  ExpectNear3(n, t1.x + t2.x, t1.y + t2.y, t1.z + t2.z, 0);

  // The preset shows that N is overwritten even when the loop has no step to run. With one point
  // or none the signed start index is -1 or -2; an unsigned one would wrap around.
  n = {5, 5, 5};
  PolygonNormal(n, {0, 0, 0}, std::span(square).first(1));
  EXPECT_TRUE(IsZero3D(n));
  n = {5, 5, 5};
  PolygonNormal(n, {0, 0, 0}, {});
  EXPECT_TRUE(IsZero3D(n));
}

TEST(VectorsTest, IdentityTestUsesFloatingPointEquality) {
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  EXPECT_TRUE(IsIdentity(m));
  m._12 = -0.0;
  m._43 = -0.0;
  EXPECT_TRUE(IsIdentity(m));
  TD3DMatrixDbl id;
  IdentityMatrix(id);
  EXPECT_FALSE(IsEqual(m, id));
  // Doubles just above 1 are about 2.2e-16 apart. 4e-16 rounds to two such steps, whereas 1e-16
  // would round back to 1 and leave the identity intact.
  m._44 = 1 + 1e-16 * 4;
  EXPECT_FALSE(IsIdentity(m));

  TD3DMatrix s;
  IdentityMatrix(s);
  EXPECT_EQ(s._11, 1);
  EXPECT_EQ(s._44, 1);
  EXPECT_EQ(s._41, 0);
}

TEST(VectorsTest, MatrixConversionsRoundElementWise) {
  TD3DMatrixDbl d;
  IdentityMatrix(d);
  d._23 = 0.1;
  d._42 = 1e-50;
  d._44 = 1.0 + 1e-12;
  TD3DMatrix s;
  MatrixToSingle(s, d);
  EXPECT_EQ(s._23, 0.1f);
  EXPECT_EQ(s._42, 0.0f);
  EXPECT_EQ(s._44, 1.0f);
  TD3DMatrixDbl back;
  MatrixToDbl(back, s);
  // Widening is exact but does not bring back the digits lost in Single, so the value is that of
  // 0.1f and not 0.1.
  EXPECT_EQ(back._23, static_cast<double>(0.1f));
  EXPECT_EQ(back._11, 1);
}

}  // namespace
