// A counting replacement of the global allocator (malloc and free behind
// every form) for the benchmarks that report allocations per frame.
// Include it from exactly one file of a benchmark program: it defines the
// program's operator new and delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_allocations {
// Allocations are counted while Counting is set.
inline std::atomic<bool> Counting{false};
inline std::atomic<long long> Count{0};
}  // namespace bench_allocations

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (bench_allocations::Counting.load(std::memory_order_relaxed))
    bench_allocations::Count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
