// Elliptic beams: the sliced air drag against the drag of a tapered
// cylinder across the flow, along every beam direction; the mesh's turn
// and box; virtual beams; the spreader's published shortcuts.
#include <gtest/gtest.h>

#include <cmath>

#include "boat/boats.h"
#include "boat/elliptic_beams.h"
#include "environment/ext_scene.h"
#include "foundation/boxes.h"

namespace {

// The beam of the drag check: 10 m, semi-axes 0.075 m at the bottom and
// 0.05 m at the top in both directions unless a test makes them differ.
TEllipticBeam* MakeBeam(TExtScene& Scene, uint8_t Axis) {
  auto* beam = new TEllipticBeam(&Scene);
  beam->SetAxis(Axis);
  beam->SetCdAero(1.3f);
  beam->SetAeroPointCount(4);
  // Four faces put vertices on both semi-axes, so the box shows them.
  beam->SetNrOfFaces(4);
  beam->SetParent(&Scene);
  return beam;
}

// Moves the beam by Velocity for one step of DT and gives the force the
// still air puts on it, frame coordinates.
TCoord3DDbl DragWhenMoving(TEllipticBeam& Beam, const TCoord3DDbl& Velocity) {
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  Beam.SetPosition({0, 0, 0});
  Beam.StartSimulation(info);
  Beam.PreSimulate();
  Beam.SetPosition({Velocity.x * info.DT, Velocity.y * info.DT, Velocity.z * info.DT});
  Beam.ClearForce();
  Beam.CalcForces(info);
  return Beam.Force();
}

}  // namespace

TEST(EllipticBeam, DragAcrossTheBeamIsThatOfItsTaperedSectionAlongEveryAxis) {
  TExtScene scene(nullptr);
  scene.SetWindSpeed(0);
  const double rho = AirDensity, q = 0.5 * rho * 10 * 10;
  // Round beam of the stated check: 1.3 · q · (0.15 + 0.10)/2 · 10 m.
  {
    TEllipticBeam* beam = MakeBeam(scene, baPlusZ);
    const TCoord3DDbl f = DragWhenMoving(*beam, {10, 0, 0});
    EXPECT_NEAR(-f.x, 1.3 * q * 0.125 * 10, 1e-3);
    EXPECT_NEAR(-f.x, 99.5, 0.05);
  }
  // Semi-axis 1 of 0.075/0.05 m and semi-axis 2 of 0.03/0.02 m: before
  // the turn, semi-axis 1 lies along x and 2 along y, so a flow along x
  // sees the width of semi-axis 2. After the turn of each Axis the table
  // names the frame axis each semi-axis lies along.
  struct Case {
    uint8_t Axis;
    int Along;          // frame axis of the beam
    int Semi1, Semi2;   // frame axes of the two semi-axes
  };
  const Case cases[] = {
      {baPlusX, 0, 2, 1}, {baPlusY, 1, 0, 2}, {baPlusZ, 2, 0, 1},
      {baMinusX, 0, 2, 1}, {baMinusY, 1, 0, 2}, {baMinusZ, 2, 0, 1},
  };
  for (const Case& c : cases) {
    TEllipticBeam* beam = MakeBeam(scene, c.Axis);
    beam->SetRadii(0.075f, 0.03f, 0.05f, 0.02f);
    const double width1 = 0.075 + 0.05, width2 = 0.03 + 0.02;  // mean diameters
    // The flow along the axis of semi-axis 1 meets the width of semi-axis
    // 2, and the other way round; along the beam it meets nothing.
    for (int dir = 0; dir < 3; ++dir) {
      TCoord3DDbl v{0, 0, 0};
      (&v.x)[dir] = 10;
      const TCoord3DDbl f = DragWhenMoving(*beam, v);
      const double expected = dir == c.Along ? 0 : 1.3 * q * (dir == c.Semi1 ? width2 : width1) * 10;
      EXPECT_NEAR(-(&f.x)[dir], expected, 1e-3) << int(c.Axis) << " flow along " << dir;
      for (int k = 0; k < 3; ++k)
        if (k != dir) {
          EXPECT_NEAR((&f.x)[k], 0, 1e-9) << int(c.Axis) << " " << dir << " " << k;
        }
    }
    // The mesh agrees with the table: its extent along each semi-axis' frame
    // axis is the bottom diameter, and the beam runs 10 m along its axis.
    const TBox3DDbl& box = beam->MeshBox();
    EXPECT_NEAR((&box.Max.x)[c.Semi1] - (&box.Min.x)[c.Semi1], 0.15, 1e-5) << int(c.Axis);
    EXPECT_NEAR((&box.Max.x)[c.Semi2] - (&box.Min.x)[c.Semi2], 0.06, 1e-5) << int(c.Axis);
    EXPECT_NEAR((&box.Max.x)[c.Along] - (&box.Min.x)[c.Along], 10, 1e-5) << int(c.Axis);
    // Negative axes put the slices (and the mesh) on the negative side.
    const double sign = c.Axis >= baMinusX ? -1 : 1;
    for (const TBeamAeroPoint& p : beam->AeroPoints()) EXPECT_GT(sign * (&p.LocalPoint.x)[c.Along], 0);
    EXPECT_GT(sign * ((&box.Min.x)[c.Along] + (&box.Max.x)[c.Along]), 0);
  }
}

TEST(EllipticBeam, TurnedMeshKeepsItsNormalsOutwardAndItsBoxOrdered) {
  TEllipticBeam beam(nullptr);
  for (uint8_t axis = 0; axis < 6; ++axis) {
    beam.SetAxis(axis);
    const TBox3DDbl& box = beam.MeshBox();
    EXPECT_LE(box.Min.x, box.Max.x);
    EXPECT_LE(box.Min.y, box.Max.y);
    EXPECT_LE(box.Min.z, box.Max.z);
    ASSERT_FALSE(beam.Vertices().empty());
    // The side normals point away from the beam's axis line.
    const int along = axis % 3;
    for (const TMeshBuilderVertex& v : beam.Vertices()) {
      double radial = 0;
      for (int k = 0; k < 3; ++k)
        if (k != along) radial += (&v.Position.x)[k] * (&v.Normal.x)[k];
      EXPECT_GE(radial, -1e-6) << int(axis);
    }
  }
  EXPECT_EQ(beam.TriangleCount(), 2 * 5 * 1);
  EXPECT_THROW(beam.SetAxis(6), ED3DFrameError);
  EXPECT_EQ(beam.Axis(), baMinusZ);
}

TEST(EllipticBeam, VirtualOrSliceLessOrZeroLengthBeamsFeelNoDragButTheirWeight) {
  TExtScene scene(nullptr);
  scene.SetWindSpeed(0);
  struct Case {
    const char* What;
    void (*Setup)(TEllipticBeam&);
  };
  const Case cases[] = {
      {"virtual", [](TEllipticBeam& b) { b.SetVirtual(true); }},
      {"no slices", [](TEllipticBeam& b) { b.SetAeroPointCount(0); }},
      {"negative slices", [](TEllipticBeam& b) { b.SetAeroPointCount(-3); }},
      {"no length", [](TEllipticBeam& b) { b.SetTopZ(0); }},
  };
  for (const Case& c : cases) {
    TEllipticBeam* beam = MakeBeam(scene, baPlusZ);
    beam->SetMass(2);
    c.Setup(*beam);
    EXPECT_TRUE(beam->AeroPoints().empty()) << c.What;
    const TCoord3DDbl f = DragWhenMoving(*beam, {10, 0, 0});
    EXPECT_NEAR(f.x, 0, 1e-5) << c.What;
    EXPECT_NEAR(f.z, -2 * 9.81, 1e-6) << c.What;
    EXPECT_GE(beam->AeroPointCount(), 0);
  }
  TEllipticBeam* beam = MakeBeam(scene, baPlusZ);
  beam->SetVirtual(true);
  EXPECT_TRUE(beam->Vertices().empty());
  EXPECT_EQ(beam->TriangleCount(), 0);
  EXPECT_EQ(beam->RenderFlags() & rfOpaque, 0);
  beam->SetVirtual(false);
  EXPECT_NE(beam->RenderFlags() & rfOpaque, 0);
  EXPECT_EQ(beam->AeroPoints().size(), 4u);
}

TEST(Spreader, DefaultsAndShortcuts) {
  RegisterBoatClasses();
  EXPECT_EQ(&FindClass("TSpreader"), &TSpreader::StaticClassInfo());
  TSpreader s(nullptr);
  EXPECT_TRUE(s.IsHidden());
  EXPECT_EQ(s.RenderFlags() & rfOpaque, 0);
  EXPECT_EQ(s.Axis(), baPlusY);
  EXPECT_TRUE(s.CapStart() && s.CapEnd());
  EXPECT_FLOAT_EQ(s.CdAero(), 1.3f);
  s.SetLength(1.2f);
  EXPECT_EQ(s.BottomZ(), 0);
  EXPECT_FLOAT_EQ(s.TopZ(), 1.2f);
  EXPECT_FLOAT_EQ(s.Length(), 1.2f);
  s.SetNrOfFaces(4);
  s.SetRadius(0.02f);
  for (float r : {s.RadiusBottom1(), s.RadiusBottom2(), s.RadiusTop1(), s.RadiusTop2()}) EXPECT_FLOAT_EQ(r, 0.02f);
  EXPECT_FLOAT_EQ(s.Radius(), 0.02f);
  // The mesh follows: 1.2 m along y, 0.04 m across.
  EXPECT_NEAR(s.MeshBox().Max.y - s.MeshBox().Min.y, 1.2, 1e-6);
  EXPECT_NEAR(s.MeshBox().Max.x - s.MeshBox().Min.x, 0.04, 1e-6);
  // The turn is limited to ±π/2 only by its range, not clamped.
  s.SetRz(0.3);
  EXPECT_DOUBLE_EQ(s.Rz(), 0.3);
  EXPECT_NEAR(s.RzMax(), 1.5707963, 1e-6);
}
