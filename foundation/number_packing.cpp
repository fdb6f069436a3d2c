#include "foundation/number_packing.h"

#include <array>
#include <bit>
#include <cmath>

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;
constexpr long double kFourPi = 2 * kTwoPi;
constexpr long double kAngleStep = kFourPi / 65535.0L;     // radians per word step
constexpr long double kStepsPerRadian = 65535.0L / kFourPi;
constexpr float kPiF = 3.14159265358979323846f;

// Built at compile time, so they exist before any message is read.
constexpr std::array<float, 64> kExponentTable = [] {
  std::array<float, 64> t{};
  for (int i = 0; i < 64; ++i) {
    float v = 1.0f;
    for (int k = 32; k > i; --k) v *= 0.5f;
    for (int k = 32; k < i; ++k) v *= 2.0f;
    t[static_cast<size_t>(i)] = v;  // 2^(i - 32), exact
  }
  return t;
}();

constexpr std::array<float, 512> kMantissaTable = [] {
  std::array<float, 512> t{};
  for (uint32_t j = 0; j < 512; ++j) t[j] = MantissaFraction(j);
  return t;
}();

constexpr TSendTiming kStartTiming{0.2f, 5.0f};
std::atomic<TSendTiming> gSendTiming{kStartTiming};

}  // namespace

uint16_t Pack16Float(float x) noexcept {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t sign = bits >> 31;
  const uint32_t e = (bits >> 23) & 0xFF;
  const uint32_t m = bits & 0x7FFFFF;
  if (e == 0) return 0;
  if (e == 255 && m != 0) return 0;  // NaN
  if (e < 95) return 0;              // below 2^-32, whatever the sign
  if (e < 159) return static_cast<uint16_t>((sign << 15) | ((e - 95) << 9) | (m >> 14));
  return sign ? 0xFFFF : 0x7FFF;     // 2^32 or more, or infinity
}

float Unpack16Float(uint16_t w) noexcept {
  if ((w & 0x7FFF) == 0) return 0.0f;
  const float v = kExponentTable[(w >> 9) & 63] * kMantissaTable[w & 511];
  return (w & 0x8000) ? -v : v;
}

uint16_t PackAngle(float a) noexcept {
  if (!std::isfinite(a)) return 32768;
  const float t = static_cast<float>((static_cast<long double>(a) + kTwoPi) * kStepsPerRadian);
  // Beyond single precision's range the word count was a whole multiple of
  // a large power of two: its low 16 bits are zero.
  if (!std::isfinite(t)) return 0;
  // rint follows the current rounding mode (nearest, ties to even). A float
  // of 2^24 or more is already whole, and fmod is exact, so the low 16 bits
  // of the whole number come out right for every finite input.
  double whole = std::fmod(std::rint(static_cast<double>(t)), 65536.0);
  if (whole < 0) whole += 65536.0;
  return static_cast<uint16_t>(whole);
}

float UnpackAngle(uint16_t w) noexcept {
  return static_cast<float>(static_cast<long double>(w) * kAngleStep - kTwoPi);
}

float AngleDifference(float a, float b) noexcept {
  float d = b - a;
  if (d < -kPiF)
    d = static_cast<float>(d + kTwoPi);
  else if (d >= kPiF)
    d = static_cast<float>(d - kTwoPi);
  return d;
}

float LinearRate(float a, float b) noexcept { return (b - a) * 0.5f * SendRate(); }

float AngleRate(float a, float b) noexcept { return AngleDifference(a, b) * 0.5f * SendRate(); }

float SendPeriod() noexcept { return gSendTiming.load(std::memory_order_relaxed).Period; }

float SendRate() noexcept { return gSendTiming.load(std::memory_order_relaxed).Rate; }

TSendTiming GetSendTiming() noexcept { return gSendTiming.load(std::memory_order_relaxed); }

bool SetSendPeriod(float period) noexcept {
  if (!(period > 0.0f) || !std::isfinite(period)) return false;
  gSendTiming.store(TSendTiming{period, 1.0f / period}, std::memory_order_relaxed);
  return true;
}

void ResetSendTiming() noexcept { gSendTiming.store(kStartTiming, std::memory_order_relaxed); }
