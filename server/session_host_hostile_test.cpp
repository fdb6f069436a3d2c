// The session host on real loopback sockets while it is abused: a flood
// from 256 sockets of one machine that never join and send windows of 4 KB
// packets ahead of order, a joined user that stops reading for 5 s, and a
// burst of 1000 reliable messages to a user behind a link that loses 30 %;
// meanwhile two well-behaved users chat and send states. They lose no
// chat line, their states keep flowing, the silent user gets what was sent
// while it slept, and the memory the process holds stays within 50 MB.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "multiplayer/testing/lossy_udp_proxy.h"
#include "server/testing/raw_session_client.h"
#include "server/udp_session_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr TGUID kProduct{0x51, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};

// The memory the process holds: the live heap under the address sanitizer
// (whose quarantine keeps freed blocks resident), the resident set
// otherwise.
size_t HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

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
  const size_t start = HeldBytes();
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
  for (auto* c : {&anna, &bert, &sam}) c->Send(State(c == &anna ? annaId : c == &bert ? bertId : samId, 0.5), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    peak = std::max(peak, HeldBytes());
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

}  // namespace
