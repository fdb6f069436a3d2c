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

// The layout itself is fixed by the static_asserts of siminfo.h.

}  // namespace
