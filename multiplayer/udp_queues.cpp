#include "multiplayer/udp_queues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "multiplayer/udp_errors.h"

namespace {

bool PopInto(std::deque<std::unique_ptr<TUDPQueueRecord>>& records, uint8_t* buffer, uint16_t& length) {
  if (records.empty()) return false;
  const std::unique_ptr<TUDPQueueRecord> r = std::move(records.front());
  records.pop_front();
  if (!r->Payload.empty()) std::memcpy(buffer, r->Payload.data(), r->Payload.size());
  length = r->Length();
  return true;
}

size_t HeldCost(size_t length) noexcept { return length + kHeldRecordOverhead; }

}  // namespace

std::unique_ptr<TUDPQueueRecord> MakeQueueRecord(uint32_t seq, const uint8_t* payload, size_t length,
                                                 uint64_t counter) {
  if (length > kMaxQueuedPayload)
    throw EUDPError("Packet payload of %zu bytes is longer than %zu bytes.", length, kMaxQueuedPayload);
  auto r = std::make_unique<TUDPQueueRecord>();
  r->Seq = seq;
  r->FirstSend = counter;
  r->LastSend = counter;
  r->SendCount = 1;
  r->Payload.assign(payload, payload + length);
  return r;
}

uint32_t TUDPQueueOut::Next() const {
  std::lock_guard guard(FLock);
  return FNext;
}

size_t TUDPQueueOut::Count() const {
  std::lock_guard guard(FLock);
  return FRecords.size();
}

size_t TUDPQueueOut::WaitingCount() const {
  std::lock_guard guard(FLock);
  return FRecords.size() - FSent;
}

size_t TUDPQueueOut::Bytes() const {
  std::lock_guard guard(FLock);
  return FBytes;
}

uint32_t TUDPQueueOut::Queue(const uint8_t* payload, size_t length) {
  std::lock_guard guard(FLock);
  auto r = MakeQueueRecord(FNext, payload, length, 0);
  r->SendCount = 0;
  FRecords.push_back(std::move(r));
  FBytes += HeldCost(length);
  return FNext++;
}

size_t TUDPQueueOut::TakeSendable(size_t windowBytes, uint64_t now, std::vector<TUDPDuePacket>& out) {
  out.clear();
  std::lock_guard guard(FLock);
  if (FSent == FRecords.size()) return 0;
  const uint32_t oldest = FRecords.front()->Seq;
  while (FSent < FRecords.size()) {
    TUDPQueueRecord& r = *FRecords[FSent];
    // The receiver drops what lies beyond its window from the number it
    // expects, which is never below our oldest unacknowledged one.
    if (SerialDistance(r.Seq, oldest) > static_cast<int32_t>(kHoldWindow)) break;
    if (FSent > 0 && FSentBytes + HeldCost(r.Payload.size()) > windowBytes) break;
    r.FirstSend = r.LastSend = now;
    r.SendCount = 1;
    FSentBytes += HeldCost(r.Payload.size());
    ++FSent;
    out.push_back({r.Seq, r.Length(), r.Payload});
  }
  if (!out.empty()) FEarliestDue = 0;
  return out.size();
}

void TUDPQueueOut::CountLaterAck(uint32_t seq) {
  std::lock_guard guard(FLock);
  for (size_t i = 0; i < FSent && SerialBefore(FRecords[i]->Seq, seq); ++i) {
    TUDPQueueRecord& r = *FRecords[i];
    if (r.LaterAcks < UINT8_MAX && ++r.LaterAcks == kFastResendAcks) FEarliestDue = 0;
  }
}

uint32_t TUDPQueueOut::OldestSeq() const {
  std::lock_guard guard(FLock);
  return FRecords.empty() ? FNext : FRecords.front()->Seq;
}

uint64_t TUDPQueueOut::OldestSendTime() const {
  std::lock_guard guard(FLock);
  return FRecords.empty() ? 0 : FRecords.front()->FirstSend;
}

size_t TUDPQueueOut::TakeDue(const TUDPResendTimes& times, uint64_t now, std::vector<TUDPDuePacket>& out) {
  out.clear();
  std::lock_guard guard(FLock);
  if (FRecords.empty()) return 0;
  // Times no shorter than those of the last scan cannot make anything due
  // sooner than it found.
  if (FEarliestDue != 0 && now <= FEarliestDue && times.Interval >= FDueTimes.Interval &&
      times.MaxInterval >= FDueTimes.MaxInterval && times.LossInterval >= FDueTimes.LossInterval)
    return 0;
  const uint32_t oldest = FRecords.front()->Seq;
  const uint64_t cap = std::max(times.Interval, times.MaxInterval);
  auto waitOf = [&](const TUDPQueueRecord& r) {
    uint64_t wait = times.Interval;
    for (uint8_t i = 0; i < r.Backoff && wait < cap; ++i) wait = wait > cap / 2 ? cap : wait * 2;
    if (r.LaterAcks >= kFastResendAcks && times.LossInterval > 0) {
      // Missing, and its copies go missing too: they go again after the
      // loss interval, doubled per resend while the peer answers nothing.
      uint64_t loss = times.LossInterval;
      for (uint8_t i = 0; i < r.Backoff && loss < wait; ++i) loss *= 2;
      wait = std::min(wait, loss);
    }
    return wait;
  };
  size_t bytes = 0;
  uint64_t earliest = UINT64_MAX;
  bool complete = true;
  for (size_t i = 0; i < FSent; ++i) {
    TUDPQueueRecord& r = *FRecords[i];
    // The receiver drops what lies beyond its window from the number it
    // expects, which is never below our oldest unacknowledged one.
    if (SerialDistance(r.Seq, oldest) > static_cast<int32_t>(kHoldWindow)) {
      complete = false;
      break;
    }
    if (r.LastSend + waitOf(r) < now) {
      if (!out.empty() && bytes + r.Payload.size() > times.Budget) {
        complete = false;
        break;
      }
      r.LastSend = now;
      if (r.SendCount < UINT16_MAX) ++r.SendCount;
      if (r.Backoff < 32) ++r.Backoff;
      bytes += r.Payload.size();
      out.push_back({r.Seq, r.Length(), r.Payload, r.LaterAcks >= kFastResendAcks && times.LossInterval > 0});
    }
    earliest = std::min(earliest, r.LastSend + waitOf(r));
  }
  FEarliestDue = complete && earliest != UINT64_MAX ? earliest : 0;
  FDueTimes = times;
  return out.size();
}

void TUDPQueueOut::ResetBackoff() {
  std::lock_guard guard(FLock);
  for (auto& r : FRecords) r->Backoff = 0;
  FEarliestDue = 0;
}

bool TUDPQueueOut::Remove(uint32_t seq, uint64_t now, std::vector<uint64_t>& rttSamples) {
  std::lock_guard guard(FLock);
  for (auto it = FRecords.begin(); it != FRecords.end(); ++it) {
    if ((*it)->Seq != seq) continue;
    // A number not sent yet cannot have been received.
    if (static_cast<size_t>(it - FRecords.begin()) >= FSent) return false;
    if ((*it)->SendCount == 1) rttSamples.push_back(now - (*it)->FirstSend);
    const size_t cost = HeldCost((*it)->Payload.size());
    FBytes -= cost;
    FSentBytes -= cost;
    --FSent;
    FRecords.erase(it);
    // The window may have moved on to packets the last scan left out.
    FEarliestDue = 0;
    return true;
  }
  return false;
}

size_t TUDPQueueOut::RemoveUpTo(uint32_t seq, uint64_t now, std::vector<uint64_t>& rttSamples) {
  std::lock_guard guard(FLock);
  if (!SerialBefore(seq, FNext)) return 0;
  // The records are in sending order, so the acknowledged ones are a
  // prefix; numbers acknowledged one by one before are simply absent.
  size_t removed = 0;
  // A number not sent yet cannot have been received: the acknowledgement
  // reaches no further than what went out.
  while (FSent > 0 && !SerialBefore(seq, FRecords.front()->Seq)) {
    const TUDPQueueRecord& r = *FRecords.front();
    if (r.SendCount == 1) rttSamples.push_back(now - r.FirstSend);
    const size_t cost = HeldCost(r.Payload.size());
    FBytes -= cost;
    FSentBytes -= cost;
    --FSent;
    FRecords.pop_front();
    ++removed;
  }
  if (removed) FEarliestDue = 0;
  return removed;
}

uint32_t TUDPQueueIn::Next() const {
  std::lock_guard guard(FLock);
  return FNext;
}

size_t TUDPQueueIn::HeldCount() const {
  std::lock_guard guard(FLock);
  return FHeld.size();
}

size_t TUDPQueueIn::HeldBytes() const {
  std::lock_guard guard(FLock);
  return FHeldBytes;
}

void TUDPQueueIn::SetHoldLimit(size_t bytes) {
  std::lock_guard guard(FLock);
  FHoldLimit = bytes;
}

void TUDPQueueIn::Restart(uint32_t next) {
  std::lock_guard guard(FLock);
  FNext = next;
  FHeld.clear();
  FHeldBytes = 0;
}

size_t TUDPQueueIn::DeliveredCount() const {
  std::lock_guard guard(FLock);
  return FDelivered.size();
}

TReliableArrival TUDPQueueIn::Push(uint32_t seq, const uint8_t* payload, size_t length, uint64_t counter) {
  std::lock_guard guard(FLock);
  const int32_t ahead = SerialDistance(seq, FNext);
  if (ahead < 0) return TReliableArrival::Duplicate;
  if (ahead > static_cast<int32_t>(kHoldWindow)) return TReliableArrival::OutsideWindow;
  if (ahead > 0) {
    auto pos = std::lower_bound(FHeld.begin(), FHeld.end(), seq, [this](const auto& r, uint32_t s) {
      return SerialDistance(r->Seq, FNext) < SerialDistance(s, FNext);
    });
    if (pos != FHeld.end() && (*pos)->Seq == seq) return TReliableArrival::Held;
    if (FHeldBytes + HeldCost(length) > FHoldLimit) return TReliableArrival::OutsideWindow;
    FHeld.insert(pos, MakeQueueRecord(seq, payload, length, counter));
    FHeldBytes += HeldCost(length);
    return TReliableArrival::Held;
  }
  FDelivered.push_back(MakeQueueRecord(seq, payload, length, counter));
  ++FNext;
  // The hold list is sorted, so its successors of seq are a prefix.
  size_t taken = 0;
  while (taken < FHeld.size() && FHeld[taken]->Seq == FNext) {
    FHeldBytes -= HeldCost(FHeld[taken]->Payload.size());
    FDelivered.push_back(std::move(FHeld[taken]));
    ++taken;
    ++FNext;
  }
  FHeld.erase(FHeld.begin(), FHeld.begin() + static_cast<std::ptrdiff_t>(taken));
  return TReliableArrival::InOrder;
}

bool TUDPQueueIn::Pop(uint8_t* buffer, uint16_t& length) {
  std::lock_guard guard(FLock);
  return PopInto(FDelivered, buffer, length);
}

uint32_t TUDPUnreliableQueueIn::Next() const {
  std::lock_guard guard(FLock);
  return FNext;
}

size_t TUDPUnreliableQueueIn::Count() const {
  std::lock_guard guard(FLock);
  return FRecords.size();
}

void TUDPUnreliableQueueIn::SetRate(uint64_t ticksPerSecond, double countersPerSecond) {
  std::lock_guard guard(FLock);
  FTicksPerSecond = ticksPerSecond;
  FRate = std::isfinite(countersPerSecond) && countersPerSecond > 0 ? countersPerSecond : 0;
}

bool TUDPUnreliableQueueIn::Push(uint32_t counter, const uint8_t* payload, size_t length, uint64_t time) {
  std::lock_guard guard(FLock);
  const uint32_t ahead = counter - FNext;
  if (ahead >= kMaxCounterJump) return false;
  if (FRunning && FTicksPerSecond > 0) {
    // Time running backwards (another clock) counts as no time passed.
    const double seconds = time > FLastTime ? static_cast<double>(time - FLastTime) / static_cast<double>(FTicksPerSecond) : 0.0;
    const double allowed = FRate * seconds + kCounterJumpMargin;
    if (static_cast<double>(ahead) >= allowed) {
      ++FJumpsDropped;
      return false;
    }
  }
  FRecords.push_back(MakeQueueRecord(counter, payload, length, time));
  FNext = counter + 1;
  FRunning = true;
  FLastTime = time;
  return true;
}

uint64_t TUDPUnreliableQueueIn::JumpsDropped() const {
  std::lock_guard guard(FLock);
  return FJumpsDropped;
}

bool TUDPUnreliableQueueIn::Pop(uint8_t* buffer, uint16_t& length) {
  std::lock_guard guard(FLock);
  return PopInto(FRecords, buffer, length);
}
