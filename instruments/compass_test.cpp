// The compass: headings wrapped into one turn by a remainder, the course
// with the variation across north, the variation buttons' repeat steps,
// refused non-finite values, and the settings.
#include "instruments/compass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instruments/instrument_testing.h"

using namespace instrument_testing;

namespace {

constexpr float kTwoPi = 6.2831853f;

struct HeadingCase {
  const char* what;
  float heading, variation, course;
};

TEST(Compass, CourseIsHeadingLessVariationInOneTurn) {
  const HeadingCase cases[] = {
      {"just west of north", -0.1f, 0, kTwoPi - 0.1f},
      {"a full turn is north", kTwoPi, 0, 0},
      {"variation across north", 0.1f, 0.2f, kTwoPi - 0.1f},
      {"west variation", 6.2f, -0.2f, 6.2f + 0.2f - kTwoPi},
      {"many turns", float(1e9), 0, float(std::fmod(1e9, 2 * 3.14159265358979323846))},
  };
  for (const HeadingCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto compass = Make<TCompass>();
    compass->SetVariation(c.variation);
    compass->SetHeading(c.heading, 0.02f);
    EXPECT_NEAR(compass->Course, c.course, 2e-3);
    EXPECT_GE(compass->Course, 0);
    EXPECT_LT(compass->Course, kTwoPi);
  }
  auto compass = Make<TCompass>();
  compass->SetVariation(0.2f);
  compass->SetHeading(0.1f, 0);
  EXPECT_EQ(FormatFixed(compass->CourseDegrees, 0), "354");
}

TEST(Compass, NonFiniteValuesAreRefused) {
  auto compass = Make<TCompass>();
  compass->SetVariation(0.1f);
  compass->SetHeading(1.0f, 0);
  compass->SetHeading(std::numeric_limits<float>::quiet_NaN(), 0);
  compass->SetVariation(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(compass->Heading, 1.0f);
  EXPECT_FLOAT_EQ(compass->Variation, 0.1f);
  TIniFixture file("[Compass]\nVariation=nan\nCompassPage=1\n");
  TKorvaalIniFile ini(file.Path(), true);
  compass->LoadSettings(ini, "Compass");
  EXPECT_FLOAT_EQ(compass->Variation, 0.1f);
  EXPECT_EQ(compass->Page, 1);
}

TEST(Compass, VariationReadsAsMagnitudeAndSide) {
  auto compass = Make<TCompass>();
  compass->SetVariation(float(-3.5 * kDeg));
  EXPECT_EQ(FormatFixed(compass->VariationDegrees, 1), "3.5");
  EXPECT_LT(compass->Variation, 0);  // drawn "W"
  compass->SetVariation(0);
  EXPECT_EQ(FormatFixed(compass->VariationDegrees, 1), "0.0");
}

TEST(Compass, HoldingVariationUpStepsByATenthThenToWholeDegrees) {
  auto compass = Make<TCompass>();
  compass->StartSimulationTree(Frame(0));
  TD2DImageButton* up = compass->VariationUpButton;
  up->MouseDown(mbLeft, ssLeft, 1, 1);
  EXPECT_NEAR(compass->Variation / kDeg, 0.1, 1e-4);
  // The first repeat after 0.6 s, then every 0.1 s.
  for (int i = 0; i < 32; ++i) compass->SimulateTree(Frame(0.02f));
  EXPECT_NEAR(compass->Variation / kDeg, 0.5, 1e-4);
  for (int i = 0; i < 6; ++i) compass->SimulateTree(Frame(0.02f));
  EXPECT_NEAR(compass->Variation / kDeg, 1.0, 1e-4);
  up->MouseUp(mbLeft, 0, 1, 1);
  compass->VariationDownButton->MouseDown(mbLeft, ssLeft, 1, 1);
  EXPECT_NEAR(compass->Variation / kDeg, 0.9, 1e-4);
}

TEST(Compass, SettingsAndTheOutputRecord) {
  auto compass = Make<TCompass>();
  compass->SetVariation(0.05f);
  compass->PageButtonClick();
  auto other = Make<TCompass>();
  RoundTrip(*compass, *other, "Compass");
  EXPECT_FLOAT_EQ(other->Variation, 0.05f);
  EXPECT_EQ(other->Page, 1);
  compass->SetHeading(0.5f, 0);
  EXPECT_EQ(compass->GetOutputRecord(), nullptr);
  compass->Simulate(Frame(1.0f));
  auto* r = static_cast<const TCompassOutputRecord*>(compass->GetOutputRecord());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Head.Kind, 6);
  EXPECT_NEAR(r->HeadingDegrees, 0.5 / kDeg, 1e-3);
  EXPECT_EQ(compass->GetOutputRecord(), nullptr);
}

}  // namespace
