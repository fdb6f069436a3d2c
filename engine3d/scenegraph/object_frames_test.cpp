/*
 * Exercises how a TD3DObject turns a file name into a visual and collision spheres. The fixture
 * writes a real mesh file and a placeholder model into a folder of its own and registers loaders
 * that build fixed geometry instead of parsing. Objects are created under a TFolderOwner, whose
 * answer for the model folder is what relative names resolve against. GLoads then tells whether
 * the frame loader ran.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/visuals.h"
#include "platform/core/content_paths.h"

namespace {

int GLoads = 0;

// Stand-ins for the readers of a model format with collision spheres: the
// frame gets two spheres, the mesh one triangle.
void LoadTestFrame(TD3DFrame& Frame, const std::string&, bool) {
  ++GLoads;
  for (int i = 0; i < 2; ++i) {
    auto* s = new TCollisionSphere(&Frame);
    s->SetCentre({double(i), 0, 0});
    // Sphere i has centre x = i and radius 0.5 + i, so sphere 1 has centre 1 and radius 1.5;
    // floats hold these exactly, which lets the tests compare with EXPECT_EQ.
    s->SetRadius(0.5f + i);
    s->SetParent(&Frame);
  }
}

void LoadTestMesh(const std::string&, TD3DMesh& Mesh) {
  const TD3DMeshVertex v[3] = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 0, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 0}};
  const TD3DMeshFace f[1] = {{{0, 1, 2}, 0}};
  Mesh.AddLOD()->SetArrays(v, 3, f, 1, false);
}

class ObjectFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    Dir = testing::TempDir() + "object_frames_" + std::to_string(::getpid());
    std::filesystem::create_directories(Dir + "/objects");
    TD3DMeshPtr mesh(new TD3DMesh);
    LoadTestMesh("", *static_cast<TD3DMesh*>(mesh.Get()));
    mesh->SaveToFile(Dir + "/objects/Buoy.mesh");
    // Neither registered loader opens the file it is given, so this text is never parsed.
    std::ofstream(Dir + "/objects/Pier.wrl") << "stand-in";
    RegisterFrameFileLoader(".wrl", &LoadTestFrame);
    RegisterMeshFrameFileLoader(&LoadTestMesh);
    Owner = std::make_unique<TFolderOwner>(Dir + "/objects");
    GLoads = 0;
  }
  void TearDown() override {
    // Owner goes first because it owns the objects the tests create with plain new; the loaders
    // and the folder outlast them.
    Owner.reset();
    RegisterFrameFileLoader(".wrl", nullptr);
    RegisterMeshFrameFileLoader(nullptr);
    std::filesystem::remove_all(Dir);
  }

  std::string Dir;
  std::unique_ptr<TFolderOwner> Owner;
};

}  // namespace

TEST_F(ObjectFrameTest, MeshFileGivesOneVisualAndNoSpheres) {
  auto* object = new TD3DObject(Owner.get());
  EXPECT_EQ(object->Options() & (foFixedMatrix | foStreamMatrix), foFixedMatrix | foStreamMatrix);
  // The file on disk is Buoy.mesh, so this also checks that the lookup ignores case.
  object->SetFileName("buoy.MESH");
  ASSERT_NE(object->Visual(), nullptr);
  EXPECT_EQ(object->Visual()->Parent(), object);
  EXPECT_EQ(object->Visual()->GetFaceCount(-1), 1);
  EXPECT_EQ(object->GetCollisionSphereCount(), 0);
  EXPECT_EQ(GLoads, 0);
  // The same name again reloads nothing.
  TD3DVisual* visual = object->Visual();
  object->SetFileName("buoy.MESH");
  EXPECT_EQ(object->Visual(), visual);
  // A second object shares the mesh through the manager.
  auto* other = new TD3DObject(Owner.get());
  other->SetFileName("Buoy.mesh");
  EXPECT_EQ(other->Visual()->Mesh(), visual->Mesh());
}

TEST_F(ObjectFrameTest, OtherFilesAlsoGiveTheirCollisionSpheres) {
  auto* object = new TD3DObject(Owner.get());
  object->SetFileName("pier.wrl");
  EXPECT_EQ(GLoads, 1);
  ASSERT_EQ(object->GetCollisionSphereCount(), 2);
  EXPECT_EQ(object->GetCollisionSphere(1)->Radius(), 1.5f);
  EXPECT_EQ(object->GetCollisionSphere(1)->Centre().x, 1.0);
  EXPECT_EQ(object->GetCollisionSphere(0)->Owner(), object);
  ASSERT_NE(object->Visual(), nullptr);
  // Another file replaces visual and spheres.
  object->SetFileName("buoy.mesh");
  EXPECT_EQ(object->GetCollisionSphereCount(), 0);
  EXPECT_EQ(object->GetVisualCount(), 1);
  object->SetFileName("");
  EXPECT_EQ(object->Visual(), nullptr);
  EXPECT_EQ(object->GetVisualCount(), 0);
}

TEST_F(ObjectFrameTest, NamesMayNotLeaveTheFolder) {
  auto* object = new TD3DObject(Owner.get());
  EXPECT_THROW(object->SetFileName("/etc/buoy.mesh"), EContentPathError);
  EXPECT_THROW(object->SetFileName("C:\\buoy.mesh"), EContentPathError);
  // The refused names must leave no visual behind.
  EXPECT_EQ(object->Visual(), nullptr);
}

TEST_F(ObjectFrameTest, AssignCopiesDescriptionAndFile) {
  auto* a = new TD3DObject(Owner.get());
  a->SetDescription("Harbour pier");
  a->SetFileName("pier.wrl");
  a->SetPosition({1, 2, 3});
  auto* b = new TD3DObject(Owner.get());
  b->Assign(a);
  EXPECT_EQ(b->Description(), "Harbour pier");
  EXPECT_EQ(b->FileName(), "pier.wrl");
  EXPECT_EQ(b->GetCollisionSphereCount(), 2);
  ASSERT_NE(b->Visual(), nullptr);
  // Assign must not add the visual twice, once as a copied child and once through the file name.
  EXPECT_EQ(b->GetVisualCount(), 1);
}
