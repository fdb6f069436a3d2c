// Scenario checks of the boat's physics: a box barge on a flat calm sea,
// no scenery, no wind, fixed step 0.02 s, water of 1011 kg/m³. Expected
// values come from the box's hydrostatics, not from the simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boat_testing.h"

using namespace boat_testing;

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

namespace {

constexpr double kPi = std::numbers::pi;
// The relaxed integrator's slow-down of oscillations: three passes at
// weight 0.5 give the force the weight 1 − 0.5³.
const double kRelaxedPeriodFactor = 1 / std::sqrt(1 - 0.125);

// Mean of tan(roll) over the last Seconds of a run.
double MeanTanRoll(TBargeWorld& W, double Seconds) {
  double sum = 0;
  int n = 0;
  for (int k = static_cast<int>(std::lround(Seconds / 0.02)); k > 0; --k) {
    W.Step();
    sum += std::tan(W.Boat->Rx());
    ++n;
  }
  return sum / n;
}

// Mean period from the upward zero crossings of roll (about Mean) over
// Seconds.
double RollPeriod(TBargeWorld& W, double Seconds, double Mean = 0) {
  double first = -1, last = -1, prev = W.Boat->Rx() - Mean;
  int crossings = 0;
  for (int k = static_cast<int>(std::lround(Seconds / 0.02)); k > 0; --k) {
    W.Step();
    const double r = W.Boat->Rx() - Mean;
    if (prev < 0 && r >= 0) {
      // Linear interpolation of the crossing within the step.
      const double t = W.Info.Time - 0.02 * r / (r - prev);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
    prev = r;
  }
  return crossings >= 2 ? (last - first) / (crossings - 1) : 0;
}

}  // namespace

TEST(BargePhysics, SettlesAtTheDraftArchimedesGives) {
  TBargeSetup s;
  const TBoxHydrostatics h(s);
  ASSERT_NEAR(h.Draft, 0.4946, 1e-4);
  // Released 0.5 m above its equilibrium.
  s.Z0 = static_cast<float>(h.Draft - 0.5);
  TBargeWorld w(s);
  EXPECT_NEAR(w.Draft(), h.Draft - 0.5, 1e-3);
  w.Run(60);
  EXPECT_NEAR(w.Draft(), h.Draft, 0.01 * h.Draft);
  EXPECT_NEAR(w.Boat->Rx(), 0, 1e-3);
  EXPECT_NEAR(w.Boat->Ry(), 0, 1e-3);
  EXPECT_NEAR(w.Boat->Velocity().z, 0, 1e-3);
}

TEST(BargePhysics, OffCentreWeightHeelsToTheWallSidedAngle) {
  TBargeSetup s;
  const TBoxHydrostatics h(s);
  // The lever for tan φ = 0.1 by tan φ·(GM + ½·BM·tan²φ) = y.
  const double t = 0.1;
  s.CGY = t * (h.GM + 0.5 * h.BM * t * t);
  TBargeWorld w(s);
  w.Run(80);
  // Averaged over about ten roll periods.
  EXPECT_NEAR(std::fabs(MeanTanRoll(w, 20)), t, 0.01 * t);
}

TEST(BargePhysics, NegativeMetacentricHeightSettlesAtTheLollAngle) {
  TBargeSetup s;
  s.Mass = 40000;
  s.KG = 1.95;
  const TBoxHydrostatics h(s);
  ASSERT_LT(h.GM, 0);
  const double loll = std::sqrt(-2 * h.GM / h.BM);
  ASSERT_NEAR(loll, 0.399, 1e-3);
  s.Z0 = static_cast<float>(h.Draft);
  s.Rx0 = 0.05f;
  TBargeWorld w(s);
  w.Run(80);
  EXPECT_NEAR(std::fabs(MeanTanRoll(w, 60)), loll, 0.01 * loll);
}

TEST(BargePhysics, RollPeriodMatchesTheMetacentricHeightWithTheIntegratorsSlowDown) {
  TBargeSetup s;
  s.Rx0 = 0.05f;
  const TBoxHydrostatics h(s);
  const double icg = s.Mass * (s.Beam * s.Beam + s.Depth * s.Depth) / 12;
  const double formula = 2 * kPi * std::sqrt(icg / (s.Mass * 9.81 * h.GM));
  TBargeWorld w(s);
  const double period = RollPeriod(w, 20);
  EXPECT_NEAR(period, formula * kRelaxedPeriodFactor, 0.02 * formula * kRelaxedPeriodFactor);
  // The uncorrected formula is told apart.
  EXPECT_GT(std::fabs(period - formula), 0.04 * formula);
}

TEST(BargePhysics, RollPeriodScalesAsOneOverTheRootOfTheMetacentricHeight) {
  double period[2], gm[2];
  const double kgs[2] = {0.8, 1.6};
  for (int k = 0; k < 2; ++k) {
    TBargeSetup s;
    s.KG = kgs[k];
    s.Rx0 = 0.05f;
    // The same inertia about the centre of gravity for both heights.
    s.Ixx = s.Mass * (s.Beam * s.Beam + s.Depth * s.Depth) / 12;
    gm[k] = TBoxHydrostatics(s).GM;
    TBargeWorld w(s);
    period[k] = RollPeriod(w, 24);
  }
  EXPECT_NEAR(period[1] / period[0], std::sqrt(gm[0] / gm[1]), 0.01 * std::sqrt(gm[0] / gm[1]));
}

TEST(BargePhysics, ConstantPushBalancesTheSkinFriction) {
  TBargeSetup s;
  s.Damping = 0;
  s.AirDrag = false;
  s.CShapePlane = 0.001f;
  const TBoxHydrostatics h(s);
  // The friction as the hull computes it: Re = 0.7·L·v·1011000, the ITTC
  // line, over the bottom and the two sides (no friction on the end
  // faces), the x force halved.
  auto drag = [&](double v) {
    const double re = 0.7 * 10 * v * 1011000;
    const double cf = 0.075 / std::pow(std::log10(re) - 2, 2);
    const double area = s.Length * s.Beam + 2 * s.Length * h.Draft;
    return 0.5 * 0.5 * 1011 * cf * area * v * v;
  };
  double v = 5;
  for (int k = 0; k < 60; ++k) v *= std::pow(1000 / drag(v), 0.5);
  ASSERT_NEAR(v, 5.77, 0.02);
  for (double start : {0.95 * v, 1.05 * v}) {
    TBargeWorld w(s);
    w.Push->Push = {1000, 0, 0};
    w.Boat->SetMotion({start, 0, 0}, {0, 0, 0});
    w.Run(2);
    // At speed the drag of the hull matches the formula.
    const double measured = -w.Hull->HydrodynamicWrench()[0];
    const double speed = w.Boat->BoatVelocity().x;
    EXPECT_NEAR(measured, drag(speed), 0.03 * drag(speed)) << start;
    // And the push holds the boat near the balance speed.
    w.Run(60);
    EXPECT_NEAR(w.Boat->BoatVelocity().x, v, std::fabs(start - v)) << start;
    EXPECT_LT(std::fabs(w.Boat->BoatVelocity().x - v), std::fabs(start - v)) << start;
  }
}
