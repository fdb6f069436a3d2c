// Electrics: the circuit's current and voltage against Ohm's law on its
// three resistances, the battery's charge kept between empty and full, and
// the lights' load and dimming.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/electrics.h"
#include "boat/fuel_engines.h"

namespace {

TSimInfo Step(float DT) {
  TSimInfo info{};
  info.DT = DT;
  info.Rate = 1 / DT;
  return info;
}

struct TCircuitRig {
  // An engine whose alternator gives Volts at any speed, or nothing.
  explicit TCircuitRig(float Volts = 0) {
    if (Volts > 0) {
      Engine.MinGeneratorVoltage = Engine.MaxGeneratorVoltage = Volts;
      Engine.RPMMinGeneratorVoltage = Engine.RPMMaxGeneratorVoltage = 0;
      Engine.Simulate(Step(0.02f));
    }
    Circuit.AddEngine(&Engine);
    Circuit.SetBattery(&Battery);
    Battery.StartSimulation(Step(0.02f));
    Battery.Simulate(Step(0.02f));
  }
  TFuelEngine Engine{nullptr};
  TBattery Battery{nullptr};
  TElectricCircuit Circuit;
};

}  // namespace

TEST(Electrics, AlternatorOffTheBatteryFeedsTheLoadByOhmsLaw) {
  TCircuitRig rig;
  ASSERT_EQ(rig.Engine.GeneratorVoltage(), 0);
  const double emf = 14 * std::sin(std::numbers::pi / 2 * 0.8);
  EXPECT_NEAR(rig.Battery.EMF(), emf, 1e-4);
  EXPECT_NEAR(emf, 13.31, 0.01);
  struct Case {
    float Load, Line;
  };
  for (const Case& c : {Case{0, 0}, Case{25, 0}, Case{400, 0.05f}}) {
    rig.Circuit.AddLoad(c.Load);
    rig.Circuit.LineResistance = c.Line;
    rig.Battery.SetCharge(0.8f * rig.Battery.MaxCharge);
    rig.Battery.Simulate(Step(0.02f));
    const double rload = 12.0 * 12.0 / (c.Load + 0.1), ri = 12.0 / 40;
    rig.Circuit.Simulate(Step(0.02f));
    const double i = emf / (rload + ri + c.Line);
    EXPECT_NEAR(rig.Circuit.Current(), i, 1e-4 * i) << c.Load;
    EXPECT_NEAR(rig.Circuit.Voltage(), emf - (ri + c.Line) * i, 1e-4) << c.Load;
    // The energy drawn over the step: EMF × current × dt.
    EXPECT_NEAR(rig.Battery.Charge(), 0.8 * rig.Battery.MaxCharge - 0.02 * i * emf, 0.5) << c.Load;
    rig.Circuit.AddLoad(-c.Load);
  }
  EXPECT_NEAR(12.0 * 12.0 / 0.1, 1440, 1e-9);
}

TEST(Electrics, ADischargeNeverCrossesEmpty) {
  TCircuitRig rig;
  rig.Circuit.AddLoad(500);
  // A step long enough to draw more than is left.
  rig.Battery.SetCharge(0.05f * rig.Battery.MaxCharge);
  for (int i = 0; i < 5; ++i) {
    rig.Battery.Simulate(Step(1e5f));
    rig.Circuit.Simulate(Step(1e5f));
    ASSERT_GE(rig.Battery.Charge(), 0) << i;
  }
  EXPECT_EQ(rig.Battery.Charge(), 0);
  EXPECT_EQ(rig.Battery.EMF(), 0);
  EXPECT_EQ(rig.Circuit.Voltage(), 0);
}

TEST(Electrics, ChargingStopsAtCapacity) {
  struct Case {
    float MaxCurrent;
  };
  // MaxCurrent 0 leaves the battery without internal resistance: its charge
  // voltage never rises above its EMF, and only the capacity stops it.
  for (const Case& c : {Case{0}, Case{40}}) {
    TCircuitRig rig(15);
    ASSERT_EQ(rig.Engine.GeneratorVoltage(), 15);
    rig.Battery.SetMaxCurrent(c.MaxCurrent);
    EXPECT_EQ(rig.Battery.InternalResistance(), c.MaxCurrent == 0 ? 0 : 0.3f);
    rig.Battery.SetCharge(0.999f * rig.Battery.MaxCharge);
    for (int i = 0; i < 2000; ++i) {
      rig.Battery.Simulate(Step(0.5f));
      rig.Circuit.Simulate(Step(0.5f));
      ASSERT_LE(rig.Battery.Charge(), rig.Battery.MaxCharge) << i;
    }
    EXPECT_NEAR(rig.Battery.Charge(), rig.Battery.MaxCharge, 1e-3 * rig.Battery.MaxCharge) << c.MaxCurrent;
    EXPECT_NEAR(rig.Battery.EMF(), 14, 0.01);
    // The charging current stays within its limit.
    EXPECT_LE(rig.Battery.ChargeCurrent(), rig.Battery.MaxChargingCurrent);
  }
  // A battery without capacity has no voltage and no charge.
  TCircuitRig rig(15);
  rig.Battery.MaxCharge = 0;
  rig.Battery.SetCharge(10);
  rig.Battery.Simulate(Step(0.02f));
  rig.Circuit.Simulate(Step(0.02f));
  EXPECT_EQ(rig.Battery.Charge(), 0);
  EXPECT_EQ(rig.Battery.EMF(), 0);
  EXPECT_TRUE(std::isfinite(rig.Circuit.Voltage()));
}

TEST(Electrics, LightsAddTheirLoadOnceAndDimWithTheVoltage) {
  TElectricCircuit circuit;
  TElectricLight light(nullptr);
  light.P_Light = 25;
  light.SetCircuit(&circuit);
  light.SetLightOn(true);
  light.SetLightOn(true);
  EXPECT_FLOAT_EQ(circuit.Load(), 25);
  light.SetLightOn(false);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  // A light already on when it joins counts then, and leaving takes it off.
  TElectricLight on(nullptr);
  on.P_Light = 10;
  on.SetLightOn(true);
  on.SetCircuit(&circuit);
  EXPECT_FLOAT_EQ(circuit.Load(), 10);
  on.SetLightOn(false);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  on.SetLightOn(true);
  on.SetCircuit(nullptr);
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  // 10.8 V on a 12 V circuit: intensity 0.9; without a circuit 1.
  TCircuitRig rig;
  rig.Battery.MaxVoltage = 10.8f / std::sin(std::numbers::pi_v<float> / 2 * 0.8f);
  rig.Battery.SetCharge(0.8f * rig.Battery.MaxCharge);
  rig.Circuit.Simulate(Step(0.02f));
  light.SetCircuit(&rig.Circuit);
  light.Simulate(Step(0.02f));
  EXPECT_NEAR(light.Intensity(), rig.Circuit.Voltage() / 12, 1e-5);
  EXPECT_NEAR(light.Intensity(), 0.9, 1e-3);
  on.Simulate(Step(0.02f));
  EXPECT_EQ(on.Intensity(), 1);
}
