#include "server/source_rate_limit.h"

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
  Expire(now);
  auto it = FLast.find(source);
  if (it != FLast.end()) return false;  // still within its interval
  if (FLast.size() >= FCapacity) return false;
  FLast.emplace(source, now);
  FOrder.emplace_back(source, now);
  return true;
}
