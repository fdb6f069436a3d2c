// The replay interpolators: the three modes against polynomials they must
// reproduce, angles through ±π, the ends, and the on/off interpolator.
#include "boat/interpolators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

struct TModeCase {
  uint8_t Mode;
  // Offset of the times, s: the segments must not lose digits far from 0.
  double T0;
  // The polynomial the mode reproduces exactly: a + b τ + c τ² + d τ³.
  double A, B, C, D;
};

class ModeExactness : public testing::TestWithParam<TModeCase> {};

TEST_P(ModeExactness, ReproducesItsPolynomialAnywhereInTime) {
  const TModeCase& m = GetParam();
  TValueInterpolator f;
  f.SetMode(m.Mode);
  auto p = [&](double tau) { return m.A + tau * (m.B + tau * (m.C + tau * m.D)); };
  // Uneven spacing, as a recording with a dropped sample has.
  const double times[] = {0, 0.5, 1.0, 2.0, 2.5, 3.0, 3.5};
  for (double t : times) f.AddValue(m.T0 + t, p(t));
  for (double t = 0; t <= 3.5; t += 0.125) EXPECT_NEAR(f.GetValue(m.T0 + t), p(t), 1e-6) << "t = " << t;
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeExactness,
                         testing::Values(TModeCase{0, 0, 2, -3, 0, 0}, TModeCase{0, 1e5, 2, -3, 0, 0},
                                         TModeCase{1, 0, 1, 2, -0.5, 0}, TModeCase{1, 1e5, 1, 2, -0.5, 0},
                                         TModeCase{1, 3.6e4, 5000, 6, 0.1, 0}, TModeCase{2, 0, 1, 2, -0.5, 0.25},
                                         TModeCase{2, 1e5, 1, 2, -0.5, 0.25}));

TEST(ValueInterpolator, BlendedModeFollowsACircleCloserThanAChord) {
  // x = R cos(ω t) sampled every 0.5 s: the chord is off by R (1 − cos(ω h / 2))
  // ≈ 19 mm mid-segment, the blended parabolas by well under 1 mm.
  const double R = 60, w = 0.1;
  TValueInterpolator blended, linear;
  linear.SetMode(0);
  for (int i = 0; i <= 40; ++i) {
    blended.AddValue(1e5 + i * 0.5, R * std::cos(w * i * 0.5));
    linear.AddValue(1e5 + i * 0.5, R * std::cos(w * i * 0.5));
  }
  double worstBlended = 0, worstLinear = 0;
  for (double t = 1.0; t < 19; t += 0.05) {
    worstBlended = std::max(worstBlended, std::fabs(blended.GetValue(1e5 + t) - R * std::cos(w * t)));
    worstLinear = std::max(worstLinear, std::fabs(linear.GetValue(1e5 + t) - R * std::cos(w * t)));
  }
  EXPECT_LT(worstBlended, 1e-3);
  EXPECT_GT(worstLinear, 1e-2);
}

TEST(ValueInterpolator, EndsSinglePointAndNoPoint) {
  TValueInterpolator f;
  EXPECT_EQ(f.GetValue(5), 0);
  f.AddValue(10, 4);
  for (double t : {-1e9, 10.0, 11.0, 1e9}) EXPECT_EQ(f.GetValue(t), 4);
  f.AddValue(20, 8);
  f.AddValue(30, 2);
  EXPECT_EQ(f.GetValue(9), 4);
  EXPECT_EQ(f.GetValue(20), 8);
  EXPECT_EQ(f.GetValue(31), 2);
}

TEST(ValueInterpolator, RefusesRepeatedTimesAndNumbersThatAreNotFinite) {
  TValueInterpolator f;
  f.AddValue(1, 1);
  try {
    f.AddValue(1, 2);
    FAIL() << "a repeated time was taken";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate control point.");
  }
  EXPECT_THROW(f.AddValue(2, NAN), EConvertError);
  EXPECT_THROW(f.AddValue(INFINITY, 1), EConvertError);
  EXPECT_EQ(f.GetPointCount(), 1);
  EXPECT_EQ(f.GetValue(1), 1);
}

TEST(ValueInterpolator, AnglesTakeTheShorterWayRound) {
  for (uint8_t mode : {0, 1, 2}) {
    TValueInterpolator heading(true);
    heading.SetMode(mode);
    heading.AddValue(0, 3.0);
    heading.AddValue(1, -3.0);
    // Half way: π, answered as −π.
    EXPECT_NEAR(std::fabs(heading.GetValue(0.5)), kPi, 1e-9) << int(mode);
    EXPECT_NEAR(heading.GetValue(0.25), 3.0 + 0.25 * (2 * kPi - 6), 1e-9) << int(mode);
    EXPECT_NEAR(heading.GetValue(0.75), -3.0 - 0.25 * (2 * kPi - 6), 1e-9) << int(mode);
  }
  // A heading turning steadily through many turns.
  TValueInterpolator turning(true);
  for (int i = 0; i <= 100; ++i) turning.AddValue(i, 0.9 * i);
  for (double t = 0.25; t < 100; t += 1.0) {
    const double want = std::remainder(0.9 * t, 2 * kPi);
    EXPECT_NEAR(std::remainder(turning.GetValue(t) - want, 2 * kPi), 0, 1e-9) << t;
    EXPECT_GE(turning.GetValue(t), -kPi);
    EXPECT_LT(turning.GetValue(t), kPi);
  }
}

TEST(ValueInterpolator, PointsAddedOutOfOrderAndModeChangesRefit) {
  TValueInterpolator f;
  for (double t : {4.0, 0.0, 2.0, 1.0, 3.0}) f.AddValue(t, t * t);
  EXPECT_NEAR(f.GetValue(2.5), 6.25, 1e-12);
  f.SetMode(0);
  EXPECT_NEAR(f.GetValue(2.5), 6.5, 1e-12);
  f.SetMode(7);
  EXPECT_EQ(f.Mode(), 0);
}

TEST(BoolInterpolator, HoldsTheLastStateBeforeTheTime) {
  TBoolInterpolator f;
  EXPECT_FALSE(f.GetValue(0));
  f.AddValue(10, true);
  f.AddValue(20, false);
  EXPECT_FALSE(f.GetValue(10));
  EXPECT_TRUE(f.GetValue(15));
  EXPECT_FALSE(f.GetValue(20));
  EXPECT_FALSE(f.GetValue(25));
  f.AddValue(30, true);
  EXPECT_FALSE(f.GetValue(20));
  EXPECT_FALSE(f.GetValue(25));
  EXPECT_TRUE(f.GetValue(31));
  EXPECT_THROW(f.AddValue(20, true), EListError);
}

}  // namespace
