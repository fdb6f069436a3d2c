// One frame of a lit, textured VRML model drawn through the scene, the
// visual and a device light on the OpenGL device (off screen, Mesa's
// software renderer in CI), checked by its pixels against the
// fixed-function lighting formula computed here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine3d/device/device_test_support.h"
#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/formats/vrml_reader.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/scenes.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/image_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 64;
constexpr uint32_t kAmbient = 0x202020;
constexpr float kLightDiffuse = 0.5f;
constexpr D3DCOLOR kClear = 0xFF000040u;

const char* kModel =
    "#VRML V2.0 utf8\n"
    "DEF Crate Shape {\n"
    "  appearance Appearance {\n"
    "    material Material { diffuseColor 0.8 0.2 0.2 }\n"
    "    texture ImageTexture { url \"Stripes.PNG\" }\n"
    "  }\n"
    "  geometry IndexedFaceSet {\n"
    "    solid FALSE\n"
    "    coord Coordinate { point [ -1 -1 -1, -1 -1 1, -1 1 1, -1 1 -1 ] }\n"
    "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
    "    coordIndex [ 0 1 2 3 -1 ]\n"
    "    texCoordIndex [ 0 1 2 3 -1 ]\n"
    "  }\n"
    "}\n";

class VisualGL : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    System = CreateOffscreenGraphicsSystem(&error);
    if (!System) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    Dir = fs::temp_directory_path() / ("kv_visual_gl_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    // Two red texels, then two green ones.
    TGfxImage image;
    image.Width = 4;
    image.Height = 1;
    image.Pixels = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u};
    const std::vector<uint8_t> png = EncodePng(image);
    std::ofstream((Dir / "stripes.png").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::ofstream((Dir / "crate.wrl").string()) << kModel;

    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    ASSERT_GT(List->GetCount(), 0);
    View.Width = View.Height = kSize;
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, nullptr, MakeDelegate<&VisualGL::Render3D>(this),
                                      nullptr);
    D3D->SetDeviceList(List.get());
    D3D->SetViewer(&View);
    D3D->SetClearColor(kClear);
    D3D->Initialize();
  }

  void TearDown() override {
    if (Scene) {
      Scene->SetDirect3D(nullptr);
      Scene.reset();
    }
    D3D.reset();
    List.reset();
    System.reset();
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  void BuildScene() {
    Scene = std::make_unique<TScene>(nullptr);
    Scene->SetAmbientColor(kAmbient);
    TVRMLReader reader((Dir / "crate.wrl").string());
    ASSERT_EQ(reader.RootNodes().size(), 1u);
    TD3DVisual* visual = TD3DVisual::CreateFromVRMLNode(Dir.string(), reader.RootNodes()[0], false);
    EXPECT_EQ(visual->Name(), "Crate");
    visual->SetParent(Scene.get());
    auto* sun = new TDirect3DLight(Scene.get());
    sun->SetLightType(D3DLIGHT_DIRECTIONAL);
    sun->SetDirection({1, 0, 0});
    sun->SetDiffuse(kLightDiffuse, kLightDiffuse, kLightDiffuse);
    sun->SetParent(Scene.get());
    // The camera 5 m in front of the panel (at x = −1, facing −x), looking along +x with
    // a 90° field of view.
    TCamera* camera = Scene->DefaultCamera();
    camera->SetFOV(float(std::numbers::pi / 2));
    TD3DMatrixDbl m;
    CameraMatrixFromAngles(m, 0, 0, camera->ViewRotation(), {-5, 0, 0});
    camera->SetLocalMatrix(m);
    Scene->SetDirect3D(D3D.get());
    TSimInfo info{};
    info.DT = info.RealDT = 0.02f;
    Scene->StartSimulationTree(info);
    Scene->SimulateTree(info);
  }

  void Render3D(TObject*) {
    if (Scene) Scene->Render();
  }

  D3DCOLOR Pixel(int x, int y) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels.at(size_t(y) * w + size_t(x));
  }

  static int Channel(D3DCOLOR c, int i) { return int((c >> (16 - 8 * i)) & 0xFF); }

  std::unique_ptr<IGfxSystem> System;
  fs::path Dir;
  std::unique_ptr<TD3DDeviceList> List;
  TFakeForm Form;
  TFakeView View{&Form};
  std::unique_ptr<TDirect3D> D3D;
  std::unique_ptr<TScene> Scene;
};

}  // namespace

TEST_F(VisualGL, LitTexturedModelFromVRML) {
  BuildScene();
  D3D->Render();
  // Face at 4 m, half size 1 m, 90° view: it covers the middle quarter of
  // the view, pixels 24 to 40. The texture is untinted (the material's
  // red diffuse is replaced by white), the light falls straight on the
  // face: each channel is (ambient + light diffuse × N·L) × texel.
  const float lit = float(kAmbient & 0xFF) / 255.0f + kLightDiffuse;
  const int expected = int(lit * 255.0f + 0.5f);
  // u runs along VRML +z, which is the frame's +y: the camera's right.
  const D3DCOLOR red = Pixel(27, 32), green = Pixel(37, 32);
  EXPECT_NEAR(Channel(red, 0), expected, 3) << std::hex << red;
  EXPECT_NEAR(Channel(red, 1), 0, 3);
  EXPECT_NEAR(Channel(red, 2), 0, 3);
  EXPECT_NEAR(Channel(green, 0), 0, 3);
  EXPECT_NEAR(Channel(green, 1), expected, 3);
  EXPECT_NEAR(Channel(green, 2), 0, 3);
  // Top and bottom rows of the face show the same texels as the middle.
  EXPECT_EQ(Pixel(27, 26) & 0xF0F0F0u, red & 0xF0F0F0u);
  // Outside the panel the clear colour stays.
  EXPECT_EQ(Pixel(4, 4) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(Pixel(32, 20) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(Pixel(44, 32) & 0xFFFFFFu, kClear & 0xFFFFFFu);
}

TEST_F(VisualGL, WireframeVisualLeavesTheFaceOpen) {
  BuildScene();
  auto* visual = DynamicCast<TD3DVisual>(Scene->GetVisual(0));
  ASSERT_NE(visual, nullptr);
  visual->SetFillMode(vfmWireframe);
  D3D->Render();
  // The middle of the face is empty; the solid fill comes back afterwards.
  EXPECT_EQ(Pixel(28, 33) & 0xFFFFFFu, kClear & 0xFFFFFFu);
  EXPECT_EQ(D3D->FillMode(), D3DFILL_SOLID);
  visual->SetFillMode(vfmDevice);
  D3D->Render();
  EXPECT_NE(Pixel(28, 33) & 0xFFFFFFu, kClear & 0xFFFFFFu);
}
