// The speed log: distance integrated from the smoothed speed (also over
// ten days, where a 32-bit sum would stall), its read-outs in the display
// units with their limits, the reset button, and "DMG" in the file.
#include "instruments/log.h"

#include <gtest/gtest.h>

#include "instruments/instrument_helpers.h"
#include "instruments/instrument_testing.h"

using namespace instrument_testing;

namespace {

// The log at a steady speed: fed long enough for the smoothing to settle.
std::unique_ptr<TLog> SteadyLog(float Speed, TUnitCode SpeedUnit = ucKnot, TUnitCode DistanceUnit = ucKilometre) {
  auto log = Make<TLog>();
  log->SetDisplayUnits(DistanceUnit, ucMetre, SpeedUnit, ucCelsius, 0, 0);
  for (int i = 0; i < 2000 && log->Speed != Speed; ++i) log->SetSpeed(Speed, 0.02f);
  return log;
}

TEST(Log, SteadySpeedAddsSpeedTimesTime) {
  auto log = SteadyLog(5);
  log->SetDistance(0);
  for (int i = 0; i < 500; ++i) log->Simulate(Frame(0.02f));
  EXPECT_NEAR(log->Distance, 50.0, 1e-3);
  // Astern counts forward too.
  auto astern = SteadyLog(-2);
  astern->SetDistance(0);
  for (int i = 0; i < 100; ++i) astern->Simulate(Frame(0.02f));
  EXPECT_NEAR(astern->Distance, 4.0, 1e-4);
}

TEST(Log, TenDaysAtSeaStillCountEveryFrame) {
  auto log = SteadyLog(5);
  log->SetDistance(0);
  const int64_t frames = 10LL * 86400 * 50;
  for (int64_t i = 0; i < frames; ++i) log->Simulate(Frame(0.02f));
  EXPECT_NEAR(log->Distance, 4320e3, 4320e3 * 1e-4);
}

TEST(Log, SmoothsTowardsTheFedSpeedAndStopsWhenItHolds) {
  auto log = Make<TLog>();
  log->SetSpeed(10, 0.1f);
  EXPECT_NEAR(log->Speed, 2.0f, 1e-6);  // a fifth of the way at 0.1 s of 0.5 s
  log->SetSpeed(10, 5);
  EXPECT_NEAR(log->Speed, 9.2f, 1e-5);  // the blend never passes 0.9
  const float before = log->Speed;
  log->SetSpeed(before, 1);
  EXPECT_EQ(log->Speed, before);
  log->Reset();
  EXPECT_NEAR(log->Speed, 0.1f * before, 1e-5);
  EXPECT_EQ(log->Distance, 0);
}

struct ReadoutCase {
  const char* what;
  float speed;  // m/s
  TUnitCode speedUnit;
  double distance;  // m
  TUnitCode distanceUnit;
  float shownSpeed, shownDistance;
};

TEST(Log, ReadoutsInDisplayUnitsWithTheirLimits) {
  const ReadoutCase cases[] = {
      {"60 knots", float(60 * 1852.0 / 3600), ucKnot, 1852, ucNauticalMile, 60.0f, 1.0f},
      {"250 km/h caps at 99.9", float(250 / 3.6), ucKilometrePerHour, 20000, ucKilometre, 99.9f, 20.0f},
      {"metres cap at 9999.99", 1, ucMetrePerSecond, 20000, ucMetre, 1.0f, 9999.99f},
  };
  for (const ReadoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto log = SteadyLog(c.speed, c.speedUnit, c.distanceUnit);
    log->SetDistance(c.distance);
    EXPECT_NEAR(log->DisplaySpeed, c.shownSpeed, 1e-3);
    EXPECT_NEAR(log->DisplayDistance, c.shownDistance, 1e-3);
  }
  EXPECT_EQ(SpeedUnitName(ucBeaufort), "Bft");
  EXPECT_EQ(DistanceUnitName(ucMetre), "");
  EXPECT_EQ(FormatFixed(60.0, 1), "60.0");
  EXPECT_EQ(FormatFixed(-0.04, 1), "0.0");
}

TEST(Log, ResetButtonClearsTheDistanceAndTheReadoutFollowsTheNextChange) {
  auto log = SteadyLog(2, ucMetrePerSecond, ucKilometre);
  log->SetDistance(1234.5);
  EXPECT_NEAR(log->DisplayDistance, 1.2345f, 1e-5);
  log->ResetButtonClick();
  EXPECT_EQ(log->Distance, 0);
  EXPECT_NEAR(log->DisplayDistance, 1.2345f, 1e-5);
  log->Simulate(Frame(0.5f));
  EXPECT_NEAR(log->DisplayDistance, 0.001f, 1e-6);
}

TEST(Log, DistanceSurvivesTheFileAndABadValueIsRefused) {
  auto log = SteadyLog(1);
  log->SetDistance(4321.25);
  auto other = Make<TLog>();
  RoundTrip(*log, *other, "Log");
  EXPECT_EQ(other->Distance, 4321.25);
  TIniFixture file("[Log]\nDMG=nan\n");
  TKorvaalIniFile ini(file.Path(), true);
  auto bad = Make<TLog>();
  bad->LoadSettings(ini, "Log");
  EXPECT_EQ(bad->Distance, 0);
}

}  // namespace
