// Small parts of the boat model that the root holds before their full
// forms exist: the value interpolator of the replay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fast_list.h"
#include "platform/core/classes.h"

// The replay channel list the boat hands to its parts; filled from outside.
class TReplayChannelList : public TObject {
  KV_CLASS(TReplayChannelList, TObject)
};

// A value over time from samples, linear between them; angles (when
// Angular) along the shorter way round. Times in s.
class TValueInterpolator {
 public:
  explicit TValueInterpolator(bool Angular = false) : FAngular(Angular) {}
  void Clear() noexcept { FTimes.clear(), FValues.clear(); }
  // Samples must come in increasing time; an earlier one is ignored.
  void Add(double Time, double Value);
  int32_t Count() const noexcept { return static_cast<int32_t>(FTimes.size()); }
  // The first or last value outside the samples; 0 without any.
  double ValueAt(double Time) const;
  bool Angular() const noexcept { return FAngular; }

 private:
  bool FAngular;
  std::vector<double> FTimes, FValues;
};
