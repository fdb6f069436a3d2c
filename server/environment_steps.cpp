/*
 * Converts physical values to slider positions and back, by formula for wind, pressure,
 * temperature and angles, and by table search for times and visibility. The formula sliders mostly
 * end in one shared rounding step that also absorbs infinities and NaN. Wind direction instead
 * wraps around the circle, because its two ends are neighbours. The functions keep no state, so
 * they can be called in any order.
 */
#include "server/environment_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace EnvironmentSteps {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;

// Kilometres share the table in metres, so callers scale by 1000 on the way in and out.
const std::array<float, 40>* VisibilityTable(uint32_t unit) {
  switch (unit) {
    case kKilometre: return &kVisibilityMetres;
    case kStatuteMile: return &kVisibilityMiles;
    case kNauticalMile: return &kVisibilityNauticalMiles;
    default: return nullptr;
  }
}
}  // namespace

// This table and the visibility tables below must stay ascending, because the lookups stop at the
// first entry that is large enough.
const std::array<float, 31> kTimeScales = {10,  12,  14,  16,  18,  20,  25,  30,  35,  40,  45,
                                           50,  55,  60,  70,  80,  90,  100, 120, 140, 160, 180,
                                           200, 250, 300, 350, 400, 450, 500, 550, 600};
const std::array<float, 40> kVisibilityMetres = {
    100,  150,  200,  250,  300,  350,  400,   450,   500,   600,   700,   800,   900,   1000,
    1500, 2000, 2500, 3000, 3500, 4000, 4500,  5000,  6000,  7000,  8000,  9000,  10000, 15000,
    20000, 25000, 30000, 35000, 40000, 45000, 50000, 60000, 70000, 80000, 90000, 100000};
const std::array<float, 40> kVisibilityMiles = {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f,
                                                0.6f,  0.7f, 0.8f,  1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f,
                                                3.0f,  3.5f, 4.0f,  4.5f, 5.0f,  5.5f, 10,    12.5f, 15,   17.5f,
                                                20,    22.5f, 25,   27.5f, 30,   35,   40,    45,   50,   60};
const std::array<float, 40> kVisibilityNauticalMiles = {
    0.05f, 0.075f, 0.1f, 0.125f, 0.15f, 0.175f, 0.2f, 0.225f, 0.25f, 0.3f, 0.35f,  0.4f, 0.5f, 0.75f,
    1.0f,  1.25f,  1.5f, 1.75f,  2.0f,  2.25f,  2.5f, 2.75f,  3.0f,  3.5f, 4.0f,   5.0f, 7.5f, 10,
    12.5f, 15,     17.5f, 20,    22.25f, 25,    27.5f, 30,    35,    40,   50,     55};

double WrapAngle(double Radians) {
  if (!std::isfinite(Radians)) return 0;
  double a = std::fmod(Radians, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  // A tiny negative remainder plus 2π can round to exactly 2π, which lies outside the half-open
  // range.
  return a >= 2 * kPi ? 0 : a;
}

int RoundClamped(double Value, int Min, int Max) {
  // NaN is not greater than 0, so it lands on Min together with minus infinity.
  if (!std::isfinite(Value)) return Value > 0 ? Max : Min;
  const double r = std::nearbyint(Value);
  // The limits are compared as doubles before the cast, since converting a value too large for an
  // int is undefined.
  return r <= Min ? Min : r >= Max ? Max : static_cast<int>(r);
}

int WindDirPosition(double WindRzAvg) {
  const double from = WrapAngle(WindRzAvg - kPi) / kDegree;
  // Steps are 2° wide and centred on their position: blowing to 90° is wind from 270°, and
  // floor(135 + 0.5) gives 135.
  const double p = std::floor(from / 2 + 0.5);
  // 360° comes round to 0.
  return p >= 180 ? 0 : std::clamp(static_cast<int>(p), 0, 179);
}

// The factor is 2° in radians: position 45 is wind from 90°, stored as 270°.
double WindRzFromPosition(int Position) { return WrapAngle(Position * 0.034906585 + kPi); }

int WindSpeedPosition(double Speed) {
  // At or below −1 m/s the logarithm has no value: the slider's start.
  if (!(Speed > -1)) return 0;
  // The inverse of e^(p/10) − 1: for 6.4 m/s, ln 7.4 is about 2.0015, which gives position 20.
  return RoundClamped(std::log(Speed + 1) * 10, 0, 36);
}

double WindSpeedFromPosition(int Position) { return std::exp(Position / 10.0) - 1; }

int TimeScalePosition(double Seconds) {
  for (size_t i = 0; i < kTimeScales.size(); ++i)
    if (kTimeScales[i] >= Seconds) return static_cast<int>(i);
  return 30;
}

// Angles are not wrapped here: 7 rad is about 401° and shows Max.
int DegreesPosition(double Radians, int Max) { return RoundClamped(Radians / kDegree, 0, Max); }

int VisibilityPosition(double VisibilityInUnit, uint32_t DistanceUnit) {
  const auto* table = VisibilityTable(DistanceUnit);
  if (!table) return 0;
  const double v = DistanceUnit == kKilometre ? VisibilityInUnit * 1000 : VisibilityInUnit;
  for (size_t i = 0; i < table->size(); ++i)
    if ((*table)[i] >= v) return static_cast<int>(i);
  return static_cast<int>(table->size()) - 1;
}

double VisibilityStep(int Position, uint32_t DistanceUnit) {
  const auto* table = VisibilityTable(DistanceUnit);
  if (!table) return 0;
  const double v = (*table)[static_cast<size_t>(std::clamp(Position, 0, 39))];
  return DistanceUnit == kKilometre ? v / 1000 : v;
}

// Pascals become millibars, then steps of 5 from −200: a delta of 1000 Pa is 10 mbar, and 210 / 5
// gives position 42.
int AirPressurePosition(double DeltaPascal) { return RoundClamped((DeltaPascal / 100 + 200) / 5, 0, 80); }

double AirPressureFromPosition(int Position) { return (5.0 * Position - 200) * 100; }

int TemperaturePosition(double Kelvin, int Min, int Max) { return RoundClamped(Kelvin - 273.16, Min, Max); }

}  // namespace EnvironmentSteps
