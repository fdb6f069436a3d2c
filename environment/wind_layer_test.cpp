#include "environment/wind_layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "environment/ext_scene.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/image_file.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(WindLayer, RadiusFollowsTheHeight) {
  TWindLayer layer(nullptr);
  const float cases[][2] = {{2, 30}, {5, 50}, {10, 100}, {3, 30}};
  for (const auto& c : cases) {
    layer.SetHeight(c[0]);
    EXPECT_FLOAT_EQ(layer.Radius(), c[1]) << c[0];
    EXPECT_FLOAT_EQ(layer.TextureScale(), 1 / (0.1f * c[1]));
    for (const TWindLayerVertex& v : layer.Vertices()) {
      const double r = std::hypot(v.x, v.y);
      EXPECT_LE(r, c[1] * 1.0001);
      EXPECT_NEAR(v.z, c[0] - r * r / (2 * 6.3674e6), 1e-3);
    }
  }
}

TEST(WindLayer, StreaksDriftDownwindAndStayWithTheWorld) {
  TExtScene scene(nullptr);
  scene.SetWindSpeedVar(0);
  scene.SetWindSpeed(5);
  scene.SetWindRz(0);  // towards north (+x)
  auto* layer = new TWindLayer(&scene);
  layer->SetParent(&scene);
  layer->SetHeight(3);
  TSimInfo s{};
  s.DT = 0.1f;
  s.Time = 1;
  const TCoord3D w = scene.GetWindVector({0, 0, layer->LayerHeight()}, s.Time);
  ASSERT_GT(w.x, 0);
  layer->Simulate(s);
  EXPECT_NEAR(layer->DriftU(), -w.x * 0.1 * layer->TextureScale(), 1e-6);
  EXPECT_NEAR(layer->DriftV(), 0, 1e-6);

  // Calm: moving the layer moves only the texture base with the position.
  scene.SetWindSpeed(0);
  const float u0 = layer->Vertices()[0].u;
  layer->Place({1, 0, 0});
  s.Time = 2;
  layer->Simulate(s);
  const float shift = 1 * layer->TextureScale();
  EXPECT_NEAR(layer->Vertices()[0].u - u0, shift, 1e-5);

  // Hidden: no work.
  layer->SetVisible(false);
  scene.SetWindSpeed(8);
  const float u = layer->DriftU();
  layer->Simulate(s);
  EXPECT_EQ(layer->DriftU(), u);
}

TEST(WindLayer, ColourReachesEveryVertex) {
  TWindLayer layer(nullptr);
  EXPECT_EQ(layer.Vertices()[0].Color, 0xFFC0C0C0u);
  layer.SetColor(0x80D0D0D0);
  for (const TWindLayerVertex& v : layer.Vertices()) ASSERT_EQ(v.Color, 0x80D0D0D0u);
}

}  // namespace

// ------------------------------------------------------------ on the device

namespace {

class WindLayerGL : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    CreateOffscreenDevice(kSize, 0xFF000000u, MakeDelegate<&WindLayerGL::Render3D>(this));
    D3D->Camera().SetFOV(float(3.14159265 / 2));
    // 20 m up, looking straight down.
    const TD3DMatrixDbl m{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 20, 1};
    D3D->Camera().SetCameraMatrix(m);
    Dir = std::filesystem::temp_directory_path() / ("kv_windlayer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    Layer = std::make_unique<TWindLayer>(nullptr);
    Layer->SetHeight(3);
    Layer->SetColor(0xFF00FF00u);
    Layer->SetDirect3D(D3D.get());
    Layer->CreateBuffers();
    Layer->CreateStateBlocks();
  }

  void TearDown() override {
    if (Layer) Layer->SetDirect3D(nullptr);
    Layer.reset();
    CloseOffscreenDevice();
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  void Render3D(TObject*) { Layer->RenderTransparent(); }

  std::string WriteTexture(const std::string& Name, uint8_t Alpha) {
    TGfxImage image;
    image.Width = image.Height = 8;
    image.Pixels.assign(64, (uint32_t(Alpha) << 24) | 0xFFFFFFu);
    const std::vector<uint8_t> bytes = EncodeTga(image);
    const std::string file = (Dir / Name).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }

  D3DCOLOR Centre() {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(h / 2) * w + w / 2) & 0xFFFFFFu;
  }

  std::unique_ptr<TWindLayer> Layer;
  std::filesystem::path Dir;
};

TEST_F(WindLayerGL, TheVertexColourShowsThroughTheTexturesAlpha) {
  // No texture: nothing drawn.
  Layer->SetTextureFile((Dir / "missing.tga").string());
  D3D->Render();
  EXPECT_EQ(Centre(), 0u);
  // Green over black at the texture's alpha; the texture's own white
  // plays no part.
  const std::pair<const char*, uint8_t> cases[] = {{"a.tga", 128}, {"b.tga", 255}, {"c.tga", 0}};
  for (const auto& [name, alpha] : cases) {
    SCOPED_TRACE(name);
    Layer->SetTextureFile(WriteTexture(name, alpha));
    ASSERT_NE(Layer->Texture(), nullptr);
    D3D->Render();
    const D3DCOLOR c = Centre();
    EXPECT_EQ(c & 0xFF00FFu, 0u);
    EXPECT_NEAR(int((c >> 8) & 0xFF), alpha, 3);
  }
}

}  // namespace
