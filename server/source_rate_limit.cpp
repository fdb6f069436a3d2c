/*
 * Limits how often each source is served, in two independent ways. TSourceRateLimit grants one
 * answer per interval, pairing a map of last answers with a queue in time order; TSourceBudget
 * gives each source tokens that refill with time. Both refuse a new source when no place can be
 * freed.
 */
#include "server/source_rate_limit.h"

#include <algorithm>
#include <cmath>

TSourceRateLimit::TSourceRateLimit(double interval, size_t capacity)
    : FInterval(std::isfinite(interval) && interval > 0 ? interval : 1.0), FCapacity(capacity ? capacity : 1) {}

void TSourceRateLimit::Expire(double now) {
  while (!FOrder.empty() && now - FOrder.front().second >= FInterval) {
    auto it = FLast.find(FOrder.front().first);
    if (it != FLast.end() && it->second == FOrder.front().second) FLast.erase(it);
    FOrder.pop_front();
  }
}

bool TSourceRateLimit::Allow(uint64_t source, double now) {
  if (!std::isfinite(now) || now < FNewest) now = FNewest;
  FNewest = now;
  // Must come before the lookup: whatever is left in FLast afterwards is still within its
  // interval.
  Expire(now);
  auto it = FLast.find(source);
  if (it != FLast.end()) return false;  // still within its interval
  if (FLast.size() >= FCapacity) return false;
  FLast.emplace(source, now);
  FOrder.emplace_back(source, now);
  return true;
}

TSourceBudget::TSourceBudget(double rate, double burst, size_t capacity)
    : FRate(std::isfinite(rate) && rate > 0 ? rate : 1.0),
      FBurst(std::isfinite(burst) && burst >= 1 ? burst : 1.0),
      FCapacity(capacity ? capacity : 1) {}

double TSourceBudget::Refilled(const TEntry& e, double now) const noexcept {
  return now > e.Last ? std::min(FBurst, e.Tokens + (now - e.Last) * FRate) : e.Tokens;
}

bool TSourceBudget::Take(uint64_t source, double now) {
  if (!std::isfinite(now)) now = 0;
  auto it = FEntries.find(source);
  if (it == FEntries.end()) {
    // A full bucket equals a new one, so dropping it forgets no spending.
    if (FEntries.size() >= FCapacity)
      std::erase_if(FEntries, [&](const auto& kv) { return Refilled(kv.second, now) >= FBurst; });
    if (FEntries.size() >= FCapacity) return false;
    it = FEntries.emplace(source, TEntry{FBurst, now}).first;
  }
  TEntry& e = it->second;
  e.Tokens = Refilled(e, now);
  // Last never moves back, or the same span would be refilled twice.
  e.Last = std::max(e.Last, now);
  if (e.Tokens < 1.0) return false;
  e.Tokens -= 1.0;
  return true;
}
