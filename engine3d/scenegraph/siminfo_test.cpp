#include "engine3d/scenegraph/siminfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(SimInfoTest, DefaultRecordIsAllZero) {
  // What a component without a running loop above it sees.
  const TSimInfo info{};
  unsigned char bytes[sizeof info];
  std::memcpy(bytes, &info, sizeof info);
  for (size_t i = 0; i < offsetof(TSimInfo, Paused) + 1; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

// The 72-byte layout: each field written at its byte offset reads back
// through the record.
TEST(SimInfoTest, FieldsSitAtTheirByteOffsets) {
  unsigned char raw[72] = {};
  auto putDouble = [&](size_t at, double v) { std::memcpy(raw + at, &v, 8); };
  auto putSingle = [&](size_t at, float v) { std::memcpy(raw + at, &v, 4); };
  putDouble(0, 1234.5);
  putSingle(8, 0.02f);
  putSingle(12, 0.021f);
  putSingle(16, 0.019f);
  putSingle(20, 50);
  putDouble(24, 99.25);
  putSingle(32, 0.01f);
  putSingle(36, 0.011f);
  putSingle(40, 0.012f);
  putSingle(44, 100);
  putSingle(48, 2);
  putSingle(52, 59.5f);
  putDouble(56, 45000.75);
  raw[64] = 1;

  static_assert(sizeof(TSimInfo) == sizeof raw);
  TSimInfo info;
  std::memcpy(&info, raw, sizeof raw);
  EXPECT_EQ(info.Time, 1234.5);
  EXPECT_EQ(info.DT, 0.02f);
  EXPECT_EQ(info.DT1, 0.021f);
  EXPECT_EQ(info.DT2, 0.019f);
  EXPECT_EQ(info.Rate, 50);
  EXPECT_EQ(info.WallTime, 99.25);
  EXPECT_EQ(info.RealDT, 0.01f);
  EXPECT_EQ(info.RealDT1, 0.011f);
  EXPECT_EQ(info.RealDT2, 0.012f);
  EXPECT_EQ(info.RealRate, 100);
  EXPECT_EQ(info.TimeFactor, 2);
  EXPECT_EQ(info.FrameRate, 59.5f);
  EXPECT_EQ(info.DateTime, 45000.75);
  EXPECT_TRUE(info.Paused);
}

}  // namespace
