// The bytes the program's heap holds, for tests that bound what a flood
// or a long run may keep: the address sanitizer's count where it runs
// (the C library's figures are not kept then), else the C library
// allocator's.
#pragma once

#include <malloc.h>

#include <cstddef>

// GCC says that the address sanitizer is on with a macro, Clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KV_ADDRESS_SANITIZER
#define KV_ADDRESS_SANITIZER 0
#endif

#if KV_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

inline size_t HeapBytes() {
#if KV_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}
