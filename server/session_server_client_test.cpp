// The simulator's own session client against the session server on
// loopback: a sailor and a spectator join, receive the environment and the
// course, see each other's states, chat, race a match from start to stop,
// leave, are dropped for silence and are told when the server stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "environment/sim_clock.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"
#include "multiplayer/testing/session_end_log.h"
#include "server/session_server.h"

namespace {

constexpr TGUID kProduct{0xABCD, 1, 2, {9, 8, 7, 6, 5, 4, 3, 2}};
constexpr TGUID kScenery{0x5CE7E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr uint32_t kSceneryVersion = 7;
constexpr TGUID kDinghy{0xD1, 0, 0, {1}};
constexpr TGUID kNotInstalled{0xEE, 0, 0, {5}};
const std::vector<TBoatTableEntry> kBoats = {{kDinghy, 3}};


class TCounterBoat final : public IBoatNetState {
 public:
  uint32_t Value = 0;
  void WriteNetState(TWireWriter& w, uint32_t&, const TSimInfo&) override { w.U32(Value); }
  void ReadNetState(TWireReader& r, const TNetStateStamp&) override { Value = r.U32(); }
};

struct TSimulator {
  TSimulator(const TGUID& installation, TTransportClock& clock)
      : Source(clock), Sim(Source), Client(&Window, nullptr, kProduct, installation, Sim, clock) {}
  void Frame() {
    Info.WallTime = Client.TransportClock().GetWallTime();
    Info.Time = Sim.GetSimTime();
    Client.ProcessLocked(Info);
  }
  TJumpClockSource Source;
  TSimClock Sim;
  TSessionEndLog Window;
  TClient Client;
  TSimInfo Info;
};

TEST(SessionServerWithClients, ASessionFromJoinToServerStop) {
  TJumpClock serverClock;
  TSteadyTransportClock clientClock;
  TMultiplayerSession session(ServerApplicationGUID);
  session.SetSceneryGUID(kScenery);
  session.SetSceneryVersion(kSceneryVersion);
  // Racing at once, so that a passage's race time is the session's time
  // since the start.
  session.CountDownTime = 0;
  for (uint8_t kind : {BuoyKindStart, BuoyKindStart, BuoyKindFinish, BuoyKindFinish, BuoyKindBlue}) {
    session.NextBuoyKind = kind;
    session.AddBuoy(10.0 * kind, 5.0);
  }
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.BindAddress = 0x7F000001;
  config.ConnectionType = 2;
  auto server = std::make_unique<TServer>(session, config, serverClock);
  std::vector<std::string> serverEvents;
  server->OnUserJoined = [&](auto&, const TSessionUser& u) { serverEvents.push_back("joined " + u.Join.UserName); };
  server->OnUserLeft = [&](auto&, const TSessionUser& u) { serverEvents.push_back("left " + u.Join.UserName); };
  server->OnChat = [&](auto&, uint8_t id, const std::string& t) {
    serverEvents.push_back(std::to_string(id) + ": " + t);
  };

  TSimulator anna(TGUID{1, 0, 0, {}}, clientClock), bert(TGUID{2, 0, 0, {}}, clientClock);
  auto run = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (server) server->ProcessLocked();
      anna.Frame();
      bert.Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };

  // Anna's boat reaches Bert; Bert's head-only states make him known to
  // her. The handlers are in place before the joins: the first states go
  // out at once.
  TCounterBoat annaBoat, annaOnBert;
  annaBoat.Value = 77;
  anna.Client.OnLocalJoined = [&](TUDPClient&, TUDPClientUser& u) { u.Boat = &annaBoat; };
  bool annaSeen = false, bertSeen = false;
  bert.Client.OnUserJoined = [&](TUDPClient&, TUDPClientUser& u) {
    if (u.Name == "Anna") annaSeen = true, u.Boat = &annaOnBert;
  };
  anna.Client.OnUserJoined = [&](TUDPClient&, TUDPClientUser& u) { bertSeen |= u.Name == "Bert"; };
  // Anna sails the dinghy; Bert's own boat is not installed: a spectator.
  std::vector<uint8_t> annaBuoys;
  anna.Client.OnBuoy = [&](TClient&, const TBuoyInfo& b) { annaBuoys.push_back(b.BuoyType); };
  ASSERT_EQ(anna.Client.SetupSession("127.0.0.1", server->Port(), kScenery, kSceneryVersion, kBoats, 0.5f, 1.0, 2.0,
                                     "Swift", kDinghy, 3.0f, "Anna"),
            0);
  ASSERT_EQ(bert.Client.SetupSession("127.0.0.1", server->Port(), kScenery, kSceneryVersion, kBoats, 0, 0, 0,
                                     "Nothing", kNotInstalled, 3.0f, "Bert"),
            0);
  // A third installation with another sailing area is refused.
  TSimulator carl(TGUID{3, 0, 0, {}}, clientClock);
  EXPECT_EQ(carl.Client.SetupSession("127.0.0.1", server->Port(), TGUID{9, 0, 0, {}}, kSceneryVersion, kBoats, 0, 0, 0, "X",
                                     kDinghy, 3.0f, "Carl"),
            int(TJoinResult::WrongScenery));

  ASSERT_TRUE(run([&] { return annaBuoys.size() == 5; }));
  EXPECT_EQ(annaBuoys, (std::vector<uint8_t>{0, 0, 1, 1, 2}));
  uint8_t annaId = 0, bertId = 0;
  {
    TLockGuard g(anna.Client.Lock());
    auto* local = static_cast<TClientUser*>(anna.Client.LocalUser());
    ASSERT_NE(local, nullptr);
    annaId = local->Id;
    EXPECT_EQ(local->MatchAllowed, 1);
    EXPECT_EQ(local->BoatName, "Swift");
    EXPECT_EQ(local->BoatGUID, kDinghy);
    std::vector<uint8_t> block(kEnvironmentBlockMaxBytes);
    block.resize(WriteEnvironmentBlock(block.data(), block.size(), SessionEnvironmentBlock(session)));
    EXPECT_EQ(local->EnvironmentBlock, block);
  }
  {
    TLockGuard g(bert.Client.Lock());
    bertId = bert.Client.LocalUser()->Id;
    EXPECT_EQ(static_cast<TClientUser*>(bert.Client.LocalUser())->BoatName, "");
  }

  ASSERT_TRUE(run([&] { return annaSeen && bertSeen && annaOnBert.Value == 77; }));

  std::vector<std::pair<uint8_t, std::string>> annaChat;
  anna.Client.OnChat = [&](TUDPClient&, uint8_t id, const std::string& t) { annaChat.emplace_back(id, t); };
  bert.Client.SendChat("ahoy");
  ASSERT_TRUE(run([&] { return !annaChat.empty(); }));
  EXPECT_EQ(annaChat[0], std::make_pair(bertId, std::string("ahoy")));

  // A match: Anna starts it, passes the line 3.5 s later and stops it;
  // Bert, who did not start it, cannot.
  std::vector<std::pair<uint8_t, uint32_t>> bertMatch;  // type, requested by
  bert.Client.OnSessionMessage = [&](TClient&, const uint8_t* m, uint16_t n) {
    TWireReader r(m, n);
    bertMatch.emplace_back(m[0], TMatchAnnouncement::Read(r).RequestedBy);
  };
  int bertLine = 0;
  bert.Client.OnUserMessage = [&](TClient&, TClientUser& u, const uint8_t* m, uint16_t) {
    bertLine += u.Id == annaId && m[0] == uint8_t(TMessageType::StartLinePassed);
  };
  anna.Client.SendStartRequest();
  ASSERT_TRUE(run([&] { return bertMatch.size() == 1; }));
  EXPECT_TRUE(server->MatchRunning());
  serverClock.Jump(3.5);
  anna.Client.SendStartLinePassed(0, 3.5f);
  ASSERT_TRUE(run([&] { return bertLine == 1; }));
  bert.Client.SendStopRequest();
  anna.Client.SendStopRequest();
  ASSERT_TRUE(run([&] { return bertMatch.size() == 2; }));
  EXPECT_FALSE(server->MatchRunning());
  // Started again by Anna, once her requests' budget has filled again, the
  // match ends when she leaves.
  serverClock.Jump(6);
  anna.Client.SendStartRequest();
  ASSERT_TRUE(run([&] { return bertMatch.size() == 3; }));
  bool annaLeft = false;
  bert.Client.OnUserLeft = [&](TUDPClient&, TUDPClientUser& u) { annaLeft |= u.Id == annaId; };
  anna.Client.Quit();
  ASSERT_TRUE(run([&] { return annaLeft && bertMatch.size() == 4; }));
  const std::vector<std::pair<uint8_t, uint32_t>> wantMatch = {
      {82, annaId}, {84, annaId}, {82, annaId}, {84, kServerUserId}};
  EXPECT_EQ(bertMatch, wantMatch);
  EXPECT_FALSE(server->MatchRunning());

  // Twenty silent seconds on the server's clock drop Bert with reason 2.
  // A datagram of Bert's that the server takes in between the jump and its
  // next sweep is fresh on the jumped clock and keeps him, so the clock
  // jumps again until the server has let him go.
  const auto bertLeft = [&] {
    return std::find(serverEvents.begin(), serverEvents.end(), "left Bert") != serverEvents.end();
  };
  ASSERT_TRUE(run([&] {
    if (!bertLeft()) serverClock.Jump(21);
    return !bert.Window.Reasons().empty();
  }));
  EXPECT_EQ(bert.Window.Reasons()[0], uint16_t(TDisconnectReason::DroppedSilent));
  bert.Client.Shutdown();

  // Back again, and told when the server stops.
  ASSERT_EQ(bert.Client.SetupSession("127.0.0.1", server->Port(), kScenery, kSceneryVersion, kBoats, 0, 0, 0,
                                     "Nothing", kNotInstalled, 3.0f, "Bert"),
            0);
  server->ProcessLocked();
  server.reset();
  ASSERT_TRUE(run([&] { return bert.Window.Reasons().size() == 2; }));
  EXPECT_EQ(bert.Window.Reasons()[1], uint16_t(TDisconnectReason::ServerStopped));
  EXPECT_EQ(serverEvents, (std::vector<std::string>{"joined Anna", "joined Bert", "1: ahoy", "left Anna",
                                                    "left Bert", "joined Bert"}));
}

}  // namespace
