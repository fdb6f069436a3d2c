/*
 * Exercises TD3DMesh and its LODs without drawing: switch values and LOD selection, normals, boxes
 * and transforms, picking, optimizing, and the appearances that faces refer to by index. Most
 * tests build a small mesh with SetGeometry, add LODs with AddLOD and SetArrays, run one operation
 * and compare the arrays, counts or statistics with values worked out by hand. Faces name vertices
 * by index within their own LOD and appearances by index in the mesh's list, so much of the
 * checking is that these indices follow when vertices, LODs or appearances are moved, merged or
 * appended. Only the vertex-cache tests create a device.
 */
#include "engine3d/meshes/d3d_meshes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "engine3d/device/device_test_support.h"
#include "engine3d/scenegraph/d3d_components.h"
#include "foundation/matrices.h"
#include "platform/graphics/gfx_mesh.h"
#include "platform/core/stringlist.h"

namespace {

// The normal is fixed at +z; u can be set so that two vertices at one position differ in nothing
// but their texture coordinate.
TD3DMeshVertex V(float x, float y, float z, float u = 0) { return {{x, y, z}, {0, 0, 1}, u, 0}; }

// A unit quad in the plane z = 0 facing +z: two faces of appearance 0.
TD3DMeshPtr QuadMesh() {
  TD3DMeshPtr mesh(new TD3DMesh);
  // The corners run counterclockwise seen from +z. The diagonal from corner 0 to corner 2 splits
  // the quad: points with y < x lie in face 0, points with y > x in face 1.
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
  mesh->SetGeometry(v, 4, f, 2, true);
  return mesh;
}

TEST(MeshLODs, SwitchValuesOfInsertedLODs) {
  TD3DMeshPtr mesh(new TD3DMesh);
  // The first LOD gets 256, and each LOD appended after it gets half of the one before.
  EXPECT_EQ(mesh->InsertLOD(0)->SwitchValue, 256);
  EXPECT_EQ(mesh->AddLOD()->SwitchValue, 128);
  EXPECT_EQ(mesh->AddLOD()->SwitchValue, 64);
  // Between two LODs the new value is the following one plus a third of the gap, in whole numbers:
  // 128 + 42 = 170.
  EXPECT_EQ(mesh->InsertLOD(1)->SwitchValue, 128 + (256 - 128) / 3);
  // In front of all others the first value is doubled, here from 256 to 512.
  EXPECT_EQ(mesh->InsertLOD(0)->SwitchValue, 512);
  EXPECT_EQ(mesh->GetLODCount(), 5);
}

// Switch values come from files and callers; the arithmetic of inserted
// LODs stays within 32 bits at the extremes.
TEST(MeshLODs, InsertedSwitchValuesAtTheExtremes) {
  struct TCase {
    int32_t preceding, following;
    int32_t insertAt;  // 0: before both, 1: between, 2: after both
    int32_t expected;
  };
  // Doubling stops at the ends of the 32-bit range. Between the extremes the gap is 4294967295,
  // which needs 64 bits; a third of it is 1431655765, so the new value is -715827883 in the third
  // case and 715827882 in the fourth. In the last case a third of 1 is 0, which leaves the
  // following value, 2.
  const TCase cases[] = {
      {INT32_MAX, 1, 0, INT32_MAX},
      {INT32_MIN, 1, 0, INT32_MIN},
      {INT32_MAX, INT32_MIN, 1, INT32_MIN + int32_t((int64_t{INT32_MAX} - INT32_MIN) / 3)},
      {INT32_MIN, INT32_MAX, 1, INT32_MAX + int32_t((int64_t{INT32_MIN} - INT32_MAX) / 3)},
      {5, INT32_MIN, 2, INT32_MIN / 2},
      {3, 2, 1, 2},
  };
  for (const auto& c : cases) {
    TD3DMeshPtr mesh(new TD3DMesh);
    // The values AddLOD chose are overwritten, so InsertLOD computes from the case's own numbers.
    mesh->AddLOD()->SwitchValue = c.preceding;
    mesh->AddLOD()->SwitchValue = c.following;
    EXPECT_EQ(mesh->InsertLOD(c.insertAt)->SwitchValue, c.expected) << c.preceding << " " << c.following;
  }
}

TEST(MeshLODs, SelectLODNeedsAValueAboveTheSize) {
  TD3DMeshPtr mesh(new TD3DMesh);
  // Without LODs the result is still 0, so a caller can't take it as proof that LOD 0 exists.
  EXPECT_EQ(mesh->SelectLOD(10), 0);
  mesh->AddLOD();
  EXPECT_EQ(mesh->SelectLOD(1), 0);
  mesh->AddLOD();
  mesh->AddLOD();  // 256, 128, 64
  // The last LOD whose value is strictly above the size wins: 63.9 is below 64 and gives LOD 2,
  // while 64 itself already gives LOD 1. At 5000 no value is above the size and LOD 0 remains.
  const std::pair<float, int> cases[] = {{0, 2}, {63.9f, 2}, {64, 1}, {127, 1}, {128, 0}, {5000, 0}};
  for (const auto& [size, lod] : cases) EXPECT_EQ(mesh->SelectLOD(size), lod) << size;
}

// Stands in for a user of the mesh that wants to be told when its data is released.
struct TReleaseCounter {
  void Released(ID3DMesh*) { ++Count; }
  int Count = 0;
};

TEST(MeshLODs, ExchangeKeepsSwitchValuesAndMarksTheBoxStale) {
  TD3DMeshPtr mesh = QuadMesh();
  // This middle LOD stays empty and adds nothing to the sums below.
  mesh->AddLOD();
  TD3DMeshLOD* far = mesh->AddLOD();
  const TD3DMeshVertex v[] = {V(5, 5, 5), V(6, 5, 5), V(6, 6, 5)};
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}};
  far->SetArrays(v, 3, f, 1, false);
  // The box covers LOD 0 only, or the far LOD would make this 6. Reading it before the exchange
  // also means that a box kept from this call would show up as a wrong result below.
  EXPECT_EQ(mesh->GetBox().Max.x, 1);
  TReleaseCounter counter;
  mesh->AddReleaseHandler(MakeDelegate<&TReleaseCounter::Released>(&counter));
  mesh->ExchangeLODs(0, 2);
  EXPECT_EQ(counter.Count, 1);
  // Switch values belong to the position: the faces and vertices change places, while 256 and 64
  // stay where they were.
  EXPECT_EQ(mesh->GetLOD(0)->SwitchValue, 256);
  EXPECT_EQ(mesh->GetLOD(2)->SwitchValue, 64);
  EXPECT_EQ(mesh->GetLOD(0)->FaceCount(), 1);
  EXPECT_EQ(mesh->GetBox().Min.x, 5);
  // Index -1 sums over all LODs, 1 + 0 + 2 faces and 3 + 0 + 4 vertices; an index past the end
  // counts as 0.
  EXPECT_EQ(mesh->GetFaceCount(-1), 3);
  EXPECT_EQ(mesh->GetFaceCount(7), 0);
  EXPECT_EQ(mesh->GetVertexCount(-1), 7);
}

TEST(MeshGeometry, FlipNormalsTwiceRestoresAndFlipFacesKeepsNormals) {
  TD3DMeshPtr mesh = QuadMesh();
  const auto before = mesh->GetLOD(0)->Vertices;
  const auto facesBefore = mesh->GetLOD(0)->Faces;
  mesh->FlipNormals();
  EXPECT_EQ(mesh->GetLOD(0)->Vertices[0].Normal.z, -1);
  // Flipping normals also reverses the winding, so that both keep pointing to one side: (0, 1, 2)
  // becomes (0, 2, 1).
  EXPECT_EQ(mesh->GetLOD(0)->Faces[0].V[1], 2u);
  mesh->FlipNormals();
  // Compared byte by byte, 32 per vertex and 16 per face, so even the sign of a zero component has
  // to come back.
  EXPECT_EQ(std::memcmp(before.data(), mesh->GetLOD(0)->Vertices.data(), before.size() * 32), 0);
  EXPECT_EQ(std::memcmp(facesBefore.data(), mesh->GetLOD(0)->Faces.data(), facesBefore.size() * 16), 0);
  mesh->FlipFaces();
  EXPECT_EQ(mesh->GetLOD(0)->Vertices[0].Normal.z, 1);
  // Only the winding changes here: face 1 goes from (0, 2, 3) to (0, 3, 2), while the normals stay
  // at +z.
  EXPECT_EQ(mesh->GetLOD(0)->Faces[1].V[1], 3u);
}

TEST(MeshGeometry, NormalsWeighFacesEquallyAndKeepSplitCreases) {
  // Two faces of very different area sharing vertex 0 at a right angle:
  // +z face (large) and +x face (small).
  TD3DMeshPtr mesh(new TD3DMesh);
  // The first face has area 50 and the second 0.005. Weighed by area, the normal at vertex 0 would
  // be almost exactly +z; with equal weights it is (1, 0, 1) made unit length, hence the square
  // root of 0.5 twice.
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(10, 0, 0), V(0, 10, 0), V(0, 0, -0.1f), V(0, 0.1f, 0)};
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{0, 3, 4}, 0}};
  mesh->SetGeometry(v, 5, f, 2, false);
  mesh->CalcNormals();
  const TCoord3D n = mesh->GetLOD(0)->Vertices[0].Normal;
  EXPECT_NEAR(n.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(n.z, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(mesh->GetLOD(0)->Vertices[1].Normal.z, 1, 1e-6);
  // An unused vertex gets (0, 0, 1).
  TD3DMeshPtr lonely(new TD3DMesh);
  const TD3DMeshVertex w[] = {{{1, 2, 3}, {1, 0, 0}, 0, 0}};
  lonely->SetGeometry(w, 1, nullptr, 0, false);
  lonely->CalcNormals();
  EXPECT_EQ(lonely->GetLOD(0)->Vertices[0].Normal.z, 1);
}

TEST(MeshGeometry, BoxesAndTransforms) {
  TD3DMeshPtr mesh = QuadMesh();
  EXPECT_EQ(mesh->GetBox().Max.y, 1);
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  // Points are row vectors here, so the translation sits in the fourth row.
  m._41 = 10;  // translation
  m._11 = 2;
  // x from 0 to 1 becomes 10 to 12 (doubled, then moved by 10). Only the returned box is
  // transformed, and the mesh keeps its own.
  const TBox3DSgl t = mesh->GetTransformedBox(m);
  EXPECT_EQ(t.Min.x, 10);
  EXPECT_EQ(t.Max.x, 12);
  mesh->Transform(m, false);  // no translation
  EXPECT_EQ(mesh->GetBox().Max.x, 2);
  // The positions move too, in spite of the name, and here the translation is applied: the box
  // starts at 10 instead of 0.
  mesh->TransformNormals(m, false);
  EXPECT_EQ(mesh->GetBox().Min.x, 10);
  mesh->Translate({0, 0, 3});
  EXPECT_EQ(mesh->GetBox().Max.z, 3);
  mesh->TransformLODs(1, 2, 1);
  EXPECT_EQ(mesh->GetBox().Max.y, 2);
  TD3DMeshPtr empty(new TD3DMesh);
  EXPECT_TRUE(IsZeroBox(empty->GetBox()));
}

TEST(MeshPicking, FrontSidesAreHitNearestOnlyKeepsOne) {
  TD3DMeshPtr mesh = QuadMesh();
  TObject tag;
  // The list is made by the first hit and stays null on a miss. The caller owns it and its
  // entries.
  TFastList* hits = nullptr;
  // At x = 0.25, y = 0.75 the ray passes above the diagonal and so meets face 1. It starts 5 above
  // the plane with a direction of unit length, which makes the distance 5.
  mesh->Intersect(&tag, {0.25, 0.75, 5}, {0, 0, -1}, 100, hits, false);
  ASSERT_NE(hits, nullptr);
  ASSERT_EQ(hits->Count(), 1);
  auto* hit = hits->Get<TPickedFace>(0);
  EXPECT_EQ(hit->FaceIndex, 1);
  EXPECT_FLOAT_EQ(hit->Distance, 5);
  EXPECT_EQ(hit->Tag, &tag);
  // Frees the hits and the list and leaves the pointer null, so the next call starts afresh.
  ListFreeAll<TPickedFace>(hits);
  mesh->Intersect(&tag, {0.25, 0.75, -5}, {0, 0, 1}, 100, hits, false);  // from behind
  EXPECT_EQ(hits, nullptr);
  mesh->Intersect(&tag, {0.25, 0.75, 5}, {0, 0, -1}, 4, hits, false);  // too far
  EXPECT_EQ(hits, nullptr);
  // A second quad nearer to the ray's origin replaces the first hit.
  TD3DMeshPtr two = QuadMesh();
  TD3DMeshPtr upper = QuadMesh();
  upper->Translate({0, 0, 2});
  // AssignGeometry appends, so LOD 0 now holds both quads: the one at z = 0 is 5 away from the
  // ray's origin, and the one at z = 2 is 3 away.
  two->AssignGeometry(upper.Get());
  two->Intersect(&tag, {0.25, 0.75, 5}, {0, 0, -1}, 100, hits, true);
  ASSERT_EQ(hits->Count(), 1);
  EXPECT_FLOAT_EQ(hits->Get<TPickedFace>(0)->Distance, 3);
  ListFreeAll<TPickedFace>(hits);
}

// Faces and Vertices are open to every caller: the operations that index
// vertices by face refuse a face that names a missing vertex, and change
// nothing.
TEST(MeshChecks, FacesNamingMissingVerticesAreRefused) {
  TD3DMeshPtr mesh = QuadMesh();
  TD3DMeshLOD* bad = mesh->AddLOD();
  bad->Vertices = mesh->GetLOD(0)->Vertices;
  // The largest 32-bit index: a check that added 1 to it would wrap to 0, and one made on signed
  // values would see -1, and either could let it through.
  bad->Faces = {{{0, 1, 2}, 0}, {{0, 2, 0xFFFFFFFF}, 0}};
  // Turns one normal of the good LOD away from +z. If CalcNormals worked on LOD 0 before finding
  // the bad face in LOD 1, this normal would be recomputed and the comparison would notice.
  mesh->GetLOD(0)->Vertices[1].Normal = {1, 0, 0};
  const std::vector<TD3DMeshVertex> good = mesh->GetLOD(0)->Vertices;
  const auto unchanged = [&] {
    return std::memcmp(mesh->GetLOD(0)->Vertices.data(), good.data(), good.size() * sizeof good[0]) == 0 &&
           mesh->GetLOD(1)->FaceCount() == 2 && mesh->GetLOD(1)->VertexCount() == 4;
  };
  struct TCase {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  // The calls on the mesh have to check every LOD before changing the first one. The prefix of the
  // message tells whether the mesh or the single LOD refused.
  const TCase cases[] = {
      {"normals", [&] { mesh->CalcNormals(); }, "TD3DMesh.CalcNormals: Face vertex index out of range."},
      {"LOD normals", [&] { mesh->GetLOD(1)->CalcNormals(); },
       "TD3DMeshLOD.CalcNormals: Face vertex index out of range."},
      {"optimize", [&] { mesh->Optimize(moRemoveDegenerateFaces | moRemoveUnusedVertices, nullptr, nullptr); },
       "TD3DMesh.Optimize: Face vertex index out of range."},
      {"LOD optimize", [&] { mesh->GetLOD(1)->Optimize(moMergeVertices, nullptr, nullptr); },
       "TD3DMeshLOD.Optimize: Face vertex index out of range."},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << " accepted";
    } catch (const ED3DMeshError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_TRUE(unchanged()) << c.what;
  }
  // Picking tests LOD 0: a bad face there is refused before any hit.
  mesh->ExchangeLODs(0, 1);
  TObject tag;
  TFastList* hits = nullptr;
  try {
    mesh->Intersect(&tag, {0.25, 0.75, 5}, {0, 0, -1}, 100, hits, false);
    ADD_FAILURE() << "picking accepted";
  } catch (const ED3DMeshError& e) {
    EXPECT_EQ(e.Message(), "TD3DMeshLOD.Intersect: Face vertex index out of range.");
  }
  EXPECT_EQ(hits, nullptr);
}

TEST(MeshOptimize, StatisticsOfEachStep) {
  TD3DMeshPtr mesh(new TD3DMesh);
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(1, 0, 0), V(9, 9, 9),
                              V(1, 0, 0, 0.5f)};
  // Face 2 is degenerate; vertex 4 duplicates vertex 1; vertex 5 is unused;
  // vertex 6 differs from 1 only in u and stays.
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{0, 2, 3}, 2}, {{0, 1, 4}, 3}, {{6, 2, 3}, 3}};
  mesh->SetGeometry(v, 7, f, 4, true);
  // The four appearances differ only in their names, and the merge below ignores names.
  for (const char* name : {"a", "b", "c", "d"}) {
    auto* a = new TD3DAppearance;
    a->SetName(name);
    mesh->GetAppearances()->Add(a);
  }
  TD3DMeshOptimizeStats s;
  mesh->Optimize(moRemoveDegenerateFaces | moRemoveUnusedVertices | moRemoveUnusedAppearances | moMergeVertices |
                     moMergeAppearances | moSortFaces,
                 nullptr, &s);
  EXPECT_EQ(s.FacesBefore, 4);
  EXPECT_EQ(s.DegenerateFacesRemoved, 1);
  EXPECT_EQ(s.FacesAfter, 3);
  EXPECT_EQ(s.VerticesBefore, 7);
  EXPECT_EQ(s.UnusedVerticesRemoved, 2);  // vertex 4 (only in the degenerate face) and 5
  // Vertex 4 was the only twin of vertex 1 and has already gone as unused, so nothing is left to
  // merge; the removal steps come before the merge.
  EXPECT_EQ(s.IdenticalVerticesMerged, 0);
  EXPECT_EQ(s.VerticesAfter, 5);
  EXPECT_EQ(s.AppearancesBefore, 4);
  EXPECT_EQ(s.UnusedAppearancesRemoved, 1);     // "b" is used by no face
  EXPECT_EQ(s.IdenticalAppearancesMerged, 2);   // a, c and d share one material
  EXPECT_EQ(s.AppearancesAfter, 1);
  EXPECT_EQ(mesh->GetAppearances()->GetItem(0)->Name(), "a");
  for (const auto& face : mesh->GetLOD(0)->Faces) EXPECT_EQ(face.Appearance, 0u);
}

TEST(MeshOptimize, MergingNeedsBitwiseEqualVertices) {
  TD3DMeshPtr mesh(new TD3DMesh);
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(1, 0, 0), V(1, 0, 0, 0.25f)};
  // Vertex 3 equals vertex 1 in every byte, while vertex 4 differs in u. Merging leaves the old
  // vertices 0, 1, 2 and 4, so index 3 turns into 1 and index 4 moves down to 3.
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{0, 3, 2}, 0}, {{0, 4, 2}, 0}};
  mesh->SetGeometry(v, 5, f, 3, true);
  TD3DMeshOptimizeStats s;
  mesh->Optimize(moMergeVertices, nullptr, &s);
  EXPECT_EQ(s.IdenticalVerticesMerged, 1);
  EXPECT_EQ(mesh->GetVertexCount(0), 4);
  EXPECT_EQ(mesh->GetLOD(0)->Faces[1].V[1], 1u);
  EXPECT_EQ(mesh->GetLOD(0)->Faces[2].V[1], 3u);
}

TEST(MeshOptimize, VertexCacheReorderKeepsTheTriangles) {
  TDeviceRig rig;
  rig.Create();
  // A 20 x 20 grid of quads with its vertices in scrambled order.
  const int n = 20;
  std::vector<TD3DMeshVertex> verts;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) verts.push_back(V(float(i), float(j), 0));
  std::vector<TD3DMeshFace> faces;
  // Each row has n + 1 = 21 vertices, so id(1, 0) is 21; the grid has 441 vertices and 800 faces.
  auto id = [&](int i, int j) { return uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      faces.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1)}, uint32_t((i + j) % 2)});
      faces.push_back({{id(i, j), id(i + 1, j + 1), id(i, j + 1)}, uint32_t((i + j) % 2)});
    }
  TD3DMeshPtr mesh(new TD3DMesh);
  mesh->SetGeometry(verts.data(), int32_t(verts.size()), faces.data(), int32_t(faces.size()), false);
  // A multiset, so that a triangle lost or doubled shows up. z is 0 throughout, and its place in
  // each corner carries the appearance instead.
  auto triangleSet = [&] {
    std::multiset<std::array<float, 9>> set;
    const auto* lod = mesh->GetLOD(0);
    for (const auto& f : lod->Faces) {
      std::array<float, 9> t;
      for (int k = 0; k < 3; ++k) {
        t[3 * k] = lod->Vertices[f.V[k]].Position.x;
        t[3 * k + 1] = lod->Vertices[f.V[k]].Position.y;
        t[3 * k + 2] = float(f.Appearance);
      }
      set.insert(t);
    }
    return set;
  };
  auto before = triangleSet();
  mesh->Optimize(moVertexCache, &rig.D3D, nullptr);
  EXPECT_TRUE(mesh->GetLOD(0)->Sorted());
  EXPECT_EQ(mesh->GetVertexCount(0), int32_t(verts.size()));
  // The same triangles with the same appearances, in some order and with
  // a rotation of each triangle's corners allowed: compare as sets of
  // corner positions.
  auto canonical = [](std::multiset<std::array<float, 9>> s) {
    std::multiset<std::array<float, 9>> out;
    for (auto t : s) {
      std::array<std::array<float, 3>, 3> c{{{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}}};
      std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
      out.insert({c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]});
    }
    return out;
  };
  EXPECT_EQ(canonical(before), canonical(triangleSet()));
  uint32_t last = 0;
  for (const auto& f : mesh->GetLOD(0)->Faces) {
    // Appearances must not decrease from face to face, so that the faces of each one stay in a
    // single run.
    EXPECT_GE(f.Appearance, last);
    last = f.Appearance;
  }
}

TEST(MeshOptimize, VertexCacheRefusesLODsBeyond16BitIndices) {
  TDeviceRig rig;
  rig.Create();
  std::vector<TD3DMeshVertex> verts(70000, V(0, 0, 0));
  for (size_t i = 0; i < verts.size(); ++i) verts[i].Position.x = float(i);
  const TD3DMeshFace f[] = {{{0, 1, 69999}, 0}};
  TD3DMeshPtr mesh(new TD3DMesh);
  mesh->SetGeometry(verts.data(), 70000, f, 1, false);
  const auto before = mesh->GetLOD(0)->Faces[0];
  EXPECT_THROW(mesh->Optimize(moVertexCache, &rig.D3D, nullptr), ED3DMeshError);
  // Stored in 16 bits, 69999 would have come back as 4463.
  EXPECT_EQ(mesh->GetLOD(0)->Faces[0].V[2], before.V[2]);  // nothing truncated
}

// The vertex-cache step commits the optimised copy only when it fits the
// LOD: counts, vertex size and every index.
TEST(MeshOptimize, AnOptimisedCopyThatDoesNotFitChangesNothing) {
  const auto copyOf = [](uint32_t faces, uint32_t vertices, uint32_t fvf, std::vector<uint16_t> indices) {
    std::unique_ptr<TGfxMesh> m;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // has to return the mesh.
    EXPECT_EQ(CreateMeshFVF(faces, vertices, 0, fvf, m), D3D_OK);
    // A counting byte pattern makes the copy's vertices differ from the quad's, so it can be seen
    // whose vertices the LOD holds afterwards.
    for (uint32_t i = 0; i < vertices * m->GetNumBytesPerVertex(); ++i) m->LockVertexBuffer()[i] = uint8_t(i);
    std::memcpy(m->LockIndexBuffer(), indices.data(), indices.size() * 2);
    // Face f gets attribute 5 + f, which should arrive as the face's appearance.
    for (uint32_t f = 0; f < faces; ++f) m->LockAttributeBuffer()[f] = 5 + f;
    return m;
  };
  struct TCase {
    const char* what;
    std::unique_ptr<TGfxMesh> copy;
    bool fits;
  };
  // Each refused case differs from the first in one respect. The last one names vertex 4 where
  // only 0 to 3 exist.
  TCase cases[] = {
      {"fits", copyOf(2, 4, kMeshFVF, {3, 2, 1, 0, 1, 3}), true},
      {"a vertex more", copyOf(2, 5, kMeshFVF, {3, 2, 1, 0, 1, 3}), false},
      {"a face less", copyOf(1, 4, kMeshFVF, {3, 2, 1}), false},
      {"no texture coordinates", copyOf(2, 4, kMeshFVFNoTex, {3, 2, 1, 0, 1, 3}), false},
      {"an index past the vertices", copyOf(2, 4, kMeshFVF, {3, 2, 1, 0, 4, 3}), false},
  };
  for (auto& c : cases) {
    TD3DMeshPtr mesh = QuadMesh();
    TD3DMeshLOD* lod = mesh->GetLOD(0);
    // Copies of the arrays, kept to show that a refusal comes before the first write.
    const std::vector<TD3DMeshVertex> vertices = lod->Vertices;
    const std::vector<TD3DMeshFace> faces = lod->Faces;
    if (c.fits) {
      lod->TakeOptimizedMesh(*c.copy);
      // The second triple of the copy is (0, 1, 3) with attribute 5 + 1 = 6; before this call,
      // face 1 was (0, 2, 3) with appearance 0.
      EXPECT_EQ(lod->Faces[1].V[1], 1u) << c.what;
      EXPECT_EQ(lod->Faces[1].Appearance, 6u) << c.what;
      EXPECT_EQ(std::memcmp(lod->Vertices.data(), c.copy->Vertices(), 4 * sizeof(TD3DMeshVertex)), 0) << c.what;
      continue;
    }
    EXPECT_THROW(lod->TakeOptimizedMesh(*c.copy), ED3DMeshError) << c.what;
    EXPECT_EQ(std::memcmp(lod->Vertices.data(), vertices.data(), 4 * sizeof(TD3DMeshVertex)), 0) << c.what;
    EXPECT_EQ(std::memcmp(lod->Faces.data(), faces.data(), 2 * sizeof(TD3DMeshFace)), 0) << c.what;
  }
}

TEST(MeshLife, LastReferenceFreesTheMeshAndBadArraysAreRefused) {
  TD3DMeshPtr mesh = QuadMesh();
  EXPECT_EQ(static_cast<TD3DMesh*>(mesh.Get())->RefCount(), 1);
  // Index 4 is beyond the three vertices passed with it, so SetGeometry has to throw.
  const TD3DMeshFace bad[] = {{{0, 1, 4}, 0}};
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0)};
  EXPECT_THROW(mesh->SetGeometry(v, 3, bad, 1, false), ED3DMeshError);
  TD3DMeshPtr copy(new TD3DMesh);
  copy->Assign(mesh.Get());
  EXPECT_EQ(copy->GetFaceCount(0), 2);
  // Assigning null is allowed and empties the mesh.
  copy->Assign(nullptr);
  EXPECT_EQ(copy->GetLODCount(), 0);
}

// Two LODs, two appearances: LOD 0 one face of appearance 1, LOD 1 one
// face of appearance 0.
TD3DMeshPtr TwoLODMesh() {
  TD3DMeshPtr mesh(new TD3DMesh);
  const TD3DMeshVertex v[] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0)};
  // The arrays are named for the appearance they use and not for their LOD: f1 goes into LOD 0 and
  // f0 into LOD 1.
  const TD3DMeshFace f1[] = {{{0, 1, 2}, 1}};
  const TD3DMeshFace f0[] = {{{0, 2, 1}, 0}};
  mesh->SetGeometry(v, 3, f1, 1, false);
  mesh->AddLOD()->SetArrays(v, 3, f0, 1, false);
  for (const char* path : {"first.bmp", "second.png"}) {
    auto* a = new TD3DAppearance;
    a->SetTexturePath(path);
    mesh->GetAppearances()->Add(a);
  }
  return mesh;
}

TEST(MeshAppearances, AssignGeometryShiftsIndicesAndAppendsCopies) {
  TD3DMeshPtr target = QuadMesh();  // one LOD, four vertices
  // One appearance already in the target means that every appended appearance index goes up by 1.
  target->GetAppearances()->Add(new TD3DAppearance);
  TD3DMeshPtr source = TwoLODMesh();
  target->AssignGeometry(source.Get());
  ASSERT_EQ(target->GetLODCount(), 2);
  ASSERT_EQ(target->GetAppearances()->GetCount(), 3);
  EXPECT_EQ(target->GetAppearances()->GetItem(1)->TexturePath(), "first.bmp");
  EXPECT_NE(target->GetAppearances()->GetItem(1), source->GetAppearances()->GetItem(0));  // a copy
  const TD3DMeshLOD* lod0 = target->GetLOD(0);
  ASSERT_EQ(lod0->FaceCount(), 3);
  EXPECT_EQ(lod0->VertexCount(), 7);
  const TD3DMeshFace& appended = lod0->Faces[2];
  // LOD 0 held four vertices before, so the appended face (0, 1, 2) becomes (4, 5, 6).
  EXPECT_EQ(appended.V[0], 4u);
  EXPECT_EQ(appended.V[1], 5u);
  EXPECT_EQ(appended.V[2], 6u);
  EXPECT_EQ(appended.Appearance, 2u);  // 1 + the target's one appearance
  // The target had no LOD 1, so its vertex indices need no shift, but the appearance still goes
  // from 0 to 1 because the list is common to all LODs.
  const TD3DMeshLOD* lod1 = target->GetLOD(1);  // added empty, then appended
  ASSERT_EQ(lod1->FaceCount(), 1);
  EXPECT_EQ(lod1->Faces[0].V[1], 2u);
  EXPECT_EQ(lod1->Faces[0].Appearance, 1u);
  EXPECT_EQ(lod1->SwitchValue, 128);
}

TEST(MeshAppearances, CountsReplacementAndTextureList) {
  TD3DMeshPtr mesh = TwoLODMesh();
  struct Case {
    int32_t lod, faces, vertices;
  } cases[] = {{-1, 2, 6}, {0, 1, 3}, {1, 1, 3}, {2, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(mesh->GetFaceCount(c.lod), c.faces) << c.lod;
    EXPECT_EQ(mesh->GetVertexCount(c.lod), c.vertices) << c.lod;
  }
  EXPECT_EQ(mesh->GetFaceCountOfAppearance(0), 1);
  EXPECT_EQ(mesh->GetFaceCountOfAppearance(1), 1);
  EXPECT_EQ(mesh->GetFaceCountOfAppearance(5), 0);

  ASSERT_TRUE(mesh->GetLOD(0)->Sorted());  // SetGeometry sorts
  mesh->ReplaceAppearanceIndex(1, 1);      // equal indices change nothing
  EXPECT_TRUE(mesh->GetLOD(0)->Sorted());
  // The new index comes first and the one to be replaced second: the face of appearance 1 in LOD 0
  // now uses appearance 0.
  mesh->ReplaceAppearanceIndex(0, 1);
  EXPECT_EQ(mesh->GetFaceCountOfAppearance(0), 2);
  EXPECT_EQ(mesh->GetFaceCountOfAppearance(1), 0);
  EXPECT_FALSE(mesh->GetLOD(0)->Sorted());  // the changed LOD loses its flag

  // An appearance without a texture path must add no entry, not even an empty one, to the list
  // below.
  auto* untextured = new TD3DAppearance;
  mesh->GetAppearances()->Add(untextured);
  TStringList files;
  mesh->EnumTextures(files);
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files[0], "second.png");  // from the last appearance to the first
  EXPECT_EQ(files[1], "first.bmp");
}

// Records each call with its value, so a test can check the order and the number of notifications
// as well as the last state.
struct TTransparencyProbe {
  std::vector<bool> Calls;
  TD3DMesh* Sender = nullptr;
  void Changed(TD3DMesh* ASender, bool Transparent) {
    Sender = ASender;
    Calls.push_back(Transparent);
  }
};

TEST(MeshAppearances, TransparencyChangesReachTheChangeHandlers) {
  TD3DMeshPtr mesh = TwoLODMesh();
  TTransparencyProbe probe;
  // Kept in a variable because the same handler has to be passed again to remove it.
  const TMeshChangeHandler handler = MakeDelegate<&TTransparencyProbe::Changed>(&probe);
  mesh->AddChangeHandler(handler);
  D3DMATERIAL8 material = mesh->GetAppearances()->GetItem(0)->Material();
  // Alpha below 1 in one appearance is enough to make the whole mesh count as transparent; back at
  // 1, both appearances are opaque again and the second call reports false.
  material.Diffuse.a = 0.5f;
  mesh->GetAppearances()->GetItem(0)->SetMaterial(material);
  material.Diffuse.a = 1;
  mesh->GetAppearances()->GetItem(0)->SetMaterial(material);
  EXPECT_EQ(probe.Calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe.Sender, static_cast<TD3DMesh*>(mesh.Get()));
  mesh->RemoveChangeHandler(handler);
  // This would turn the opaque mesh transparent again, so a handler still attached would record a
  // third call.
  material.Diffuse.a = 0.25f;
  mesh->GetAppearances()->GetItem(0)->SetMaterial(material);
  EXPECT_EQ(probe.Calls.size(), 2u);
}

}  // namespace
