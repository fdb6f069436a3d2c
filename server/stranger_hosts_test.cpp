#include "server/stranger_hosts.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(StrangerHosts, SilentStrangersAreSweptAfterTwentyFourSeconds) {
  TStrangerHosts hosts(16);
  ASSERT_TRUE(hosts.Touch(1, 0));
  ASSERT_TRUE(hosts.Touch(2, 10));
  ASSERT_TRUE(hosts.Touch(1, 20));  // heard again: its silence restarts
  EXPECT_TRUE(hosts.Sweep(23.9).empty());
  EXPECT_TRUE(hosts.Sweep(33.9).empty());
  EXPECT_EQ(hosts.Sweep(34.0), std::vector<uint64_t>{2});
  EXPECT_TRUE(hosts.Contains(1));
  EXPECT_EQ(hosts.Sweep(44.0), std::vector<uint64_t>{1});
  EXPECT_EQ(hosts.Count(), 0u);
}

TEST(StrangerHosts, ForgottenSourcesAreNotSweptAndFreeTheirPlace) {
  TStrangerHosts hosts(2);
  ASSERT_TRUE(hosts.Touch(1, 0));
  ASSERT_TRUE(hosts.Touch(2, 0));
  EXPECT_FALSE(hosts.Touch(3, 0));
  hosts.Forget(1);  // joined
  EXPECT_TRUE(hosts.Touch(3, 1));
  EXPECT_EQ(hosts.Sweep(100), (std::vector<uint64_t>{2, 3}));
}

TEST(StrangerHosts, AFloodOfTenThousandAddressesStaysAtTheCap) {
  TStrangerHosts hosts(256);
  int kept = 0;
  for (uint64_t i = 0; i < 10000; ++i) kept += hosts.Touch(0x7F000000ull + i, 0.001 * double(i));
  EXPECT_EQ(kept, 256);
  EXPECT_EQ(hosts.Count(), 256u);
  // One busy stranger sending constantly does not grow the bookkeeping.
  for (int i = 0; i < 100000; ++i) hosts.Touch(0x7F000000ull, 10.0 + 1e-4 * i);
  EXPECT_EQ(hosts.Count(), 256u);
  const auto freed = hosts.Sweep(30.0);
  EXPECT_EQ(freed.size(), 255u);
  EXPECT_TRUE(std::find(freed.begin(), freed.end(), 0x7F000000ull) == freed.end());
  EXPECT_TRUE(hosts.Touch(42, 30.0));
}
