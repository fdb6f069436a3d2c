/*
 * Keeps a capped table of sources with the time each was last heard. Touch and Sweep share one
 * clock that never runs back, which keeps FOrder sorted by time. A queue entry counts only while
 * its time matches the one in FLast; Erase leaves the queue alone, so stale entries are skipped
 * later.
 */
#include "server/stranger_hosts.h"

#include <cmath>

TStrangerHosts::TStrangerHosts(size_t capacity, double silence, size_t perAddress)
    : FCapacity(capacity ? capacity : 1),
      FSilence(std::isfinite(silence) && silence > 0 ? silence : 24.0),
      FPerAddress(perAddress ? perAddress : 1) {}

void TStrangerHosts::Erase(std::unordered_map<uint64_t, double>::iterator it) {
  auto count = FPerAddressCount.find(AddressOf(it->first));
  // Addresses with no sources left are removed, so this map stays as bounded as FLast.
  if (count != FPerAddressCount.end() && --count->second == 0) FPerAddressCount.erase(count);
  FLast.erase(it);
}

bool TStrangerHosts::Touch(uint64_t source, double now, uint64_t* evicted) {
  if (!std::isfinite(now) || now < FNewest) now = FNewest;
  FNewest = now;
  auto it = FLast.find(source);
  if (it == FLast.end()) {
    auto same = FPerAddressCount.find(AddressOf(source));
    // Checked before any eviction, so a refused source costs nobody a place.
    if (same != FPerAddressCount.end() && same->second >= FPerAddress) return false;
    while (FLast.size() >= FCapacity && !FOrder.empty()) {
      // The oldest entry still live is the source silent longest.
      const auto [oldest, at] = FOrder.front();
      FOrder.pop_front();
      auto o = FLast.find(oldest);
      if (o == FLast.end() || o->second != at) continue;
      Erase(o);
      if (evicted) *evicted = oldest;
    }
    if (FLast.size() >= FCapacity) return false;
    ++FPerAddressCount[AddressOf(source)];
    FLast.emplace(source, now);
  } else {
    // The queue already has an entry for this time.
    if (it->second == now) return true;
    it->second = now;
  }
  FOrder.emplace_back(source, now);
  // Stale entries of busy sources would otherwise pile up between sweeps.
  if (FOrder.size() > 4 * FCapacity + 64) {
    std::deque<std::pair<uint64_t, double>> live;
    for (const auto& e : FOrder) {
      auto l = FLast.find(e.first);
      if (l != FLast.end() && l->second == e.second) live.push_back(e);
    }
    FOrder.swap(live);
  }
  return true;
}

void TStrangerHosts::Forget(uint64_t source) {
  auto it = FLast.find(source);
  if (it != FLast.end()) Erase(it);
}

std::vector<uint64_t> TStrangerHosts::Sweep(double now) {
  if (!std::isfinite(now) || now < FNewest) now = FNewest;
  FNewest = now;
  std::vector<uint64_t> freed;
  while (!FOrder.empty() && now - FOrder.front().second >= FSilence) {
    auto it = FLast.find(FOrder.front().first);
    if (it != FLast.end() && it->second == FOrder.front().second) {
      // The source is copied out first, since Erase invalidates the iterator.
      freed.push_back(it->first);
      Erase(it);
    }
    FOrder.pop_front();
  }
  return freed;
}
