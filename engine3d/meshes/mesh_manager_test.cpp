/*
 * Checks the mesh manager through pointer identity and list counts, and the device-dependent
 * copies through their buffers and LOD tables. The manager holds no reference, so resetting the
 * TD3DMeshPtr variables is what empties its lists, and the order of the resets matters to the
 * manager tests. The device tests get a copy with GetDeviceMesh, call GetBuffers so that stale
 * buffers are built, read formats, counts and indices, and hand the copy back with Release. The
 * last test runs the same steps on devices whose limits are set very low.
 */
#include "engine3d/meshes/mesh_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "engine3d/device/device_test_support.h"
#include "engine3d/formats/vrml_nodes.h"

namespace {

// Only x varies, so two vertices made with the same x are identical.
TD3DMeshVertex V(float x) { return {{x, 0, 0}, {0, 0, 1}, 0, 0}; }

// Mesh pointers in a test body are locals, so their meshes are released before TearDown runs and
// before Manager is destroyed.
class MeshManagerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/meshmgrXXXXXX";
    // mkdtemp writes the final name over the six X characters, so dir has to be a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
    Path = Dir + "/hull.mesh";
    TD3DMeshPtr mesh(new TD3DMesh);
    const TD3DMeshVertex v[] = {V(0), V(1), V(2)};
    const TD3DMeshFace f[] = {{{0, 1, 2}, 0}};
    mesh->SetGeometry(v, 3, f, 1, false);
    mesh->SaveToFile(Path);
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file goes first; a test that writes a further
    // file has to remove it itself.
    std::remove(Path.c_str());
    rmdir(Dir.c_str());
  }
  TD3DMeshManager Manager;
  std::string Dir, Path;
};

TEST_F(MeshManagerFiles, SharedRequestsShareUnsharedOnesLoadAgain) {
  TD3DMeshPtr a = Manager.GetMeshFromFile(Path, true);
  TD3DMeshPtr b = Manager.GetMeshFromFile(Dir + "/./hull.mesh", true);  // another spelling of the same file
  TD3DMeshPtr c = Manager.GetMeshFromFile(Path, false);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a.Get(), c.Get());
  EXPECT_EQ(Manager.SharedCount(), 1);
  EXPECT_EQ(Manager.UnsharedCount(), 1);
  // c holds the only reference to the unshared mesh, so the mesh is destroyed here and leaves its
  // list at once.
  c.Reset();
  EXPECT_EQ(Manager.UnsharedCount(), 0);
  // After the last reference goes a shared request loads a new mesh.
  a.Reset();
  // a and b refer to one mesh, so only this second reset releases the last reference.
  b.Reset();
  EXPECT_EQ(Manager.SharedCount(), 0);
  TD3DMeshPtr again = Manager.GetMeshFromFile(Path, true);
  EXPECT_EQ(again->GetFaceCount(0), 1);
  // A failed load must leave no entry behind: the count stays at one, for the mesh held by again.
  EXPECT_THROW(Manager.GetMeshFromFile(Dir + "/none.mesh", true), EStreamError);
  EXPECT_EQ(Manager.SharedCount(), 1);
}

// Content names files in any letter case: the resolved path is the key, so
// two spellings of one file share, while two files whose names differ only
// in case stay two meshes.
TEST_F(MeshManagerFiles, SharingByFileFollowsTheFileNotTheSpelling) {
  TD3DMeshPtr a = Manager.GetMeshFromFile(Path, true);
  // No file has this exact spelling yet, so the request leads to hull.mesh and, by the resolved
  // path, to the mesh already listed.
  TD3DMeshPtr b = Manager.GetMeshFromFile(Dir + "/HULL.MESH", true);
  EXPECT_EQ(a.Get(), b.Get());
  TD3DMeshPtr c = Manager.GetMeshFromFile(Dir + "/Hull.Mesh", false);  // loads although spelled otherwise
  EXPECT_EQ(c->GetFaceCount(0), 1);
  // The mesh keeps the name as it was asked for, although the file found is spelled hull.mesh.
  EXPECT_EQ(c->GetFileName(), Dir + "/Hull.Mesh");
  // Differs from hull.mesh only in case. It gets two faces where hull.mesh has one, so the face
  // count tells which file was loaded.
  const std::string other = Dir + "/HULL.mesh";
  {
    TD3DMeshPtr two(new TD3DMesh);
    const TD3DMeshVertex v[] = {V(0), V(1), V(2), V(3)};
    const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}};
    two->SetGeometry(v, 4, f, 2, false);
    two->SaveToFile(other);
  }
  TD3DMeshPtr d = Manager.GetMeshFromFile(other, true);
  EXPECT_NE(d.Get(), a.Get());
  EXPECT_EQ(d->GetFaceCount(0), 2);
  // With both files present each exact spelling leads to its own mesh; a and d are still held, so
  // neither is loaded again.
  EXPECT_EQ(Manager.GetMeshFromFile(other, true).Get(), d.Get());
  EXPECT_EQ(Manager.GetMeshFromFile(Path, true).Get(), a.Get());
  d.Reset();
  std::remove(other.c_str());
}

// The three keys differ only in case, so they share one entry in the table that ignores case and
// have one entry each in the exact table.
TEST(MeshManager, TheFirstMeshUnderAKeyStaysUntilItGoes) {
  TD3DMeshManager manager;
  TD3DMeshPtr first(new TD3DMesh), second(new TD3DMesh), third(new TD3DMesh);
  manager.Register(static_cast<TD3DMesh*>(first.Get()), "Deck", true);
  manager.Register(static_cast<TD3DMesh*>(second.Get()), "DECK", true);
  manager.Register(static_cast<TD3DMesh*>(third.Get()), "deck", true);
  EXPECT_EQ(manager.FindShared("dEcK"), first.Get());
  EXPECT_EQ(manager.FindShared("DECK", true), second.Get());
  EXPECT_EQ(manager.FindShared("Deck", true), first.Get());
  EXPECT_EQ(manager.FindShared("Dec"), nullptr);
  // The first mesh leaves while two remain, which is when the list has to be searched again. The
  // last entry takes the freed place, so the list runs third, second; going by position would give
  // third, and the registration serial is what picks second.
  first.Reset();
  EXPECT_EQ(manager.FindShared("deck"), second.Get());  // the oldest of those left
  EXPECT_EQ(manager.FindShared("Deck", true), nullptr);
  second.Reset();
  third.Reset();
  EXPECT_EQ(manager.FindShared("deck"), nullptr);
  EXPECT_EQ(manager.SharedCount(), 0);
}

TEST(MeshManager, MeshesLeaveTheListsInAnyOrder) {
  TD3DMeshManager manager;
  std::vector<TD3DMeshPtr> shared, unshared;
  for (int i = 0; i < 6; ++i) {
    shared.push_back(manager.GetNamedMesh("m" + std::to_string(i), true));
    unshared.push_back(manager.GetNamedMesh("m" + std::to_string(i), false));
  }
  // Each list starts as 0 to 5. Removing 0 moves 5 into its place (5 1 2 3 4), removing 3 moves 4
  // (5 1 2 4), and removing 5 takes out an entry that was itself moved (4 1 2). A stale position
  // after a move would drop the wrong mesh.
  for (int i : {0, 3, 5}) {
    shared[size_t(i)].Reset();
    unshared[size_t(i)].Reset();
  }
  ASSERT_EQ(manager.SharedCount(), 3);
  EXPECT_EQ(manager.UnsharedCount(), 3);
  std::set<ID3DMesh*> listed;
  // Gathered into a set because the list order no longer follows registration.
  for (int i = 0; i < manager.SharedCount(); ++i) listed.insert(manager.SharedMesh(i));
  EXPECT_EQ(listed, (std::set<ID3DMesh*>{shared[1].Get(), shared[2].Get(), shared[4].Get()}));
  for (int i : {1, 2, 4}) EXPECT_EQ(manager.GetNamedMesh("M" + std::to_string(i), true).Get(), shared[size_t(i)].Get());
  EXPECT_NE(manager.GetNamedMesh("m0", true).Get(), nullptr);  // a new one, gone again at once
  EXPECT_EQ(manager.SharedCount(), 3);
}

TEST(MeshManager, NodeKeysAndNames) {
  TD3DMeshManager manager;
  // Two nodes with the same content: they must still get different meshes, so the key has to tell
  // the nodes apart and not just what they describe.
  TVRMLReader reader(TVRMLSource{"#VRML V2.0 utf8\nBox {} Box {}", "f"});
  TD3DMeshPtr a = manager.GetMesh(reader.RootNodes()[0], true);
  TD3DMeshPtr b = manager.GetMesh(reader.RootNodes()[0], true);
  TD3DMeshPtr c = manager.GetMesh(reader.RootNodes()[1], true);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a.Get(), c.Get());
  // A box has six sides of two triangles each.
  EXPECT_EQ(a->GetFaceCount(0), 12);
  TD3DMeshPtr n1 = manager.GetNamedMesh("Sail", true);
  TD3DMeshPtr n2 = manager.GetNamedMesh("SAIL", true);
  TD3DMeshPtr n3 = manager.GetNamedMesh("Sail", false);
  EXPECT_EQ(n1.Get(), n2.Get());
  EXPECT_NE(n1.Get(), n3.Get());
  // A new named mesh has no LOD at all; its geometry is left to the caller.
  EXPECT_EQ(n1->GetLODCount(), 0);
}

// Rig is a fixture member and so outlives the meshes and copies that a test body makes on its
// device.
class DeviceMeshes : public ::testing::Test {
 protected:
  void SetUp() override { Rig.Create(); }
  // All vertices are identical, since only their number matters. The total must be at least 3,
  // because the face names vertices 0 to 2.
  TD3DMeshPtr MeshOfVertices(int total) {
    TD3DMeshPtr mesh(new TD3DMesh);
    std::vector<TD3DMeshVertex> v(size_t(total), V(0));
    const TD3DMeshFace f[] = {{{0, 1, 2}, 0}};
    mesh->SetGeometry(v.data(), total, f, 1, false);
    return mesh;
  }
  TDeviceRig Rig;
};

TEST_F(DeviceMeshes, IndexWidthFollowsTheVertexTotal) {
  // 65535 vertices is the largest total that still gets 16-bit indices, the highest index then
  // being 65534.
  const std::pair<int, D3DFORMAT> cases[] = {{65535, D3DFMT_INDEX16}, {70000, D3DFMT_INDEX32}};
  for (const auto& [count, format] : cases) {
    TD3DMeshPtr mesh = MeshOfVertices(count);
    TD3DDeviceDependentMesh* copy = mesh->GetDeviceMesh(&Rig.D3D);
    TD3DIndexBufferStatic* ib;
    TD3DVertexBufferStatic* vb;
    ASSERT_TRUE(copy->GetBuffers(ib, vb));
    EXPECT_EQ(ib->Format(), format) << count;
    EXPECT_EQ(vb->Count(), count);
    EXPECT_EQ(ib->Count(), 3);
    EXPECT_FALSE(mesh->GetFlags() & mfTooLarge);
    copy->Release();
  }
}

// 32-bit indices carry values past 16 bits whole, with the base vertex of
// a later LOD added.
TEST_F(DeviceMeshes, WideIndicesKeepValuesPast65535) {
  TD3DMeshPtr mesh(new TD3DMesh);
  std::vector<TD3DMeshVertex> v(70000, V(0));
  // The values lie on both sides of the 16-bit border: cut to 16 bits, 65536 would become 0 and
  // 69999 would become 4463.
  const TD3DMeshFace f0[] = {{{65536, 69999, 1}, 0}, {{65535, 65536, 0}, 0}};
  mesh->SetGeometry(v.data(), 70000, f0, 2, false);
  const TD3DMeshFace f1[] = {{{2, 0, 1}, 0}};
  mesh->AddLOD()->SetArrays(v.data(), 3, f1, 1, false);
  TD3DDeviceDependentMesh* copy = mesh->GetDeviceMesh(&Rig.D3D);
  TD3DIndexBufferStatic* ib;
  TD3DVertexBufferStatic* vb;
  ASSERT_TRUE(copy->GetBuffers(ib, vb));
  ASSERT_EQ(ib->Format(), D3DFMT_INDEX32);
  ASSERT_EQ(ib->Count(), 9);
  std::vector<uint32_t> indices(9);
  // Reads 36 bytes as 32-bit values, which is why the format and the count are asserted first and
  // stop the test if they differ.
  std::memcpy(indices.data(), ib->Lock(0, 0), 9 * 4);
  ib->Unlock();
  // LOD 1 starts after the 70000 vertices of LOD 0, so its face (2, 0, 1) becomes 70002, 70000,
  // 70001.
  EXPECT_EQ(indices, (std::vector<uint32_t>{65536, 69999, 1, 65535, 65536, 0, 70002, 70000, 70001}));
  copy->Release();
}

// Faces are open to every caller; one that names a missing vertex must not
// reach the device, which would read past the vertex buffer.
TEST_F(DeviceMeshes, FacesNamingMissingVerticesAreNotDrawn) {
  TD3DMeshPtr mesh = MeshOfVertices(3);
  TD3DDeviceDependentMesh* copy = mesh->GetDeviceMesh(&Rig.D3D);
  TD3DIndexBufferStatic* ib;
  TD3DVertexBufferStatic* vb;
  ASSERT_TRUE(copy->GetBuffers(ib, vb));
  mesh->AddLOD()->Faces = {{{0, 0, 0}, 0}};  // no vertices at all
  ASSERT_TRUE(copy->GeometryStale);
  // One bad face in LOD 1 empties everything: the good face of LOD 0 gets no indices either, and
  // the LOD table is cleared.
  EXPECT_FALSE(copy->GetBuffers(ib, vb));
  EXPECT_EQ(ib->Count(), 0);
  EXPECT_EQ(copy->LODCount(), 0);
  mesh->GetLOD(1)->Faces.clear();
  // Clearing the Faces vector directly notifies nobody, so the flag is set by hand to force a
  // rebuild.
  copy->GeometryStale = true;
  EXPECT_TRUE(copy->GetBuffers(ib, vb));
  copy->Release();
}

TEST_F(DeviceMeshes, GroupsFollowAppearanceRunsAcrossLODs) {
  TD3DMeshPtr mesh(new TD3DMesh);
  const TD3DMeshVertex v[] = {V(0), V(1), V(2), V(3)};
  const TD3DMeshFace f0[] = {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}};
  // The appearances run 2, 0, 2; unless the faces are brought together by appearance, this would
  // make three groups instead of two.
  const TD3DMeshFace f1[] = {{{0, 1, 2}, 2}, {{0, 2, 1}, 0}, {{2, 1, 0}, 2}};
  mesh->SetGeometry(v, 4, f0, 2, false);
  mesh->AddLOD()->SetArrays(v, 3, f1, 3, false);  // unsorted
  TD3DDeviceDependentMesh* copy = mesh->GetDeviceMesh(&Rig.D3D);
  TD3DIndexBufferStatic* ib;
  TD3DVertexBufferStatic* vb;
  ASSERT_TRUE(copy->GetBuffers(ib, vb));
  ASSERT_EQ(copy->LODCount(), 2);
  const auto& lod1 = copy->LODTable[1];
  EXPECT_EQ(lod1.BaseVertex, 4u);
  ASSERT_EQ(lod1.GroupCount(), 2);
  EXPECT_EQ(lod1.Groups[0].AppearanceIndex, 0u);
  EXPECT_EQ(lod1.Groups[0].StartIndex, 6u);  // after LOD 0's six indices
  EXPECT_EQ(lod1.Groups[0].FaceCount, 1u);
  // Appearance 1 has no faces here and gets no group, so a group's position in Groups is not its
  // appearance index.
  EXPECT_EQ(lod1.Groups[1].AppearanceIndex, 2u);
  EXPECT_EQ(lod1.Groups[1].StartIndex, 9u);
  EXPECT_EQ(lod1.Groups[1].FaceCount, 2u);
  // Reading 16-bit values is right because the two LODs have only 4 + 3 = 7 vertices.
  const auto* indices = static_cast<const uint16_t*>(ib->Lock(0, 0));
  EXPECT_EQ(indices[6], 4);  // LOD 1's face (0, 2, 1) plus its base vertex
  EXPECT_EQ(indices[7], 6);
  ib->Unlock();
  copy->Release();
}

TEST_F(DeviceMeshes, CopiesAreSharedPerDeviceAndCounted) {
  TD3DMeshPtr mesh = MeshOfVertices(3);
  EXPECT_EQ(mesh->GetDeviceMesh(nullptr), nullptr);
  TD3DDeviceDependentMesh* a = mesh->GetDeviceMesh(&Rig.D3D);
  TD3DDeviceDependentMesh* b = mesh->GetDeviceMesh(&Rig.D3D);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount(), 2);
  // a and b are the same copy, so one user remains and the mesh keeps the copy listed.
  a->Release();
  auto* m = static_cast<TD3DMesh*>(mesh.Get());
  EXPECT_EQ(m->DeviceMeshCount(), 1);
  // Geometry changes mark the copy stale; appearance changes its list.
  TD3DIndexBufferStatic* ib;
  TD3DVertexBufferStatic* vb;
  // Building the buffers clears GeometryStale; without this the later check would pass on the
  // flag's initial value. GetAppearances below does the same for AppearancesStale.
  b->GetBuffers(ib, vb);
  EXPECT_FALSE(b->GeometryStale);
  mesh->Translate({1, 0, 0});
  EXPECT_TRUE(b->GeometryStale);
  b->GetAppearances();
  auto* app = new TD3DAppearance;
  app->SetName("deck");
  mesh->GetAppearances()->Add(app);
  EXPECT_TRUE(b->AppearancesStale);
  ASSERT_EQ(b->GetAppearances()->GetCount(), 1);
  EXPECT_EQ(b->GetAppearances()->TextureManager(), &Rig.D3D.TextureManager());
  // This release frees the copy, and neither a nor b may be used afterwards; the count is
  // therefore read from the mesh.
  b->Release();
  EXPECT_EQ(m->DeviceMeshCount(), 0);
}

// A mesh of 4 vertices and 2 faces against devices of small limits: any
// of the three comparisons marks it too large, and a too-large mesh gets
// empty buffers and no LOD table.
TEST(DeviceMeshLimits, TooLargeMeshesGetEmptyBuffersAndTheFlag) {
  struct Case {
    uint32_t maxPrimitives, maxVertexIndex;
    bool tooLarge;
  } cases[] = {
      {10, 10, false}, {4, 4, false},  // equal to the limits still fits
      {1, 10, true},                   // faces above the primitive count
      {3, 10, true},                   // vertices above the primitive count
      {10, 3, true},                   // vertices above the largest index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxPrimitives << " " << c.maxVertexIndex);
    TFakeAdapter adapter;
    adapter.Caps = DefaultGfxCaps();
    adapter.Caps.MaxPrimitiveCount = c.maxPrimitives;
    adapter.Caps.MaxVertexIndex = c.maxVertexIndex;
    adapter.Modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    TDeviceRig rig({adapter});
    rig.Create();
    // Makes sure the small limits reached the device before anything is concluded from them.
    ASSERT_EQ(rig.D3D.DeviceCaps().MaxPrimitiveCount, c.maxPrimitives);
    TD3DMeshPtr mesh(new TD3DMesh);
    const TD3DMeshVertex v[] = {V(0), V(1), V(2), V(3)};
    const TD3DMeshFace f[] = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    mesh->SetGeometry(v, 4, f, 2, false);
    TD3DDeviceDependentMesh* copy = mesh->GetDeviceMesh(&rig.D3D);
    TD3DIndexBufferStatic* ib;
    TD3DVertexBufferStatic* vb;
    // Both pointers are set even when the result is false, so the counts below can be read from
    // the empty buffers.
    EXPECT_EQ(copy->GetBuffers(ib, vb), !c.tooLarge);
    EXPECT_EQ((mesh->GetFlags() & mfTooLarge) != 0, c.tooLarge);
    EXPECT_EQ(ib->Count(), c.tooLarge ? 0 : 6);
    EXPECT_EQ(vb->Count(), c.tooLarge ? 0 : 4);
    EXPECT_EQ(copy->LODCount(), c.tooLarge ? 0 : 1);
    // The smaller mesh has three vertices, so a primitive limit of 1 would still refuse it; this
    // leaves the cases (3, 10) and (10, 3).
    if (c.tooLarge && c.maxPrimitives >= 3 && c.maxVertexIndex >= 3) {
      // Three vertices and one face fit again and clear the flag.
      const TD3DMeshFace one[] = {{{0, 1, 2}, 0}};
      mesh->SetGeometry(v, 3, one, 1, false);
      EXPECT_TRUE(copy->GeometryStale);
      EXPECT_TRUE(copy->GetBuffers(ib, vb));
      EXPECT_FALSE(mesh->GetFlags() & mfTooLarge);
    }
    copy->Release();
  }
}

}  // namespace
