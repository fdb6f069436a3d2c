// Tanks, axles and the fuel engine: the fluid a tank holds and the mass it
// gives its frame, an axle's turning sense, and the engine's start, torque
// curve, shaft, fuel burn, cooling and generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "boat/axles.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/levers.h"
#include "boat/propulsion_units.h"
#include "boat/bow_screws.h"
#include "boat/screw_frames.h"
#include "boat/rudders.h"
#include "boat/tanks.h"
#include "engine3d/input/input_controllers.h"
#include "platform/core/classes.h"

namespace {

// A tank holding 0.1 m³ at 800 kg/m³, so 80 kg of fluid in a 5 kg shell. The values are set before
// StartSimulation because that call fills the tank to MaxVolume.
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
  // The return value is the amount really taken. Taking 0.025 of 0.1 m³ leaves 0.075 m³, which is
  // 60 kg of fluid, and Mass follows without a simulation pass.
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
  // Finite amounts are limited to what fits: 0.06 + 1.0 stops at 0.1. Non-finite ones are ignored
  // instead, so an infinite add leaves 0.06 and does not fill the tank.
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
  // Asks for ten times the content to empty the tank; the next draw must then report 0, so that a
  // consumer cannot count fluid it did not get.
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
  // The lookup by name below needs the classes registered first. Comparing addresses checks that
  // the name leads to the class's own info object and not just to some entry.
  RegisterBoatClasses();
  EXPECT_EQ(GetClass("TTank"), &TTank::StaticClassInfo());
  EXPECT_EQ(GetClass("TAxle"), &TAxle::StaticClassInfo());
}

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// An engine with a full 50-litre tank and a free shaft (no axle), or a
// plain axle that takes a load torque proportional to its speed.
struct TEngineRig {
  // The parts are created with Root as their owner, and the rig itself deletes none of them; the
  // pointers below are only for access.
  TBoatFrames Root{nullptr};
  TFuelEngine* Engine;
  TTank* Tank;
  TAxle* Axle = nullptr;
  TSimInfo Info{};
  explicit TEngineRig(bool WithAxle = false) {
    Engine = new TFuelEngine(&Root);
    Engine->SetParent(&Root);
    Tank = new TTank(&Root);
    Tank->MaxVolume = 0.05f;
    Tank->SetParent(&Root);
    Engine->SetFuelTank(Tank);
    if (WithAxle) {
      Axle = new TAxle(&Root);
      Axle->SetParent(Engine);
    }
    // Rate is the inverse of DT, 1 / 0.01 = 100. The links between engine, tank and axle are
    // already made when the two StartSimulation calls run.
    Info.DT = 0.01f;
    Info.Rate = 100;
    Tank->StartSimulation(Info);
    Engine->StartSimulation(Info);
  }
  // Load torque on the shaft: −K·ShaftSpeed.
  void Run(double Seconds, double K = 0) {
    // Adding 0.5 rounds to the nearest whole number of passes, so Run(0.02) makes two at a DT of
    // 0.01 and Run(5) makes one at a DT of 5. The load is set between PreSimulate and Simulate,
    // from the shaft speed the previous pass left.
    for (int i = 0; i < static_cast<int>(Seconds / Info.DT + 0.5); ++i) {
      Engine->PreSimulate();
      if (Axle) Axle->LoadTorque = static_cast<float>(-K * Axle->ShaftSpeed);
      Info.Time += Info.DT;
      Engine->Simulate(Info);
    }
  }
};

}  // namespace

TEST(FuelEngine, DerivedValuesAndDefaults) {
  TFuelEngine e(nullptr);
  // Power is torque times 2π·rpm/60, so 10 kW at 2000 rpm gives about 47.7 N·m.
  EXPECT_NEAR(e.MaxTorque(), 60000.0 * 10 / (kTwoPi * 2000), 1e-3);
  EXPECT_NEAR(e.InternalResistance(), 0.3, 1e-6);
  // A zero maximum current must give zero resistance and not an infinite value.
  e.SetMaxCurrent(0);
  EXPECT_FLOAT_EQ(e.InternalResistance(), 0);
  EXPECT_EQ(e.RenderFlags(), rfManaged);
}

TEST(FuelEngine, StarterEngagesOnlyWithContactAndThrottleNotAboveClutchBand) {
  struct Case {
    bool Contact;
    float Throttle;
    bool Engaged;
  };
  // The throttle is compared with its sign: −0.2 still lets the starter engage while +0.2 does
  // not. MinThrottle is opened to −1 in the loop so that −0.2 is not limited away.
  const Case cases[] = {{false, 0, false}, {true, 0, true}, {true, 0.2f, false}, {true, -0.2f, true}};
  for (const Case& c : cases) {
    TFuelEngine e(nullptr);
    e.MinThrottle = -1;
    e.SetThrottle(c.Throttle);
    e.SetContact(c.Contact);
    e.SetStarter(true);
    EXPECT_EQ((e.State() & esStarter) != 0, c.Engaged) << c.Contact << " " << c.Throttle;
  }
}

TEST(FuelEngine, ThrottleLimitsGearAndTargetSpeed) {
  TFuelEngine e(nullptr);
  e.MinThrottle = -0.5f;
  struct Case {
    float In, Throttle, Gear, Target;
  };
  // Without a propeller shaft the target is idle + (max − idle)·|t|.
  const Case cases[] = {{0.5f, 0.5f, 1, 1100}, {2, 1, 1, 2000}, {-1, -0.5f, -1, 1100}, {0, 0, 1, 200}};
  for (const Case& c : cases) {
    e.SetThrottle(c.In);
    EXPECT_FLOAT_EQ(e.Throttle(), c.Throttle);
    EXPECT_FLOAT_EQ(e.GearDirection(), c.Gear);
    EXPECT_NEAR(e.TargetRPM(), c.Target, 1e-3);
  }
  // The increase is limited to 2.5 and is a fraction of the idle speed. The last case left the
  // throttle at 0, so the target is 200·(1 + 2.5) = 700.
  e.SetIdleIncrease(10);
  EXPECT_FLOAT_EQ(e.IdleIncrease(), 2.5f);
  EXPECT_NEAR(e.TargetRPM(), 700, 1e-3);
}

TEST(FuelEngine, StartsOnItsStarterAndSettlesAtTheEndOfTheSlipBand) {
  TEngineRig rig;
  TFuelEngine& e = *rig.Engine;
  e.StartEngine(0.5f);
  rig.Run(20);
  ASSERT_TRUE(e.Running());
  EXPECT_EQ(e.State() & esStarter, 0);
  // Free shaft: it settles where the curve falls to zero, the slip band
  // above the target: 1100·(1 + 0.2) rpm.
  EXPECT_NEAR(e.RPM(), 1320, 2);
  EXPECT_NEAR(e.TargetRPM(), 1100, 1e-3);
  // Nothing loads the shaft, so a steady speed means almost no torque: the limit is 5 % of about
  // 47.7 N·m, or 2.4 N·m.
  EXPECT_LT(std::fabs(e.EngineTorque()), 0.05 * e.MaxTorque());
}

TEST(FuelEngine, EngineStopsWithoutFuelAndBrakesToRest) {
  TEngineRig rig;
  TFuelEngine& e = *rig.Engine;
  e.StartEngine(0.3f);
  rig.Run(5);
  ASSERT_TRUE(e.Running());
  // The request exceeds the 0.05 m³ in the tank and so empties it. Two passes must be enough for
  // the engine to notice.
  rig.Tank->RemoveFluid(1);
  rig.Run(0.02);
  EXPECT_FALSE(e.Running());
  rig.Run(30);
  EXPECT_FLOAT_EQ(e.RPM(), 0);
  // Ten time constants leave a factor of e^−10, about 4.5e-5, which is under the 1e-4 allowed
  // here.
  EXPECT_LT(e.OilPressure(), 1e-4 * 750000);  // 30 s at a 3 s time constant
  EXPECT_FLOAT_EQ(e.CoolingFlow(), 0);
}

TEST(FuelEngine, WithoutTankTheEngineNeverRuns) {
  TEngineRig rig;
  // Only the link is cut; the full tank stays in the rig under Root. The engine must therefore
  // draw through its link and not search the frames for a tank.
  rig.Engine->SetFuelTank(nullptr);
  rig.Engine->StartEngine(0);
  rig.Run(10);
  EXPECT_FALSE(rig.Engine->Running());
  EXPECT_GT(rig.Engine->RPM(), 0);  // the starter still cranks
}

TEST(FuelEngine, FuelBurnAtHeldPowerMatchesEnergyBalance) {
  // A linear load holds the shaft below the target, at full torque.
  TEngineRig rig(true);
  TFuelEngine& e = *rig.Engine;
  e.StartEngine(1);
  // This first run lets speed and torque settle. The power is read once after it and taken as
  // constant over the measured minute that follows.
  rig.Run(30, 1.0);
  ASSERT_TRUE(e.Running());
  const double omegaEngine = kTwoPi * e.RPM() / 60;
  const double shaftPower = omegaEngine * e.EngineTorque();  // W
  // Keeps the relative tolerance below meaningful: with almost no power, both sides would be near
  // zero.
  ASSERT_GT(shaftPower, 1000);
  const double before = rig.Tank->Volume();
  rig.Run(60, 1.0);
  // The volume drop is in m³ over one minute: times 1000 gives litres, times 60 gives litres per
  // hour. At 5 kW on the shaft, the balance below would expect 5 / 0.6 · 0.25 = 2.08 l/h.
  const double litresPerHour = (before - rig.Tank->Volume()) * 1000 * 60;
  // 0.25 l per kWh of fuel energy, fuel energy = shaft power / efficiency.
  const double expected = shaftPower / 1000 / 0.6 * 0.25;
  EXPECT_NEAR(litresPerHour, expected, 0.05 * expected);
}

TEST(FuelEngine, EngagedShaftDrivesTheAxleAndReverseTurnsItBack) {
  TEngineRig rig(true);
  TFuelEngine& e = *rig.Engine;
  // Must precede the −0.5 throttle further down, which would otherwise depend on the default lower
  // limit.
  e.MinThrottle = -1;
  e.StartEngine(0.5f);
  rig.Run(10, 0.5);
  EXPECT_NEAR(rig.Axle->ShaftSpeed, e.ShaftOmega(), 1e-4);
  EXPECT_GT(rig.Axle->ShaftSpeed, 0);
  // The axle's sense and the gear are reversed together, so the two signs cancel and the axle
  // again equals ShaftOmega. Two passes are enough to show it.
  rig.Axle->SetDir(-1);
  e.SetThrottle(-0.5f);
  rig.Run(0.02, 0.5);
  EXPECT_NEAR(rig.Axle->ShaftSpeed, e.ShaftOmega(), 1e-3);  // (−1)·(−1)
  e.SetClutch(true);  // outside the clutch band: ignored
  EXPECT_FALSE(e.Declutched());
}

TEST(FuelEngine, CoolantApproachesItsTopWithoutOvershootOnLongSteps) {
  TEngineRig rig;
  TFuelEngine& e = *rig.Engine;
  e.TimeConstIncrease = 0.01f;  // a step far above the time constant
  EXPECT_NEAR(e.CoolingTemp(), 20, 1e-3);
  e.StartEngine(1);
  rig.Run(20);
  ASSERT_TRUE(e.Running());
  EXPECT_LE(e.CoolingTemp(), 90.0f);
  EXPECT_GT(e.CoolingTemp(), 20.0f);
  for (int i = 0; i < 5; ++i) {
    // Run(5) now makes a single pass, 500 time constants long. A plain explicit step would
    // multiply the remaining difference by 1 − 500 and shoot far past the top temperature.
    rig.Info.DT = 5;
    rig.Run(5);
    EXPECT_LE(e.CoolingTemp(), 90.0f);
    EXPECT_TRUE(std::isfinite(e.CoolingTemp()));
  }
}

TEST(FuelEngine, CoolingFlowSteadyOrPulsingAndGeneratorVoltage) {
  TEngineRig rig;
  TFuelEngine& e = *rig.Engine;
  e.StartEngine(0.5f);
  rig.Run(20);
  ASSERT_TRUE(e.Running());
  const double we = kTwoPi * e.RPM() / 60, wm = kTwoPi * 2000 / 60;
  // Pressure is proportional to engine speed and reaches 25000 at 2000 rpm. At the settled 1320
  // rpm that is about 16500, and a flow of about 0.033.
  EXPECT_NEAR(e.WaterPressure(), we * 25000 / wm, 1);
  EXPECT_NEAR(e.CoolingFlow(), e.WaterPressure() / 500000, 1e-6);
  // 1100 rpm is above 800 rpm: the generator gives its top voltage.
  EXPECT_FLOAT_EQ(e.GeneratorVoltage(), 14);
  e.OmegaMax_kw = 4;
  // The start values are deliberately crossed: the first sample, well between 0 and 1, can replace
  // both. Sampling after every pass for 2 s catches the extremes.
  double lo = 1, hi = 0;
  for (int i = 0; i < 200; ++i) {
    rig.Run(0.01);
    lo = std::min<double>(lo, e.CoolingFlow());
    hi = std::max<double>(hi, e.CoolingFlow());
  }
  // The pulses must really stop at zero in between and peak above one and a half times the steady
  // flow; a small ripple around the mean would fail both checks.
  EXPECT_FLOAT_EQ(lo, 0);
  EXPECT_GT(hi, 1.5 * e.WaterPressure() / 500000);
}

TEST(FuelEngine, ZeroedFileValuesGiveNoNonNumbers) {
  TEngineRig rig(true);
  TFuelEngine& e = *rig.Engine;
  // Several of these are natural divisors: maximum speed in the torque formula, efficiency in the
  // fuel balance. A single infinity or NaN from them would spread into the shaft, temperature and
  // tank values.
  e.MaxRPM = 0;
  e.InertiaEngine = 0;
  e.Efficiency = 0;
  e.GearRatio = 0;
  e.SlipMotor = 0;
  e.R_kw = 0;
  e.TimeConstIncrease = 0;
  e.MaxPower = 0;
  e.CanClutch = 1;
  e.MinThrottle = 1;
  // The rig has already started the engine with its defaults, so it is started again with the
  // zeroed values in place.
  e.StartSimulation(rig.Info);
  e.StartEngine(1);
  e.SetThrottle(1);
  rig.Run(2, 1);
  for (float v : {e.RPM(), e.ShaftOmega(), e.EngineTorque(), e.FuelPower(), e.CoolingTemp(), e.CoolingFlow(),
                  e.TargetRPM(), e.MaxTorque(), rig.Axle->ShaftSpeed, rig.Tank->Volume()})
    EXPECT_TRUE(std::isfinite(v));
}

TEST(FuelEngine, SecondAxleIsRefused) {
  TEngineRig rig(true);
  auto* second = new TAxle(&rig.Root);
  // A try block is used instead of EXPECT_THROW because the message is checked as well.
  try {
    second->SetParent(rig.Engine);
    FAIL() << "no error";
  } catch (const ED3DFrameError& err) {
    EXPECT_STREQ(err.what(), "TFuelEngine.InsertFrame: The FuelEngine already has a TAxle child object.");
  }
  // The refused insertion must leave the first axle linked.
  EXPECT_EQ(rig.Engine->Axle(), rig.Axle);
}

TEST(Lever, ShowsTheThrottleAcrossItsAngleRange) {
  TFuelEngine e(nullptr);
  e.MinThrottle = -1;
  TLever lever(nullptr);
  lever.SetRyMin(-0.5);
  lever.SetRyMax(0.7);
  lever.SetFuelEngine(&e);
  EXPECT_EQ(e.LeverCount(), 1);
  struct Case {
    float Throttle;
    double Ry;
  };
  // Position = ((t − min)/(1 − min) − 0.5)·2 = t here.
  const Case cases[] = {{-1, -0.5}, {1, 0.7}, {0, 0.1}, {0.5, 0.4}};
  for (const Case& c : cases) {
    // Setting the throttle alone moves the lever; no simulation pass is involved.
    e.SetThrottle(c.Throttle);
    EXPECT_NEAR(lever.Ry(), c.Ry, 1e-6) << c.Throttle;
  }
}

TEST(Lever, RelinkingLeavesTheEngineAndAGoneEngineUnlinks) {
  TLever lever(nullptr);
  lever.SetRyMin(0);
  lever.SetRyMax(1);
  {
    TFuelEngine e(nullptr);
    lever.SetFuelEngine(&e);
    TD3DFrame bucket(nullptr);
    // A lever follows one thing at a time: linking a bucket drops the engine, and the engine's
    // lever count must fall with it.
    lever.SetJetBucket(&bucket);
    EXPECT_EQ(lever.FuelEngine(), nullptr);
    EXPECT_EQ(e.LeverCount(), 0);
    e.SetThrottle(1);
    EXPECT_NEAR(lever.Ry(), 0, 1e-9);  // no longer moved by the engine
    lever.SetJetBucket(nullptr);
    // Linked again so that the engine is destroyed at the closing brace while the lever still
    // refers to it. The bucket was unlinked beforehand, so only the engine's going is tested.
    lever.SetFuelEngine(&e);
  }
  EXPECT_EQ(lever.FuelEngine(), nullptr);
}

TEST(ScrewFrame, EngineDrivesThePropellerToASteadySpeedAtItsLoad) {
  TEngineRig rig;
  auto* screw = new TScrewFrame(&rig.Root);
  screw->SetParent(rig.Engine);
  ASSERT_EQ(rig.Engine->Axle(), screw);
  // The rig started its tank and engine before this screw existed, so the screw is started here.
  screw->StartSimulation(rig.Info);
  rig.Engine->StartEngine(0);
  TScrewFlow flow;
  flow.Depth = 0.5;
  // The loop covers 30 s, the first 5 s at idle throttle. Step runs between PreSimulate and the
  // engine's Simulate, so the engine works against the load the propeller has just produced.
  for (int i = 0; i < 3000; ++i) {
    if (i == 500) rig.Engine->SetThrottle(1);
    rig.Engine->PreSimulate();
    screw->PreSimulate();
    screw->Step(flow, rig.Info.DT);
    rig.Info.Time += rig.Info.DT;
    rig.Engine->Simulate(rig.Info);
  }
  ASSERT_TRUE(rig.Engine->Running());
  EXPECT_GT(screw->ShaftSpeed, 0);
  // Steady: the propeller's torque through the gear balances the engine's.
  EXPECT_NEAR(-screw->LoadTorque * 0.6, rig.Engine->EngineTorque(), 0.02 * rig.Engine->MaxTorque());
  EXPECT_LT(screw->InducedVelocity(), 0);  // the wash goes aft
  EXPECT_FALSE(screw->OutOfWater);
  // A propeller lifted out of the water stops its engine.
  flow.Depth = -1;
  // One pass has to be enough, in the same order as in the loop: Step finds the propeller above
  // the surface, then Simulate stops the engine.
  rig.Engine->PreSimulate();
  screw->PreSimulate();
  screw->Step(flow, rig.Info.DT);
  rig.Engine->Simulate(rig.Info);
  EXPECT_TRUE(screw->OutOfWater);
  EXPECT_FALSE(rig.Engine->Running());
}

// The engine defaults on a propeller in still water: the shaft settles at
// the same speed whether a pass is 0.02 s long or half a second.
TEST(ScrewFrame, TheShaftSettlesAtTheSameSpeedAtLongSteps) {
  double reference = 0;
  // The smallest step must come first, since its final speed is the reference for the others.
  for (const float dt : {0.02f, 0.1f, 0.3f, 0.5f}) {
    TEngineRig rig;
    auto* screw = new TScrewFrame(&rig.Root);
    screw->SetParent(rig.Engine);
    rig.Info.DT = dt;
    rig.Info.Rate = 1 / dt;
    screw->StartSimulation(rig.Info);
    rig.Engine->StartEngine(0);
    TScrewFlow flow;
    flow.Depth = 0.5;
    double highest = 0;
    // Covers 60 s at whichever step: 3000, 600, 200 or 120 passes. Rounding matters because a
    // quotient such as 60 / 0.3 may come out just below a whole number. Full throttle likewise
    // comes after about 10 s, at pass 500, 100, 33 or 20.
    const int steps = static_cast<int>(std::lround(60 / dt));
    for (int i = 0; i < steps; ++i) {
      if (i == static_cast<int>(std::lround(10 / dt))) rig.Engine->SetThrottle(1);
      rig.Engine->PreSimulate();
      screw->PreSimulate();
      screw->Step(flow, rig.Info.DT);
      rig.Info.Time += rig.Info.DT;
      rig.Engine->Simulate(rig.Info);
      // The largest speed in either direction is kept because an instability could swing wildly
      // and still end near the right speed.
      highest = std::max(highest, std::fabs(static_cast<double>(screw->ShaftSpeed)));
    }
    ASSERT_TRUE(rig.Engine->Running()) << dt;
    const double speed = screw->ShaftSpeed;
    if (dt == 0.02f) reference = speed;
    ASSERT_GT(reference, 0);
    EXPECT_NEAR(speed, reference, 0.02 * reference) << dt << " s steps";
    // It never ran away on the way.
    EXPECT_LT(highest, 1.5 * reference) << dt << " s steps";
  }
}

TEST(BowScrew, LoadCountedOncePerSwitchOn) {
  TElectricCircuit circuit;
  TBowScrew t(nullptr);
  t.Circuit = &circuit;
  t.SetPower(1);
  t.SetPower(-0.5f);  // still on: no second load
  EXPECT_FLOAT_EQ(circuit.Load(), 400);
  t.SetPower(0);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  // Switching off twice must not take the load off twice, which would leave the circuit at −400.
  t.SetPower(0);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  TBowScrew loose(nullptr);
  loose.SetPower(1);  // no circuit: runs without a load
  EXPECT_TRUE(loose.On());
}

TEST(BowScrew, ForceFadesWithSpeedAndVanishesAtTheThreshold) {
  TBowScrew t(nullptr);
  t.SetPower(-1);
  struct Case {
    double V, Force;
  };
  // The force is 200·(1 − V²) with the sign of the power: at 0.5 that is 200·0.75 = 150, at 0.9 it
  // is 200·0.19 = 38. From 1 upwards it is cut to zero; the formula alone would change sign and
  // push the other way.
  const Case cases[] = {{0, -200}, {0.5, -150}, {0.9, -38}, {1.0, 0}, {3, 0}};
  for (const Case& c : cases) EXPECT_NEAR(t.LateralForce(c.V), c.Force, 1e-6) << c.V;
  t.SetPower(0);
  EXPECT_EQ(t.LateralForce(0), 0);
}

TEST(ScrewUnit, TrimsAtOneRadianPerSecondAndTiltsUp) {
  TScrewUnit u(nullptr);
  u.SetRyMin(-0.2);
  u.SetRyMax(1.2);
  u.SetRyMaxTrim(0.4f);
  EXPECT_FLOAT_EQ(u.TrimTarget(), 0.2f);
  u.SetTrim(5);
  EXPECT_FLOAT_EQ(u.TrimTarget(), 0.4f);
  TSimInfo info{};
  info.DT = 0.1f;
  // From below the trim position is reached at once: −0.2 + 0.4.
  u.Simulate(info);
  EXPECT_NEAR(u.Ry(), 0.2, 1e-6);
  u.TiltUp = true;
  // Five passes of 0.1 s at 1 rad/s add 0.5 to the 0.2 reached before. The next ten would lead to
  // 1.7 but stop at RyMax.
  for (int i = 0; i < 5; ++i) u.Simulate(info);
  EXPECT_NEAR(u.Ry(), 0.7, 1e-5);
  for (int i = 0; i < 10; ++i) u.Simulate(info);
  EXPECT_NEAR(u.Ry(), 1.2, 1e-6);
  u.TiltUp = false;
  // Only the way up to the trim position is immediate; coming down from above is limited to 0.1
  // rad per pass.
  u.Simulate(info);
  EXPECT_NEAR(u.Ry(), 1.1, 1e-5);
}

TEST(ScrewUnit, OneEngineOnly) {
  TScrewUnit u(nullptr);
  auto* e1 = new TFuelEngine(&u);
  e1->SetParent(&u);
  auto* e2 = new TFuelEngine(&u);
  EXPECT_THROW(e2->SetParent(&u), ED3DFrameError);
  EXPECT_EQ(u.Engine(), e1);
}

TEST(Rudder, HelmWithinItsRangeAndOneBlade) {
  TRudder r(nullptr);
  r.SetRzMin(-0.5);
  r.SetRzMax(0.6);
  struct Case {
    float In, Out;
  };
  for (const Case& c : {Case{0.2f, 0.2f}, Case{0.9f, 0.6f}, Case{-2, -0.5f}}) {
    // The limited angle reaches the frame's Rz at once, without a simulation pass.
    r.SetTargetAngle(c.In);
    EXPECT_FLOAT_EQ(r.TargetAngle(), c.Out);
    EXPECT_FLOAT_EQ(static_cast<float>(r.Rz()), c.Out);
  }
  auto* blade = new TRudderFoil(&r);
  blade->SetParent(&r);
  auto* second = new TRudderFoil(&r);
  try {
    second->SetParent(&r);
    ADD_FAILURE();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TRudder.InsertFrame: The rudder already has a TRudderFoil child object.");
  }
  EXPECT_EQ(r.Foil(), blade);
}

TEST(PartContainer, SortsMotorPartsAndRefusesASecondTankOrThruster) {
  TBoatFrames parts(nullptr);
  auto* tank = new TTank(&parts);
  tank->SetParent(&parts);
  EXPECT_EQ(parts.Tank(), tank);
  auto* tank2 = new TTank(&parts);
  try {
    tank2->SetParent(&parts);
    ADD_FAILURE();
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TBoatFrames.InsertFrame: The boat already has a TTank child object.");
  }
  EXPECT_EQ(parts.Tank(), tank);
  auto* thruster = new TBowScrew(&parts);
  thruster->SetParent(&parts);
  EXPECT_EQ(parts.BowThruster(), thruster);
  EXPECT_EQ(thruster->Circuit, &parts.Circuit());
  // Two drives: their engines join the circuit and get their state bits.
  TFuelEngine* engines[2];
  for (TFuelEngine*& e : engines) {
    auto* unit = new TScrewUnit(&parts);
    // The range has to admit the steering angle of 0.3 used further down, just as MinThrottle has
    // to admit the negative throttles.
    unit->SetRzMin(-0.4);
    unit->SetRzMax(0.4);
    unit->SetParent(&parts);
    e = new TFuelEngine(&parts);
    e->MinThrottle = -1;
    e->SetParent(unit);
  }
  ASSERT_EQ(parts.GetPropulsionUnitCount(), 2);
  EXPECT_EQ(parts.Circuit().EngineCount(), 2);
  EXPECT_EQ(engines[0]->NetFlag, 0x4000u);
  EXPECT_EQ(engines[1]->NetFlag, 0x8000u);
  EXPECT_EQ(parts.GetEngine(1), engines[1]);
  EXPECT_EQ(parts.GetEngine(2), nullptr);
  // The difference input moves the two throttles apart; the sum both.
  parts.Controller(12).Input(-0.2f);  // reversed: +0.2
  EXPECT_FLOAT_EQ(engines[0]->Throttle(), -0.2f);
  EXPECT_FLOAT_EQ(engines[1]->Throttle(), 0.2f);
  // The sum input is reversed as well: −0.1 adds 0.1 to both throttles and keeps their difference
  // of 0.4, taking −0.2 and 0.2 to −0.1 and 0.3.
  parts.Controller(13).Input(-0.1f);
  EXPECT_FLOAT_EQ(engines[0]->Throttle(), -0.1f);
  EXPECT_FLOAT_EQ(engines[1]->Throttle(), 0.3f);
  // The drives steer and tilt.
  parts.SetSteering(0.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(parts.GetPropulsionUnit(1)->Rz()), 0.3f);
  parts.SetScrewDir2(true);
  EXPECT_FALSE(static_cast<TScrewUnit*>(parts.GetPropulsionUnit(0))->TiltUp);
  EXPECT_TRUE(static_cast<TScrewUnit*>(parts.GetPropulsionUnit(1))->TiltUp);
  // A drive that goes takes its engine off the circuit.
  delete parts.GetPropulsionUnit(0);
  EXPECT_EQ(parts.GetPropulsionUnitCount(), 1);
  EXPECT_EQ(parts.Circuit().EngineCount(), 1);
  // State bits follow the position in the list, so the remaining engine moves up and takes over
  // the first bit. A bit remembered from before would be stale.
  EXPECT_EQ(engines[1]->NetFlag, 0x4000u);
  delete thruster;
  EXPECT_EQ(parts.BowThruster(), nullptr);
  delete tank;
  EXPECT_EQ(parts.Tank(), nullptr);
}

TEST(FuelEngine, StarterLoadsTheCircuitWhileEngagedAndAGoneTankIsForgotten) {
  TEngineRig rig;
  TElectricCircuit circuit;
  rig.Engine->Circuit = &circuit;
  rig.Engine->StartEngine(0);
  EXPECT_FLOAT_EQ(circuit.Load(), TFuelEngine::kStarterLoad);
  rig.Run(2);
  ASSERT_TRUE(rig.Engine->Running());
  EXPECT_FLOAT_EQ(circuit.Load(), 0);  // released once it runs
  // Switching the contact off and on stops the running engine so that the starter can engage
  // again. Cutting the contact must then release the starter and its load.
  rig.Engine->SetContact(false);
  rig.Engine->SetContact(true);
  rig.Engine->SetStarter(true);
  rig.Engine->SetContact(false);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  // The circuit is declared after the rig and so is destroyed before it; the engine must not keep
  // a pointer to it.
  rig.Engine->Circuit = nullptr;
  delete rig.Tank;
  EXPECT_EQ(rig.Engine->FuelTank(), nullptr);
  rig.Run(0.1);  // no tank: nothing to read from
}

TEST(ScrewFrame, OneScrewVisualOnly) {
  TScrewFrame f(nullptr);
  auto* s1 = new TScrew(&f);
  s1->SetParent(&f);
  auto* s2 = new TScrew(&f);
  EXPECT_THROW(s2->SetParent(&f), ED3DFrameError);
  EXPECT_EQ(f.Screw(), s1);
  // Zero blades are raised to one, the smallest count accepted.
  f.SetNrBlades(0);
  EXPECT_EQ(f.NrBlades(), 1);
}
