// The packing routines of the boat's network state, against bit patterns
// worked out by hand from the wire format.
#include "boat/net_packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

TEST(NetPacking, SixteenBitFloatsHaveTheWireLayout) {
  struct Case {
    float Value;
    uint16_t Bits;
  };
  const Case cases[] = {
      {0.0f, 0x0000},
      {1.0f, 32 << 9},                        // 1.0·2⁰: exponent 32, mantissa 0
      {-1.0f, 0x8000 | (32 << 9)},
      {1.5f, (32 << 9) | 256},                // 1.5 = 1 + 256/512
      {3.0f, (33 << 9) | 256},
      {0.25f, 30 << 9},
      {std::ldexp(1.0f, -32), 0 << 9},        // smallest: exponent field 0, but low bits 0 read back as 0
      {std::ldexp(1.0f, -33), 0x0000},        // below 2⁻³²
      {std::ldexp(1.0f, 40), 0x7FFF},         // beyond the exponent range
      {-std::ldexp(1.0f, 40), 0xFFFF},
      {std::numeric_limits<float>::infinity(), 0x7FFF},
      {std::numeric_limits<float>::quiet_NaN(), 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(Pack16Float(c.Value), c.Bits) << c.Value;
  for (float v : {1.0f, -1.5f, 3.0f, 1000.0f, -0.001f, 12345.0f}) {
    const float back = Unpack16Float(Pack16Float(v));
    // Nine mantissa bits, truncated.
    EXPECT_LE(std::fabs(back - v), std::fabs(v) / 512) << v;
    EXPECT_LE(std::fabs(back), std::fabs(v)) << v;
  }
  EXPECT_EQ(Unpack16Float(0x8000), 0.0f);
}

TEST(NetPacking, AnglesRoundToTheNearestStep) {
  const double pi = std::numbers::pi;
  EXPECT_EQ(PackAngle(static_cast<float>(-2 * pi)), 0);
  EXPECT_EQ(PackAngle(static_cast<float>(2 * pi)), 65535);
  // 0 lies half way: 32767.5, ties to even.
  EXPECT_EQ(PackAngle(0), 32768);
  EXPECT_NEAR(UnpackAngle(PackAngle(1.0f)), 1.0, 4 * pi / 65535);
  // Outside the range: clamped, not wrapped.
  EXPECT_EQ(PackAngle(100.0f), 65535);
  EXPECT_EQ(PackAngle(std::numeric_limits<float>::quiet_NaN()), 32768);
}

TEST(NetPacking, RatesMoveHalfWayPerSendPeriod) {
  SetSendPeriod(0.2f);
  EXPECT_FLOAT_EQ(LinearRate(1, 3), 5);
  // The shorter way round across ±π.
  EXPECT_NEAR(AngleRate(3.0f, -3.0f), (2 * std::numbers::pi - 6) * 2.5, 1e-5);
  SetSendPeriod(-1);
  SetSendPeriod(0);
  EXPECT_FLOAT_EQ(SendPeriod(), 0.2f);
}
