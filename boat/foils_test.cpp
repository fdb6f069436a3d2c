// Foils: the force routine against the lift slope of the coefficient
// model, stall, zero flow and vanishing areas; a hydrofoil's submerged
// geometry and buoyancy in still water.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "boat/boats.h"
#include "boat/box_meshes.h"
#include "boat/foils.h"
#include "environment/ext_scene.h"

namespace {

constexpr double kRho = 1011, kPi = std::numbers::pi;

// Flow of speed U meeting the foil at angle Alpha (the flow comes from
// ahead, from +x, turned towards +y).
void SetFlow(TFoil& F, double U, double Alpha) {
  const TCoord3D v{static_cast<float>(-U * std::cos(Alpha)), static_cast<float>(U * std::sin(Alpha)), 0};
  F.SetFlowVelocities({v, v, v});
}

// Lift across and drag along the flow of a wrench.
void LiftDrag(const TFoilForce& R, double Alpha, double& Lift, double& Drag) {
  Lift = R.Wrench[0] * std::sin(Alpha) + R.Wrench[1] * std::cos(Alpha);
  Drag = -R.Wrench[0] * std::cos(Alpha) + R.Wrench[1] * std::sin(Alpha);
}

// The lift slope of a wing of aspect ratio AR: 5.6 / (5.6/(π·AR) + 1).
double Slope(double AR) { return 5.6 / (5.6 / (kPi * AR) + 1); }

}  // namespace

TEST(FoilForce, FlatFoilLiftsWithTheSlopeOfItsAspectRatioUpToStall) {
  THydroFoil f(nullptr);
  const double U = 3, chord = 0.2, span = 1, area = 0.2;
  const double ar = f.ARCorrection * span * span / area, s = Slope(ar);
  const double qA = 0.5 * kRho * U * U * area;
  const double stall = 0.8 / s;
  for (double a : {0.01, 0.05, 0.1, 0.5 * stall, 0.99 * stall, -0.08}) {
    SetFlow(f, U, a);
    const TFoilForce r = f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, chord, span, area);
    double lift, drag;
    LiftDrag(r, a, lift, drag);
    const double cl = s * a;
    EXPECT_NEAR(lift, cl * qA, 1e-3 * std::fabs(cl * qA)) << a;
    EXPECT_NEAR(drag, (cl * cl / (kPi * ar) + f.Cd0) * qA, 2e-3 * qA) << a;
    EXPECT_NEAR(r.Speed, U, 1e-5);
    EXPECT_NEAR(f.Circulation(), chord * lift / (area * kRho * U), 1e-4 * std::fabs(f.Circulation()) + 1e-9);
  }
  // Past the stall angle the lift falls from its top of 0.8.
  SetFlow(f, U, stall);
  double top, d;
  LiftDrag(f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, chord, span, area), stall, top, d);
  EXPECT_NEAR(top / qA, 0.8, 1e-3);
  SetFlow(f, U, stall + 0.2);
  double after;
  LiftDrag(f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, chord, span, area), stall + 0.2, after, d);
  EXPECT_LT(after, top);
  EXPECT_GT(after, 0);
}

TEST(FoilForce, MomentAboutTheApplicationPoint) {
  THydroFoil f(nullptr);
  SetFlow(f, 2, 0.05);
  const TCoord3DDbl p{0.3, 0, -0.4};
  const TFoilForce r = f.CalcFoilForce(p, 0, 0.02f, kRho, {}, 0.2f, 1, 0.2f);
  const TFoilForce at0 = f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, 0.2f, 1, 0.2f);
  // M = P × F plus the section's own moment about z.
  EXPECT_NEAR(r.Wrench[3], p.y * r.Wrench[2] - p.z * r.Wrench[1], 1e-9);
  EXPECT_NEAR(r.Wrench[4], p.z * r.Wrench[0] - p.x * r.Wrench[2], 1e-9);
  EXPECT_NEAR(r.Wrench[5] - at0.Wrench[5], p.x * r.Wrench[1] - p.y * r.Wrench[0], 1e-9);
}

TEST(FoilForce, NoFlowOrNoAreaMakesNothingAndTheMomentDecays) {
  THydroFoil f(nullptr);
  SetFlow(f, 2, 0.1);
  f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, 0.2f, 1, 0.2f);
  const float cm = f.MomentCoefficient();
  ASSERT_NE(cm, 0);
  f.PreSimulate();
  struct Case {
    double U;
    float Area;
  };
  // No flow; a foil of 1e-6 m² or less (a sail passing through zero area).
  for (const Case& c : {Case{0, 0.2f}, Case{2, 1e-6f}, Case{2, 0}}) {
    SetFlow(f, c.U, 0.1);
    const TFoilForce r = f.CalcFoilForce({0.1, 0, 0}, 0, 0.1f, kRho, {}, 0.2f, 1, c.Area);
    for (double w : r.Wrench) EXPECT_EQ(w, 0);
    EXPECT_EQ(r.Speed, 0);
    EXPECT_EQ(r.ForwardFlow, 1);
    EXPECT_EQ(f.Circulation(), 0);
    EXPECT_FALSE(std::isnan(f.Circulation()));
    // First-order decay towards 0 with a time constant of 1 s.
    EXPECT_NEAR(f.MomentCoefficient(), 0.9f * cm, 1e-6);
  }
}

TEST(FoilForce, AspectRatioBelowOneCountsAsOne) {
  THydroFoil f(nullptr);
  const double a = 0.05;
  SetFlow(f, 2, a);
  double lift, drag;
  // span 0.1 m over 0.2 m²: AR = 2·0.01/0.2 = 0.1, taken as 1.
  LiftDrag(f.CalcFoilForce({0, 0, 0}, 0, 0.02f, kRho, {}, 2, 0.1f, 0.2f), a, lift, drag);
  EXPECT_NEAR(lift, Slope(1) * a * 0.5 * kRho * 4 * 0.2, 1e-3 * lift);
}

namespace {

// A flat sea and in it a box foil of Chord × Thick × Height, its bottom
// at its origin, owned by the scene.
struct TCalmFoil {
  TCalmFoil(float Chord, float Thick, float Height) {
    RegisterBoatClasses();
    TWaveRecord calm;
    calm.WaveMode = wmNone;
    Scene.WaveEngine().SetWaveParams(calm);
    Foil = new THydroFoil(&Scene);
    std::vector<TCoord3D> v;
    std::vector<uint16_t> i;
    MakeBoxMesh(-Chord / 2, -Thick / 2, 0, Chord / 2, Thick / 2, Height, 2, v, i);
    Foil->SetHydroMesh(v, i);
    Info.DT = 0.02f;
    Info.Rate = 50;
  }
  // One pass of the foil with its origin Z m above the still water.
  void PassAt(double Z) {
    Foil->SetPosition({0, 0, Z});
    if (!FStarted) {
      Foil->SetParent(&Scene);
      Foil->StartSimulation(Info);
      FStarted = true;
    }
    Foil->ClearForce();
    Foil->CalcForces(Info);
  }
  TExtScene Scene{nullptr};
  THydroFoil* Foil = nullptr;
  TSimInfo Info{};

 private:
  bool FStarted = false;
};

}  // namespace

TEST(HydroFoil, HalfSubmergedBoxGivesItsChordAreaAndBuoyancy) {
  const float chord = 0.4f, thick = 0.04f, depth = 1.0f;
  TCalmFoil calm(chord, thick, depth);
  THydroFoil* foil = calm.Foil;
  // The foil points lie a quarter of area / height ahead of and behind the
  // centroid.
  const double total = 2 * (chord * thick + chord * depth + thick * depth);
  EXPECT_NEAR(foil->FoilPoints()[0].x - foil->FoilPoints()[1].x, 0.25 * total / depth, 1e-5);
  EXPECT_NEAR(foil->CG().z, depth / 2, 1e-6);
  calm.PassAt(-0.6);  // 0.6 m under water
  EXPECT_NEAR(foil->SubmergedDepth(), 0.6, 1e-4);
  EXPECT_NEAR(foil->FoilArea(), chord * 0.6, 1e-4);
  EXPECT_NEAR(foil->FoilChord(), chord, 1e-3);
  EXPECT_NEAR(foil->SamplePoints()[0].x - foil->SamplePoints()[2].x, 0.5 * chord, 1e-3);
  // At rest in still water: buoyancy only, ρ g V of the wet part.
  EXPECT_NEAR(foil->Force().z, kRho * 9.81 * chord * thick * 0.6, 1e-3 * kRho * 9.81 * chord * thick * 0.6);
  EXPECT_NEAR(foil->Force().x, 0, 1e-6);
  EXPECT_NEAR(foil->Force().y, 0, 1e-6);
  // Lifted out of the water it makes nothing.
  calm.PassAt(0.5);
  EXPECT_EQ(foil->FoilArea(), 0);
  EXPECT_EQ(foil->Force().z, 0);
}

// A fin rolled with its boat carries water with it: each strip of its
// wetted span the added mass of a flat plate moved broadside, ρ·π·c²/4 a
// metre, at its arm from the axis; none where it only slides in its own
// plane or turns about its own span, and none out of the water.
TEST(HydroFoil, TheWaterAWettedFinSwingsAcrossItsPlaneAddsToTheBoatsInertia) {
  const double chord = 0.4, depth = 0.6;
  TCalmFoil calm(0.4f, 0.04f, 1.0f);
  THydroFoil* foil = calm.Foil;
  calm.PassAt(-depth);
  const double perMetre = kRho * kPi * chord * chord / 4;
  const struct {
    const char* What;
    TCoord3DDbl Point, Axis;
    double Expected;
  } cases[] = {
      {"rolled about the waterline", {0, 0, 0}, {1, 0, 0}, perMetre * depth * depth * depth / 3},
      {"rolled about a point 1 m up", {0, 0, 1}, {1, 0, 0}, perMetre * (1.6 * 1.6 * 1.6 - 1) / 3},
      {"the other way round", {0, 0, 1}, {-1, 0, 0}, perMetre * (1.6 * 1.6 * 1.6 - 1) / 3},
      {"pitched: it slides along its chord", {0, 0, 0}, {0, 1, 0}, 0},
      {"turned about its own span", {0, 0, 0}, {0, 0, 1}, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(foil->WaterAddedInertia(c.Point, c.Axis), c.Expected, 1e-3 * perMetre) << c.What;
  calm.PassAt(0.5);
  EXPECT_EQ(foil->WaterAddedInertia({0, 0, 1}, {1, 0, 0}), 0) << "out of the water";
}
