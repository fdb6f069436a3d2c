/*
 * Checks that the counter and the millisecond clock advance together over real sleeps, and that
 * tick differences hold across the wrap. Lower bounds sit just under the requested sleep.
 */
#include "platform/core/clocks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Clocks, CounterIsMonotonicInNanoseconds) {
  int64_t f = 0, a = 0, b = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(f));
  EXPECT_EQ(f, 1000000000);
  ASSERT_TRUE(QueryPerformanceCounter(a));
  Sleep(20);
  ASSERT_TRUE(QueryPerformanceCounter(b));
  const double seconds = static_cast<double>(b - a) / static_cast<double>(f);
  EXPECT_GE(seconds, 0.019);
  EXPECT_LT(seconds, 2.0);  // generous: a loaded machine may be slow to wake
  EXPECT_GE(PerformanceCounter(), b);
}

TEST(Clocks, MillisecondClockFollowsTheCounter) {
  const uint32_t t0 = timeGetTime();
  const int64_t c0 = PerformanceCounter();
  Sleep(30);
  const uint32_t t1 = GetTickCount();
  const int64_t c1 = PerformanceCounter();
  const int64_t counterMs = (c1 - c0) / 1000000;
  // Both sides drop fractions of a millisecond and the clocks are read one after the other, so a
  // small difference is expected.
  EXPECT_NEAR(static_cast<double>(TickDiff(t1, t0)), static_cast<double>(counterMs), 2.0);
  EXPECT_GE(TickDiff(t1, t0), 29u);
}

// In the first case 0xFFFFFFF0 is 16 ticks before the wrap and 5 lies after it, giving 21.
TEST(Clocks, TickDiffAcrossTheWrap) {
  struct {
    uint32_t Later, Earlier, Diff;
  } cases[] = {
      {5, 0xFFFFFFF0u, 21},
      {0, 0xFFFFFFFFu, 1},
      {1000, 400, 600},
      {7, 7, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TickDiff(c.Later, c.Earlier), c.Diff);
}

TEST(Clocks, SleepZeroReturnsAtOnce) {
  const auto t0 = std::chrono::steady_clock::now();
  Sleep(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

}  // namespace
