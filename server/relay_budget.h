// How much of one user's traffic the server passes on to the others: a
// token bucket per kind, refilled at a rate per second of wall time and
// holding at most a burst, so that a client's jitter passes while a flood
// (a 4 KB state on every datagram) is cut to the rate.
#pragma once

#include <algorithm>
#include <cmath>

class TRelayBudget {
 public:
  // rate: relays per second, > 0; burst: the most taken at once, >= 1.
  TRelayBudget(double rate = 1, double burst = 1) : FRate(rate), FBurst(std::max(1.0, burst)), FTokens(FBurst) {}

  // True (and one relay counted) when one more may go at `now` (s,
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
