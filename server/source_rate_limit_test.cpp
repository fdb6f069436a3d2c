#include "server/source_rate_limit.h"

#include <gtest/gtest.h>

TEST(SourceRateLimit, OneAnswerPerSourceAndInterval) {
  TSourceRateLimit limit(1.0, 8);
  struct Step {
    uint64_t source;
    double now;
    bool allowed;
  } steps[] = {
      {1, 0.0, true}, {1, 0.5, false}, {2, 0.5, true}, {1, 0.99, false}, {1, 1.0, true},
      {2, 1.2, false}, {2, 1.5, true},
      {3, 0.2, true},   // clock going back counts as no time passed
      {3, 1.6, false},  // so source 3 was remembered at 1.5
      {3, 2.5, true},
  };
  for (const auto& s : steps) EXPECT_EQ(limit.Allow(s.source, s.now), s.allowed) << s.source << " at " << s.now;
}

TEST(SourceRateLimit, AFloodOfStrangersStaysBounded) {
  TSourceRateLimit limit(1.0, 100);
  int allowed = 0;
  for (uint64_t i = 0; i < 10000; ++i) allowed += limit.Allow(i, 0.001 * double(i % 10));
  EXPECT_EQ(allowed, 100);
  EXPECT_EQ(limit.Remembered(), 100u);
  // Once the interval has passed, new sources get answers again and the
  // memory stays at the cap.
  for (uint64_t i = 0; i < 10000; ++i) limit.Allow(20000 + i, 2.0 + 0.0001 * double(i));
  EXPECT_LE(limit.Remembered(), 100u);
  EXPECT_TRUE(limit.Allow(99999, 5.0));
}
