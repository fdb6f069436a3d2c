/*
 * Derives the counter and the millisecond clock from one steady-clock reading in nanoseconds, so
 * their values can be compared, and provides sleeping.
 */
#include "platform/core/clocks.h"

#include <chrono>
#include <thread>

namespace {
int64_t SteadyNanoseconds() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

bool QueryPerformanceCounter(int64_t& count) noexcept {
  count = SteadyNanoseconds();
  return true;
}

bool QueryPerformanceFrequency(int64_t& frequency) noexcept {
  frequency = kPerformanceFrequency;
  return true;
}

int64_t PerformanceCounter() noexcept { return SteadyNanoseconds(); }

// Dividing comes before narrowing, so only whole milliseconds wrap: 4294967297 ms reads as 1.
uint32_t timeGetTime() noexcept { return static_cast<uint32_t>(static_cast<uint64_t>(SteadyNanoseconds() / 1000000)); }

uint32_t GetTickCount() noexcept { return timeGetTime(); }

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
