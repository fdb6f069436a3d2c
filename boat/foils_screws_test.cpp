// The foil coefficient model and the propeller's blade elements, checked
// against lift-line and momentum-theory figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/foil_coefficients.h"
#include "boat/screw_blades.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRho = 1011;

double Slope(double AR) { return 5.6 / (5.6 / (kPi * AR) + 1); }

}  // namespace

TEST(FoilCoefficients, FlatSectionLiftsLinearlyUpToStall) {
  for (double ar : {2.0, 6.0, 10.0}) {
    SCOPED_TRACE(ar);
    const double s = Slope(ar), stall = 0.8 / s;
    EXPECT_NEAR(FoilStallAngle(ar, 0), stall, 1e-3 * stall);
    for (double f : {0.1, 0.5, 0.99}) {
      const double a = f * stall;
      EXPECT_NEAR(FoilCoefficients(ar, 0, a, false, 0.01, 0.1).Cl, s * a, 1e-3 * s * a);
      EXPECT_NEAR(FoilCoefficients(ar, 0, -a, false, 0.01, 0.1).Cl, -s * a, 1e-3 * s * a);
    }
    // Past stall the lift no longer grows with the angle.
    EXPECT_LT(FoilCoefficients(ar, 0, 1.2 * stall, false, 0.01, 0.1).Cl, 0.8f);
  }
}

TEST(FoilCoefficients, NoStepsBetweenAngleBands) {
  const double ar = 6, c = 0.1;
  const TFoilSection s(ar, c, 0.01);
  for (double edge : {s.AlphaS, kPi / 4, kPi / 2, 3 * kPi / 4, s.AlphaR, 3.081592559814453}) {
    SCOPED_TRACE(edge);
    const TFoilCoefficients lo = FoilCoefficients(ar, c, edge - 1e-7, false, 0.01, 0.1);
    const TFoilCoefficients hi = FoilCoefficients(ar, c, edge + 1e-7, false, 0.01, 0.1);
    EXPECT_NEAR(lo.Cl, hi.Cl, 2e-3);
    EXPECT_NEAR(lo.Cd, hi.Cd, 2e-3);
  }
  EXPECT_NEAR(FoilCoefficients(ar, c, kPi, false, 0.01, 0.1).Cl, 0, 1e-6);
}

// With the flow from behind a rigid section flies backwards as a wing,
// its force tilted off the normal to its chord; a cloth the flow parts
// from at its leech pushes square to its chord, with no more than its
// skin's drag edge on.
TEST(FoilCoefficients, AClothWithTheFlowFromBehindPushesSquareToItsChord) {
  const double ar = 6, c = 0.3, cd0 = 0.007, cl90 = 0.06;
  for (const double deg : {140.0, 155.0, 170.0}) {
    SCOPED_TRACE(deg);
    const double a = deg * kPi / 180;
    // The force along the chord, towards the leading edge positive.
    auto along = [a](const TFoilCoefficients& k) { return k.Cd * std::cos(a) - k.Cl * std::sin(a); };
    const TFoilCoefficients cloth = FoilCoefficients(ar, c, a, false, cd0, cl90, true);
    const TFoilCoefficients rigid = FoilCoefficients(ar, c, a, false, cd0, cl90);
    const double normal = std::hypot(cloth.Cl, cloth.Cd);
    EXPECT_LT(std::fabs(along(cloth)), cl90 + cd0 + 1e-6) << "normal " << normal;
    // Near the reverse stall the rigid section's wing law tilts it most.
    if (deg == 155.0) EXPECT_GT(std::fabs(along(rigid)), 0.1);
  }
  const TFoilCoefficients edgeOn = FoilCoefficients(ar, c, kPi, false, cd0, cl90, true);
  EXPECT_NEAR(edgeOn.Cl, 0, 1e-6);
  EXPECT_NEAR(edgeOn.Cd, cd0, 1e-6);
  // Past its stall and ahead of 3π/4 a cloth takes the section's law.
  for (const double a : {1.0, 2.0}) {
    EXPECT_FLOAT_EQ(FoilCoefficients(ar, c, a, false, cd0, cl90, true).Cl, FoilCoefficients(ar, c, a, false, cd0, cl90).Cl);
    EXPECT_FLOAT_EQ(FoilCoefficients(ar, c, a, false, cd0, cl90, true).Cd, FoilCoefficients(ar, c, a, false, cd0, cl90).Cd);
  }
}

TEST(FoilCoefficients, OnlyAClothFlapsAndOnlyShortOfItsLuffAngle) {
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0, 0, false, 0.01, 0.1).Flapping, 0);
  // A cambered blade is no cloth.
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, 0.001, false, 0.01, 0.1).Flapping, 0);
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, 0.001, false, 0.01, 0.1, true, 0.3).Flapping, 1);
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, -0.05, false, 0.01, 0.1, true, 0.3).Flapping, 1);
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, 0.2, false, 0.01, 0.1, true, 0.3).Flapping, 0.5);
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, 0.3, false, 0.01, 0.1, true, 0.3).Flapping, 0);
  // The camber alone does not move the luff.
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.5, 0.3, false, 0.01, 0.1, true, 0.3).Flapping, 0);
  EXPECT_FLOAT_EQ(FoilCoefficients(6, 0.1, 0.5, false, 0.01, 0.1).ForwardFlow, 1);
  EXPECT_NEAR(FoilCoefficients(6, 0.1, kPi, false, 0.01, 0.1).ForwardFlow, 0, 1e-6);
}

namespace {

// Three blades, blade-area ratio 0.5, pitch ratio 1.0: at a third of the
// diameter tan(pitch) = P/(2π·D/3) = 3/(2π).
TScrewBlades TestScrew() {
  TScrewBlades b;
  b.Diameter = 0.2f;
  b.NrBlades = 3;
  b.AreaBlade = static_cast<float>(0.5 * kPi * 0.04 / 4 / 3);
  b.PitchHoek = static_cast<float>(std::atan(3 / (2 * kPi)));
  b.WheelEffect = 0;
  return b;
}

struct TCoefficients {
  double KT, KQ;
  int Cavitating;
};

// KT = T/(ρn²D⁴), KQ = Q/(ρn²D⁵) at advance ratio J = V/(nD), V the
// inflow speed.
TCoefficients At(double J, double Omega) {
  const TScrewBlades b = TestScrew();
  const double n = Omega / (2 * kPi), d = b.Diameter;
  TScrewFlow f;
  f.Depth = 3;
  f.Omega = Omega;
  f.Ux = -J * n * d;
  const TScrewLoad l = EvaluateScrew(b, f);
  return {l.Force[0] / (kRho * n * n * d * d * d * d), -l.Moment[0] / (kRho * n * n * d * d * d * d * d), l.Cavitating};
}

}  // namespace

TEST(ScrewBlades, ThrustAndTorqueFallWithAdvanceAndVanishAtThePitch) {
  // At low advance the elements are stalled (the blade angle is above the
  // section's 0.11 rad stall); from J = 0.75 on the flow is attached.
  double prevKT = 1e9, prevKQ = 1e9;
  for (double j = 0.75; j <= 0.9501; j += 0.05) {
    SCOPED_TRACE(j);
    const TCoefficients c = At(j, 100);
    EXPECT_EQ(c.Cavitating, 0);
    EXPECT_GT(c.KT, 0);
    EXPECT_LT(c.KT, prevKT);
    EXPECT_LT(c.KQ, prevKQ);
    prevKT = c.KT, prevKQ = c.KQ;
  }
  // Zero thrust where the inflow angle equals the pitch angle: J = (2π/3)·tan(pitch) = 1.
  EXPECT_GT(At(0.97, 100).KT, 0);
  EXPECT_LT(At(1.01, 100).KT, 0);
}

TEST(ScrewBlades, CoefficientsDoNotDependOnShaftSpeed) {
  for (double j : {0.0, 0.4, 0.8}) {
    const TCoefficients a = At(j, 30), b = At(j, 90);
    EXPECT_NEAR(a.KT, b.KT, 1e-9 + 1e-9 * std::fabs(b.KT)) << j;
    EXPECT_NEAR(a.KQ, b.KQ, 1e-9 + 1e-9 * std::fabs(b.KQ)) << j;
  }
}

TEST(ScrewBlades, HubAboveTheWaterMakesNoForce) {
  TScrewFlow f;
  f.Omega = 100;
  f.Depth = -0.11;  // more than half the 0.2 m diameter above
  const TScrewLoad l = EvaluateScrew(TestScrew(), f);
  EXPECT_TRUE(l.OutOfWater);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.Force[i], 0);
    EXPECT_EQ(l.Moment[i], 0);
  }
  f.Depth = 0.0;  // half in: lower blades work, the flag stays clear
  const TScrewLoad half = EvaluateScrew(TestScrew(), f);
  EXPECT_FALSE(half.OutOfWater);
  EXPECT_GT(half.Force[0], 0);
}

TEST(ScrewBlades, LowPressureAtSpeedCavitatesAndLosesThrust) {
  TScrewFlow f;
  f.Omega = 600;
  f.Depth = 0.15;
  const TScrewLoad l = EvaluateScrew(TestScrew(), f);
  EXPECT_GT(l.Cavitating, 0);
  TScrewFlow deep = f;
  deep.AirPressure = 1e7;
  EXPECT_EQ(EvaluateScrew(TestScrew(), deep).Cavitating, 0);
  EXPECT_LT(l.Force[0], EvaluateScrew(TestScrew(), deep).Force[0]);
  EXPECT_NEAR(WaterVapourPressure(285.16), 1468, 1e-9);
}

TEST(ScrewInflow, InductionFromThrustCoefficient) {
  const double d = 0.2, k = kRho * kPi / 8 * d * d;
  // CT = −1 exactly takes the second form: −0.5.
  EXPECT_NEAR(ScrewInduction(k * (1 + 1e-12), 1, d), -0.5, 1e-7);
  // CT = 3 ahead-moving (Ux < 0, thrust forward): 0.5·√4 − 0.5 = 0.5.
  EXPECT_NEAR(ScrewInduction(3 * k * 4, -2, d), 0.5, 1e-9);
}

TEST(ScrewInflow, StaticInducedVelocityIsTheMomentumValueWithoutAJump) {
  const double d = 0.2, t = 150;
  const double momentum = std::sqrt(t / (2 * kRho * kPi * d * d / 4));
  EXPECT_NEAR(ScrewInducedTarget(t, 0, d), -momentum, 1e-9);
  EXPECT_NEAR(ScrewInducedTarget(t, -0.001, d), -momentum, 0.002 * momentum);
  EXPECT_EQ(ScrewInducedTarget(t, 0, 0), 0);
}

TEST(ScrewInflow, SteadyStaticThrustStaysWithinTheActuatorDiscLimit) {
  const TScrewBlades b = TestScrew();
  const double area = kPi * b.Diameter * b.Diameter / 4;
  TScrewFlow f;
  f.Depth = 3;
  f.Omega = 150;
  TScrewLoad l;
  for (int i = 0; i < 400; ++i) {
    l = EvaluateScrew(b, f);
    f.InducedVelocity += 0.2 * (ScrewInducedTarget(l.Force[0], f.Ux, b.Diameter) - f.InducedVelocity);
    f.Swirl += 0.2 * (ScrewSwirlTarget(l.Moment[0], f.Ux, f.InducedVelocity, f.Omega, b.Diameter) - f.Swirl);
  }
  const double power = f.Omega * -l.Moment[0];
  ASSERT_GT(l.Force[0], 0);
  ASSERT_GT(power, 0);
  EXPECT_LE(l.Force[0], std::cbrt(2 * kRho * area * power * power));
}

// The screws of a twin-screw boat are mirror images, one right-handed and
// one left-handed: driven ahead or astern each at its own hand's speed,
// they give the same thrust, and torque and sideways walk of opposite
// sense, so that the pair walks nowhere.
TEST(ScrewBlades, ALeftHandedScrewIsTheMirrorImageOfARightHandedOne) {
  struct Case {
    double J, Omega;  // advance ratio and the right-handed screw's rad/s
    double Depth;     // of the hub, m; near the surface and fast they cavitate
  };
  for (const Case& c : {Case{0.0, 100, 0.2}, Case{0.5, 100, 0.2}, Case{0.9, 100, 0.2}, Case{0.0, -100, 0.2},
                        Case{-0.4, -100, 0.2}, Case{0.0, 400, 0.15}, Case{0.0, -400, 0.15}}) {
    SCOPED_TRACE(::testing::Message() << "J " << c.J << " omega " << c.Omega << " depth " << c.Depth);
    TScrewBlades right = TestScrew(), left = TestScrew();
    right.WheelEffect = left.WheelEffect = 0.08f;
    left.Dir = -1;
    TScrewFlow f;
    f.Depth = c.Depth;
    f.Ux = -c.J * std::fabs(c.Omega) / (2 * kPi) * right.Diameter;
    f.Omega = c.Omega;
    const TScrewLoad r = EvaluateScrew(right, f);
    f.Omega = -c.Omega;
    const TScrewLoad l = EvaluateScrew(left, f);
    ASSERT_GT(std::fabs(r.Force[0]), 1);
    EXPECT_EQ(l.Cavitating, r.Cavitating);
    EXPECT_NEAR(l.Force[0], r.Force[0], 1e-9 * std::fabs(r.Force[0]));
    EXPECT_NEAR(l.Moment[0], -r.Moment[0], 1e-9 * std::fabs(r.Moment[0]));
    EXPECT_NEAR(l.Force[1], -r.Force[1], 1e-6 * std::fabs(r.Force[0]));
    EXPECT_NEAR(l.Force[2], r.Force[2], 1e-6 * std::fabs(r.Force[0]));
  }
}
