/*
 * Checks box corners, transform, emptiness, union and median extent against values worked out by
 * hand. The tables hold one case per row, and ExpectBox compares two boxes coordinate by
 * coordinate within a tolerance.
 */
#include "foundation/boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// With a tolerance of 0, as the union test uses, the values must be equal.
void ExpectBox(const TBox3DDbl& b, const TBox3DDbl& e, double tol) {
  EXPECT_NEAR(b.Min.x, e.Min.x, tol);
  EXPECT_NEAR(b.Min.y, e.Min.y, tol);
  EXPECT_NEAR(b.Min.z, e.Min.z, tol);
  EXPECT_NEAR(b.Max.x, e.Max.x, tol);
  EXPECT_NEAR(b.Max.y, e.Max.y, tol);
  EXPECT_NEAR(b.Max.z, e.Max.z, tol);
}

TEST(BoxesTest, CornersInTheFixedOrder) {
  TBoxCorners c;
  BoxCorners(c, {1, 2, 3}, {4, 5, 6});
  const TCoord3DDbl expected[8] = {{1, 2, 3}, {1, 5, 3}, {1, 5, 6}, {1, 2, 6},
                                   {4, 2, 3}, {4, 5, 3}, {4, 5, 6}, {4, 2, 6}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(IsEqual(c[i], expected[i])) << "corner " << i;
}

TEST(BoxesTest, TransformBoxEnclosesTheTransformedCorners) {
  const double r2 = std::sqrt(2.0), s45 = std::sqrt(0.5);
  TD3DMatrixDbl rot45y, mirror, shift;
  // Sine and cosine of 45 degrees are both the root of 0.5, so a corner of the cube with sides at
  // -1 and 1 moves out to the root of 2 along x or z.
  RotationYMatrix(rot45y, s45, s45);
  IdentityMatrix(mirror);
  // x from 1 to 3 becomes -2 to -6: the order flips, so Min and Max must be found again from the
  // corners.
  mirror._11 = -2;
  IdentityMatrix(shift);
  // Translation sits in the fourth row of the matrix.
  shift._41 = 10, shift._42 = -1, shift._43 = 0.5;
  struct Case {
    const char* what;
    TBox3DDbl box;
    const TD3DMatrixDbl* m;
    TBox3DDbl expected;
  } cases[] = {
      {"45 degrees about y", {{-1, -1, -1}, {1, 1, 1}}, &rot45y, {{-r2, -1, -r2}, {r2, 1, r2}}},
      {"mirror and scale x", {{1, 0, 0}, {3, 1, 1}}, &mirror, {{-6, 0, 0}, {-2, 1, 1}}},
      {"translation", {{0, 0, 0}, {1, 2, 3}}, &shift, {{10, -1, 0.5}, {11, 1, 3.5}}},
  };
  for (const Case& c : cases) {
    TBox3DDbl r;
    TransformBox(r, c.box, *c.m);
    SCOPED_TRACE(c.what);
    ExpectBox(r, c.expected, 1e-15);
    TBox3DDbl aliased = c.box;
    // Source and destination are the same box here, so the corners must be taken before the result
    // is written.
    TransformBox(aliased, aliased, *c.m);
    ExpectBox(aliased, c.expected, 1e-15);
  }
}

TEST(BoxesTest, EmptyMeansMinEqualsMaxOnAllAxes) {
  EXPECT_TRUE(IsBoxEmpty({{3, 3, 3}, {3, 3, 3}}));
  EXPECT_TRUE(IsBoxEmpty({{0, 0, 0}, {-0.0, 0, 0}}));
  EXPECT_FALSE(IsBoxEmpty({{0, 0, 0}, {1, 1, 0}}));  // a flat box is not empty
  EXPECT_FALSE(IsBoxEmpty({{0, 0, 0}, {0, 0, 1e-300}}));
}

TEST(BoxesTest, UnionBox) {
  const TBox3DDbl unit{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    const char* what;
    TBox3DDbl box, other, expected;
  } cases[] = {
      {"empty box takes other", {{3, 3, 3}, {3, 3, 3}}, unit, unit},
      {"empty other is ignored", unit, {{9, 9, 9}, {9, 9, 9}}, unit},
      {"empty box takes an empty other", {{3, 3, 3}, {3, 3, 3}}, {{9, 9, 9}, {9, 9, 9}}, {{9, 9, 9}, {9, 9, 9}}},
      {"grows per axis", unit, {{-1, 0.5, 0.2}, {0.5, 4, 0.8}}, {{-1, 0, 0}, {1, 4, 1}}},
      {"inside leaves it", {{-5, -5, -5}, {5, 5, 5}}, unit, {{-5, -5, -5}, {5, 5, 5}}},
      {"flat other counts", unit, {{2, 2, 0}, {3, 3, 0}}, {{0, 0, 0}, {3, 3, 1}}},
  };
  for (const Case& c : cases) {
    TBox3DDbl b = c.box;
    UnionBox(b, c.other);
    SCOPED_TRACE(c.what);
    ExpectBox(b, c.expected, 0);
  }
}

TEST(BoxesTest, MedianExtentIsTheMiddleEdge) {
  struct Case {
    TCoord3DDbl size;
    double median;
  } cases[] = {
      {{1, 5, 3}, 3}, {{5, 1, 3}, 3}, {{3, 5, 1}, 3}, {{1, 3, 5}, 3},
      {{5, 3, 1}, 3}, {{3, 1, 5}, 3}, {{2, 2, 7}, 2}, {{7, 7, 1}, 7}, {{4, 4, 4}, 4},
  };
  for (const Case& c : cases) {
    // The box is moved off the origin so that a function reading Max alone would fail. Offsets and
    // sizes are exact in binary, which allows EXPECT_EQ.
    const TBox3DDbl b{{-1, 10, 0.5}, {-1 + c.size.x, 10 + c.size.y, 0.5 + c.size.z}};
    EXPECT_EQ(BoxMedianExtent(b), c.median) << c.size.x << " " << c.size.y << " " << c.size.z;
  }
}

}  // namespace
