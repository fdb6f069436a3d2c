// The exit codes and closes of the session client's status messages.
#include "simulator/client_status.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientStatus, ReasonsGiveTheirExitCodes) {
  struct {
    uint32_t Reason, Detail;
    bool Sets;
    uint8_t Code;
    bool Closes, Reports;
  } cases[] = {
      {1, 0, true, 0, false, false},  // this user left: the window is closing already
      {2, 0, true, 2, true, false},   // dropped for silence
      {3, 0, true, 6, true, false},   // never sent: unknown
      {4, 0, true, 3, true, false},   // server stopped
      {5, 7, true, 4, true, false},   // server silent; the detail plays no part
      {6, 0, true, 0, true, true},    // receive thread failed: reported
      {7, 0, true, 5, true, false},   // removed by the server
      {8, 0, true, 6, true, false},   // unknown
      {0xFFFF, 0xFFFF, true, 6, true, false},
      {0, 3, false, 0, true, false},  // a failed join's report: no unknown error
  };
  for (const auto& c : cases) {
    const intptr_t lParam = intptr_t(c.Reason | c.Detail << 16);
    const TClientStatusAction a = ClientStatusAction(lParam, true);
    EXPECT_EQ(a.SetsExitCode, c.Sets) << c.Reason;
    EXPECT_EQ(a.ExitCode, c.Code) << c.Reason;
    EXPECT_EQ(a.Closes, c.Closes) << c.Reason;
    EXPECT_EQ(a.ReportsError, c.Reports) << c.Reason;
  }
}

TEST(ClientStatus, NothingHappensBeforeTheSceneStarted) {
  for (uint32_t reason : {0u, 2u, 4u, 7u, 9u}) {
    const TClientStatusAction a = ClientStatusAction(intptr_t(reason), false);
    EXPECT_FALSE(a.SetsExitCode) << reason;
    EXPECT_FALSE(a.Closes) << reason;
  }
}

}  // namespace
