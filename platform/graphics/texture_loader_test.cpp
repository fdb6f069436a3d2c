// Texture creation and loading from files on the recording device (memory
// textures): power-of-two sizes, formats from the file, rectangles, mip
// chains and colour keys.
#include "platform/graphics/texture_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/graphics/recording_device.h"

namespace {

// Gives each test a fresh recording device and an empty folder for the image files it writes.
class TextureLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = CreateRecordingDevice(std::make_shared<TRecordingLog>());
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Tests within one process share the name, which works because TearDown removes the folder
    // after each.
    Dir = std::filesystem::temp_directory_path() / ("gfx_loader_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (Dir / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // loader can read the complete file afterwards.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Reads a level back as packed ARGB, so pixel (x, y) is at y * width + x whatever the pitch or
  // format. Formats without alpha come back opaque.
  static std::vector<D3DCOLOR> Level(IGfxTexture& t, uint32_t level) {
    D3DSURFACE_DESC d;
    t.GetLevelDesc(level, d);
    D3DLOCKED_RECT lr;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so don't compile
    // in a function that returns one.
    EXPECT_EQ(t.LockRect(level, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<D3DCOLOR> px(size_t(d.Width) * d.Height);
    ConvertToARGB(static_cast<uint8_t*>(lr.pBits), uint32_t(lr.Pitch), d.Format, d.Width, d.Height, px.data());
    t.UnlockRect(level);
    return px;
  }

  std::unique_ptr<IGfxDevice> Device;
  std::filesystem::path Dir;
};

// Builds an image row by row from the top, the order the loader indexes. f is a plain function
// pointer, so only lambdas without captures can be passed. Blocks is not filled, so loading such
// an image goes through its pixels.
TGfxImage Image(uint32_t w, uint32_t h, D3DCOLOR (*f)(uint32_t, uint32_t)) {
  TGfxImage img;
  img.Width = w;
  img.Height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.Pixels.push_back(f(x, y));
  return img;
}

TEST_F(TextureLoaderTest, FileTexturesGetPowerOfTwoSizesAndTheFilesFormat) {
  // Neither side is a power of two, so the texture must become 4 x 8. Alpha varies by column (0,
  // 80, 160), which shows whether a format keeps it.
  const TGfxImage src = Image(3, 5, [](uint32_t x, uint32_t y) { return D3DCOLOR_ARGB(x * 80, 255, y * 50, 0); });
  const struct {
    const char* File;
    std::vector<uint8_t> Bytes;
    D3DFORMAT Format;
  } cases[] = {{"a.png", EncodePng(src), D3DFMT_A8R8G8B8},
               {"a.bmp", EncodeBmp(src), D3DFMT_X8R8G8B8},
               {"a.tga", EncodeTga(src), D3DFMT_A8R8G8B8},
               {"a.jpg", EncodeJpeg(src), D3DFMT_X8R8G8B8}};
  for (auto& c : cases) {
    const std::string path = Write(c.File, c.Bytes);
    std::unique_ptr<IGfxTexture> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(CreateTextureFromFileEx(*Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, tex),
              D3D_OK)
        << c.File;
    // The description reports the file's own size, not the rounded size of the texture.
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 5u);
    D3DSURFACE_DESC d;
    ASSERT_EQ(tex->GetLevelDesc(0, d), D3D_OK);
    EXPECT_EQ(d.Width, 4u) << c.File;
    EXPECT_EQ(d.Height, 8u) << c.File;
    EXPECT_EQ(d.Format, c.Format) << c.File;
    EXPECT_EQ(tex->GetLevelCount(), 4u) << "4x8, 2x4, 1x2, 1x1";
    // The corners of the scaled image are the image's corners.
    const auto px = Level(*tex, 0);
    // Only the PNG and TGA cases compare pixels: the other two formats drop the alpha that the
    // source carries, and JPEG also changes colours.
    if (c.Format == D3DFMT_A8R8G8B8) {
      EXPECT_EQ(px[0], src.Pixels[0]) << c.File;
      // Index 31 is the last pixel of the 4 x 8 level, index 14 the last of the 3 x 5 image.
      // Bilinear growth clamps at the borders, so the two match exactly.
      EXPECT_EQ(px[7 * 4 + 3], src.Pixels[4 * 3 + 2]) << c.File;
    }
  }
}

TEST_F(TextureLoaderTest, RequestedAlphaFormatTakesTheImagesAlpha) {
  const TGfxImage src = Image(4, 4, [](uint32_t x, uint32_t) { return D3DCOLOR_ARGB(x * 64, 9, 9, 9); });
  const std::string path = Write("glow.png", EncodePng(src));
  std::unique_ptr<IGfxTexture> tex;
  // An explicit format overrides the file's. The size is already 4 x 4 and one level is asked for,
  // so neither scaling nor mip building touches the values.
  ASSERT_EQ(CreateTextureFromFileEx(*Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED,
                                    D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, tex),
            D3D_OK);
  EXPECT_EQ(tex->GetFormat(), D3DFMT_A8);
  const auto px = Level(*tex, 0);
  // A8 stores no colour, so the 9s of the source read back as 0 and only the alpha steps 0, 64,
  // 128, 192 remain.
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px[x], D3DCOLOR_ARGB(x * 64, 0, 0, 0));
}

TEST_F(TextureLoaderTest, LoadingIntoARectangleKeepsTheRest) {
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(CreateTextureEx(*Device, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  // A single blue pixel, stretched by the point filter, paints the whole level as a known
  // background.
  const TGfxImage fill = Image(1, 1, [](uint32_t, uint32_t) { return 0xFF0000FFu; });
  ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, fill, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
  const TGfxImage red = Image(2, 2, [](uint32_t, uint32_t) { return 0xFFFF0000u; });
  const std::string path = Write("r.bmp", EncodeBmp(red));
  // Right and bottom are exclusive: the rectangle is 4 x 2, so the 2 x 2 image grows in width only
  // and takes the bilinear path. As its pixels are all the same, the result is still pure red.
  const TGfxRect rect{2, 3, 6, 5};
  ASSERT_EQ(LoadSurfaceFromFile(*tex, 0, &rect, path, nullptr, D3DX_FILTER_TRIANGLE, 0, nullptr), D3D_OK);
  const auto px = Level(*tex, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_EQ(px[size_t(y) * 8 + x], in ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
    }
  // Its right edge, 10, lies beyond the 8 pixels of the level. The call must be refused, not
  // clipped.
  const TGfxRect outside{6, 6, 10, 8};
  EXPECT_EQ(LoadSurfaceFromFile(*tex, 0, &outside, path, nullptr, D3DX_DEFAULT, 0, nullptr), D3DERR_INVALIDCALL);
}

// Written at its own size, a rectangle of a wider image lands in a
// rectangle of the texture pixel for pixel, in each format, with the key
// colour made transparent and the pixels around it kept.
TEST_F(TextureLoaderTest, UnscaledRectanglesCopyRowByRow) {
  // The alpha ends at 0x80 + 16 * 6 = 0xE0, so only the pixel at (3, 2) can equal the opaque key
  // colour. The other channels stay below 256 too: 240, 200 and 100 at most.
  const TGfxImage src = Image(7, 5, [](uint32_t x, uint32_t y) {
    return x == 3 && y == 2 ? 0xFFFF00FFu : D3DCOLOR_ARGB(0x80 + 16 * x, 40 * x, 50 * y, 10 * (x + y));
  });
  // Both are 4 x 3, which selects the path without scaling. The key pixel at (3, 2) lands at (3 -
  // 2 + 3, 2 - 1 + 2) = (4, 3).
  const TGfxRect from{2, 1, 6, 4}, into{3, 2, 7, 5};
  for (const D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    SCOPED_TRACE(int(f));
    std::unique_ptr<IGfxTexture> tex;
    ASSERT_EQ(CreateTextureEx(*Device, 8, 8, 1, 0, f, D3DPOOL_MANAGED, tex), D3D_OK);
    const TGfxImage fill = Image(1, 1, [](uint32_t, uint32_t) { return 0xFF0000FFu; });
    ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, fill, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
    ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, &into, src, &from, D3DX_FILTER_TRIANGLE, 0xFFFF00FF), D3D_OK);
    const auto px = Level(*tex, 0);
    // What the format makes of a pixel.
    const auto stored = [f](D3DCOLOR c) {
      uint8_t bytes[4];
      ConvertFromARGB(&c, 1, 1, f, bytes, 4);
      D3DCOLOR back = 0;
      ConvertToARGB(bytes, 4, f, 1, 1, &back);
      return back;
    };
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= into.left && x < into.right && y >= into.top && y < into.bottom;
        D3DCOLOR want = stored(0xFF0000FFu);
        if (in) {
          // Maps the texture position back to the source; 7 is the width of the source image, so a
          // mistake in the row stride would show here.
          const D3DCOLOR c = src.Pixels[size_t(y - into.top + from.top) * 7 + size_t(x - into.left + from.left)];
          want = stored(c == 0xFFFF00FFu ? 0u : c);
        }
        EXPECT_EQ(px[size_t(y) * 8 + x], want) << x << "," << y;
      }
  }
}

TEST_F(TextureLoaderTest, MipLevelsAverageTheLevelAbove) {
  const TGfxImage src = Image(2, 2, [](uint32_t x, uint32_t y) {
    const D3DCOLOR c[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    return c[y * 2 + x];
  });
  std::unique_ptr<IGfxTexture> tex;
  // Zero levels asks for the full chain, which for 2 x 2 is two levels.
  ASSERT_EQ(CreateTextureEx(*Device, 2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex), D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), 2u);
  ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, src, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  ASSERT_EQ(FilterTexture(*tex, 0, D3DX_FILTER_BOX), D3D_OK);
  // Each colour channel is 255 in one of the four pixels: (255 + 2) / 4 = 64 after rounding. Alpha
  // is 255 in all four and stays 255.
  EXPECT_EQ(Level(*tex, 1)[0], D3DCOLOR_ARGB(255, 64, 64, 64));
}

TEST_F(TextureLoaderTest, ColorKeyMakesMatchingPixelsTransparent) {
  const TGfxImage src = Image(2, 1, [](uint32_t x, uint32_t) { return x ? 0xFFFF00FFu : 0xFF00FF00u; });
  const std::string path = Write("key.tga", EncodeTga(src));
  std::unique_ptr<IGfxTexture> tex;
  // At 2 x 1 the image keeps its size, so its pixels reach the key comparison unmixed.
  ASSERT_EQ(CreateTextureFromFileEx(*Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFFFF00FF, nullptr, tex),
            D3D_OK);
  const auto px = Level(*tex, 0);
  EXPECT_EQ(px[0], 0xFF00FF00u);
  // The match is cleared to 0 as a whole, colour as well as alpha.
  EXPECT_EQ(px[1], 0u);
}

TEST_F(TextureLoaderTest, MissingAndDamagedFilesLeaveNoTexture) {
  std::unique_ptr<IGfxTexture> tex;
  // The format argument 0 is D3DFMT_UNKNOWN. Loading fails before a texture is created, so the
  // loader's own error must come through unchanged.
  EXPECT_EQ(CreateTextureFromFileEx(*Device, (Dir / "none.png").string(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, 0,
                                    D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, tex),
            D3DERR_NOTFOUND);
  EXPECT_FALSE(tex);
  // Starts with the BMP signature but ends after five bytes, so it is recognisable as a bitmap yet
  // can't hold a complete header.
  const std::string path = Write("bad.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(CreateTextureFromFileEx(*Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, 0, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                    D3DX_DEFAULT, 0, nullptr, tex),
            D3DXERR_INVALIDDATA);
  EXPECT_FALSE(tex);
  D3DXIMAGE_INFO info;
  EXPECT_EQ(GetImageInfoFromFile(path, info), D3DXERR_INVALIDDATA);
}

TEST_F(TextureLoaderTest, BackslashPathsAndImageInfo) {
  const std::string path = Write("info.jpg", EncodeJpeg(Image(33, 17, [](uint32_t, uint32_t) { return 0xFF808080u; })));
  std::string windows = path;
  // On a POSIX system a backslash is an ordinary character in a file name, so this path opens only
  // if the loader turns it back into slashes.
  for (char& ch : windows)
    if (ch == '/') ch = '\\';
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(GetImageInfoFromFile(windows, info), D3D_OK);
  // 33 and 17 would be rounded to 64 and 32 for a texture; the description must keep the file's
  // numbers.
  EXPECT_EQ(info.Width, 33u);
  EXPECT_EQ(info.Height, 17u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
}

TEST_F(TextureLoaderTest, CompressedTexturesLoadFromImages) {
  std::unique_ptr<IGfxTexture> tex;
  ASSERT_EQ(CreateTextureEx(*Device, 8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, tex), D3D_OK);
  const TGfxImage src = Image(8, 8, [](uint32_t, uint32_t) { return D3DCOLOR_ARGB(255, 0, 255, 0); });
  // The image has no blocks to copy, so its pixels are encoded. Full green and full alpha can be
  // stored exactly in DXT5, which allows an exact comparison below.
  ASSERT_EQ(LoadSurfaceFromImage(*tex, 0, nullptr, src, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  for (D3DCOLOR c : Level(*tex, 0)) EXPECT_EQ(c, 0xFF00FF00u);
}

// A DXT1 file of 8 x 8 with two levels: each block of level 0 has the end
// points magenta and a green as bright (by the 3:6:1 weights), in a
// chequer of its indices 0 and 1.
std::vector<uint8_t> TwoColourDxt1File() {
  // The signature and the 124 bytes of header fill the first 128 bytes; fields not set below stay
  // 0. The test that uses the file finds its first block at offset 128.
  std::vector<uint8_t> v(128, 0);
  auto put = [&](size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
  std::memcpy(v.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x21007);
  put(12, 8);
  put(16, 8);
  put(28, 2);
  put(76, 32);
  put(80, 0x4);
  put(84, D3DFMT_DXT1);
  const uint8_t block[8] = {0x1F, 0xF8, 0x40, 0x05, 0x44, 0x11, 0x44, 0x11};
  // Four blocks for the 8 x 8 level and one for the 4 x 4 level, 40 bytes in all.
  for (int i = 0; i < 5; ++i) v.insert(v.end(), block, block + 8);
  return v;
}

TEST_F(TextureLoaderTest, CompressedFilesKeepTheirBlocks) {
  const std::vector<uint8_t> file = TwoColourDxt1File();
  const std::string path = Write("two.dds", file);
  std::unique_ptr<IGfxTexture> t;
  // The size, format and two levels match the file, so both levels are copied and FilterTexture
  // has nothing left to build.
  ASSERT_EQ(CreateTextureFromFileEx(*Device, path, D3DX_DEFAULT, D3DX_DEFAULT, 2, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, t),
            D3D_OK);
  ASSERT_EQ(t->GetFormat(), D3DFMT_DXT1);
  for (uint32_t level = 0; level < 2; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(level, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const size_t blocks = level == 0 ? 4 : 1;
    for (size_t b = 0; b < blocks; ++b) {
      // Level 0 has two blocks of 8 bytes in each row, so block 3 is at one pitch plus 8 bytes.
      // Going by the pitch allows for padding between the rows.
      const uint8_t* got = static_cast<uint8_t*>(lr.pBits) + (b / 2) * uint32_t(lr.Pitch) + (b % 2) * 8;
      EXPECT_EQ(std::memcmp(got, file.data() + 128, 8), 0) << "level " << level << " block " << b;
    }
    t->UnlockRect(level);
  }
  const std::vector<D3DCOLOR> px = Level(*t, 0);
  EXPECT_EQ(px[0], 0xFFFF00FFu);
  EXPECT_EQ(px[1], D3DCOLOR_XRGB(0, 170, 0));
  // Loading the file into a level of a texture of the same format and size.
  std::unique_ptr<IGfxTexture> u;
  ASSERT_EQ(CreateTextureEx(*Device, 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, u), D3D_OK);
  // Without rectangles the blocks are copied, so the filter plays no part. The texture has one
  // level, and the file's second level is left out.
  ASSERT_EQ(LoadSurfaceFromFile(*u, 0, nullptr, path, nullptr, D3DX_FILTER_TRIANGLE, 0, nullptr), D3D_OK);
  EXPECT_EQ(Level(*u, 0), px);
}

// Checks a size between two powers, one that is a power already and the smallest. The longer side
// sets the chain's length: 512 takes nine halvings to reach 1, ten levels in all, while the
// shorter side waits at 1.
TEST(TextureSizeTest, PowersOfTwoAndChains) {
  EXPECT_EQ(NextPowerOfTwo(300), 512u);
  EXPECT_EQ(NextPowerOfTwo(256), 256u);
  EXPECT_EQ(NextPowerOfTwo(1), 1u);
  EXPECT_EQ(FullMipLevelCount(512, 256), 10u);
  EXPECT_EQ(FullMipLevelCount(1, 1), 1u);
}

}  // namespace
