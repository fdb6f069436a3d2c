// TSimClock: the one source of simulated time and simulated calendar date
// of a run.
//
// The clock counts a monotonic high-resolution counter and turns ticks into
// simulated seconds through a rate that folds in the time factor and the
// pause state. Every change of rate, factor, mode, date or time re-anchors
// first: the current simulated time and date-time become the new bases at
// the current counter value, so neither ever jumps.
//
// Date-times are TDateTime values in UTC: days since 1899-12-30 00:00, the
// fraction the time of day.
//
// Threads: the main thread and the multiplayer client's receive thread use
// one clock. Every operation but IsPaused holds the clock's re-entrant lock;
// the pause count is atomic so that IsPaused needs none.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/exceptions.h"
#include "platform/core/locks.h"

// The counter and the wall clock a TSimClock reads. The default one is the
// platform's monotonic counter and the system's UTC clock; tests hand in
// their own.
class IClockSource {
 public:
  virtual ~IClockSource() = default;
  // Ticks of a monotonic counter.
  virtual int64_t Counter() = 0;
  // Ticks per second; 0 or below when there is no high-resolution counter.
  virtual int64_t Frequency() = 0;
  // The present UTC date-time (TDateTime).
  virtual double UtcNow() = 0;
  // The offset of the computer's local time from UTC at the present moment,
  // in days (positive east of Greenwich).
  virtual double LocalOffset() = 0;
};

// The platform's counter and clocks (localtime_r gives the local offset).
IClockSource& SystemClockSource();

// The current value of the platform's performance counter; the multiplayer
// client stamps its time-sync and join messages with it.
int64_t QueryPerformanceCount();

// The clock's time modes.
inline constexpr uint8_t tmSimulated = 0;  // date-time advances with simulated time
inline constexpr uint8_t tmComputer = 1;   // taken from the computer's clock when chosen
inline constexpr uint8_t tmFrozen = 2;     // date-time stands still

// What the join acknowledgement sets: named so that no caller can swap the
// three values.
struct TClockState {
  // Simulated time, s.
  double SimTime = 0;
  // Simulated date-time (TDateTime, UTC) at DateOrigin.
  double DateTime = 0;
  // Simulated time, s, at which DateTime holds.
  double DateOrigin = 0;
};

// One time correction from the server.
struct TTimeSync {
  // The server's simulated time, s.
  double ServerSimTime = 0;
  // Counter values when the request was sent and now (QueryPerformanceCount).
  int64_t CounterSent = 0;
  int64_t CounterNow = 0;
};

class TSimClock {
 public:
  // Raises Exception "TSimClock.Create - High-resolution timer not found."
  // when the source has no counter. The source must outlive the clock.
  explicit TSimClock(IClockSource& Source = SystemClockSource());
  TSimClock(const TSimClock&) = delete;
  TSimClock& operator=(const TSimClock&) = delete;

  double GetSimTime();
  // Base date-time + (simulated time − date origin) / 86400; the base
  // date-time itself in mode 2.
  double GetDateTime();
  // (DateTime − base date-time) × 86400 + date origin, in every mode.
  double DateTimeToSimTime(double DateTime);
  // Real seconds since creation, unaffected by pause and factor.
  double GetWallTime();
  // Without the lock.
  bool IsPaused() const noexcept { return FPauseCount.load(std::memory_order_acquire) > 0; }

  // Pauses nest. A Resume without a matching Pause changes nothing.
  void Pause();
  void Resume();
  // An exactly equal value changes nothing. Here and in the setters below
  // a value that is not finite changes nothing either.
  void SetTimeFactor(float Value);
  // Mode 1 takes the computer's present time, converted to UTC.
  void SetTimeMode(uint8_t Mode);
  void SetDateTime(double DateTime);
  // The date follows the jump (except in mode 2).
  void SetSimTime(double Seconds);
  void SetClockState(const TClockState& State);
  // Round trip = (now − sent) × rate; above 2 s the correction is ignored.
  // Returns whether it was applied.
  bool SyncSimTime(const TTimeSync& Sync);

  // ---- read under the lock (the receive thread turns counter differences
  // into seconds with the rate)
  double Rate();
  float TimeFactor();
  uint8_t TimeMode();
  int32_t PauseCount() const noexcept { return FPauseCount.load(std::memory_order_acquire); }
  int64_t PauseStartCounter();
  int64_t ResumeCounter();
  double SecondsPerTick() const noexcept { return FSecondsPerTick; }

 private:
  // Under the lock.
  double SimTimeAt(int64_t Counter) const noexcept;
  double DateTimeAt(double SimTime) const noexcept;
  void SetReference(double SimTime, double DateTime);
  void UpdateRate();

  IClockSource& FSource;
  TCriticalSection FLock;
  int64_t FPauseStartCounter = 0;
  int64_t FResumeCounter = 0;
  double FBaseSimTime = 0;
  int64_t FReferenceCounter = 0;
  std::atomic<int32_t> FPauseCount{0};
  double FBaseDateTime = 0;
  double FDateOrigin = 0;
  uint8_t FTimeMode = tmSimulated;
  float FTimeFactor = 1.0f;
  int64_t FCreationCounter = 0;
  double FSecondsPerTick = 0;
  double FRate = 0;
};

// The date-times the calendar covers: 1 January of the year 1 to the end
// of 31 December 9999 (TDateTime days, 0 = 30 December 1899).
inline constexpr double kMinDateTime = -693593.0, kMaxDateTime = 2958465.999988426;
// DateTime within those years; a value that is not finite gives the first.
inline constexpr double BoundedDateTime(double DateTime) {
  if (!(DateTime >= kMinDateTime)) return kMinDateTime;
  return DateTime > kMaxDateTime ? kMaxDateTime : DateTime;
}

// TDateTime of a POSIX time (seconds since 1970-01-01 UTC).
inline constexpr double UnixToDateTime(double Seconds) { return Seconds / 86400.0 + 25569.0; }
