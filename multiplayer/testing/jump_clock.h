// Test clocks for runs against a real receive thread: the transport's
// steady counter plus the jumps a test makes (time-outs without waiting),
// and the simulation clock's source counting the same counter.
#pragma once

#include <atomic>
#include <cstdint>

#include "environment/sim_clock.h"
#include "multiplayer/transport_clock.h"

// Readable from several threads.
class TJumpClock final : public TTransportClock {
 public:
  double GetWallTime() const override {
    return static_cast<double>(GetCounter() - FStart) / static_cast<double>(CounterFrequency());
  }
  uint64_t GetCounter() const override { return FSteady.GetCounter() + FOffset.load(); }
  uint64_t CounterFrequency() const override { return FSteady.CounterFrequency(); }
  void Jump(double seconds) { FOffset += static_cast<uint64_t>(seconds * static_cast<double>(CounterFrequency())); }

 private:
  TSteadyTransportClock FSteady;
  uint64_t FStart = FSteady.GetCounter();
  std::atomic<uint64_t> FOffset{0};
};

// A fixed UTC date (day 46000.5) and no local offset.
class TJumpClockSource final : public IClockSource {
 public:
  explicit TJumpClockSource(const TTransportClock& c) : FClock(c) {}
  int64_t Counter() override { return static_cast<int64_t>(FClock.GetCounter()); }
  int64_t Frequency() override { return static_cast<int64_t>(FClock.CounterFrequency()); }
  double UtcNow() override { return 46000.5; }
  double LocalOffset() override { return 0; }

 private:
  const TTransportClock& FClock;
};
