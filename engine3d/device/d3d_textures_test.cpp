// Texture handles: sharing by real path and options, binding across the
// device's life with the change event, blank handles, the scale of source
// pixels and the alpha of the loaded format.
#include "engine3d/device/d3d_textures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine3d/device/device_test_support.h"
#include "platform/graphics/image_file.h"

namespace {

namespace fs = std::filesystem;

class D3DTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kv_d3dtex_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // An image of the size, every pixel argb.
  std::string WriteImage(const std::string& name, uint32_t w, uint32_t h, D3DCOLOR argb, bool png = false) {
    TGfxImage image;
    image.Width = w;
    image.Height = h;
    image.Pixels.assign(size_t(w) * h, argb);
    const std::vector<uint8_t> bytes = png ? EncodePng(image) : EncodeBmp(image);
    const std::string path = (Dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  void Changed(TObject* sender) { ChangedBy.push_back(sender); }
  TNotifyEvent OnChange() { return MakeDelegate<&D3DTextures::Changed>(this); }

  fs::path Dir;
  TDeviceRig Rig;
  std::vector<TObject*> ChangedBy;
};

TEST_F(D3DTextures, TheSameFileWithTheSameOptionsSharesOneDeviceTexture) {
  Rig.Create();
  const std::string path = WriteImage("buoy.bmp", 16, 16, 0xFF336699u);
  TD3DTextureManager& tm = Rig.D3D.TextureManager();
  auto a = tm.CreateTexture(path, D3DX_DEFAULT, true, nullptr);
  // Another spelling of the same file: backslashes and a dot folder.
  std::string other = (Dir / "." / "buoy.bmp").string();
  std::replace(other.begin(), other.end(), '/', '\\');
  auto b = tm.CreateTexture(other, D3DX_DEFAULT, true, nullptr);
  ASSERT_NE(a->DeviceTexture(), nullptr);
  EXPECT_EQ(a->DeviceTexture(), b->DeviceTexture());
  EXPECT_EQ(a->DeviceTexture()->RefCount, 2);
  auto noMips = tm.CreateTexture(path, D3DX_DEFAULT, false, nullptr);
  auto alphaOnly = tm.CreateTexture(path, D3DFMT_A8, true, nullptr);
  EXPECT_NE(noMips->DeviceTexture(), a->DeviceTexture());
  EXPECT_NE(alphaOnly->DeviceTexture(), a->DeviceTexture());
  EXPECT_EQ(tm.SharedTextureCount(), 3);
  // Freeing one sharer keeps the texture; freeing the other frees it.
  a.reset();
  EXPECT_EQ(tm.SharedTextureCount(), 3);
  b.reset();
  EXPECT_EQ(tm.SharedTextureCount(), 2);
}

TEST_F(D3DTextures, FilesThatDifferOnlyInCaseDoNotShare) {
  Rig.Create();
  const std::string upper = WriteImage("SAIL.bmp", 8, 8, 0xFFFF0000u);
  const std::string lower = WriteImage("sail.bmp", 8, 8, 0xFF0000FFu);
  auto a = Rig.D3D.TextureManager().CreateTexture(upper, D3DX_DEFAULT, false, nullptr);
  auto b = Rig.D3D.TextureManager().CreateTexture(lower, D3DX_DEFAULT, false, nullptr);
  EXPECT_NE(a->DeviceTexture(), b->DeviceTexture());
}

TEST_F(D3DTextures, ANameInAnotherCaseFindsTheFileOnDiskAndSharesItsTexture) {
  Rig.Create();
  const std::string real = WriteImage("Hull.bmp", 8, 8, 0xFF00FF00u);
  auto a = Rig.D3D.TextureManager().CreateTexture(real, D3DX_DEFAULT, false, nullptr);
  auto b = Rig.D3D.TextureManager().CreateTexture((Dir / "HULL.BMP").string(), D3DX_DEFAULT, false, nullptr);
  ASSERT_NE(b->DeviceTexture(), nullptr);
  EXPECT_EQ(a->DeviceTexture(), b->DeviceTexture());
}

TEST_F(D3DTextures, AHandleMadeBeforeTheDeviceIsBoundAtCreationAndUnboundSilentlyAtTheEnd) {
  const std::string path = WriteImage("sky.bmp", 4, 4, 0xFF808080u);
  auto handle = Rig.D3D.TextureManager().CreateTexture(path, D3DX_DEFAULT, false, OnChange());
  EXPECT_EQ(handle->DeviceTexture(), nullptr);
  EXPECT_TRUE(ChangedBy.empty());
  Rig.Create();
  ASSERT_NE(handle->DeviceTexture(), nullptr);
  EXPECT_EQ(ChangedBy, (std::vector<TObject*>{handle.get()}));
  Rig.D3D.Finalize();
  EXPECT_EQ(handle->DeviceTexture(), nullptr);
  EXPECT_EQ(handle->Width(), 0u);
  EXPECT_EQ(ChangedBy.size(), 1u);
  // A reset touches no texture.
  Rig.D3D.Initialize();
  TD3DDeviceTexture* bound = handle->DeviceTexture();
  Rig.View.Width = 500;
  Rig.D3D.CheckViewerSize();
  EXPECT_EQ(handle->DeviceTexture(), bound);
  EXPECT_EQ(ChangedBy.size(), 2u);
}

TEST_F(D3DTextures, ABlankHandleBindsOnceItHasASize) {
  Rig.Create();
  auto blank = Rig.D3D.TextureManager().CreateBlankTexture("Chart", 0, 0, D3DFMT_X8R8G8B8, false, OnChange());
  EXPECT_EQ(blank->DeviceTexture(), nullptr);
  blank->SetBlankParams(256, 256);
  ASSERT_NE(blank->DeviceTexture(), nullptr);
  EXPECT_EQ(blank->Width(), 256u);
  EXPECT_FLOAT_EQ(blank->ScaleU(), 1.0f / 256);
  EXPECT_EQ(ChangedBy.size(), 1u);
  EXPECT_EQ(Rig.D3D.TextureManager().PrivateTextureCount(), 1);
}

TEST_F(D3DTextures, SourcePixelsMapThroughTheSourceSize) {
  Rig.Create();
  const std::string path = WriteImage("chart.bmp", 300, 200, 0xFF00FF00u);
  auto t = Rig.D3D.TextureManager().CreateTexture(path, D3DX_DEFAULT, false, nullptr);
  EXPECT_EQ(t->Width(), 512u);
  EXPECT_EQ(t->Height(), 256u);
  float uv[4];
  t->PixelsToTexCoords({30, 20, 300, 100}, uv);
  EXPECT_FLOAT_EQ(uv[0], 30.0f / 300);
  EXPECT_FLOAT_EQ(uv[1], 20.0f / 200);
  EXPECT_FLOAT_EQ(uv[2], 1.0f);
  EXPECT_FLOAT_EQ(uv[3], 100.0f / 200);
}

TEST_F(D3DTextures, AlphaNeedsItInTheSourceAndInTheCreatedFormat) {
  Rig.Create();
  const std::string withAlpha = WriteImage("glow.png", 8, 8, 0x80FFFFFFu, true);
  const std::string opaque = WriteImage("wood.bmp", 8, 8, 0xFF804020u);
  auto a = Rig.D3D.TextureManager().CreateTexture(withAlpha, D3DX_DEFAULT, false, nullptr);
  auto b = Rig.D3D.TextureManager().CreateTexture(withAlpha, D3DFMT_X8R8G8B8, false, nullptr);
  auto c = Rig.D3D.TextureManager().CreateTexture(opaque, D3DX_DEFAULT, false, nullptr);
  EXPECT_TRUE(a->HasAlpha());
  EXPECT_FALSE(b->HasAlpha());
  EXPECT_FALSE(c->HasAlpha());
}

TEST_F(D3DTextures, AFileThatCannotBeLoadedRaisesWithItsNameAndStaysUnbound) {
  Rig.Create();
  const std::string missing = (Dir / "none.bmp").string();
  try {
    Rig.D3D.TextureManager().CreateTexture(missing, D3DX_DEFAULT, false, nullptr);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message().rfind("TD3DDeviceTexture.Create(D3DXCreateTextureFromFileEx) with filename \"" + missing +
                                    "\": ",
                                0),
              0u);
  }
  EXPECT_EQ(Rig.D3D.TextureManager().SharedTextureCount(), 0);
  EXPECT_EQ(Rig.D3D.TextureManager().HandleCount(), 0);
}

TEST_F(D3DTextures, AnUnreadableFilePresentAtCreationLeavesItsHandleEmptyAndTheDeviceRunning) {
  const std::string good = WriteImage("good.bmp", 4, 4, 0xFF00FF00u);
  const std::string bad = (Dir / "bad.bmp").string();
  std::ofstream(bad, std::ios::binary) << "BM this is not a bitmap";
  TD3DTextureManager& tm = Rig.D3D.TextureManager();
  std::vector<std::string> errors;
  tm.OnLoadError = [&](const Exception& e) { errors.push_back(e.Message()); };
  auto a = tm.CreateTexture(bad, D3DX_DEFAULT, false, nullptr);
  auto b = tm.CreateTexture(good, D3DX_DEFAULT, false, nullptr);
  // Twice: a failed texture must not stop a later creation either.
  for (int attempt = 0; attempt < 2; ++attempt) {
    errors.clear();
    ASSERT_NO_THROW(Rig.Create()) << attempt;
    EXPECT_TRUE(Rig.D3D.Created()) << attempt;
    EXPECT_EQ(a->DeviceTexture(), nullptr) << attempt;
    EXPECT_NE(b->DeviceTexture(), nullptr) << attempt;
    ASSERT_EQ(errors.size(), 1u) << attempt;
    EXPECT_NE(errors[0].find(bad), std::string::npos) << errors[0];
    Rig.D3D.Finalize();
  }
}

TEST_F(D3DTextures, LoadingIntoARectangleRebuildsTheLowerLevels) {
  Rig.Create();
  const std::string red = WriteImage("red.bmp", 4, 4, 0xFFFF0000u);
  auto t = Rig.D3D.TextureManager().CreateBlankTexture("View", 8, 8, D3DFMT_X8R8G8B8, true, nullptr);
  const TGfxRect rect{0, 0, 8, 8};
  t->LoadFromFile(red, &rect);
  IGfxTexture* tex = t->DeviceInterface();
  ASSERT_NE(tex, nullptr);
  ASSERT_EQ(tex->GetLevelCount(), 4u);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(tex->LockRect(3, locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0xFFFFFFu, 0xFF0000u);
  tex->UnlockRect(3);
  EXPECT_THROW(t->LoadFromFile((Dir / "none.bmp").string(), nullptr), EDirect3DError);
}

}  // namespace
