#include "environment/floating_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine3d/formats/object_files.h"
#include "environment/ext_scene.h"

namespace {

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
  struct TVertex32 {
    float x, y, z, nx, ny, nz, u, v;
  };
  std::vector<TVertex32> v = {{1, 2, 3, 0, 0, 1, 0, 0}, {4, 5, 6, 0, 0, 1, 0, 0}, {7, 8, 9, 0, 0, 1, 0, 0}};
  const uint32_t faces[] = {0, 1, 2};
  const THydroMesh m = HydroMeshFromMesh(v.data(), 3, 32, faces, 1);
  ASSERT_EQ(m.Positions.size(), 3u);
  EXPECT_EQ(m.Positions[2].y, 8.0f);
  EXPECT_EQ(m.Indices, (std::vector<uint16_t>{0, 1, 2}));
  const uint32_t bad[] = {0, 1, 3};
  EXPECT_THROW(HydroMeshFromMesh(v.data(), 3, 32, bad, 1), EHydroError);
  std::vector<TVertex32> many(65536);
  EXPECT_THROW(HydroMeshFromMesh(many.data(), 65536, 32, faces, 1), EHydroError);
  EXPECT_NO_THROW(HydroMeshFromMesh(many.data(), 65535, 32, faces, 1));
  EXPECT_THROW(HydroMeshFromMesh(v.data(), 3, 8, faces, 1), EHydroError);
}

// A closed unit cube about its centre.
THydroMesh Cube() {
  THydroMesh m;
  for (int i = 0; i < 8; ++i) m.Positions.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  const uint16_t f[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  m.Indices.assign(std::begin(f), std::end(f));
  return m;
}

TEST(Buoys, ModesInTheEnvironmentAndTheMassRule) {
  RegisterObjectFileFormats();
  TExtScene scene(nullptr);
  auto* buoy = new TBuoy(nullptr);
  buoy->SetParent(&scene);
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
  delete buoy;
}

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

}  // namespace
