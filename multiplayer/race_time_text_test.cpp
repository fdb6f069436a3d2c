/*
 * Checks the race-time text for cut-off tenths, negative and long times, and values that cannot be
 * shown.
 */
#include "multiplayer/race_time_text.h"

#include <gtest/gtest.h>

#include <cmath>

// 429496729 s is 4294967290 tenths, just within the limit of 4294967295; one second more is past
// it.
TEST(RaceTimeText, ShowsMinutesSecondsAndTenthsBeyondSixteenBits) {
  struct TCase {
    double Seconds;
    const char* Text;
  } const cases[] = {
      {0.05, "00:00:00"},       {59.99, "00:59:09"},  {125.3, "02:05:03"},       {-5.0, "- 00:05:00"},
      {70000, "1166:40:00"},    {65536, "1092:16:00"}, {429496729.0, "7158278:49:00"},
      {429496730.0, "--:--:--"}, {std::nan(""), "--:--:--"}, {-INFINITY, "--:--:--"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RaceTimeText(c.Seconds), c.Text) << c.Seconds;
}
