// Clocks: a monotonic high-resolution counter, a wrapping millisecond clock
// and sleeping.
//
// All of them follow the monotonic clock, so they never jump when the wall
// clock is set.
#pragma once

#include <cstdint>

// The counter in ticks of QueryPerformanceFrequency (nanoseconds: the
// frequency is 1,000,000,000). Always succeed; the bool is kept for the
// callers that test it.
bool QueryPerformanceCounter(int64_t& count) noexcept;
bool QueryPerformanceFrequency(int64_t& frequency) noexcept;
int64_t PerformanceCounter() noexcept;
inline constexpr int64_t kPerformanceFrequency = 1000000000;

// Milliseconds since an arbitrary start, wrapping after 2^32 ms (49.7
// days): compare two readings only through their difference, TickDiff.
uint32_t timeGetTime() noexcept;
uint32_t GetTickCount() noexcept;
// later - earlier modulo 2^32: right across a wrap as long as less than
// 49.7 days lie between.
constexpr uint32_t TickDiff(uint32_t later, uint32_t earlier) noexcept { return later - earlier; }

// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);
