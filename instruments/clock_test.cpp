// The clock: the stopwatch's digits, states and refresh, local time in
// the environment's time zone, the pages and the saved stopwatch.
#include "instruments/clock.h"

#include <gtest/gtest.h>

#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "instruments/instrument_testing.h"
#include "kvlib/core/dates.h"

using namespace instrument_testing;

namespace {

struct WatchCase {
  double seconds;
  int h, m, s, tenths;
};

// 90000 s is 25 h and must read 1 h; 86399.99 s must stay at 59.9 s rather than round up into the
// next day.
TEST(Clock, StopwatchDigitsWrapAfterADay) {
  const WatchCase cases[] = {
      {3725.46, 1, 2, 5, 4}, {0.6, 0, 0, 0, 6}, {90000, 1, 0, 0, 0}, {86399.99, 23, 59, 59, 9}, {0, 0, 0, 0, 0}};
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto clock = Make<TClock>();
    clock->StopWatchTime = c.seconds;
    clock->UpdateWatchDigits();
    EXPECT_EQ(clock->WatchHours, c.h);
    EXPECT_EQ(clock->WatchMinutes, c.m);
    EXPECT_EQ(clock->WatchSeconds, c.s);
    EXPECT_EQ(clock->WatchTenths, c.tenths);
  }
}

TEST(Clock, StartHoldStopAndReset) {
  auto clock = Make<TClock>();
  clock->ToggleHold();  // stopped: no effect
  EXPECT_FALSE(clock->Hold);
  clock->SetActivated(true);
  // Steps of 1/64 s add up exactly.
  for (int i = 0; i < 100; ++i) clock->Simulate(Frame(0.015625f));
  EXPECT_EQ(clock->WatchSeconds, 1);
  EXPECT_EQ(clock->WatchTenths, 5);
  clock->ToggleHold();
  // 100 + 156 steps of 1/64 s make exactly 4 s, so the sum can be compared without a tolerance
  // while the digits stand still.
  for (int i = 0; i < 156; ++i) clock->Simulate(Frame(0.015625f));
  EXPECT_EQ(clock->WatchSeconds, 1);  // frozen
  EXPECT_EQ(clock->StopWatchTime, 4.0);
  clock->ResetWatch();  // on hold: nothing
  EXPECT_EQ(clock->StopWatchTime, 4.0);
  clock->SetActivated(false);  // the final time shows, hold clears
  EXPECT_FALSE(clock->Hold);
  EXPECT_EQ(clock->WatchSeconds, 4);
  clock->ResetWatch();
  EXPECT_EQ(clock->StopWatchTime, 0);
  EXPECT_EQ(clock->WatchSeconds, 0);
}

TEST(Clock, DigitsRefreshAtMostTenTimesASimulatedSecond) {
  auto clock = Make<TClock>();
  clock->SetActivated(true);
  // Starting at -1 makes the first frame count as a change, so ten refreshes in the simulated
  // second give at most 11. The lower bound leaves room for rounding in the summed steps.
  int changes = 0, last = -1;
  for (int i = 0; i < 1000; ++i) {
    clock->Simulate(Frame(0.001f));
    if (clock->WatchTenths != last) ++changes;
    last = clock->WatchTenths;
  }
  EXPECT_LE(changes, 11);
  EXPECT_GE(changes, 9);
}

TEST(Clock, StopwatchKeepsCountingAfterTwelveDays) {
  auto clock = Make<TClock>();
  // At 1036800 s neighbouring floats lie 0.0625 apart, so adding 0.02 to a float would round back
  // to the old value. The tolerance covers 0.02f itself, which is off by about 4.5e-10 per step.
  clock->StopWatchTime = 12 * 86400.0;
  clock->SetActivated(true);
  for (int i = 0; i < 500; ++i) clock->Simulate(Frame(0.02f));
  EXPECT_NEAR(clock->StopWatchTime - 12 * 86400.0, 10.0, 1e-6);
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
  int32_t zone = -1;
  // 5.5 is exact in binary, so the comparison with == is reliable. A half-hour zone shows that the
  // offset's fraction is kept.
  for (int32_t z = 0; z < kTimeZoneCount; ++z)
    if (TimeZoneOffset(z) == 5.5f) zone = z;
  ASSERT_GE(zone, 0);
  TExtScene scene(nullptr);
  scene.SetTimeZone(zone);
  auto clock = Make<TClock>();
  clock->Environment = &scene;
  // 20:00 plus 5.5 h is 01:30 on the next day, so the date has to carry over too.
  clock->Simulate(Frame(0.02f, kvlib::EncodeDateTime(2000, 1, 1, 20, 0, 0, 0)));
  int y, mo, d, h, mi, s, ms;
  kvlib::DecodeDateTime(clock->LocalDateTime(), y, mo, d, h, mi, s, ms);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(mi, 30);
  clock->Environment = nullptr;
  kvlib::DecodeDateTime(clock->LocalDateTime(), y, mo, d, h, mi, s, ms);
  EXPECT_EQ(h, 20);
}

TEST(Clock, PagesAndTheSavedStopwatch) {
  // Page 2 is loaded as it stands and paints as the date page; the button turns any non-zero page
  // into 0.
  TIniFixture file("[Clock]\nClockPage=2\nActivated=1\nStopWatchTime=65.5\nHold=1\n");
  TKorvaalIniFile ini(file.Path(), true);
  auto clock = Make<TClock>();
  clock->LoadSettings(ini, "Clock");
  EXPECT_EQ(clock->ClockPage, 2);
  clock->PageButtonClick();
  EXPECT_EQ(clock->ClockPage, 0);
  EXPECT_TRUE(clock->Activated);
  EXPECT_TRUE(clock->Hold);
  EXPECT_EQ(clock->WatchMinutes, 1);
  EXPECT_EQ(clock->WatchSeconds, 5);
  // 50 steps of 0.02 s add one second behind the frozen digits, which is why the second clock is
  // expected to hold 66.5 s.
  for (int i = 0; i < 50; ++i) clock->Simulate(Frame(0.02f));
  EXPECT_EQ(clock->WatchSeconds, 5);  // comes back frozen
  auto other = Make<TClock>();
  RoundTrip(*clock, *other, "Clock");
  EXPECT_NEAR(other->StopWatchTime, 66.5, 1e-6);
  EXPECT_TRUE(other->Hold);
}

}  // namespace
