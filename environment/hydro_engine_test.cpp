#include "environment/hydro_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "environment/hydro_test_meshes.h"
#include "environment/wave_engine.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double rhoG = 1011.0 * 9.81;

// Still water (or flat ground) at a fixed height.
class FlatSurface final : public ISurfaceHeights {
 public:
  explicit FlatSurface(float Level = 0) : Level(Level) {}
  float Level;
  void GetHeights(int32_t Count, TWaterSample* Samples) override {
    for (int32_t i = 0; i < Count; ++i) Samples[i].Height = Level;
  }
};

TD3DMatrixDbl Identity() {
  TD3DMatrixDbl m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// Rotation about x by Heel (rad), then a translation; row vectors.
TD3DMatrixDbl HeelAndMove(double Heel, double Tx, double Ty, double Tz) {
  TD3DMatrixDbl m = Identity();
  m._22 = std::cos(Heel), m._23 = std::sin(Heel);
  m._32 = -std::sin(Heel), m._33 = std::cos(Heel);
  m._41 = Tx, m._42 = Ty, m._43 = Tz;
  return m;
}

// The inverse of a rotation-and-translation matrix.
TD3DMatrixDbl InvertRigid(const TD3DMatrixDbl& m) {
  TD3DMatrixDbl r = Identity();
  r._11 = m._11, r._12 = m._21, r._13 = m._31;
  r._21 = m._12, r._22 = m._22, r._23 = m._32;
  r._31 = m._13, r._32 = m._23, r._33 = m._33;
  r._41 = -(m._41 * r._11 + m._42 * r._21 + m._43 * r._31);
  r._42 = -(m._41 * r._12 + m._42 * r._22 + m._43 * r._32);
  r._43 = -(m._41 * r._13 + m._42 * r._23 + m._43 * r._33);
  return r;
}

struct P3 {
  double x, y, z;
};

P3 Apply(const TD3DMatrixDbl& m, const TCoord3D& v) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
          v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

P3 Rotate(const TD3DMatrixDbl& m, const TCoord3DDbl& v) {
  return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
          v.x * m._13 + v.y * m._23 + v.z * m._33};
}

P3 Cross(const P3& a, const P3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Volume and centre of the part of a closed mesh below z = Level, in world
// coordinates: each triangle is clipped against the half-space and its
// pieces form tetrahedra with a point on the plane, which adds nothing for
// the cap that closes the cut (an independent route from the pressure
// integration).
struct Submerged {
  double Volume = 0;
  P3 Centre{0, 0, 0};
};

Submerged SubmergedPart(const TTestMesh& mesh, const TD3DMatrixDbl& world, double Level) {
  Submerged out;
  const P3 o{0, 0, Level};
  for (size_t t = 0; t < mesh.Indices.size(); t += 3) {
    std::vector<P3> poly;
    for (int i = 0; i < 3; ++i) poly.push_back(Apply(world, mesh.Vertices[mesh.Indices[t + i]]));
    std::vector<P3> clipped;
    for (size_t i = 0; i < poly.size(); ++i) {
      const P3& a = poly[i];
      const P3& b = poly[(i + 1) % poly.size()];
      const bool ina = a.z <= Level, inb = b.z <= Level;
      if (ina) clipped.push_back(a);
      if (ina != inb) {
        const double s = (Level - a.z) / (b.z - a.z);
        clipped.push_back({a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, Level});
      }
    }
    for (size_t i = 1; i + 1 < clipped.size(); ++i) {
      const P3 &a = clipped[0], &b = clipped[i], &c = clipped[i + 1];
      const P3 ab{a.x - o.x, a.y - o.y, a.z - o.z}, bb{b.x - o.x, b.y - o.y, b.z - o.z},
          cb{c.x - o.x, c.y - o.y, c.z - o.z};
      const P3 bc = Cross(bb, cb);
      const double v = (ab.x * bc.x + ab.y * bc.y + ab.z * bc.z) / 6;
      out.Volume += v;
      out.Centre.x += v * (o.x + a.x + b.x + c.x) / 4;
      out.Centre.y += v * (o.y + a.y + b.y + c.y) / 4;
      out.Centre.z += v * (o.z + a.z + b.z + c.z) / 4;
    }
  }
  out.Centre = {out.Centre.x / out.Volume, out.Centre.y / out.Volume, out.Centre.z / out.Volume};
  return out;
}

THydroForces Pass(THydroEngine& e, const TD3DMatrixDbl& world, int32_t medium = hmWater, double rate = 0) {
  e.PrepareVertices(world);
  THydroForces f;
  e.CalcForces(InvertRigid(world), medium, rate, f);
  return f;
}

void SetMesh(THydroEngine& e, const TTestMesh& m) {
  e.SetMesh(m.VertexCount(), sizeof(TCoord3D), m.Vertices.data(), m.IndexCount(), m.Indices.data());
}

TEST(HydroEngine, SubmergedCubeOfOneCubicMetre) {
  FlatSurface water(5);
  THydroEngine e;
  e.Water.Surface = &water;
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 0.5f, 0.5f, 0.5f));
  const THydroForces f = Pass(e, Identity());
  EXPECT_NEAR(f.PressureForce.z, rhoG * 1.0, 1e-3);
  EXPECT_NEAR(f.PressureForce.x, 0, 1e-6);
  EXPECT_NEAR(f.PressureForce.y, 0, 1e-6);
  EXPECT_NEAR(f.PressureMoment.x, 0, 1e-6);
  EXPECT_EQ(f.DynamicForce.z, 0);
  EXPECT_EQ(f.FrictionForce.x, 0);
  EXPECT_NEAR(f.Wetted.Area, 6, 1e-5);
}

struct BoxCase {
  double Heel;  // rad
  double Draft;  // world z of the box centre
};

class HydroBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(HydroBox, BuoyancyAndItsLineOfActionMatchTheSubmergedVolume) {
  const BoxCase c = GetParam();
  FlatSurface water;
  THydroEngine e;
  e.Water.Surface = &water;
  const TTestMesh box = MakeBoxMesh({0.3f, -0.2f, 0.1f}, 2, 1, 0.5f);
  SetMesh(e, box);
  const TD3DMatrixDbl world = HeelAndMove(c.Heel, 10, -4, c.Draft);
  const THydroForces f = Pass(e, world);
  const Submerged sub = SubmergedPart(box, world, 0);
  // Forces come in mesh axes: back to world.
  const P3 F = Rotate(world, f.PressureForce);
  const P3 Mm = Rotate(world, f.PressureMoment);
  EXPECT_NEAR(F.z, rhoG * sub.Volume, 2e-3 * rhoG * sub.Volume);
  EXPECT_NEAR(F.x, 0, 1e-6 * rhoG);
  EXPECT_NEAR(F.y, 0, 1e-3 * F.z);
  // Moment about the world origin = translation × F + rotated moment; the
  // force acts along the vertical through the centre of buoyancy.
  const P3 T{world._41, world._42, world._43};
  const P3 TxF = Cross(T, F);
  const P3 M{TxF.x + Mm.x, TxF.y + Mm.y, TxF.z + Mm.z};
  EXPECT_NEAR(M.x / F.z, sub.Centre.y, 1e-3);
  EXPECT_NEAR(-M.y / F.z, sub.Centre.x, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Heels, HydroBox,
                         ::testing::Values(BoxCase{0, 0.0}, BoxCase{0.17453292, 0.1}, BoxCase{0.52359878, -0.2}));

TEST(HydroEngine, WaterlineOfABoxIsItsRectangle) {
  FlatSurface water;
  THydroEngine e;
  e.Water.Surface = &water;
  e.SetOptions(hoWaterline);
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 2, 1, 0.5f));
  Pass(e, HeelAndMove(0, 0, 0, 0.2));
  // The four sides are cut, two triangles each.
  ASSERT_EQ(e.WaterlineCount(), 8);
  double length = 0;
  for (int i = 0; i < e.WaterlineCount(); ++i) {
    const TWaterlineSegment& s = e.WaterlineSegment(i);
    // Mesh z of the waterline: the box sits 0.2 m up.
    EXPECT_NEAR(s.P0.z, -0.2, 1e-6);
    EXPECT_NEAR(s.P1.z, -0.2, 1e-6);
    for (const TCoord3D& p : {s.P0, s.P1})
      EXPECT_TRUE(std::fabs(std::fabs(p.x) - 2) < 1e-5 || std::fabs(std::fabs(p.y) - 1) < 1e-5) << p.x << " " << p.y;
    length += std::hypot(s.P1.x - s.P0.x, s.P1.y - s.P0.y);
  }
  // The perimeter 2 × (4 + 2).
  EXPECT_NEAR(length, 12, 1e-4);
}

struct SphereCase {
  int Segments, Rings;
  double MaxDeficit;  // of the analytic cap
};

class HydroSphere : public ::testing::TestWithParam<SphereCase> {};

TEST_P(HydroSphere, HalfSubmergedSphereConvergesToTheCap) {
  const SphereCase c = GetParam();
  const double r = 1.5, h = r;
  FlatSurface water;
  THydroEngine e;
  e.Water.Surface = &water;
  const TTestMesh sphere = MakeSphereMesh({0, 0, 0}, static_cast<float>(r), c.Segments, c.Rings);
  SetMesh(e, sphere);
  const TD3DMatrixDbl world = HeelAndMove(0.3, 0, 0, r - h);
  const THydroForces f = Pass(e, world);
  const double Fz = Rotate(world, f.PressureForce).z;
  // The mesh's own submerged polyhedron.
  const Submerged sub = SubmergedPart(sphere, world, 0);
  EXPECT_NEAR(Fz, rhoG * sub.Volume, 2e-3 * rhoG * sub.Volume);
  // The analytic cap π h² (3r − h) / 3: the polyhedron lies inside the
  // sphere, so a little less.
  const double cap = kPi * h * h * (3 * r - h) / 3;
  const double deficit = 1 - Fz / (rhoG * cap);
  EXPECT_GT(deficit, 0);
  EXPECT_LT(deficit, c.MaxDeficit);
}

INSTANTIATE_TEST_SUITE_P(Refinement, HydroSphere,
                         ::testing::Values(SphereCase{32, 16, 0.017}, SphereCase{64, 32, 0.0045}));

TEST(HydroEngine, TriangleOnTheSurfaceGivesNoForce) {
  FlatSurface water;
  THydroEngine e;
  e.Water.Surface = &water;
  const TCoord3D v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const uint16_t ix[3] = {0, 1, 2};
  e.SetMesh(3, sizeof(TCoord3D), v, 3, ix);
  const THydroForces f = Pass(e, Identity());
  EXPECT_EQ(f.PressureForce.z, 0);
  EXPECT_EQ(f.Wetted.Area, 0);
}

TEST(HydroEngine, DegenerateTriangleGetsAZeroNormal) {
  FlatSurface water(1);
  THydroEngine e;
  e.Water.Surface = &water;
  const TCoord3D v[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  const uint16_t ix[6] = {0, 1, 2, 0, 1, 3};
  e.SetMesh(4, sizeof(TCoord3D), v, 6, ix);
  EXPECT_EQ(e.Triangle(0).Normal.x, 0);
  EXPECT_EQ(e.Triangle(0).Normal.z, 0);
  EXPECT_EQ(e.Triangle(0).Area, 0);
  const THydroForces f = Pass(e, Identity());
  EXPECT_TRUE(std::isfinite(f.PressureForce.z));
  EXPECT_NEAR(std::fabs(f.PressureForce.z), rhoG * 1 * 0.5, 1e-3);
}

TEST(HydroEngine, BadIndexOrStrideIsRefusedAndKeepsTheMesh) {
  THydroEngine e;
  const TTestMesh box = MakeBoxMesh({0, 0, 0}, 1, 1, 1);
  SetMesh(e, box);
  std::vector<uint16_t> bad = box.Indices;
  bad[7] = 8;
  EXPECT_THROW(e.SetMesh(8, sizeof(TCoord3D), box.Vertices.data(), 36, bad.data()), EHydroError);
  try {
    e.SetMesh(8, sizeof(TCoord3D), box.Vertices.data(), 36, bad.data());
  } catch (const EHydroError& x) {
    EXPECT_EQ(x.Message(), "THydroEngine.SetMesh: Vertex index 8 out of range (8 vertices).");
  }
  EXPECT_THROW(e.SetMesh(8, 8, box.Vertices.data(), 36, box.Indices.data()), EHydroError);
  EXPECT_EQ(e.TriangleCount(), 12);
  EXPECT_NEAR(e.MeshArea(), 24, 1e-4);
  TAreaSums sums;
  TCoord3D second;
  EXPECT_THROW(CalcMeshMassProperties(box.Vertices.data(), 8, sizeof(TCoord3D), bad.data(), 36, sums, second),
               EHydroError);
  e.SetMesh(0, sizeof(TCoord3D), nullptr, 0, nullptr);
  EXPECT_EQ(e.VertexCount(), 0);
  THydroForces f;
  e.CalcForces(Identity(), hmWater, 0, f);
  EXPECT_EQ(f.PressureForce.z, 0);
}

TEST(HydroEngine, DynamicPressureOnAFaceMovingIntoTheWater) {
  FlatSurface water(10);
  THydroEngine e;
  e.Water.Surface = &water;
  e.SetOptions(hoDynamic);
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 0.5f, 0.5f, 0.5f));
  const double dt = 0.01, w = 2;
  e.TransformVertices(HeelAndMove(0, 0, 0, w * dt));
  e.KeepPreviousPositions();
  const THydroForces f = Pass(e, Identity(), hmWater, 1 / dt);
  // Sinking at 2 m/s: ½ ρ Cd w² on the 1 m² bottom, nothing on the top
  // that moves away from the water, nothing on the sides.
  EXPECT_NEAR(f.DynamicForce.z, 0.5 * 1011 * 0.2 * w * w * 1, 1e-2);
  EXPECT_NEAR(f.DynamicForce.x, 0, 1e-6);
  EXPECT_NEAR(f.PressureForce.z, rhoG, 1e-2);
}

TEST(HydroEngine, FrictionOfABoxTowedThroughStillWater) {
  FlatSurface water(10);
  THydroEngine e;
  e.Water.Surface = &water;
  e.Water.Cf = 0.004f;
  e.SetOptions(hoDynamic);
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 0.5f, 0.5f, 0.5f));
  const double dt = 0.01, U = 3;
  e.TransformVertices(HeelAndMove(0, -U * dt, 0, 0));
  e.KeepPreviousPositions();
  const THydroForces f = Pass(e, Identity(), hmWater, 1 / dt);
  // Flat-plate friction ½ ρ Cf A U² on the four faces along the flow,
  // against the motion.
  EXPECT_NEAR(f.FrictionForce.x, -0.5 * 1011 * 0.004 * 4 * U * U, 1e-3);
  EXPECT_NEAR(f.FrictionForce.y, 0, 1e-6);
  EXPECT_NEAR(f.FrictionForce.z, 0, 1e-6);
}

// A submerged 2 m × 1 m × 1 m box drifting at (U, V) through still water,
// one step of dt: the cross-flow forces it takes.
THydroForces DriftingBox(double U, double V, float Cd, float Lift) {
  static FlatSurface water(10);
  THydroEngine e;
  e.Water.Surface = &water;
  e.Water.CrossFlowCd = Cd;
  e.Water.CrossFlowLift = Lift;
  e.SetOptions(hoDynamic);
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 1, 0.5f, 0.5f));
  const double dt = 0.01;
  e.TransformVertices(HeelAndMove(0, -U * dt, -V * dt, 0));
  e.KeepPreviousPositions();
  return Pass(e, Identity(), hmWater, 1 / dt);
}

TEST(HydroEngine, CrossFlowActsOnTheSideTheHullDriftsInto) {
  // ½ ρ (Cd V² + Cl |U| V) on the 2 m² side facing the drift, against it;
  // nothing from the lee side, whatever way the hull runs ahead.
  struct Case {
    double U, V;
  };
  for (const Case c : {Case{3, 0.5}, Case{-3, 0.5}, Case{3, -0.5}, Case{0, 1}, Case{-1.5, -2}}) {
    const THydroForces f = DriftingBox(c.U, c.V, 1, 0.3f);
    const double expected = 0.5 * 1011 * (1 * c.V * c.V + 0.3 * std::fabs(c.U) * std::fabs(c.V)) * 2;
    EXPECT_NEAR(f.CrossFlowForce.y, -std::copysign(expected, c.V), 1e-6 * std::fabs(expected))
        << c.U << ", " << c.V;
    EXPECT_EQ(f.CrossFlowForce.x, 0) << c.U << ", " << c.V;
    EXPECT_EQ(f.CrossFlowForce.z, 0) << c.U << ", " << c.V;
    // The side is centred on the origin: no turning moment.
    EXPECT_NEAR(f.CrossFlowMoment.z, 0, 1e-6 * std::fabs(expected)) << c.U << ", " << c.V;
  }
}

TEST(HydroEngine, NoCrossFlowInStraightRunningOrWithoutItsCoefficients) {
  for (const double U : {4.0, -4.0}) {
    const THydroForces f = DriftingBox(U, 0, 1, 0.3f);
    EXPECT_EQ(f.CrossFlowForce.y, 0) << U;
  }
  const THydroForces f = DriftingBox(3, 1, 0, 0);
  EXPECT_EQ(f.CrossFlowForce.y, 0);
  EXPECT_EQ(f.CrossFlowMoment.z, 0);
}

TEST(HydroEngine, GroundPassAfterAWaterPassOnWaves) {
  TWaveEngine waves;
  TWaveRecord r;
  r.WaveMode = wmGiven;
  waves.SetWaveParams(r);
  FlatSurface ground(0);
  THydroEngine e;
  e.Water.Surface = &waves;
  e.Ground.Surface = &ground;
  e.SetOptions(hoDynamic | hoWaterline);
  SetMesh(e, MakeBoxMesh({0, 0, 0}, 0.5f, 0.5f, 0.5f));
  const TD3DMatrixDbl world = HeelAndMove(0, 0, 0, 0.4);  // 0.1 m into the ground
  e.TransformVertices(world);
  e.KeepPreviousPositions();
  THydroForces f;
  e.PrepareVertices(world);
  e.CalcForces(InvertRigid(world), hmWater, 100, f);
  e.CalcForces(InvertRigid(world), hmGround, 100, f);
  // 5000 × 9.81 N per m³ below the terrain, whatever the waves left.
  EXPECT_NEAR(f.PressureForce.z, 5000 * 9.81 * 0.1, 1e-2);
  EXPECT_EQ(f.DynamicForce.z, 0);
}

TEST(HydroEngine, MeshMassPropertiesOfABox) {
  const TTestMesh box = MakeBoxMesh({1, 2, 3}, 1, 0.5f, 0.25f);
  TAreaSums s;
  TCoord3D second;
  CalcMeshMassProperties(box.Vertices.data(), 8, sizeof(TCoord3D), box.Indices.data(), 36, s, second);
  EXPECT_NEAR(s.Area, 2 * (2 * 1 + 2 * 0.5 + 1 * 0.5), 1e-5);
  EXPECT_NEAR(s.Centroid.x, 1, 1e-5);
  EXPECT_NEAR(s.Centroid.y, 2, 1e-5);
  EXPECT_NEAR(s.Centroid.z, 3, 1e-5);
  // Projected onto yz: the two x faces, 1 × 0.5 each.
  EXPECT_NEAR(s.ProjAreas.x, 1.0, 1e-5);
  EXPECT_EQ(s.CentreYZ.x, 0);
  EXPECT_NEAR(s.CentreYZ.y, 2, 1e-5);
}

}  // namespace
