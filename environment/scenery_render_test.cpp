// The fixture's terrain drawn off screen on the OpenGL device: refined for
// a camera straight above the hill, lit by a light straight down, read
// back and compared with the lit node colour the fixture's generator
// writes (5-6-5 $4D22, flat normals), and with the clear colour where the
// view passes beside the terrain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine3d/device/d3d_camera.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "environment/geodetics.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/scenery.h"
#include "foundation/matrices.h"
#include "platform/graphics/gl_device.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 64;
constexpr D3DCOLOR kClear = 0xFF0000FFu;
// The fixture's node colour $4D22: red 9 of 31, green 41 of 63, blue 2 of
// 31, widened by shifting (the low bits stay 0). The scenery's alpha of 255
// leaves the vertex alpha 0, so the texture does not show.
constexpr double kNodeColour[3] = {9 * 8, 41 * 4, 2 * 8};

class SceneryRender : public ::testing::TestWithParam<float>, protected TOffscreenDevice {
 protected:
  static void SetUpTestSuite() {
    GeodeticsInit();
    RegisterObjectFileFormats();
    RegisterEngineFileFormats();
    RegisterSceneryClasses();
  }
  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    Root = fs::temp_directory_path() / ("scenery_render_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "cache");
    fs::copy(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay", Root / "Testbay", fs::copy_options::recursive);
    ::setenv("XDG_CACHE_HOME", (Root / "cache").c_str(), 1);

    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&SceneryRender::Render3D>(this));
    Light = D3D->RegisterLight(nullptr);

    Scenery = std::make_unique<TScenery>(nullptr, (Root / "Testbay/scenery.scn").string());
    Scenery->SetDirect3D(D3D.get());
  }
  void TearDown() override {
    Scenery.reset();
    Light.reset();
    CloseOffscreenDevice();
    if (!Root.empty()) fs::remove_all(Root);
  }

  // The device camera Height m above the scene origin looking straight
  // down: north up on screen, east to the right.
  void LookDown(double Height, float FOV) {
    D3D->Camera().SetFOV(FOV);
    D3D->Camera().SetNearPlane(1);
    D3D->Camera().SetFarPlane(2000);
    TD3DMatrixDbl m{};
    m._12 = 1;                           // screen x: east
    m._21 = 1;                           // screen y: north
    m._33 = -1;                          // depth: down
    m._41 = 0, m._42 = 0, m._43 = Height;
    m._44 = 1;
    D3D->Camera().SetCameraMatrix(m);
  }

  // Refines the mesh for the device camera as the frame step does.
  void Refine(int Frames) {
    TTerrainView view{};
    const TD3DMatrixDbl& vp = D3D->Camera().ViewProjection();
    std::memcpy(view.ViewProjection, &vp, sizeof view.ViewProjection);
    view.DepthRange = D3D->Camera().DepthRange();
    view.Camera = {0, 0, CameraHeight};
    for (int i = 0; i < Frames; ++i) Scenery->UpdateTerrain(view, 0.02f);
  }

  void Render3D(TObject*) {
    TDirect3D& d = *D3D;
    d.SetLighting(true);
    d.SetAmbient(0xFF000000u);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {LightDiffuse, LightDiffuse, LightDiffuse, 1};
    light.Direction = {0, 0, -1};
    d.SetLight(Light->Index(), light);
    d.EnableLight(Light->Index(), true);
    Scenery->RenderOpaque();
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    EXPECT_EQ(w, uint32_t(kSize));
    return pixels.at(size_t(y) * w + size_t(x));
  }

  fs::path Root;
  std::unique_ptr<TD3DLight> Light;
  std::unique_ptr<TScenery> Scenery;
  float LightDiffuse = 1;
  double CameraHeight = 100;
};

TEST_P(SceneryRender, TheHillIsDrawnInItsLitNodeColour) {
  LightDiffuse = GetParam();
  CameraHeight = 100;
  LookDown(CameraHeight, float(std::numbers::pi / 2));
  Refine(4);
  ASSERT_GT(Scenery->Mesh().VisibleLeaves(), 2);
  D3D->Render();
  ASSERT_GT(Scenery->DrawnIndexCount(), 0);
  EXPECT_EQ(Scenery->DrawnIndexCount() % 3, 0);
  // 88 m above the top a pixel spans 2.75 m: these pixels lie 20 to 40 m
  // from the centre, where four patches meet (their corners carry a colour
  // of their own), inside each of the four patches.
  const int pixels[4][2] = {{42, 42}, {22, 42}, {42, 22}, {22, 22}};
  for (const auto& p : pixels) {
    const D3DCOLOR c = Pixel(p[0], p[1]);
    const int channels[3] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(channels[k], LightDiffuse * kNodeColour[k], 3.0)
          << "pixel " << p[0] << ", " << p[1] << ", channel " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Lights, SceneryRender, ::testing::Values(1.0f, 0.5f));

class SceneryRenderView : public SceneryRender {};

TEST_F(SceneryRenderView, TheViewBesideTheTerrainShowsOnlyTheClearColour) {
  // From 900 m up a 90 degree view spans 1800 m: the 400 m terrain sits
  // in the middle and the corners show the clear colour.
  CameraHeight = 900;
  LookDown(CameraHeight, float(std::numbers::pi / 2));
  Refine(4);
  D3D->Render();
  EXPECT_EQ(Pixel(1, 1) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(Pixel(kSize - 2, kSize - 2) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_NE(Pixel(kSize / 2, kSize / 2) & 0xFFFFFFu, kClear & 0xFFFFFFu);
}

TEST_F(SceneryRenderView, ABudgetChangeResizesTheBuffersAndTheTerrainStillDraws) {
  CameraHeight = 100;
  LookDown(CameraHeight, float(std::numbers::pi / 2));
  for (const int budget : {40000, 0, 300}) {
    Scenery->SetSceneryRes(budget);
    Refine(6);
    D3D->Render();
    // 16-bit indices: never more vertices than they reach.
    EXPECT_LE(Scenery->DrawnVertexCount(), 0xFFFF) << budget;
    if (budget > 0) {
      EXPECT_LE(Scenery->Mesh().VisibleLeaves(), budget) << budget;
      EXPECT_NE(Pixel(kSize / 2, kSize / 2) & 0xFFFFFFu, kClear & 0xFFFFFFu) << budget;
    }
  }
}

TEST_F(SceneryRenderView, TheFrameStepRefinesTheTerrainForTheScenesActiveCamera) {
  // The scenery in a scene whose active camera looks down from 100 m: the
  // frame step alone loads the patches and refines for that camera.
  auto* scene = new TScene(nullptr);
  scene->SetDirect3D(D3D.get());
  auto* camera = new TCamera(scene);
  camera->SetParent(scene);
  scene->SetCamera(camera);
  TD3DMatrixDbl m{};
  m._12 = 1, m._21 = 1, m._33 = -1, m._43 = 100, m._44 = 1;
  camera->SetWorldMatrix(m);
  TScenery* scenery = Scenery.release();
  scenery->SetParent(scene);
  // The device camera as the scene pushes it before the frame step.
  LookDown(100, float(std::numbers::pi / 2));
  TSimInfo info;
  info.DT = 0.02f;
  for (int i = 0; i < 4; ++i) scenery->Simulate(info);
  EXPECT_GT(scenery->Mesh().VisibleLeaves(), 2);
  for (int i = 0; i < scenery->PatchCount(); ++i) EXPECT_TRUE(scenery->Patch(i).Loaded()) << i;
  Scenery.reset(scenery);
  D3D->Render();
  EXPECT_GT(Scenery->DrawnIndexCount(), 0);
  EXPECT_NE(Pixel(42, 42) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  Scenery.reset();
  delete scene;
}

}  // namespace
