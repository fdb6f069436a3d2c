// The environment page's slider steps against the values they stand for,
// and values out of a slider's range showing its nearest end.
#include "server/environment_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace EnvironmentSteps;

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(EnvironmentSteps, WindSlidersRoundTripTheirPositions) {
  // Slider 0, 10 and 36 of the speed; a stored 6.4 m/s shows 20.
  EXPECT_DOUBLE_EQ(WindSpeedFromPosition(0), 0);
  EXPECT_NEAR(WindSpeedFromPosition(10), 1.718, 0.001);
  EXPECT_NEAR(WindSpeedFromPosition(36), 35.6, 0.01);
  struct TCase {
    double Speed;
    int Position;
  } const speeds[] = {{6.4, 20}, {0, 0}, {-1, 0}, {-5, 0}, {1000, 36}, {NAN, 0}};
  for (const TCase& c : speeds) EXPECT_EQ(WindSpeedPosition(c.Speed), c.Position) << c.Speed;
  // Blowing to the east (π/2) is wind from the west: 270°, position 135.
  EXPECT_EQ(WindDirPosition(kPi / 2), 135);
  for (int p : {0, 1, 45, 90, 179}) EXPECT_EQ(WindDirPosition(WindRzFromPosition(p)), p) << p;
  EXPECT_NEAR(WindRzFromPosition(0), kPi, 1e-9);
  // Just short of a full turn comes round to 0.
  EXPECT_EQ(WindDirPosition(kPi - 0.001), 0);
}

TEST(EnvironmentSteps, TablesPickTheFirstStepAtOrAboveTheValue) {
  EXPECT_EQ(TimeScalePosition(60), 13);
  EXPECT_EQ(TimeScalePosition(61), 14);
  EXPECT_EQ(TimeScalePosition(1e6), 30);
  EXPECT_EQ(TimeScalePosition(0), 0);
  // 3000 m: 3.00 km at 17; 1.62 nm shows the 1.75 step; above all the
  // last step; an unknown unit moves nothing.
  EXPECT_EQ(VisibilityPosition(3.0, kKilometre), 17);
  EXPECT_DOUBLE_EQ(VisibilityStep(17, kKilometre), 3.0);
  const int nm = VisibilityPosition(3000 / 1852.0, kNauticalMile);
  EXPECT_FLOAT_EQ(float(VisibilityStep(nm, kNauticalMile)), 1.75f);
  EXPECT_EQ(VisibilityPosition(500, kStatuteMile), 39);
  EXPECT_EQ(VisibilityPosition(2, 0x9800B), 0);
  EXPECT_DOUBLE_EQ(VisibilityStep(5, 0x9800B), 0);
  EXPECT_FLOAT_EQ(kVisibilityNauticalMiles[32], 22.25f);
}

TEST(EnvironmentSteps, PressureTemperatureAndDegreesClampIntoTheirSliders) {
  EXPECT_EQ(AirPressurePosition(0), 40);
  EXPECT_DOUBLE_EQ(AirPressureFromPosition(40), 0);
  EXPECT_DOUBLE_EQ(AirPressureFromPosition(0), -20000);
  EXPECT_EQ(AirPressurePosition(1e9), 80);
  EXPECT_EQ(TemperaturePosition(285.16, 1, 25), 12);
  EXPECT_EQ(TemperaturePosition(200, 1, 25), 1);
  EXPECT_EQ(TemperaturePosition(400, -50, 50), 50);
  EXPECT_EQ(DegreesPosition(kPi, 359), 180);
  EXPECT_EQ(DegreesPosition(7, 60), 60);
  EXPECT_EQ(RoundClamped(2.5, 0, 10), 2);
  EXPECT_EQ(RoundClamped(INFINITY, 0, 10), 10);
}
