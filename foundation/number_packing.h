// The two 16-bit encodings of the session protocol and the process-wide
// send period.
//
// Boat states and the environment block carry real numbers in two bytes:
// a 16-bit float (sign, 6-bit exponent with bias 32, the top 9 bits of the
// single-precision mantissa, cut rather than rounded) and a packed angle
// (w stands for w * 4pi/65535 - 2pi radians). Simulator and server must
// produce the same bits, so both go through these functions only.
#pragma once

#include <atomic>
#include <cstdint>

// 16-bit float. Magnitudes below 2^-32 (and denormals, NaN) give 0, never
// 0x8000; 2^32 or more and the infinities saturate to 0x7FFF / 0xFFFF.
// Relative error of a round trip below 2^-9 (truncation towards zero).
uint16_t Pack16Float(float x) noexcept;
// Any word whose low 15 bits are zero is +0.0; the largest is
// 0x7FFF = 4290772992.0.
float Unpack16Float(uint16_t w) noexcept;

// Packed angle of a (radians, meant for [-2pi, 2pi]): rounds to nearest,
// ties to even, and returns the low 16 bits of the result, so an angle
// somewhat outside the range wraps by 4pi instead of being undefined. A NaN
// or infinite angle packs to 32768, the word nearest to 0 rad.
uint16_t PackAngle(float a) noexcept;
// w * 4pi/65535 - 2pi, computed in extended precision.
float UnpackAngle(uint16_t w) noexcept;

// b - a brought into [-pi, pi) by one whole turn at most: the inputs must
// differ by less than 3pi.
float AngleDifference(float a, float b) noexcept;
// Rates that take a value from a to b in two send periods (per second).
float LinearRate(float a, float b) noexcept;
float AngleRate(float a, float b) noexcept;

// Entry j of the mantissa table: 1 + j/512 summed bit by bit from bit 8
// (1/2) down to bit 0 (1/512).
constexpr float MantissaFraction(uint32_t j) noexcept {
  float f = 1.0f;
  float part = 0.5f;
  for (int bit = 8; bit >= 0; --bit, part *= 0.5f)
    if (j & (1u << bit)) f += part;
  return f;
}

// Seconds between two sends of the own boat state, and its reciprocal.
// Written by a receive thread when a join is accepted, read by the main
// thread every frame: the pair is one 8-byte atomic, so a reader never sees
// the period of one update with the rate of another. Aligned as one word,
// so that every compiler loads and stores it in one instruction rather
// than through the atomic library's locks.
struct alignas(8) TSendTiming {
  float Period;  // seconds
  float Rate;    // 1 / Period, per second
};
static_assert(std::atomic<TSendTiming>::is_always_lock_free);

float SendPeriod() noexcept;
float SendRate() noexcept;
TSendTiming GetSendTiming() noexcept;
// Sets the period and recomputes the rate. A period that is not a positive
// finite number is refused (the timing stays) and false is returned.
bool SetSendPeriod(float period) noexcept;
// The start-up values: 0.2 s and 5.0 per second.
void ResetSendTiming() noexcept;
