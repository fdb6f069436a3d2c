/*
 * Rate-limited stepping and a checked narrowing division; both test the divisor before dividing.
 */
#include "foundation/scalars.h"

#include "platform/core/exceptions.h"

float MoveTowards(float Current, float Target, float MaxValue, float MaxRate, float Dt) {
  using kvmath::Ext;
  if (Dt == 0) throw EZeroDivide(RtlConsts::SZeroDivide);
  const float rate = static_cast<float>((Ext(Target) - Current) / Dt);
  float r;
  // Within the rate the target is assigned rather than stepped to, so it is reached exactly.
  if (rate > MaxRate)
    r = static_cast<float>(Current + Ext(MaxRate) * Dt);
  else if (rate < -MaxRate)
    r = static_cast<float>(Current - Ext(MaxRate) * Dt);
  else
    r = Target;
  if (r > MaxValue) return MaxValue;
  if (r < -MaxValue) return -MaxValue;
  return r;
}

void DivModWord(uint32_t Dividend, uint16_t Divisor, uint16_t& Quotient, uint16_t& Remainder) {
  if (Divisor == 0) throw EDivByZero(RtlConsts::SDivByZero);
  const uint32_t q = Dividend / Divisor;
  // Raised before either output is written, so the caller's variables keep their values.
  if (q > 0xFFFF) throw EIntOverflow(RtlConsts::SIntOverflow);
  Quotient = static_cast<uint16_t>(q);
  Remainder = static_cast<uint16_t>(Dividend % Divisor);
}
