#include "multiplayer/udp_queues.h"

#include <algorithm>
#include <cstring>

#include "multiplayer/udp_errors.h"

namespace {

uint16_t PopInto(std::deque<std::unique_ptr<TUDPQueueRecord>>& records, uint8_t* buffer) {
  if (records.empty()) return 0;
  const std::unique_ptr<TUDPQueueRecord> r = std::move(records.front());
  records.pop_front();
  if (!r->Payload.empty()) std::memcpy(buffer, r->Payload.data(), r->Payload.size());
  return r->Length();
}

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

uint32_t TUDPQueueOut::Push(const uint8_t* payload, size_t length, uint64_t counter) {
  std::lock_guard guard(FLock);
  FRecords.push_back(MakeQueueRecord(FNext, payload, length, counter));
  return FNext++;
}

uint32_t TUDPQueueOut::OldestSeq() const {
  std::lock_guard guard(FLock);
  return FRecords.empty() ? FNext : FRecords.front()->Seq;
}

bool TUDPQueueOut::TakeDue(uint64_t timeout, uint64_t now, TUDPDuePacket& out) {
  std::lock_guard guard(FLock);
  if (FRecords.empty()) return false;
  TUDPQueueRecord& r = *FRecords.front();
  if (!(r.LastSend + timeout < now)) return false;
  r.LastSend = now;
  if (r.SendCount < UINT16_MAX) ++r.SendCount;
  out.Seq = r.Seq;
  out.Length = r.Length();
  if (out.Length) std::memcpy(out.Payload, r.Payload.data(), out.Length);
  return true;
}

bool TUDPQueueOut::Remove(uint32_t seq, uint64_t now, std::vector<uint64_t>& rttSamples) {
  std::lock_guard guard(FLock);
  for (auto it = FRecords.begin(); it != FRecords.end(); ++it) {
    if ((*it)->Seq != seq) continue;
    if ((*it)->SendCount == 1) rttSamples.push_back(now - (*it)->FirstSend);
    FRecords.erase(it);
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
  while (!FRecords.empty() && !SerialBefore(seq, FRecords.front()->Seq)) {
    const TUDPQueueRecord& r = *FRecords.front();
    if (r.SendCount == 1) rttSamples.push_back(now - r.FirstSend);
    FRecords.pop_front();
    ++removed;
  }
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
    if (pos == FHeld.end() || (*pos)->Seq != seq) FHeld.insert(pos, MakeQueueRecord(seq, payload, length, counter));
    return TReliableArrival::Held;
  }
  FDelivered.push_back(MakeQueueRecord(seq, payload, length, counter));
  ++FNext;
  // The hold list is sorted, so its successors of seq are a prefix.
  size_t taken = 0;
  while (taken < FHeld.size() && FHeld[taken]->Seq == FNext) {
    FDelivered.push_back(std::move(FHeld[taken]));
    ++taken;
    ++FNext;
  }
  FHeld.erase(FHeld.begin(), FHeld.begin() + static_cast<std::ptrdiff_t>(taken));
  return TReliableArrival::InOrder;
}

uint16_t TUDPQueueIn::Pop(uint8_t* buffer) {
  std::lock_guard guard(FLock);
  return PopInto(FDelivered, buffer);
}

uint32_t TUDPUnreliableQueueIn::Next() const {
  std::lock_guard guard(FLock);
  return FNext;
}

size_t TUDPUnreliableQueueIn::Count() const {
  std::lock_guard guard(FLock);
  return FRecords.size();
}

bool TUDPUnreliableQueueIn::Push(uint32_t counter, const uint8_t* payload, size_t length, uint64_t time) {
  std::lock_guard guard(FLock);
  if (counter - FNext >= kMaxCounterJump) return false;
  FRecords.push_back(MakeQueueRecord(counter, payload, length, time));
  FNext = counter + 1;
  return true;
}

uint16_t TUDPUnreliableQueueIn::Pop(uint8_t* buffer) {
  std::lock_guard guard(FLock);
  return PopInto(FRecords, buffer);
}
