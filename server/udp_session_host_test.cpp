// The session host on loopback: raw clients made of the transport's own
// peer and dispatch join, exchange states and chat, leave and time out.
#include "server/udp_session_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"
#include "server/testing/raw_session_client.h"

namespace {

constexpr TGUID kProduct{0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};

using TRawClient = TRawSessionClient;

template <class T>
std::vector<uint8_t> Encode(const T& m) {
  return EncodeMessage(m);
}

TClientReqJoin JoinRequest(const std::string& name, uint8_t installation) {
  TClientReqJoin j = TestJoinRequest(kProduct, name, installation);
  j.Stamp = 0x0102030405060708ull;
  return j;
}

std::vector<uint8_t> State(uint8_t id, double time, size_t length) { return TestBoatState(id, time, length); }

// Sends M unreliably and waits until the host has handled one more message
// of its type.
bool SendHandled(TUDPSessionHost& Host, TRawClient& Client, const std::vector<uint8_t>& M) {
  const auto type = static_cast<TMessageType>(M[0]);
  const uint64_t before = Host.HandledMessages(type);
  Client.Send(M, false);
  for (int i = 0; i < 400; ++i) {
    if (Host.HandledMessages(type) > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Fixture : ::testing::Test {
  TSharedManualClock clock;
  std::unique_ptr<TUDPSessionHost> server;
  std::vector<std::string> events;
  void SetUp() override {
    TSessionHostConfig c;
    c.Rules.ProductGUID = kProduct;
    c.Rules.MaxPlayers = 4;
    c.SessionName = "Loopback regatta";
    c.BindAddress = 0x7F000001;
    server = std::make_unique<TUDPSessionHost>(c, clock);
    server->OnUserJoined = [&](auto&, const TSessionUser& u) { events.push_back("joined " + u.Join.UserName); };
    server->OnUserLeft = [&](auto&, const TSessionUser& u) { events.push_back("left " + u.Join.UserName); };
    server->OnChat = [&](auto&, uint8_t id, const std::string& t) { events.push_back(std::to_string(id) + ": " + t); };
  }
  uint8_t Join(TRawClient& c, const std::string& name, uint8_t installation) {
    c.Send(Encode(JoinRequest(name, installation)));
    auto* ack = c.WaitFor(TMessageType::ServerAckJoin);
    EXPECT_NE(ack, nullptr);
    if (!ack) return 255;
    TWireReader r(ack->data(), ack->size());
    auto m = TServerAckJoin::Read(r);
    EXPECT_EQ(m.Stamp, 0x0102030405060708ull);
    EXPECT_EQ(m.UserName, name);
    return m.UserId;
  }
  bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(Fixture, JoinRelayChatAndLeaveBetweenTwoClients) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  EXPECT_EQ(Join(a, "Anna", 1), 0);
  EXPECT_EQ(Join(b, "Bert", 2), 1);
  // A spectator's 10-byte head activates Anna; Bert's full state is relayed to her.
  ASSERT_TRUE(SendHandled(*server, a, State(0, 1.0, 10)));
  b.Send(State(1, 1.5, 64), false);
  auto* relayed = a.WaitFor(TMessageType::BoatStateFull);
  ASSERT_NE(relayed, nullptr);
  EXPECT_EQ(*relayed, State(1, 1.5, 64));
  auto* info = a.WaitFor(TMessageType::UserInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ((*info)[1], 1);

  TChatMessage chat{1, "Rounding the mark"};
  b.Send(Encode(chat));
  auto* got = a.WaitFor(TMessageType::Chat);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, Encode(chat));
  // A chat that claims another sender is not relayed.
  TChatMessage forged{0, "forged"};
  b.Send(Encode(forged));

  b.Send(Encode(TUserLeft{1, 1, 0}));
  auto* left = a.WaitFor(TMessageType::UserLeft);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ((*left)[1], 1);
  ASSERT_TRUE(WaitUntil([&] { return server->GetUserCount() == 1; }));
  server->ProcessLocked();
  // Bert came and went between two rounds: he is reported as both, in
  // that order.
  EXPECT_EQ(events, (std::vector<std::string>{"joined Bert", "left Bert", "joined Anna", "1: Rounding the mark"}));
}

// A peer's state that put its boat 1e12 m away froze every other
// simulator of the session: the relay drops it, and one that moves the
// boat faster than a boat goes, counts them and goes on relaying.
TEST_F(Fixture, StatesBeyondReachOrTooFastAreNotRelayed) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_EQ(Join(a, "Anna", 1), 0);
  ASSERT_EQ(Join(b, "Bert", 2), 1);
  ASSERT_TRUE(SendHandled(*server, a, State(0, 1.0, 10)));
  auto placed = [](double time, float x, float y, uint8_t tag, uint32_t flags = 0) {
    std::vector<uint8_t> m = State(1, time, 40);
    std::memcpy(&m[10], &flags, 4);
    std::memcpy(&m[14], &x, 4);
    std::memcpy(&m[18], &y, 4);
    m.back() = tag;
    return m;
  };
  b.Send(placed(1.0, 10, 0, 1), false);
  ASSERT_NE(a.WaitFor(TMessageType::BoatStateFull), nullptr);
  const uint64_t dropped = server->DroppedMessages();
  clock.Advance(0.5);
  b.Send(placed(1.5, 1e12f, 0, 2), false);
  clock.Advance(0.5);
  b.Send(placed(2.0, 10, -3e6f, 3), false);
  clock.Advance(0.5);
  b.Send(placed(2.5, 5000, 0, 4), false);  // 5 km in 1.5 s
  ASSERT_TRUE(WaitUntil([&] { return server->DroppedMessages() >= dropped + 3; })) << server->DroppedMessages();
  clock.Advance(0.5);
  b.Send(placed(3.0, 30, 0, 5), false);
  clock.Advance(0.5);
  b.Send(placed(3.5, 5e4f, 0, 6, 0x20000), false);  // a reset places the boat anew
  // A sound state after them all: once it is relayed, whatever was relayed
  // before it is here too.
  clock.Advance(0.5);
  b.Send(placed(4.0, 5e4f + 5, 0, 7), false);
  ASSERT_TRUE(WaitUntil([&] {
    a.Pump();
    return std::any_of(a.Got.begin(), a.Got.end(), [](const auto& m) {
      return m.size() == 40 && m[0] == uint8_t(TMessageType::BoatStateFull) && m.back() == 7;
    });
  }));
  std::vector<int> tags;
  for (const auto& m : a.Got)
    if (m.size() == 40 && m[0] == uint8_t(TMessageType::BoatStateFull)) tags.push_back(m.back());
  EXPECT_EQ(tags, (std::vector<int>{1, 5, 6, 7}));
  EXPECT_EQ(server->DroppedMessages(), dropped + 3);
  EXPECT_EQ(server->GetUserCount(), 2);
}

// The checks once reasoned with the sender's own stamp: a state stamped
// 3000 s ahead moved the boat 900 km through the relay, the reset flag
// skipped the checks, a run of older stamps was relayed unchecked, and one
// stamp of 1e300 became the user's newest for the rest of the session. The
// host judges every stamp by the session's clock and every jump by the
// time it saw pass; resets jump within a budget, or back to the user's
// start.
TEST_F(Fixture, NoStampOrFlagLetsAStateMoveABoatFasterThanTheSessionsClockAllows) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_EQ(Join(a, "Anna", 1), 0);
  ASSERT_EQ(Join(b, "Bert", 2), 1);
  clock.Advance(10);
  ASSERT_TRUE(SendHandled(*server, a, State(0, 10.0, 10)));
  struct Case {
    const char* Name;
    double StampAhead;  // of the session's clock, s
    float X, Step;      // m, of the first and on to each next; the boat starts at 10
    uint32_t Flags;
    int Repeat;
    int Relayed;
  } const cases[] = {
      {"honest", 0, 10, 0, 0, 1, 1},
      {"3000 s ahead, 900 km on", 3000, 9e5f, 0, 0, 1, 0},
      {"1e300", 1e300, 12, 0, 0, 1, 0},
      {"honest after them", -0.05, 14, 0, 0, 1, 1},
      {"an hour back, 900 km on", -3600, 9e5f, 0, 0, 1, 0},
      {"a run of old stamps, 900 km on", -30, 9e5f, 0, 0, 30, 0},
      {"a run of resets, 100 km apart", 0, 1e5f, 1e5f, 0x20000, 8, 4},
      {"a reset to her start", 0, 0.5f, 0, 0x20000, 1, 1},
      {"a reset far again", 0, -1e5f, 0, 0x20000, 1, 0},
      {"honest from her start", 0, 3, 0, 0, 1, 1},
  };
  uint8_t tag = 0;
  std::vector<std::pair<std::string, int>> relayed, expected;
  std::map<int, std::string> names;
  for (const Case& c : cases) {
    expected.emplace_back(c.Name, c.Relayed);
    for (int i = 0; i < c.Repeat; ++i) {
      clock.Advance(0.1);
      const double now = clock.GetWallTime();  // the session's clock: the host started at 0
      std::vector<uint8_t> m = State(1, now + c.StampAhead, 40);
      std::memcpy(&m[10], &c.Flags, 4);
      const float x = c.X + c.Step * float(i);
      std::memcpy(&m[14], &x, 4);
      m.back() = ++tag;
      names[tag] = c.Name;
      ASSERT_TRUE(SendHandled(*server, b, m)) << c.Name;
    }
  }
  // Whatever was relayed has come.
  ASSERT_TRUE(SendHandled(*server, b, State(1, clock.GetWallTime(), 10)));
  ASSERT_TRUE(WaitUntil([&] {
    a.Pump();
    return !a.Got.empty() && a.Got.back().size() == 10;
  }));
  std::map<std::string, int> counts;
  for (const auto& m : a.Got)
    if (m.size() == 40 && m[0] == uint8_t(TMessageType::BoatStateFull)) ++counts[names[m.back()]];
  for (const Case& c : cases) relayed.emplace_back(c.Name, counts[c.Name]);
  EXPECT_EQ(relayed, expected);
}

// Sixteen joins from sources that never read (a forged source address is
// such a joiner) held every place and a real user was refused "session
// full" for 20 s; a joined user who sent her join again was replaced each
// time, and the others saw her leave and join again. Joins nobody
// acknowledged hold at most half the places (here 2 of 4), the one waiting
// longest making room, and only for a few seconds; a repeated join is
// answered with the place its user holds.
TEST_F(Fixture, JoinsNobodyAcknowledgesHoldAtMostHalfThePlacesForAFewSeconds) {
  std::vector<std::unique_ptr<TRawClient>> forged;
  for (uint32_t i = 0; i < 3; ++i) {
    forged.push_back(std::make_unique<TRawClient>(0x7F000020 + i, server->Port(), clock));
    forged.back()->Send(Encode(JoinRequest("Eve" + std::to_string(i), uint8_t(20 + i))));
    // Each is handled before the next is sent.
    ASSERT_TRUE(WaitUntil([&] { return server->HandledMessages(TMessageType::ClientReqJoin) == i + 1; }));
  }
  EXPECT_EQ(server->GetUserCount(), 2);
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  const uint8_t anna = Join(a, "Anna", 1);
  ASSERT_NE(anna, 255);
  ASSERT_NE(Join(b, "Bert", 2), 255);
  EXPECT_EQ(server->GetUserCount(), 3);  // Eve2, Anna, Bert
  // Anna asks again: the same place, nobody leaves or joins.
  server->ProcessLocked();
  a.Send(Encode(JoinRequest("Anna", 1)));
  ASSERT_TRUE(WaitUntil([&] {
    a.Pump();
    return a.Count(TMessageType::ServerAckJoin) == 2;
  }));
  for (const auto& m : a.Got)
    if (m[0] == uint8_t(TMessageType::ServerAckJoin)) EXPECT_EQ(m[1], anna);
  // Eve2's place goes back after a few seconds.
  clock.Advance(5.5);
  a.SendKeepAlive(), b.SendKeepAlive();
  ASSERT_TRUE(WaitUntil([&] { return server->GetUserCount() == 2; })) << server->GetUserCount();
  server->ProcessLocked();
  EXPECT_EQ(std::count(events.begin(), events.end(), "joined Anna"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "left Anna"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "left Eve2"), 1);
}

TEST_F(Fixture, RefusalsAndRejoinFromTheSameInstallation) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000003, server->Port(), clock);
  EXPECT_EQ(Join(a, "Anna", 1), 0);
  // Same name from another installation: refused with code 5, Anna stays.
  b.Send(Encode(JoinRequest("anna", 2)));
  auto* nack = b.WaitFor(TMessageType::ServerNackJoin);
  ASSERT_NE(nack, nullptr);
  EXPECT_EQ((*nack)[1], JoinNameTaken);
  EXPECT_EQ(server->GetUserName(0), "Anna");
  // A refused join under Anna's installation evicts no one.
  TRawClient c(0x7F000004, server->Port(), clock);
  auto wrong = JoinRequest("Anna", 1);
  wrong.ProductGUID = TGUID{};
  c.Send(Encode(wrong));
  auto* nack2 = c.WaitFor(TMessageType::ServerNackJoin);
  ASSERT_NE(nack2, nullptr);
  EXPECT_EQ((*nack2)[1], JoinWrongProtocol);
  EXPECT_EQ(server->GetUserCount(), 1);
  // The same installation rejoining from a new address replaces Anna.
  TRawClient d(0x7F000005, server->Port(), clock);
  EXPECT_EQ(Join(d, "Anna", 1), 0);
  EXPECT_EQ(server->GetUserCount(), 1);
  server->ProcessLocked();
  // The first Anna, replaced before any round, is reported as joined and
  // left before the one who replaced her.
  EXPECT_EQ(events, (std::vector<std::string>{"joined Anna", "left Anna", "joined Anna"}));
}

TEST_F(Fixture, SilentUserIsDroppedAfterTwentySeconds) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  Join(a, "Anna", 1);
  Join(b, "Bert", 2);
  b.Send(State(1, 1.0, 10), false);
  const uint64_t sweeps = server->Sweeps();
  clock.Advance(19.9);
  ASSERT_TRUE(WaitUntil([&] { return server->Sweeps() > sweeps; }));
  EXPECT_EQ(server->GetUserCount(), 2);
  ASSERT_TRUE(SendHandled(*server, b, State(1, 2.0, 10)));  // Bert speaks, Anna stays silent
  clock.Advance(0.3);
  ASSERT_TRUE(WaitUntil([&] { return server->GetUserCount() == 1; }));
  EXPECT_EQ(server->GetUserName(1), "Bert");
  auto* left = b.WaitFor(TMessageType::UserLeft);
  ASSERT_NE(left, nullptr);
  TWireReader r(left->data(), left->size());
  auto m = TUserLeft::Read(r);
  EXPECT_EQ(m.UserId, 0);
  EXPECT_EQ(m.Reason, uint16_t(TDisconnectReason::DroppedSilent));
}

// The head of a join, 61 bytes: every shorter cut is no join at all.
std::vector<uint8_t> JoinHead() {
  auto m = Encode(JoinRequest("Anna", 1));
  m.resize(61);
  return m;
}

TEST_F(Fixture, TruncatedMessagesAreDroppedAndTheServerGoesOn) {
  TRawClient a(0x7F000001, server->Port(), clock);
  Join(a, "Anna", 1);
  const std::vector<std::vector<uint8_t>> messages = {
      JoinHead(),                     Encode(TChatMessage{0, "hello there"}), State(0, 3.0, 40),
      Encode(TUserLeft{0, 1, 0}),     Encode(TServerTimeSync{0, 7, 0}),       Encode(TRaceMessage{}),
  };
  for (const auto& m : messages)
    for (size_t n = 1; n < m.size(); ++n) {
      std::vector<uint8_t> cut(m.begin(), m.begin() + ptrdiff_t(n));
      a.Send(cut);
      // Paced, so that neither socket's buffer overflows on loopback.
      if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      a.Pump();
    }
  // A chat whose length field lies about the text.
  ASSERT_TRUE(WaitUntil([&] { return server->DroppedMessages() >= 116; })) << server->DroppedMessages();
  auto lying = Encode(TChatMessage{0, "hi"});
  lying[2] = 0xFF;
  a.Send(lying);
  a.Got.clear();
  a.Send(Encode(TServerTimeSync{0, 7, 0}), false);
  auto* sync = a.WaitFor(TMessageType::ServerTimeSync);
  ASSERT_NE(sync, nullptr) << server->DroppedMessages() << " users " << server->GetUserCount() << " got " << a.Got.size();
  EXPECT_EQ(server->GetUserCount(), 1);
  EXPECT_GT(server->DroppedMessages(), 0u);
  server->ProcessLocked();
  EXPECT_EQ(events, (std::vector<std::string>{"joined Anna"}));
}

TEST_F(Fixture, ASecondInstallationOnAJoinedAddressIsIgnored) {
  TRawClient a(0x7F000001, server->Port(), clock);
  EXPECT_EQ(Join(a, "Anna", 1), 0);
  a.Got.clear();
  a.Send(Encode(JoinRequest("Carl", 9)));
  a.Send(Encode(TServerTimeSync{0, 7, 0}), false);
  ASSERT_NE(a.WaitFor(TMessageType::ServerTimeSync), nullptr);
  EXPECT_EQ(a.WaitFor(TMessageType::ServerAckJoin), nullptr);
  EXPECT_EQ(server->GetUserCount(), 1);
  EXPECT_EQ(server->GetUserName(0), "Anna");
}

TEST_F(Fixture, KickHitsOnlyTheUserItWasChosenFor) {
  std::vector<TSessionIds::TTicket> tickets;
  server->OnUserJoined = [&](auto&, const TSessionUser& u) { tickets.push_back(u.Ticket); };
  TRawClient a(0x7F000001, server->Port(), clock);
  Join(a, "Anna", 1);
  ASSERT_TRUE(SendHandled(*server, a, State(0, 1.0, 10)));
  server->ProcessLocked();
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_TRUE(server->KickUser(tickets[0]));
  auto* left = a.WaitFor(TMessageType::UserLeft);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ((*left)[2], uint8_t(TDisconnectReason::Kicked));
  // A newcomer with the same id is not hit by the old choice.
  TRawClient b(0x7F000002, server->Port(), clock);
  EXPECT_EQ(Join(b, "Bert", 2), 0);
  EXPECT_FALSE(server->KickUser(tickets[0]));
  EXPECT_EQ(server->GetUserName(0), "Bert");
}

TEST_F(Fixture, StoppingTellsEveryJoinedUserAndTheOwner) {
  int done = 0;
  uint16_t reason = 99;
  server->OnThreadDone = [&](auto&, uint16_t r, uint16_t) { ++done, reason = r; };
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  Join(a, "Anna", 1);
  Join(b, "Bert", 2);  // joined, never active: told all the same
  server->Stop();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(reason, 0);
  EXPECT_NE(a.WaitFor(TMessageType::ServerStopped), nullptr);
  EXPECT_NE(b.WaitFor(TMessageType::ServerStopped), nullptr);
}

TEST_F(Fixture, SessionQueriesAreRateLimitedPerSource) {
  TRawClient q(0x7F000006, server->Port(), clock);
  std::vector<uint8_t> query{uint8_t(TMessageType::ClientReqSessionInfo)};
  const uint64_t dropped = server->DroppedMessages();
  for (int i = 0; i < 3; ++i) q.Send(query, false);
  auto* info = q.WaitFor(TMessageType::ServerAckSessionInfo);
  ASSERT_NE(info, nullptr);
  TWireReader r(info->data(), info->size());
  auto m = TServerAckSessionInfo::Read(r);
  EXPECT_EQ(m.SessionName, "Loopback regatta");
  EXPECT_EQ(m.MaxPlayers, 4);
  // Each query held back is counted as dropped once the host is done with
  // it, before any answer it would have sent.
  ASSERT_TRUE(WaitUntil([&] { return server->DroppedMessages() >= dropped + 2; })) << server->DroppedMessages();
  q.Pump();
  EXPECT_EQ(q.Got.size(), 1u);
  // Another source is answered at once.
  TRawClient other(0x7F000006, server->Port(), clock);
  other.Send(query, false);
  EXPECT_NE(other.WaitFor(TMessageType::ServerAckSessionInfo), nullptr);
  EXPECT_EQ(server->StrangerCount(), 0u);  // the asker's host is freed at once
}

// Strangers' keep-alives kept 1024 sources in the table for good and every
// real join and query after them went unanswered. A stranger is one that
// asked for the session or to join: keep-alives make none and keep none;
// it is forgotten after a few silent seconds, and a full table makes room
// for each new one.
TEST(SessionHost, StrangersAreCappedAndForgottenAfterAFewSilentSeconds) {
  TSharedManualClock clock;
  TSessionHostConfig c;
  c.BindAddress = 0x7F000001;
  c.MaxStrangers = 16;
  TUDPSessionHost server(c, clock);
  const auto WaitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  const sockaddr_in to = LoopbackAddress(server.Port());
  const uint8_t keepAlive = 0x05;
  std::vector<std::unique_ptr<TPosixUDPSocket>> idle;
  for (uint32_t i = 0; i < 48; ++i) {
    auto s = std::make_unique<TPosixUDPSocket>();
    s->Bind(MakeSocketAddress(0x7F000010 + i, 0));
    int err = 0;
    s->SendTo(&keepAlive, 1, &to, err);
    idle.push_back(std::move(s));
  }
  // Joins of another product, refused and never acknowledged: each keeps
  // its stranger's place until its silence runs out.
  std::vector<std::unique_ptr<TRawClient>> refused;
  for (uint32_t i = 0; i < 24; ++i) {
    refused.push_back(std::make_unique<TRawClient>(0x7F000100 + i, server.Port(), clock));
    refused.back()->Send(Encode(JoinRequest("Eve", uint8_t(i))));
  }
  ASSERT_TRUE(WaitFor([&] { return server.DroppedMessages() >= 48 && server.StrangerCount() == 16; }))
      << server.DroppedMessages() << " " << server.StrangerCount();
  // A new source that asks is heard, full as the table is.
  TRawClient asker(0x7F000200, server.Port(), clock);
  asker.Send({uint8_t(TMessageType::ClientReqSessionInfo)}, false);
  EXPECT_NE(asker.WaitFor(TMessageType::ServerAckSessionInfo), nullptr);
  // Keep-alives of the refused do not keep them.
  clock.Advance(4.0);
  for (auto& r : refused) r->SendKeepAlive();
  clock.Advance(1.1);
  EXPECT_TRUE(WaitFor([&] { return server.StrangerCount() == 0; })) << server.StrangerCount();
}

// Records the states handed to the session logic.
class TRecordingHost final : public TUDPSessionHost {
 public:
  using TUDPSessionHost::TUDPSessionHost;
  std::vector<std::string> Applied;

 protected:
  void ApplyState(TSessionUser&, const uint8_t* m, size_t n, bool full) override {
    double t;
    std::memcpy(&t, m + 2, 8);
    Applied.push_back(std::string(full ? "full " : "hull ") + std::to_string(int(t * 10)) + " tag " +
                      std::to_string(m[n - 1]));
  }
};

TEST(SessionHost, NewestStatesAreKeptAndAppliedInStampOrder) {
  TSharedManualClock clock;
  TSessionHostConfig c;
  c.Rules.ProductGUID = kProduct;
  c.BindAddress = 0x7F000001;
  TRecordingHost server(c, clock);
  TRawClient a(0x7F000001, server.Port(), clock);
  a.Send(Encode(JoinRequest("Anna", 1)));
  ASSERT_NE(a.WaitFor(TMessageType::ServerAckJoin), nullptr);
  clock.Advance(10);  // the session's clock has passed every stamp below
  auto tagged = [](TMessageType type, double t, uint8_t tag, size_t n) {
    auto m = State(0, t, n);
    m[0] = uint8_t(type);
    m.back() = tag;
    return m;
  };
  const std::vector<std::vector<uint8_t>> sent = {
      tagged(TMessageType::BoatStateFull, 2.0, 1, 40),
      tagged(TMessageType::BoatStateHull, 1.0, 2, 40),  // older than the kept full state: not kept
      tagged(TMessageType::BoatStateFull, 2.0, 3, 40),  // equal stamp: not kept
      tagged(TMessageType::BoatStateHull, 2.5, 4, 40),
      tagged(TMessageType::BoatStateFull, 9.0, 5, 20),  // a head without a position: not kept
  };
  for (const auto& m : sent) ASSERT_TRUE(SendHandled(server, a, m));
  server.ProcessLocked();
  EXPECT_EQ(server.Applied, (std::vector<std::string>{"full 20 tag 1", "hull 25 tag 4"}));
  server.Applied.clear();
  server.ProcessLocked();
  EXPECT_TRUE(server.Applied.empty());
}

TEST(SessionHost, ATakenPortIsReported) {
  TSharedManualClock clock;
  TSessionHostConfig c;
  c.BindAddress = 0x7F000001;
  TUDPSessionHost first(c, clock);
  c.Port = first.Port();
  EXPECT_THROW(TUDPSessionHost second(c, clock), EUDPError);
}

}  // namespace

// One user's 4 KB states became 120 KB/s to every other user, and a chat
// line padded to 4000 bytes was relayed whole: a state longer than the
// longest an honest simulator sends is dropped, and a chat line goes on
// with its text and no more. Honest ones still arrive as they were sent.
TEST_F(Fixture, RelayedStatesAndChatKeepToTheLengthsOfHonestOnes) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_EQ(Join(a, "Anna", 1), 0);
  ASSERT_EQ(Join(b, "Bert", 2), 1);
  ASSERT_TRUE(SendHandled(*server, a, State(0, 1.0, 10)));
  const uint64_t dropped = server->DroppedMessages();
  std::vector<uint8_t> longest = State(1, 1.25, kMaxBoatStateLength), padded = State(1, 1.5, 4000);
  longest.back() = 1;
  ASSERT_TRUE(SendHandled(*server, b, padded));
  EXPECT_EQ(server->DroppedMessages(), dropped + 1);
  clock.Advance(0.5);
  ASSERT_TRUE(SendHandled(*server, b, longest));
  const auto* relayed = a.WaitFor(TMessageType::BoatStateFull);
  ASSERT_NE(relayed, nullptr);
  EXPECT_EQ(*relayed, longest);

  const TChatMessage chat{1, "Rounding the mark"};
  std::vector<uint8_t> long_chat = Encode(chat);
  long_chat.resize(4000, 0x2A);
  b.Send(long_chat);
  const auto* got = a.WaitFor(TMessageType::Chat);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, Encode(chat));
}

// The relay read only a state's position: one whose parts' offset put the
// peer's visible boat 4 million km away went to everyone. No offset
// beyond the largest boat's size is relayed.
TEST_F(Fixture, AStateWhosePartsLieBeyondAnyBoatIsNotRelayed) {
  TRawClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_EQ(Join(a, "Anna", 1), 0);
  ASSERT_EQ(Join(b, "Bert", 2), 1);
  ASSERT_TRUE(SendHandled(*server, a, State(0, 1.0, 10)));
  auto offset = [](double time, float x, uint8_t tag) {
    std::vector<uint8_t> m = State(1, time, 40);
    const uint16_t o = Pack16Float(x);
    std::memcpy(&m[32], &o, 2);
    m.back() = tag;
    return m;
  };
  const uint64_t dropped = server->DroppedMessages();
  ASSERT_TRUE(SendHandled(*server, b, offset(1.0, 4e9f, 1)));
  EXPECT_EQ(server->DroppedMessages(), dropped + 1);
  clock.Advance(0.5);
  ASSERT_TRUE(SendHandled(*server, b, offset(1.5, 2.5f, 2)));
  const auto* relayed = a.WaitFor(TMessageType::BoatStateFull);
  ASSERT_NE(relayed, nullptr);
  EXPECT_EQ(relayed->back(), 2);
}
