// A token bucket: how many of something may happen, refilled at a rate
// per second and holding at most a burst, so that an honest peer's jitter
// passes while a flood is cut to the rate. The server holds each user's
// relayed traffic to one per kind; a remote boat her reset jumps.
#pragma once

#include <algorithm>
#include <cmath>

class TRateBudget {
 public:
  // rate: takes per second, > 0; burst: the most taken at once, >= 1.
  TRateBudget(double rate = 1, double burst = 1) : FRate(rate), FBurst(std::max(1.0, burst)), FTokens(FBurst) {}

  // True (and one take counted) when one more may go at `now` (s,
  // monotonic). Time running backwards counts as none passed.
  bool Take(double now) {
    if (std::isfinite(now) && now > FLast) {
      FTokens = std::min(FBurst, FTokens + (now - FLast) * FRate);
      FLast = now;
    }
    if (FTokens < 1.0) return false;
    FTokens -= 1.0;
    return true;
  }

 private:
  double FRate;
  double FBurst;
  double FTokens;
  double FLast = -INFINITY;
};
