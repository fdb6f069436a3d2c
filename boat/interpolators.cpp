/*
 * Keeps control points sorted by time and evaluates the segment around a requested time. Adding a
 * point fits nothing: it marks the nearby segments dirty, and the first evaluation inside a dirty
 * segment computes its polynomials. Angle tracks are unwrapped before that fit, in one pass after
 * an insertion. The binary searches and the divisions in the fit both rely on times being ordered
 * and distinct. On/off points share the ordered list but hold their state without a fit.
 */
#include "boat/interpolators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;

// Into [−π, π) by whole turns.
double WrapAngle(double A) { return A - kTwoPi * std::floor((A + kPi) / kTwoPi); }

// The polynomial of degree N − 1 through N points (N ≤ 4), as c0 + c1 x +
// c2 x² + c3 x³: Newton's divided differences, expanded. The x are local
// times, so they stay small and the expansion loses no digits.
void FitPolynomial(const double* X, const double* Y, int N, double* C) {
  double a[4];
  for (int i = 0; i < N; ++i) a[i] = Y[i];
  // Runs downwards so that a[i − 1] is still of the previous order. For (0, 0), (1, 1), (2, 4), a
  // goes 0, 1, 4, then 0, 1, 3, then 0, 1, 1, which expands to x². Equal x would divide by zero.
  for (int j = 1; j < N; ++j)
    for (int i = N - 1; i >= j; --i) a[i] = (a[i] - a[i - 1]) / (X[i] - X[i - j]);
  // Horner from the highest term: p := a[k] + (x − X[k]) × p.
  double p[4] = {0, 0, 0, 0};
  for (int k = N - 1; k >= 0; --k) {
    double q[4] = {0, 0, 0, 0};
    // p[3] is still zero before each step, since at most four points give degree 3 only in the
    // last one.
    for (int m = 0; m < 3; ++m) {
      q[m + 1] += p[m];
      q[m] -= X[k] * p[m];
    }
    q[0] += a[k];
    std::copy(q, q + 4, p);
  }
  std::copy(p, p + 4, C);
}

}  // namespace

// ---------------------------------------------------------------- base

int32_t TInterpolator::LastIndexBefore(double Time) const noexcept {
  const auto it = std::lower_bound(FPoints.begin(), FPoints.end(), Time,
                                   [](const std::unique_ptr<TInterpolatorPoint>& p, double t) { return p->Time < t; });
  return static_cast<int32_t>(it - FPoints.begin()) - 1;
}

int32_t TInterpolator::IndexOfTime(double Time) const noexcept {
  const int32_t i = LastIndexBefore(Time) + 1;
  return i < GetPointCount() && FPoints[static_cast<size_t>(i)]->Time == Time ? i : -1;
}

void TInterpolator::AddPoint(std::unique_ptr<TInterpolatorPoint> Point) {
  const int32_t index = LastIndexBefore(Point->Time) + 1;
  // Tested before anything is changed, so a refused point leaves the list and the dirty marks as
  // they were.
  if (index < GetPointCount() && FPoints[static_cast<size_t>(index)]->Time == Point->Time)
    throw EListError("Duplicate control point.");
  Point->Owner = this;
  FPoints.insert(FPoints.begin() + index, std::move(Point));
  const int32_t last = std::min(index + FAhead, GetPointCount() - 1);
  for (int32_t i = std::max(index - FBehind, 0); i <= last; ++i) FPoints[static_cast<size_t>(i)]->Dirty = true;
  PointsChanged();
}

// ---------------------------------------------------------------- values

TValueInterpolator::TValueInterpolator(bool AngleMode) : FAngleMode(AngleMode) {
  // The reach of mode 1, set directly because SetMode(1) would return early.
  FAhead = 1;
  FBehind = 2;
}

void TValueInterpolator::SetMode(uint8_t Value) {
  if (Value == FMode || Value > 2) return;
  FMode = Value;
  // The reach comes from the end segments, whose fits lean inwards. In mode 2 segment 0 uses
  // points 0 to 3, so a point inserted at 3 must mark three back; the last segment starts its fit
  // two points before itself, hence two ahead.
  FAhead = Value;
  FBehind = Value + 1;
  for (auto& p : FPoints) p->Dirty = true;
}

void TValueInterpolator::AddValue(double Time, double Value) {
  if (!std::isfinite(Time) || !std::isfinite(Value))
    throw EConvertError("TValueInterpolator.AddValue: The time or the value is not a finite number.");
  auto point = std::make_unique<TValueInterpolatorPoint>();
  point->Time = Time;
  point->Value = FAngleMode ? WrapAngle(Value) : Value;
  point->UnwrappedValue = point->Value;
  AddPoint(std::move(point));
}

double TValueInterpolator::GetValue(double Time) {
  const int32_t n = GetPointCount();
  if (n == 0) return 0;
  if (Time <= FPoints.front()->Time) return ValuePoint(0)->Value;
  if (Time >= FPoints.back()->Time) return ValuePoint(n - 1)->Value;
  return Evaluate(Time);
}

double TValueInterpolator::Evaluate(double Time) {
  const int32_t n = GetPointCount();
  if (n == 0) return 0;
  // 1.
  if (n == 1) return ValuePoint(0)->Value;
  // Needed first because LastIndexBefore is strict and would pick the segment ending at this
  // point.
  if (const int32_t exact = IndexOfTime(Time); exact >= 0) return ValuePoint(exact)->Value;
  // 2.
  const int32_t i = std::clamp(LastIndexBefore(Time), 0, n - 2);
  TInterpolatorPoint& p = *FPoints[static_cast<size_t>(i)];
  if (p.Dirty) {
    CalcCoefficients(i);
    p.Dirty = false;
  }
  // 3. In the segment's local time.
  const double x = Time - p.Time;
  double v;
  if (FMode == 0) {
    v = p.C[0] + p.C[1] * x;
  } else if (FMode == 1) {
    const double span = FPoints[static_cast<size_t>(i) + 1]->Time - p.Time;
    // Both parabolas pass through the segment's two ends, so the blend does too. With values 0, 0,
    // 1, 1 at times 0 to 3, time 1.5 gives 0.375 and 0.625, blended to 0.5.
    const double u = std::clamp(x / span, 0.0, 1.0);
    v = (1 - u) * (p.C[0] + x * (p.C[1] + x * p.C[2])) + u * (p.D[0] + x * (p.D[1] + x * p.D[2]));
  } else {
    v = p.C[0] + x * (p.C[1] + x * (p.C[2] + x * p.C[3]));
  }
  // 4.
  return FAngleMode ? WrapAngle(v) : v;
}

void TValueInterpolator::Unwrap() {
  FUnwrapped = true;
  if (!FAngleMode) return;
  for (int32_t k = 1; k < GetPointCount(); ++k) {
    double d = ValuePoint(k)->Value - ValuePoint(k - 1)->Value;
    // Both values lie in [−π, π), so one turn is enough. From 3.0 to −3.0, d = −6 becomes 0.283
    // and the unwrapped value 3.283. Segments left clean may keep coefficients a whole turn off,
    // which the final wrap in Evaluate removes.
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    ValuePoint(k)->UnwrappedValue = ValuePoint(k - 1)->UnwrappedValue + d;
  }
}

void TValueInterpolator::CalcCoefficients(int32_t Segment) {
  // Unwrapping all points once per change gives every segment the same
  // continuous values; redoing it per segment would cost n² on a long track.
  if (!FUnwrapped) Unwrap();
  const int32_t n = GetPointCount();
  TInterpolatorPoint& p = *FPoints[static_cast<size_t>(Segment)];
  std::fill(p.C, p.C + 4, 0.0);
  std::fill(p.D, p.D + 3, 0.0);
  if (Segment >= n - 1) return;
  // The polynomial through Count points from First, in the time local to
  // the segment.
  auto fit = [&](int32_t First, int32_t Count, double* C) {
    double x[4], y[4];
    for (int32_t k = 0; k < Count; ++k) {
      x[k] = FPoints[static_cast<size_t>(First + k)]->Time - p.Time;
      y[k] = ValuePoint(First + k)->UnwrappedValue;
    }
    double c[4];
    FitPolynomial(x, y, Count, c);
    // D has room for three coefficients only.
    std::copy(c, c + (C == p.D ? 3 : 4), C);
  };
  if (FMode == 0 || n == 2) {
    fit(Segment, 2, p.C);
    // The blend reads D as well, so it gets the same line.
    if (FMode == 1) std::copy(p.C, p.C + 3, p.D);
  } else if (FMode == 1) {
    if (n == 3 || Segment == 0 || Segment == n - 2) {
      // An end segment has a neighbour on one side only, so one parabola serves both halves of the
      // blend. With n = 5, segment 0 takes points 0 to 2 and segment 3 takes 2 to 4.
      const int32_t first = n == 3 || Segment == 0 ? 0 : n - 3;
      fit(first, 3, p.C);
      std::copy(p.C, p.C + 3, p.D);
    } else {
      fit(Segment - 1, 3, p.C);
      fit(Segment, 3, p.D);
    }
  } else if (n == 3) {
    fit(0, 3, p.C);
  } else {
    // Keeps the four points inside the track: with n = 6, segments 0, 2 and 4 start at 0, 1 and 2.
    const int32_t first = Segment == 0 ? 0 : Segment == n - 2 ? Segment - 2 : Segment - 1;
    fit(first, 4, p.C);
  }
}

// ---------------------------------------------------------------- on/off

void TBoolInterpolator::AddValue(double Time, bool Value) {
  if (!std::isfinite(Time)) throw EConvertError("TBoolInterpolator.AddValue: The time is not a finite number.");
  auto point = std::make_unique<TBoolInterpolatorPoint>();
  point->Time = Time;
  point->Value = Value;
  AddPoint(std::move(point));
}

bool TBoolInterpolator::GetValue(double Time) const {
  const int32_t n = GetPointCount();
  // Even a first point that is true answers false at its own time.
  if (n == 0 || Time <= FPoints.front()->Time) return false;
  if (Time >= FPoints.back()->Time) return static_cast<const TBoolInterpolatorPoint*>(GetPoint(n - 1))->Value;
  const int32_t exact = IndexOfTime(Time);
  // Time lies after the first point here, so the index cannot be −1.
  const int32_t i = exact >= 0 ? exact : LastIndexBefore(Time);
  return static_cast<const TBoolInterpolatorPoint*>(GetPoint(i))->Value;
}
