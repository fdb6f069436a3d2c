// The growth rule shared by the library's growable arrays.
#pragma once

namespace kvlib {

// New capacity of a full array: a quarter more above 64 items, 16 more above
// 8, else 4 more; so small arrays stay small and large ones grow
// geometrically.
constexpr int GrowCapacity(int capacity) noexcept {
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity > 8) return capacity + 16;
  return capacity + 4;
}

}  // namespace kvlib
