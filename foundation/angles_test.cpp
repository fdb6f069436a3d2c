/*
 * Checks the angle helpers in single, double and Extended precision against constants, hand-worked
 * cases and the standard library. Normalization is tested first with chosen cases, then with a
 * sweep over the half-open interval, then with inputs too large to reduce. The arctangent tests
 * fix the results on the axes, where conventions differ, and the index tests fix how angles and
 * fractions are rounded and wrapped. Most tests loop over a local case table and stream the input
 * into the failure message.
 */
#include "foundation/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/core/exceptions.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kPiF = std::numbers::pi_v<float>;

TEST(AnglesTest, NormalizeAngleSingle) {
  // The count is the number of whole turns taken off, negative when turns are added: -4 pi - 1
  // with lower bound 0 needs three turns added, which gives 2 pi - 1 and a count of -3.
  struct Case {
    float a, lo, expected;
    int32_t turns;
  } cases[] = {
      {3 * kPiF / 2, -kPiF, -kPiF / 2, 1},
      {-kPiF, -kPiF, -kPiF, 0},                       // the lower bound stays
      {-0.1f, 0, static_cast<float>(2 * kPi - 0.1), -1},
      {static_cast<float>(4 * kPi + 1), 0, 1, 2},
      {static_cast<float>(-4 * kPi - 1), 0, static_cast<float>(2 * kPi - 1), -3},
      {1, 0, 1, 0},
      {static_cast<float>(2 * kPi) + 0.5f, 0, 0.5f, 1},
      {static_cast<float>(200 * kPi + 1), -kPiF, 1, 100},
  };
  for (const Case& c : cases) {
    float a = c.a;
    NormalizeAngle(a, c.lo);
    EXPECT_NEAR(a, c.expected, 2e-5) << c.a;
    float b = c.a;
    // No case expects 99, so a count that is never written fails the test.
    int32_t turns = 99;
    NormalizeAngleCount(b, turns, c.lo);
    // Exact equality: the counting and the plain form must give the same float, not just a close
    // one.
    EXPECT_EQ(b, a) << c.a;
    EXPECT_EQ(turns, c.turns) << c.a;
  }
}

TEST(AnglesTest, NormalizeAngleDouble) {
  struct Case {
    double a, lo, expected;
  } cases[] = {
      {3 * kPi / 2, -kPi, -kPi / 2}, {-kPi, -kPi, -kPi}, {-0.1, 0, 2 * kPi - 0.1},
      {4 * kPi + 1, 0, 1},           {-1e6, 0, std::fmod(-1e6, 2 * kPi) + 2 * kPi},
  };
  // For the last case std::fmod keeps the sign of -1e6, so its result is negative and one added
  // turn brings it into the range from 0 to 2 pi.
  for (const Case& c : cases) {
    double a = c.a;
    NormalizeAngle(a, c.lo);
    EXPECT_NEAR(a, c.expected, 1e-9) << c.a;
  }
}

TEST(AnglesTest, NormalizedAnglesLieInTheHalfOpenTurn) {
  for (float lo : {0.0f, -kPiF, 1.0f}) {
    for (int i = -4000; i <= 4000; ++i) {
      // The sweep covers about 24.6 turns each way, since 4000 * 0.0123 is 49.2 half turns.
      const float a0 = static_cast<float>(i) * 0.0123f * kPiF;
      float a = a0;
      int32_t turns;
      NormalizeAngleCount(a, turns, lo);
      // The bound is summed in Extended and rounded to float once. A reduced angle that rounds up
      // onto it fails the strict comparison below.
      const float hi = static_cast<float>(static_cast<Extended>(lo) + 2 * std::numbers::pi_v<Extended>);
      ASSERT_GE(a, lo) << a0;
      ASSERT_LT(a, hi) << a0;
      ASSERT_NEAR(a, a0 - turns * 2 * kPi, 2e-5) << a0;
      double d = a0;
      NormalizeAngle(d, static_cast<double>(lo));
      ASSERT_GE(d, lo) << a0;
      ASSERT_LT(d, lo + 2 * kPi) << a0;
    }
  }
}

TEST(AnglesTest, NormalizeAngleOfAHugeAngleRaisesInvalidOp) {
  // 1e30 and infinity have no usable turn count and must throw, while a quiet NaN must come back
  // as NaN without an exception.
  float a = 1e30f;
  EXPECT_THROW(NormalizeAngle(a, 0.0f), EInvalidOp);
  double d = std::numeric_limits<double>::infinity();
  EXPECT_THROW(NormalizeAngle(d, 0.0), EInvalidOp);
  double n = std::numeric_limits<double>::quiet_NaN();
  NormalizeAngle(n, 0.0);
  EXPECT_TRUE(std::isnan(n));
}

TEST(AnglesTest, SafeArcTan2FixesTheAxes) {
  // At (0, -1) the expected value is -pi for either sign of the zero, where std::atan2 gives +pi
  // for a positive zero. The origin is defined as -pi / 2.
  const Extended pi = kvmath::kPi;
  struct Case {
    double y, x;
    Extended expected;
  } cases[] = {
      {0, 0, -pi / 2}, {1, 0, pi / 2}, {-1, 0, -pi / 2}, {1, -0.0, pi / 2}, {0, -1, -pi},
      {-0.0, -1, -pi}, {0, 1, 0},      {1, 1, pi / 4},   {-1, -1, -3 * pi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(static_cast<double>(SafeArcTan2(c.y, c.x)), static_cast<double>(c.expected), 1e-15)
        << c.y << ", " << c.x;
    // The float overload is held to the same 1e-15, so it must not round its result to float.
    EXPECT_NEAR(static_cast<double>(SafeArcTan2(static_cast<float>(c.y), static_cast<float>(c.x))),
                static_cast<double>(c.expected), 1e-15);
    EXPECT_NEAR(static_cast<double>(SafeArcTan2(static_cast<Extended>(c.y), static_cast<Extended>(c.x))),
                static_cast<double>(c.expected), 1e-15);
  }
  EXPECT_EQ(SafeArcTan2(0.0, -1.0), -pi);
}

TEST(AnglesTest, Angle2DConventionsDifferOnTheNegativeXAxis) {
  // The single-precision point gives +pi here and the double one -pi, so this direction stays out
  // of the shared table below.
  EXPECT_NEAR(static_cast<double>(Angle2D(TCoord2D{-1, 0.0f})), kPi, 1e-15);
  EXPECT_NEAR(static_cast<double>(Angle2D(TCoord2DDbl{-1, 0.0})), -kPi, 1e-15);
  struct Case {
    double x, y, expected;
  } cases[] = {{0, 1, kPi / 2}, {0, -0.0, -kPi / 2}, {-0.0, 0, -kPi / 2}, {0, -2, -kPi / 2},
               {1, 1, kPi / 4}, {-1, -1, -3 * kPi / 4}, {2, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(static_cast<double>(Angle2D(TCoord2D{static_cast<float>(c.x), static_cast<float>(c.y)})),
                c.expected, 1e-15)
        << c.x << ", " << c.y;
    EXPECT_NEAR(static_cast<double>(Angle2D(TCoord2DDbl{c.x, c.y})), c.expected, 1e-15) << c.x << ", " << c.y;
  }
}

TEST(AnglesTest, ElevationAndAngleBetween2D) {
  // The horizontal length of (3, 4) is 5, equal to the height, hence 45 degrees.
  EXPECT_NEAR(ElevationAngle({3, 4, 5}), kPi / 4, 1e-7);
  EXPECT_NEAR(ElevationAngle({0, 0, 1}), kPi / 2, 1e-7);
  EXPECT_NEAR(ElevationAngle({0, 0, -1}), -kPi / 2, 1e-7);
  EXPECT_EQ(ElevationAngle({-2, 0, 0}), 0);

  // The angle runs counter-clockwise from the first vector to the second and is not negative: (0,
  // 1) to (1, 0) is 3 pi / 2, not -pi / 2.
  struct Case {
    float x1, y1, x2, y2;
    double expected;
  } cases[] = {{1, 0, 0, 1, kPi / 2}, {0, 1, 1, 0, 3 * kPi / 2}, {1, 1, 2, 2, 0}, {1, 0, -1, -0.0f, kPi},
               {0, -1, 0, 1, kPi}};
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(AngleBetween2D(c.x1, c.y1, c.x2, c.y2)), c.expected, 1e-15)
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

TEST(AnglesTest, TableIndices) {
  // A turn has 1024 steps, so -pi / 2 is step -256 and wraps to 768. The last two cases fix
  // rounding to nearest: -0.16 steps gives 0 and -1.63 gives -2, which wraps to 1022.
  struct Case {
    float angle;
    int32_t index;
  } angles[] = {{-kPiF / 2, 768}, {0, 0}, {kPiF / 2, 256}, {kPiF, 512}, {2 * kPiF, 0}, {-2 * kPiF, 0},
                {-0.001f, 0},     {-0.01f, 1022}};
  for (const Case& c : angles) EXPECT_EQ(AngleToIndex1024(c.angle), c.index) << c.angle;

  // Whole parts drop out, so 1.25 gives 0.25 * 2048 = 512. Halves round to even: 0.5 steps gives 0
  // and 1.5 gives 2.
  struct Fraction {
    float x;
    int32_t index;
  } fractions[] = {{1.25f, 512}, {-0.25f, 1536}, {0.5f / 2048, 0}, {1.5f / 2048, 2}, {1, 0}, {-3.0f, 0}};
  for (const Fraction& c : fractions) EXPECT_EQ(FractionToIndex2048(c.x), c.index) << c.x;
}

TEST(AnglesTest, SinCos) {
  for (double a : {0.0, 0.5, -1.25, kPi / 6, 3.0, 100.0}) {
    double s, c;
    SinCos(a, s, c);
    EXPECT_NEAR(s, std::sin(a), 1e-15) << a;
    EXPECT_NEAR(c, std::cos(a), 1e-15) << a;
    float sf, cf;
    SinCos(static_cast<float>(a), sf, cf);
    // The reference takes the narrowed angle too, so the error of rounding a to float does not
    // count against SinCos.
    EXPECT_NEAR(sf, std::sin(static_cast<float>(a)), 1e-7) << a;
    EXPECT_NEAR(cf, std::cos(static_cast<float>(a)), 1e-7) << a;
  }
}

}  // namespace
