// The jet drive's laws: the bucket's split of the jet disc against a
// numeric integration over the disc, the jet speed at the engine's top
// speed through its gear, and the thrust that ends where the boat runs as
// fast as its jet.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/jet_laws.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The three parts of the disc by counting cells of a fine grid.
TJetAreas Integrated(double R, double Hy, double Hz) {
  TJetAreas a;
  constexpr int n = 800;
  const double h = 2 * R / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double da = -R + (i + 0.5) * h, db = -R + (j + 0.5) * h;
      if (da * da + db * db > R * R) continue;
      const double y = Hy + da, z = Hz + db;
      if (z < 0)
        a.Nozzle += h * h;
      else if (y > 0)
        a.Starboard += h * h;
      else
        a.Port += h * h;
    }
  return a;
}

}  // namespace

TEST(JetLaws, TheIntakeSplitsTheDiscAsANumericIntegrationDoes) {
  const double r = 0.1;
  const double offsets[] = {-0.15, -0.1, -0.07, -0.03, 0, 0.02, 0.05, 0.09, 0.12};
  for (double hy : offsets)
    for (double hz : offsets) {
      const TJetAreas closed = JetPartition(r, hy, hz), counted = Integrated(r, hy, hz);
      const double tol = 2e-3 * kPi * r * r;
      EXPECT_NEAR(closed.Nozzle, counted.Nozzle, tol) << hy << " " << hz;
      EXPECT_NEAR(closed.Starboard, counted.Starboard, tol) << hy << " " << hz;
      EXPECT_NEAR(closed.Port, counted.Port, tol) << hy << " " << hz;
      EXPECT_NEAR(closed.Nozzle + closed.Starboard + closed.Port, kPi * r * r, 1e-12);
    }
  // Centred: half to the nozzle, a quarter to each outlet.
  const TJetAreas c = JetPartition(r, 0, 0);
  EXPECT_NEAR(c.Nozzle, kPi * r * r / 2, 1e-12);
  EXPECT_NEAR(c.Starboard, kPi * r * r / 4, 1e-12);
  EXPECT_NEAR(c.Port, kPi * r * r / 4, 1e-12);
  // Wholly below or above the intake's axis; no disc at all.
  EXPECT_NEAR(JetPartition(r, 0.03, -0.2).Nozzle, kPi * r * r, 1e-12);
  EXPECT_EQ(JetPartition(r, 0.03, 0.2).Nozzle, 0);
  const TJetAreas none = JetPartition(0, 0, 0);
  EXPECT_EQ(none.Nozzle + none.Starboard + none.Port, 0);
}

TEST(JetLaws, JetSpeedAndPumpLoadReachTheirTopsAtTheEnginesTopSpeed) {
  const double maxRPM = 3000, gear = 0.6, top = gear * maxRPM * 2 * kPi / 60;
  EXPECT_NEAR(JetSpeed(top, 20, gear, maxRPM), 20, 1e-9);
  EXPECT_NEAR(JetSpeed(top / 2, 20, gear, maxRPM), 10, 1e-9);
  EXPECT_EQ(JetSpeed(-top, 20, gear, maxRPM), 0);
  // The load at the top speed is the engine's largest torque through the
  // gear, and grows with the square of the speed.
  EXPECT_NEAR(PumpLoadTorque(top, 100, gear, maxRPM), -100 / gear, 1e-9);
  EXPECT_NEAR(PumpLoadTorque(top / 2, 100, gear, maxRPM), -25 / gear, 1e-9);
  EXPECT_NEAR(PumpLoadTorque(-top / 2, 100, gear, maxRPM), 25 / gear, 1e-9);
  // Divisors of 0 give nothing instead of infinities.
  for (double m : {0.0, -1.0}) {
    EXPECT_EQ(JetSpeed(top, 20, gear, m), 0);
    EXPECT_EQ(PumpLoadTorque(top, 100, gear, m), 0);
    EXPECT_EQ(JetSpeed(top, 20, m, maxRPM), 0);
  }
}

TEST(JetLaws, ThrustFallsToNothingWhereTheBoatRunsAsFastAsItsJet) {
  const double area = 0.01, vj = 12;
  double last = 1e30;
  for (double v : {-2.0, 0.0, 3.0, 6.0, 9.0, 11.5, 12.0, 13.0, 20.0}) {
    const double f = NozzleThrust(area, vj, v);
    EXPECT_NEAR(f, kJetWaterDensity * area * vj * std::max(0.0, vj - v), 1e-9) << v;
    EXPECT_LE(f, last) << v;
    if (v >= vj) {
      EXPECT_EQ(f, 0) << v;
    }
    last = f;
  }
  EXPECT_EQ(NozzleThrust(0, vj, 0), 0);
  EXPECT_EQ(NozzleThrust(area, 0, -5), 0);
}
