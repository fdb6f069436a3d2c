// Image decoding and encoding, pixel format conversion, and robustness
// against damaged files.
#include "platform/graphics/image_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TGfxImage Pattern(uint32_t w, uint32_t h, bool alpha) {
  TGfxImage img;
  img.Width = w;
  img.Height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      img.Pixels.push_back(D3DCOLOR_ARGB(alpha ? (x * 40 + y * 7) & 0xFF : 0xFF, x * 50 & 0xFF, y * 30 & 0xFF,
                                         (x * y * 11) & 0xFF));
  return img;
}

struct LosslessCase {
  const char* Name;
  std::vector<uint8_t> (*Encode)(const TGfxImage&);
  bool Alpha;
  D3DFORMAT Format;
  uint32_t FileFormat;
};

std::vector<uint8_t> Bmp24(const TGfxImage& i) { return EncodeBmp(i, false); }
std::vector<uint8_t> Bmp32(const TGfxImage& i) { return EncodeBmp(i, true); }

TEST(ImageFileTest, LosslessFormatsRoundTrip) {
  const LosslessCase cases[] = {{"BMP 24", Bmp24, false, D3DFMT_R8G8B8, D3DXIFF_BMP},
                                {"BMP 32 with alpha", Bmp32, true, D3DFMT_A8R8G8B8, D3DXIFF_BMP},
                                {"TGA 32", EncodeTga, true, D3DFMT_A8R8G8B8, D3DXIFF_TGA},
                                {"PNG", EncodePng, true, D3DFMT_A8R8G8B8, D3DXIFF_PNG}};
  for (auto& c : cases) {
    const TGfxImage src = Pattern(5, 3, c.Alpha);
    const std::vector<uint8_t> bytes = c.Encode(src);
    TGfxImage out;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), out), D3D_OK) << c.Name;
    EXPECT_EQ(out.Width, 5u) << c.Name;
    EXPECT_EQ(out.Height, 3u) << c.Name;
    EXPECT_EQ(out.Info.Format, c.Format) << c.Name;
    EXPECT_EQ(out.Info.ImageFileFormat, c.FileFormat) << c.Name;
    EXPECT_EQ(out.Pixels, src.Pixels) << c.Name;
  }
}

TEST(ImageFileTest, JpegKeepsTheColoursClosely) {
  TGfxImage src;
  src.Width = 16;
  src.Height = 16;
  for (uint32_t i = 0; i < 256; ++i) src.Pixels.push_back(D3DCOLOR_XRGB(200, 100 + (i % 16), 50));
  const auto bytes = EncodeJpeg(src, 95);
  TGfxImage out;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), out), D3D_OK);
  EXPECT_EQ(out.Info.Format, D3DFMT_X8R8G8B8);
  ASSERT_EQ(out.Pixels.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_NEAR(int((out.Pixels[i] >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(int(out.Pixels[i] & 0xFF), 50, 6);
    EXPECT_EQ(out.Pixels[i] >> 24, 0xFFu);
  }
}

std::vector<uint8_t> DdsHeader(uint32_t w, uint32_t h, uint32_t fourCC) {
  std::vector<uint8_t> v(128, 0);
  auto put = [&](size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
  std::memcpy(v.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  put(12, h);
  put(16, w);
  put(76, 32);
  put(80, 0x4);
  put(84, fourCC);
  return v;
}

// DXT1 colours are the two 5:6:5 end points and their 2:1 mixes (four
// colour mode, c0 > c1) or their average and transparent black (c0 <= c1).
TEST(ImageFileTest, DdsDxt1BlocksDecode) {
  std::vector<uint8_t> f = DdsHeader(4, 4, D3DFMT_DXT1);
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};  // red, blue; row 0 = 0,1,2,3
  f.insert(f.end(), block, block + 8);
  TGfxImage img;
  ASSERT_EQ(DecodeImage(f.data(), f.size(), img), D3D_OK);
  EXPECT_EQ(img.Info.Format, D3DFMT_DXT1);
  ASSERT_EQ(img.Pixels.size(), 16u);
  EXPECT_EQ(img.Pixels[0], 0xFFFF0000u);
  EXPECT_EQ(img.Pixels[1], 0xFF0000FFu);
  EXPECT_EQ(img.Pixels[2], D3DCOLOR_ARGB(255, 170, 0, 85));
  EXPECT_EQ(img.Pixels[3], D3DCOLOR_ARGB(255, 85, 0, 170));
  EXPECT_EQ(img.Pixels[15], 0xFFFF0000u);
  // Three-colour mode: end points swapped, index 3 transparent.
  std::vector<uint8_t> g = DdsHeader(4, 4, D3DFMT_DXT1);
  const uint8_t block3[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
  g.insert(g.end(), block3, block3 + 8);
  ASSERT_EQ(DecodeImage(g.data(), g.size(), img), D3D_OK);
  EXPECT_EQ(img.Pixels[2], D3DCOLOR_ARGB(255, 127, 0, 127));
  EXPECT_EQ(img.Pixels[3], 0u);
}

TEST(ImageFileTest, DxtEncodingKeepsFlatColoursAndAlpha) {
  const D3DFORMAT formats[] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
  for (D3DFORMAT f : formats) {
    std::vector<D3DCOLOR> src(64, D3DCOLOR_ARGB(f == D3DFMT_DXT1 ? 255 : 136, 255, 0, 0));
    std::vector<uint8_t> blocks(FormatImageSize(f, 8, 8));
    ConvertFromARGB(src.data(), 8, 8, f, blocks.data(), FormatPitch(f, 8));
    std::vector<D3DCOLOR> out(64);
    ConvertToARGB(blocks.data(), FormatPitch(f, 8), f, 8, 8, out.data());
    for (D3DCOLOR c : out) {
      EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << f;
      EXPECT_NEAR(int(c >> 24), int(src[0] >> 24), 9) << f;
    }
  }
}

TEST(ImageFileTest, PixelFormatConversions) {
  const struct {
    D3DFORMAT Format;
    D3DCOLOR In, Out;
  } cases[] = {
      {D3DFMT_A4R4G4B4, 0x88442211, 0x88442211}, {D3DFMT_R5G6B5, 0x12FFFFFF, 0xFFFFFFFF},
      {D3DFMT_A1R5G5B5, 0x7FFF0000, 0x00FF0000}, {D3DFMT_A1R5G5B5, 0x80FF0000, 0xFFFF0000},
      {D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456}, {D3DFMT_A8, 0x7F123456, 0x7F000000},
      {D3DFMT_L8, 0x00FFFFFF, 0xFFFFFFFF},       {D3DFMT_R5G6B5, 0xFF000000, 0xFF000000},
  };
  for (auto& c : cases) {
    uint8_t buf[4] = {};
    ConvertFromARGB(&c.In, 1, 1, c.Format, buf, 4);
    D3DCOLOR out = 0;
    ConvertToARGB(buf, 4, c.Format, 1, 1, &out);
    EXPECT_EQ(out, c.Out) << "format " << c.Format;
  }
  uint8_t rgb565[2];
  const D3DCOLOR white = 0xFFFFFFFF;
  ConvertFromARGB(&white, 1, 1, D3DFMT_R5G6B5, rgb565, 2);
  EXPECT_EQ(rgb565[0] | (rgb565[1] << 8), 0xFFFF);
}

TEST(ImageFileTest, DamagedFilesAreRefusedWithoutReadingOutside) {
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {'B', 'M'},
      {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
      {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3},
      {0xFF, 0xD8, 0xFF, 0xD9},
      {'D', 'D', 'S', ' ', 99, 0, 0, 0},
      {0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 0},
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    TGfxImage img;
    EXPECT_EQ(DecodeImage(bad[i].data(), bad[i].size(), img), D3DXERR_INVALIDDATA) << "case " << i;
    EXPECT_TRUE(img.Pixels.empty());
  }
  // A BMP claiming 100000 x 100000 pixels.
  std::vector<uint8_t> huge = EncodeBmp(Pattern(2, 2, false));
  const uint32_t big = 100000;
  std::memcpy(huge.data() + 18, &big, 4);
  std::memcpy(huge.data() + 22, &big, 4);
  TGfxImage img;
  EXPECT_EQ(DecodeImage(huge.data(), huge.size(), img), D3DXERR_INVALIDDATA);
  // Every truncation of valid files either fails cleanly or gives a
  // consistent image (run under the address sanitizer).
  const TGfxImage src = Pattern(7, 6, true);
  for (const auto& file : {EncodeBmp(src, true), EncodeTga(src), EncodePng(src), EncodeJpeg(src)}) {
    for (size_t n = 0; n < file.size(); n += 3) {
      TGfxImage out;
      HRESULT hr = DecodeImage(file.data(), n, out);
      if (Succeeded(hr)) {
        EXPECT_EQ(out.Pixels.size(), size_t(out.Width) * out.Height);
      }
    }
  }
}

TEST(ImageFileTest, InfoOnlyReadsTheSizeAndFormat) {
  const auto bytes = EncodePng(Pattern(9, 4, false));
  TGfxImage img;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), img, true), D3D_OK);
  EXPECT_EQ(img.Info.Width, 9u);
  EXPECT_EQ(img.Info.Height, 4u);
  EXPECT_EQ(img.Info.Format, D3DFMT_A8R8G8B8);
  EXPECT_TRUE(img.Pixels.empty());
  EXPECT_EQ(LoadImageFile("/nonexistent/dir/x.png", img), D3DERR_NOTFOUND);
}

}  // namespace
