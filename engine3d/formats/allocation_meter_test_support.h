// Counts the heap bytes held through operator new in a test program, so a
// test can bound the peak memory of a reader against the size of its
// input. Include it in exactly one source file of the program: it replaces
// the global operator new and delete.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_meter {

// Running total of usable bytes now held. Take and TakeAligned add to it and Give subtracts from
// it; it is atomic because any thread may allocate.
inline std::atomic<int64_t> gLive{0};
inline std::atomic<int64_t> gPeak{0};

// Counts malloc_usable_size rather than n, because Give gets only a pointer and must subtract
// exactly what was added. A request for 0 bytes becomes 1, so that malloc returning null can only
// mean failure.
inline void* Take(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = gLive += static_cast<int64_t>(malloc_usable_size(p));
  // Raises the peak without a lock: a failed exchange reloads peak, so the loop ends once this
  // value is stored or another thread has stored one at least as high.
  for (int64_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

inline void* TakeAligned(size_t n, std::align_val_t a) {
  const size_t align = static_cast<size_t>(a);
  // aligned_alloc wants a size that is a multiple of the alignment. With align 32, n = 20 gives 51
  // / 32 * 32 = 32, and n = 0 gives 0 + 32, so the size is not zero.
  void* p = std::aligned_alloc(align, (n + align - 1) / align * align + (n ? 0 : align));
  if (!p) throw std::bad_alloc();
  const int64_t live = gLive += static_cast<int64_t>(malloc_usable_size(p));
  for (int64_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return p;
}

// Serves both allocators, since free accepts memory from malloc and aligned_alloc alike. The size
// must be read before the block is freed.
inline void Give(void* p) noexcept {
  if (!p) return;
  gLive -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

// Peak bytes above the level at construction while the meter lives.
class TPeakMeter {
 public:
  // Restarts the shared peak at the present level, so meters should not overlap: a newer one
  // discards the peak an older one was watching.
  TPeakMeter() : FBase(gLive.load()) { gPeak.store(FBase); }
  int64_t Peak() const { return gPeak.load() - FBase; }

 private:
  int64_t FBase;
};

}  // namespace allocation_meter

// The replacements must stay a complete set. A block counted by one form and released by an
// uncounted one would make gLive drift.
void* operator new(size_t n) { return allocation_meter::Take(n); }
void* operator new[](size_t n) { return allocation_meter::Take(n); }
void operator delete(void* p) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p) noexcept { allocation_meter::Give(p); }
// The size passed in is ignored; Give asks the heap for it.
void operator delete(void* p, size_t) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p, size_t) noexcept { allocation_meter::Give(p); }
// The exception has to be caught here, as one leaving a noexcept function ends the program.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocation_meter::Take(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocation_meter::Give(p); }
void* operator new(size_t n, std::align_val_t a) { return allocation_meter::TakeAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocation_meter::TakeAligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocation_meter::TakeAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
void operator delete(void* p, std::align_val_t) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { allocation_meter::Give(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { allocation_meter::Give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { allocation_meter::Give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { allocation_meter::Give(p); }
