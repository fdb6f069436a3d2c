#include "engine3d/loop/loop_clock.h"

#include <chrono>
#include <cmath>

#include "platform/core/exceptions.h"

TLoopCounter SystemLoopCounter() {
  return {[] {
            return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
          },
          1'000'000'000};
}

TSimLoopClock::TSimLoopClock(TLoopCounter counter) : FCounter(std::move(counter)) {
  if (!FCounter.Read || FCounter.Frequency <= 0) throw Exception("TSimClock.Create - High-resolution timer not found.");
  FSecondsPerTick = 1.0 / double(FCounter.Frequency);
  FCreationCounter = FAnchorCounter = FCounter.Read();
  // Today's date at the moment of creation, UTC.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  FBaseDateTime = std::chrono::duration<double>(now).count() / 86400.0 + 25569.0;
}

double TSimLoopClock::SimTime() {
  return FAnchorSimTime + double(FCounter.Read() - FAnchorCounter) * SimSecondsPerTick();
}

double TSimLoopClock::WallTime() { return double(FCounter.Read() - FCreationCounter) * FSecondsPerTick; }

void TSimLoopClock::Anchor() {
  const int64_t now = FCounter.Read();
  FAnchorSimTime += double(now - FAnchorCounter) * SimSecondsPerTick();
  FAnchorCounter = now;
}

void TSimLoopClock::Pause() {
  Anchor();
  ++FPauseCount;
}

void TSimLoopClock::Resume() {
  if (FPauseCount <= 0) return;
  Anchor();
  if (--FPauseCount == 0) FResumeCounter = FAnchorCounter;
}

void TSimLoopClock::SetTimeFactor(float value) {
  if (!std::isfinite(value) || value < 0 || value == FTimeFactor) return;
  Anchor();
  FTimeFactor = value;
}
