/*
 * Checks the quaternion functions against results worked out another way: a rotation matrix built
 * directly from axis and angle, a plain matrix product, and the heading that +x takes after a turn
 * about z. Quaternions are mostly compared through the matrices or headings they produce, because
 * q and −q have different components but rotate alike. The helpers in the unnamed namespace supply
 * the references, and a shared table of axis-angle pairs drives both directions of the matrix
 * conversion.
 */
#include "platform/graphics/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Radians in one degree: multiplying by it converts to radians, dividing converts back, as in
// HeadingDeg.
constexpr double kDeg = std::numbers::pi / 180;

struct Vec {
  double x, y, z;
};

// Row vector times the upper 3×3 part.
Vec Apply(const D3DMATRIX& M, Vec v) {
  return {v.x * M._11 + v.y * M._21 + v.z * M._31, v.x * M._12 + v.y * M._22 + v.z * M._32,
          v.x * M._13 + v.y * M._23 + v.z * M._33};
}

// The rotation by Rodrigues' formula, written for row vectors
// (v' = v·cos a + (u × v)·sin a + u (u·v)(1 − cos a) with a left-handed
// sense: the transposed column form).
D3DMATRIX Rodrigues(Vec u, double angle) {
  // The formula holds for a unit axis only, so u is scaled first; table axes such as (1, 2, 3) and
  // (0, 0, 5) rely on this. A zero axis would divide by zero here.
  const double len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / len, u.y / len, u.z / len};
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Column form R, then M = Rᵀ.
  const double r[3][3] = {{c + u.x * u.x * t, u.x * u.y * t - u.z * s, u.x * u.z * t + u.y * s},
                          {u.y * u.x * t + u.z * s, c + u.y * u.y * t, u.y * u.z * t - u.x * s},
                          {u.z * u.x * t - u.y * s, u.z * u.y * t + u.x * s, c + u.z * u.z * t}};
  D3DMATRIX m = IdentityMatrix();
  // Reading r[j][i] does the transposition. The fourth row and column keep their identity values.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<float>(r[j][i]);
  return m;
}

// Compares all sixteen elements, translation row included. The message numbers rows and columns
// from 1, so "element 12" is the field _12.
void ExpectMatrixNear(const D3DMATRIX& a, const D3DMATRIX& b, double tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i + 1 << j + 1;
}

D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
  // Must start at zero, since the loop accumulates into each element.
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The heading of the rotated +x axis for a rotation about z, degrees.
double HeadingDeg(const TQuaternion& q) {
  D3DMATRIX m;
  MatrixRotationQuaternion(m, q);
  const Vec x = Apply(m, {1, 0, 0});
  // atan2 answers in −180..180, so a turn of 270° reads as −90.
  return std::atan2(x.y, x.x) / kDeg;
}

TQuaternion AboutZ(double degrees) {
  TQuaternion q;
  QuaternionRotationAxis(q, {0, 0, 1}, static_cast<float>(degrees * kDeg));
  return q;
}

struct AxisAngle {
  Vec Axis;
  double Degrees;
};

// The half turns about x, y and z give a trace of −1 and a different largest component each time.
// The 250° entry has a negative half-angle cosine, and the last one pairs a zero angle with an
// axis of length 5.
const AxisAngle kRotations[] = {
    {{0, 0, 1}, 90},   {{1, 0, 0}, 30},   {{0, 1, 0}, -60}, {{1, 2, 3}, 123}, {{0, 0, 1}, 180},
    {{1, 0, 0}, 180},  {{0, 1, 0}, 180},  {{1, 1, 0}, 179}, {{-2, 1, 5}, 250}, {{0, 0, 5}, 0},
};

}  // namespace

TEST(QuaternionTest, AxisAngleGivesHalfAngleComponents) {
  TQuaternion q;
  // The axis has length 2 on purpose: the result must still be sin 45° and cos 45°, both √0.5,
  // with no trace of the axis length.
  QuaternionRotationAxis(q, {0, 0, 2}, static_cast<float>(std::numbers::pi / 2));
  EXPECT_NEAR(q.x, 0, 1e-7);
  EXPECT_NEAR(q.y, 0, 1e-7);
  EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-7);
  EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-7);
}

TEST(QuaternionTest, PositiveAngleAboutZTurnsXTowardsY) {
  D3DMATRIX m;
  MatrixRotationQuaternion(m, AboutZ(90));
  const Vec v = Apply(m, {1, 0, 0});
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 1, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
  // Exact comparison works because the conversion leaves these elements as IdentityMatrix set
  // them.
  EXPECT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._41, 0.0f);
}

TEST(QuaternionTest, MatrixMatchesRodriguesFormula) {
  for (const AxisAngle& r : kRotations) {
    SCOPED_TRACE(r.Degrees);
    TQuaternion q;
    QuaternionRotationAxis(q, {float(r.Axis.x), float(r.Axis.y), float(r.Axis.z)}, float(r.Degrees * kDeg));
    D3DMATRIX m;
    MatrixRotationQuaternion(m, q);
    ExpectMatrixNear(m, Rodrigues(r.Axis, r.Degrees * kDeg), 2e-6);
  }
}

TEST(QuaternionTest, FromMatrixRecoversTheRotation) {
  // Includes the half turns, where the trace is −1 and the other branches
  // of the conversion must be taken.
  for (const AxisAngle& r : kRotations) {
    SCOPED_TRACE(r.Degrees);
    const D3DMATRIX m = Rodrigues(r.Axis, r.Degrees * kDeg);
    TQuaternion q;
    QuaternionRotationMatrix(q, m);
    // For 250° the half-angle form has w = cos 125° < 0; the conversion must return the
    // opposite-signed quaternion of the same rotation.
    EXPECT_GE(q.w, 0.0f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-6);
    D3DMATRIX back;
    MatrixRotationQuaternion(back, q);
    ExpectMatrixNear(back, m, 2e-6);
  }
}

TEST(QuaternionTest, MultiplyAppliesFirstThenSecond) {
  TQuaternion a, b, ab;
  QuaternionRotationAxis(a, {1, 0, 0}, 0.7f);
  QuaternionRotationAxis(b, {0, 1, 1}, -1.3f);
  QuaternionMultiply(ab, a, b);
  D3DMATRIX ma, mb, mab;
  MatrixRotationQuaternion(ma, a);
  MatrixRotationQuaternion(mb, b);
  MatrixRotationQuaternion(mab, ab);
  // With row vectors, v·Ma·Mb applies a first, so the product is taken in the same order as the
  // quaternion arguments.
  ExpectMatrixNear(mab, Product(ma, mb), 2e-6);
  // Rotations about different axes do not commute.
  TQuaternion ba;
  QuaternionMultiply(ba, b, a);
  EXPECT_GT(QuaternionAngleBetween(ab, ba), 0.1);
}

TEST(QuaternionTest, MultiplyMayWriteIntoAnOperand) {
  TQuaternion a = AboutZ(30), b = AboutZ(45);
  // Output and first operand are the same object, so the function has to read both operands before
  // it stores anything; 30° + 45° must give 75°.
  QuaternionMultiply(a, a, b);
  EXPECT_NEAR(HeadingDeg(a), 75, 1e-4);
}

TEST(QuaternionTest, SlerpTakesTheShortArc) {
  struct Case {
    double From, To, T, Heading;
  };
  // Headings of +x after the rotation, degrees; 0° to 270° is 90° the
  // short way round (through −45°), 10° to 200° is 170° backwards.
  const Case cases[] = {
      {0, 90, 0.5, 45},    {0, 270, 0.5, -45},  {0, 270, 0.25, -22.5}, {10, 200, 0.5, -75},
      {0, 90, 0, 0},       {0, 90, 1, 90},      {-170, 170, 0.5, 180}, {30, 30, 0.5, 30},
      {0, 359.9, 0.5, -0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " -> " << c.To << " at " << c.T);
    TQuaternion q;
    QuaternionSlerp(q, AboutZ(c.From), AboutZ(c.To), static_cast<float>(c.T));
    double h = HeadingDeg(q);
    // 180 and −180 are the same heading, and rounding decides which one atan2 returns. The −170°
    // to 170° case crosses there, so the negative form is shifted by 360.
    if (c.Heading == 180 && h < 0) h += 360;
    EXPECT_NEAR(h, c.Heading, 2e-4);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-6);
  }
}

TEST(QuaternionTest, SlerpRunsAtConstantAngularSpeed) {
  TQuaternion a, b;
  QuaternionRotationAxis(a, {1, 1, 0}, 0.2f);
  QuaternionRotationAxis(b, {0, 1, 3}, 2.9f);
  const double total = QuaternionAngleBetween(a, b);
  for (float t : {0.1f, 0.3f, 0.5f, 0.9f}) {
    TQuaternion q;
    QuaternionSlerp(q, a, b, t);
    // At fraction t the rotation must have covered t of the total angle; a normalised linear blend
    // would drift from this between the ends and the middle.
    EXPECT_NEAR(QuaternionAngleBetween(a, q), t * total, 1e-5) << t;
  }
}

TEST(QuaternionTest, DegenerateInputsGiveTheIdentity) {
  TQuaternion q;
  QuaternionRotationAxis(q, {0, 0, 0}, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  QuaternionNormalize(q, {0, 0, 0, 0});
  EXPECT_EQ(q.w, 1.0f);
  D3DMATRIX m;
  MatrixRotationQuaternion(m, {0, 0, 0, 0});
  // A tolerance of 0 is possible because the identity quaternion makes each product term exactly
  // zero.
  ExpectMatrixNear(m, IdentityMatrix(), 0);
  // The length is 5, so the components become 3/5 and 4/5.
  QuaternionNormalize(q, {0, 3, 0, 4});
  EXPECT_NEAR(q.y, 0.6, 1e-7);
  EXPECT_NEAR(q.w, 0.8, 1e-7);
}
