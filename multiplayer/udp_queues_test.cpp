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
  while (uint16_t n = q.Pop(buffer)) out.push_back(buffer[0] | (n > 1 ? buffer[1] << 8 : 0));
  return out;
}

// A reliable queue whose next expected number is `next`: a fresh queue
// fed 0 .. next-1 in order.
void Advance(TUDPQueueIn& q, uint32_t next) {
  for (uint32_t s = 0; s < next; ++s) ASSERT_EQ(q.Push(s, kByte, 1, 0), TReliableArrival::InOrder);
  uint8_t buffer[kMaxQueuedPayload];
  while (q.Pop(buffer)) {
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
  EXPECT_EQ(q.Push(kByte, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(q.Push(kByte, 1, 0), 0u);
  EXPECT_EQ(q.Push(kByte, 1, 0), 1u);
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

TEST(UDPUnreliableQueueIn, KeepsOnlyNewerCounters) {
  TUDPUnreliableQueueIn q;
  const uint8_t p3[] = {3}, p1[] = {1}, p4[] = {4};
  EXPECT_TRUE(q.Push(3, p3, 1, 0));
  EXPECT_FALSE(q.Push(1, p1, 1, 0));
  EXPECT_TRUE(q.Push(4, p4, 1, 0));
  EXPECT_EQ(q.Next(), 5u);
  uint8_t buffer[kMaxQueuedPayload];
  ASSERT_EQ(q.Pop(buffer), 1);
  EXPECT_EQ(buffer[0], 3);
  ASSERT_EQ(q.Pop(buffer), 1);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(q.Pop(buffer), 0);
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
  TUDPDuePacket due;
  EXPECT_FALSE(q.TakeDue(0, 1000, due));
  EXPECT_EQ(q.OldestSeq(), 0u);
  std::vector<uint64_t> samples;
  EXPECT_FALSE(q.Remove(0, 5, samples));
  EXPECT_TRUE(samples.empty());
}

TEST(UDPQueueOut, TakeDueLooksAtTheOldestOnlyAndMarksItSent) {
  TUDPQueueOut q;
  const uint8_t a[] = {'a'}, b[] = {'b'};
  EXPECT_EQ(q.Push(a, 1, 100), 0u);
  EXPECT_EQ(q.Push(b, 1, 50), 1u);
  TUDPDuePacket due;
  EXPECT_FALSE(q.TakeDue(10, 110, due));  // 100 + 10 is not before 110
  ASSERT_TRUE(q.TakeDue(10, 111, due));
  EXPECT_EQ(due.Seq, 0u);
  EXPECT_EQ(due.Length, 1);
  EXPECT_EQ(due.Payload[0], 'a');
  EXPECT_FALSE(q.TakeDue(10, 115, due));  // sent again at 111
  EXPECT_EQ(q.Count(), 2u);
  // Resent once: no round-trip sample when it is acknowledged.
  std::vector<uint64_t> samples;
  EXPECT_TRUE(q.Remove(0, 200, samples));
  EXPECT_TRUE(samples.empty());
  EXPECT_TRUE(q.Remove(1, 200, samples));
  EXPECT_EQ(samples, (std::vector<uint64_t>{150}));
  EXPECT_FALSE(q.Remove(1, 200, samples));
}

TEST(UDPQueueOut, CumulativeAcknowledgements) {
  TUDPQueueOut q;
  for (uint64_t t = 0; t < 7; ++t) q.Push(kByte, 1, t * 10);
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
  for (int i = 0; i < 5; ++i) q.Push(kByte, 1, 0);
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
