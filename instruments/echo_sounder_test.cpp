// The echo sounder: the depth's smoothing, the alarm at and not below the
// alarm depth with its blink and the face restored, the alarm-depth
// buttons' steps in feet and their limits, and the settings.
#include "instruments/echo_sounder.h"

#include <gtest/gtest.h>

#include "instruments/instrument_helpers.h"
#include "instruments/instrument_testing.h"

using namespace instrument_testing;

namespace {

// Steps until Depth equals the target or 2000 steps, 40 s, have passed. A negative target is never
// equalled, as SetDepth turns it into 0, so that call runs all the steps.
void Settle(TEchoSounder& E, float Depth) {
  for (int i = 0; i < 2000 && E.Depth != Depth; ++i) E.SetDepth(Depth, 0.02f);
}

TEST(EchoSounder, DepthSmoothsOverASecondAndNeverGoesNegative) {
  auto echo = Make<TEchoSounder>();
  echo->SetDisplayUnits(ucNauticalMile, ucMetre, ucKnot, ucCelsius, 0, 0);
  for (int i = 0; i < 400; ++i) echo->SetDepth(25, 0.02f);  // 8 s
  EXPECT_EQ(FormatFixed(echo->DisplayDepth, 1), "25.0");
  Settle(*echo, -3);
  EXPECT_NEAR(echo->Depth, 0, 1e-6);
  EXPECT_EQ(FormatFixed(echo->DisplayDepth, 1), "0.0");
}

struct AlarmCase {
  const char* what;
  float depth;
  bool alarm;
};

TEST(EchoSounder, AlarmAtTheAlarmDepthButNotDeeper) {
  // The comparison is depth <= alarm depth, so 5.0 against 5 has to alarm and 5.01 has not.
  const AlarmCase cases[] = {
      {"equal", 5.0f, true}, {"0.01 m deeper", 5.01f, false}, {"shallower", 1.0f, true}};
  for (const AlarmCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto echo = Make<TEchoSounder>();
    echo->SetAlarmActive(true);
    echo->SetAlarmDepth(5);
    Settle(*echo, c.depth);
    // 31 frames are 0.62 s: one blink period is over even if the float sum of 30 frames falls
    // short of 0.6, and the second is not, so AlarmPhase shows the alarm.
    for (int i = 0; i < 31; ++i) echo->Simulate(Frame(0.02f));
    EXPECT_EQ(echo->AlarmPhase, c.alarm);
  }
}

TEST(EchoSounder, FaceBlinksEverySixTenthsAndIsRestoredWhenSwitchedOff) {
  TD2DInstrumentStyle style;
  kvlib::UnitsInitialize();
  TEchoSounder echo(nullptr, nullptr, nullptr, style);
  const auto normal = echo.FaceColors;
  echo.SetAlarmActive(true);
  echo.SetAlarmDepth(10);
  Settle(echo, 3);
  int toggles = 0;
  bool phase = false;
  for (int i = 0; i < 300; ++i) {  // 6 s
    echo.Simulate(Frame(0.02f));
    if (echo.AlarmPhase != phase) ++toggles;
    phase = echo.AlarmPhase;
    if (phase) EXPECT_EQ(echo.FaceColors[0], style.AlarmFaceColor);
  }
  // Every 0.6 s: 30 or 31 frames of 0.02 s as the sum rounds.
  EXPECT_GE(toggles, 9);
  // 300 frames hold 9 whole periods of 31 frames or 10 of 30.
  EXPECT_LE(toggles, 10);
  // Ten toggles leave the face in its normal colours; another 30 frames bring the alarm colour
  // back, which the test needs before switching off.
  if (!echo.AlarmPhase)
    for (int i = 0; i < 30; ++i) echo.Simulate(Frame(0.02f));
  ASSERT_TRUE(echo.AlarmPhase);
  echo.AlarmButtonClick();
  // The click clears AlarmActive alone; the face is restored by the next Simulate.
  echo.Simulate(Frame(0.02f));
  EXPECT_FALSE(echo.AlarmPhase);
  EXPECT_EQ(echo.FaceColors, normal);
}

TEST(EchoSounder, AlarmDepthButtonsStepInFeetAndStayInRange) {
  auto echo = Make<TEchoSounder>();
  echo->SetDisplayUnits(ucNauticalMile, ucFoot, ucKnot, ucCelsius, 0, 0);
  echo->StartSimulationTree(Frame(0));
  TD2DImageButton* up = echo->AlarmDepthUpButton;
  up->MouseDown(mbLeft, ssLeft, 1, 1);
  // The first click adds 0.1 ft, 0.03048 m.
  EXPECT_NEAR(echo->AlarmDepth, 0.03048, 1e-6);
  // First repeat at 0.6 s: +0.9 ft; then 1 ft each 0.1 s.
  for (int i = 0; i < 32; ++i) echo->SimulateTree(Frame(0.02f));
  EXPECT_NEAR(echo->AlarmDepth / 0.3048, 1.0, 1e-4);
  // From 0.64 s to 0.76 s held there is one repeat, at 0.7 s.
  for (int i = 0; i < 6; ++i) echo->SimulateTree(Frame(0.02f));
  EXPECT_NEAR(echo->AlarmDepth / 0.3048, 2.0, 1e-4);
  // From 3 s held, 5 ft per repeat.
  while (up->HeldTime() < 3.05f) echo->SimulateTree(Frame(0.02f));
  const float at3 = echo->AlarmDepth;
  // Starting between two repeats, 0.12 s takes in just the next one.
  for (int i = 0; i < 6; ++i) echo->SimulateTree(Frame(0.02f));
  EXPECT_NEAR((echo->AlarmDepth - at3) / 0.3048, 5.0, 1e-3);
  up->MouseUp(mbLeft, 0, 1, 1);
  // 1e6 ft is 304800 m, beyond the limit.
  echo->IncreaseAlarmDepth(1e6f);
  EXPECT_EQ(echo->AlarmDepth, 9999.0f);
  echo->DecreaseAlarmDepth(1e9f);
  EXPECT_EQ(echo->AlarmDepth, 0.0f);
}

TEST(EchoSounder, SettingsRoundTripAndOutOfRangeValuesAreLimited) {
  auto echo = Make<TEchoSounder>();
  echo->SetAlarmActive(true);
  echo->SetAlarmDepth(3.5f);
  auto other = Make<TEchoSounder>();
  RoundTrip(*echo, *other, "EchoSounder");
  EXPECT_TRUE(other->AlarmActive);
  EXPECT_FLOAT_EQ(other->AlarmDepth, 3.5f);
  TIniFixture file("[EchoSounder]\nAlarmDepth=-40\n");
  TKorvaalIniFile ini(file.Path(), true);
  other->LoadSettings(ini, "EchoSounder");
  EXPECT_EQ(other->AlarmDepth, 0);
  // OutputPeriod is 1 s, so a single step of 1 s makes a record due.
  other->Simulate(Frame(1.0f));
  auto* r = static_cast<const TDepthOutputRecord*>(other->GetOutputRecord());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Head.Kind, 2);
}

}  // namespace
