/*
 * Checks the row order, the state wording and the blanking of control characters; the wording
 * cases need English as the current language.
 */
#include "server/session_status_rows.h"

#include <gtest/gtest.h>

TEST(SessionStatusRows, SortFinishersByTimeAndSpectatorsLast) {
  // "early watcher" has progress 9 but still lands behind "buoy two" with 2, as the spectator flag
  // is compared first; its id 0 then puts it before id 2.
  std::vector<TStatusRow> rows = {
      {1, 0, "slow", "", false, 5, 300.0},
      {2, 0, "watcher", "", true, 0, 0},
      {3, 0, "buoy two", "", false, 2, 100.0},
      {4, 0, "fast", "", false, 5, 290.0},
      {0, 0, "early watcher", "", true, 9, 0},
  };
  SortStatusRows(rows);
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"fast", "slow", "buoy two", "early watcher", "watcher"}));
}

TEST(SessionStatusRows, WordTheMatchStates) {
  struct TCase {
    uint8_t State;
    int32_t Progress;
    double Time;
    const char* Text;
  } const cases[] = {{0, 0, 0, "Idle"},
                     {1, 0, 0, "Countdown"},
                     {2, 0, 12.3, "Started in 00:12:03"},
                     {2, 3, 125.3, "Passed Buoy 3 in 02:05:03"},
                     {3, 5, 290, "Finished in 04:50:00"}};
  for (const TCase& c : cases) EXPECT_EQ(MatchStateText(c.State, c.Progress, c.Time), c.Text);
}

TEST(SessionStatusRows, ShowControlCharactersAsBlanks) {
  // Each control character becomes one blank, so "\r\n" leaves two and the length stays the same.
  EXPECT_EQ(ShowableText("hi\r\nServer: forged\x7f\t"), "hi  Server: forged  ");
  EXPECT_EQ(ShowableText("Fran\xE7ois"), "Fran\xE7ois");
}
