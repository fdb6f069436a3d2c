// Per-source-address rate limit for answers that cost more than the request
// (a 7-byte session query draws a 146-byte answer to whatever address the
// datagram claims). Bounded: at most Capacity sources are remembered; while
// that many sources all asked within the interval, new sources are refused
// rather than growing memory under a flood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

class TSourceRateLimit {
 public:
  // interval: s between two answers to one source; capacity > 0.
  TSourceRateLimit(double interval, size_t capacity);

  // True (and the source remembered at now) when the source may be answered
  // at now (s, monotonic). Time going backwards counts as no time passed.
  bool Allow(uint64_t source, double now);
  size_t Remembered() const noexcept { return FLast.size(); }

 private:
  void Expire(double now);

  double FInterval;
  size_t FCapacity;
  double FNewest = 0;
  std::unordered_map<uint64_t, double> FLast;
  // Answers in time order; an entry whose time is no longer its source's
  // last answer is stale and only dropped.
  std::deque<std::pair<uint64_t, double>> FOrder;
};

// Per-source token buckets: a source may do `burst` things at once and
// `rate` a second after that. Bounded: at most Capacity sources are
// remembered; an idle source (whose bucket is full again) is forgotten to
// make room, and while every remembered one is busy new sources are
// refused.
class TSourceBudget {
 public:
  // rate > 0 per second, burst >= 1, capacity > 0.
  TSourceBudget(double rate, double burst, size_t capacity);

  // True (and one taken) when the source may do one more at now (s,
  // monotonic). Time going backwards counts as no time passed.
  bool Take(uint64_t source, double now);
  size_t Remembered() const noexcept { return FEntries.size(); }

 private:
  struct TEntry {
    double Tokens;
    double Last;
  };
  double Refilled(const TEntry& e, double now) const noexcept;

  double FRate;
  double FBurst;
  size_t FCapacity;
  std::unordered_map<uint64_t, TEntry> FEntries;
};
