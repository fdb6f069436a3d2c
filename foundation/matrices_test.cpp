/*
 * Checks the matrix builders, products, transforms and inverses against results worked out by hand
 * or through a second route, such as a full product or a single-point transform. Matrices are
 * widened to Double arrays and compared element by element. A tolerance of 0 is used where the
 * inputs make the arithmetic exact; otherwise it follows the rounding of the stored type. Several
 * cases reuse an input as the destination, and these overwrite it, so the order of calls within a
 * test matters.
 */
#include "foundation/matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/core/exceptions.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Rows = double[4][4];

// The record is an aggregate in row-major order, so the sixteen values are listed row by row.
TD3DMatrixDbl FromRows(const Rows& r) {
  return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
          r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

// Loading into Doubles lets one helper serve Single and Double matrices, since widening a Single
// is exact. A tol of 0 demands equal values but still accepts −0.0 for 0, which the negated sines
// can produce. A failure names the element as in the record, for example _34 for i = 2, j = 3.
template <class M>
void ExpectMatrixNear(const M& got, const Rows& expected, double tol, const std::string& what = "") {
  double g[4][4];
  kvmath::LoadMatrix(g, got);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(g[i][j], expected[i][j], tol) << what << " element _" << i + 1 << j + 1;
}

void ExpectIdentity(const TD3DMatrixDbl& m, double tol) {
  const Rows id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ExpectMatrixNear(m, id, tol);
}

void ExpectNear3(const TCoord3DDbl& got, double x, double y, double z, double tol) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
}

// The translation goes in the fourth row, as row vectors need.
TD3DMatrixDbl Translation(double x, double y, double z) {
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  m._41 = x, m._42 = y, m._43 = z;
  return m;
}

TEST(MatricesTest, RotationBuildersTurnTheAxesAsStated) {
  // 90°: sin 1, cos 0. X turns +y to +z, Y turns +z to +x, Z turns +x to +y.
  TD3DMatrixDbl rx, ry, rz;
  RotationXMatrix(rx, 1.0, 0.0);
  RotationYMatrix(ry, 1.0, 0.0);
  RotationZMatrix(rz, 1.0, 0.0);
  struct Case {
    const TD3DMatrixDbl* m;
    TCoord3DDbl in, out;
  } cases[] = {
      {&rx, {0, 1, 0}, {0, 0, 1}}, {&rx, {0, 0, 1}, {0, -1, 0}}, {&rx, {1, 0, 0}, {1, 0, 0}},
      {&ry, {0, 0, 1}, {1, 0, 0}}, {&ry, {1, 0, 0}, {0, 0, -1}}, {&ry, {0, 1, 0}, {0, 1, 0}},
      {&rz, {1, 0, 0}, {0, 1, 0}}, {&rz, {0, 1, 0}, {-1, 0, 0}}, {&rz, {0, 0, 1}, {0, 0, 1}},
  };
  // Sines and cosines of 0 and 1 keep each product exact, hence the tolerance of 0.
  for (const Case& c : cases) {
    TCoord3DDbl r;
    Multiply3(r, c.in, *c.m);
    ExpectNear3(r, c.out.x, c.out.y, c.out.z, 0);
  }
}

// The Double builders copy or negate the sine and cosine without arithmetic, so their elements
// must match exactly.
TEST(MatricesTest, RotationBuildersSetTheDocumentedElements) {
  const double s = 0.5, c = std::sqrt(3.0) / 2;  // 30°
  TD3DMatrixDbl m;
  RotationXMatrix(m, s, c);
  ExpectMatrixNear(m, Rows{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}, 0, "X");
  RotationYMatrix(m, s, c);
  ExpectMatrixNear(m, Rows{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}, 0, "Y");
  RotationZMatrix(m, s, c);
  ExpectMatrixNear(m, Rows{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0, "Z");
  TD3DMatrix f;
  RotationZMatrix(f, 0.5f, static_cast<float>(c));
  // 0.5 is exact in Single, but √3/2 is rounded by up to 3e-8, which 1e-7 covers.
  ExpectMatrixNear(f, Rows{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1e-7, "Z single");
}

// Checks the general axis formula against the Z builder, then against a rotation whose matrix is a
// pure permutation.
TEST(MatricesTest, RotationAxisMatrix) {
  const double s = std::sin(0.7), c = std::cos(0.7);
  TD3DMatrixDbl axis, z;
  RotationAxisMatrix(axis, {0, 0, 2.5}, s, c);  // the axis is normalised first
  RotationZMatrix(z, s, c);
  double expected[4][4];
  kvmath::LoadMatrix(expected, z);
  ExpectMatrixNear(axis, expected, 1e-15);

  // 120° about the diagonal cycles the axes: x to y, y to z, z to x.
  RotationAxisMatrix(axis, {1, 1, 1}, std::sqrt(3.0) / 2, -0.5);
  ExpectMatrixNear(axis, Rows{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}, 1e-15);
}

TEST(MatricesTest, MatrixMultiplyFullProductAndAliasing) {
  const TD3DMatrixDbl A = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  const TD3DMatrixDbl B = FromRows({{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}});
  // First row: 1·2 + 4·1 = 6, 2 + 4·2 = 10, 3 + 4·3 = 15 and 4·1 = 4. A's fourth column
  // contributes through B's fourth row, so a product that treated A as affine would fail here.
  const Rows AB = {{6, 10, 15, 4}, {18, 22, 31, 8}, {30, 34, 47, 12}, {42, 46, 63, 16}};
  TD3DMatrixDbl r;
  MatrixMultiply(r, A, B);
  ExpectMatrixNear(r, AB, 0, "separate");
  // Works on copies because the aliased calls overwrite an operand and A and B are needed again.
  TD3DMatrixDbl a = A;
  MatrixMultiply(a, a, B);
  ExpectMatrixNear(a, AB, 0, "Dst = A");
  TD3DMatrixDbl b = B;
  MatrixMultiply(b, A, b);
  ExpectMatrixNear(b, AB, 0, "Dst = B");
}

TEST(MatricesTest, ProductAppliesTheLeftMatrixFirst) {
  TD3DMatrixDbl rz, m;
  RotationZMatrix(rz, 1.0, 0.0);
  // Rotation first: (1, 0, 0) turns to (0, 1, 0), then moves to (5, 1, 0).
  MatrixMultiply(m, rz, Translation(5, 0, 0));
  TCoord3DDbl p;
  Multiply4Fast(p, TCoord3DDbl{1, 0, 0}, m);
  ExpectNear3(p, 5, 1, 0, 0);
  // Translation first: (1, 0, 0) moves to (6, 0, 0), then turns to (0, 6, 0).
  MatrixMultiply(m, Translation(5, 0, 0), rz);
  Multiply4Fast(p, TCoord3DDbl{1, 0, 0}, m);
  ExpectNear3(p, 0, 6, 0, 0);
}

TEST(MatricesTest, MultiplyAffineIgnoresTheFourthColumns) {
  TD3DMatrixDbl rz, ry;
  // 0.6 and 0.8 are a valid sine and cosine pair, as 0.36 + 0.64 = 1.
  RotationZMatrix(rz, 0.6, 0.8);
  RotationYMatrix(ry, -0.8, 0.6);
  TD3DMatrixDbl A = rz, B = ry;
  A._41 = 1, A._42 = 2, A._43 = 3;
  B._41 = -4, B._42 = 5, B._43 = 0.5;
  TD3DMatrixDbl full;
  // The reference must be taken while both fourth columns are still (0, 0, 0, 1); only then does
  // the full product equal the affine one.
  MatrixMultiply(full, A, B);
  double expected[4][4];
  kvmath::LoadMatrix(expected, full);

  // These values would change a full product. MultiplyAffine must return the earlier result all
  // the same.
  A._14 = 7, A._24 = -1, A._44 = 3;
  B._34 = 9, B._44 = 0;
  TD3DMatrixDbl r;
  MultiplyAffine(r, A, B);
  ExpectMatrixNear(r, expected, 1e-15);
  TD3DMatrixDbl aliased = A;
  MultiplyAffine(aliased, aliased, B);
  ExpectMatrixNear(aliased, expected, 1e-15, "Dst = A");

  // A and B still carry translations and altered fourth columns, none of which may reach the
  // result.
  MultiplyRotation(r, A, B);
  EXPECT_EQ(r._41, 0);
  EXPECT_EQ(r._42, 0);
  EXPECT_EQ(r._43, 0);
  EXPECT_EQ(r._14, 0);
  EXPECT_EQ(r._44, 1);
  TD3DMatrixDbl rot;
  // The rotations without translation give the reference; _13, for instance, is 0.8·0.8 = 0.64.
  MatrixMultiply(rot, rz, ry);
  EXPECT_NEAR(r._13, rot._13, 1e-15);
  EXPECT_NEAR(r._32, rot._32, 1e-15);
}

TEST(MatricesTest, PointTransformOverloadsAgree) {
  // Rotation by 90° about Z, then translation (1, 2, 3); the fourth column
  // is ignored by the fast form.
  TD3DMatrixDbl m;
  RotationZMatrix(m, 1.0, 0.0);
  m._41 = 1, m._42 = 2, m._43 = 3;
  // Dividing by w would use 1·5 + 9 = 14 and spoil the expected (1, 3, 3).
  m._14 = 5, m._44 = 9;
  TD3DMatrix ms;
  MatrixToSingle(ms, m);
  TD3DMatrixEx mx{};
  // The same rotation and translation set by hand, with the other elements left at 0.
  mx._12 = 1, mx._21 = -1, mx._33 = 1, mx._41 = 1, mx._42 = 2, mx._43 = 3;

  const TCoord3D s{1, 0, 0};
  const TCoord3DDbl d{1, 0, 0};
  const TCoord3DEx x{1, 0, 0};
  // Generic, so that one check takes all three destination precisions: (1, 0, 0) turns to (0, 1,
  // 0) and moves to (1, 3, 3).
  auto check = [](const auto& r, const char* what) {
    EXPECT_EQ(r.x, 1) << what;
    EXPECT_EQ(r.y, 3) << what;
    EXPECT_EQ(r.z, 3) << what;
  };
  TCoord3D rs;
  TCoord3DDbl rd;
  TCoord3DEx rx;
  // The labels give destination, source and matrix precision: S is Single, D Double and X
  // Extended. The comma operator finishes the transform before the check reads its result.
  Multiply4Fast(rs, s, ms), check(rs, "S S M");
  Multiply4Fast(rs, s, m), check(rs, "S S MD");
  Multiply4Fast(rs, d, m), check(rs, "S D MD");
  Multiply4Fast(rs, x, m), check(rs, "S X MD");
  Multiply4Fast(rd, s, m), check(rd, "D S MD");
  Multiply4Fast(rd, d, ms), check(rd, "D D M");
  Multiply4Fast(rd, d, m), check(rd, "D D MD");
  Multiply4Fast(rd, d, mx), check(rd, "D D MX");
  Multiply4Fast(rd, x, m), check(rd, "D X MD");
  Multiply4Fast(rx, s, m), check(rx, "X S MD");
  Multiply4Fast(rx, d, m), check(rx, "X D MD");
  Multiply4Fast(rx, x, m), check(rx, "X X MD");
  Multiply4Fast(rx, x, mx), check(rx, "X X MX");

  // Directions ignore the translation.
  Multiply3(rs, s, ms);
  EXPECT_EQ(rs.x, 0);
  EXPECT_EQ(rs.y, 1);
  EXPECT_EQ(rs.z, 0);
  Multiply3(rs, s, m);
  EXPECT_EQ(rs.y, 1);
  Multiply3(rd, d, ms);
  EXPECT_EQ(rd.y, 1);
  Multiply3(rd, d, m);
  EXPECT_EQ(rd.x, 0);
}

TEST(MatricesTest, PointTransformSumsInTheStoredPrecision) {
  // 2^53 + 1 − 2^53 is 1 in Extended but 0 when summed in Double: an
  // Extended result is summed in Extended, a Double one in Double.
  TD3DMatrixDbl m{};
  // Only the x sum is of interest, and its order matters: _11 and _21 are added first. In Double
  // 2^53 + 1 is a tie that rounds to the even 2^53, so the 1 is lost before _31 cancels the rest.
  m._11 = 9007199254740992.0, m._21 = 1, m._31 = -9007199254740992.0;
  TCoord3DEx e;
  // The source is Double here, so it is the destination's type that selects the intermediate.
  Multiply4Fast(e, TCoord3DDbl{1, 1, 1}, m);
  EXPECT_EQ(e.x, 1);
  Multiply4Fast(e, TCoord3DEx{1, 1, 1}, m);
  EXPECT_EQ(e.x, 1);
  TCoord3DDbl r;
  Multiply4Fast(r, TCoord3DDbl{1, 1, 1}, m);
  EXPECT_EQ(r.x, 0);
  TCoord3DDbl a[1] = {{1, 1, 1}};
  // The array form goes through its own kernel and must sum in the same precision as the
  // single-point form.
  Multiply4FastArray(1, a, a, m);
  EXPECT_EQ(a[0].x, 0);
}

TEST(MatricesTest, ArrayTransformsMatchTheSingleTransformsInPlace) {
  TD3DMatrixDbl m;
  RotationAxisMatrix(m, {1, 2, 3}, std::sin(1.1), std::cos(1.1));
  m._41 = -2, m._42 = 0.5, m._43 = 10;
  TCoord3D pts[4] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {-1, 4, 2.5f}};
  TCoord3D expected[4];
  TCoord3DDbl wide[4], expectedWide[4];
  // The references are taken before pts is transformed in place below.
  for (int i = 0; i < 4; ++i) {
    Multiply4Fast(expected[i], pts[i], m);
    Multiply4Fast(expectedWide[i], pts[i], m);
  }
  // Has to precede the in-place call, which replaces the points this one reads.
  Multiply4FastArray(4, wide, pts, m);
  Multiply4FastArray(4, pts, pts, m);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(IsEqual(pts[i], expected[i])) << i;
    EXPECT_TRUE(IsEqual(wide[i], expectedWide[i])) << i;
  }
  Multiply4FastArray(4, wide, wide, m);
  // Counts of 0 and −1 start the descending loop at −1 and −2, so no element is touched.
  Multiply4FastArray(0, wide, wide, m);
  Multiply4FastArray(-1, wide, wide, m);

  TD3DMatrixDbl half;
  IdentityMatrix(half);
  // w is 2 for every point, so the projective form halves the coordinates.
  half._44 = 2;
  TCoord3DDbl p[2] = {{1, 2, 3}, {4, 6, 8}};
  Multiply4Array(2, p, p, half);
  ExpectNear3(p[0], 0.5, 1, 1.5, 0);
  ExpectNear3(p[1], 2, 3, 4, 0);
  TCoord3D q[1] = {{1, 2, 3}};
  Multiply4Array(1, q, q, half);
  EXPECT_EQ(q[0].z, 1.5f);
}

TEST(MatricesTest, Multiply4DividesByW) {
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  m._44 = 2;
  TCoord3DDbl r;
  Multiply4(r, TCoord3DDbl{1, 2, 3}, m);
  ExpectNear3(r, 0.5, 1, 1.5, 0);
  TCoord3D s;
  m._14 = 1, m._44 = 0;  // w = x
  Multiply4(s, TCoord3D{4, 2, 1}, m);
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.y, 0.5f);
  EXPECT_EQ(s.z, 0.25f);
  // w = 0: masked exceptions give infinities, no trap.
  Multiply4(s, TCoord3D{0, 2, 1}, m);
  EXPECT_TRUE(std::isinf(s.y));
}

// The inverse has to undo the translation in the turned frame: (5, 0, 0) maps to (0, −5, 0) under
// the inverse rotation, and the fourth row (0, 5, 0) brings it back to the origin.
TEST(MatricesTest, InvertAffineOfRotationThenTranslation) {
  TD3DMatrixDbl m;
  RotationZMatrix(m, 1.0, 0.0);
  m._41 = 5;
  m._14 = 3, m._24 = -2, m._34 = 1, m._44 = 7;  // not read
  const Rows expected = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 5, 0, 1}};
  TD3DMatrixDbl inv;
  InvertAffine(inv, m);
  ExpectMatrixNear(inv, expected, 1e-15);
  TD3DMatrix ms, invs;
  MatrixToSingle(ms, m);
  InvertAffine(invs, ms);
  ExpectMatrixNear(invs, expected, 1e-7, "single");
  // Comes last because it replaces m, from which the Single matrix was made.
  InvertAffine(m, m);
  ExpectMatrixNear(m, expected, 1e-15, "Dst = M");
}

TEST(MatricesTest, InvertAffineOfAScaledRotationGivesTheIdentityProduct) {
  TD3DMatrixDbl r, m;
  RotationAxisMatrix(r, {0.3, -1, 2}, std::sin(2.0), std::cos(2.0));
  TD3DMatrixDbl scale{};
  // Unequal factors and a determinant of 2·0.5·(−3) = −3 make the inverse differ from the
  // transpose and test a mirrored matrix.
  scale._11 = 2, scale._22 = 0.5, scale._33 = -3, scale._44 = 1;
  MatrixMultiply(m, scale, r);
  // Set after the product, so the translation is neither scaled nor rotated.
  m._41 = 12, m._42 = -7, m._43 = 0.25;
  TD3DMatrixDbl inv, p;
  InvertAffine(inv, m);
  // Both orders are multiplied out in full, which also covers the translation row and the fourth
  // column.
  MatrixMultiply(p, m, inv);
  ExpectIdentity(p, 1e-14);
  MatrixMultiply(p, inv, m);
  ExpectIdentity(p, 1e-14);
}

TEST(MatricesTest, PerspectiveMatrixElements) {
  TD3DMatrixDbl m;
  PerspectiveMatrix(m, 800, 600, static_cast<float>(kPi / 2), 1, 1001);
  // cot 45° = 1 gives _22, 600/800 = 0.75 gives _11, and 1001/1000 = 1.001 gives _33 and, negated,
  // _43. The tolerance allows for π/2 being rounded to Single.
  const Rows expected = {{0.75, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.001, 1}, {0, 0, -1.001, 0}};
  ExpectMatrixNear(m, expected, 1e-7);
  // Depth maps ZNear to 0 and ZFar to 1.
  TCoord3DDbl p;
  Multiply4(p, TCoord3DDbl{0, 0, 1}, m);
  EXPECT_NEAR(p.z, 0, 1e-12);
  // w is 1001, so the depth is (1001·1.001 − 1.001)/1001 = 1 and x is 0.75·3/1001.
  Multiply4(p, TCoord3DDbl{3, 0, 1001}, m);
  EXPECT_NEAR(p.z, 1, 1e-12);
  EXPECT_NEAR(p.x, 0.75 * 3 / 1001, 1e-9);
}

TEST(MatricesTest, InvertPerspectiveUndoesThePerspective) {
  TD3DMatrixDbl m, inv, p;
  PerspectiveMatrix(m, 640, 480, static_cast<float>(kPi / 2), 1, 101);
  InvertPerspective(inv, m);
  // Needs the full product, because a projection's fourth column is not (0, 0, 0, 1).
  MatrixMultiply(p, inv, m);
  ExpectIdentity(p, 1e-14);
  MatrixMultiply(p, m, inv);
  ExpectIdentity(p, 1e-14);
}

// The axes of the expected view stand in the columns and the negated eye distances in the fourth
// row. Lengths of Dir and Up other than 1 must not show in the result.
TEST(MatricesTest, ViewMatrixCases) {
  struct Case {
    const char* what;
    TCoord3D eye, dir, up;
    Rows expected;
  } cases[] = {
      {"looking along +z", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"moved eye", {1, 2, 3}, {0, 0, 5}, {0, 2, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}}},
      // Up along the view direction, the Y axis too: the Z axis stands in.
      {"up unusable", {0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
      // Up along the view direction, the Y axis is usable.
      {"up along z", {0, 0, 0}, {0, 0, -1}, {0, 0, 3}, {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}},
      // Up not perpendicular to Dir: only its perpendicular part counts.
      {"tilted up", {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    TD3DMatrix m;
    KvMatrixCreateViewMatrix(m, c.eye, c.dir, c.up);
    ExpectMatrixNear(m, c.expected, 1e-7, c.what);
  }
}

// Uses a diagonal view direction and probes one axis at a time, with points offset from the eye
// along Z, Y and X.
TEST(MatricesTest, ViewMatrixMapsEyeToOriginAndTheViewDirectionToZ) {
  TD3DMatrix m;
  KvMatrixCreateViewMatrix(m, {1, 2, 3}, {1, 1, 0}, {0, 0, 1});
  TD3DMatrixDbl md;
  MatrixToDbl(md, m);
  TCoord3DDbl p;
  Multiply4Fast(p, TCoord3DDbl{1, 2, 3}, md);
  ExpectNear3(p, 0, 0, 0, 1e-6);
  // The offset from the eye is (1, 1, 0), which lies along Dir and has length √2.
  Multiply4Fast(p, TCoord3DDbl{2, 3, 3}, md);
  ExpectNear3(p, 0, 0, std::sqrt(2.0), 1e-6);
  // The offset (0, 0, 2) lies along Up and so appears as y = 2.
  Multiply4Fast(p, TCoord3DDbl{1, 2, 5}, md);
  ExpectNear3(p, 0, 2, 0, 1e-6);
  // X = Y × Z with Y = up and Z = (1, 1, 0)/√2 is (−1, 1, 0)/√2.
  Multiply4Fast(p, TCoord3DDbl{0, 3, 3}, md);
  ExpectNear3(p, std::sqrt(2.0), 0, 0, 1e-6);
}

}  // namespace
