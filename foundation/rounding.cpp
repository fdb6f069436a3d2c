/*
 * Truncates doubles by way of a 64-bit integer, with one range check ahead of both public
 * conversions.
 */
#include "foundation/rounding.h"

#include "platform/core/exceptions.h"

namespace kvmath {

void RaiseInvalidOp() { throw EInvalidOp(RtlConsts::SInvalidOp); }

}  // namespace kvmath

namespace {

// trunc(x) when it lies in the Int64 range [−2^63, 2^63).
int64_t TruncChecked(double x) {
  const double t = std::trunc(x);
  // The negated test also catches a NaN, which fails both comparisons; 2^63 itself does not fit
  // and is excluded.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) kvmath::RaiseInvalidOp();
  return static_cast<int64_t>(t);
}

}  // namespace

void TruncFrac(double X, int32_t& IntPart, double& Frac) {
  const int64_t t = TruncChecked(X);
  IntPart = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
  Frac = X - std::trunc(X);
}

int64_t TruncInt64(double x) { return TruncChecked(x); }
