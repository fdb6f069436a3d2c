// A clock source whose counter the test moves by hand: 2^16 ticks a second,
// so that steps of whole tick counts add up exactly; a fixed UTC date
// (day 46000.5) and no local offset.
#pragma once

#include <cstdint>

#include "environment/sim_clock.h"

class TManualClockSource final : public IClockSource {
 public:
  int64_t Now = 5000;
  int64_t Counter() override { return Now; }
  int64_t Frequency() override { return int64_t(1) << 16; }
  double UtcNow() override { return 46000.5; }
  double LocalOffset() override { return 0; }
  void Advance(double Seconds) { Now += int64_t(Seconds * double(int64_t(1) << 16)); }
};
