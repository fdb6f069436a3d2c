// The transport's time base, as a seam: wall time in seconds (no pause, no
// time factor) for keep-alives and silence, and the performance counter in
// ticks for round trips and resends. The simulation clock provides both in
// the programs; tests drive a manual clock instead of sleeping.
#pragma once

#include <cstdint>

class TTransportClock {
 public:
  virtual ~TTransportClock() = default;
  // Seconds since the clock was made.
  virtual double GetWallTime() const = 0;
  // Performance-counter ticks now.
  virtual uint64_t GetCounter() const = 0;
  // Ticks per second.
  virtual uint64_t CounterFrequency() const = 0;
};

// The monotonic clock of the platform (nanosecond ticks).
class TSteadyTransportClock final : public TTransportClock {
 public:
  TSteadyTransportClock();
  double GetWallTime() const override;
  uint64_t GetCounter() const override;
  uint64_t CounterFrequency() const override;

 private:
  uint64_t FStart;
};
