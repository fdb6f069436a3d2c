// The three packet queues of a transport peer: reliable packets sent and
// not yet acknowledged, reliable packets received (put back in order) and
// unreliable packets received (stale ones dropped).
//
// Sequence numbers and counters are 32-bit serial numbers (RFC 1982): they
// are compared through their difference modulo 2^32, so numbering runs
// across 0xFFFFFFFF without a jump. A peer's datagrams are outside input,
// so the receiving queues take a number only within a bounded distance
// ahead of the one they expect; anything else is dropped:
// - reliable: at most kHoldWindow ahead. A packet beyond the window is not
//   acknowledged either, so its sender keeps it and sends it again once
//   the stream has caught up (acknowledging it would make the sender
//   forget it and stall the stream for ever);
// - unreliable: at most kMaxCounterJump ahead, more than the fastest
//   sender (225 states a second) gets out in the silence time-out, so a
//   lost burst never blinds the receiver, while one stray counter near
//   0xFFFFFFFF cannot push the expected number out of reach.
//
// Every operation takes the queue's own lock for its whole duration and
// never calls out while holding it. Times are performance-counter ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// a - b as a signed serial distance; positive when a lies after b.
constexpr int32_t SerialDistance(uint32_t a, uint32_t b) noexcept { return static_cast<int32_t>(a - b); }
constexpr bool SerialBefore(uint32_t a, uint32_t b) noexcept { return SerialDistance(a, b) < 0; }

inline constexpr uint32_t kHoldWindow = 256;
inline constexpr uint32_t kMaxCounterJump = 65536;
// The largest payload a queue record holds: the 12-bit length field.
inline constexpr size_t kMaxQueuedPayload = 4095;

// One packet. The payload is copied in.
struct TUDPQueueRecord {
  uint32_t Seq = 0;         // sequence number (reliable) or counter (unreliable)
  uint64_t FirstSend = 0;   // ticks when made: send time, or arrival for received packets
  uint64_t LastSend = 0;    // ticks of the latest (re)send
  uint16_t SendCount = 1;   // times sent
  std::vector<uint8_t> Payload;

  uint16_t Length() const noexcept { return static_cast<uint16_t>(Payload.size()); }
};

std::unique_ptr<TUDPQueueRecord> MakeQueueRecord(uint32_t seq, const uint8_t* payload, size_t length,
                                                 uint64_t counter);

// A copy of a packet that is due for sending again, taken out under the
// queue's lock so that the caller may send it without holding it.
struct TUDPDuePacket {
  uint32_t Seq = 0;
  uint16_t Length = 0;
  uint8_t Payload[kMaxQueuedPayload];
};

// Reliable send queue: the packets sent and not yet acknowledged, oldest
// (lowest number) first.
class TUDPQueueOut {
 public:
  // Numbering starts at 0 for every peer; another start serves tests of
  // the wrap.
  explicit TUDPQueueOut(uint32_t next = 0) : FNext(next) {}
  // The number the next pushed packet gets.
  uint32_t Next() const;
  size_t Count() const;
  // Queues a sent packet under Next() and advances it; returns its number.
  uint32_t Push(const uint8_t* payload, size_t length, uint64_t counter);
  // Number of the oldest queued packet, Next() when none is.
  uint32_t OldestSeq() const;
  // When the oldest packet's last send lies more than `timeout` ticks
  // before `now`: marks it sent again at `now`, copies it out and returns
  // true. Only the oldest packet is ever looked at.
  bool TakeDue(uint64_t timeout, uint64_t now, TUDPDuePacket& out);
  // Acknowledges one number. True when it was queued; then, when it had
  // been sent once only, now - its first send is appended to rttSamples.
  bool Remove(uint32_t seq, uint64_t now, std::vector<uint64_t>& rttSamples);
  // Acknowledges every queued number from the oldest up to seq. A seq that
  // is not before Next() (beyond what was sent) acknowledges nothing.
  // Appends a round-trip sample for each packet sent once only to
  // `rttSamples`; returns how many packets left the queue.
  size_t RemoveUpTo(uint32_t seq, uint64_t now, std::vector<uint64_t>& rttSamples);

 private:
  mutable std::mutex FLock;
  uint32_t FNext;
  std::deque<std::unique_ptr<TUDPQueueRecord>> FRecords;
};

// How a received reliable packet related to the expected number.
enum class TReliableArrival {
  InOrder,        // it was the expected one; it and any held successors are delivered
  Duplicate,      // before the expected one: already delivered
  Held,           // ahead of the expected one, within the window: held (once)
  OutsideWindow,  // too far ahead: dropped, not to be acknowledged
};

// Reliable receive queue: puts packets back in order.
class TUDPQueueIn {
 public:
  explicit TUDPQueueIn(uint32_t next = 0) : FNext(next) {}
  // The number expected next.
  uint32_t Next() const;
  size_t HeldCount() const;
  size_t DeliveredCount() const;
  TReliableArrival Push(uint32_t seq, const uint8_t* payload, size_t length, uint64_t counter);
  // Copies the first delivered payload into buffer (room for
  // kMaxQueuedPayload bytes) and returns its length; 0 when none waits.
  uint16_t Pop(uint8_t* buffer);

 private:
  mutable std::mutex FLock;
  uint32_t FNext;
  // Packets ahead of FNext, sorted by number; at most kHoldWindow.
  std::vector<std::unique_ptr<TUDPQueueRecord>> FHeld;
  std::deque<std::unique_ptr<TUDPQueueRecord>> FDelivered;
};

// Unreliable receive queue: keeps packets whose counter is not older than
// one already taken.
class TUDPUnreliableQueueIn {
 public:
  explicit TUDPUnreliableQueueIn(uint32_t next = 0) : FNext(next) {}
  // One more than the highest counter taken so far.
  uint32_t Next() const;
  size_t Count() const;
  // Takes the packet when its counter lies 0 .. kMaxCounterJump - 1 ahead
  // of Next() and moves Next() past it; true when taken.
  bool Push(uint32_t counter, const uint8_t* payload, size_t length, uint64_t time);
  uint16_t Pop(uint8_t* buffer);

 private:
  mutable std::mutex FLock;
  uint32_t FNext;
  std::deque<std::unique_ptr<TUDPQueueRecord>> FRecords;
};
