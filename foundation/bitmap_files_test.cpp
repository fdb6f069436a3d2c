/*
 * Tests the bitmap loader at three levels: single rows passed to ConvertScanline, single
 * run-length rows decoded from memory, and whole files written to a test folder and loaded with
 * LoadBitmapFile32. File tests describe a picture in a TBmpFile, change a few fields and let
 * BuildBmp turn it into bytes, so a damaged file differs from a good one in a known place. The
 * last test damages files at random and checks how each load ends rather than its pixels.
 */
#include "foundation/bitmap_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "foundation/testing/bmp_files.h"
#include "platform/core/streams.h"
#include "platform/core/testing/test_folders.h"

namespace {

class BitmapFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { Folder = FreshTestFolder("bitmap_files_"); }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // Folder and name are joined without a separator, so Folder has to end in one. The default name
  // is reused, so a second Write replaces the first file.
  std::string Write(const TBmpFile& f, const std::string& name = "t.bmp") {
    const std::string path = Folder + name;
    WriteFileBytes(path, BuildBmp(f));
    return path;
  }
  // The loaded pixels, copied out of the bitmap.
  struct TPixels {
    int W = 0, H = 0;
    std::vector<TColor32> Px;
    int Width() const { return W; }
    int Height() const { return H; }
    // Only the whole index is checked by at(), so x must stay below W: with W = 3, Pixel(3, 0) is
    // the first pixel of row 1.
    TColor32 Pixel(int x, int y) const { return Px.at(static_cast<size_t>(y) * W + x); }
  };
  TPixels Load(const TBmpFile& f, int factor = 1) {
    TBitmap32 b;
    LoadBitmapFile32(Write(f), b, factor);
    return {b.Width(), b.Height(), std::vector<TColor32>(b.Bits(), b.Bits() + size_t(b.Width()) * b.Height())};
  }
  std::string Folder;
};

// Built byte by byte so that zeros are kept instead of ending the string.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// ---- Row converters

struct TConvertCase {
  TBitmapPixelFmt Src, Dst;
  std::vector<uint8_t> In;
  int Count;
  std::vector<uint8_t> Out;
};

TEST(PixelFormats, ConvertersProduceTheDocumentedBits) {
  TBitmapPalette pal{};
  // Entries are 0x00RRGGBB and come out lowest byte first, so entry 0 appears in the rows below as
  // 30 20 10 and entry 5 as 00 80 FF.
  pal[0] = 0x00102030;
  pal[1] = 0xAAFFFFFF;  // reserved byte set: kept only by X8R8G8B8
  pal[5] = 0x00FF8000;
  // Outputs are listed in memory order. 0xA0 is 1010 0000, so its first three pixels 1, 0, 1
  // repack to the nibbles of 0x10 0x10, the last one zero. Green 31 (03E0) becomes 62 in six bits
  // (07C0), since the added low bit is zero, and 63 (07E0) drops back to 31.
  const TConvertCase cases[] = {
      // 1 bit: first pixel in bit 7.
      {pfmt1Bit, pfmtA8R8G8B8, {0x80}, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x20, 0x10, 0xFF}},
      {pfmt1Bit, pfmtX8R8G8B8, {0x80}, 1, {0xFF, 0xFF, 0xFF, 0xAA}},
      {pfmt1Bit, pfmt8Bit, {0xA0}, 3, {1, 0, 1}},
      {pfmt1Bit, pfmt4Bit, {0xA0}, 3, {0x10, 0x10}},
      // 4 bits: first pixel in the high nibble.
      {pfmt4Bit, pfmtA8R8G8B8, {0x50}, 2, {0x00, 0x80, 0xFF, 0xFF, 0x30, 0x20, 0x10, 0xFF}},
      {pfmt4Bit, pfmt8Bit, {0x51}, 2, {5, 1}},
      // Palette to 16 bits: FF8000 packs to 7C00|0200 = 7E00 (5-5-5) and F800|0400 = FC00 (5-6-5).
      {pfmt8Bit, pfmtX1R5G5B5, {5}, 1, {0x00, 0x7E}},
      {pfmt8Bit, pfmtA1R5G5B5, {5}, 1, {0x00, 0xFE}},
      {pfmt8Bit, pfmtR5G6B5, {5}, 1, {0x00, 0xFC}},
      {pfmt8Bit, pfmtR8G8B8, {5}, 1, {0x00, 0x80, 0xFF}},
      // Widening by shifts: 31 becomes 248.
      {pfmtX1R5G5B5, pfmtA8R8G8B8, {0xFF, 0xFF}, 1, {0xF8, 0xF8, 0xF8, 0xFF}},
      {pfmtR5G6B5, pfmtA8R8G8B8, {0xFF, 0xFF}, 1, {0xF8, 0xFC, 0xF8, 0xFF}},
      {pfmtA1R5G5B5, pfmtA8R8G8B8, {0x1F, 0x00}, 1, {0xF8, 0x00, 0x00, 0x00}},
      {pfmtA1R5G5B5, pfmtA8R8G8B8, {0x00, 0xFC}, 1, {0x00, 0x00, 0xF8, 0xFF}},
      {pfmtX1R5G5B5, pfmtA1R5G5B5, {0x00, 0x00}, 1, {0x00, 0x80}},
      // Green widened and narrowed between 5-5-5 and 5-6-5.
      {pfmtX1R5G5B5, pfmtR5G6B5, {0xE0, 0x03}, 1, {0xC0, 0x07}},
      {pfmtR5G6B5, pfmtX1R5G5B5, {0xE0, 0x07}, 1, {0xE0, 0x03}},
      {pfmtR5G6B5, pfmtA1R5G5B5, {0x00, 0x00}, 1, {0x00, 0x80}},
      // 24 bits: blue, green, red.
      {pfmtR8G8B8, pfmtA8R8G8B8, {1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 0xFF, 4, 5, 6, 0xFF}},
      {pfmtR8G8B8, pfmtR5G6B5, {0xFF, 0xFF, 0xFF}, 1, {0xFF, 0xFF}},
      {pfmtX8R8G8B8, pfmtA8R8G8B8, {1, 2, 3, 0}, 1, {1, 2, 3, 0xFF}},
      {pfmtA8R8G8B8, pfmtA8R8G8B8, {1, 2, 3, 0x40}, 1, {1, 2, 3, 0x40}},
      {pfmtA8R8G8B8, pfmtR8G8B8, {1, 2, 3, 0x40, 4, 5, 6, 7}, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    // The 0xEE fill marks bytes the converter left alone, and the four spare bytes give a write
    // past the row somewhere to land inside the vector.
    std::vector<uint8_t> out(c.Out.size() + 4, 0xEE);
    ConvertScanline(c.In.data(), out.data(), c.Count, &pal, c.Src, c.Dst);
    SCOPED_TRACE(testing::Message() << "from " << int(c.Src) << " to " << int(c.Dst));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.Out.size()), c.Out);
    // Nothing past the row's last pixel is written.
    EXPECT_EQ(out[c.Out.size()], 0xEE);
  }
}

TEST(PixelFormats, PairsOutsideTheTableAreRefused) {
  TBitmapPalette pal{};
  uint8_t in[8] = {}, out[8] = {};
  // These pairs would need colours to be matched to a smaller palette, not just bits to be moved.
  const std::pair<TBitmapPixelFmt, TBitmapPixelFmt> refused[] = {
      {pfmt4Bit, pfmt1Bit}, {pfmt8Bit, pfmt4Bit}, {pfmtR5G6B5, pfmt8Bit}, {pfmtA8R8G8B8, pfmt1Bit}};
  for (auto [s, d] : refused) {
    try {
      ConvertScanline(in, out, 1, &pal, s, d);
      ADD_FAILURE() << int(s) << " to " << int(d);
    } catch (const EGraphicsError& e) {
      EXPECT_EQ(e.Message(), "Conversion not supported.");
    }
  }
}

// ---- Header

TEST_F(BitmapFilesTest, DamagedHeadersAreRefusedWithTheirMessages) {
  struct TCase {
    const char* What;
    TBmpFile File;
    const char* Message;
  };
  auto base = [] {
    TBmpFile f;
    f.Width = 2;
    f.Height = 2;
    f.Bits = 24;
    // A row of 2 pixels is 6 bytes padded to 8, so two rows make 16.
    f.Pixels = std::string(16, '\0');
    return f;
  };
  std::vector<TCase> cases;
  {
    auto f = base();
    f.Magic[1] = 'A';
    cases.push_back({"magic", f, "BitmapLoadHeader: Unknown file type"});
  }
  for (int size : {108, 124, 64, 0}) {
    auto f = base();
    f.HeaderSize = size;
    cases.push_back({"version", f, "BitmapLoadHeader: Unknown file version"});
  }
  {
    auto f = base();
    f.Planes = 2;
    cases.push_back({"planes", f, "BitmapLoadHeader: Invalid file or unsupported version"});
  }
  for (int bits : {0, 2, 7, 48}) {
    auto f = base();
    f.Bits = bits;
    cases.push_back({"bits", f, "BitmapBPPToPixelFmt: Invalid pixel format."});
  }
  // Elsewhere in these tests compression 1 loads with 8 bits, 2 with 4 bits and 3 with 16 bits;
  // these pairs break that match or use a value above 3.
  const std::pair<int, uint32_t> badCompression[] = {{24, 1}, {24, 2}, {8, 2},  {4, 1},
                                                     {24, 3}, {8, 3},  {16, 4}, {32, 5}};
  for (auto [bits, comp] : badCompression) {
    auto f = base();
    f.Bits = bits;
    f.Compression = comp;
    cases.push_back({"compression", f, "BitmapLoadHeader: Unsupported compression"});
  }
  const std::pair<int, int> badSizes[] = {{0, 2}, {-3, 2}, {2, 0}, {10000, 10000}, {1, -70000000}};
  for (auto [w, h] : badSizes) {
    auto f = base();
    f.Width = w;
    f.Height = h;
    // The limit is 64 << 20 = 67108864 pixels. The first product catches 10000 x 10000; the
    // negated one catches 1 x -70000000, because a negative height is legal and only its magnitude
    // counts. The other sizes have a zero side or a negative width.
    cases.push_back({"size", f,
                     w * int64_t{h} > (64 << 20) || -w * int64_t{h} > (64 << 20)
                         ? "BitmapLoadHeader: Picture too large"
                         : "BitmapLoadHeader: Invalid picture size"});
  }
  {
    auto f = base();
    f.Bits = 16;
    f.Compression = 3;
    f.Masks = {0xF00, 0xF0, 0xF};
    cases.push_back({"masks", f, "BitmapLoadHeader: Unsupported bit fields"});
  }
  {
    auto f = base();
    f.Bits = 8;
    f.Palette = RandomPalette(256, 1);
    // The headers take 54 bytes and the palette should take 256 * 4 = 1024; keeping 100 of those
    // ends the file after 25 entries. The bytes are written directly here and loaded after the
    // table.
    std::string bytes = BuildBmp(f).substr(0, 54 + 100);
    WriteFileBytes(Folder + "short_palette.bmp", bytes);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBitmap32 b;
    try {
      LoadBitmapFile32(Write(c.File), b);
      ADD_FAILURE() << "loaded";
    } catch (const EGraphicsError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  TBitmap32 b;
  EXPECT_THROW(LoadBitmapFile32(Folder + "short_palette.bmp", b), EGraphicsError);
}

TEST_F(BitmapFilesTest, TruncatedFilesAreErrorsNotSuccess) {
  TBmpFile f;
  f.Width = 5;
  f.Height = 4;
  f.Bits = 24;
  f.Pixels = RandomRows(5, 4, 24, 0, 3);
  // Each row is 5 * 3 = 15 bytes padded to 16, so the file has 54 + 64 = 118 bytes. The longest
  // cut below drops just the last padding byte, and even that counts as truncated.
  const std::string whole = BuildBmp(f);
  // Cut inside the header, inside the last row and right after the header.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{30}, size_t{54}, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    WriteFileBytes(Folder + "cut.bmp", whole.substr(0, cut));
    TBitmap32 b;
    EXPECT_THROW(LoadBitmapFile32(Folder + "cut.bmp", b), EGraphicsError);
  }
  // Pixel rows said to lie past the end.
  std::string moved = whole;
  // Bytes 10 to 13 hold the offset of the pixel rows, low byte first; setting the lower two makes
  // it 65535 in a file of 118 bytes.
  moved[10] = static_cast<char>(0xFF);
  moved[11] = static_cast<char>(0xFF);
  WriteFileBytes(Folder + "moved.bmp", moved);
  TBitmap32 b;
  EXPECT_THROW(LoadBitmapFile32(Folder + "moved.bmp", b), EGraphicsError);
}

TEST_F(BitmapFilesTest, PaletteReadIsBoundedByTheDepth) {
  TBmpFile f;
  f.Width = 4;
  f.Height = 1;
  f.Bits = 4;
  f.Palette = RandomPalette(16, 7);
  f.Pixels = Bytes({0x01, 0x23, 0, 0});
  TBitmapHeader h;
  TBitmapPalette pal;
  BitmapLoadHeader(Write(f), h, pal);
  // The unary plus hands EXPECT_EQ a copy of the value, because the macro would otherwise bind a
  // reference to the header field itself.
  EXPECT_EQ(+h.biClrUsed, 16u);
  EXPECT_EQ(pal[15], f.Palette[15]);

  // pal still holds the 16 colours of the first load, so the zeros expected from entry 2 on show
  // that a load clears what it does not read.
  f.Palette.resize(2);
  BitmapLoadHeader(Write(f), h, pal);
  EXPECT_EQ(+h.biClrUsed, 2u);
  EXPECT_EQ(pal[1], f.Palette[1]);
  for (int i = 2; i < 256; ++i) ASSERT_EQ(pal[i], 0u) << i;

  // 300 entries claimed by an 8-bit file: only 256 are read.
  TBmpFile g;
  g.Width = 1;
  g.Height = 1;
  g.Bits = 8;
  g.Palette = RandomPalette(300, 9);
  g.Pixels = Bytes({255, 0, 0, 0});
  BitmapLoadHeader(Write(g), h, pal);
  EXPECT_EQ(+h.biClrUsed, 256u);
  EXPECT_EQ(pal[255], g.Palette[255]);
}

TEST_F(BitmapFilesTest, CoreHeaderReadsItsOwnSizeAndThreeBytePalette) {
  TBmpFile f;
  f.HeaderSize = 12;
  f.Width = 3;
  f.Height = 1;
  f.Bits = 8;
  // Three entries before the rows: the palette ends where they begin.
  f.Palette = {0x112233, 0x445566, 0x778899};
  // With 14 + 12 bytes of headers and 3 * 3 of palette the rows begin at 35, and reading a full
  // 256 entries would run into them. The indexes count down, so the colours appear in reverse
  // order.
  f.Pixels = Bytes({2, 1, 0, 0});
  TPixels b = Load(f);
  ASSERT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF778899u);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF445566u);
  EXPECT_EQ(b.Pixel(2, 0), 0xFF112233u);
}

// ---- Plain rows

TEST_F(BitmapFilesTest, TwentyFourBitRowsArePaddedAndStoredBottomFirst) {
  TBmpFile f;
  f.Width = 3;
  f.Height = 2;
  f.Bits = 24;
  // Bottom row first: blue, green, red, then three bytes of padding.
  f.Pixels = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xAA, 0xAA, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xBB, 0xBB, 0xBB});
  TPixels b = Load(f);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF0C0B0Au);
  EXPECT_EQ(b.Pixel(2, 0), 0xFF121110u);
  EXPECT_EQ(b.Pixel(0, 1), 0xFF030201u);
  EXPECT_EQ(b.Pixel(2, 1), 0xFF090807u);

  // With a negative height the first stored row is the top one, so the same bytes give the two
  // rows in swapped places.
  f.Height = -2;
  TPixels top = Load(f);
  EXPECT_EQ(top.Pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(top.Pixel(0, 1), 0xFF0C0B0Au);
}

TEST_F(BitmapFilesTest, SixteenBitFilesFollowTheirBitFields) {
  struct TCase {
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    uint16_t Word;
    TColor32 Expected;
  };
  // Channels widen by shifting, with zeros in the low bits. Green of 07E0 is 63 under 5-6-5 and
  // gives 63 << 2 = FC; green of 03E0 is 31 under 5-5-5 and gives 31 << 3 = F8.
  const TCase cases[] = {
      {0, {}, 0x7FFF, 0xFFF8F8F8},  // 5-5-5: white stays white
      {0, {}, 0xFFFF, 0xFFF8F8F8},  // bit 15 means nothing
      {0, {}, 0x7C00, 0xFFF80000},
      {3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFF8FCF8},
      {3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0xFF00FC00},
      {3, {0x7C00, 0x03E0, 0x001F}, 0x03E0, 0xFF00F800},
  };
  for (const auto& c : cases) {
    TBmpFile f;
    f.Width = 1;
    f.Height = 1;
    f.Bits = 16;
    f.Compression = c.Compression;
    f.Masks = c.Masks;
    f.Pixels = Bytes({c.Word & 0xFF, c.Word >> 8, 0, 0});
    EXPECT_EQ(Load(f).Pixel(0, 0), c.Expected) << std::hex << c.Word;
  }
}

TEST_F(BitmapFilesTest, OneBitRowsFillExactlyTheirWidth) {
  TBmpFile f;
  f.Width = 12;
  f.Height = 2;
  f.Bits = 1;
  f.Palette = {0x000080, 0xFFFF00};
  // Twelve pixels use a byte and a half, padded to 4 bytes. The first stored row, F0 3F, is 1111
  // 0000 0011 and its four unused bits are ones, so reading too far would bring in pixels of index
  // 1.
  f.Pixels = Bytes({0xF0, 0x3F, 0xFF, 0xFF, 0x0F, 0xC0, 0xFF, 0xFF});
  TPixels b = Load(f);
  ASSERT_EQ(b.Width(), 12);
  const TColor32 c0 = 0xFF000080, c1 = 0xFFFFFF00;
  // Top row: the second stored row 0000 1111 1100.
  const TColor32 top[12] = {c0, c0, c0, c0, c1, c1, c1, c1, c1, c1, c0, c0};
  const TColor32 bottom[12] = {c1, c1, c1, c1, c0, c0, c0, c0, c0, c0, c1, c1};
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(b.Pixel(x, 0), top[x]) << x;
    EXPECT_EQ(b.Pixel(x, 1), bottom[x]) << x;
  }
}

TEST_F(BitmapFilesTest, ReductionAveragesWholeBlocksAndDropsTheRest) {
  TBmpFile f;
  f.Width = 10;
  f.Height = 10;
  f.Bits = 24;
  f.Pixels = RandomRows(10, 10, 24, 0, 11);
  TPixels full = Load(f);
  // 10 / 3 leaves one row and one column over. The spare row is the bottom one, which the file
  // stores first, so it has to be passed over before the first block.
  TPixels small = Load(f, 3);
  ASSERT_EQ(small.Width(), 3);
  ASSERT_EQ(small.Height(), 3);
  // The top 9 rows and left 9 columns of the full picture, averaged in
  // blocks of 3 x 3 with truncation; reduced pictures are opaque.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      unsigned sum[3] = {};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
          for (int c = 0; c < 3; ++c) sum[c] += (full.Pixel(3 * x + i, 3 * y + j) >> (8 * c)) & 0xFF;
      const TColor32 expected = 0xFF000000u | ((sum[2] / 9) << 16) | ((sum[1] / 9) << 8) | (sum[0] / 9);
      EXPECT_EQ(small.Pixel(x, y), expected) << x << "," << y;
    }
  TPixels half = Load(f, 2);
  ASSERT_EQ(half.Width(), 5);
  const TColor32 p = full.Pixel(2, 4), q = full.Pixel(3, 4), r = full.Pixel(2, 5), s = full.Pixel(3, 5);
  TColor32 expected = 0xFF000000u;
  for (int c = 0; c < 3; ++c)
    expected |= ((((p >> 8 * c) & 255) + ((q >> 8 * c) & 255) + ((r >> 8 * c) & 255) + ((s >> 8 * c) & 255)) / 4)
                << 8 * c;
  EXPECT_EQ(half.Pixel(1, 2), expected);

  TBitmap32 b;
  EXPECT_THROW(LoadBitmapFile32(Write(f), b, 0), EGraphicsError);
}

struct TProgressLog {
  std::vector<float> Calls;
  void Progress(TObject*, float Percent) { Calls.push_back(Percent); }
};

TEST_F(BitmapFilesTest, ProgressRunsFromZeroToAHundred) {
  TBmpFile f;
  f.Width = 4;
  f.Height = 8;
  f.Bits = 8;
  f.Palette = RandomPalette(256, 2);
  f.Pixels = RandomRows(4, 8, 8, 256, 5);
  TProgressLog log;
  TBitmap32 b;
  LoadBitmapFile32(Write(f), b, 1, MakeDelegate<&TProgressLog::Progress>(&log));
  // One call comes before the rows and one for each of the 8 rows. The count is asserted because
  // the lines below index the list; entry 4 is then 4 / 8, or 50 percent.
  ASSERT_EQ(log.Calls.size(), 9u);
  EXPECT_EQ(log.Calls.front(), 0.0f);
  EXPECT_FLOAT_EQ(log.Calls[4], 50.0f);
  EXPECT_NEAR(log.Calls.back(), 100.0f, 1e-3);
}

// ---- Run-length rows

// The row reader on bytes in memory; Next is the byte after the row.
struct TRowRead {
  std::vector<uint8_t> Row;
  int Next = -1;
};
TRowRead ReadRow(bool rle4, const std::string& data, int destBytes) {
  TMemoryStream s;
  s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  s.SetPosition(0);
  TBitmapByteSource src(s);
  TRowRead r;
  // Prefilled with a value that no case expects, so a zero in the expected row proves that the
  // reader itself wrote it.
  r.Row.assign(static_cast<size_t>(destBytes), 0xEE);
  if (rle4)
    ScanlineReadRLE4(src, r.Row.data(), destBytes, destBytes);
  else
    ScanlineReadRLE8(src, r.Row.data(), destBytes, destBytes);
  uint8_t b;
  // Read through src rather than the stream, so that it is the byte after what the row reader
  // consumed even if src reads ahead.
  if (src.ReadByte(b)) r.Next = b;
  return r;
}

TEST(RunLengthRows, RunsAbsoluteRunsAndPadding) {
  struct TCase {
    const char* What;
    bool Rle4;
    std::string Data;
    int DestBytes;
    std::vector<uint8_t> Row;
  };
  // Each row is followed by 0x77, which exposes a reader that consumes too little or too much. A
  // 4-bit run alternates its two nibbles: 5 pixels of 0x12 are 1 2 1 2 1, stored as 12 12 10.
  // After an odd start the next run begins in the low nibble: 9, then 1 2, gives 91 20. Clipped
  // runs lose pixels, but their bytes and padding are still consumed.
  const TCase cases[] = {
      {"rle8 run", false, Bytes({3, 7, 0, 0, 0x77}), 4, {7, 7, 7, 0}},
      {"rle8 absolute 3 + pad", false, Bytes({0, 3, 1, 2, 3, 0xCC, 0, 0, 0x77}), 4, {1, 2, 3, 0}},
      {"rle8 absolute 4, no pad", false, Bytes({0, 4, 1, 2, 3, 4, 0, 0, 0x77}), 4, {1, 2, 3, 4}},
      {"rle8 end of line early", false, Bytes({1, 9, 0, 0, 0x77}), 4, {9, 0, 0, 0}},
      {"rle8 run clipped", false, Bytes({200, 5, 0, 0, 0x77}), 3, {5, 5, 5}},
      {"rle8 absolute clipped", false, Bytes({0, 5, 1, 2, 3, 4, 5, 0xCC, 0, 0, 0x77}), 2, {1, 2}},
      {"rle4 run", true, Bytes({5, 0x12, 0, 0, 0x77}), 3, {0x12, 0x12, 0x10}},
      // 5 pixels: 3 bytes read, 1 skipped; 6: 3 and 1; 4: 2 and none.
      {"rle4 absolute 5", true, Bytes({0, 5, 0x12, 0x34, 0x50, 0xCC, 0, 0, 0x77}), 3, {0x12, 0x34, 0x50}},
      {"rle4 absolute 6", true, Bytes({0, 6, 0x12, 0x34, 0x56, 0xCC, 0, 0, 0x77}), 3, {0x12, 0x34, 0x56}},
      {"rle4 absolute 4", true, Bytes({0, 4, 0x12, 0x34, 0, 0, 0x77}), 3, {0x12, 0x34, 0x00}},
      {"rle4 run clipped", true, Bytes({255, 0xAB, 0, 0, 0x77}), 2, {0xAB, 0xAB}},
      {"rle4 odd start", true, Bytes({1, 0x90, 2, 0x12, 0, 0, 0x77}), 2, {0x91, 0x20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TRowRead r = ReadRow(c.Rle4, c.Data, c.DestBytes);
    EXPECT_EQ(r.Row, c.Row);
    EXPECT_EQ(r.Next, 0x77);
  }
}

TEST(RunLengthRows, DeltaEscapesRaiseTheirMessages) {
  try {
    // The pair 0, 2 is the delta escape and the two bytes after it are the offsets; here it
    // follows a run of two, so the row has already begun.
    ReadRow(false, Bytes({2, 1, 0, 2, 1, 1}), 4);
    ADD_FAILURE();
  } catch (const EGraphicsError& e) {
    EXPECT_EQ(e.Message(), "ScanlineReadRLE8: unsupported RLE format. <RLE8 Delta> feature not implemented");
  }
  try {
    ReadRow(true, Bytes({0, 2, 1, 1}), 4);
    ADD_FAILURE();
  } catch (const EGraphicsError& e) {
    EXPECT_EQ(e.Message(), "ScanlineReadRLE4: <RLE4 Delta> feature not implemented.");
  }
}

TEST_F(BitmapFilesTest, RunLengthFilesEndAtTheirEndOfPictureOrOfFile) {
  TBmpFile f;
  f.Width = 4;
  f.Height = 3;
  f.Bits = 8;
  f.Compression = 1;
  f.Palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  // Bottom row all 1, then a row with an early end of line, then the end
  // of the picture before the top row.
  f.Pixels = Bytes({4, 1, 0, 0, 1, 2, 0, 0, 0, 1});
  TPixels b = Load(f);
  const TColor32 black = 0xFF000000, blue = 0xFF0000FF, green = 0xFF00FF00;
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(b.Pixel(x, 2), blue);
    EXPECT_EQ(b.Pixel(x, 1), x == 0 ? green : black);
    EXPECT_EQ(b.Pixel(x, 0), black);
  }
  // The file ends inside a run: no hang, the rest is index 0.
  f.Pixels = Bytes({4, 1, 0, 0, 0, 4, 2, 2});
  TPixels c = Load(f);
  EXPECT_EQ(c.Pixel(0, 2), blue);
  EXPECT_EQ(c.Pixel(0, 1), green);
  EXPECT_EQ(c.Pixel(2, 1), black);
  EXPECT_EQ(c.Pixel(3, 0), black);
  // Runs far longer than the row never reach the next row.
  f.Pixels = Bytes({255, 3, 255, 3, 0, 0, 2, 1, 0, 1});
  TPixels d = Load(f);
  EXPECT_EQ(d.Pixel(3, 2), 0xFFFF0000u);
  EXPECT_EQ(d.Pixel(0, 1), blue);
  EXPECT_EQ(d.Pixel(2, 1), black);
}

TEST_F(BitmapFilesTest, ASizeTheDataCannotHoldIsRefusedBeforeThePictureIsMade) {
  auto file = [](int w, int h, int bits, uint32_t compression, std::string pixels) {
    TBmpFile f;
    f.Width = w;
    f.Height = h;
    f.Bits = bits;
    f.Compression = compression;
    if (bits <= 8) f.Palette = RandomPalette(1 << bits, 7);
    f.Pixels = std::move(pixels);
    return f;
  };
  // A run-length stream of this many bytes: runs of 255 to the end.
  auto runs = [](size_t bytes) {
    std::string s;
    while (s.size() + 2 < bytes) s += Bytes({255, 1});
    return s + Bytes({0, 1});
  };
  // 8192 x 8192 is exactly 64 << 20 pixels, so it passes the size limit and only the missing data
  // can stop it. runs(600) is 299 runs of 255 and the end mark, enough for at most 255 * 299 =
  // 76245 columns, and 600 bytes hold far fewer than 500000 line ends. The last case claims
  // exactly 76245 columns and has to load.
  const struct {
    const char* What;
    TBmpFile File;
    const char* Message;  // empty: loads
  } cases[] = {
      {"58 bytes claiming 8192 x 8192 rows", file(8192, 8192, 24, 0, "abcd"), "LoadBitmapFile32: Unexpected end of file"},
      {"one row short", file(5, 4, 24, 0, std::string(3 * 16, 'x')), "LoadBitmapFile32: Unexpected end of file"},
      {"run-length, far too wide", file(2621469, 17, 8, 1, runs(600)),
       "LoadBitmapFile32: The run-length data cannot hold the picture size"},
      {"run-length, far too high", file(8, 500000, 4, 2, runs(600)),
       "LoadBitmapFile32: The run-length data cannot hold the picture size"},
      {"run-length, as wide as its runs", file(255 * 299, 17, 8, 1, runs(600)), ""},
  };
  for (const auto& c : cases) {
    TBitmap32 b;
    try {
      LoadBitmapFile32(Write(c.File), b);
      EXPECT_STREQ(c.Message, "") << c.What;
    } catch (const EGraphicsError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.What;
      // The refusal has to come before the bitmap is sized, so that a tiny file cannot cause a
      // large allocation.
      EXPECT_EQ(b.Width() * int64_t{b.Height()}, 0) << c.What << ": the picture was made";
    }
  }
}

TEST_F(BitmapFilesTest, RunLengthFourBitFile) {
  TBmpFile f;
  f.Width = 5;
  f.Height = 2;
  f.Bits = 4;
  f.Compression = 2;
  f.Palette = RandomPalette(16, 4);
  // Five pixels take 3 bytes and one of padding, then the line ends. The next row gives 9, A, 0 in
  // 2 bytes without padding and ends the picture, which leaves columns 3 and 4 at index 0.
  f.Pixels = Bytes({0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x9A, 0x00, 0, 1});
  TPixels b = Load(f);
  const int bottom[5] = {1, 2, 3, 4, 5};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(b.Pixel(x, 1), 0xFF000000u | f.Palette[bottom[x]]) << x;
  EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u | f.Palette[9]);
  EXPECT_EQ(b.Pixel(1, 0), 0xFF000000u | f.Palette[10]);
  EXPECT_EQ(b.Pixel(2, 0), 0xFF000000u | f.Palette[0]);
  EXPECT_EQ(b.Pixel(4, 0), 0xFF000000u | f.Palette[0]);
}

}  // namespace

namespace {

// Valid files of every kind, then damaged byte by byte and cut short at
// many places: each load either succeeds or raises the loader's error,
// never reads or writes outside its buffers (ASan) and always ends.
TEST_F(BitmapFilesTest, DamagedFilesAreRefusedOrReadWithinBounds) {
  std::vector<std::string> files;
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    TBmpFile f;
    f.Width = 13;
    f.Height = 7;
    f.Bits = bits;
    if (bits <= 8) f.Palette = RandomPalette(1 << bits, bits);
    f.Pixels = RandomRows(13, 7, bits, bits <= 8 ? 1 << bits : 0, 40 + bits);
    files.push_back(BuildBmp(f));
  }
  {
    TBmpFile f;
    f.Width = 9;
    f.Height = 5;
    f.Bits = 8;
    f.Compression = 1;
    f.Palette = RandomPalette(256, 3);
    // Rows of 9 pixels: a run of 4 with an absolute run of 5, a run of 250 that has to be clipped,
    // a full run, then 3 absolute pixels and the end of the picture, one row short of the height.
    f.Pixels = Bytes({4, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 250, 7, 0, 0, 9, 2, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1});
    files.push_back(BuildBmp(f));
    f.Bits = 4;
    f.Compression = 2;
    f.Palette = RandomPalette(16, 4);
    f.Pixels = Bytes({9, 0x12, 0, 0, 0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 200, 0x33, 0, 0, 0, 1});
    files.push_back(BuildBmp(f));
  }
  // The fixed seed damages the files in the same way each time, so a failure can be repeated.
  std::mt19937 rng(2024);
  int loaded = 0, refused = 0;
  for (const std::string& good : files) {
    for (int round = 0; round < 120; ++round) {
      std::string bad = good;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; ++i) {
        // Mostly the headers, where a byte changes the meaning of the rest.
        const size_t at = rng() % 3 ? rng() % std::min<size_t>(bad.size(), 70) : rng() % bad.size();
        // About a third of the new bytes are FF, which pushes sizes, counts and offsets to
        // negative or huge values; the others are arbitrary and may equal the old byte.
        bad[at] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng() & 0xFF);
      }
      if (rng() % 4 == 0) bad.resize(rng() % bad.size());
      WriteFileBytes(Folder + "bad.bmp", bad);
      TBitmap32 b;
      try {
        LoadBitmapFile32(Folder + "bad.bmp", b);
        ++loaded;
        // A damaged size may still load as a different picture, but not as one beyond the pixel
        // limit. The product is taken in 64 bits so that it cannot overflow.
        EXPECT_LE(int64_t{b.Width()} * b.Height(), kMaxBitmapPixels);
      } catch (const EGraphicsError&) {
        ++refused;
      } catch (const EStreamError&) {
        // Stream errors count as refusals too; an exception of another type leaves the test and
        // fails it.
        ++refused;
      }
    }
  }
  // Both outcomes occur: the table exercises the checks and the readers.
  EXPECT_GT(loaded, 50);
  EXPECT_GT(refused, 50);
}

}  // namespace
