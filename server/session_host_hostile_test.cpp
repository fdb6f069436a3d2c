// The session host on real loopback sockets while it is abused: a flood
// from 256 sockets of one machine that never join and send windows of 4 KB
// packets ahead of order, a joined user that stops reading for 5 s, and a
// burst of 1000 reliable messages to a user behind a link that loses 30 %;
// meanwhile two well-behaved users chat and send states. They lose no
// chat line, their states keep flowing, the silent user gets what was sent
// while it slept, and the memory the process holds stays within 50 MB.
//
// On the session server's fake clock: a user that joins and then sends
// only keep-alives (it acknowledges nothing) while two users chat at their
// budget for 60 s, a user that floods each kind of message the server
// relays, and one machine that joins and leaves in a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/testing/lossy_udp_proxy.h"
#include "platform/core/testing/heap_bytes.h"
#include "server/testing/raw_session_client.h"
#include "server/multiplayer_session.h"
#include "server/session_server.h"
#include "server/udp_session_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr TGUID kProduct{0x51, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};

TClientReqJoin JoinRequest(const std::string& name, uint32_t installation) {
  return TestJoinRequest(kProduct, name, installation);
}

Bytes State(uint8_t id, double time) { return TestBoatState(id, time, 60); }

Bytes ReliableDatagram(uint32_t seq, const Bytes& payload) {
  const uint16_t head = uint16_t(3 | payload.size() << 4);
  Bytes d = {uint8_t(head), uint8_t(head >> 8), uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

std::vector<std::string> ChatLines(const TRawSessionClient& c) {
  std::vector<std::string> lines;
  for (const Bytes& m : c.Got) {
    if (m.empty() || m[0] != uint8_t(TMessageType::Chat)) continue;
    TWireReader r(m.data(), m.size());
    lines.push_back(TChatMessage::Read(r).Text);
  }
  return lines;
}

// A user behind the lossy link: its socket sends to the proxy's front,
// which forwards to the server from its back socket.
class TLossyUser final : public TUDPMessageHandler {
 public:
  TLossyUser(TTransportClock& clock, uint16_t serverPort) : FProxy(clock, 40), FClock(clock) {
    FSocket.Bind(LoopbackAddress(0));
    FProxy.Connect(FSocket.LocalAddress(), LoopbackAddress(serverPort));
    FProxy.SetProfile({0.25, 0.01, 5, 0.02, 0.001, 0.015});
    FHost = std::make_unique<TUDPHost>(FProxy.FrontAddress(), clock, true, &FSocket);
  }
  void Send(const Bytes& m) { FHost->SendReliable(m.data(), m.size()); }
  void Round() {
    FProxy.Pump();
    uint8_t buffer[kMaxDatagram];
    int err = 0;
    for (;;) {
      const ptrdiff_t n = FSocket.ReceiveFrom(buffer, sizeof buffer, nullptr, err);
      if (n <= 0) break;
      UDPReceiveDispatch(*FHost, buffer, size_t(n), FClock.GetCounter(), *this);
    }
    FHost->Tick();
    FProxy.Pump();
  }
  bool HandleMessage(TUDPHost&, const uint8_t* m, uint16_t n) override {
    Got.emplace_back(m, m + n);
    return true;
  }
  sockaddr_in ServerSideAddress() const { return FProxy.BackAddress(); }
  std::vector<Bytes> Got;

 private:
  TLossyUDPProxy FProxy;
  TTransportClock& FClock;
  TPosixUDPSocket FSocket;
  std::unique_ptr<TUDPHost> FHost;
};

TEST(SessionHostUnderAttack, WellBehavedUsersAreServedWhileOneMachineFloods) {
  TSteadyTransportClock clock;
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.Rules.MaxPlayers = 16;
  config.ConnectionType = 2;
  config.BindAddress = 0x7F000001;
  TUDPSessionHost server(config, clock);
  const size_t start = HeapBytes();
  size_t peak = start;

  TRawSessionClient anna(0x7F000002, server.Port(), clock), bert(0x7F000003, server.Port(), clock),
      sam(0x7F000004, server.Port(), clock);
  TLossyUser lars(clock, server.Port());
  auto joinRaw = [&](TRawSessionClient& c, const std::string& name, uint32_t installation) -> uint8_t {
    c.Send(EncodeMessage(JoinRequest(name, installation)));
    const Bytes* ack = c.WaitFor(TMessageType::ServerAckJoin, 10.0);
    EXPECT_NE(ack, nullptr) << name;
    return ack ? (*ack)[1] : 255;
  };
  const uint8_t annaId = joinRaw(anna, "Anna", 1), bertId = joinRaw(bert, "Bert", 2), samId = joinRaw(sam, "Sam", 3);
  lars.Send(EncodeMessage(JoinRequest("Lars", 4)));
  uint8_t larsId = 255;
  for (auto until = Clock::now() + std::chrono::seconds(10); larsId == 255 && Clock::now() < until;) {
    lars.Round();
    for (const Bytes& m : lars.Got)
      if (m[0] == uint8_t(TMessageType::ServerAckJoin)) larsId = m[1];
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(larsId, 255);
  ASSERT_EQ(server.GetUserCount(), 4);

  // 256 sockets of this machine that never join.
  std::vector<std::unique_ptr<TPosixUDPSocket>> flood;
  for (int i = 0; i < 256; ++i) {
    flood.push_back(std::make_unique<TPosixUDPSocket>());
    flood.back()->Bind(LoopbackAddress(0));
  }
  const sockaddr_in serverAddress = LoopbackAddress(server.Port());
  const Bytes big(4000, 0x2A);

  // Everyone active; the burst of 1000 to Lars is queued at once.
  const uint64_t statesBefore = server.HandledMessages(TMessageType::BoatStateFull);
  for (auto* c : {&anna, &bert, &sam}) c->Send(State(c == &anna ? annaId : c == &bert ? bertId : samId, 0.5), false);
  for (auto until = Clock::now() + std::chrono::seconds(10);
       server.HandledMessages(TMessageType::BoatStateFull) < statesBefore + 3 && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(server.HandledMessages(TMessageType::BoatStateFull), statesBefore + 3) << "every one active";
  Bytes burstLine = EncodeMessage(TChatMessage{kServerUserId, "buoy"});
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(server.SendToUser(burstLine.data(), burstLine.size(), larsId));

  std::vector<std::string> annaSaid, bertSaid;
  int annaStates = 0, bertStates = 0;
  const auto t0 = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  bool noticeSent = false;
  double nextState = 0, nextChat = 0.25;
  uint32_t floodSent = 0;
  double nextKeepAlive = 0;
  while (elapsed() < 9.0) {
    const double t = elapsed();
    // The flood: each socket a window of 4 KB packets ahead of order,
    // paced so that the kernel's buffer keeps up; keep-alives to keep them
    // known.
    for (int k = 0; k < 24 && floodSent < 256 * kHoldWindow; ++k, ++floodSent) {
      const Bytes d = ReliableDatagram(1 + floodSent / 256, big);
      int err = 0;
      flood[floodSent % 256]->SendTo(d.data(), d.size(), &serverAddress, err);
    }
    if (t >= nextKeepAlive) {
      const uint8_t keepAlive = 0x05;
      int err = 0;
      for (auto& f : flood) f->SendTo(&keepAlive, 1, &serverAddress, err);
      nextKeepAlive += 1.0;
    }
    // The well-behaved users: states at 15 Hz, a line every half second.
    if (t >= nextState) {
      anna.Send(State(annaId, 1.0 + t), false);
      bert.Send(State(bertId, 1.0 + t), false);
      ++annaStates, ++bertStates;
      nextState += 1.0 / 15;
    }
    if (t >= nextChat && t < 7.0) {
      const std::string a = "Anna " + std::to_string(annaSaid.size()), b = "Bert " + std::to_string(bertSaid.size());
      anna.Send(EncodeMessage(TChatMessage{annaId, a}));
      bert.Send(EncodeMessage(TChatMessage{bertId, b}));
      annaSaid.push_back(a);
      bertSaid.push_back(b);
      nextChat += 0.5;
    }
    // Sam stops reading (and sending) from 1 s to 6 s; the operator says
    // something meanwhile.
    if (t >= 2.0 && !noticeSent) {
      server.SendChat("notice");
      noticeSent = true;
    }
    anna.Pump(), anna.Tick();
    bert.Pump(), bert.Tick();
    if (t < 1.0 || t >= 6.0) {
      sam.Pump(), sam.Tick();
      if (t >= 6.0) sam.Send(State(samId, 1.0 + t), false);
    }
    lars.Round();
    peak = std::max(peak, HeapBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Let the last lines and the burst settle.
  auto settled = [&] {
    return ChatLines(bert).size() >= annaSaid.size() + 1 && ChatLines(anna).size() >= bertSaid.size() + 1 &&
           lars.Got.size() >= 1000 + 1;
  };
  for (auto until = Clock::now() + std::chrono::seconds(20); !settled() && Clock::now() < until;) {
    for (auto* c : {&anna, &bert, &sam}) c->Pump(), c->Tick();
    lars.Round();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // No chat line lost, none out of order.
  auto fromOthers = [](const TRawSessionClient& c, const std::string& who) {
    std::vector<std::string> lines;
    for (const std::string& l : ChatLines(c))
      if (l.rfind(who, 0) == 0) lines.push_back(l);
    return lines;
  };
  EXPECT_EQ(fromOthers(bert, "Anna"), annaSaid);
  EXPECT_EQ(fromOthers(anna, "Bert"), bertSaid);
  // States keep flowing (unreliable: the kernel may drop a few under the
  // flood, the server relays every one it takes).
  EXPECT_GE(bert.Count(TMessageType::BoatStateFull), size_t(annaStates * 9 / 10));
  EXPECT_GE(anna.Count(TMessageType::BoatStateFull), size_t(bertStates * 9 / 10));
  // The silent user got the operator's line, and stays.
  const std::vector<std::string> samHeard = ChatLines(sam);
  EXPECT_NE(std::find(samHeard.begin(), samHeard.end(), "notice"), samHeard.end());
  EXPECT_EQ(server.GetUserCount(), 4);
  // The burst arrived whole, in order, through 30 % loss.
  size_t buoys = 0;
  for (const Bytes& m : lars.Got) buoys += m == burstLine;
  EXPECT_EQ(buoys, 1000u);
  // One machine kept at most its share of strangers, and little memory.
  EXPECT_LE(server.StrangerCount(), size_t(server.MaxPerAddress()));
  EXPECT_LT(peak, start + 50u * 1024 * 1024) << start << " -> " << peak;
  std::printf("held %zu -> %zu bytes at most\n", start, peak);
}

// Waits (real time) until done() holds, pumping the clients; the server's
// thread runs on its own.
bool PumpUntil(std::initializer_list<TRawSessionClient*> clients, const std::function<bool()>& done,
               double seconds = 5.0) {
  for (auto until = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));;) {
    for (auto* c : clients) c->Pump(), c->Tick();
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TSessionHostConfig FakeClockConfig() {
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.Rules.MaxPlayers = 16;
  config.ConnectionType = 2;
  config.BindAddress = 0x7F000001;
  return config;
}

uint8_t JoinOn(TRawSessionClient& c, const TClientReqJoin& request) {
  c.Send(EncodeMessage(request));
  const Bytes* ack = c.WaitFor(TMessageType::ServerAckJoin, 5.0);
  EXPECT_NE(ack, nullptr) << request.UserName;
  return ack ? (*ack)[1] : 255;
}

std::vector<TUserLeft> Leaves(const TRawSessionClient& c) {
  std::vector<TUserLeft> leaves;
  for (const Bytes& m : c.Got) {
    if (m.empty() || m[0] != uint8_t(TMessageType::UserLeft)) continue;
    TWireReader r(m.data(), m.size());
    leaves.push_back(TUserLeft::Read(r));
  }
  return leaves;
}

// Kim joins, sends one state and from then on only keep-alives: it never
// acknowledges what it is sent. Anna and Bert chat at their budget (four
// lines a second, 1 KB each) for 60 s of the server's clock. Kim is
// dropped as a silent user once what it was sent has waited 20 s, the two
// get its notice and every line of each other, and the memory stays
// within 5 MB of its start.
TEST(SessionHostUnderAttack, AUserThatOnlySendsKeepAlivesIsDroppedAsSilent) {
  TSharedManualClock clock;
  TUDPSessionHost server(FakeClockConfig(), clock);
  TRawSessionClient anna(0x7F000002, server.Port(), clock), bert(0x7F000003, server.Port(), clock),
      kim(0x7F000004, server.Port(), clock);
  const uint8_t annaId = JoinOn(anna, JoinRequest("Anna", 1)), bertId = JoinOn(bert, JoinRequest("Bert", 2)),
                kimId = JoinOn(kim, JoinRequest("Kim", 3));
  ASSERT_NE(kimId, 255);
  anna.Send(State(annaId, 0.5), false);
  bert.Send(State(bertId, 0.5), false);
  kim.Send(State(kimId, 0.5), false);
  ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return anna.Count(TMessageType::UserInfo) >= 2; }));
  const size_t start = HeapBytes();
  size_t peak = start;

  std::vector<std::string> annaSaid, bertSaid;
  const std::string filler(1000, '.');
  for (int step = 0; step < 240; ++step) {
    clock.Advance(0.25);
    const std::string a = "Anna " + std::to_string(step) + filler, b = "Bert " + std::to_string(step) + filler;
    anna.Send(EncodeMessage(TChatMessage{annaId, a}));
    bert.Send(EncodeMessage(TChatMessage{bertId, b}));
    annaSaid.push_back(a);
    bertSaid.push_back(b);
    kim.SendKeepAlive();
    // The step is over once each has the other's line.
    ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] {
      return ChatLines(anna).size() >= bertSaid.size() && ChatLines(bert).size() >= annaSaid.size();
    })) << "step " << step;
    peak = std::max(peak, HeapBytes());
  }
  EXPECT_EQ(ChatLines(bert), annaSaid);
  EXPECT_EQ(ChatLines(anna), bertSaid);
  ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return server.GetUserCount() == 2; }, 2.0));
  for (const TRawSessionClient* c : {&anna, &bert}) {
    const std::vector<TUserLeft> leaves = Leaves(*c);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].UserId, kimId);
    EXPECT_EQ(leaves[0].Reason, uint16_t(TDisconnectReason::DroppedSilent));
  }
  EXPECT_LT(peak, start + 5u * 1024 * 1024) << start << " -> " << peak;
}

// Anna floods every kind the server relays besides states and chat: first
// 200 messages of 4000 bytes of a kind, then 100 of its own size at one
// instant. Bert gets none of the long ones and of the others what one
// second's budget of the kind allows (race passages within it are then
// judged, and without a match refused); the rest is counted dropped.
TEST(SessionHostUnderAttack, AFloodOfEachRelayedKindIsHeldToItsBudget) {
  TSharedManualClock clock;
  const TSessionHostConfig config = FakeClockConfig();
  TMultiplayerSession session(ServerApplicationGUID);
  TServer server(session, config, clock);
  TRawSessionClient anna(0x7F000002, server.Port(), clock), bert(0x7F000003, server.Port(), clock);
  TClientReqJoin annaJoin = JoinRequest("Anna", 1), bertJoin = JoinRequest("Bert", 2);
  annaJoin.SceneryGUID = bertJoin.SceneryGUID = session.SceneryGUID();
  annaJoin.SceneryVersion = bertJoin.SceneryVersion = session.SceneryVersion();
  const uint8_t annaId = JoinOn(anna, annaJoin), bertId = JoinOn(bert, bertJoin);
  ASSERT_NE(bertId, 255);
  anna.Send(State(annaId, 0.5), false);
  bert.Send(State(bertId, 0.5), false);
  ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return bert.Count(TMessageType::UserInfo) >= 1; }));

  struct TKind {
    TMessageType Type;
    size_t Length;
    double Burst;  // one second of its rate
    // A race passage within the budget is then judged, and one of no
    // match is refused: none reaches Bert.
    bool Judged;
  } const kinds[] = {
      {TMessageType::UserCommand, 3, config.CommandRelayRate, false},
      {TMessageType::BoatSound, 3, config.SoundRelayRate, false},
      {TMessageType::RaceFinished, 11, config.ProgressRelayRate, true},
      {TMessageType::BuoyPassed, 11, config.ProgressRelayRate, true},
      {TMessageType::StartLinePassed, 11, config.ProgressRelayRate, true},
  };
  uint64_t expectedDropped = server.RelaysDropped(), expectedRefused = server.PassagesRefused();
  for (const TKind& k : kinds) {
    // Ten quiet seconds fill every budget again; both keep talking.
    for (int i = 0; i < 10; ++i) {
      clock.Advance(1.0);
      anna.Send(State(annaId, 1.0 + i), false);
      bert.Send(State(bertId, 1.0 + i), false);
      ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return anna.Unacknowledged() == 0; }));
    }
    Bytes message(4000, 0);
    message[0] = uint8_t(k.Type);
    message[1] = annaId;
    for (int i = 0; i < 200; ++i) anna.Send(message);
    message.resize(k.Length);
    for (int i = 0; i < 100; ++i) anna.Send(message);
    ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return anna.Unacknowledged() == 0; }, 20.0)) << int(k.Type);
    const size_t budget = static_cast<size_t>(k.Burst), expected = k.Judged ? 0 : budget;
    ASSERT_TRUE(PumpUntil({&anna, &bert}, [&] { return bert.Count(k.Type) >= expected; }, 2.0)) << int(k.Type);
    // Whatever more would come has had time to.
    PumpUntil({&anna, &bert}, [] { return false; }, 0.2);
    EXPECT_EQ(bert.Count(k.Type), expected) << int(k.Type);
    for (const Bytes& m : bert.Got)
      if (!m.empty() && m[0] == uint8_t(k.Type)) EXPECT_EQ(m.size(), k.Length) << int(k.Type);
    expectedDropped += 300 - budget;
    EXPECT_EQ(server.RelaysDropped(), expectedDropped) << int(k.Type);
    if (k.Judged) expectedRefused += budget;
    EXPECT_EQ(server.PassagesRefused(), expectedRefused) << int(k.Type);
  }
  EXPECT_EQ(server.GetUserCount(), 2);
}

// One machine joins and leaves in a loop, from a new port each time, while
// the server's clock stands: it gets a few joins a second, the rest goes
// unanswered and keeps nothing, and every user the window hears of it
// hears of as joined first, then left.
TEST(SessionHostUnderAttack, JoinAndLeaveChurnFromOneMachineIsLimited) {
  TSharedManualClock clock;
  const TSessionHostConfig config = FakeClockConfig();
  TUDPSessionHost server(config, clock);
  std::vector<std::string> events;
  server.OnUserJoined = [&](auto&, const TSessionUser& u) { events.push_back("joined " + u.Join.UserName); };
  server.OnUserLeft = [&](auto&, const TSessionUser& u) { events.push_back("left " + u.Join.UserName); };
  auto churn = [&](int cycles, int first) {
    int accepted = 0;
    for (int i = 0; i < cycles; ++i) {
      TRawSessionClient c(0x7F000005, server.Port(), clock);
      const uint64_t dropped = server.DroppedMessages();
      c.Send(EncodeMessage(JoinRequest("Churn" + std::to_string(first + i), uint32_t(100 + first + i))));
      // Answered, or dropped unanswered.
      EXPECT_TRUE(PumpUntil({&c}, [&] {
        return c.Count(TMessageType::ServerAckJoin) > 0 || server.DroppedMessages() > dropped;
      }));
      const Bytes* ack = c.WaitFor(TMessageType::ServerAckJoin, 0);
      if (!ack) continue;
      ++accepted;
      c.Send(EncodeMessage(TUserLeft{(*ack)[1], 1, 0}));
      PumpUntil({&c}, [&] { return c.Unacknowledged() == 0; }, 1.0);
    }
    return accepted;
  };
  const int first = churn(40, 0);
  // As many at once as the machine may hold places (half of 16).
  EXPECT_EQ(first, server.MaxPerAddress());
  PumpUntil({}, [&] { return server.GetUserCount() == 0; }, 1.0);
  server.ProcessLocked();
  clock.Advance(1.0);
  const int second = churn(20, 100);
  EXPECT_EQ(second, int(config.JoinRate));
  PumpUntil({}, [&] { return server.GetUserCount() == 0 && server.HostCount() == 0; }, 1.0);
  server.ProcessLocked();
  ASSERT_EQ(events.size(), size_t(2 * (first + second)));
  for (size_t i = 0; i < events.size(); i += 2) {
    EXPECT_EQ(events[i].substr(0, 7), "joined ") << i;
    EXPECT_EQ(events[i + 1], "left " + events[i].substr(7)) << i;
  }
  EXPECT_EQ(server.GetUserCount(), 0);
  EXPECT_EQ(server.HostCount(), 0u);
}

}  // namespace
