/*
 * Checks the 16-bit float, the packed angle and the send timing against known words, worked values
 * and round trips. The float tests compare the packing functions with WordValue, which computes a
 * word's value with ldexp and shares no table with them. The angle tests cover the ends of the
 * range, wrapping and non-finite input. The timing test changes process-wide state and puts the
 * start values back when it ends.
 */
#include "foundation/number_packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kTwoPi = 6.283185307179586476925286766559;

// The value a word stands for, from the bit layout alone.
double WordValue(uint16_t w) {
  if ((w & 0x7FFF) == 0) return 0.0;
  const int e = (w >> 9) & 63;
  const int m = w & 511;
  // Word 0x3933 has e = 28 and m = 307, so it stands for (1 + 307/512) / 16 = 0.0999755859375.
  const double v = std::ldexp(1.0 + m / 512.0, e - 32);
  return (w & 0x8000) ? -v : v;
}

struct PackCase {
  float x;
  uint16_t word;
};

TEST(Pack16Float, KnownWords) {
  // Worked example: 100 is 1.5625 * 2^6, so the exponent field is 38 (0x4C00 in place) and the
  // mantissa 0.5625 * 512 = 288 (0x120), together 0x4D20. The mantissa of 1.999 is 511.488 steps
  // and is cut to 511.
  const PackCase cases[] = {
      {0.0f, 0x0000},     {-0.0f, 0x0000},     {1.0f, 0x4000},     {-1.0f, 0xC000},
      {1e-10f, 0x0000},   {-1e-10f, 0x0000},   {5e9f, 0x7FFF},     {-5e9f, 0xFFFF},
      {kInf, 0x7FFF},     {-kInf, 0xFFFF},     {kNaN, 0x0000},     {-kNaN, 0x0000},
      {1.999f, 0x41FF},   {0.1f, 0x3933},      {100.0f, 0x4D20},   {1e-40f, 0x0000},
      {std::ldexp(1.0f, -32), 0x0000},  // 2^-32 itself: E = 0, M = 0, a zero word
      {std::ldexp(1.0f, 31) * (1 + 511 / 512.0f), 0x7FFF},
      {std::ldexp(1.0f, 32), 0x7FFF},
  };
  for (const PackCase& c : cases) EXPECT_EQ(Pack16Float(c.x), c.word) << c.x;
}

TEST(Pack16Float, SmallestWordIsNotZero) {
  // 2^-32 packs to E = 0, M = 0: a zero word, so it reads back as 0.0. The
  // smallest value that survives is one mantissa step above it.
  const float tiny = std::ldexp(1.0f + 1.0f / 512, -32);
  EXPECT_EQ(Pack16Float(tiny), 0x0001);
  EXPECT_FLOAT_EQ(Unpack16Float(0x0001), tiny);
}

TEST(Unpack16Float, EveryWordMatchesItsLayoutAndPacksBack) {
  // The counter is wider than a word, since a 16-bit one would wrap at 0xFFFF and the loop would
  // not end.
  for (uint32_t w = 0; w <= 0xFFFF; ++w) {
    const float v = Unpack16Float(static_cast<uint16_t>(w));
    ASSERT_EQ(static_cast<double>(v), WordValue(static_cast<uint16_t>(w))) << std::hex << w;
    // 0x0000 and 0x8000 both read as +0.0, which packs to 0x0000, so 0x8000 cannot come back as
    // itself.
    if ((w & 0x7FFF) != 0) {
      ASSERT_EQ(Pack16Float(v), w) << std::hex << w;
    }
  }
  EXPECT_FALSE(std::signbit(Unpack16Float(0x8000)));
  EXPECT_EQ(Unpack16Float(0x7FFF), 4290772992.0f);
}

TEST(Pack16Float, RoundTripTruncatesTowardsZeroWithinOneStep) {
  std::mt19937 rng(7);
  // These exponents keep each magnitude between 2^-32 and 2^32. Outside that, packing gives zero,
  // which loses the sign of a negative value, or saturates, and the checks below would not hold.
  std::uniform_real_distribution<double> exponent(-31.5, 31.5);
  for (int i = 0; i < 20000; ++i) {
    const float x = static_cast<float>(std::exp2(exponent(rng))) * ((i & 1) ? -1.0f : 1.0f);
    const float back = Unpack16Float(Pack16Float(x));
    ASSERT_LE(std::fabs(back), std::fabs(x)) << x;
    ASSERT_EQ(std::signbit(back), std::signbit(x)) << x;
    // Cutting loses less than one mantissa step, 2^e / 512, and the magnitude is at least 2^e.
    ASSERT_LT((std::fabs(x) - std::fabs(back)) / std::fabs(x), 1.0 / 512) << x;
  }
  EXPECT_EQ(Unpack16Float(Pack16Float(1.999f)), 1.998046875f);
  EXPECT_EQ(Unpack16Float(Pack16Float(0.1f)), 0.0999755859375f);
  EXPECT_EQ(Unpack16Float(Pack16Float(100.0f)), 100.0f);
}

TEST(MantissaFraction, SumsTheBitsOfTheIndex) {
  for (uint32_t j = 0; j < 512; ++j) EXPECT_EQ(MantissaFraction(j), 1.0f + j / 512.0f) << j;
}

struct AngleCase {
  float a;
  uint16_t word;
};

TEST(PackAngle, KnownWords) {
  const AngleCase cases[] = {
      {static_cast<float>(-kTwoPi), 0},
      {0.0f, 32768},  // 32767.5 rounds to even
      {static_cast<float>(kTwoPi), 65535},
      {static_cast<float>(kTwoPi / 2), 49151},  // 3/4 of 65535 = 49151.25
      {kNaN, 32768},
      {kInf, 32768},
      {-kInf, 32768},
  };
  for (const AngleCase& c : cases) EXPECT_EQ(PackAngle(c.a), c.word) << c.a;
}

TEST(PackAngle, OutOfRangeAnglesKeepTheLowBitsOfTheWholeNumber) {
  // One step is 4pi/65535 rad; words beyond 65535 wrap modulo 65536.
  const double step = 2 * kTwoPi / 65535;
  const float above = static_cast<float>(kTwoPi + 3 * step);  // word 65538
  EXPECT_EQ(PackAngle(above), 2);
  const float below = static_cast<float>(-kTwoPi - 3 * step);  // word -3
  EXPECT_EQ(PackAngle(below), 65533);
  // Huge finite angles are whole multiples of large powers of two in
  // single precision: their low 16 bits are zero.
  EXPECT_EQ(PackAngle(1e30f), 0);
  // The remainder here is a negative zero, which is not below zero, so no 65536 is added to it.
  EXPECT_EQ(PackAngle(-1e30f), 0);
  // Scaling this one to word steps overflows single precision, so it takes the separate branch
  // that returns 0.
  EXPECT_EQ(PackAngle(std::numeric_limits<float>::max()), 0);
}

TEST(PackAngle, RoundTripWithinHalfAStep) {
  const double step = 2 * kTwoPi / 65535;
  // 2001 angles from -2pi to 2pi, both ends included. Half a step is about 0.000096 rad; the extra
  // 1e-6 allows for single-precision rounding of the angles.
  for (int i = -1000; i <= 1000; ++i) {
    const float a = static_cast<float>(i * kTwoPi / 1000);
    const float back = UnpackAngle(PackAngle(a));
    ASSERT_LE(std::fabs(back - a), step / 2 + 1e-6) << a;
  }
  EXPECT_EQ(UnpackAngle(0), static_cast<float>(-kTwoPi));
  EXPECT_EQ(UnpackAngle(65535), static_cast<float>(kTwoPi));
}

TEST(AngleDifference, WrapsOnceIntoMinusPiToPi) {
  const float pi = static_cast<float>(kTwoPi / 2);
  struct Case {
    float a, b, d;
  } cases[] = {
      {3.0f, -3.0f, static_cast<float>(kTwoPi - 6.0)},
      {-3.0f, 3.0f, static_cast<float>(6.0 - kTwoPi)},
      {0.0f, 1.0f, 1.0f},
      {1.0f, 0.0f, -1.0f},
      {0.0f, pi, -pi},  // +pi itself lies outside [-pi, pi)
      {0.0f, -pi, -pi},
  };
  // From 3 to -3 the plain difference is -6, below -pi, so one turn is added: about 0.283. A
  // difference of exactly -pi stays as it is.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(AngleDifference(c.a, c.b), c.d) << c.a << " " << c.b;
  EXPECT_LT(AngleDifference(0.0f, pi), 0.0f);
}

TEST(SendTiming, RatesFollowThePeriod) {
  // The timing is shared by the whole process, so the test sets its own starting point.
  ResetSendTiming();
  EXPECT_FLOAT_EQ(SendPeriod(), 0.2f);
  EXPECT_FLOAT_EQ(SendRate(), 5.0f);
  EXPECT_FLOAT_EQ(LinearRate(1.0f, 3.0f), 5.0f);  // 2 m in two periods of 0.2 s
  // The short way round is 2pi - 6, about 0.283 rad; half of it times 5 per second is about 0.708.
  EXPECT_FLOAT_EQ(AngleRate(3.0f, -3.0f), static_cast<float>((kTwoPi - 6.0) * 2.5));

  ASSERT_TRUE(SetSendPeriod(1.0f / 15));
  EXPECT_FLOAT_EQ(SendRate(), 15.0f);
  EXPECT_FLOAT_EQ(LinearRate(0.0f, 1.0f), 7.5f);

  // A refused period must leave the 15 per second set above in force.
  for (float bad : {0.0f, -0.1f, kNaN, kInf}) EXPECT_FALSE(SetSendPeriod(bad)) << bad;
  EXPECT_FLOAT_EQ(SendRate(), 15.0f);
  ResetSendTiming();
  EXPECT_FLOAT_EQ(GetSendTiming().Rate, 5.0f);
}

}  // namespace
