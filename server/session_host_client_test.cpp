// The simulator's own UDP client joins the session host on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "environment/sim_clock.h"
#include "multiplayer/testing/jump_clock.h"
#include "multiplayer/udp_client.h"
#include "server/udp_session_host.h"

namespace {

constexpr TGUID kProduct{0xABCD, 1, 2, {9, 8, 7, 6, 5, 4, 3, 2}};
constexpr TGUID kInstallation{0x1234, 5, 6, {1, 1, 2, 3, 5, 8, 13, 21}};

// Follows one user through joining, chatting and quitting, and checks both the host's user count
// and the callbacks. The clock is declared first because host and client are both given it and are
// destroyed before it.
TEST(SessionHostWithClient, JoinChatAndQuit) {
  TSteadyTransportClock clock;
  TJumpClockSource source(clock);
  TSimClock sim(source);
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.BindAddress = 0x7F000001;
  config.SessionName = "Evening race";
  TUDPSessionHost server(config, clock);
  std::vector<std::string> events;
  server.OnUserJoined = [&](auto&, const TSessionUser& u) { events.push_back("joined " + u.Join.UserName); };
  server.OnUserLeft = [&](auto&, const TSessionUser& u) { events.push_back("left " + u.Join.UserName); };
  server.OnChat = [&](auto&, uint8_t id, const std::string& t) { events.push_back(std::to_string(id) + ": " + t); };

  TUDPClient client(nullptr, nullptr, kProduct, kInstallation, sim, clock);
  // Nothing after this makes sense without a connection, so a failure ends the test and prints the
  // host's counters.
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port(), 3.0f, "Skipper"), 0)
      << server.GetUserCount() << " users, dropped " << server.DroppedMessages();
  EXPECT_EQ(server.GetUserCount(), 1);
  EXPECT_EQ(server.GetUserName(0), "Skipper");
  client.SendChat("fair winds");
  // Sleeps for at most 2 s in all, ending early once the join and the chat line are recorded.
  for (int i = 0; i < 200 && events.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.ProcessLocked();
  }
  client.Quit();
  // Polls the count alone; the leave event is collected by the ProcessLocked call below.
  for (int i = 0; i < 200 && server.GetUserCount() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.GetUserCount(), 0);
  server.ProcessLocked();
  // Comparing the whole list also checks the order and rules out extra events.
  EXPECT_EQ(events, (std::vector<std::string>{"joined Skipper", "0: fair winds", "left Skipper"}));
}

}  // namespace
