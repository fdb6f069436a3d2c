#include "environment/celestial_bodies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "foundation/matrices.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

double DateTimeOf(int Y, unsigned M, unsigned D, double Hours) {
  using namespace std::chrono;
  const sys_days day{year{Y} / month{M} / D};
  const sys_days base{year{1899} / December / 30};
  return (day - base).count() + Hours / 24;
}

// The NOAA general solar position calculation (fractional-year series for
// the equation of time and the declination), as published by the NOAA
// Global Monitoring Division. Angles rad; azimuth from north through east.
struct Solar {
  double Elevation, Azimuth;
};
Solar Noaa(int DayOfYear, double HourUTC, double Lat, double Long) {
  const double g = 2 * kPi / 365 * (DayOfYear - 1 + (HourUTC - 12) / 24);
  const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                  0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
  const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                      0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
  const double tst = HourUTC * 60 + eqtime + 4 * Long / kDeg;
  const double ha = (tst / 4 - 180) * kDeg;
  const double cz = std::sin(Lat) * std::sin(decl) + std::cos(Lat) * std::cos(decl) * std::cos(ha);
  const double az = std::atan2(std::sin(ha), std::cos(ha) * std::sin(Lat) - std::tan(decl) * std::cos(Lat)) + kPi;
  return {kPi / 2 - std::acos(std::clamp(cz, -1.0, 1.0)), std::remainder(az, 2 * kPi)};
}

Solar Ours(double DateTime, double Lat, double Long) {
  TSun sun;
  TSimInfo s{};
  s.DateTime = DateTime;
  float e = 0, a = 0;
  sun.GetPosition(s, Lat, Long, e, a);
  return {e, a};
}

TEST(Sun, DayOfYearFollowsTheCalendar) {
  struct Case {
    int Y;
    unsigned M, D;
    int Day;
  } cases[] = {{2026, 1, 1, 1},    {2026, 2, 28, 59},  {2026, 3, 1, 60},    {2024, 3, 1, 61},
               {2024, 12, 31, 366}, {2023, 12, 31, 365}, {1900, 3, 1, 60}, {2000, 12, 31, 366},
               {1899, 12, 30, 364}, {1850, 7, 4, 185}};
  for (const Case& c : cases) {
    int day = 0;
    double hour = 0;
    DayOfYearAndHour(DateTimeOf(c.Y, c.M, c.D, 18), day, hour);
    EXPECT_EQ(day, c.Day) << c.Y << "-" << c.M << "-" << c.D;
    EXPECT_NEAR(hour, 18, 1e-6);
  }
}

// Azimuth and elevation against the reference over a year, every 7 days
// and every 20 minutes of daylight and twilight.
TEST(Sun, FollowsTheReferenceOverAYear) {
  for (double latDeg : {0.0, 45.0, 60.0, -33.9})
    for (double longDeg : {0.0, 151.2, -74.0}) {
      double worstE = 0, worstA = 0;
      for (int day = 1; day <= 365; day += 7)
        for (double h = 0; h < 24; h += 1.0 / 3) {
          const double lat = latDeg * kDeg, lon = longDeg * kDeg;
          const Solar ref = Noaa(day, h, lat, lon);
          const Solar got = Ours(DateTimeOf(2026, 1, 1, 0) + day - 1 + h / 24, lat, lon);
          worstE = std::max(worstE, std::abs(got.Elevation - ref.Elevation));
          // The azimuth is undefined at the zenith; near it a small position
          // error turns it fast.
          if (ref.Elevation < 80 * kDeg)
            worstA = std::max(worstA, std::abs(std::remainder(got.Azimuth - ref.Azimuth, 2 * kPi)) *
                                          std::cos(ref.Elevation));
        }
      EXPECT_LT(worstE, 1.5 * kDeg) << latDeg << " " << longDeg;
      EXPECT_LT(worstA, 1.5 * kDeg) << latDeg << " " << longDeg;
    }
}

// The time, hours UTC, at which the elevation crosses 0 between two hours.
template <class F>
double Crossing(F Elevation, double A, double B) {
  for (int i = 0; i < 60; ++i) {
    const double m = (A + B) / 2;
    ((Elevation(A) < 0) == (Elevation(m) < 0) ? A : B) = m;
  }
  return (A + B) / 2;
}

TEST(Sun, GeometricSunriseAndSunsetWithinFiveMinutes) {
  for (double latDeg : {0.0, 30.0, 45.0, -45.0})
    for (int day = 5; day <= 365; day += 30) {
      const double lat = latDeg * kDeg;
      const double base = DateTimeOf(2026, 1, 1, 0) + day - 1;
      auto ours = [&](double h) { return Ours(base + h / 24, lat, 0).Elevation; };
      auto ref = [&](double h) { return Noaa(day, h, lat, 0).Elevation; };
      EXPECT_NEAR(Crossing(ours, 0, 12), Crossing(ref, 0, 12), 5.0 / 60) << latDeg << " day " << day;
      EXPECT_NEAR(Crossing(ours, 12, 24), Crossing(ref, 12, 24), 5.0 / 60) << latDeg << " day " << day;
    }
}

TEST(Sun, EquinoxNoonStandsSouthAndMorningEast) {
  // Day 80: the declination is zero; solar noon is 12 h minus the equation
  // of time.
  const double lat = 50 * kDeg;
  const double E = 0.17 * std::sin(0) - 0.129 * std::sin(2 * kPi / 355 * 72);
  const double day80 = DateTimeOf(2026, 3, 21, 0);
  const Solar noon = Ours(day80 + (12 - E) / 24, lat, 0);
  EXPECT_NEAR(std::abs(noon.Azimuth), kPi, 1e-3);
  EXPECT_NEAR(noon.Elevation, kPi / 2 - lat, 0.01);
  const Solar morning = Ours(day80 + (6 - E) / 24, lat, 0);
  EXPECT_NEAR(morning.Azimuth, kPi / 2, 0.01);
  EXPECT_NEAR(morning.Elevation, 0, 0.01);
}

TEST(Sun, LeapYearLastDayIsComputedAsDay365) {
  const Solar leap = Ours(DateTimeOf(2024, 12, 31, 10.5), 0.7, 0.2);
  const Solar common = Ours(DateTimeOf(2023, 12, 31, 10.5), 0.7, 0.2);
  EXPECT_FLOAT_EQ(leap.Elevation, common.Elevation);
  EXPECT_FLOAT_EQ(leap.Azimuth, common.Azimuth);
}

// The sun's tables, written out piecewise: weight, intensity, and the green
// of the sky and light colours (0..255), at an elevation in degrees.
double Between(double e, double e0, double v0, double e1, double v1) {
  return e <= e0 ? v0 : e >= e1 ? v1 : v0 + (e - e0) / (e1 - e0) * (v1 - v0);
}
double ExpectedWeight(double e) {
  return e < 0 ? Between(e, -15, 0, 0, 0.3) : e < 10 ? Between(e, 0, 0.3, 10, 0.45) : Between(e, 10, 0.45, 90, 0.5);
}
double ExpectedLightGreen(double e) { return e < 5 ? Between(e, -5, 100, 5, 225) : Between(e, 5, 225, 10, 255); }

TEST(Sun, TablesFollowTheElevationThroughADay) {
  TSun sun;
  TSimInfo s{};
  int seen = 0;
  for (double h = 0; h < 24; h += 0.25) {
    s.DateTime = DateTimeOf(2026, 6, 10, h);
    sun.Update(s, 45 * kDeg, 0);
    const double e = sun.Elevation() / kDeg;
    EXPECT_NEAR(sun.SkyWeight(), ExpectedWeight(e), 1e-5) << e;
    EXPECT_NEAR(sun.LightIntensity(), Between(e, -1, 0, 0, 0.5), 1e-5) << e;
    EXPECT_NEAR(sun.SkyColor()[1] * 255, Between(e, -5, 200, 10, 255), 1e-3) << e;
    EXPECT_NEAR(sun.LightColor()[1] * 255, ExpectedLightGreen(e), 1e-3) << e;
    EXPECT_NEAR(sun.LightColor()[2] * 255, e < 5 ? Between(e, -5, 50, 5, 150) : Between(e, 5, 150, 10, 255), 1e-3);
    seen += std::abs(e) < 15;
  }
  EXPECT_GE(seen, 4);  // the day passes through the tables' knees
}

// A sun standing at a given elevation and azimuth, with the sun's tables.
struct PlacedSun final : TLightingBody {
  float E, A;
  PlacedSun(float e, float a) : TLightingBody(0xFFFFFFC0, 0.046555184f, 1.495e11f), E(e), A(a) {
    FSkyWeightTable = {{-15 * static_cast<float>(kDeg), 0}, {0, 0.3f}};
    FSkyColorTable = {{255, 200, 100, -5 * static_cast<float>(kDeg)}, {255, 255, 255, 10 * static_cast<float>(kDeg)}};
  }
  void GetPosition(const TSimInfo&, double, double, float& El, float& Az) override { El = E, Az = A; }
};

TEST(LightingBody, UpdatePlacesTheBodyAndPointsTheLightAtTheScene) {
  PlacedSun sun(static_cast<float>(30 * kDeg), static_cast<float>(-120 * kDeg));
  sun.Update(TSimInfo{}, 0, 0);
  const TCoord3D d = sun.LightDirection();
  EXPECT_NEAR(std::hypot(d.x, d.y, d.z), 1, 1e-6);
  EXPECT_NEAR(d.z, -0.5, 1e-6);
  // From the south-west: the light travels north-east.
  EXPECT_NEAR(d.x, std::cos(30 * kDeg) * 0.5, 1e-6);
  EXPECT_NEAR(d.y, std::cos(30 * kDeg) * std::sqrt(3) / 2, 1e-6);
  EXPECT_NEAR(sun.Position().z, 1.495e11 / 2, 1e5);
  EXPECT_NEAR(sun.HorizontalDistance(), 1.495e11 * std::cos(30 * kDeg), 1e5);
  EXPECT_FLOAT_EQ(sun.SkyWeight(), 0.3f);
  EXPECT_FLOAT_EQ(sun.SkyColor()[1], 1);
  EXPECT_EQ(sun.SkyColor()[3], 0);
}

TEST(LightingBody, HazeBlendsTheDrawnColour) {
  PlacedSun sun(0, 0);
  sun.SetColor(0xFFC86400);  // r 200, g 100, b 0
  sun.SetHazeColor(0x0000FF);
  // 10000 m: 20 % body, 80 % haze.
  EXPECT_EQ(sun.DrawnColor(), (40u << 16) | (20u << 8) | 204u);
  sun.SetHazeDistance(25000);
  EXPECT_EQ(sun.DrawnColor(), (100u << 16) | (50u << 8) | 128u);
  sun.SetHazeDistance(50000);
  EXPECT_EQ(sun.DrawnColor(), 0xFFC86400u);
}

TEST(LightingBody, QuadFacesTheCameraAtTheGivenDepth) {
  // A camera at (10, 20, 5) turned so that its z axis looks north-east and
  // level; the sun straight ahead.
  PlacedSun sun(0, static_cast<float>(45 * kDeg));
  sun.Update(TSimInfo{}, 0, 0);
  const double c = std::sqrt(0.5);
  // Rows: the camera's x, y, z axes in world coordinates, then its place.
  const TD3DMatrixDbl W{c, -c, 0, 0, 0, 0, 1, 0, c, c, 0, 0, 10, 20, 5, 1};
  const float R = 7500;
  sun.BuildQuad(W, R);
  const double h = R * 0.046555184;
  double cx = 0, cy = 0, cz = 0;
  for (const TCelestialVertex& v : sun.Vertices()) {
    // Depth along the view axis.
    const double dx = v.x - 10, dy = v.y - 20, dz = v.z - 5;
    EXPECT_NEAR(dx * c + dy * c, R, 1e-2);
    // Each corner h off the centre in both screen axes.
    EXPECT_NEAR(std::abs(dx * c - dy * c), h, 1e-2);
    EXPECT_NEAR(std::abs(dz), h, 1e-2);
    cx += v.x / 4, cy += v.y / 4, cz += v.z / 4;
  }
  EXPECT_NEAR(cx, 10 + R * c, 1e-2);
  EXPECT_NEAR(cy, 20 + R * c, 1e-2);
  EXPECT_NEAR(cz, 5, 1e-2);
  const TCelestialVertex(&v)[4] = sun.Vertices();
  EXPECT_EQ(v[0].u, 0);
  EXPECT_EQ(v[0].v, 1);
  EXPECT_EQ(v[3].u, 1);
  EXPECT_EQ(v[3].v, 0);
}

TEST(Moon, StandsStillAndLightsNothing) {
  TMoon moon;
  for (double t : {0.0, 45000.3, 46000.7}) {
    TSimInfo s{};
    s.DateTime = t;
    moon.Update(s, 0.8, -1.1);
    EXPECT_EQ(moon.Elevation(), 0);
    EXPECT_FLOAT_EQ(moon.Azimuth(), 1.3962634f);
    EXPECT_EQ(moon.SkyWeight(), 0);
    EXPECT_EQ(moon.LightIntensity(), 0);
    EXPECT_FLOAT_EQ(moon.LightColor()[2], 125 / 255.f);
  }
}

}  // namespace
