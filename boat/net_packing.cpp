#include "boat/net_packing.h"

#include <cmath>
#include <numbers>

namespace {
float GSendPeriod = 0.2f;
constexpr double kTwoPi = 2 * std::numbers::pi;
}  // namespace

uint16_t Pack16Float(float Value) {
  if (std::isnan(Value)) return 0;
  const uint16_t sign = std::signbit(Value) ? 0x8000 : 0;
  const float a = std::fabs(Value);
  if (a < std::ldexp(1.0f, -32)) return 0;
  int e;
  // a = m·2^e with m in [0.5, 1): the leading bit is implicit in 1.f·2^(e−1).
  const float m = std::frexp(a, &e);
  const int exponent = e - 1 + 32;
  if (exponent > 63 || std::isinf(a)) return static_cast<uint16_t>(sign | 0x7FFF);
  const uint32_t mantissa = static_cast<uint32_t>((m * 2 - 1) * 512) & 0x1FF;
  return static_cast<uint16_t>(sign | (exponent << 9) | mantissa);
}

float Unpack16Float(uint16_t Bits) {
  if ((Bits & 0x7FFF) == 0) return 0;
  const int exponent = (Bits >> 9) & 0x3F;
  const float m = 1 + static_cast<float>(Bits & 0x1FF) / 512;
  const float v = std::ldexp(m, exponent - 32);
  return (Bits & 0x8000) ? -v : v;
}

uint16_t PackAngle(float Angle) {
  double a = Angle;
  if (!(a >= -kTwoPi)) a = std::isnan(a) ? 0 : -kTwoPi;
  if (a > kTwoPi) a = kTwoPi;
  return static_cast<uint16_t>(std::nearbyint((a + kTwoPi) * 65535 / (2 * kTwoPi)));
}

float UnpackAngle(uint16_t Bits) { return static_cast<float>(Bits * (2 * kTwoPi) / 65535 - kTwoPi); }

float SendPeriod() { return GSendPeriod; }

void SetSendPeriod(float Seconds) {
  if (Seconds > 0 && std::isfinite(Seconds)) GSendPeriod = Seconds;
}

float LinearRate(float Current, float Received) { return (Received - Current) * 0.5f / GSendPeriod; }

float AngleRate(float Current, float Received) {
  double d = static_cast<double>(Received) - Current;
  d -= kTwoPi * std::floor((d + std::numbers::pi) / kTwoPi);
  return static_cast<float>(d * 0.5 / GSendPeriod);
}
