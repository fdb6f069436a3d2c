// A lit, fogged, textured scene rendered off screen through the device
// owner on the OpenGL device, with a pre-transformed 2D quad and the fade
// overlay on top; the pixels are compared with values computed here from
// the fixed-function formulas (lighting, modulation, linear fog, blending).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/image_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 64;
// Scene values.
constexpr D3DCOLOR kAmbient = 0xFF202020u;
constexpr float kLightDiffuse = 0.5f;
constexpr float kFogStart = 5, kFogEnd = 15, kQuadDepth = 10;
constexpr D3DCOLOR kFogColor = 0xFF0000FFu;
constexpr D3DCOLOR kClear = 0xFF000000u;
// The 2D quad: pixels x, y in [8, 24).
constexpr int kQuadLeft = 8, kQuadTop = 8, kQuadSize = 16;

struct TVertex {
  float x, y, z, nx, ny, nz, u, v;
};

class Direct3DGL : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    System = CreateOffscreenGraphicsSystem(&error);
    if (!System) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    Dir = fs::temp_directory_path() / ("kv_d3dgl_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    // A 4 x 1 texture: two red texels, then two green ones.
    TGfxImage image;
    image.Width = 4;
    image.Height = 1;
    image.Pixels = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u};
    const std::vector<uint8_t> bytes = EncodePng(image);
    TexturePath = (Dir / "stripes.png").string();
    std::ofstream(TexturePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    ASSERT_GT(List->GetCount(), 0);
    View.Width = View.Height = kSize;
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, MakeDelegate<&Direct3DGL::Render2D>(this),
                                      MakeDelegate<&Direct3DGL::Render3D>(this), nullptr);
    D3D->SetDeviceList(List.get());
    D3D->SetViewer(&View);
    D3D->SetClearColor(kClear);
    D3D->Initialize();
    D3D->Camera().SetFOV(float(std::numbers::pi / 2));
    Texture = D3D->TextureManager().CreateTexture(TexturePath, D3DX_DEFAULT, false, nullptr);
    // A quad that fills the view exactly at depth 10 (90 degrees, square),
    // facing the camera, clockwise on screen.
    const float h = kQuadDepth;
    const TVertex quad[4] = {{-h, h, kQuadDepth, 0, 0, -1, 0, 0},
                             {h, h, kQuadDepth, 0, 0, -1, 1, 0},
                             {-h, -h, kQuadDepth, 0, 0, -1, 0, 1},
                             {h, -h, kQuadDepth, 0, 0, -1, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    Vertices = D3D->BufferManager().CreateVertexBufferStaticFromData(0x112, 4, sizeof(TVertex), quad);
    Indices = D3D->BufferManager().CreateIndexBufferStaticFromData(D3DFMT_INDEX16, 6, indices);
    Light = D3D->RegisterLight(nullptr);
  }

  void TearDown() override {
    Light.reset();
    Vertices.reset();
    Indices.reset();
    Texture.reset();
    D3D.reset();
    List.reset();
    System.reset();
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  void Render3D(TObject*) {
    TDirect3D& d = *D3D;
    d.SetLighting(true);
    d.SetAmbient(kAmbient);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {kLightDiffuse, kLightDiffuse, kLightDiffuse, 1};
    light.Direction = {0, 0, 1};
    d.SetLight(Light->Index(), light);
    d.EnableLight(Light->Index(), true);
    d.SetFogColor(kFogColor);
    d.SetFogMode(0);
    d.SetFogStart(kFogStart);
    d.SetFogEnd(kFogEnd);
    d.SetFogEnable(true);
    // Fog by view depth, so that the whole quad has one fog factor.
    d.DeviceInterface()->SetRenderState(D3DRS_RANGEFOGENABLE, 0);
    d.ApplyInternalBlock(TD3DInternalBlock::MeshOpaqueBlock);
    TD3DMatrixDbl world;
    IdentityMatrix(world);
    d.SetWorldMatrix(world);
    d.SetStreamSource(Vertices.get());
    d.SetIndices(Indices.get(), 0);
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = {1, 1, 1, 1};
    d.DrawMeshSubset(material, Texture.get(), 0, 4, 0, 2);
  }

  void Render2D(TObject*) {
    D3D->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    Vertex2D quad[4];
    BuildTexturedQuadVertices(quad, kQuadLeft, kQuadTop, kQuadSize, kQuadSize, 0xFFFFFFFFu, kWhole);
    D3D->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, quad);
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    EXPECT_EQ(w, uint32_t(kSize));
    EXPECT_EQ(h, uint32_t(kSize));
    return pixels.at(size_t(y) * w + size_t(x));
  }

  // The fixed-function result for a texel of the quad, channel by channel
  // in 0..1: (global ambient x material ambient + light diffuse x material
  // diffuse x N.L) x texel, then fog f = (end - z) / (end - start) towards
  // the fog colour.
  static void Expected(const float texel[3], float out[3]) {
    const float ambient = float(kAmbient & 0xFF) / 255.0f;
    const float ndotl = 1.0f;  // normal (0, 0, -1), light towards +z
    const float lit = std::min(1.0f, ambient + kLightDiffuse * ndotl);
    const float f = (kFogEnd - kQuadDepth) / (kFogEnd - kFogStart);
    const float fog[3] = {0, 0, 1};
    for (int c = 0; c < 3; ++c) out[c] = f * lit * texel[c] + (1 - f) * fog[c];
  }

  static void ExpectColor(D3DCOLOR actual, const float expected[3], float scale, const char* where) {
    const int channels[3] = {int((actual >> 16) & 0xFF), int((actual >> 8) & 0xFF), int(actual & 0xFF)};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(channels[c], expected[c] * scale * 255.0f, 3.0) << where << ", channel " << c;
  }

  std::unique_ptr<IGfxSystem> System;
  fs::path Dir;
  std::string TexturePath;
  std::unique_ptr<TD3DDeviceList> List;
  TFakeForm Form;
  TFakeView View{&Form};
  std::unique_ptr<TDirect3D> D3D;
  std::unique_ptr<TD3DTexture> Texture;
  std::unique_ptr<TD3DVertexBufferStatic> Vertices;
  std::unique_ptr<TD3DIndexBufferStatic> Indices;
  std::unique_ptr<TD3DLight> Light;
};

const float kRed[3] = {1, 0, 0}, kGreen[3] = {0, 1, 0}, kWhite[3] = {1, 1, 1};

TEST_F(Direct3DGL, ALitFoggedTexturedSceneWithATwoDQuadOnTop) {
  D3D->Render();
  float red[3], green[3];
  Expected(kRed, red);
  Expected(kGreen, green);
  // Left half of the view shows the red texels, right half the green ones.
  ExpectColor(Pixel(16, 40), red, 1, "red texel");
  ExpectColor(Pixel(48, 40), green, 1, "green texel");
  ExpectColor(Pixel(48, 4), green, 1, "green texel, top");
  // The pre-transformed quad fills exactly its pixels.
  ExpectColor(Pixel(kQuadLeft, kQuadTop), kWhite, 1, "quad top left");
  ExpectColor(Pixel(kQuadLeft + kQuadSize - 1, kQuadTop + kQuadSize - 1), kWhite, 1, "quad bottom right");
  ExpectColor(Pixel(kQuadLeft - 1, kQuadTop + 4), red, 1, "left of the quad");
  ExpectColor(Pixel(kQuadLeft + 4, kQuadTop + kQuadSize), red, 1, "below the quad");
}

TEST_F(Direct3DGL, TheFadeOverlayDarkensByItsAlpha) {
  int64_t now = 0;
  D3D->SetTickSource([&] { return now; }, 1e-3);
  D3D->FadeIn(0, 0.0f);
  D3D->Render();  // starts the fade: fully black
  EXPECT_EQ(Pixel(48, 40) & 0xFFFFFFu, 0u);
  now = 600;  // half of 1.2 s
  D3D->Render();
  float green[3];
  Expected(kGreen, green);
  // round(255 x 0.5) = 128 of black over the scene.
  ExpectColor(Pixel(48, 40), green, 1.0f - 128.0f / 255.0f, "half faded");
  ExpectColor(Pixel(kQuadLeft + 2, kQuadTop + 2), kWhite, 1.0f - 128.0f / 255.0f, "half faded quad");
}

TEST_F(Direct3DGL, AFadeImageCoversTheWholeBackBufferAtFullOpacity) {
  D3D->SetFadeImage(TexturePath);
  ASSERT_NE(D3D->FadeImage(), nullptr);
  D3D->SetFadeMode(1);
  D3D->Render();
  // The 4 x 1 stripes stretched over 64 pixels: 16 pixels per texel,
  // sampled at the pixel centres, covering the scene and the 2D quad.
  const struct {
    int x, y;
    const float* color;
  } probes[] = {{8, 4, kRed}, {24, 60, kRed}, {kQuadLeft + 2, kQuadTop + 2, kRed}, {40, 30, kGreen}, {56, 10, kGreen}};
  for (const auto& p : probes) {
    const std::string where = "fade image at " + std::to_string(p.x) + ", " + std::to_string(p.y);
    ExpectColor(Pixel(p.x, p.y), p.color, 1, where.c_str());
  }
  // Without an image the overlay is the fade colour, black by default.
  D3D->SetFadeImage("");
  EXPECT_EQ(D3D->FadeImage(), nullptr);
  D3D->Render();
  EXPECT_EQ(Pixel(8, 4) & 0xFFFFFFu, 0u);
  EXPECT_EQ(Pixel(56, 10) & 0xFFFFFFu, 0u);
}

TEST_F(Direct3DGL, AResizeResetsAndTheSceneRendersAtTheNewSize) {
  View.Width = View.Height = 32;
  D3D->CheckViewerSize();
  EXPECT_EQ(D3D->BackBufferWidth(), 32u);
  D3D->Render();
  std::vector<D3DCOLOR> pixels;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
  ASSERT_EQ(w, 32u);
  float green[3];
  Expected(kGreen, green);
  ExpectColor(pixels[20 * 32 + 24], green, 1, "green texel after the reset");
}

}  // namespace
