/*
 * Keeps samples in two parallel arrays in time order, which Add preserves and ValueAt needs for
 * its binary search.
 */
#include "boat/boat_stand_ins.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TReplayChannelList, TObject)


void TValueInterpolator::Add(double Time, double Value) {
  if (!FTimes.empty() && Time < FTimes.back()) return;
  FTimes.push_back(Time);
  FValues.push_back(Value);
}

double TValueInterpolator::ValueAt(double Time) const {
  if (FTimes.empty()) return 0;
  if (Time <= FTimes.front()) return FValues.front();
  if (Time >= FTimes.back()) return FValues.back();
  // For a Time strictly between the ends, i runs from 1 to the last index.
  const size_t i = static_cast<size_t>(std::upper_bound(FTimes.begin(), FTimes.end(), Time) - FTimes.begin());
  const double t0 = FTimes[i - 1], t1 = FTimes[i];
  const double u = t1 > t0 ? (Time - t0) / (t1 - t0) : 1;
  const double a = FValues[i - 1];
  double d = FValues[i] - a;
  if (FAngular) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    // Wraps d into −π to π: from 3.1 to −3.1, −6.2 becomes about 0.083.
    d -= kTwoPi * std::floor((d + std::numbers::pi) / kTwoPi);
  }
  return a + u * d;
}
