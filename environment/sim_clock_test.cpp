/*
 * Checks the simulated clock against a hand-driven counter, so elapsed time is exact and no test
 * sleeps. Most tests share a fixture with one manual source and one clock on it: they advance the
 * source, call the clock and compare the time, date or counter stamps with values worked out by
 * hand. The last test runs a writer thread against a reading main thread to show that each read
 * sees a consistent state.
 */
#include "environment/sim_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A counter of 1000 ticks per second that the test advances by hand.
class TManualSource final : public IClockSource {
 public:
  // Atomic because the thread test reads it from two threads. The start is not 0, so a simulated
  // time of 0 shows that the clock counts from its creation.
  std::atomic<int64_t> Now{5000};
  int64_t Freq = 1000;
  double Utc = 46000.5;      // 2025-12-09 12:00 UTC
  double Offset = 2.0 / 24;  // local time two hours ahead
  int64_t Counter() override { return Now.load(); }
  int64_t Frequency() override { return Freq; }
  double UtcNow() override { return Utc; }
  double LocalOffset() override { return Offset; }
  // Converts to ticks and cuts off any fraction: 0.25 s moves the counter by 250.
  void Advance(double Seconds) { Now += static_cast<int64_t>(Seconds * Freq); }
};

constexpr double kDay = 86400.0;

class SimClockTest : public ::testing::Test {
 protected:
  // Declared before Clock, whose constructor already reads the source and keeps a reference to it;
  // members are built in this order and destroyed in reverse.
  TManualSource Source;
  TSimClock Clock{Source};
};

TEST_F(SimClockTest, StartsAtZeroOnTheUtcDateAndRunsWithTheCounter) {
  EXPECT_DOUBLE_EQ(Clock.GetSimTime(), 0.0);
  EXPECT_DOUBLE_EQ(Clock.GetDateTime(), Source.Utc);
  Source.Advance(90);
  EXPECT_NEAR(Clock.GetSimTime(), 90.0, 1e-9);
  EXPECT_NEAR(Clock.GetDateTime(), Source.Utc + 90 / kDay, 1e-9);
  EXPECT_NEAR(Clock.GetWallTime(), 90.0, 1e-9);
}

TEST(SimClockCreate, NoCounterRaises) {
  // The fixture builds its clock with a working frequency, so this case needs a source of its own,
  // changed before the clock exists.
  TManualSource source;
  source.Freq = 0;
  try {
    TSimClock clock(source);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TSimClock.Create - High-resolution timer not found.");
  }
}

TEST_F(SimClockTest, TimeFactorChangeContinuesFromTheSameTime) {
  Source.Advance(10);
  Clock.SetTimeFactor(10);
  EXPECT_NEAR(Clock.GetSimTime(), 10.0, 1e-9);
  Source.Advance(2);
  // 10 s at factor 1 plus 2 s at factor 10 make 30 simulated seconds, against 12 s of wall time.
  EXPECT_NEAR(Clock.GetSimTime(), 30.0, 1e-9);
  EXPECT_NEAR(Clock.GetDateTime(), Source.Utc + 30 / kDay, 1e-9);
  // Real time is not scaled.
  EXPECT_NEAR(Clock.GetWallTime(), 12.0, 1e-9);
  EXPECT_NEAR(Clock.Rate(), 10.0 / 1000, 1e-15);
}

TEST_F(SimClockTest, NestedPausesStopTheClockUntilTheLastResume) {
  Source.Advance(5);
  Clock.Pause();
  const int64_t pauseStart = Source.Now;
  Source.Advance(3);
  Clock.Pause();
  Source.Advance(3);
  Clock.Resume();
  EXPECT_TRUE(Clock.IsPaused());
  // The inner Resume takes the count from 2 to 1, so no resume stamp is written yet.
  EXPECT_EQ(Clock.ResumeCounter(), 0);
  Source.Advance(3);
  EXPECT_NEAR(Clock.GetSimTime(), 5.0, 1e-9);
  Clock.Resume();
  EXPECT_FALSE(Clock.IsPaused());
  EXPECT_EQ(Clock.PauseStartCounter(), pauseStart);
  EXPECT_EQ(Clock.ResumeCounter(), Source.Now.load());
  // The 9 s that passed during the pauses must not be caught up: 5 s before plus 1 s after give 6.
  Source.Advance(1);
  EXPECT_NEAR(Clock.GetSimTime(), 6.0, 1e-9);
}

TEST_F(SimClockTest, UnmatchedResumeChangesNothing) {
  Source.Advance(4);
  Clock.Resume();
  EXPECT_EQ(Clock.PauseCount(), 0);
  EXPECT_EQ(Clock.ResumeCounter(), 0);
  // The next Pause still stops the clock.
  Clock.Pause();
  Source.Advance(4);
  EXPECT_TRUE(Clock.IsPaused());
  EXPECT_NEAR(Clock.GetSimTime(), 4.0, 1e-9);
}

TEST_F(SimClockTest, FrozenModeHoldsTheDate) {
  Source.Advance(60);
  const double before = Clock.GetDateTime();
  Clock.SetTimeMode(tmFrozen);
  Source.Advance(3600);
  EXPECT_DOUBLE_EQ(Clock.GetDateTime(), before);
  // In the frozen mode a jump of simulated time moves the date origin but leaves the base date,
  // which is what GetDateTime returns.
  Clock.SetSimTime(1e5);
  EXPECT_DOUBLE_EQ(Clock.GetDateTime(), before);
  Clock.SetDateTime(45000.25);
  EXPECT_DOUBLE_EQ(Clock.GetDateTime(), 45000.25);
  // Leaving mode 2 continues from the frozen value.
  Clock.SetTimeMode(tmSimulated);
  // A quarter of a day later 45000.25 becomes 45000.5; the time spent frozen is not added.
  Source.Advance(kDay / 4);
  EXPECT_NEAR(Clock.GetDateTime(), 45000.5, 1e-9);
}

TEST_F(SimClockTest, ComputerModeTakesTheComputerTimeAsUtcOnce) {
  Clock.SetDateTime(40000.0);
  Source.Utc = 46001.25;
  Clock.SetTimeMode(tmComputer);
  EXPECT_NEAR(Clock.GetDateTime(), 46001.25, 1e-9);
  // Choosing the mode again refreshes nothing.
  Source.Utc = 47000.0;
  Clock.SetTimeMode(tmComputer);
  EXPECT_NEAR(Clock.GetDateTime(), 46001.25, 1e-9);
  Source.Advance(kDay / 2);
  EXPECT_NEAR(Clock.GetDateTime(), 46001.75, 1e-9);
}

TEST_F(SimClockTest, SetSimTimeMovesTheDateAlong) {
  Clock.SetSimTime(kDay);
  EXPECT_NEAR(Clock.GetDateTime(), Source.Utc + 1.0, 1e-9);
  // The base is now Utc + 1 at 86400 s, so Utc lies one day earlier, at 0. Doubles near 46000 days
  // are about 7e-12 day apart, some 6e-7 s, hence the wider tolerance.
  EXPECT_NEAR(Clock.DateTimeToSimTime(Source.Utc), 0.0, 1e-6);
}

TEST_F(SimClockTest, SetClockStateKeepsEachValueInItsPlace) {
  TClockState state;
  state.SimTime = 1000.0;
  state.DateTime = 45500.0;
  state.DateOrigin = 400.0;
  Clock.SetClockState(state);
  EXPECT_NEAR(Clock.GetSimTime(), 1000.0, 1e-9);
  // The date-time holds at simulated time 400, so at 1000 it is 600 s later.
  EXPECT_NEAR(Clock.GetDateTime(), 45500.0 + 600 / kDay, 1e-9);
  EXPECT_NEAR(Clock.DateTimeToSimTime(45500.0), 400.0, 1e-6);
}

struct SyncCase {
  double RoundTrip;  // s
  bool Applied;
};

class SimClockSyncTest : public SimClockTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SimClockSyncTest, CorrectsByHalfTheRoundTripUnlessItIsTooLong) {
  const SyncCase c = GetParam();
  // Puts the clock at 100 s, far from the server's 500 s, so an applied and an ignored correction
  // cannot be confused.
  Source.Advance(100);
  TTimeSync sync;
  sync.ServerSimTime = 500.0;
  sync.CounterSent = Source.Now;
  Source.Advance(c.RoundTrip);
  sync.CounterNow = Source.Now;
  EXPECT_EQ(Clock.SyncSimTime(sync), c.Applied);
  const double expected = c.Applied ? 500.0 + c.RoundTrip / 2 : 100.0 + c.RoundTrip;
  EXPECT_NEAR(Clock.GetSimTime(), expected, 1e-9);
}

// The limit itself belongs to the accepted side: 2.0 s is applied, 2.001 s is not.
INSTANTIATE_TEST_SUITE_P(RoundTrips, SimClockSyncTest,
                         ::testing::Values(SyncCase{0.0, true}, SyncCase{0.2, true}, SyncCase{2.0, true},
                                           SyncCase{2.001, false}, SyncCase{5.0, false}));

TEST_F(SimClockTest, SyncWhilePausedTakesTheServerTime) {
  Clock.Pause();
  // The stamps lie 5 s apart, but at the paused rate of 0 the round trip is 0: the 2 s limit does
  // not apply and nothing is added to 300.
  TTimeSync sync{300.0, Source.Now, Source.Now + 5000};
  Source.Advance(5);
  EXPECT_TRUE(Clock.SyncSimTime(sync));
  EXPECT_NEAR(Clock.GetSimTime(), 300.0, 1e-9);
}

TEST_F(SimClockTest, SyncWithABackwardStampOrABadTimeIsIgnored) {
  Source.Advance(10);
  // Sent 100 ticks after it was received, a round trip of -0.1 s. In the next call the round trip
  // is 0, so the NaN alone causes the refusal.
  EXPECT_FALSE(Clock.SyncSimTime(TTimeSync{50.0, Source.Now + 100, Source.Now}));
  EXPECT_FALSE(Clock.SyncSimTime(TTimeSync{std::nan(""), Source.Now, Source.Now}));
  EXPECT_NEAR(Clock.GetSimTime(), 10.0, 1e-9);
}

TEST_F(SimClockTest, NonFiniteValuesChangeNothing) {
  Source.Advance(10);
  const double inf = std::numeric_limits<double>::infinity();
  Clock.SetTimeFactor(std::nanf(""));
  Clock.SetSimTime(inf);
  Clock.SetDateTime(std::nan(""));
  // One bad field has to reject the whole state: had the finite SimTime of 1 been taken, the clock
  // would read 2 below instead of 11.
  Clock.SetClockState(TClockState{1.0, inf, 0.0});
  EXPECT_FLOAT_EQ(Clock.TimeFactor(), 1.0f);
  Source.Advance(1);
  EXPECT_NEAR(Clock.GetSimTime(), 11.0, 1e-9);
  EXPECT_NEAR(Clock.GetDateTime(), Source.Utc + 11 / kDay, 1e-9);
}

TEST(SimClockThreads, SyncOnAnotherThreadWhileTheMainThreadReads) {
  TManualSource source;
  TSimClock clock(source);
  // Set before the thread starts, so that the first reads already meet the bounds checked below.
  clock.SetClockState(TClockState{1000.0, 45000.0, 1000.0});
  std::atomic<bool> stop{false};
  std::thread network([&] {
    for (int i = 0; i < 2000; ++i) {
      const int64_t now = source.Now;
      // Equal stamps give a round trip of 0, so the server time is taken unchanged and stays a
      // whole number. The counter never advances in this test.
      clock.SyncSimTime(TTimeSync{1000.0 + i, now, now});
      clock.SetClockState(TClockState{1000.0 + i, 45000.0, 1000.0 + i});
      (void)clock.Rate();
      (void)clock.GetWallTime();
    }
    stop = true;
  });
  double last = 0;
  int reads = 0;
  // Goes on to at least 100 reads even when the other thread finishes first.
  while (!stop || reads < 100) {
    // Time and date are read under separate locks and may belong to different updates, so each is
    // checked on its own.
    const double t = clock.GetSimTime();
    const double d = clock.GetDateTime();
    // Every value the main thread reads is one the network thread set: a
    // whole number of seconds between 1000 and 2999, and a date at most a
    // second past 45000 (a sync moves the time ahead of the date origin).
    EXPECT_TRUE(t >= 1000.0 && t < 3000.0 && t == std::floor(t)) << t;
    EXPECT_TRUE(d >= 45000.0 && d <= 45000.0 + 1.5 / 86400) << d;
    EXPECT_GE(t, last);
    last = t;
    ++reads;
  }
  network.join();
  // The last pass has i = 1999, which leaves 1000 + 1999.
  EXPECT_DOUBLE_EQ(clock.GetSimTime(), 2999.0);
}

}  // namespace
