// The simulation clock as the simulation loop sees it.
//
// The loop measures frames on the clock's own high-resolution counter, so
// that the counter value at which the clock was last resumed can be
// compared with the loop's frame counters. The environment's clock (which
// sits above the engine) implements this interface; TSimLoopClock is the
// small stand-alone clock the loop uses until one is handed in.
#pragma once

#include <cstdint>
#include <functional>

class ISimLoopClock {
 public:
  virtual ~ISimLoopClock() = default;
  // The high-resolution counter, ticks.
  virtual int64_t Counter() = 0;
  // Real seconds per counter tick (> 0).
  virtual double SecondsPerTick() = 0;
  // Simulated seconds per counter tick: SecondsPerTick × time factor, 0
  // while paused.
  virtual double SimSecondsPerTick() = 0;
  virtual bool IsPaused() = 0;
  virtual float TimeFactor() = 0;
  // Counter value when the pause count last returned to 0; 0 until the
  // first resume.
  virtual int64_t ResumeCounter() = 0;
  // Simulated seconds now.
  virtual double SimTime() = 0;
  // Real seconds since the clock was made (pause and factor ignored).
  virtual double WallTime() = 0;
  // Simulated calendar date and time (days since 1899-12-30).
  virtual double DateTime() = 0;
};

// The counter a TSimLoopClock reads; tests hand in their own.
struct TLoopCounter {
  std::function<int64_t()> Read;
  // Ticks per second; 0 or below means there is no high-resolution counter.
  int64_t Frequency = 0;
};

// The platform's monotonic counter in nanoseconds.
TLoopCounter SystemLoopCounter();

// Pause count, time factor, simulated time and a date that follows it.
// Every change of pause state or factor re-anchors the simulated time at
// the current counter, so simulated time never jumps. Main thread only.
class TSimLoopClock final : public ISimLoopClock {
 public:
  // Raises Exception "TSimClock.Create - High-resolution timer not found."
  // for a counter without frequency.
  explicit TSimLoopClock(TLoopCounter counter = SystemLoopCounter());

  int64_t Counter() override { return FCounter.Read(); }
  double SecondsPerTick() override { return FSecondsPerTick; }
  double SimSecondsPerTick() override { return IsPaused() ? 0.0 : FSecondsPerTick * FTimeFactor; }
  bool IsPaused() override { return FPauseCount > 0; }
  float TimeFactor() override { return FTimeFactor; }
  int64_t ResumeCounter() override { return FResumeCounter; }
  double SimTime() override;
  double WallTime() override;
  double DateTime() override { return FBaseDateTime + SimTime() / 86400.0; }

  int32_t PauseCount() const noexcept { return FPauseCount; }
  // Pauses nest; a Resume without a Pause changes nothing.
  void Pause();
  void Resume();
  // A value that is negative or not finite changes nothing.
  void SetTimeFactor(float value);
  void SetDateTime(double value) { FBaseDateTime = value - SimTime() / 86400.0; }

 private:
  void Anchor();

  TLoopCounter FCounter;
  double FSecondsPerTick = 0;
  int64_t FCreationCounter = 0;
  int64_t FAnchorCounter = 0;
  double FAnchorSimTime = 0;
  int64_t FResumeCounter = 0;
  int32_t FPauseCount = 0;
  float FTimeFactor = 1.0f;
  double FBaseDateTime = 0;
};
