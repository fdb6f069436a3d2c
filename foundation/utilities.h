// Small tools: an IPv4 packer, byte and word swaps and a partition sort
// over a block of fixed-size records.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// a.b.c.d as a<<24 | b<<16 | c<<8 | d.
constexpr uint32_t MakeIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) noexcept {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 | d;
}

inline void SwapBytes(uint8_t& a, uint8_t& b) noexcept { std::swap(a, b); }
inline void Swap(uint32_t& a, uint32_t& b) noexcept { std::swap(a, b); }
inline void Swap(int32_t& a, int32_t& b) noexcept { std::swap(a, b); }

// Sorts the records L to R (indices) of itemSize bytes each at base in
// place with the classic partition sort around the middle record. compare
// takes two record pointers and answers a negative number, 0 or a positive
// number. Not stable. Nothing happens for itemSize <= 0 or L >= R.
template <class Compare>
void QuickSortMem(void* base, int itemSize, int L, int R, Compare compare) {
  if (!base || itemSize <= 0 || L >= R) return;
  auto* items = static_cast<unsigned char*>(base);
  const size_t size = static_cast<size_t>(itemSize);
  auto item = [&](int i) { return items + static_cast<size_t>(i) * size; };
  // The pivot is copied out, because exchanges may move the record it
  // came from; the second half is the exchange buffer.
  std::vector<unsigned char> scratch(2 * size);
  unsigned char* pivot = scratch.data();
  unsigned char* temp = scratch.data() + size;
  struct Frame {
    int L, R;
  };
  // Recursion on the left part as the classic form does, kept on an
  // explicit stack so that a hostile order cannot exhaust the call stack.
  std::vector<Frame> pending{{L, R}};
  while (!pending.empty()) {
    auto [l, r] = pending.back();
    pending.pop_back();
    int i;
    do {
      i = l;
      int j = r;
      std::memcpy(pivot, item(static_cast<int>((static_cast<int64_t>(i) + j) / 2)), size);
      do {
        while (compare(static_cast<const void*>(item(i)), static_cast<const void*>(pivot)) < 0) ++i;
        while (compare(static_cast<const void*>(item(j)), static_cast<const void*>(pivot)) > 0) --j;
        if (i <= j) {
          if (i != j) {
            std::memcpy(temp, item(i), size);
            std::memcpy(item(i), item(j), size);
            std::memcpy(item(j), temp, size);
          }
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) pending.push_back({l, j});
      l = i;
    } while (i < r);
  }
}
