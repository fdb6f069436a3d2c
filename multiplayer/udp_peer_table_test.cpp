#include "multiplayer/udp_peer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "multiplayer/testing/transport_fakes.h"
#include "multiplayer/udp_dispatch.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(UDPPeerTable, OnePeerPerAddressAndPort) {
  TManualClock clock;
  TFakeUDPSocket socket;
  TUDPPeerTable table(clock, &socket);
  const sockaddr_in a = LoopbackAddress(1000), b = LoopbackAddress(1001);
  const sockaddr_in c = MakeSocketAddress(0x7F000002, 1000);  // 127.0.0.2, the port of a
  bool created = false;
  TUDPHost& pa = table.Get(a, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(&table.Get(a, &created), &pa);
  EXPECT_FALSE(created);
  table.Get(b);
  table.Get(c);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.Find(a), &pa);
  EXPECT_EQ(table.Find(c)->AddressText(), "127.0.0.2");
  EXPECT_EQ(table.Find(LoopbackAddress(999)), nullptr);
  EXPECT_TRUE(pa.UseSendTo());
  EXPECT_EQ(table.Peers().size(), 3u);

  EXPECT_TRUE(table.Remove(b));
  EXPECT_FALSE(table.Remove(b));
  EXPECT_EQ(table.Find(b), nullptr);
  EXPECT_EQ(table.Count(), 2u);
}

TEST(UDPPeerTable, SilenceAndKeepAlivesCountFromTheFirstDatagram) {
  TManualClock clock;
  TFakeUDPSocket socket;
  TUDPPeerTable table(clock, &socket);
  clock.Advance(100.0);
  const sockaddr_in a = LoopbackAddress(1), b = LoopbackAddress(2);
  table.Get(a);
  clock.Advance(10.0);
  table.Get(b);
  // b is new: no keep-alive 110 s after the clock started; a has been
  // quiet for 10 s.
  table.Tick();
  ASSERT_EQ(socket.Sent.size(), 1u);
  EXPECT_TRUE(SameAddress(socket.Sent[0].To, a));
  EXPECT_TRUE(table.Silent(20.0).empty());
  clock.Advance(10.0);
  const std::vector<sockaddr_in> silent = table.Silent(20.0);
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_TRUE(SameAddress(silent[0], a));
  table.Tick();
  ASSERT_EQ(socket.Sent.size(), 3u);
  for (const TSentDatagram& d : socket.Sent) EXPECT_EQ(d.Bytes, Bytes{0x05});
}

// One socket served by the table on loopback: each sender gets its own
// peer and its own sequence numbers.
struct TCountingHandler final : TUDPMessageHandler {
  std::vector<TUDPHost*> From;
  bool HandleMessage(TUDPHost& host, const uint8_t*, uint16_t) override {
    From.push_back(&host);
    return true;
  }
};

TEST(UDPPeerTable, ServesSeveralSendersOnOneSocket) {
  TManualClock clock;
  TPosixUDPSocket server;
  server.Bind(LoopbackAddress(0));
  TUDPPeerTable table(clock, &server);
  std::vector<std::unique_ptr<TPosixUDPSocket>> clients;
  std::vector<std::unique_ptr<TUDPHost>> hosts;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<TPosixUDPSocket>());
    clients.back()->Connect(server.LocalAddress());
    hosts.push_back(std::make_unique<TUDPHost>(server.LocalAddress(), clock, false, clients.back().get()));
  }
  const Bytes chat = {8, 1, 0, 0, 0};
  for (auto& h : hosts) h->SendReliable(chat.data(), chat.size());
  hosts[2]->SendReliable(chat.data(), chat.size());

  TCountingHandler handler;
  uint8_t buffer[kMaxDatagram];
  int err = 0;
  for (;;) {
    sockaddr_in from{};
    const ptrdiff_t n = server.ReceiveFrom(buffer, sizeof buffer, &from, err);
    if (n < 0) break;
    UDPReceiveDispatch(table.Get(from), buffer, static_cast<size_t>(n), clock.GetCounter(), handler);
  }
  EXPECT_EQ(table.Count(), 4u);
  ASSERT_EQ(handler.From.size(), 5u);
  for (size_t i = 0; i < clients.size(); ++i) {
    TUDPHost* peer = table.Find(clients[i]->LocalAddress());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->InQueue().Next(), i == 2 ? 2u : 1u);
    EXPECT_EQ(std::count(handler.From.begin(), handler.From.end(), peer), i == 2 ? 2 : 1);
  }
  // Every sender got its acknowledgement.
  for (size_t i = 0; i < clients.size(); ++i) {
    const ptrdiff_t n = clients[i]->ReceiveFrom(buffer, sizeof buffer, nullptr, err);
    ASSERT_EQ(n, 5) << i;
    TCountingHandler none;
    UDPReceiveDispatch(*hosts[i], buffer, 5, clock.GetCounter(), none);
    if (i == 2) {
      ASSERT_EQ(clients[i]->ReceiveFrom(buffer, sizeof buffer, nullptr, err), 5);
      UDPReceiveDispatch(*hosts[i], buffer, 5, clock.GetCounter(), none);
    }
    EXPECT_EQ(hosts[i]->OutQueue().Count(), 0u) << i;
  }
}

}  // namespace
