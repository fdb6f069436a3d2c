// The meteo instrument: the wind's smoothing and direction, 2-second
// records of an hour with the clock's time factor, directions averaged
// across north, the graph's scrolling, air read-outs, and settings that
// would stall or overrun the history refused.
#include "instruments/meteo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "instruments/instrument_testing.h"

using namespace instrument_testing;

namespace {

void RunFor(TMeteo& M, double Seconds, float DT) {
  for (int64_t i = std::llround(Seconds / DT); i > 0; --i) M.Simulate(Frame(DT));
}

TEST(Meteo, WindSmoothsOverTwoSecondsAndTellsWhereItComesFrom) {
  auto m = Make<TMeteo>();
  for (int i = 0; i < 100; ++i) m->SetWind({10, 0, 0}, 0.02f);
  EXPECT_NEAR(m->WindSpeed, 6.3, 0.1);  // 63 % after 2 s
  // Air moving north comes from the south.
  EXPECT_NEAR(m->WindDirection / kDeg, 180, 1e-3);
  auto east = Make<TMeteo>();
  for (int i = 0; i < 1000; ++i) east->SetWind({0, 4, 0}, 0.02f);
  EXPECT_NEAR(east->WindDirection / kDeg, 270, 1e-3);
}

TEST(Meteo, ConstantWindGivesRecordsOfItsValues) {
  auto m = Make<TMeteo>();
  for (int i = 0; i < 2000; ++i) {
    m->SetWind({0, 4, 0}, 0.02f);
    m->SetApparentWind({3, 0, 0}, 0.02f);
  }
  RunFor(*m, 20, 0.02f);
  ASSERT_GE(m->HistorySize, 9);
  for (int32_t n = 1; n < m->HistorySize; ++n) {
    const auto& r = *m->Record(n);
    EXPECT_NEAR(r[0], 4, 1e-4);
    EXPECT_NEAR(r[1] / kDeg, 270, 1e-2);
    EXPECT_NEAR(r[2], 3, 1e-4);
    EXPECT_NEAR(r[3] / kDeg, 180, 1e-2);
  }
}

TEST(Meteo, DirectionsEitherSideOfNorthAverageToNorth) {
  auto m = Make<TMeteo>();
  for (int i = 0; i < 600; ++i) {
    m->WindDirection = float((i % 2 ? 359 : 1) * kDeg);
    m->Simulate(Frame(0.02f));
  }
  ASSERT_GE(m->HistorySize, 5);
  for (int32_t n = 1; n < m->HistorySize; ++n) {
    const double d = (*m->Record(n))[1] / kDeg;
    EXPECT_LT(std::min(d, 360 - d), 1.0) << n;
  }
}

TEST(Meteo, AnHourOfHistoryWithTheTimeFactorAndTheGraphFollowingIt) {
  auto m = Make<TMeteo>();
  // Time factor 4 at 50 frames a second.
  RunFor(*m, 3600, 0.08f);
  EXPECT_NEAR(m->HistorySize, 1800, 1);
  // The graph's right edge keeps the newest records in view.
  const int32_t end = m->HistoryStart + m->HistorySize;
  EXPECT_LE(end - 30 * m->ScaleStart, 145);
  EXPECT_GT(end - 30 * m->ScaleStart, 115);
  RunFor(*m, 600, 0.08f);
  EXPECT_EQ(m->HistorySize, 1800);
  EXPECT_NEAR(m->HistoryStart, 300, 1);
  EXPECT_GE(m->ScaleStart, m->HistoryStart / 30);
}

TEST(Meteo, GraphScrollsWithinTheHistoryHeld) {
  auto m = Make<TMeteo>();
  RunFor(*m, 1200, 0.1f);  // 600 records, 20 minutes
  const int32_t right = m->ScaleStart;
  EXPECT_EQ(right, (600 - 145) / 30 + 1);
  for (int i = 0; i < 30; ++i) m->ScrollForwardButtonClick();
  // Forward stops at the minute that holds the newest record.
  EXPECT_GT(600, 30 * m->ScaleStart);
  EXPECT_LE(600, 30 * (m->ScaleStart + 1));
  for (int i = 0; i < 30; ++i) m->ScrollBackButtonClick();
  EXPECT_EQ(m->ScaleStart, 0);  // the oldest minute
  m->TimeScaleButtonClick();
  EXPECT_EQ(m->TimeScale, 2);
  // Time scale 2 shows ten minutes ending at the newest records.
  EXPECT_GT(600 - 145 * 2, 30 * (m->ScaleStart - 2));
  EXPECT_LE(600 - 145 * 2, 30 * m->ScaleStart);
  m->TimeScaleButtonClick();
  m->TimeScaleButtonClick();
  EXPECT_EQ(m->TimeScale, 1);
}

TEST(Meteo, AirPressureAndTemperatureReadouts) {
  auto m = Make<TMeteo>();
  m->SetDisplayUnits(0, 0, 0x90002, 0x110000, 0, 0);
  EXPECT_EQ(m->PressureReadout, 1013);
  m->SetTemperature(288.15f);
  EXPECT_EQ(m->TemperatureReadout, 15);
}

TEST(Meteo, SettingsThatWouldStallOrOverrunAreRefused) {
  TIniFixture file(
      "[Meteo]\nPage=1\nTimeScale=0\nScaleStart=-5\nHistoryStart=-3\nHistorySize=5000\n"
      "h0=1,2,3,4\nh1=1,2\nh2=a,b,c,d\nh3=5,6,7,8,9\n");
  TKorvaalIniFile ini(file.Path(), true);
  auto m = Make<TMeteo>();
  m->LoadSettings(ini, "Meteo");
  EXPECT_EQ(m->TimeScale, 1);
  EXPECT_EQ(m->HistorySize, 1800);
  EXPECT_EQ(m->HistoryStart, 0);
  EXPECT_EQ(m->ScaleStart, 0);
  EXPECT_EQ(m->History[0][3], 4);
  EXPECT_EQ(m->History[1][0], 0);  // short: skipped
  EXPECT_EQ(m->History[2][0], 0);  // malformed: skipped
  EXPECT_EQ(m->History[3][3], 8);
  RunFor(*m, 2, 0.02f);
  m->TimeScaleButtonClick();
  m->Paint(0, 0);
  auto saved = Make<TMeteo>();
  RoundTrip(*m, *saved, "Meteo");
  EXPECT_EQ(saved->HistorySize, 1800);
  EXPECT_EQ(saved->History[3][1], 6);
  EXPECT_EQ(saved->Page, 1);
  auto quiet = Make<TMeteo>();
  RoundTrip(*m, *quiet, "Meteo", false);  // the history goes with ordinary runs only
  EXPECT_EQ(quiet->HistorySize, 0);
}

}  // namespace
