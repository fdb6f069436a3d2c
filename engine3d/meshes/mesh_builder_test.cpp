/*
 * Tests the sphere, tube and curve mesh builders by counting vertices and faces and by checking
 * which way faces and normals point. Sphere and Tube wrap the creation functions and collect their
 * vertex and index arrays in a TMesh, whose helpers do the geometric checks. Expected sizes are
 * worked out here from the ring and segment rules instead of being copied from a result. The last
 * tests drive the builder object directly, adding curves and nodes before Build and reading the
 * arrays after it.
 */
#include "engine3d/meshes/mesh_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

struct TMesh {
  std::vector<TMeshBuilderVertex> V;
  std::vector<uint16_t> I;
  size_t Faces() const { return I.size() / 3; }
  // Each match adds 1 through the bool. The tolerance of 1e-5 absorbs the rounding of positions
  // built from float angles.
  int CountAtZ(double z) const {
    int n = 0;
    for (const auto& v : V) n += std::fabs(v.Position.z - z) < 1e-5;
    return n;
  }
  // Every face's normal points away from the origin (with Radial, away
  // from the z axis).
  bool AllFacesOutward(bool Radial = false) const {
    // A mesh without faces passes, so tests that expect true check the face count as well.
    for (size_t f = 0; f < Faces(); ++f) {
      const TCoord3D &a = V[I[3 * f]].Position, &b = V[I[3 * f + 1]].Position, &c = V[I[3 * f + 2]].Position;
      const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
      // The cross product of the two edges from a: it points to the side from which a, b, c run
      // counterclockwise.
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double m[3] = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, Radial ? 0 : (a.z + b.z + c.z) / 3};
      // Zero also fails, so a triangle without area is reported like one that faces the wrong way.
      if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] <= 0) return false;
    }
    return true;
  }
};

TMesh Sphere(int n, bool front, bool back, double lat0, double lat1, double lon0, double lon1) {
  TMesh m;
  CreateSphereSegmentMesh(n, front, back, 1, float(lat0), float(lat1), float(lon0), float(lon1), m.V, m.I);
  return m;
}

// Ring sizes of the 16-step unit sphere computed here from the ring rule:
// round(2π cos φ / (π/16)) = round(32 cos φ).
std::vector<int> RingSizes16() {
  std::vector<int> sizes;
  // The 15 rings between the poles. k = 8 is the equator with 32 vertices; k = 1 gives 32
  // cos(-7π/16) = 6.24, rounded to 6.
  for (int k = 1; k < 16; ++k) sizes.push_back(int(std::nearbyint(32 * std::cos(-kPi / 2 + k * kPi / 16))));
  return sizes;
}

TEST(SphereSegmentMesh, FullSphereRingsPolesAndOutwardFaces) {
  const TMesh m = Sphere(16, false, true, -kPi / 2, kPi / 2, -kPi, kPi);
  const auto rings = RingSizes16();
  // Two pole vertices, and one triangle per vertex of the ring next to each pole. Neighbouring
  // rings of a and b vertices are joined by a + b triangles. The totals are 328 vertices and 652
  // faces, which fits a closed surface: 2 * 328 - 4 = 652.
  int vertices = 2, faces = rings.front() + rings.back();
  for (size_t k = 0; k < rings.size(); ++k) vertices += rings[k];
  for (size_t k = 0; k + 1 < rings.size(); ++k) faces += rings[k] + rings[k + 1];
  EXPECT_EQ(int(m.V.size()), vertices);
  EXPECT_EQ(int(m.Faces()), faces);
  EXPECT_EQ(m.CountAtZ(0), 32);
  EXPECT_EQ(rings.front(), 6);
  EXPECT_EQ(m.CountAtZ(std::sin(-7 * kPi / 16)), 6);
  EXPECT_EQ(m.CountAtZ(-1), 1);
  EXPECT_EQ(m.CountAtZ(1), 1);
  EXPECT_TRUE(m.AllFacesOutward());
  // Smooth shading: a vertex normal of a unit sphere is its position.
  for (const auto& v : m.V) {
    const double d = v.Normal.x * v.Position.x + v.Normal.y * v.Position.y + v.Normal.z * v.Position.z;
    // A cosine of 0.97 allows about 14 degrees between the normal and the position.
    EXPECT_GT(d, 0.97);
  }
}

TEST(SphereSegmentMesh, FrontOnlyFacesInwardAndBothDoubles) {
  const TMesh back = Sphere(4, false, true, -kPi / 2, kPi / 2, -kPi, kPi);
  const TMesh front = Sphere(4, true, false, -kPi / 2, kPi / 2, -kPi, kPi);
  const TMesh both = Sphere(4, true, true, -kPi / 2, kPi / 2, -kPi, kPi);
  // This proves only that some face is not outward; the equal face count ties the mesh to its
  // counterpart.
  EXPECT_FALSE(front.AllFacesOutward());
  EXPECT_EQ(front.Faces(), back.Faces());
  EXPECT_EQ(both.Faces(), 2 * back.Faces());
  EXPECT_EQ(both.V.size(), 2 * back.V.size());
}

TEST(SphereSegmentMesh, HemisphereAndOpenRings) {
  // The steps divide the latitude range: 8 steps over a quarter turn are π/16 each, so the equator
  // gets 2π / (π/16) = 32 vertices.
  const TMesh dome = Sphere(8, true, false, 0, kPi / 2, -kPi, kPi);
  EXPECT_EQ(dome.CountAtZ(0), 32);  // open bottom ring, nothing below it
  EXPECT_EQ(dome.CountAtZ(1), 1);
  for (const auto& v : dome.V) EXPECT_GE(v.Position.z, -1e-6);
  // Half the longitudes: rings are open and get n + 1 nodes, n =
  // round(π / (π/4)) = 4 at the equator.
  const TMesh half = Sphere(4, false, true, -kPi / 2, kPi / 2, 0, kPi);
  EXPECT_EQ(half.CountAtZ(0), 5);
}

TEST(SphereSegmentMesh, MoreThan65535VerticesAreRefused) {
  try {
    // With 260 steps the rings hold about 4 * 260² / π, or 86000 vertices, more than 16-bit
    // indices can address.
    Sphere(260, false, true, -kPi / 2, kPi / 2, -kPi, kPi);
    FAIL();
  } catch (const ED3DMeshBuilderError& e) {
    EXPECT_EQ(e.Message(), "TVertex.Select: The number of vertices in the mesh exceeds 65535.");
  }
}

// One segment between z = 0 and z = 2. a0 is both radii of the first end, the other end has radius
// 1, and caps sets both cap flags. The box is dropped.
TMesh Tube(int s, bool corner, float a0 = 1, bool caps = false) {
  TMesh m;
  TBox3DDbl box;
  CreateEllipticTubeMesh(s, 1, caps, 0, 2, a0, a0, 1, 1, caps, corner, m.V, m.I, box);
  return m;
}

TEST(EllipticTubeMesh, CornerGivesFlatSidesWithOwnVertices) {
  const TMesh flat = Tube(4, true);
  EXPECT_EQ(flat.Faces(), 8u);
  // Four sides of four corners each, with nothing shared between neighbours; the smooth tube below
  // shares them and needs only 8.
  EXPECT_EQ(flat.V.size(), 16u);
  EXPECT_TRUE(flat.AllFacesOutward());
  // Each side's vertex normals are that side's normal, one of the four
  // diagonals.
  for (const auto& v : flat.V) {
    EXPECT_NEAR(std::fabs(v.Normal.x), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(std::fabs(v.Normal.y), std::sqrt(0.5), 1e-5);
  }
  const TMesh smooth = Tube(4, false);
  EXPECT_EQ(smooth.V.size(), 8u);
  for (const auto& v : smooth.V) {
    const double radial = v.Normal.x * v.Position.x + v.Normal.y * v.Position.y;
    // Averaged round the tube: close to radial, far from a facet's 0.707.
    EXPECT_GT(radial, 0.9);
  }
}

TEST(EllipticTubeMesh, ConeShapedEndDropsDegenerateTriangles) {
  const TMesh cone = Tube(8, false, 0);
  // Eight sides would give 16 triangles, but at the tip half of them have two equal corners and
  // are dropped.
  EXPECT_EQ(cone.Faces(), 8u);
  // The tip lies at the origin, so each side's plane passes through it and the plain test would
  // yield zero; Radial leaves z out.
  EXPECT_TRUE(cone.AllFacesOutward(true));
}

TEST(EllipticTubeMesh, CapsCloseBothEnds) {
  TMesh m;
  TBox3DDbl box;
  CreateEllipticTubeMesh(6, 2, true, -1, 1, 1, 0.5f, 1, 0.5f, true, false, m.V, m.I, box);
  // Two triangles for each of 2 * 6 side quads, plus 6 for each cap: 36.
  EXPECT_EQ(m.Faces(), 2u * 2 * 6 + 2 * 6);
  EXPECT_TRUE(m.AllFacesOutward());
  EXPECT_DOUBLE_EQ(box.Min.z, -1);
  EXPECT_DOUBLE_EQ(box.Max.z, 1);
  EXPECT_DOUBLE_EQ(box.Max.x, 1);
  // The hexagon has no vertex at 90 degrees, so its top is 0.5 sin 60° = 0.433 and not the half
  // axis 0.5.
  EXPECT_NEAR(box.Max.y, 0.5 * std::sin(2 * kPi / 6 * 1), 1e-6);
}

TEST(MeshBuilder, EmptyCurveIsRefused) {
  TD3DMeshBuilder builder;
  auto* a = new TD3DMeshBuilderCurve(&builder, false);
  a->AddNode({0, 0, 0}, false);
  // The pointer is not kept: constructing the curve is enough for the builder to find it.
  new TD3DMeshBuilderCurve(&builder, false);
  try {
    builder.Build(true, false, false, false, false, 0, 0, false);
    FAIL();
  } catch (const ED3DMeshBuilderError& e) {
    EXPECT_EQ(e.Message(), "TD3DMeshBuilderCurve.PrepareForMeshing: The curve does not contain any vertices.");
  }
}

TEST(MeshBuilder, SymmetryPlaneMirrorsTheSurface) {
  // Two open half rings in the half space y >= 0; mirrored across y = 0.
  TD3DMeshBuilder builder;
  for (float z : {0.0f, 1.0f}) {
    auto* c = new TD3DMeshBuilderCurve(&builder, false);
    // Five nodes from 0 to 180 degrees make four segments, so the two rings span 4 quads or 8
    // triangles.
    for (int m = 0; m <= 4; ++m) {
      const double t = m * kPi / 4;
      c->AddNode({float(std::cos(t)), float(std::sin(t)), z}, false);
    }
  }
  builder.Build(false, true, false, false, false, 2, 1e-4f, false);
  std::vector<TMeshBuilderVertex> v;
  std::vector<uint16_t> i;
  TBox3DDbl box;
  builder.GetArrays(-1, v, i, box);
  EXPECT_EQ(i.size() / 3, 16u);  // 8 triangles and their mirror images
  // No input node has a negative y beyond rounding, so this minimum can come only from the
  // mirrored half.
  EXPECT_NEAR(box.Min.y, -1, 1e-6);
  EXPECT_NEAR(box.Max.y, 1, 1e-6);
}

}  // namespace
