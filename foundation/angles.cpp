#include "foundation/angles.h"

#include <cmath>
#include <numbers>

#include "foundation/rounding.h"

namespace {

using kvmath::Ext;
using kvmath::kPi;
using kvmath::kTwoPi;

// 1/(2π) rounded to the angle's precision, and the truncation that the
// angle's precision uses for the count of turns.
constexpr float kInvTwoPiSingle = static_cast<float>(1 / kTwoPi);  // 0.15915494
constexpr double kInvTwoPiDouble = static_cast<double>(1 / kTwoPi);

int64_t TurnsIn(float span) { return FastTrunc(static_cast<float>(Ext(span) * kInvTwoPiSingle)); }
int64_t TurnsIn(double span) { return TruncInt64(static_cast<double>(Ext(span) * kInvTwoPiDouble)); }

template <class T>
int64_t NormalizeAngleImpl(T& A, T Lo) {
  if (A < Lo) {
    // k ≤ 0 turns, and one more when the truncation has left A below Lo.
    const int64_t k = TurnsIn(static_cast<T>(Ext(A) - Lo));
    A = static_cast<T>(Ext(A) - Ext(k) * kTwoPi);
    if (A < Lo) {
      A = static_cast<T>(Ext(A) + kTwoPi);
      return k - 1;
    }
    return k;
  }
  const T Hi = static_cast<T>(Ext(Lo) + kTwoPi);
  if (A >= Hi) {
    const int64_t k = TurnsIn(static_cast<T>(Ext(A) - Hi));
    A = static_cast<T>(Ext(A) - Ext(k) * kTwoPi);
    if (A >= Hi) {
      A = static_cast<T>(Ext(A) - kTwoPi);
      return k + 1;
    }
    return k;
  }
  return 0;
}

}  // namespace

void NormalizeAngle(float& A, float Lo) { NormalizeAngleImpl(A, Lo); }
void NormalizeAngle(double& A, double Lo) { NormalizeAngleImpl(A, Lo); }

void NormalizeAngleCount(float& A, int32_t& Turns, float Lo) {
  // FastTrunc keeps k within ±2^31, so k ± 1 fits an Integer.
  Turns = static_cast<int32_t>(NormalizeAngleImpl(A, Lo));
}

Extended SafeArcTan2(Extended Y, Extended X) {
  if (X == 0) return Y > 0 ? kPi / 2 : -kPi / 2;
  const Extended r = std::atan2(Y, X);
  return r >= kPi ? r - kTwoPi : r;
}
Extended SafeArcTan2(float Y, float X) { return SafeArcTan2(Ext(Y), Ext(X)); }
Extended SafeArcTan2(double Y, double X) { return SafeArcTan2(Ext(Y), Ext(X)); }

Extended Angle2D(const TCoord2D& V) {
  if (V.x == 0) return (!std::signbit(V.y) && V.y != 0) ? kPi / 2 : -kPi / 2;
  return std::atan2(Ext(V.y), Ext(V.x));
}

Extended Angle2D(const TCoord2DDbl& V) {
  if (V.x == 0) return V.y > 0 ? kPi / 2 : -kPi / 2;
  const Extended r = std::atan2(Ext(V.y), Ext(V.x));
  return r > Ext(std::numbers::pi) ? r - kTwoPi : r;
}

float ElevationAngle(const TCoord3D& V) {
  const float horizontal = static_cast<float>(std::sqrt(Ext(V.x) * V.x + Ext(V.y) * V.y));
  return static_cast<float>(SafeArcTan2(V.z, horizontal));
}

Extended AngleBetween2D(float X1, float Y1, float X2, float Y2) {
  const Extended a = SafeArcTan2(Y2, X2) - SafeArcTan2(Y1, X1);
  return a < 0 ? a + kTwoPi : a;
}

int32_t AngleToIndex1024(float Angle) {
  constexpr float stepsPerRadian = static_cast<float>(512 / std::numbers::pi);
  const int32_t r = FastRound(Ext(Angle) * stepsPerRadian) % 1024;
  return r < 0 ? r + 1024 : r;
}

int32_t FractionToIndex2048(float X) {
  const int32_t r = FastRound(Ext(X) * 2048) % 2048;
  return r < 0 ? r + 2048 : r;
}

void SinCos(float Angle, float& S, float& C) {
  const Extended a = Angle;
  S = static_cast<float>(std::sin(a));
  C = static_cast<float>(std::cos(a));
}

void SinCos(double Angle, double& S, double& C) {
  const Extended a = Angle;
  S = static_cast<double>(std::sin(a));
  C = static_cast<double>(std::cos(a));
}
