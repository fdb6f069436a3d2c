// Two transport peers on loopback with a seeded lossy proxy between them,
// driven on a manual clock: reliable delivery exactly once and in order
// under loss, duplication and reordering; unreliable delivery after a long
// loss; keep-alives; send errors of one destination.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/testing/lossy_udp_proxy.h"
#include "multiplayer/testing/transport_fakes.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_errors.h"
#include "multiplayer/udp_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One end: a socket on 127.0.0.1, its peer and what arrived.
struct TEndpoint final : TUDPMessageHandler {
  TPosixUDPSocket Socket;
  std::unique_ptr<TUDPHost> Host;
  std::vector<Bytes> Messages;
  std::map<TDatagramVerdict, int> Verdicts;

  TEndpoint() { Socket.Bind(LoopbackAddress(0)); }

  void Poll() {
    uint8_t buffer[kMaxDatagram];
    int err = 0;
    for (;;) {
      const ptrdiff_t n = Socket.ReceiveFrom(buffer, sizeof buffer, nullptr, err);
      if (n < 0) break;
      ++Verdicts[UDPReceiveDispatch(*Host, buffer, static_cast<size_t>(n), Host->Clock().GetCounter(), *this)];
    }
  }

  bool HandleMessage(TUDPHost&, const uint8_t* message, uint16_t length) override {
    Messages.emplace_back(message, message + length);
    return true;
  }
};

// A's socket is connected (as the simulator's client), B's is not (as the
// session server's).
class LoopbackTest : public ::testing::Test {
 protected:
  TManualClock Clock;
  TLossyUDPProxy Proxy{Clock, 20261215};
  TEndpoint A, B;

  void SetUp() override {
    Proxy.Connect(A.Socket.LocalAddress(), B.Socket.LocalAddress());
    A.Socket.Connect(Proxy.FrontAddress());
    A.Host = std::make_unique<TUDPHost>(Proxy.FrontAddress(), Clock, false, &A.Socket);
    B.Host = std::make_unique<TUDPHost>(Proxy.BackAddress(), Clock, true, &B.Socket);
  }

  // One round of both owners' receive loops, 1 ms apart.
  void Step() {
    Clock.Advance(0.001);
    Proxy.Pump();
    A.Poll();
    B.Poll();
    A.Host->Tick();
    B.Host->Tick();
    Proxy.Pump();
  }
};

uint32_t LoadU32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

Bytes Numbered(uint32_t i) {
  Bytes b(4 + i % 61, static_cast<uint8_t>(i * 7));
  for (int k = 0; k < 4; ++k) b[static_cast<size_t>(k)] = static_cast<uint8_t>(i >> (8 * k));
  return b;
}

// Empty when `got` holds Numbered(0 .. n-1) in order, exactly once each;
// otherwise where it first differs.
std::string CheckNumbered(const std::vector<Bytes>& got, uint32_t n) {
  for (uint32_t i = 0; i < n && i < got.size(); ++i)
    if (got[i] != Numbered(i)) return "message " + std::to_string(i) + " differs";
  if (got.size() != n) return std::to_string(got.size()) + " messages instead of " + std::to_string(n);
  return std::string();
}

struct LossCase {
  const char* name;
  TLossProfile profile;
};

class ReliableUnderLoss : public LoopbackTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(ReliableUnderLoss, EveryMessageArrivesExactlyOnceAndInOrder) {
  Proxy.SetProfile(GetParam().profile);
  // More than the hold window queued at once at A, a steady trickle from B
  // at the same time.
  constexpr uint32_t kFromA = 700, kFromB = 300;
  for (uint32_t i = 0; i < kFromA; ++i) {
    const Bytes m = Numbered(i);
    A.Host->SendReliable(m.data(), m.size());
    if (i % 64 == 63) Proxy.Pump();  // keep the kernel's buffers from filling
  }
  uint32_t sentByB = 0;
  int steps = 0;
  for (; steps < 600000; ++steps) {
    if (sentByB < kFromB && steps % 3 == 0) {
      const Bytes m = Numbered(sentByB++);
      B.Host->SendReliable(m.data(), m.size());
    }
    Step();
    if (sentByB == kFromB && A.Host->OutQueue().Count() == 0 && B.Host->OutQueue().Count() == 0 &&
        B.Messages.size() >= kFromA && A.Messages.size() >= kFromB)
      break;
  }
  EXPECT_EQ(CheckNumbered(B.Messages, kFromA), "") << GetParam().name << " after " << steps << " ms, A oldest "
      << A.Host->OutQueue().OldestSeq() << ", B expects " << B.Host->InQueue().Next() << ", resends " << A.Host->ResendCount;
  EXPECT_EQ(CheckNumbered(A.Messages, kFromB), "") << GetParam().name;
  // Under the heaviest loss the stream still completes within a minute of
  // session time (a resend time-out that grew without bound once made it
  // take hours).
  EXPECT_LT(steps, 60000) << GetParam().name;
  std::printf("%s: %d ms, %llu resends\n", GetParam().name, steps, static_cast<unsigned long long>(A.Host->ResendCount));
  EXPECT_EQ(A.Host->OutQueue().Count(), 0u);
  EXPECT_EQ(B.Host->InQueue().HeldCount(), 0u);
  // The sender keeps within the receiver's window: nothing arrives beyond
  // it to be dropped and sent again.
  EXPECT_EQ(B.Verdicts[TDatagramVerdict::Outside], 0) << GetParam().name;
  if (GetParam().profile.DropRate > 0) {
    EXPECT_GT(A.Host->ResendCount, 0u);
    EXPECT_GT(Proxy.Dropped, 0u);
    EXPECT_GT(Proxy.Duplicated, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, ReliableUnderLoss,
    ::testing::Values(LossCase{"no loss", {0, 0, 0, 0, 0.0005, 0.002}},
                      LossCase{"10 % loss", {0.08, 0.004, 5, 0.05, 0.001, 0.015}},
                      LossCase{"30 % loss", {0.25, 0.01, 5, 0.05, 0.001, 0.015}}));

// A burst larger than any window (the buoy list at a join, a pasted chat)
// under heavy loss: every packet that is due goes out again in the same
// round, so the losses of one window cost one time-out together rather
// than one each (it took 53 s of session time at 30 %).
TEST_F(LoopbackTest, ABurstOfAThousandRecoversQuicklyUnderHeavyLoss) {
  Proxy.SetProfile({0.25, 0.01, 5, 0.02, 0.001, 0.015});
  constexpr uint32_t kBurst = 1000;
  for (uint32_t i = 0; i < kBurst; ++i) {
    const Bytes m = Numbered(i);
    A.Host->SendReliable(m.data(), m.size());
    if (i % 64 == 63) Proxy.Pump();
  }
  int steps = 0;
  while (steps < 120000 && (A.Host->OutQueue().Count() > 0 || B.Messages.size() < kBurst)) {
    Step();
    ++steps;
  }
  EXPECT_EQ(CheckNumbered(B.Messages, kBurst), "");
  EXPECT_LT(steps, 15000) << "ms of session time";
  std::printf("burst of %u at 30 %% loss: %d ms, %llu resends\n", kBurst, steps,
              static_cast<unsigned long long>(A.Host->ResendCount));
}

// A burst of a thousand 40-byte chats sent at once (a pasted chat, the
// buoys of a course at a join) at 10 % loss, a sixth of it in bursts of
// five, with duplicates and 1 to 15 ms of delay each way, on twelve
// seeds: the receiver's window of 256 makes four windows of it, and on
// average the last chat is acknowledged within a quarter of a second of
// session time and the burst costs under 1.3 data datagrams a chat. (Each
// window once waited for its lost copies one long loss interval after
// another: 0.34 s on average.)
TEST(LoopbackBurst, AThousandChatsAtTenPercentLossTakeAQuarterSecond) {
  constexpr uint32_t kChats = 1000;
  const uint64_t seeds[] = {42, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011};
  double seconds = 0, datagrams = 0;
  for (uint64_t seed : seeds) {
    TManualClock clock;
    TLossyUDPProxy proxy(clock, seed);
    proxy.SetProfile({0.1 * 5 / 6, 0.1 / 30, 5, 0.02, 0.001, 0.015});
    TEndpoint a, b;
    proxy.Connect(a.Socket.LocalAddress(), b.Socket.LocalAddress());
    a.Socket.Connect(proxy.FrontAddress());
    a.Host = std::make_unique<TUDPHost>(proxy.FrontAddress(), clock, false, &a.Socket);
    b.Host = std::make_unique<TUDPHost>(proxy.BackAddress(), clock, true, &b.Socket);
    for (uint32_t i = 0; i < kChats; ++i) {
      Bytes chat(40, 0x41);
      for (int k = 0; k < 4; ++k) chat[static_cast<size_t>(k)] = static_cast<uint8_t>(i >> (8 * k));
      a.Host->SendReliable(chat.data(), chat.size());
      if (i % 64 == 63) proxy.Pump();
    }
    int ms = 0;
    while (ms < 60000 && (a.Host->OutQueue().Count() > 0 || b.Messages.size() < kChats)) {
      clock.Advance(0.001);
      ++ms;
      proxy.Pump();
      a.Poll();
      b.Poll();
      a.Host->Tick();
      b.Host->Tick();
      proxy.Pump();
    }
    ASSERT_EQ(b.Messages.size(), kChats) << "seed " << seed;
    for (uint32_t i = 0; i < kChats; ++i)
      ASSERT_EQ(LoadU32(b.Messages[i].data()), i) << "seed " << seed << ": chat " << i << " out of order";
    EXPECT_EQ(b.Verdicts[TDatagramVerdict::Outside], 0) << "seed " << seed;
    seconds += ms / 1000.0;
    datagrams += static_cast<double>(kChats + a.Host->ResendCount) / kChats;
  }
  const double n = static_cast<double>(std::size(seeds));
  EXPECT_LT(seconds / n, 0.25) << "s of session time on average";
  EXPECT_LT(datagrams / n, 1.3) << "data datagrams a chat on average";
  std::printf("a thousand chats at 10 %% loss: %.3f s, %.3f datagrams a chat on average\n", seconds / n,
              datagrams / n);
}

TEST_F(LoopbackTest, UnreliableDeliveryResumesAfterALongLoss) {
  const Bytes state = {9, 1, 2, 3};
  A.Host->SendUnreliable(state.data(), state.size());
  Step();
  ASSERT_EQ(B.Messages.size(), 1u);

  Proxy.SetProfileToB({1.0, 0, 0, 0, 0, 0});
  for (int i = 0; i < 5000; ++i) {
    A.Host->SendUnreliable(state.data(), state.size());
    if (i % 64 == 0) Step();
  }
  Step();
  EXPECT_EQ(B.Messages.size(), 1u);
  // The loss lasted as long as 5000 packets take at the fastest rate a
  // stream may run at: a jump that far is then real, not forged.
  Clock.Advance(5000 / kSessionUnreliableRate);
  Proxy.SetProfileToB({});
  const Bytes next = {9, 4, 5, 6};
  A.Host->SendUnreliable(next.data(), next.size());
  Step();
  Step();
  ASSERT_EQ(B.Messages.size(), 2u);
  EXPECT_EQ(B.Messages[1], next);
  EXPECT_EQ(B.Host->UnreliableIn().Next(), 5002u);
}

TEST_F(LoopbackTest, StaleAndDuplicateUnreliablePacketsAreDropped) {
  Proxy.SetProfile({0, 0, 0, 0.5, 0.001, 0.03});  // duplicated and reordered
  for (uint32_t i = 0; i < 200; ++i) {
    const Bytes m = Numbered(i);
    A.Host->SendUnreliable(m.data(), m.size());
    Step();
  }
  for (int i = 0; i < 50; ++i) Step();
  // What arrives is strictly increasing: no duplicate, no older one.
  ASSERT_GT(B.Messages.size(), 50u);
  uint32_t last = 0;
  for (size_t k = 0; k < B.Messages.size(); ++k) {
    const Bytes& m = B.Messages[k];
    const uint32_t i = m[0] | m[1] << 8 | m[2] << 16 | uint32_t(m[3]) << 24;
    if (k > 0) {
      EXPECT_GT(i, last);
    }
    EXPECT_EQ(m, Numbered(i));
    last = i;
  }
  EXPECT_GT(B.Verdicts[TDatagramVerdict::Stale], 0);
}

TEST_F(LoopbackTest, KeepAlivesWhenNothingWasSentForTwoSeconds) {
  for (int i = 0; i < 1990; ++i) Step();
  EXPECT_EQ(A.Verdicts[TDatagramVerdict::KeepAlive], 0);
  EXPECT_EQ(B.Verdicts[TDatagramVerdict::KeepAlive], 0);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(A.Verdicts[TDatagramVerdict::KeepAlive], 1);
  EXPECT_EQ(B.Verdicts[TDatagramVerdict::KeepAlive], 1);
  EXPECT_NEAR(B.Host->LastReceive, 2.0, 0.005);
  // Traffic postpones them: a chat at 3.5 s (and its acknowledgement)
  // moves both ends' next keep-alive from 4.0 s to 5.5 s.
  const Bytes chat = {8, 1, 0, 0, 0};
  for (int i = 0; i < 1490; ++i) Step();
  A.Host->SendReliable(chat.data(), chat.size());
  for (int i = 0; i < 1000; ++i) Step();
  EXPECT_EQ(B.Messages.size(), 1u);
  EXPECT_EQ(B.Verdicts[TDatagramVerdict::KeepAlive], 1);
  EXPECT_EQ(A.Verdicts[TDatagramVerdict::KeepAlive], 1);
  for (int i = 0; i < 1010; ++i) Step();
  EXPECT_EQ(B.Verdicts[TDatagramVerdict::KeepAlive], 2);
  EXPECT_EQ(A.Verdicts[TDatagramVerdict::KeepAlive], 2);
}

TEST(LoopbackSendErrors, AnUnusableDestinationLeavesTheOtherPeersServed) {
  TManualClock clock;
  TPosixUDPSocket server;
  server.Bind(LoopbackAddress(0));
  TEndpoint first, second;
  // Port 0 cannot be sent to: the kernel refuses that destination alone.
  TUDPHost bad(LoopbackAddress(0), clock, true, &server);
  TUDPHost good1(first.Socket.LocalAddress(), clock, true, &server);
  TUDPHost good2(second.Socket.LocalAddress(), clock, true, &server);
  first.Host = std::make_unique<TUDPHost>(server.LocalAddress(), clock, true, &first.Socket);
  second.Host = std::make_unique<TUDPHost>(server.LocalAddress(), clock, true, &second.Socket);
  const Bytes state = {10, 1, 2};
  for (int i = 0; i < 10; ++i) {
    for (TUDPHost* h : {&good1, &bad, &good2}) EXPECT_NO_THROW(h->SendUnreliable(state.data(), state.size()));
  }
  first.Poll();
  second.Poll();
  EXPECT_EQ(first.Messages.size(), 10u);
  EXPECT_EQ(second.Messages.size(), 10u);
  EXPECT_EQ(bad.DroppedSends, 10u);
}

TEST(LoopbackSendErrors, ARefusedConnectedPeerIsLikeAFullSocket) {
  TManualClock clock;
  sockaddr_in closed;
  {
    TPosixUDPSocket gone;
    gone.Bind(LoopbackAddress(0));
    closed = gone.LocalAddress();
  }
  TPosixUDPSocket client;
  client.Connect(closed);
  TUDPHost host(closed, clock, false, &client);
  const Bytes m = {8, 1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(host.SendReliable(m.data(), m.size()));
  EXPECT_GE(host.DroppedSends, 1u);
  EXPECT_EQ(host.OutQueue().Count(), 5u);
}

}  // namespace

// A datagram longer than the receive buffer was cut to the buffer and
// handed on as if it had been that long; it is passed over whole, and the
// next one is read.
TEST(LoopbackReceive, ADatagramLongerThanTheBufferIsPassedOverNotCutShort) {
  TPosixUDPSocket receiver, sender;
  receiver.Bind(LoopbackAddress(0));
  sender.Bind(LoopbackAddress(0));
  const sockaddr_in to = receiver.LocalAddress();
  int err = 0;
  const Bytes longer(kMaxDatagram + 100, 0x2A), fits(kMaxDatagram, 0x2B), small = {1, 2, 3};
  for (const Bytes* d : {&longer, &fits, &longer, &small})
    ASSERT_EQ(sender.SendTo(d->data(), d->size(), &to, err), ptrdiff_t(d->size()));
  uint8_t buffer[kMaxDatagram];
  std::vector<ptrdiff_t> got;
  for (int i = 0; i < 1000 && got.size() < 2; ++i) {
    if (receiver.WaitReadable(10, err) <= 0) continue;
    const ptrdiff_t n = receiver.ReceiveFrom(buffer, sizeof buffer, nullptr, err);
    if (n >= 0) got.push_back(n);
  }
  EXPECT_EQ(got, (std::vector<ptrdiff_t>{ptrdiff_t(kMaxDatagram), 3}));
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, nullptr, err), -1);
  EXPECT_EQ(err, EAGAIN);
}
