#include "multiplayer/udp_queues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiplayer/udp_errors.h"

namespace {

const uint8_t kByte[1] = {0};

std::vector<uint32_t> DrainFirstBytes(TUDPQueueIn& q) {
  std::vector<uint32_t> out;
  uint8_t buffer[kMaxQueuedPayload];
  uint16_t n = 0;
  while (q.Pop(buffer, n)) out.push_back(buffer[0] | (n > 1 ? buffer[1] << 8 : 0));
  return out;
}

// Queues a packet and sends it at `now` as the host does, the window
// permitting; returns its number.
uint32_t PushSent(TUDPQueueOut& q, const uint8_t* payload, size_t length, uint64_t now) {
  const uint32_t seq = q.Queue(payload, length);
  std::vector<TUDPDuePacket> sent;
  q.TakeSendable(SIZE_MAX, now, sent);
  return seq;
}

// A reliable queue whose next expected number is `next`: a fresh queue
// fed 0 .. next-1 in order.
void Advance(TUDPQueueIn& q, uint32_t next) {
  for (uint32_t s = 0; s < next; ++s) ASSERT_EQ(q.Push(s, kByte, 1, 0), TReliableArrival::InOrder);
  uint8_t buffer[kMaxQueuedPayload];
  uint16_t n = 0;
  while (q.Pop(buffer, n)) {
  }
}

TEST(SerialNumbers, CompareAcrossTheWrap) {
  struct Case {
    uint32_t a, b;
    int32_t distance;
  } cases[] = {
      {5, 3, 2}, {3, 5, -2}, {0, 0xFFFFFFFF, 1}, {0xFFFFFFFF, 0, -1}, {0x10, 0xFFFFFFF0, 0x20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialDistance(c.a, c.b), c.distance);
    EXPECT_EQ(SerialBefore(c.a, c.b), c.distance < 0);
  }
}

TEST(UDPQueueIn, HeldPacketsAreDeliveredInOrder) {
  TUDPQueueIn q;
  Advance(q, 5);
  const uint8_t p5[] = {5}, p6[] = {6}, p7[] = {7};
  EXPECT_EQ(q.Push(7, p7, 1, 0), TReliableArrival::Held);
  EXPECT_EQ(q.Push(6, p6, 1, 0), TReliableArrival::Held);
  EXPECT_EQ(q.Push(7, p7, 1, 0), TReliableArrival::Held);  // held once
  EXPECT_EQ(q.HeldCount(), 2u);
  EXPECT_EQ(q.DeliveredCount(), 0u);
  EXPECT_EQ(q.Push(5, p5, 1, 0), TReliableArrival::InOrder);
  EXPECT_EQ(q.Next(), 8u);
  EXPECT_EQ(q.HeldCount(), 0u);
  EXPECT_EQ(DrainFirstBytes(q), (std::vector<uint32_t>{5, 6, 7}));
  EXPECT_EQ(q.Push(6, p6, 1, 0), TReliableArrival::Duplicate);
  EXPECT_TRUE(DrainFirstBytes(q).empty());
}

TEST(UDPQueueIn, OnlyPacketsWithinTheWindowAreHeld) {
  TUDPQueueIn q;
  EXPECT_EQ(q.Push(kHoldWindow, kByte, 1, 0), TReliableArrival::Held);
  EXPECT_EQ(q.Push(kHoldWindow + 1, kByte, 1, 0), TReliableArrival::OutsideWindow);
  EXPECT_EQ(q.Push(0x7FFFFFFF, kByte, 1, 0), TReliableArrival::OutsideWindow);
  // Half the number space away counts as behind: answered like a duplicate.
  EXPECT_EQ(q.Push(0x80000000, kByte, 1, 0), TReliableArrival::Duplicate);
  EXPECT_EQ(q.Push(0xFFFFFFFF, kByte, 1, 0), TReliableArrival::Duplicate);  // serially just before 0
  EXPECT_EQ(q.HeldCount(), 1u);
  EXPECT_EQ(q.Next(), 0u);
}

TEST(UDPQueueIn, NumberingRunsAcrossTheWrap) {
  TUDPQueueIn q(0xFFFFFFFE);
  const uint32_t order[] = {1, 0xFFFFFFFF, 0, 0xFFFFFFFE};
  for (uint32_t s : order) {
    const uint8_t p[] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)};
    q.Push(s, p, 2, 0);
  }
  EXPECT_EQ(DrainFirstBytes(q), (std::vector<uint32_t>{0xFFFE, 0xFFFF, 0, 1}));
  EXPECT_EQ(q.Next(), 2u);
  EXPECT_EQ(q.Push(0xFFFFFFFF, kByte, 1, 0), TReliableArrival::Duplicate);
}

TEST(UDPQueueOut, NumberingRunsAcrossTheWrap) {
  TUDPQueueOut q(0xFFFFFFFF);
  EXPECT_EQ(PushSent(q, kByte, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PushSent(q, kByte, 1, 0), 0u);
  EXPECT_EQ(PushSent(q, kByte, 1, 0), 1u);
  std::vector<uint64_t> samples;
  EXPECT_EQ(q.RemoveUpTo(0, 5, samples), 2u);
  EXPECT_EQ(q.OldestSeq(), 1u);
  EXPECT_EQ(q.RemoveUpTo(2, 5, samples), 0u);  // not sent yet
}

TEST(UDPUnreliableQueueIn, CountersRunAcrossTheWrap) {
  TUDPUnreliableQueueIn q(0xFFFFFFFE);
  EXPECT_TRUE(q.Push(0xFFFFFFFF, kByte, 1, 0));
  EXPECT_TRUE(q.Push(3, kByte, 1, 0));
  EXPECT_FALSE(q.Push(0xFFFFFFFF, kByte, 1, 0));
  EXPECT_EQ(q.Next(), 4u);
}

TEST(UDPQueueIn, TheHoldListIsBoundedInBytes) {
  TUDPQueueIn q;
  // Room for one join request ahead of order, as a stranger has.
  q.SetHoldLimit(4096 + kHeldRecordOverhead);
  std::vector<uint8_t> big(4000, 1);
  EXPECT_EQ(q.Push(5, big.data(), big.size(), 0), TReliableArrival::Held);
  EXPECT_EQ(q.Push(6, big.data(), big.size(), 0), TReliableArrival::OutsideWindow);
  EXPECT_EQ(q.Push(7, kByte, 1, 0), TReliableArrival::Held);
  EXPECT_EQ(q.HeldBytes(), 4001 + 2 * kHeldRecordOverhead);
  // Tiny packets are counted with their records: 256 of them are not free.
  for (uint32_t s = 8; s < 8 + kHoldWindow; ++s) q.Push(s, kByte, 1, 0);
  EXPECT_LE(q.HeldBytes(), 4096 + kHeldRecordOverhead);
  EXPECT_EQ(q.HeldCount(), 2u);
  // In-order packets are not held and always go through; what was held is
  // given back as it drains.
  for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(q.Push(s, big.data(), big.size(), 0), TReliableArrival::InOrder);
  EXPECT_EQ(q.Next(), 6u);
  EXPECT_EQ(q.HeldBytes(), 1 + kHeldRecordOverhead);
  EXPECT_EQ(q.Push(6, big.data(), big.size(), 0), TReliableArrival::InOrder);
  EXPECT_EQ(q.Next(), 8u);
  EXPECT_EQ(q.HeldBytes(), 0u);
}

TEST(UDPQueueIn, RestartTakesUpAnotherNumbering) {
  TUDPQueueIn q;
  EXPECT_EQ(q.Push(57, kByte, 1, 0), TReliableArrival::Held);
  q.Restart(57);
  EXPECT_EQ(q.HeldCount(), 0u);
  EXPECT_EQ(q.HeldBytes(), 0u);
  EXPECT_EQ(q.Push(57, kByte, 1, 0), TReliableArrival::InOrder);
  EXPECT_EQ(q.Next(), 58u);
}

TEST(UDPQueueIn, AnEmptyPayloadIsDeliveredAsOne) {
  TUDPQueueIn q;
  const uint8_t p1[] = {1};
  q.Push(0, nullptr, 0, 0);
  q.Push(1, p1, 1, 0);
  uint8_t buffer[kMaxQueuedPayload];
  uint16_t n = 99;
  ASSERT_TRUE(q.Pop(buffer, n));
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(q.Pop(buffer, n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(q.Pop(buffer, n));
}

TEST(UDPUnreliableQueueIn, ForwardJumpsAreBoundedByTheTimeSinceTheLastPacket) {
  // Ticks of a millisecond; at most 100 counters a second.
  TUDPUnreliableQueueIn q;
  q.SetRate(1000, 100);
  struct Case {
    uint32_t Counter;
    uint64_t Ms;
    bool Taken;
    const char* What;
  } cases[] = {
      {65535, 0, true, "the first packet starts the stream"},
      {65536 + 65535, 1, false, "a forged counter plus 65535"},
      {65536 + kCounterJumpMargin + 1, 2, false, "a jump beyond the margin at once"},
      {65536, 3, true, "the real stream goes on"},
      {65537 + kCounterJumpMargin - 1, 4, true, "a jump within the margin"},
      {65553 + 100 + kCounterJumpMargin, 1004, false, "one second allows 100 more, not 101"},
      {65553 + 100 + kCounterJumpMargin - 1, 1004, true, "a second of loss is taken back"},
      {65536 + 60000, 1005, false, "a forged jump after a second"},
      {65536 + 60000, 1005 + 1000000, true, "after a long silence a long jump is real"},
  };
  for (const Case& c : cases) EXPECT_EQ(q.Push(c.Counter, kByte, 1, c.Ms), c.Taken) << c.What;
  EXPECT_EQ(q.JumpsDropped(), 4u);
  EXPECT_EQ(q.Next(), 65536u + 60000 + 1);
}

TEST(UDPUnreliableQueueIn, KeepsOnlyNewerCounters) {
  TUDPUnreliableQueueIn q;
  const uint8_t p3[] = {3}, p1[] = {1}, p4[] = {4};
  EXPECT_TRUE(q.Push(3, p3, 1, 0));
  EXPECT_FALSE(q.Push(1, p1, 1, 0));
  EXPECT_TRUE(q.Push(4, p4, 1, 0));
  EXPECT_EQ(q.Next(), 5u);
  uint8_t buffer[kMaxQueuedPayload];
  uint16_t n = 0;
  ASSERT_TRUE(q.Pop(buffer, n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(buffer[0], 3);
  ASSERT_TRUE(q.Pop(buffer, n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_FALSE(q.Pop(buffer, n));
}

TEST(UDPUnreliableQueueIn, ResumesAfterALongLossAndIgnoresStrayCounters) {
  TUDPUnreliableQueueIn q;
  EXPECT_TRUE(q.Push(0, kByte, 1, 0));
  // About 5000 counters lost: the next one still goes through.
  EXPECT_TRUE(q.Push(5001, kByte, 1, 0));
  // One stray counter near the top neither wraps Next() nor blinds the
  // queue to the real stream.
  EXPECT_FALSE(q.Push(0xFFFFFFF0, kByte, 1, 0));
  EXPECT_FALSE(q.Push(5002 + kMaxCounterJump, kByte, 1, 0));
  EXPECT_TRUE(q.Push(5002 + kMaxCounterJump - 1, kByte, 1, 0));
  EXPECT_EQ(q.Next(), 5002 + kMaxCounterJump);
  EXPECT_EQ(q.Count(), 3u);
}

TEST(UDPQueueOut, EmptyQueue) {
  TUDPQueueOut q;
  std::vector<TUDPDuePacket> due;
  EXPECT_EQ(q.TakeDue({0, 0}, 1000, due), 0u);
  EXPECT_EQ(q.OldestSeq(), 0u);
  std::vector<uint64_t> samples;
  EXPECT_FALSE(q.Remove(0, 5, samples));
  EXPECT_TRUE(samples.empty());
}

TEST(UDPQueueOut, TakeDueTakesEveryDuePacketAndBacksOffPerPacket) {
  TUDPQueueOut q;
  const uint8_t a[] = {'a'}, b[] = {'b'};
  EXPECT_EQ(PushSent(q, a, 1, 100), 0u);
  EXPECT_EQ(PushSent(q, b, 1, 50), 1u);
  std::vector<TUDPDuePacket> due;
  const TUDPResendTimes times{10, 1000};
  auto seqs = [&](uint64_t now) {
    q.TakeDue(times, now, due);
    std::vector<uint32_t> out;
    for (const TUDPDuePacket& p : due) out.push_back(p.Seq);
    return out;
  };
  EXPECT_EQ(seqs(60), std::vector<uint32_t>{});  // 50 + 10 is not before 60
  // Not only the oldest: the younger one is due first.
  EXPECT_EQ(seqs(61), std::vector<uint32_t>{1});
  // 0 after 10, 1 after 20 (resent once).
  EXPECT_EQ(seqs(111), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(due[0].Length, 1);
  EXPECT_EQ(due[0].Payload[0], 'a');
  EXPECT_EQ(seqs(115), std::vector<uint32_t>{});
  // Now 0 waits 20 and 1 waits 40.
  EXPECT_EQ(seqs(132), std::vector<uint32_t>{0});
  EXPECT_EQ(seqs(151), std::vector<uint32_t>{});
  // An acknowledgement from the peer: both wait the plain 10 again (else
  // only 1 would be due at 152).
  q.ResetBackoff();
  EXPECT_EQ(seqs(152), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(q.Count(), 2u);
  // Resent once: no round-trip sample when it is acknowledged.
  std::vector<uint64_t> samples;
  EXPECT_TRUE(q.Remove(0, 200, samples));
  EXPECT_TRUE(samples.empty());
  EXPECT_TRUE(q.Remove(1, 200, samples));
  EXPECT_TRUE(samples.empty());
  EXPECT_FALSE(q.Remove(1, 200, samples));
}

TEST(UDPQueueOut, TakeDueKeepsToTheCapTheBudgetAndTheReceiversWindow) {
  TUDPQueueOut q;
  std::vector<uint8_t> kilo(1000, 7);
  for (uint32_t i = 0; i < kHoldWindow + 10; ++i) PushSent(q, kilo.data(), kilo.size(), 0);
  std::vector<TUDPDuePacket> due;
  // The budget: whole packets up to 4500 bytes, so four per round.
  const TUDPResendTimes times{10, 25, 4500};
  EXPECT_EQ(q.TakeDue(times, 11, due), 4u);
  EXPECT_EQ(due.back().Seq, 3u);
  EXPECT_EQ(q.TakeDue(times, 11, due), 4u);
  EXPECT_EQ(due.front().Seq, 4u);
  // A packet larger than the budget still goes, alone.
  const TUDPResendTimes tight{10, 25, 10};
  EXPECT_EQ(q.TakeDue(tight, 11, due), 1u);
  EXPECT_EQ(due.front().Seq, 8u);
  // Nothing beyond the window from the oldest went out, nor is resent:
  // the receiver would drop it.
  const TUDPResendTimes all{10, 25, SIZE_MAX};
  EXPECT_EQ(q.TakeDue(all, 11, due), kHoldWindow + 1 - 9);
  EXPECT_EQ(due.back().Seq, kHoldWindow);
  // Doubling stops at the cap: waits of 10, 20, then 25 for ever.
  TUDPQueueOut one;
  PushSent(one, kByte, 1, 0);
  uint64_t t = 0;
  for (uint64_t wait : {10, 20, 25, 25}) {
    EXPECT_EQ(one.TakeDue(all, t + wait, due), 0u) << wait;
    EXPECT_EQ(one.TakeDue(all, t + wait + 1, due), 1u) << wait;
    t += wait + 1;
  }
}

TEST(UDPQueueOut, AShorterIntervalIsHeardAtOnce) {
  // A round that found nothing due is remembered, but a round trip that
  // shrank since makes a packet due sooner.
  TUDPQueueOut q;
  PushSent(q, kByte, 1, 0);
  std::vector<TUDPDuePacket> due;
  EXPECT_EQ(q.TakeDue({100, 1000}, 50, due), 0u);
  EXPECT_EQ(q.TakeDue({100, 1000}, 60, due), 0u);
  EXPECT_EQ(q.TakeDue({40, 1000}, 60, due), 1u);
  // A packet pushed after a scan is looked at too.
  PushSent(q, kByte, 1, 60);
  EXPECT_EQ(q.TakeDue({5, 1000}, 66, due), 1u);
  EXPECT_EQ(due[0].Seq, 1u);
}

TEST(UDPQueueOut, CumulativeAcknowledgements) {
  TUDPQueueOut q;
  for (uint64_t t = 0; t < 7; ++t) PushSent(q, kByte, 1, t * 10);
  std::vector<uint64_t> samples;
  for (uint32_t s = 0; s < 4; ++s) ASSERT_TRUE(q.Remove(s, 100, samples));
  samples.clear();
  // 4, 5, 6 queued.
  EXPECT_EQ(q.RemoveUpTo(5, 100, samples), 2u);
  EXPECT_EQ(samples, (std::vector<uint64_t>{60, 50}));
  EXPECT_EQ(q.OldestSeq(), 6u);
  EXPECT_EQ(q.RemoveUpTo(3, 100, samples), 0u);  // already acknowledged
  // Beyond what was sent: nothing, at once.
  for (uint32_t beyond : {7u, 8u, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_EQ(q.RemoveUpTo(beyond, 100, samples), 0u) << beyond;
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_EQ(q.RemoveUpTo(6, 100, samples), 1u);
  EXPECT_EQ(q.OldestSeq(), 7u);
}

TEST(UDPQueueOut, SkipsNumbersAcknowledgedSelectively) {
  TUDPQueueOut q;
  for (int i = 0; i < 5; ++i) PushSent(q, kByte, 1, 0);
  std::vector<uint64_t> samples;
  ASSERT_TRUE(q.Remove(2, 1, samples));
  EXPECT_EQ(q.RemoveUpTo(3, 1, samples), 3u);  // 0, 1, 3
  EXPECT_EQ(q.OldestSeq(), 4u);
}

TEST(QueueRecord, RefusesPayloadsLongerThanTheLengthField) {
  std::vector<uint8_t> big(kMaxQueuedPayload + 1);
  EXPECT_THROW(MakeQueueRecord(0, big.data(), big.size(), 0), EUDPError);
  const auto r = MakeQueueRecord(3, big.data(), kMaxQueuedPayload, 7);
  EXPECT_EQ(r->Length(), kMaxQueuedPayload);
  EXPECT_EQ(r->FirstSend, 7u);
  EXPECT_EQ(r->LastSend, 7u);
  EXPECT_EQ(r->SendCount, 1);
}

}  // namespace
