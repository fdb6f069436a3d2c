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
// - unreliable: at most kMaxCounterJump ahead, and once a stream runs at
//   most as far as the time since its last accepted packet allows at the
//   sender's fastest rate, plus a margin for jitter and lost bursts. A
//   forged packet with a far counter would otherwise make the real
//   stream stale until it caught up (65535 counters: 73 minutes at
//   15 Hz); a real stream never outruns its own rate, so a gap of any
//   length is taken back as soon as its packet arrives.
//
// The hold list of the reliable queue is bounded in bytes as well as in
// numbers: a peer that may not hold more (a stranger with no joined user)
// keeps no more than room for a join request ahead of order.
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
// Counters an unreliable stream may jump beyond what its rate explains.
inline constexpr uint32_t kCounterJumpMargin = 16;
// What a held record costs besides its payload (record, vector, list
// slot), so that a flood of tiny packets is counted too.
inline constexpr size_t kHeldRecordOverhead = 64;
// Bytes held ahead of order by default: 64 full records of 4 KB or the
// whole window of 1 KB ones.
inline constexpr size_t kDefaultHoldBytes = 256 * 1024;
// The largest payload a queue record holds: the 12-bit length field.
inline constexpr size_t kMaxQueuedPayload = 4095;

// One packet. The payload is copied in.
struct TUDPQueueRecord {
  uint32_t Seq = 0;         // sequence number (reliable) or counter (unreliable)
  uint64_t FirstSend = 0;   // ticks when made: send time, or arrival for received packets
  uint64_t LastSend = 0;    // ticks of the latest (re)send
  uint16_t SendCount = 1;   // times sent; 0 while it waits for room in the window
  // Resends since the last acknowledgement from the peer: the wait for
  // the next one is the resend interval doubled this many times.
  uint8_t Backoff = 0;
  // Packets sent after this one that the peer acknowledged one by one
  // since this one was last sent: the peer holds them past a gap here.
  uint8_t LaterAcks = 0;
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
  std::vector<uint8_t> Payload;
  // Taken again because later packets were acknowledged past it (see
  // kFastResendAcks), not for its plain time-out: the peer is reading.
  bool Missing = false;
};

// When queued packets are due again, in counter ticks.
struct TUDPResendTimes {
  // Wait after a packet's first send (and after an acknowledgement).
  uint64_t Interval = 0;
  // The longest wait that doubling reaches.
  uint64_t MaxInterval = 0;
  // Payload bytes one call hands out at most; the first due packet is
  // always taken.
  size_t Budget = 16 * 1024;
  // The wait of a packet with kFastResendAcks later ones acknowledged,
  // when shorter than its plain wait; 0: none.
  uint64_t LossInterval = 0;
};

// Selective acknowledgements of later packets after which a packet still
// unacknowledged is taken as lost once it has been out for longer than the
// peer's round trips take (TUDPResendTimes::LossInterval), rather than
// after the full resend interval: the peer holds a later one past a gap
// here. The time, not the count, tells loss from reordering. Packets that merely arrive out of order are acknowledged
// within that time and are not sent twice. A packet so found missing
// stays so: its copies wait the loss interval too, doubled per resend
// since the peer last acknowledged anything.
inline constexpr uint8_t kFastResendAcks = 1;

// Reliable send queue: the packets not yet acknowledged, oldest (lowest
// number) first: those sent, then those that wait for room in the
// receiver's window (kHoldWindow numbers from the oldest and a number of
// bytes in flight); what waits goes out as acknowledgements open the
// window.
class TUDPQueueOut {
 public:
  // Numbering starts at 0 for every peer; another start serves tests of
  // the wrap.
  explicit TUDPQueueOut(uint32_t next = 0) : FNext(next) {}
  // The number the next queued packet gets.
  uint32_t Next() const;
  // Packets queued, sent or waiting.
  size_t Count() const;
  // Packets that wait to be sent for the first time.
  size_t WaitingCount() const;
  // What the queue holds: payloads and kHeldRecordOverhead per packet.
  size_t Bytes() const;
  // Queues a packet to be sent once the window has room (TakeSendable);
  // returns its number.
  uint32_t Queue(const uint8_t* payload, size_t length);
  // The waiting packets, oldest first, that fit the window now: within
  // kHoldWindow numbers of the oldest queued one and, but for the first
  // packet in flight, within windowBytes of payload and overhead in
  // flight. Marks each sent at `now` and copies it into `out` (cleared
  // first). Returns how many.
  size_t TakeSendable(size_t windowBytes, uint64_t now, std::vector<TUDPDuePacket>& out);
  // The peer acknowledged `seq` alone: every packet sent before it and
  // still queued counts one more later acknowledgement (see
  // kFastResendAcks).
  void CountLaterAck(uint32_t seq);
  // Number of the oldest queued packet, Next() when none is.
  uint32_t OldestSeq() const;
  // Ticks when the oldest queued packet was first sent (queued, when it
  // has not been sent yet); 0 when none is queued.
  uint64_t OldestSendTime() const;
  // Every packet, oldest first, whose last send lies more than its wait
  // before `now` (the interval doubled per resend since the last
  // acknowledgement, capped; the loss interval for one that later
  // acknowledgements show missing), up to the byte budget and within the
  // receiver's hold window from the oldest: marks each sent again at
  // `now` and copies it into `out` (cleared first). Returns how many.
  size_t TakeDue(const TUDPResendTimes& times, uint64_t now, std::vector<TUDPDuePacket>& out);
  // The peer answered: every packet waits the plain interval again.
  void ResetBackoff();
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
  // The first FSent records have been sent; the rest wait (a suffix).
  size_t FSent = 0;
  size_t FSentBytes = 0;  // what the sent ones cost, as Bytes()
  size_t FBytes = 0;
  // No packet falls due before this (ticks) under FDueTimes, the times of
  // the scan that found it; 0 when the next call must look. Owners call
  // TakeDue every round, most rounds with nothing due.
  uint64_t FEarliestDue = 0;
  TUDPResendTimes FDueTimes;
};

// How a received reliable packet related to the expected number.
enum class TReliableArrival {
  InOrder,        // it was the expected one; it and any held successors are delivered
  Duplicate,      // before the expected one: already delivered
  Held,           // ahead of the expected one, within the window: held (once)
  OutsideWindow,  // too far ahead, or beyond the held bytes: dropped, not to be acknowledged
};

// Reliable receive queue: puts packets back in order.
class TUDPQueueIn {
 public:
  explicit TUDPQueueIn(uint32_t next = 0) : FNext(next) {}
  // The number expected next.
  uint32_t Next() const;
  size_t HeldCount() const;
  // What the hold list costs, payloads and kHeldRecordOverhead per record.
  size_t HeldBytes() const;
  size_t DeliveredCount() const;
  // The most HeldBytes() may reach; a packet that would pass it is
  // dropped as one outside the window. Packets already held stay.
  void SetHoldLimit(size_t bytes);
  TReliableArrival Push(uint32_t seq, const uint8_t* payload, size_t length, uint64_t counter);
  // Expects `next` from now on and forgets what was held: a peer whose
  // numbering is taken up afresh.
  void Restart(uint32_t next);
  // Moves the first delivered payload into buffer (room for
  // kMaxQueuedPayload bytes) and its length into `length`; false when
  // none waits. An empty payload is one too.
  bool Pop(uint8_t* buffer, uint16_t& length);

 private:
  mutable std::mutex FLock;
  uint32_t FNext;
  // Packets ahead of FNext, sorted by number; at most kHoldWindow and
  // FHoldLimit bytes.
  std::vector<std::unique_ptr<TUDPQueueRecord>> FHeld;
  size_t FHeldBytes = 0;
  size_t FHoldLimit = kDefaultHoldBytes;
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
  // Bounds forward jumps by time: after a packet taken at time t, one at
  // time u may lie at most rate * (u - t) + kCounterJumpMargin counters
  // ahead. ticksPerSecond 0 (the default) bounds by kMaxCounterJump only.
  void SetRate(uint64_t ticksPerSecond, double countersPerSecond);
  // Takes the packet when its counter lies 0 .. kMaxCounterJump - 1 ahead
  // of Next() and, with a rate set and a packet taken before, within the
  // jump its time allows; moves Next() past it; true when taken. `time`
  // is the arrival in the rate's ticks.
  bool Push(uint32_t counter, const uint8_t* payload, size_t length, uint64_t time);
  // Packets dropped for a forward jump beyond what their time allows.
  uint64_t JumpsDropped() const;
  // As TUDPQueueIn::Pop.
  bool Pop(uint8_t* buffer, uint16_t& length);

 private:
  mutable std::mutex FLock;
  uint32_t FNext;
  uint64_t FTicksPerSecond = 0;
  double FRate = 0;
  bool FRunning = false;    // a packet was taken
  uint64_t FLastTime = 0;   // arrival of the last one taken
  uint64_t FJumpsDropped = 0;
  std::deque<std::unique_ptr<TUDPQueueRecord>> FRecords;
};
