/*
 * Checks the scalar helpers with small tables of inputs and expected results. Most rows sit on a
 * boundary: equal bounds, reversed bounds, a zero time step, the largest quotient that fits.
 * Comparisons are exact except for rate limiting and smoothing, whose single-precision results are
 * compared with a tolerance.
 */
#include "foundation/scalars.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/core/exceptions.h"

namespace {

TEST(ScalarsTest, FloatSign) {
  // 1e-45f becomes the smallest denormal, which must still count as positive.
  struct Case {
    float x;
    int32_t sign;
  } cases[] = {{-3, -1}, {2, 1}, {0.0f, 0}, {-0.0f, 0}, {1e-45f, 1}, {std::numeric_limits<float>::quiet_NaN(), -1}};
  for (const Case& c : cases) EXPECT_EQ(FloatSign(c.x), c.sign) << c.x;
}

TEST(ScalarsTest, ClampTestsMaxFirst) {
  // With the bounds 2 and 1, 0.5 is not above 1 but is below 2 and becomes 2, while 1.5 is above 1
  // and becomes 1.
  struct Case {
    double x, lo, hi, expected;
  } cases[] = {{5, 0, 1, 1}, {-5, 0, 1, 0}, {0.5, 0, 1, 0.5}, {1, 0, 1, 1}, {0.5, 2, 1, 2}, {1.5, 2, 1, 1}, {3, 2, 1, 1}};
  for (const Case& c : cases) {
    double d = c.x;
    Clamp(d, c.lo, c.hi);
    EXPECT_EQ(d, c.expected) << c.x << " in " << c.lo << ".." << c.hi;
    float f = static_cast<float>(c.x);
    Clamp(f, static_cast<float>(c.lo), static_cast<float>(c.hi));
    EXPECT_EQ(f, static_cast<float>(c.expected));
  }
}

TEST(ScalarsTest, InRangeTakesEitherBoundOrder) {
  struct Case {
    double a, b, x;
    bool in;
  } cases[] = {{5, 1, 3, true}, {1, 5, 3, true}, {1, 5, 5, true}, {5, 1, 1, true}, {1, 5, 6, false},
               {5, 1, 0.5, false}, {2, 2, 2, true}};
  for (const Case& c : cases) EXPECT_EQ(InRange(c.a, c.b, c.x), c.in) << c.a << " " << c.b << " " << c.x;
}

TEST(ScalarsTest, MoveTowardsLimitsRateThenValue) {
  // With dt = 0.25 the wanted rate is 40 per second; limited to 2 it gives a step of 0.5.
  struct Case {
    float current, target, maxValue, maxRate, dt, expected;
  } cases[] = {
      {0, 10, 5, 2, 1, 2},       // rate limited
      {0, 10, 1.5f, 2, 1, 1.5f}, // value limited
      {0, -10, 5, 2, 1, -2},
      {0, -10, 1, 2, 1, -1},
      {3, 3.5f, 5, 2, 1, 3.5f},  // within the rate: reaches the target
      {0, 10, 5, 2, 0.25f, 0.5f},
      {4, 9, 4, 2, 1, 4},        // already at the limit
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(MoveTowards(c.current, c.target, c.maxValue, c.maxRate, c.dt), c.expected)
        << c.current << " to " << c.target;
}

TEST(ScalarsTest, MoveTowardsWithoutTimeStepRaisesZeroDivide) {
  try {
    MoveTowards(0, 10, 5, 2, 0);
    FAIL() << "no error";
  } catch (const EZeroDivide& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
}

TEST(ScalarsTest, FilterStepCapsTheWeightAt09) {
  // For tau = 2 and dt = 0.5 the weight is 0.25, so 0.75·20 + 0.25·10 = 17.5. With tau = 0 the
  // sign of dt does not matter, as no division takes place.
  struct Case {
    float target, previous, tau, dt, expected;
  } cases[] = {
      {10, 0, 0.3f, 0.5f, 9},   // t = 1.67 is capped at 0.9
      {10, 0, 1, 0.1f, 1},
      {10, 20, 2, 0.5f, 17.5f},
      {10, 0, 0, 0.1f, 9},      // Tau = 0
      {10, 0, 0, 0, 9},
      {10, 0, 0, -0.1f, 9},
      {10, 4, 1, 0, 4},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(FilterStep(c.target, c.previous, c.tau, c.dt), c.expected) << c.tau << " " << c.dt;
}

TEST(ScalarsTest, DivModWord) {
  // 65535·3 + 2 is the largest dividend that 3 can divide without overflow.
  struct Case {
    uint32_t dividend;
    uint16_t divisor, quotient, remainder;
  } cases[] = {{100000, 7, 14285, 5}, {65535u * 3 + 2, 3, 65535, 2}, {0, 9, 0, 0}, {65535, 1, 65535, 0}};
  for (const Case& c : cases) {
    uint16_t q = 1, r = 1;
    DivModWord(c.dividend, c.divisor, q, r);
    EXPECT_EQ(q, c.quotient) << c.dividend;
    EXPECT_EQ(r, c.remainder) << c.dividend;
  }
  // The ones are markers: both must survive the two raising calls. 131072 / 2 is 65536, the first
  // quotient that no longer fits.
  uint16_t q = 1, r = 1;
  EXPECT_THROW(DivModWord(5, 0, q, r), EDivByZero);
  EXPECT_THROW(DivModWord(131072, 2, q, r), EIntOverflow);
  EXPECT_EQ(q, 1);
  EXPECT_EQ(r, 1);
}

}  // namespace
