/*
 * Works out where the sun and the moon stand for a date, time and place, and turns that into
 * light, sky colours and a camera-facing square. Update asks the derived class for elevation and
 * azimuth through the virtual GetPosition, then takes the position, the light direction and the
 * table values from that one pair of angles. BuildQuad starts from the light direction that Update
 * stored, so Update comes first. The drawn colour has its own path: the colour and haze setters
 * re-blend it and write it into the vertices at once.
 */
#include "environment/celestial_bodies.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "environment/sim_clock.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kDeg = static_cast<float>(kPi / 180);

float Channel(uint32_t Color, int Shift) { return static_cast<float>((Color >> Shift) & 0xFF); }

}  // namespace

float LookUpElevation(const std::vector<TElevationValue>& T, float E) {
  if (T.empty()) return 0;
  if (E <= T.front().Elevation) return T.front().Value;
  if (E >= T.back().Elevation) return T.back().Value;
  // With ascending keys an E that passes both end checks stops the search at T[i - 1] <= E < T[i],
  // with i at least 1, so the divisor is above zero. The sun's sky weight at 5° lies between 0.3
  // at 0° and 0.45 at 10°: f = 0.5 gives 0.375.
  size_t i = T.size() - 1;
  while (i > 0 && T[i - 1].Elevation > E) --i;
  const TElevationValue& a = T[i - 1];
  const TElevationValue& b = T[i];
  const float f = (E - a.Elevation) / (b.Elevation - a.Elevation);
  return a.Value + f * (b.Value - a.Value);
}

void LookUpElevationColor(const std::vector<TElevationColor>& T, float E, float (&Out)[4]) {
  // Set before the early returns, which fill only the three colours.
  Out[3] = 0;
  if (T.empty()) {
    Out[0] = Out[1] = Out[2] = 0;
    return;
  }
  auto set = [&](const TElevationColor& c) { Out[0] = c.R / 255, Out[1] = c.G / 255, Out[2] = c.B / 255; };
  if (E <= T.front().Elevation) return set(T.front());
  if (E >= T.back().Elevation) return set(T.back());
  size_t i = T.size() - 1;
  while (i > 0 && T[i - 1].Elevation > E) --i;
  const TElevationColor& a = T[i - 1];
  const TElevationColor& b = T[i];
  const float f = (E - a.Elevation) / (b.Elevation - a.Elevation);
  Out[0] = (a.R + f * (b.R - a.R)) / 255;
  Out[1] = (a.G + f * (b.G - a.G)) / 255;
  Out[2] = (a.B + f * (b.B - a.B)) / 255;
}

// ---------------------------------------------------------------- body

TLightingBody::TLightingBody(uint32_t Color, float AngularSize, float Distance)
    : FColor(Color), FDistance(Distance), FHorizontalDistance(Distance), FAngularSize(AngularSize) {
  // The setters skip unchanged values, so the first blend with the default haze has to happen
  // here.
  UpdateDrawnColor();
}

void TLightingBody::Update(const TSimInfo& SimInfo, double Latitude, double Longitude) {
  float e = 0, a = 0;
  GetPosition(SimInfo, Latitude, Longitude, e, a);
  FElevation = e, FAzimuth = a;
  FHorizontalDistance = FDistance * std::cos(e);
  FPosition = {FHorizontalDistance * std::cos(a), FHorizontalDistance * std::sin(a), FDistance * std::sin(e)};
  // From the unit angles rather than the 1e11 m position: no precision lost.
  const float ce = std::cos(e);
  FLightDirection = {-ce * std::cos(a), -ce * std::sin(a), -std::sin(e)};
  FSkyWeight = LookUpElevation(FSkyWeightTable, e);
  FLightIntensity = LookUpElevation(FLightIntensityTable, e);
  LookUpElevationColor(FSkyColorTable, e, FSkyColor);
  LookUpElevationColor(FLightColorTable, e, FLightColor);
}

void TLightingBody::BuildQuad(const TD3DMatrixDbl& W, float Radius) {
  // The body's direction in the camera's axes (the rotation is orthonormal:
  // its inverse is its transpose). Only the direction matters at 1e11 m.
  const double px = -FLightDirection.x, py = -FLightDirection.y, pz = -FLightDirection.z;
  double x = px * W._11 + py * W._12 + pz * W._13;
  double y = px * W._21 + py * W._22 + pz * W._23;
  double z = px * W._31 + py * W._32 + pz * W._33;
  // Stretches the direction until its depth matches Radius; x and y are then offsets in that
  // plane. A z of 0 would divide by zero and takes scale 0.
  const double scale = z != 0 ? std::abs(Radius / z) : 0;
  x *= scale, y *= scale;
  const double depth = Radius;
  // Half the edge grows with the depth, so the apparent size does not depend on Radius: at 7500
  // the sun gets 7500 × 0.046555 ≈ 349.
  const double h = Radius * FAngularSize;
  const double corners[4][4] = {{x - h, y - h, 0, 1}, {x - h, y + h, 0, 0}, {x + h, y - h, 1, 1}, {x + h, y + h, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    const double cx = corners[i][0], cy = corners[i][1];
    TCelestialVertex& v = FVertices[i];
    // Row vector times matrix: rows 1 to 3 turn the corner back into world axes, row 4 adds the
    // camera's place.
    v.x = static_cast<float>(cx * W._11 + cy * W._21 + depth * W._31 + W._41);
    v.y = static_cast<float>(cx * W._12 + cy * W._22 + depth * W._32 + W._42);
    v.z = static_cast<float>(cx * W._13 + cy * W._23 + depth * W._33 + W._43);
    v.Color = FDrawnColor;
    v.u = static_cast<float>(corners[i][2]);
    v.v = static_cast<float>(corners[i][3]);
  }
}

void TLightingBody::SetColor(uint32_t Color) {
  if (Color == FColor) return;
  FColor = Color;
  UpdateDrawnColor();
}

void TLightingBody::SetHazeColor(uint32_t Color) {
  if (Color == FHazeColor) return;
  FHazeColor = Color;
  UpdateDrawnColor();
}

void TLightingBody::SetHazeDistance(float Distance) {
  if (Distance == FHazeDistance) return;
  FHazeDistance = Distance;
  UpdateDrawnColor();
}

void TLightingBody::UpdateDrawnColor() {
  const float f = FHazeDistance / 50000;
  // Negated so that a NaN distance also ends up with the body's own colour.
  if (!(f < 1)) {
    FDrawnColor = FColor;
  } else {
    uint32_t c = 0;
    // Only red, green and blue are blended, so the top byte stays 0 here. At 10000 m f is 0.2: a
    // blue of 192 under haze 255 gives 38.4 + 204, rounded to 242.
    for (int shift : {16, 8, 0}) {
      const float v = std::round(f * Channel(FColor, shift) + (1 - f) * Channel(FHazeColor, shift));
      c |= static_cast<uint32_t>(std::fmin(std::fmax(v, 0.0f), 255.0f)) << shift;
    }
    FDrawnColor = c;
  }
  for (TCelestialVertex& v : FVertices) v.Color = FDrawnColor;
}

// ---------------------------------------------------------------- sun

void DayOfYearAndHour(double DateTime, int& Day, double& Hour) {
  // Outside the years 1 to 9999 the day count would not fit the integers
  // below.
  DateTime = BoundedDateTime(DateTime);
  // floor, not truncation, keeps the hour in 0..24 before the base date too: -0.25 gives day -1
  // and hour 18.
  const double days = std::floor(DateTime);
  Hour = (DateTime - days) * 24;
  // Days since 1 March 0000 of the proleptic Gregorian calendar, split by
  // the 400-, 100-, 4- and 1-year cycles (H. Hinnant's civil-from-days).
  const int64_t z = static_cast<int64_t>(days) - 25569 + 719468;
  // Integer division truncates towards zero; the shift for negative z makes it round down, so doe
  // stays in 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // 0 = 1 March
  // Months count from March = 0, which puts the leap day at the year's end. Day 306 gives 1532 /
  // 153 = 10, January.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the March-based year before, hence the 1.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 1 January is 306 days after 1 March; 1 March is day 60 (61 in a leap
  // year).
  Day = static_cast<int>(month <= 2 ? doy - 306 + 1 : doy + 60 + (leap ? 1 : 0));
}

TSun::TSun() : TLightingBody(0xFFFFFFC0, 0.046555184f, 1.495e11f) {
  // Keys must ascend for the lookup. The sky keeps some weight down to -15°, while the direct
  // light below is gone at -1°.
  FSkyWeightTable = {{-15 * kDeg, 0}, {0, 0.3f}, {10 * kDeg, 0.45f}, {90 * kDeg, 0.5f}};
  FLightIntensityTable = {{-1 * kDeg, 0}, {0, 0.5f}};
  FSkyColorTable = {{255, 200, 100, -5 * kDeg}, {255, 255, 255, 10 * kDeg}};
  FLightColorTable = {{255, 100, 50, -5 * kDeg}, {255, 225, 150, 5 * kDeg}, {255, 255, 255, 10 * kDeg}};
}

void TSun::GetPosition(const TSimInfo& SimInfo, double Latitude, double Longitude, float& Elevation,
                       float& Azimuth) {
  int J = 1;
  double T = 0;
  DayOfYearAndHour(SimInfo.DateTime, J, T);
  if (J == 366) J = 365;
  const double E = 0.17 * std::sin(4 * kPi / 373 * (J - 80)) - 0.129 * std::sin(2 * kPi / 355 * (J - 8));
  // Solar time in hours: a quarter turn of east longitude adds 6 h. It may leave 0..24, which is
  // harmless as H only enters sines and cosines.
  const double t = T + E + 12 / kPi * Longitude;
  const double d = 0.4093 * std::sin(2 * kPi / 368 * (J - 81));
  const double H = kPi / 12 * t;
  const double sf = std::sin(Latitude), cf = std::cos(Latitude);
  const double sd = std::sin(d), cd = std::cos(d);
  // Rounding can push the sum just past ±1, where asin would return NaN.
  Elevation = static_cast<float>(std::asin(std::clamp(sf * sd - cf * cd * std::cos(H), -1.0, 1.0)));
  // H is zero at solar midnight. The declination term enters with a
  // positive sign (measured from north through east): with the opposite
  // sign, and the half turn that goes with it, the azimuth is up to 47° off
  // at the equator (a June sunrise at 113° instead of 66°).
  const double y = cd * std::sin(H);
  const double x = cf * sd + sf * cd * std::cos(H);
  double a = x == 0 ? (y > 0 ? kPi / 2 : y < 0 ? -kPi / 2 : 0) : std::atan2(y, x);
  // atan2 can answer +π; folding it gives the half-open range -π..π.
  if (a >= kPi) a -= 2 * kPi;
  Azimuth = static_cast<float>(a);
  FLastAzimuth = Azimuth, FLastElevation = Elevation;
}

// ---------------------------------------------------------------- moon

TMoon::TMoon() : TLightingBody(0xFFFFFFC0, 0.018085327f, 3.844e8f) {
  // With a single key the end checks answer each lookup, so nothing is interpolated.
  FSkyWeightTable = {{0, 0}};
  FLightIntensityTable = {{0, 0}};
  FSkyColorTable = {{255, 244, 125, 0}};
  FLightColorTable = {{255, 244, 125, 0}};
}

void TMoon::GetPosition(const TSimInfo&, double, double, float& Elevation, float& Azimuth) {
  Elevation = 0;
  Azimuth = 1.3962634f;
}
