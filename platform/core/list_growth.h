// The growth rule shared by the growable arrays of every library: the
// pointer, method and record lists and KvLib's containers.
//
// Small lists grow in small steps because most child and link lists hold a
// handful of entries; large ones grow by a quarter so that appending stays
// amortised O(1). From an empty list the capacities run 4, 8, 12, 28, 44,
// 60, 76, 95, 118, 147, 183, ...
#pragma once

#include <cstdint>

// The capacity after one growth step of a full list of `capacity` entries:
// +4 while the capacity is 8 or less, +16 while it is 9 to 64, then
// +capacity div 4. Saturates at INT32_MAX; the caller raises when the
// result is no larger than the input.
constexpr int32_t GrowCapacity(int32_t capacity) noexcept {
  int64_t delta = capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
  int64_t next = static_cast<int64_t>(capacity) + delta;
  return next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}
