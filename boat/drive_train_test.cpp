// Tanks and axles: the fluid a tank holds and the mass it gives its frame,
// and an axle's turning sense.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "boat/axles.h"
#include "boat/boats.h"
#include "boat/tanks.h"
#include "platform/core/classes.h"

namespace {

struct TFullTank {
  TTank Tank{nullptr};
  TFullTank() {
    Tank.TankMass = 5;
    Tank.MaxVolume = 0.1f;
    Tank.FluidDensity = 800;
    Tank.StartSimulation(TSimInfo{});
  }
};

}  // namespace

TEST(Tank, DefaultsAndStreamedKeys) {
  TTank t(nullptr);
  EXPECT_FLOAT_EQ(t.TankMass, 0);
  EXPECT_FLOAT_EQ(t.MaxVolume, 0.02f);
  EXPECT_FLOAT_EQ(t.FluidDensity, 830);
  EXPECT_EQ(t.RenderFlags(), rfManaged);
  EXPECT_TRUE(t.Options() & foStreamPosition);
  EXPECT_TRUE(t.Options() & foStreamMass);
}

TEST(Tank, StartFillsAndMassFollowsContent) {
  TFullTank f;
  EXPECT_FLOAT_EQ(f.Tank.Volume(), 0.1f);
  EXPECT_NEAR(f.Tank.Mass(), 5 + 80, 1e-3);
  EXPECT_FLOAT_EQ(f.Tank.RemoveFluid(0.025f), 0.025f);
  EXPECT_NEAR(f.Tank.Volume(), 0.075, 1e-6);
  EXPECT_NEAR(f.Tank.Mass(), 5 + 60, 1e-3);
}

TEST(Tank, RemoveAndAddStayWithinEmptyAndFull) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* What;
    float Remove, Add;
    float Taken, Volume;
  };
  const Case cases[] = {
      {"more than the content", 0.5f, 0, 0.1f, 0},
      {"negative removal refills nothing", -0.05f, 0, 0, 0.1f},
      {"nan removal", kNaN, 0, 0, 0.1f},
      {"overfill after a draw", 0.04f, 1.0f, 0.04f, 0.1f},
      {"negative add never drains", 0.04f, -1.0f, 0.04f, 0.06f},
      {"infinite add", 0.04f, kInf, 0.04f, 0.06f},
      {"exact refill", 0.04f, 0.04f, 0.04f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TFullTank f;
    EXPECT_NEAR(f.Tank.RemoveFluid(c.Remove), c.Taken, 1e-6);
    f.Tank.AddFluid(c.Add);
    EXPECT_NEAR(f.Tank.Volume(), c.Volume, 1e-6);
    EXPECT_NEAR(f.Tank.Mass(), 5 + 800 * c.Volume, 1e-3);
  }
}

TEST(Tank, EmptyTankGivesNothingAndWeighsItsShell) {
  TFullTank f;
  f.Tank.RemoveFluid(1);
  EXPECT_FLOAT_EQ(f.Tank.RemoveFluid(0.01f), 0);
  EXPECT_FLOAT_EQ(f.Tank.Mass(), 5);
}

TEST(Axle, TurnsWithSensePlusOneUntilSet) {
  TAxle a(nullptr);
  EXPECT_EQ(a.Dir(), 1);
  EXPECT_FALSE(a.OutOfWater);
  EXPECT_FLOAT_EQ(a.ShaftSpeed, 0);
  a.SetDir(-1);
  EXPECT_EQ(a.Dir(), -1);
}

TEST(DriveTrainClasses, RegisteredForStreaming) {
  RegisterBoatClasses();
  EXPECT_EQ(GetClass("TTank"), &TTank::StaticClassInfo());
  EXPECT_EQ(GetClass("TAxle"), &TAxle::StaticClassInfo());
}
