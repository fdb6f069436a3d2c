/*
 * Checks the float to integer conversions against tables of exact results, chosen around ties,
 * signed zeros, whole numbers and the ends of the integer ranges. The tests share nothing but two
 * constants and can run in any order. Inputs that must be refused are gathered in the last test,
 * which compares the error message as well as the type.
 */
#include "foundation/rounding.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/core/exceptions.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RoundingTest, FastRoundIsNearestEven) {
  // 0.49999997f is the largest float below 0.5; adding 0.5 to it in single precision would already
  // give 1.
  struct Case {
    float x;
    int32_t expected;
  } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {0.49999997f, 0}, {2.6f, 3}, {-0.5f, 0},
               {1e9f, 1000000000}, {-2147483648.0f, -2147483647 - 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(FastRound(c.x), c.expected) << c.x;
    EXPECT_EQ(FastRound(static_cast<Extended>(c.x)), c.expected) << c.x;
  }
  // The range check sees the rounded value, so 2147483647.4 still fits.
  EXPECT_EQ(FastRound(2147483647.4L), 2147483647);
  // Narrowed to float first, this argument would become exactly 0.5 and give 0.
  EXPECT_EQ(FastRound(0.5 + 1e-12), 1);
}

TEST(RoundingTest, RoundHalfUpBreaksTiesTowardsPlusInfinity) {
  // −3.5 rounds to −4 first; the difference of 0.5 then adds 1 and gives −3. 3.5 rounds to 4, a
  // difference of −0.5, and stays.
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {{2.5, 3}, {-2.5, -2}, {-3.5, -3}, {3.5, 4}, {0.5, 1}, {-0.5, 0}, {2.4999999, 2}, {-2.6, -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfUp(c.x), c.expected) << c.x;
    EXPECT_EQ(RoundHalfUp(static_cast<Extended>(c.x)), c.expected) << c.x;
  }
}

TEST(RoundingTest, FastTruncTowardsZero) {
  // 3.0 needs the correction: 2.5 rounds to 2, which is 1 short. 16777216 − 0.5 has no float
  // representation, so the subtraction must be done in Extended.
  struct Case {
    float x;
    int32_t expected;
  } cases[] = {{3.0f, 3}, {2.999f, 2}, {-2.7f, -2}, {-0.0f, 0}, {0.5f, 0}, {1.5f, 1},
               {2.5f, 2}, {-3.0f, -3}, {0.99999994f, 0}, {16777216.0f, 16777216}};
  for (const Case& c : cases) EXPECT_EQ(FastTrunc(c.x), c.expected) << c.x;
}

TEST(RoundingTest, TruncFracSingleKeepsTheSign) {
  struct Case {
    float x;
    int32_t i;
    float f;
  } cases[] = {{-2.75f, -2, -0.75f}, {2.75f, 2, 0.75f}, {3.0f, 3, 0}, {-4.0f, -4, 0}, {0.25f, 0, 0.25f}};
  for (const Case& c : cases) {
    // 99 is no expected result, so an output left unwritten shows up.
    int32_t i = 99;
    float f = 99;
    TruncFrac(c.x, i, f);
    EXPECT_EQ(i, c.i) << c.x;
    EXPECT_EQ(f, c.f) << c.x;
  }
}

TEST(RoundingTest, TruncFracDoubleKeepsTheLow32Bits) {
  // 4294967298.5 is 2^32 + 2.5, so the low 32 bits hold 2.
  struct Case {
    double x;
    int32_t i;
    double f;
  } cases[] = {{-2.75, -2, -0.75}, {7.5, 7, 0.5}, {4294967298.5, 2, 0.5}, {-1e-300, 0, -1e-300}};
  for (const Case& c : cases) {
    int32_t i = 99;
    double f = 99;
    TruncFrac(c.x, i, f);
    EXPECT_EQ(i, c.i) << c.x;
    EXPECT_EQ(f, c.f) << c.x;
  }
}

TEST(RoundingTest, TruncInt64) {
  EXPECT_EQ(TruncInt64(-2.9), -2);
  EXPECT_EQ(TruncInt64(1e18 + 0.0), 1000000000000000000LL);
  // −2^63 is the inclusive lower end of the range.
  EXPECT_EQ(TruncInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(RoundingTest, RoundAwayFromZeroIsTheCeilingOfTheMagnitude) {
  // 3.0 becomes 3.5, rounds to 4 and is corrected to 3.
  struct Case {
    float x;
    int32_t expected;
  } cases[] = {{2.3f, 3}, {3.0f, 3}, {-2.3f, -3}, {2.5f, 3}, {0.0f, 0}, {-0.0f, 0}, {0.01f, 1}, {-7.0f, -7}};
  for (const Case& c : cases) EXPECT_EQ(RoundAwayFromZero(c.x), c.expected) << c.x;
}

TEST(RoundingTest, FastFracKeepsTheSign) {
  // 1e20 is accepted because the whole part stays an Extended and never becomes an integer.
  struct Case {
    double x, expected;
  } cases[] = {{5.0, 0}, {5.25, 0.25}, {-2.75, -0.75}, {0.5, 0.5}, {-0.0, 0}, {1e20, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FastFrac(c.x), c.expected) << c.x;
    EXPECT_EQ(FastFrac(static_cast<float>(c.x)), static_cast<float>(c.expected)) << c.x;
  }
  EXPECT_TRUE(std::isnan(FastFrac(kNaN)));
}

TEST(RoundingTest, ConversionsOutOfRangeRaiseInvalidOp) {
  const auto expectInvalid = [](auto&& f, const char* what) {
    try {
      f();
      ADD_FAILURE() << what << " did not raise";
    } catch (const EInvalidOp& e) {
      EXPECT_EQ(e.Message(), "Invalid floating point operation") << what;
    }
  };
  expectInvalid([] { FastRound(3e9f); }, "FastRound 3e9");
  expectInvalid([] { FastRound(kNaN); }, "FastRound NaN");
  expectInvalid([] { FastRound(static_cast<Extended>(-kInf)); }, "FastRound -inf");
  // The tie goes to the even 2^31, one above the largest Integer.
  expectInvalid([] { FastRound(2147483647.5L); }, "FastRound 2^31 - 0.5");
  expectInvalid([] { RoundHalfUp(2147483647.5); }, "RoundHalfUp 2^31 - 0.5");
  expectInvalid([] { FastTrunc(kInf); }, "FastTrunc inf");
  expectInvalid([] { FastTrunc(-3e9f); }, "FastTrunc -3e9");
  expectInvalid([] { RoundAwayFromZero(kNaN); }, "RoundAwayFromZero NaN");
  expectInvalid([] { TruncInt64(1e19); }, "TruncInt64 1e19");
  expectInvalid([] { TruncInt64(std::numeric_limits<double>::quiet_NaN()); }, "TruncInt64 NaN");
  expectInvalid([] { FastFrac(kInf); }, "FastFrac inf");
  expectInvalid([] {
    int32_t i;
    float f;
    TruncFrac(kNaN, i, f);
  }, "TruncFrac NaN");
  expectInvalid([] {
    int32_t i;
    double f;
    TruncFrac(1e300, i, f);
  }, "TruncFrac 1e300");
}

}  // namespace
