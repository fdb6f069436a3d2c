/*
 * Turns a monotonic tick counter into simulated seconds and a simulated date. The state is one
 * reference point, a counter value with the simulated time and date-time belonging to it, plus a
 * rate in simulated seconds per tick; reads extrapolate from that point and store nothing. Pause,
 * Resume and the setters for factor and mode work out the present time at the old rate and mode,
 * store it as the new reference and then switch over. The private helpers take no lock and rely on
 * their caller holding it.
 */
#include "environment/sim_clock.h"

#include <cmath>
#include <ctime>

#include "platform/core/clocks.h"

namespace {

class TSystemClockSource final : public IClockSource {
 public:
  int64_t Counter() override { return PerformanceCounter(); }
  int64_t Frequency() override {
    int64_t f = 0;
    return QueryPerformanceFrequency(f) ? f : 0;
  }
  double UtcNow() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixToDateTime(static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9);
  }
  double LocalOffset() override {
    const time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff) / 86400.0;
  }
};

}  // namespace

IClockSource& SystemClockSource() {
  static TSystemClockSource source;
  return source;
}

// Reads the same counter as the system source, so a stamp taken here can be subtracted from the
// clock's own counter values.
int64_t QueryPerformanceCount() { return PerformanceCounter(); }

TSimClock::TSimClock(IClockSource& Source) : FSource(Source) {
  const int64_t frequency = FSource.Frequency();
  if (frequency <= 0) throw Exception("TSimClock.Create - High-resolution timer not found.");
  TLockGuard guard(FLock);
  // UpdateRate multiplies by this value, so it has to be set first; otherwise the rate would be 0
  // and the clock would stand still.
  FSecondsPerTick = 1.0 / static_cast<double>(frequency);
  UpdateRate();
  SetReference(0.0, FSource.UtcNow());
  FCreationCounter = FReferenceCounter;
}

double TSimClock::SimTimeAt(int64_t Counter) const noexcept {
  return FBaseSimTime + static_cast<double>(Counter - FReferenceCounter) * FRate;
}

double TSimClock::DateTimeAt(double SimTime) const noexcept {
  if (FTimeMode == tmFrozen) return FBaseDateTime;
  return FBaseDateTime + (SimTime - FDateOrigin) / 86400.0;
}

// Makes DateTime hold exactly at SimTime. A caller that needs another date origin has to overwrite
// FDateOrigin afterwards, as SetClockState does.
void TSimClock::SetReference(double SimTime, double DateTime) {
  FReferenceCounter = FSource.Counter();
  FBaseSimTime = SimTime;
  FBaseDateTime = DateTime;
  FDateOrigin = SimTime;
}

// A rate of 0 is what stops a paused clock: ticks go on but add nothing to the base time. Has to
// run after a change of pause count or factor.
void TSimClock::UpdateRate() { FRate = PauseCount() < 1 ? FSecondsPerTick * FTimeFactor : 0.0; }

double TSimClock::GetSimTime() {
  TLockGuard guard(FLock);
  return SimTimeAt(FSource.Counter());
}

double TSimClock::GetDateTime() {
  TLockGuard guard(FLock);
  return DateTimeAt(SimTimeAt(FSource.Counter()));
}

double TSimClock::DateTimeToSimTime(double DateTime) {
  TLockGuard guard(FLock);
  return (DateTime - FBaseDateTime) * 86400.0 + FDateOrigin;
}

double TSimClock::GetWallTime() {
  TLockGuard guard(FLock);
  return static_cast<double>(FSource.Counter() - FCreationCounter) * FSecondsPerTick;
}

void TSimClock::Pause() {
  TLockGuard guard(FLock);
  // Read while the old rate still applies. With UpdateRate first, the ticks since the last
  // reference would count at rate 0 and that time would be lost.
  const double t = SimTimeAt(FSource.Counter());
  const double d = DateTimeAt(t);
  const int32_t count = FPauseCount.fetch_add(1, std::memory_order_acq_rel) + 1;
  SetReference(t, d);
  UpdateRate();
  if (count == 1) FPauseStartCounter = FReferenceCounter;
}

void TSimClock::Resume() {
  TLockGuard guard(FLock);
  // A Resume without its Pause would make the count negative, so that the
  // next Pause no longer stopped the clock.
  if (PauseCount() <= 0) return;
  const double t = SimTimeAt(FSource.Counter());
  const double d = DateTimeAt(t);
  const int32_t count = FPauseCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  SetReference(t, d);
  UpdateRate();
  if (count == 0) FResumeCounter = FReferenceCounter;
}

void TSimClock::SetTimeFactor(float Value) {
  TLockGuard guard(FLock);
  if (Value == FTimeFactor || !std::isfinite(Value)) return;
  const double t = SimTimeAt(FSource.Counter());
  // Without the new reference the factor would also rescale time already gone: 10 s run at factor
  // 1 would become 100 s on a change to 10.
  SetReference(t, DateTimeAt(t));
  FTimeFactor = Value;
  UpdateRate();
}

void TSimClock::SetTimeMode(uint8_t Mode) {
  TLockGuard guard(FLock);
  if (Mode == FTimeMode) return;
  const double t = SimTimeAt(FSource.Counter());
  if (Mode == tmComputer) {
    // The computer's local time converted to UTC: the clock keeps UTC, and
    // a local value would put the sun off by the machine's offset.
    const double local = FSource.UtcNow() + FSource.LocalOffset();
    SetReference(t, local - FSource.LocalOffset());
  } else {
    SetReference(t, DateTimeAt(t));
  }
  // Set last because DateTimeAt above has to see the old mode: on leaving tmFrozen for tmSimulated
  // it gives the frozen date, not one advanced by the time spent frozen.
  FTimeMode = Mode;
}

void TSimClock::SetDateTime(double DateTime) {
  TLockGuard guard(FLock);
  if (!std::isfinite(DateTime)) return;
  SetReference(SimTimeAt(FSource.Counter()), BoundedDateTime(DateTime));
}

void TSimClock::SetSimTime(double Seconds) {
  TLockGuard guard(FLock);
  if (!std::isfinite(Seconds)) return;
  SetReference(Seconds, DateTimeAt(Seconds));
}

void TSimClock::SetClockState(const TClockState& State) {
  TLockGuard guard(FLock);
  // The values come from the server: a time that is not finite would stop
  // the clock for good.
  if (!std::isfinite(State.SimTime) || !std::isfinite(State.DateTime) || !std::isfinite(State.DateOrigin)) return;
  SetReference(State.SimTime, State.DateTime);
  FDateOrigin = State.DateOrigin;
}

bool TSimClock::SyncSimTime(const TTimeSync& Sync) {
  TLockGuard guard(FLock);
  // Measured in simulated seconds: at factor 10 a real 0.3 s counts as 3 s and is refused, while
  // during a pause the span is 0 and passes.
  const double roundTrip = static_cast<double>(Sync.CounterNow - Sync.CounterSent) * FRate;
  // The sent stamp and the server time come back over the network: a
  // negative round trip or a non-finite time is not a measurement.
  if (!(roundTrip >= 0.0 && roundTrip <= 2.0) || !std::isfinite(Sync.ServerSimTime)) return false;
  // Half the round trip stands for the reply's way back: server time 500 and a round trip of 0.2 s
  // give 500.1 at CounterNow. The date base and origin stay, so a date that is not frozen shifts
  // by the same correction.
  FBaseSimTime = Sync.ServerSimTime + roundTrip / 2.0;
  FReferenceCounter = Sync.CounterNow;
  return true;
}

double TSimClock::Rate() {
  TLockGuard guard(FLock);
  return FRate;
}

float TSimClock::TimeFactor() {
  TLockGuard guard(FLock);
  return FTimeFactor;
}

uint8_t TSimClock::TimeMode() {
  TLockGuard guard(FLock);
  return FTimeMode;
}

int64_t TSimClock::PauseStartCounter() {
  TLockGuard guard(FLock);
  return FPauseStartCounter;
}

int64_t TSimClock::ResumeCounter() {
  TLockGuard guard(FLock);
  return FResumeCounter;
}
