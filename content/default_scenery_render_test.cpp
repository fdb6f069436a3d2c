// The default scenery drawn off screen on the OpenGL device, seen from
// 1000 m straight above its centre with a 90 degree view (31.25 m a pixel
// at the water's level, north up, east to the right), fully refined and
// lit straight down. Where the generator puts rock, beach sand and the
// sand of the deep sea bed, the picture shows their 5-6-5 colours; beyond
// the terrain the clear colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "platform/graphics/gl_device.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 64;
constexpr double kHeight = 1000;
constexpr D3DCOLOR kClear = 0xFF0000FFu;

// The generator's colours, reduced to 5-6-5 and widened by shifting.
struct TRgb {
  int r, g, b;
};
constexpr TRgb Widened(int r, int g, int b) { return {(r >> 3) << 3, (g >> 2) << 2, (b >> 3) << 3}; }
constexpr TRgb kSeaBed = Widened(150, 140, 100);
constexpr TRgb kBeach = Widened(214, 198, 150);
constexpr TRgb kRock = Widened(120, 118, 110);

class DefaultSceneryRender : public ::testing::Test, protected TOffscreenDevice {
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
    Cache = fs::temp_directory_path() / ("default_scenery_render_" + std::to_string(::getpid()));
    fs::create_directories(Cache);
    ::setenv("XDG_CACHE_HOME", Cache.c_str(), 1);
    CreateOffscreenDevice(kSize, kClear, MakeDelegate<&DefaultSceneryRender::Render3D>(this));
    Light = D3D->RegisterLight(nullptr);
    Scenery = std::make_unique<TScenery>(nullptr, std::string(KV_SOURCE_DIR) + "/content/sceneries/GullIsland/scenery.scn");
    Scenery->SetDirect3D(D3D.get());
    Scenery->SetSceneryRes(40000);
  }
  void TearDown() override {
    Scenery.reset();
    Light.reset();
    CloseOffscreenDevice();
    if (!Cache.empty()) fs::remove_all(Cache);
  }

  void LookDown() {
    D3D->Camera().SetFOV(float(std::numbers::pi / 2));
    D3D->Camera().SetNearPlane(1);
    D3D->Camera().SetFarPlane(3000);
    TD3DMatrixDbl m{};
    m._12 = 1;  // screen x: east
    m._21 = 1;  // screen y: north
    m._33 = -1;
    m._43 = kHeight;
    m._44 = 1;
    D3D->Camera().SetCameraMatrix(m);
    TTerrainView view{};
    const TD3DMatrixDbl& vp = D3D->Camera().ViewProjection();
    std::memcpy(view.ViewProjection, &vp, sizeof view.ViewProjection);
    view.DepthRange = D3D->Camera().DepthRange();
    view.Camera = {0, 0, kHeight};
    for (int i = 0; i < 8; ++i) Scenery->UpdateTerrain(view, 0.02f);
  }

  void Render3D(TObject*) {
    TDirect3D& d = *D3D;
    d.SetLighting(true);
    d.SetAmbient(0xFF000000u);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, -1};
    d.SetLight(Light->Index(), light);
    d.EnableLight(Light->Index(), true);
    Scenery->RenderOpaque();
  }

  // The pixel that shows scene point (north, east) at the water's level.
  D3DCOLOR At(double North, double East) {
    const double metresPerPixel = 2 * kHeight / kSize;
    const int x = static_cast<int>(std::floor(kSize / 2 + East / metresPerPixel));
    const int y = static_cast<int>(std::floor(kSize / 2 - North / metresPerPixel));
    return Pixels.at(size_t(y) * kSize + size_t(x));
  }

  fs::path Cache;
  std::unique_ptr<TD3DLight> Light;
  std::unique_ptr<TScenery> Scenery;
  std::vector<D3DCOLOR> Pixels;
};

TEST_F(DefaultSceneryRender, RockSandAndSeaBedWhereTheGeneratorPutsThem) {
  LookDown();
  D3D->Render();
  uint32_t w = 0, h = 0;
  ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(Pixels, w, h), D3D_OK);
  ASSERT_EQ(w, uint32_t(kSize));
  struct Case {
    const char* Where;
    double North, East;
    TRgb Colour;
  } cases[] = {
      {"the island's flat top", 330, 280, kRock},
      {"the top of the sand bank", -475, 350, kBeach},
      {"the deep water at the boat's start", -150, -200, kSeaBed},
      {"the deep water north-west", 500, -300, kSeaBed},
  };
  for (const Case& c : cases) {
    // The top of the island stands 20 m nearer the camera: 2% larger.
    const double scale = c.Colour.r == kRock.r ? kHeight / (kHeight - 20) : 1;
    const D3DCOLOR p = At(c.North * scale, c.East * scale);
    EXPECT_NEAR(int((p >> 16) & 0xFF), c.Colour.r, 6) << c.Where;
    EXPECT_NEAR(int((p >> 8) & 0xFF), c.Colour.g, 6) << c.Where;
    EXPECT_NEAR(int(p & 0xFF), c.Colour.b, 6) << c.Where;
  }
  // The terrain ends 800 m out: the view's corners look past it.
  EXPECT_EQ(At(990, 990) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(At(-990, -990) & 0xFFFFFFu, kClear & 0xFFFFFFu);
}

}  // namespace
