/*
 * Implements the steady transport clock on the platform's performance counter: the constructor
 * keeps a first reading, and wall time is the ticks since then divided by the frequency.
 */
#include "multiplayer/transport_clock.h"

#include "platform/core/clocks.h"

TSteadyTransportClock::TSteadyTransportClock() : FStart(static_cast<uint64_t>(PerformanceCounter())) {}

double TSteadyTransportClock::GetWallTime() const {
  return static_cast<double>(GetCounter() - FStart) / static_cast<double>(kPerformanceFrequency);
}

uint64_t TSteadyTransportClock::GetCounter() const { return static_cast<uint64_t>(PerformanceCounter()); }

uint64_t TSteadyTransportClock::CounterFrequency() const { return static_cast<uint64_t>(kPerformanceFrequency); }
