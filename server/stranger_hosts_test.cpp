#include "server/stranger_hosts.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(StrangerHosts, SilentStrangersAreSweptAfterTheirSilence) {
  TStrangerHosts hosts(16, 24.0);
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
  hosts.Forget(1);  // joined
  uint64_t evicted = 0;
  EXPECT_TRUE(hosts.Touch(3, 1, &evicted));
  EXPECT_EQ(evicted, 0u) << "there was room";
  EXPECT_EQ(hosts.Sweep(100), (std::vector<uint64_t>{2, 3}));
}

// 1024 sources that each sent a keep-alive now and then held the whole
// table, and every real join and session query after them went
// unanswered: a new source always finds a place, the one silent longest
// making room, while one address holds no more than its share.
TEST(StrangerHosts, ANewSourceTakesThePlaceOfTheOneSilentLongest) {
  TStrangerHosts hosts(4, 5.0, 2);
  uint64_t evicted = 0;
  ASSERT_TRUE(hosts.Touch(0x0100000001ull, 0));
  ASSERT_TRUE(hosts.Touch(0x0200000001ull, 1));
  ASSERT_TRUE(hosts.Touch(0x0300000001ull, 2));
  ASSERT_TRUE(hosts.Touch(0x0400000001ull, 3));
  ASSERT_TRUE(hosts.Touch(0x0100000001ull, 4));  // heard again: now the newest
  EXPECT_TRUE(hosts.Touch(0x0500000001ull, 4.5, &evicted));
  EXPECT_EQ(evicted, 0x0200000001ull);
  EXPECT_EQ(hosts.Count(), 4u);
  // A second source of one address is taken; a third is not, and frees
  // no one.
  evicted = 0;
  EXPECT_TRUE(hosts.Touch(0x0500000002ull, 5, &evicted));
  EXPECT_EQ(evicted, 0x0300000001ull);
  evicted = 0;
  EXPECT_FALSE(hosts.Touch(0x0500000003ull, 5, &evicted));
  EXPECT_EQ(evicted, 0u);
  EXPECT_TRUE(hosts.Contains(0x0400000001ull));
}

TEST(StrangerHosts, AFloodOfTenThousandAddressesStaysAtTheCap) {
  TStrangerHosts hosts(256);
  for (uint64_t i = 0; i < 10000; ++i) ASSERT_TRUE(hosts.Touch((0x7F000000ull + i) << 16, 0.001 * double(i)));
  EXPECT_EQ(hosts.Count(), 256u);
  // The newest stayed.
  EXPECT_TRUE(hosts.Contains((0x7F000000ull + 9999) << 16));
  EXPECT_FALSE(hosts.Contains(0x7F000000ull << 16));
  // One busy stranger sending constantly does not grow the bookkeeping.
  for (int i = 0; i < 100000; ++i) hosts.Touch(0x7F000000ull << 16, 10.0 + 1e-4 * i);
  EXPECT_EQ(hosts.Count(), 256u);
  const auto freed = hosts.Sweep(24.0);
  EXPECT_EQ(freed.size(), 255u);
  EXPECT_TRUE(std::find(freed.begin(), freed.end(), 0x7F000000ull << 16) == freed.end());
  EXPECT_TRUE(hosts.Touch(42, 30.0));
}
