// Runs with LD_LIBRARY_PATH naming the stand-in driver's folder relative
// to the working folder (set by the build): a library found that way is
// not used.
#include <gtest/gtest.h>

#include "platform/input/labjack_library.h"

TEST(LabJackLibrary, ALibraryFoundThroughARelativePathIsRefused) {
  EXPECT_FALSE(LabJackLibraryLoaded());
  int32_t count = 5;
  std::vector<int32_t> s, l;
  EXPECT_FALSE(LabJackListAll(count, s, l));
  float v[4] = {1, 1, 1, 1};
  EXPECT_EQ(LabJackReadAnalog(1, 0, 1, 6, 7, false, false, v), -1);
  EXPECT_EQ(v[0], 0.0f);
}
