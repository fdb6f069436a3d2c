// Float to integer conversions of the math unit.
//
// "Nearest-even" is the processor's round-to-nearest mode with ties to even,
// which the program never changes; the Fast forms round in that mode and
// correct the result instead of switching the rounding mode to truncation
// and back. Integer is 32 bits. A result outside the integer's range, an
// infinity or a NaN raises EInvalidOp "Invalid floating point operation",
// as the processor's conversion fault does on the main thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/math_types.h"

namespace kvmath {

[[noreturn]] void RaiseInvalidOp();

inline int32_t ToInt32(Extended n) {
  if (!(n >= -2147483648.0L && n <= 2147483647.0L)) RaiseInvalidOp();
  return static_cast<int32_t>(n);
}

// Nearest-even |x| − 0.5 with the +1 correction for whole numbers: the
// truncation of |x|, as an Extended whole number.
inline Extended TruncAbs(Extended a) {
  Extended n = std::nearbyint(a - 0.5L);
  if (a - n == 1) n += 1;
  return n;
}

}  // namespace kvmath

// Nearest-even: 2.5 gives 2, 3.5 gives 4.
inline int32_t FastRound(float x) { return kvmath::ToInt32(std::nearbyint(kvmath::Ext(x))); }
inline int32_t FastRound(double x) { return kvmath::ToInt32(std::nearbyint(kvmath::Ext(x))); }
inline int32_t FastRound(Extended x) { return kvmath::ToInt32(std::nearbyint(x)); }

// Nearest with ties towards +∞, Floor(x + 0.5): 2.5 gives 3, −2.5 gives −2.
inline int32_t RoundHalfUp(Extended x) {
  Extended n = std::nearbyint(x);
  if (x - n == 0.5L) n += 1;
  return kvmath::ToInt32(n);
}
inline int32_t RoundHalfUp(double x) { return RoundHalfUp(kvmath::Ext(x)); }

// Towards zero; −0.0 gives 0.
inline int32_t FastTrunc(float x) {
  const int32_t n = kvmath::ToInt32(kvmath::TruncAbs(std::fabs(kvmath::Ext(x))));
  return std::signbit(x) ? -n : n;
}

// IntPart towards zero and Frac = the rest, both with x's sign: −2.75 gives
// −2 and −0.75.
inline void TruncFrac(float X, int32_t& IntPart, float& Frac) {
  const Extended a = std::fabs(kvmath::Ext(X));
  const Extended n = kvmath::TruncAbs(a);
  const int32_t i = kvmath::ToInt32(n);
  const float f = static_cast<float>(a - n);
  IntPart = std::signbit(X) ? -i : i;
  Frac = std::signbit(X) ? -f : f;
}

// IntPart is the low 32 bits of the truncation towards zero; Frac = X −
// trunc(X). X must truncate into the Int64 range.
void TruncFrac(double X, int32_t& IntPart, double& Frac);

// Towards zero, into the Int64 range.
int64_t TruncInt64(double x);

// sign(x)·⌈|x|⌉: 2.3 gives 3, 3.0 gives 3, −2.3 gives −3.
inline int32_t RoundAwayFromZero(float x) {
  const Extended a = std::fabs(kvmath::Ext(x));
  Extended n = std::nearbyint(a + 0.5L);
  if (a - n == -1) n -= 1;
  const int32_t i = kvmath::ToInt32(n);
  return std::signbit(x) ? -i : i;
}

// The fractional part with x's sign: 5.0 gives 0, −2.75 gives −0.75. An
// infinity raises EInvalidOp; a NaN gives NaN.
inline float FastFrac(float x) {
  if (std::isinf(x)) kvmath::RaiseInvalidOp();
  const Extended a = std::fabs(kvmath::Ext(x));
  const float f = static_cast<float>(a - kvmath::TruncAbs(a));
  return std::signbit(x) ? -f : f;
}
inline double FastFrac(double x) {
  if (std::isinf(x)) kvmath::RaiseInvalidOp();
  const Extended a = std::fabs(kvmath::Ext(x));
  const double f = static_cast<double>(a - kvmath::TruncAbs(a));
  return std::signbit(x) ? -f : f;
}
