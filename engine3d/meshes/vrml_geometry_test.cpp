#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/meshes/d3d_meshes.h"

namespace {

struct TBuilt {
  std::unique_ptr<TVRMLReader> Reader;
  TD3DMeshPtr Mesh;
  TD3DMeshLOD* Lod() const { return Mesh->GetLOD(0); }
};

// Builds the mesh of the first geometry node of the text.
TBuilt Build(const std::string& body) {
  TBuilt b;
  b.Reader = std::make_unique<TVRMLReader>(TVRMLSource{"#VRML V2.0 utf8\n" + body, "g"});
  b.Mesh = TD3DMeshPtr(TD3DMesh::CreateFromVRMLNode(b.Reader->RootNodes().at(0)));
  return b;
}

// The face's front side (towards (p1 - p0) x (p2 - p0)) looks away from
// the shape's centre at the origin.
bool Outward(const TD3DMeshLOD& lod) {
  for (const auto& f : lod.Faces) {
    const TCoord3D &a = lod.Vertices[f.V[0]].Position, &b = lod.Vertices[f.V[1]].Position,
                   &c = lod.Vertices[f.V[2]].Position;
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double m[3] = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] <= 0) return false;
  }
  return true;
}

TEST(VrmlGeometry, BoxSizeBecomesZUp) {
  auto b = Build("DEF Hull$1 Box { size 2 4 6 }");
  EXPECT_EQ(b.Mesh->GetName(), "Hull1");
  ASSERT_EQ(b.Lod()->VertexCount(), 24);
  ASSERT_EQ(b.Lod()->FaceCount(), 12);
  const TBox3DDbl box = b.Mesh->GetBox();
  EXPECT_EQ(box.Min.x, -1);
  EXPECT_EQ(box.Max.x, 1);
  EXPECT_EQ(box.Min.y, -3);
  EXPECT_EQ(box.Max.y, 3);
  EXPECT_EQ(box.Min.z, -2);
  EXPECT_EQ(box.Max.z, 2);
  // The side at z = +2 is the fifth of the six: vertices 16 to 19.
  for (int i = 16; i < 20; ++i) {
    EXPECT_EQ(b.Lod()->Vertices[i].Position.z, 2);
    EXPECT_EQ(b.Lod()->Vertices[i].Normal.z, 1);
  }
  int up = 0;
  for (const auto& v : b.Lod()->Vertices) up += v.Normal.z == 1;
  EXPECT_EQ(up, 4);
  EXPECT_TRUE(Outward(*b.Lod()));
  EXPECT_TRUE(b.Lod()->Sorted());
}

// VRML 97's default box mapping, read from the standard's wording: each
// face shows the whole image upright as seen from outside with +y up; the
// top is seen from above with -z up, the bottom from below with +z up.
// Corners are given in VRML axes by the signs of x, y and z.
struct TBoxMapCase {
  int normal[3];
  int st00[3], st10[3], st01[3];  // the corner where (s, t) = (0,0), (1,0), (0,1); (1,1) is the fourth
};

TEST(VrmlGeometry, BoxCarriesTheDefaultPerFaceTextureMapping) {
  const TBoxMapCase cases[] = {
      {{0, 0, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}},       // front
      {{0, 0, -1}, {1, -1, -1}, {-1, -1, -1}, {1, 1, -1}},    // back
      {{1, 0, 0}, {1, -1, 1}, {1, -1, -1}, {1, 1, 1}},        // right
      {{-1, 0, 0}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}},   // left
      {{0, 1, 0}, {-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}},        // top
      {{0, -1, 0}, {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}},   // bottom
  };
  auto b = Build("Box { size 2 4 6 }");
  ASSERT_EQ(b.Lod()->VertexCount(), 24);
  EXPECT_TRUE(b.Lod()->HasTexCoords());
  auto sign = [](float f) { return f > 0 ? 1 : -1; };
  int checked = 0;
  for (const auto& v : b.Lod()->Vertices) {
    // Back to VRML axes: y and z exchanged.
    const int n[3] = {int(v.Normal.x), int(v.Normal.z), int(v.Normal.y)};
    const int p[3] = {sign(v.Position.x), sign(v.Position.z), sign(v.Position.y)};
    for (const auto& c : cases) {
      if (!std::equal(n, n + 3, c.normal)) continue;
      float s = 1, t = 1;
      if (std::equal(p, p + 3, c.st00)) s = 0, t = 0;
      else if (std::equal(p, p + 3, c.st10)) s = 1, t = 0;
      else if (std::equal(p, p + 3, c.st01)) s = 0, t = 1;
      EXPECT_EQ(v.u, s) << n[0] << n[1] << n[2] << " at " << p[0] << p[1] << p[2];
      EXPECT_EQ(v.v, 1 - t) << n[0] << n[1] << n[2] << " at " << p[0] << p[1] << p[2];
      ++checked;
    }
  }
  EXPECT_EQ(checked, 24);
}

struct TCountCase {
  const char* node;
  int vertices, faces;
};

TEST(VrmlGeometry, PrimitiveCounts) {
  const TCountCase cases[] = {
      {"Cone {}", 97, 64},
      {"Cone { bottom FALSE }", 64, 32},
      {"Cone { side FALSE }", 33, 32},
      {"Cone { side FALSE bottom FALSE }", 0, 0},
      {"Cylinder {}", 98, 96},
      {"Cylinder { top FALSE bottom FALSE }", 48, 48},
      {"Cylinder { side FALSE }", 50, 48},
      {"Text { string \"x\" }", 0, 0},
      {"Group {}", 0, 0},
  };
  for (const auto& c : cases) {
    auto b = Build(c.node);
    EXPECT_EQ(b.Lod()->VertexCount(), c.vertices) << c.node;
    EXPECT_EQ(b.Lod()->FaceCount(), c.faces) << c.node;
    EXPECT_TRUE(b.Lod()->Sorted()) << c.node;
    EXPECT_TRUE(Outward(*b.Lod())) << c.node;
  }
}

TEST(VrmlGeometry, ConeBottomDiscComesFirstAndFacesDown) {
  auto b = Build("Cone { height 4 bottomRadius 0.5 }");
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(b.Lod()->Vertices[i].Position.z, -2);
    EXPECT_EQ(b.Lod()->Vertices[i].Normal.z, -1);
  }
  // The slant normal: (h, r) = (4, 0.5) normalised.
  const TD3DMeshVertex& base0 = b.Lod()->Vertices[33];
  EXPECT_NEAR(base0.Normal.x, 4 / std::sqrt(16.25), 1e-6);
  EXPECT_NEAR(base0.Normal.z, 0.5 / std::sqrt(16.25), 1e-6);
  EXPECT_EQ(b.Lod()->Vertices[34].Position.z, 2);  // the apex
}

TEST(VrmlGeometry, SphereFacesOutwards) {
  auto b = Build("Sphere { radius 2 }");
  EXPECT_GT(b.Lod()->FaceCount(), 0);
  EXPECT_TRUE(Outward(*b.Lod()));
  int equator = 0;
  for (const auto& v : b.Lod()->Vertices) equator += std::fabs(v.Position.z) < 1e-5;
  EXPECT_EQ(equator, 32);
  EXPECT_NEAR(b.Mesh->GetBox().Max.z, 2, 1e-6);
}

std::string Quad(const char* extra) {
  return std::string("IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 0 1, 0 0 1] } "
                     "coordIndex [0 1 2 3 -1] ") +
         extra + " }";
}

TEST(VrmlGeometry, IndexedFaceSetWinding) {
  struct TCase {
    const char* extra;
    std::vector<std::array<uint32_t, 3>> faces;
  };
  const TCase cases[] = {
      {"", {{0, 2, 1}, {0, 3, 2}}},
      {"ccw FALSE", {{0, 1, 2}, {0, 2, 3}}},
  };
  for (const auto& c : cases) {
    auto b = Build(Quad(c.extra));
    ASSERT_EQ(b.Lod()->VertexCount(), 4) << c.extra;
    EXPECT_EQ(b.Lod()->Vertices[2].Position.y, 1);  // VRML (1, 0, 1) is (1, 1, 0) here
    EXPECT_EQ(b.Lod()->Vertices[2].Position.z, 0);
    ASSERT_EQ(b.Lod()->Faces.size(), c.faces.size());
    for (size_t f = 0; f < c.faces.size(); ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Lod()->Faces[f].V[k], c.faces[f][k]) << c.extra;
  }
  // The quad's VRML front side, (p1 - p0) x (p2 - p0) = -y, is -z after
  // the exchange; the computed normals agree with it.
  auto b = Build(Quad(""));
  EXPECT_NEAR(b.Lod()->Vertices[0].Normal.z, -1, 1e-6);
}

TEST(VrmlGeometry, IndexedFaceSetEdgeCases) {
  struct TCase {
    const char* node;
    int vertices, faces;
  };
  const TCase cases[] = {
      // Last polygon not closed by -1.
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] }", 3, 1},
      // Two corners within 1e-6: no face, the vertices stay.
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 0.0000001 0 0, 0 1 0] } coordIndex [0 1 2] }", 3, 0},
      // Shared corners weld into one vertex.
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] } coordIndex [0 1 2 -1 2 1 3] }", 4, 2},
      // Double-sided: every corner and face gets its back twin.
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] } coordIndex [0 1 2 -1 2 1 3] "
       "solid FALSE }",
       8, 4},
      // Out-of-range and short polygons give nothing and read nothing.
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 7 -1 0 1 -1 -5 0 1 -1] }",
       0, 0},
      {"IndexedFaceSet { coordIndex [0 1 2] }", 0, 0},
      {"IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] "
       "normal Normal { vector [0 0 1] } }",
       0, 0},
  };
  for (const auto& c : cases) {
    auto b = Build(c.node);
    EXPECT_EQ(b.Lod()->VertexCount(), c.vertices) << c.node;
    EXPECT_EQ(b.Lod()->FaceCount(), c.faces) << c.node;
  }
}

TEST(VrmlGeometry, PerFaceNormalsAndTextureCoordinates) {
  auto b = Build(
      "IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0] } "
      "coordIndex [0 1 2 3 -1 1 4 5 2 -1] normalPerVertex FALSE normal Normal { vector [0 0 1, 1 0 0] } "
      "texCoord TextureCoordinate { point [0.25 0.75, 0 0, 1 0, 1 1, 0 1, 0.5 0.5] } }");
  const auto& v = b.Lod()->Vertices;
  ASSERT_EQ(v.size(), 8u);
  // Polygon 0 takes normal 0 (VRML z becomes y), polygon 1 normal 1.
  EXPECT_EQ(v[0].Normal.y, 1);
  EXPECT_EQ(v[4].Normal.x, 1);
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].v, 0.25f);
  EXPECT_TRUE(b.Lod()->HasTexCoords());
  auto negated = Build(
      "IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] ccw FALSE "
      "normal Normal { vector [0 0 1, 0 0 1, 0 0 1] } }");
  EXPECT_EQ(negated.Lod()->Vertices[0].Normal.y, -1);
}

}  // namespace
