// Scalar helpers for simulated values: sign, clamping, range tests, rate
// limiting, first-order smoothing and a 32-by-16-bit division.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/math_types.h"

// −1 below zero, +1 above, 0 at ±0; a NaN gives −1.
inline int32_t FloatSign(float X) {
  if (X > 0) return 1;
  if (X == 0) return 0;
  return -1;
}

// Max is tested first; with Min > Max a value above Max becomes Max and any
// other value Min.
inline void Clamp(float& X, float Min, float Max) {
  if (X > Max)
    X = Max;
  else if (X < Min)
    X = Min;
}
inline void Clamp(double& X, double Min, double Max) {
  if (X > Max)
    X = Max;
  else if (X < Min)
    X = Min;
}

// X between A and B inclusive, whichever of them is smaller.
inline bool InRange(double A, double B, double X) {
  return A <= B ? (X >= A && X <= B) : (X >= B && X <= A);
}

// Moves Current towards Target by at most MaxRate·Dt (units per second
// times seconds), then limits the result to ±MaxValue. Dt = 0 raises
// EZeroDivide "Floating point division by zero".
float MoveTowards(float Current, float Target, float MaxValue, float MaxRate, float Dt);

// First-order smoothing with time constant Tau (s) over the step Dt (s):
// t = Dt/Tau rounded to Single, at most 0.9, and 0.9 also when Tau = 0 or t
// is not a number; the result is (1 − t)·Previous + t·Target.
inline float FilterStep(float Target, float Previous, float Tau, float Dt) {
  float t = Tau == 0 ? 0.9f : Dt / Tau;
  if (!(t <= 0.9f)) t = 0.9f;
  return static_cast<float>((1 - kvmath::Ext(t)) * Previous + kvmath::Ext(t) * Target);
}

// 32-by-16-bit unsigned division. Divisor = 0 raises EDivByZero "Division by
// zero"; a quotient of 65536 or more raises EIntOverflow "Integer overflow".
void DivModWord(uint32_t Dividend, uint16_t Divisor, uint16_t& Quotient, uint16_t& Remainder);
