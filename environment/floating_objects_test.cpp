/*
 * Checks the choice of float mode, the conversion of collision meshes and the loading of buoys.
 * The first tests call the free functions with plain numbers. The later ones put buoys in a scene
 * and move only the camera passed to UpdateFloatMode, or write small buoy and mesh files to a
 * temporary folder and look at the collision mesh that results.
 */
#include "environment/floating_objects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine3d/formats/object_files.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "environment/ext_scene.h"

namespace {

// The limits follow from the distances 500 and 200 passed below: the band runs from 194 to 206 m,
// so 193.9 and 206.1 lie just outside it and 205.9 just inside. Rows with the same distance but
// another mode in force show the hysteresis.
TEST(FloatMode, DistanceViewAndHysteresis) {
  struct {
    uint8_t Wanted, InForce;
    double D;
    bool InView, Mass;
    uint8_t Expected;
  } cases[] = {
      {fmBody, fmMeanLevel, 193.9, true, true, fmBody},   // inside 0.97 × 200
      {fmBody, fmBody, 205.9, true, true, fmBody},        // band: keeps the body
      {fmBody, fmWaves, 200.0, true, true, fmWaves},      // band: keeps the waves
      {fmBody, fmMeanLevel, 200.0, true, true, fmWaves},  // band, coming from mode 0
      {fmBody, fmBody, 206.1, true, true, fmWaves},       // beyond 1.03 × 200
      {fmBody, fmBody, 100.0, false, true, fmWaves},      // not in view
      {fmBody, fmBody, 100.0, true, false, fmWaves},      // no mass model: never a body
      {fmBody, fmBody, 500.1, true, true, fmMeanLevel},   // beyond the float distance
      {fmWaves, fmMeanLevel, 499.0, true, true, fmWaves},
      {fmWaves, fmWaves, 501.0, true, true, fmMeanLevel},
      {fmMeanLevel, fmBody, 10.0, true, true, fmMeanLevel},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseFloatMode({c.Wanted, c.InForce, c.D * c.D, 500, 200, c.InView, c.Mass}), c.Expected)
        << int(c.Wanted) << " " << int(c.InForce) << " " << c.D;
}

TEST(FloatMode, CollisionMeshesConvertAndRefuseTooManyVertices) {
  // Eight floats make the 32-byte stride passed below, with the position first, where the
  // conversion reads it.
  struct TVertex32 {
    float x, y, z, nx, ny, nz, u, v;
  };
  std::vector<TVertex32> v = {{1, 2, 3, 0, 0, 1, 0, 0}, {4, 5, 6, 0, 0, 1, 0, 0}, {7, 8, 9, 0, 0, 1, 0, 0}};
  const uint32_t faces[] = {0, 1, 2};
  const THydroMesh m = HydroMeshFromMesh(v.data(), 3, 32, faces, 1);
  ASSERT_EQ(m.Positions.size(), 3u);
  EXPECT_EQ(m.Positions[2].y, 8.0f);
  EXPECT_EQ(m.Indices, (std::vector<uint16_t>{0, 1, 2}));
  // Index 3 is the first one outside three vertices.
  const uint32_t bad[] = {0, 1, 3};
  EXPECT_THROW(HydroMeshFromMesh(v.data(), 3, 32, bad, 1), EHydroError);
  // 65536 vertices is one more than allowed, and 65535 is the largest count that passes.
  std::vector<TVertex32> many(65536);
  EXPECT_THROW(HydroMeshFromMesh(many.data(), 65536, 32, faces, 1), EHydroError);
  EXPECT_NO_THROW(HydroMeshFromMesh(many.data(), 65535, 32, faces, 1));
  // A stride of 8 bytes cannot hold the three floats of a position.
  EXPECT_THROW(HydroMeshFromMesh(v.data(), 3, 8, faces, 1), EHydroError);
}

// A closed unit cube about its centre.
THydroMesh Cube() {
  THydroMesh m;
  // The three low bits of i choose the signs of x, y and z: i = 5 has bits 0 and 2 set and gives
  // (0.5, -0.5, 0.5).
  for (int i = 0; i < 8; ++i) m.Positions.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  // Two triangles for each of the six sides, all wound so that their normals point outwards. The
  // first, 0 2 1, lies on the side z = -0.5 and faces down.
  const uint16_t f[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.Indices.assign(std::begin(f), std::end(f));
  return m;
}

// The buoy stays at x = 100 while the camera moves along x, so the distance is 100 minus the
// camera's x; the camera height of 10 does not count.
TEST(Buoys, ModesInTheEnvironmentAndTheMassRule) {
  RegisterObjectFileFormats();
  TExtScene scene(nullptr);
  auto* buoy = new TBuoy(nullptr);
  buoy->SetParent(&scene);
  // With a mesh in place, the missing mass and inertia are the only reason for the first result to
  // be waves.
  buoy->SetCollisionMesh(Cube());
  buoy->SetPosition({100, 0, 0});
  EXPECT_EQ(buoy->PhysicsDistance(), 200.0f);
  EXPECT_EQ(buoy->FloatDistance(), 500.0f);
  EXPECT_EQ(buoy->FloatModeWanted(), fmBody);
  // Without mass and inertia it rides the waves, even near and in view.
  buoy->UpdateFloatMode({0, 0, 10}, true);
  EXPECT_EQ(buoy->FloatMode(), fmWaves);
  EXPECT_EQ(buoy->Engine(), nullptr);
  buoy->SetMass(500);
  buoy->SetInertia({40, 40, 40});
  buoy->UpdateFloatMode({0, 0, 10}, true);
  EXPECT_EQ(buoy->FloatMode(), fmBody);
  ASSERT_NE(buoy->Engine(), nullptr);
  EXPECT_EQ(buoy->Engine()->TriangleCount(), 12);
  // Moving away: the band keeps it, beyond it rides the waves, far away it
  // sits on the mean level; the engine is freed on leaving mode 2.
  buoy->UpdateFloatMode({-103, 0, 10}, true);
  EXPECT_EQ(buoy->FloatMode(), fmBody);
  buoy->UpdateFloatMode({-107, 0, 10}, true);
  EXPECT_EQ(buoy->FloatMode(), fmWaves);
  EXPECT_EQ(buoy->Engine(), nullptr);
  buoy->UpdateFloatMode({-401, 0, 10}, true);
  EXPECT_EQ(buoy->FloatMode(), fmMeanLevel);
  EXPECT_FLOAT_EQ(buoy->GetStiffness(), 999999995904.0f);
  // The buoy was made without an owner, so the test deletes it, and does so while the scene still
  // exists.
  delete buoy;
}

// The name is empty after loading because the constructor clears whatever the file gave. A file of
// another kind and a missing file must both raise out of the constructor.
TEST(Buoys, BuoyFilesLoadAndWrongFilesAreRefused) {
  RegisterObjectFileFormats();
  const std::string folder = std::string(KV_SOURCE_DIR) + "/content/sceneries/Testbay/buoys/";
  TBuoy buoy(nullptr, folder + "north.buo");
  EXPECT_EQ(buoy.Mass(), 60.0f);
  EXPECT_EQ(buoy.Name(), "");
  EXPECT_EQ(buoy.FileName(), folder + "north.buo");
  EXPECT_ANY_THROW(TBuoy(nullptr, folder + "../scenery.scn"));
  EXPECT_ANY_THROW(TBuoy(nullptr, folder + "missing.buo"));
}

// A buoy file whose one inline mesh is a tetrahedron (4 vertices, 4 faces).
constexpr const char* kTetraBuoy =
    "KORVAAL RTTIFile001A\r\n"
    "object TRTTIFileHeader\r\n"
    "  Header = 'Korvaal Vellomar Craft Buoy 1.0A'\r\n"
    "  GUIDStr = '{0E7A4C55-1F2B-4D8A-9C3E-6B1D2F4A8C77}'\r\n"
    "  Version = 1\r\n"
    "end\r\n"
    "object Tetra: TBuoyType\r\n"
    "  Mass = 50\r\n"
    "  Inertia = (5s 5s 5s)\r\n"
    "  Meshes = <\r\n"
    "    item\r\n"
    "      Vertices = (4 0s 0s -1s 1s 0s 1s -1s 1s 1s -1s -1s 1s)\r\n"
    "      Faces = (4 0 2 1 0 3 2 0 1 3 1 2 3)\r\n"
    "    end>\r\n"
    "end\r\n";

// Gives each test its own folder, named after the process and the test, so that tests running side
// by side do not touch each other's files. The folder starts with only the tetrahedron buoy and is
// removed afterwards.
class BuoyCollisionMeshes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectFileFormats();
    Folder = std::filesystem::temp_directory_path() /
             ("buoy_meshes_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
    // Binary mode keeps the line ends exactly as the text has them. The temporary stream closes at
    // the end of the statement, so the file is complete before a test reads it.
    std::ofstream(Folder / "tetra.buo", std::ios::binary) << kTetraBuoy;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::string File(const char* Name) const { return (Folder / Name).string(); }
  std::filesystem::path Folder;
};

TEST_F(BuoyCollisionMeshes, TheFirstVisualGivesTheMeshUnlessAFileBesideTheBuoyNamesOne) {
  {
    // No mesh file lies beside the buoy yet, so its four vertices come from the inline mesh. The
    // leading 4 in each list of the buoy file is a count and not part of the data.
    TBuoy buoy(nullptr, File("tetra.buo"));
    EXPECT_EQ(buoy.CollisionMeshFile(), "");
    ASSERT_EQ(buoy.CollisionMesh().Positions.size(), 4u);
    EXPECT_EQ(buoy.CollisionMesh().Indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(buoy.CollisionMesh().Positions[1].x, 1.0f);
  }
  // "tetra (C).mesh": a single triangle takes the visual's place.
  TD3DMeshPtr mesh(new TD3DMesh);
  const TD3DMeshVertex v[3] = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{2, 0, 0}, {0, 0, 1}, 0, 0}, {{0, 2, 0}, {0, 0, 1}, 0, 0}};
  const TD3DMeshFace f[1] = {{{0, 1, 2}, 0}};
  mesh->GetAppearances()->Add(new TD3DAppearance);
  mesh->SetGeometry(v, 3, f, 1, false);
  mesh->SaveToFile(File("tetra (C).mesh"));
  TBuoy buoy(nullptr, File("tetra.buo"));
  EXPECT_EQ(buoy.CollisionMeshFile(), File("tetra (C).mesh"));
  ASSERT_EQ(buoy.CollisionMesh().Positions.size(), 3u);
  // The x of the second vertex tells the meshes apart: 2 in the triangle, 1 in the tetrahedron.
  EXPECT_EQ(buoy.CollisionMesh().Positions[1].x, 2.0f);
  // Naming no file falls back to the visual.
  buoy.SetCollisionMeshFile("");
  EXPECT_EQ(buoy.CollisionMesh().Positions.size(), 4u);
  // A file that does not load leaves the mesh and the name as they were.
  EXPECT_ANY_THROW(buoy.SetCollisionMeshFile(File("missing.mesh")));
  EXPECT_EQ(buoy.CollisionMeshFile(), "");
  EXPECT_EQ(buoy.CollisionMesh().Positions.size(), 4u);
}

TEST_F(BuoyCollisionMeshes, WithoutAMeshABuoyRidesTheWavesInsteadOfSinking) {
  TExtScene scene(nullptr);
  // The test bay's buoys have a mass but no mesh: as a body nothing would
  // hold them up against their weight.
  auto* bare = new TBuoy(nullptr, std::string(KV_SOURCE_DIR) + "/content/sceneries/Testbay/buoys/north.buo");
  // The file gives the mass and this line the inertia, which leaves the missing mesh as the only
  // reason to refuse mode 2.
  bare->SetInertia({10, 10, 10});
  bare->SetParent(&scene);
  bare->UpdateFloatMode({10, 0, 10}, true);
  EXPECT_EQ(bare->FloatMode(), fmWaves);
  EXPECT_EQ(bare->Engine(), nullptr);
  // The tetrahedron file has mass, inertia and a mesh, so under the same camera this buoy does
  // become a body, with one engine triangle for each of its four faces.
  auto* tetra = new TBuoy(nullptr, File("tetra.buo"));
  tetra->SetParent(&scene);
  tetra->UpdateFloatMode({10, 0, 10}, true);
  EXPECT_EQ(tetra->FloatMode(), fmBody);
  ASSERT_NE(tetra->Engine(), nullptr);
  EXPECT_EQ(tetra->Engine()->TriangleCount(), 4);
  delete bare;
  delete tetra;
}

}  // namespace
