// Interpolators: a value (or an on/off state) over time from control
// points, for the replay of recorded channels.
//
// TValueInterpolator interpolates real values, or angles in radians, in
// one of three modes: 0 linear, 1 blended quadratic (the default: two
// parabolas through the three points around each end of a segment,
// blended linearly across it), 2 cubic (through four neighbouring points).
// Each segment's polynomial is in the time local to the segment, t − the
// time of its first point: in absolute time the powers of t cancel
// catastrophically (at t = 1e5 s a cubic's terms reach 1e15 m), so that a
// recording of a few hours would come out centimetres to kilometres off.
//
// Outside the points the first or the last value holds. Angles are
// interpolated along their shorter way round (the points are unwrapped
// before fitting) and answered in [−π, π).
//
// Times in s. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/exceptions.h"

class TInterpolator;

struct TInterpolatorPoint {
  virtual ~TInterpolatorPoint() = default;
  TInterpolator* Owner = nullptr;
  double Time = 0;
  // The coefficients below must be recomputed before use.
  bool Dirty = true;
  // c0 .. c3 of the segment from this point to the next, in its local time;
  // d0 .. d2: the second parabola of the blended mode.
  double C[4] = {0, 0, 0, 0};
  double D[3] = {0, 0, 0};
};

struct TValueInterpolatorPoint : TInterpolatorPoint {
  double Value = 0;
  // Value plus whole turns, continuous from the first point (angles).
  double UnwrappedValue = 0;
};

struct TBoolInterpolatorPoint : TInterpolatorPoint {
  bool Value = false;
};

class TInterpolator {
 public:
  TInterpolator() = default;
  virtual ~TInterpolator() = default;
  TInterpolator(const TInterpolator&) = delete;
  TInterpolator& operator=(const TInterpolator&) = delete;

  // Inserts the point at its time; EListError "Duplicate control point."
  // for a time that is there already (the point is then freed). Marks the
  // points whose segments change dirty: Behind before it, Ahead after it.
  void AddPoint(std::unique_ptr<TInterpolatorPoint> Point);
  void Clear() noexcept { FPoints.clear(); }
  int32_t GetPointCount() const noexcept { return static_cast<int32_t>(FPoints.size()); }
  // Unchecked index.
  TInterpolatorPoint* GetPoint(int32_t Index) const noexcept { return FPoints[static_cast<size_t>(Index)].get(); }
  // The index of the point at exactly Time, or −1.
  int32_t IndexOfTime(double Time) const noexcept;
  // The index of the last point before Time (−1 when none is).
  int32_t LastIndexBefore(double Time) const noexcept;
  int32_t Ahead() const noexcept { return FAhead; }
  int32_t Behind() const noexcept { return FBehind; }

 protected:
  virtual void CalcCoefficients(int32_t Segment) { (void)Segment; }
  virtual void PointsChanged() {}
  int32_t FAhead = 0, FBehind = 1;
  std::vector<std::unique_ptr<TInterpolatorPoint>> FPoints;
};

class TValueInterpolator : public TInterpolator {
 public:
  // Mode 1 (blended quadratic).
  explicit TValueInterpolator(bool AngleMode = false);

  bool AngleMode() const noexcept { return FAngleMode; }
  uint8_t Mode() const noexcept { return FMode; }
  // 0, 1 or 2; another value leaves the mode. A change marks every point.
  void SetMode(uint8_t Value);
  // An angle is first brought into [−π, π). A time or value that is not
  // finite raises EConvertError; an equal time raises as AddPoint.
  void AddValue(double Time, double Value);
  // The first value at or before the first point, the last at or after the
  // last one; 0 without points.
  double GetValue(double Time);
  double Evaluate(double Time);
  TValueInterpolatorPoint* ValuePoint(int32_t Index) const noexcept {
    return static_cast<TValueInterpolatorPoint*>(GetPoint(Index));
  }

 protected:
  void CalcCoefficients(int32_t Segment) override;
  void PointsChanged() override { FUnwrapped = false; }

 private:
  void Unwrap();
  bool FAngleMode;
  uint8_t FMode = 1;
  // The unwrapped values hold for the points as they are.
  bool FUnwrapped = false;
};

class TBoolInterpolator : public TInterpolator {
 public:
  void AddValue(double Time, bool Value);
  // False at or before the first point; the last point's value at or after
  // the last; otherwise the value of the point at Time or the last before.
  bool GetValue(double Time) const;
};
