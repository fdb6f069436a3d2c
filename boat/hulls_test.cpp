// The hull: friction line, wave-making curve, tub filling, meshes and the
// guards of its inputs.
#include "boat/hulls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "boat/boat_testing.h"
#include "environment/environment_frames.h"
#include "environment/spray.h"
#include "environment/wave_field.h"
#include "foundation/number_packing.h"

using namespace boat_testing;


namespace {
// Re = 0.7·L·v·1011000 for L = 1 m: the speed of a given Reynolds number.
double SpeedForRe(double Re) { return Re / (0.7 * 1011000); }
}  // namespace

TEST(Hull, FrictionCoefficientFollowsTheLaminarAndTheITTCLines) {
  struct Case {
    double L, V, Cf;
  };
  const Case cases[] = {
      {1, 0, 0.515},                                   // at rest
      {0, 5, 0.515},                                   // no length
      {1, SpeedForRe(500), 0.515},                     // below Re 1000
      {1, SpeedForRe(2000), 515.0 / 2000},             // laminar
      {1, SpeedForRe(50000), 0.0103},                  // still laminar at 50000
      {1, SpeedForRe(50001), 0.075 / std::pow(std::log10(50001.0) - 2, 2)},
      {10, 5.77, 0.075 / std::pow(std::log10(0.7 * 10 * 5.77 * 1011000) - 2, 2)},
  };
  for (const Case& c : cases) EXPECT_NEAR(THull::FrictionCoefficient(c.L, c.V), c.Cf, 1e-9 * c.Cf) << c.L << " " << c.V;
  // The two lines meet at Re 50000 to within 0.05 %.
  const double below = THull::FrictionCoefficient(1, SpeedForRe(50000));
  const double above = THull::FrictionCoefficient(1, SpeedForRe(50000.001));
  EXPECT_NEAR(above, 0.010296, 1e-6);
  EXPECT_LT(std::fabs(above - below) / below, 5e-4);
}

TEST(Hull, WaveMakingCurveIsContinuousAtItsLimits) {
  for (float c : {0.05f, 0.26f, 0.5f, 1.0f, 3.0f}) {
    THull hull(nullptr);
    hull.SetCShapePlane(c);
    const double D = 10000, up = hull.CurveUpperLimit(), lo = hull.CurveLowerLimit();
    EXPECT_GT(up, 0) << c;
    EXPECT_LT(lo, 0) << c;
    const double eps = 1e-7;
    // The three branches meet at the two limits and at 1.4.
    EXPECT_NEAR(hull.WaveResistance(up - eps, 1, D), hull.WaveResistance(up + eps, 1, D), 1e-3 * D) << c;
    EXPECT_NEAR(hull.WaveResistance(1.4 - eps, 1, D), hull.WaveResistance(1.4 + eps, 1, D), 1e-3 * D) << c;
    EXPECT_NEAR(hull.WaveResistance(lo - eps, 1, D), hull.WaveResistance(lo + eps, 1, D), 1e-3 * D) << c;
    // Nothing without displacement or at rest.
    EXPECT_EQ(hull.WaveResistance(0.8, 1, 0), 0);
    EXPECT_EQ(hull.WaveResistance(0.8, 0.005, D), 0);
  }
}

// A displacement hull climbs its bow wave past hull speed: its wave
// resistance keeps rising, to about a tenth of its weight at Froude number
// 0.5 (the residuary resistance of the Delft systematic yacht hull series,
// Larsson & Eliasson, Principles of Yacht Design), where a planing hull's
// falls again past its hump.
TEST(Hull, ADisplacementHullsWaveResistanceKeepsRisingPastHullSpeed) {
  THull planing(nullptr), displacement(nullptr);
  displacement.Planing = false;
  EXPECT_TRUE(planing.Planing) << "planing by default";
  const double D = 1500, g = 9.81, up = displacement.CurveUpperLimit();
  // x = v/√L = Fn·√g.
  auto atFroude = [&](THull& H, double Fn) { return -H.WaveResistance(Fn * std::sqrt(g), 1, D) / (D * g); };
  EXPECT_NEAR(displacement.WaveResistance(up - 1e-7, 1, D), displacement.WaveResistance(up + 1e-7, 1, D), 1e-3 * D);
  double last = 0;
  for (double fn = 0.3; fn <= 0.7; fn += 0.05) {
    const double r = atFroude(displacement, fn);
    EXPECT_GT(r, last) << fn;
    last = r;
  }
  EXPECT_GT(atFroude(displacement, 0.5), 0.06);
  EXPECT_LT(atFroude(displacement, 0.5), 0.15);
  // Below the limit both are the same curve; past the hump the planing
  // hull's falls.
  EXPECT_EQ(atFroude(displacement, 0.35), atFroude(planing, 0.35));
  EXPECT_LT(atFroude(planing, 0.7), atFroude(planing, 0.45));
  EXPECT_GT(atFroude(displacement, 0.7), 3 * atFroude(planing, 0.7));
}

TEST(Hull, NonPositiveShapeCoefficientMakesNoWaveResistance) {
  for (float c : {0.0f, -0.3f}) {
    THull hull(nullptr);
    hull.SetCShapePlane(c);
    EXPECT_TRUE(std::isfinite(hull.CurveUpperLimit()) && std::isfinite(hull.CurveLowerLimit()));
    for (double x : {-2.0, -0.5, 0.0, 0.5, 1.0, 2.0}) EXPECT_EQ(hull.WaveResistance(x, 3, 20000), 0) << c << " " << x;
  }
}

TEST(Hull, WaterlineDimensionsAreNeverNegative) {
  THull hull(nullptr);
  hull.SetWaterlineLen(-4);
  hull.SetWaterlineWidth(-1);
  EXPECT_EQ(hull.WaterlineLen(), 0);
  EXPECT_EQ(hull.WaterlineWidth(), 0);
  EXPECT_EQ(hull.InvSqrtWaterlineLen(), 0);
  hull.SetWaterlineLen(4);
  EXPECT_FLOAT_EQ(hull.InvSqrtWaterlineLen(), 0.5f);
  hull.SetWaterlineLen(std::nanf(""));
  hull.SetWaterlineWidth(std::numeric_limits<float>::infinity());
  EXPECT_EQ(hull.WaterlineLen(), 0);
  EXPECT_EQ(hull.InvSqrtWaterlineLen(), 0);
  EXPECT_EQ(hull.WaterlineWidth(), 0);
}

TEST(Hull, WithoutWaterlineLengthTheFrictionTakesTheOverallLength) {
  // The same barge at speed with WaterlineLen 10 and with 0: the drag must
  // not jump to the clamp's 0.515.
  double drag[2];
  const float lengths[2] = {10, 0};
  for (int k = 0; k < 2; ++k) {
    TBargeSetup s;
    s.Damping = 0;
    s.AirDrag = false;
    s.WaterlineLen = lengths[k];
    TBargeWorld w(s);
    w.Boat->SetMotion({4, 0, 0}, {0, 0, 0});
    w.Run(1);
    drag[k] = -w.Hull->HydrodynamicWrench()[0];
  }
  EXPECT_GT(drag[0], 0);
  EXPECT_NEAR(drag[1], drag[0], 1e-3 * drag[0]);
}

TEST(Hull, MeshesBeyondSixteenBitIndicesAreRefused) {
  THull hull(nullptr);
  std::vector<TCoord3D> v, ok;
  std::vector<uint16_t> i;
  MakeBoxMesh(-1, -1, 0, 1, 1, 1, 1, ok, i);
  hull.SetHullMesh(ok, i);
  v.assign(65536, TCoord3D{0, 0, 0});
  try {
    hull.SetHullMesh(v, {0, 1, 2});
    FAIL();
  } catch (const EHullError& e) {
    EXPECT_EQ(e.Message(), "THull.SetHullMesh: The hydro meshes have more than 65535 vertices together.");
  }
  // The hull keeps its mesh.
  EXPECT_EQ(hull.HullEngine()->TriangleCount(), 12);
  EXPECT_FLOAT_EQ(hull.LengthOA(), 2);
}

TEST(Hull, HydroDampingSurvivesTheEnginesBeingFreed) {
  THull hull(nullptr);
  hull.SetHydroDamping(0.35f);
  EXPECT_FLOAT_EQ(hull.HullEngine()->Water.Cd, 0.35f);
  EXPECT_FLOAT_EQ(hull.TubEngine()->Water.Cd, 0.35f);
  hull.SetSimMode(smRemote);
  EXPECT_EQ(hull.HullEngine(), nullptr);
  EXPECT_FLOAT_EQ(hull.HydroDamping(), 0.35f);
  hull.SetHydroDamping(0.5f);
  EXPECT_FLOAT_EQ(hull.HydroDamping(), 0.5f);
}

TEST(Hull, WithoutATubTheTubFillsAtATenthPerSecondAndChangesNothing) {
  TBargeSetup s;
  TBargeWorld w(s);
  const double lift = w.Hull->HydrostaticWrench()[2];
  w.Run(2);
  EXPECT_NEAR(w.Hull->TubFill(), 0.2, 0.021);
  w.Run(10);
  EXPECT_FLOAT_EQ(w.Hull->TubFill(), 1);
  EXPECT_NEAR(w.Hull->HydrostaticWrench()[2], lift, 0.01 * lift);
  EXPECT_NEAR(w.Hull->DisplacedMass(), 20000, 200);
  // No ground under a calm sea without scenery.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(w.Hull->GroundWrench()[k], 0);
}

TEST(Hull, ATubOutOfTheWaterDrainsWhenItsForceLinesUpWithTheTotal) {
  TBargeSetup s;
  TBargeWorld w(s);
  std::vector<TCoord3D> v;
  std::vector<uint16_t> i;
  // A cockpit well high above the water.
  MakeBoxMesh(-1, -1, 1.5f, 1, 1, 1.9f, 1, v, i);
  w.Hull->SetTubMesh(v, i);
  w.Run(0.1);
  const double m = w.Boat->GetTotalMass();
  const TCoord3DDbl up{0, 0, 1000}, side{1000, 0, 1000}, none{0, 0, 0};
  EXPECT_FLOAT_EQ(w.Hull->TubFillRate(up, up), -0.1f);
  EXPECT_FLOAT_EQ(w.Hull->TubFillRate(up, {0, 0, -500}), -0.1f);
  EXPECT_FLOAT_EQ(w.Hull->TubFillRate(up, none), -0.1f);
  EXPECT_FLOAT_EQ(w.Hull->TubFillRate(none, up), -0.1f);
  // Oblique: 0.002·c·|T|/M with c the cosine between them.
  const double c = 1000 / (std::sqrt(2.0) * 1000);
  EXPECT_NEAR(w.Hull->TubFillRate(up, side), 0.002 * c * std::sqrt(2.0) * 1000 / m, 1e-9);
  // A hull under no boat has no mass to weigh the tub against: no change,
  // rather than a division by zero.
  THull alone(nullptr);
  alone.SetTubMesh(v, i);
  EXPECT_EQ(alone.TubFillRate(up, side), 0.0f);
}

TEST(Hull, SpraySoundStaysFiniteWithoutWaterlineLength) {
  THull hull(nullptr);
  for (float len : {0.0f, 6.0f}) {
    hull.SetWaterlineLen(len);
    for (int k = 0; k < 100; ++k) hull.SprayIntensity(40, 0.02f);
    EXPECT_GE(hull.SprayVolume(), -10000);
    EXPECT_LE(hull.SprayVolume(), 0);
    EXPECT_GE(hull.SprayFrequency(), 100);
    EXPECT_LE(hull.SprayFrequency(), 100000);
  }
}

TEST(Hull, NetworkStateCarriesTheSprayAndStopsAtTheEndTime) {
  THull sender(nullptr), receiver(nullptr);
  sender.SetWaterlineLen(5);
  for (int k = 0; k < 200; ++k) sender.SprayIntensity(30, 0.02f);
  uint8_t buffer[8] = {};
  TNetWriteCursor out{buffer, buffer + sizeof buffer};
  uint32_t flags = 0;
  sender.WriteNetState(out, flags, 1);
  EXPECT_EQ(out.Pos - buffer, 4);
  EXPECT_EQ(buffer[0] | (buffer[1] << 8), Pack16Float(static_cast<float>(sender.SprayVolume())));
  // A buffer too short is left alone.
  TNetReadCursor shortIn{buffer, buffer + 3};
  receiver.ReadNetState(shortIn, {});
  EXPECT_EQ(shortIn.Pos, buffer);
  TNetReadCursor in{buffer, buffer + 4};
  receiver.ReadNetState(in, {0, 10, 0});
  EXPECT_EQ(in.Pos, buffer + 4);
}

TEST(Hull, ATubUnderWaterFillsAtATenthPerSecond) {
  TBargeSetup s;
  TBargeWorld w(s);
  std::vector<TCoord3D> v;
  std::vector<uint16_t> i;
  // A ballast box wholly below the waterline (the draft is 0.49 m).
  MakeBoxMesh(-1, -1, 0.05f, 1, 1, 0.3f, 1, v, i);
  w.Hull->SetTubMesh(v, i);
  w.Run(5);
  EXPECT_NEAR(w.Hull->TubFill(), 0.5, 0.021);
  w.Run(6);
  EXPECT_FLOAT_EQ(w.Hull->TubFill(), 1);
}

namespace {
// Level ground at a fixed height.
struct TFlatGround final : ISurfaceHeights {
  float Level;
  explicit TFlatGround(float L) : Level(L) {}
  void GetHeights(int32_t Count, TWaterSample* Samples) override {
    for (int32_t k = 0; k < Count; ++k) Samples[k].Height = Level;
  }
};
}  // namespace

TEST(Hull, GroundCarriesTheHullOnlyWhereACornerIsBelowIt) {
  struct Case {
    float Ground;
    bool Touches;
  };
  // The keel floats 0.49 m deep.
  const Case cases[] = {{-5, false}, {-0.3f, true}};
  for (const Case& c : cases) {
    TBargeSetup s;
    TBargeWorld w(s);
    TFlatGround ground(c.Ground);
    w.Hull->HullEngine()->Ground.Surface = &ground;
    w.Run(10);
    if (c.Touches) {
      EXPECT_GT(w.Hull->GroundWrench()[2], 0);
      // Resting on the ground, the keel stays at about its level.
      EXPECT_NEAR(w.Draft(), 0.3, 0.05);
    } else {
      for (int k = 0; k < 6; ++k) EXPECT_EQ(w.Hull->GroundWrench()[k], 0);
    }
    w.Hull->HullEngine()->Ground.Surface = nullptr;
  }
}

TEST(Hull, ThrowsSprayOnTheWaveFieldWhileItsSimulationRuns) {
  TBargeSetup s;
  TBargeWorld w(s);
  // The barge started before the scene had a wave field: no spray.
  EXPECT_EQ(w.Hull->SprayEmitter(), nullptr);
  const TEnvironmentFrames frames = CreateEnvironmentFrames(w.Scene);
  w.Hull->StopSimulation();
  w.Hull->StartSimulation(w.Info);
  ASSERT_NE(w.Hull->SprayEmitter(), nullptr);
  ASSERT_EQ(frames.WaveField->Sprays().size(), 1u);
  EXPECT_EQ(frames.WaveField->Sprays()[0], w.Hull->SprayEmitter());
  EXPECT_EQ(w.Hull->SprayEmitter()->ParticleCount(), frames.WaveField->SprayParticleCount());
  // Driven ahead, the bow strikes the water: spray flies and the spray
  // sound, fed by the emitter, rises from silence.
  w.Push->Push = {200000, 0, 0};
  w.Run(2);
  EXPECT_GT(w.Hull->SprayEmitter()->Intensity(), 0);
  EXPECT_GT(w.Hull->SprayEmitter()->ActiveCount(), 0);
  EXPECT_GT(w.Hull->SprayVolume(), -10000);
  // Stopping frees it and takes it off the field.
  w.Hull->StopSimulation();
  EXPECT_EQ(w.Hull->SprayEmitter(), nullptr);
  EXPECT_TRUE(frames.WaveField->Sprays().empty());
}
