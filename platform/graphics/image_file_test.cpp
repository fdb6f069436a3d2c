// Image decoding and encoding, pixel format conversion, and robustness
// against damaged files.
#include "platform/graphics/image_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Builds a deterministic test picture, row by row from the top, whose channels vary with x and y
// so that swapped channels, flipped rows or shifted columns change the result. Values wrap at 256:
// x = 6 gives red 300 & 0xFF = 44. With alpha, pixel (4, 2) is ARGB 174, 200, 60, 88 and pixel (0,
// 0) is fully transparent; without it alpha is 0xFF, which is what a decoder must supply for files
// that store none.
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

// One encoder and what its file must decode to. Alpha tells whether the source picture may carry
// transparency, since an encoder that drops alpha could not return it unchanged.
struct LosslessCase {
  const char* Name;
  std::vector<uint8_t> (*Encode)(const TGfxImage&);
  bool Alpha;
  D3DFORMAT Format;
  uint32_t FileFormat;
};

// These wrappers fix withAlpha because a function pointer cannot carry EncodeBmp's default
// argument, and LosslessCase::Encode takes the image alone.
std::vector<uint8_t> Bmp24(const TGfxImage& i) { return EncodeBmp(i, false); }
std::vector<uint8_t> Bmp32(const TGfxImage& i) { return EncodeBmp(i, true); }

TEST(ImageFileTest, LosslessFormatsRoundTrip) {
  const LosslessCase cases[] = {{"BMP 24", Bmp24, false, D3DFMT_R8G8B8, D3DXIFF_BMP},
                                {"BMP 32 with alpha", Bmp32, true, D3DFMT_A8R8G8B8, D3DXIFF_BMP},
                                {"TGA 32", EncodeTga, true, D3DFMT_A8R8G8B8, D3DXIFF_TGA},
                                {"PNG", EncodePng, true, D3DFMT_A8R8G8B8, D3DXIFF_PNG}};
  for (auto& c : cases) {
    // A width of 5 makes a 24-bit BMP row 15 bytes long, padded to 16, so a decoder that ignored
    // row padding would shift the second row.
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

// JPEG is lossy, so red and blue are compared within 6 steps. Alpha has to be exactly 0xFF, as the
// file holds none. Green runs from 100 to 115 across each row and is left unchecked.
TEST(ImageFileTest, JpegKeepsTheColoursClosely) {
  TGfxImage src;
  src.Width = 16;
  src.Height = 16;
  for (uint32_t i = 0; i < 256; ++i) src.Pixels.push_back(D3DCOLOR_XRGB(200, 100 + (i % 16), 50));
  const auto bytes = EncodeJpeg(src, 95);
  TGfxImage out;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), out), D3D_OK);
  EXPECT_EQ(out.Info.Format, D3DFMT_X8R8G8B8);
  // This must stop the test on a mismatch, because the loop below indexes 256 pixels.
  ASSERT_EQ(out.Pixels.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_NEAR(int((out.Pixels[i] >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(int(out.Pixels[i] & 0xFF), 50, 6);
    EXPECT_EQ(out.Pixels[i] >> 24, 0xFFu);
  }
}

// Builds the 4-byte magic and 124-byte header of a DDS file; callers append the blocks. Height is
// stored before width. Fields not set here stay zero, and DdsRgb32Header relies on that when it
// turns the same header into an uncompressed one.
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
  // End points are little-endian words: 00 F8 is 0xF800 (red), 1F 00 is 0x001F (blue), and red is
  // the larger, which selects four-colour mode. Indices take two bits each from the low end, so
  // 0xE4 = 11 10 01 00 gives 0, 1, 2, 3. The zero bytes after it give the other rows index 0.
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};  // red, blue; row 0 = 0,1,2,3
  f.insert(f.end(), block, block + 8);
  TGfxImage img;
  ASSERT_EQ(DecodeImage(f.data(), f.size(), img), D3D_OK);
  EXPECT_EQ(img.Info.Format, D3DFMT_DXT1);
  ASSERT_EQ(img.Pixels.size(), 16u);
  EXPECT_EQ(img.Pixels[0], 0xFFFF0000u);
  EXPECT_EQ(img.Pixels[1], 0xFF0000FFu);
  // Index 2 is two parts red to one part blue: 2 * 255 / 3 = 170 and 255 / 3 = 85. Index 3 has the
  // parts reversed.
  EXPECT_EQ(img.Pixels[2], D3DCOLOR_ARGB(255, 170, 0, 85));
  EXPECT_EQ(img.Pixels[3], D3DCOLOR_ARGB(255, 85, 0, 170));
  EXPECT_EQ(img.Pixels[15], 0xFFFF0000u);
  // Three-colour mode: end points swapped, index 3 transparent.
  std::vector<uint8_t> g = DdsHeader(4, 4, D3DFMT_DXT1);
  const uint8_t block3[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
  g.insert(g.end(), block3, block3 + 8);
  // Decodes into the image that still holds the first result, so the old pixels must be replaced
  // rather than added to.
  ASSERT_EQ(DecodeImage(g.data(), g.size(), img), D3D_OK);
  // The average of 255 and 0 is rounded down to 127.
  EXPECT_EQ(img.Pixels[2], D3DCOLOR_ARGB(255, 127, 0, 127));
  EXPECT_EQ(img.Pixels[3], 0u);
}

TEST(ImageFileTest, DxtEncodingKeepsFlatColoursAndAlpha) {
  const D3DFORMAT formats[] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5};
  for (D3DFORMAT f : formats) {
    // DXT1 gets opaque pixels because it has at most one bit of alpha. For the others, 136 is 8 *
    // 17, a value that four-bit alpha holds exactly.
    std::vector<D3DCOLOR> src(64, D3DCOLOR_ARGB(f == D3DFMT_DXT1 ? 255 : 136, 255, 0, 0));
    std::vector<uint8_t> blocks(FormatImageSize(f, 8, 8));
    // For block formats the pitch spans a row of blocks, not of pixels: 8 pixels are two blocks,
    // 16 bytes in DXT1 and 32 in DXT3 or DXT5.
    ConvertFromARGB(src.data(), 8, 8, f, blocks.data(), FormatPitch(f, 8));
    std::vector<D3DCOLOR> out(64);
    ConvertToARGB(blocks.data(), FormatPitch(f, 8), f, 8, 8, out.data());
    for (D3DCOLOR c : out) {
      EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << f;
      // The tolerance of 9 covers half a step of four-bit alpha, 17 / 2 = 8.5.
      EXPECT_NEAR(int(c >> 24), int(src[0] >> 24), 9) << f;
    }
  }
}

TEST(ImageFileTest, DxtEncodingKeepsTwoColoursOfEqualBrightness) {
  // Magenta and a green of the same brightness by the 3:6:1 weights, in
  // a chequer; both are exact in 5:6:5.
  const D3DCOLOR magenta = 0xFFFF00FF, green = D3DCOLOR_XRGB(0, 170, 0);
  // By those weights magenta is 3 * 255 + 255 = 1020 and green is 6 * 170 = 1020, so an encoder
  // choosing end points by brightness alone would see one colour. Green 170 is 42 of 63 in six
  // bits, hence the exact comparison below.
  std::vector<D3DCOLOR> src(16);
  // Adding the row number i / 4 shifts every other row by one: pixels 3 and 4 are both green, so
  // row 1 starts with green where row 0 starts with magenta.
  for (int i = 0; i < 16; ++i) src[i] = ((i + i / 4) % 2) ? green : magenta;
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    std::vector<uint8_t> block(FormatImageSize(f, 4, 4));
    ConvertFromARGB(src.data(), 4, 4, f, block.data(), FormatPitch(f, 4));
    std::vector<D3DCOLOR> out(16);
    ConvertToARGB(block.data(), FormatPitch(f, 4), f, 4, 4, out.data());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], src[i]) << "format " << f << " pixel " << i;
  }
}

// Sends single pixels through a format and back, to pin down what is lost. Missing alpha returns
// as 0xFF and A8 returns black. One-bit alpha switches between 0x7F and 0x80, and the colour
// survives even when alpha becomes 0.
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
    // Four bytes hold one pixel of the widest format in the table.
    uint8_t buf[4] = {};
    ConvertFromARGB(&c.In, 1, 1, c.Format, buf, 4);
    D3DCOLOR out = 0;
    ConvertToARGB(buf, 4, c.Format, 1, 1, &out);
    EXPECT_EQ(out, c.Out) << "format " << c.Format;
  }
  uint8_t rgb565[2];
  const D3DCOLOR white = 0xFFFFFFFF;
  ConvertFromARGB(&white, 1, 1, D3DFMT_R5G6B5, rgb565, 2);
  // Checks the stored bytes themselves, since the round trips above would also pass if both
  // directions shared the same wrong layout.
  EXPECT_EQ(rgb565[0] | (rgb565[1] << 8), 0xFFFF);
}

TEST(ImageFileTest, DamagedFilesAreRefusedWithoutReadingOutside) {
  // Covers an empty input, whose data pointer may be null, bare or cut signatures, a JPEG with
  // start and end markers but no picture, a DDS with a wrong header size, and a TGA header with an
  // unknown image type.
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
  // Overwrites width and height in an otherwise valid file. Their product, 10^10, does not fit in
  // 32 bits, so a size check done in 32-bit arithmetic could wrap to a small number.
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
        // Success is allowed for a cut file, but the pixel count must still match the reported
        // size, because callers index Pixels by it.
        EXPECT_EQ(out.Pixels.size(), size_t(out.Width) * out.Height);
      }
    }
  }
}

TEST(ImageFileTest, InfoOnlyReadsTheSizeAndFormat) {
  // The picture is opaque, yet the format is expected to have alpha: EncodePng writes RGBA, and
  // the format follows the file's channels, not its pixel values.
  const auto bytes = EncodePng(Pattern(9, 4, false));
  TGfxImage img;
  ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), img, true), D3D_OK);
  EXPECT_EQ(img.Info.Width, 9u);
  EXPECT_EQ(img.Info.Height, 4u);
  EXPECT_EQ(img.Info.Format, D3DFMT_A8R8G8B8);
  EXPECT_TRUE(img.Pixels.empty());
  EXPECT_EQ(LoadImageFile("/nonexistent/dir/x.png", img), D3DERR_NOTFOUND);
}

// ---------------------------------------------------------------- damaged and hostile files

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

// An 18-byte header whose id length and colour map fields stay zero, so pixel data starts right
// after it. In desc, the low four bits count alpha bits and 0x20 means rows from the top.
std::vector<uint8_t> TgaHeader(uint32_t type, uint32_t w, uint32_t h, uint32_t bpp, uint32_t desc) {
  std::vector<uint8_t> v(18, 0);
  v[2] = uint8_t(type);
  Put16(v, 12, w);
  Put16(v, 14, h);
  v[16] = uint8_t(bpp);
  v[17] = uint8_t(desc);
  return v;
}

// A BMP header of 14 + 40 bytes (no palette, data right after it).
std::vector<uint8_t> BmpHeader(int32_t w, int32_t h, uint32_t bpp, uint32_t compression, uint32_t infoSize = 40) {
  std::vector<uint8_t> v(14 + infoSize, 0);
  v[0] = 'B';
  v[1] = 'M';
  // The data offset assumes nothing lies between header and pixels; Rle8Bmp has to rewrite it once
  // its palette is in place.
  Put32(v, 10, 14 + infoSize);
  Put32(v, 14, infoSize);
  Put32(v, 18, uint32_t(w));
  Put32(v, 22, uint32_t(h));
  Put16(v, 26, 1);
  Put16(v, 28, bpp);
  Put32(v, 30, compression);
  return v;
}

// An 8-bit run-length BMP with a two-colour palette (0 red, 1 green) of
// the given stream.
std::vector<uint8_t> Rle8Bmp(int32_t w, int32_t h, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> v = BmpHeader(w, h, 8, 1);
  // Declares two palette entries. Left at zero, the field would mean the full 256 for an 8-bit
  // image, and the stream would be taken for palette.
  Put32(v, 46, 2);
  const uint8_t palette[8] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
  v.insert(v.end(), palette, palette + 8);
  // Must follow the palette insertion, so that the size is the stream's start: 14 + 40 + 8 = 62.
  Put32(v, 10, uint32_t(v.size()));
  v.insert(v.end(), stream.begin(), stream.end());
  return v;
}

// Takes the header by value and returns the extended copy. The fill byte matters for run-length
// data, where it also serves as the packet header.
std::vector<uint8_t> WithData(std::vector<uint8_t> header, size_t bytes, uint8_t fill = 0x55) {
  header.insert(header.end(), bytes, fill);
  return header;
}

std::vector<uint8_t> DdsRgb32Header(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = DdsHeader(w, h, 0);
  // Replaces the flag for a four-character code with the one for RGB masks; the masks below leave
  // the top byte without a meaning, so there is no alpha.
  Put32(v, 80, 0x40);
  Put32(v, 88, 32);
  Put32(v, 92, 0xFF0000);
  Put32(v, 96, 0xFF00);
  Put32(v, 100, 0xFF);
  return v;
}

// An image already holding pixels and sizes. Passing it to a failing decode shows that old
// contents are cleared, which a fresh image could not show.
TGfxImage Filled() {
  TGfxImage img = Pattern(3, 3, true);
  img.Info.Width = 3;
  return img;
}

TEST(ImageFileTest, OversizedAndTruncatedFilesAreRefusedAndLeaveNothing) {
  // Not each file is short of data: the 100000 x 1 BMP has its full 300000 bytes and the 20000 x 4
  // DDS its 5000 blocks of 8, so those are refused for their dimensions. For run-length files the
  // size limits the pixels: a 5-byte TGA packet yields at most 128, so 50 bytes give at most 1280
  // of the 8192 x 8192 claimed.
  const struct {
    // More than a label: the loop skips the info-only check when the name contains " cut in ", so
    // rewording a name can change what is tested.
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"TGA header of 65535 x 65535 at 32 bits", TgaHeader(2, 65535, 65535, 32, 8)},
      {"TGA of 4096 x 4096 with one row", WithData(TgaHeader(2, 4096, 4096, 32, 8), 4096 * 4)},
      {"run-length TGA of 8192 x 8192 with a few packets", WithData(TgaHeader(10, 8192, 8192, 32, 8), 50, 0xFF)},
      {"run-length TGA cut in a raw packet", WithData(TgaHeader(10, 4, 1, 24, 0), 1 + 5, 0x03)},
      {"BMP header of 8192 x 8192 at 32 bits", BmpHeader(8192, 8192, 32, 0)},
      {"BMP of 100000 x 1", WithData(BmpHeader(100000, 1, 24, 0), 300000)},
      {"run-length BMP of 8192 x 8192 without an end", Rle8Bmp(8192, 8192, {255, 1, 255, 1})},
      {"run-length BMP cut in an absolute run", Rle8Bmp(4, 1, {0, 4, 1, 1})},
      {"run-length BMP cut in a delta", Rle8Bmp(4, 4, {2, 1, 0, 2, 1})},
      {"DDS header of 8192 x 8192 DXT1", DdsHeader(8192, 8192, D3DFMT_DXT1)},
      {"DDS header of 8192 x 8192 at 32 bits", DdsRgb32Header(8192, 8192)},
      {"DDS of 20000 x 4 DXT1", WithData(DdsHeader(20000, 4, D3DFMT_DXT1), 40000)},
      {"DDS DXT5 of 8 x 8 with one block of four", WithData(DdsHeader(8, 8, D3DFMT_DXT5), 16)},
  };
  for (const auto& c : cases) {
    TGfxImage img = Filled();
    EXPECT_EQ(DecodeImage(c.Bytes.data(), c.Bytes.size(), img), D3DXERR_INVALIDDATA) << c.Name;
    EXPECT_TRUE(img.Pixels.empty()) << c.Name;
    EXPECT_EQ(img.Width, 0u) << c.Name;
    EXPECT_EQ(img.Info.Width, 0u) << c.Name;
    // Reading the description alone finds the same fault, except for a
    // cut inside a run-length stream, which only decoding reaches.
    if (std::strstr(c.Name, " cut in ")) continue;
    TGfxImage info = Filled();
    EXPECT_EQ(DecodeImage(c.Bytes.data(), c.Bytes.size(), info, true), D3DXERR_INVALIDDATA) << c.Name << " (info)";
  }
}

TEST(ImageFileTest, RunLengthFilesDecodeWhenWholeAndFailAtEveryCut) {
  // TGA, 24 bits, 5 x 1: a run of three blue pixels, then a raw packet
  // of red and green.
  std::vector<uint8_t> tga = TgaHeader(10, 5, 1, 24, 0x20);
  // The low seven bits of a packet header are the count less one, and the top bit marks a run:
  // 0x82 repeats one pixel 3 times, 0x01 is followed by 2 raw pixels. Pixels are stored blue,
  // green, red.
  const uint8_t packets[] = {0x82, 0xFF, 0, 0, 0x01, 0, 0, 0xFF, 0, 0xFF, 0};
  tga.insert(tga.end(), packets, packets + sizeof packets);
  // BMP, 8 bits, 4 x 2 from the bottom: row 0 two red, two green; row 1
  // an absolute run green, red, green, red; end of bitmap.
  const std::vector<uint8_t> bmp = Rle8Bmp(4, 2, {2, 0, 2, 1, 0, 0, 0, 4, 1, 0, 1, 0, 0, 1});
  const struct {
    const char* Name;
    // A reference, so tga and bmp must outlive the table.
    const std::vector<uint8_t>& Bytes;
    // Where the cuts begin: after the 18-byte TGA header, and at the start of the BMP's 14-byte
    // stream, past its palette.
    size_t StreamStart;
    // Rows from the top, so the BMP's second stored row comes first here.
    std::vector<D3DCOLOR> Pixels;
  } cases[] = {
      {"TGA", tga, 18, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00}},
      {"BMP",
       bmp,
       bmp.size() - 14,
       {0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}},
  };
  for (const auto& c : cases) {
    TGfxImage img;
    ASSERT_EQ(DecodeImage(c.Bytes.data(), c.Bytes.size(), img), D3D_OK) << c.Name;
    EXPECT_EQ(img.Pixels, c.Pixels) << c.Name;
    // The last BMP cuts remove only part or all of the end-of-bitmap code 0, 1. All eight pixels
    // are set by then, but the file must still be refused.
    for (size_t n = c.StreamStart; n < c.Bytes.size(); ++n) {
      TGfxImage cut = Filled();
      EXPECT_EQ(DecodeImage(c.Bytes.data(), n, cut), D3DXERR_INVALIDDATA) << c.Name << " cut at " << n;
      EXPECT_TRUE(cut.Pixels.empty()) << c.Name << " cut at " << n;
    }
  }
}

// TGA has no signature at its start, so only the consistency of its header tells it from other
// data. The 2 x 2 cases carry as many bytes as their pixels need (4 at 8 bits, 12 at 24), which
// leaves the header as the reason for refusal.
TEST(ImageFileTest, FilesOfNoKnownFormatAreNotReadAsTga) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"colour-mapped type without a colour map", WithData(TgaHeader(1, 2, 2, 8, 0), 4)},
      {"reserved descriptor bits set", WithData(TgaHeader(2, 2, 2, 24, 0xC0), 12)},
      {"alpha bits a 24-bit pixel cannot hold", WithData(TgaHeader(2, 2, 2, 24, 8), 12)},
      {"unknown image type", WithData(TgaHeader(4, 2, 2, 24, 0), 12)},
      {"text", std::vector<uint8_t>(std::begin("plain text, not an image at all"),
                                    std::end("plain text, not an image at all"))},
      {"zeros", std::vector<uint8_t>(64, 0)},
  };
  for (const auto& c : cases) {
    TGfxImage img = Filled();
    EXPECT_EQ(DecodeImage(c.Bytes.data(), c.Bytes.size(), img), D3DXERR_INVALIDDATA) << c.Name;
    EXPECT_TRUE(img.Pixels.empty()) << c.Name;
  }
}

TEST(ImageFileTest, BitFieldMasksOfFewBitsWidenToFullRange) {
  // 16-bit BMP with bit fields: alpha 1 bit (15), red 3 bits (12..14),
  // green 2 bits (10..11), blue 1 bit (9). Each channel value v of b bits
  // must come out as round(v * 255 / (2^b - 1)).
  auto expect = [](uint32_t v, uint32_t bits) { return uint32_t(std::lround(v * 255.0 / ((1u << bits) - 1))); };
  // 128 codes cover each combination of the 1 + 3 + 2 + 1 channel bits. Code 22 gives a = 0, r =
  // 3, g = 1, b = 0 and pixel 0x3400; red must widen to round(3 * 255 / 7) = 109 and green to 85.
  for (uint32_t code = 0; code < 128; ++code) {
    const uint32_t a = code & 1, r = (code >> 1) & 7, g = (code >> 4) & 3, b = (code >> 6) & 1;
    const uint32_t pixel = (a << 15) | (r << 12) | (g << 10) | (b << 9);
    // The 56-byte info header has room for the masks inside it, at offsets 54 to 69 in the order
    // red, green, blue, alpha; the pixel data then starts at 70.
    std::vector<uint8_t> f = BmpHeader(1, 1, 16, 3, 56);
    Put32(f, 54, 0x7000);
    Put32(f, 58, 0x0C00);
    Put32(f, 62, 0x0200);
    Put32(f, 66, 0x8000);
    f.push_back(uint8_t(pixel));
    f.push_back(uint8_t(pixel >> 8));
    // Pads the two-byte row to four bytes, as BMP rows require.
    f.push_back(0);
    f.push_back(0);
    TGfxImage img;
    ASSERT_EQ(DecodeImage(f.data(), f.size(), img), D3D_OK) << code;
    ASSERT_EQ(img.Pixels.size(), 1u);
    EXPECT_EQ(img.Pixels[0], D3DCOLOR_ARGB(expect(a, 1), expect(r, 3), expect(g, 2), expect(b, 1))) << code;
  }
}

}  // namespace
