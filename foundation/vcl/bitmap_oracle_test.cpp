// The BMP loader against Qt's own BMP reader, an independent decoder, on
// files of every depth, several widths (padding from none to three bytes)
// and both row orders.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <functional>

#include "foundation/bitmap_files.h"
#include "foundation/testing/bmp_files.h"
#include "platform/core/testing/test_folders.h"

namespace {

struct TOracleCase {
  int Bits;
  int Width;
  int Height;
  int HeaderSize;
  uint32_t Compression;
};

std::string Name(const TOracleCase& c) {
  return std::to_string(c.Bits) + "bit_w" + std::to_string(c.Width) + (c.Height < 0 ? "_topdown" : "_bottomup") +
         (c.HeaderSize == 12 ? "_core" : "");
}

class BitmapOracleTest : public ::testing::TestWithParam<TOracleCase> {
 protected:
  void SetUp() override { Folder = FreshTestFolder("bitmap_oracle_"); }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::string Folder;
};

// Qt widens 5- and 6-bit channels to the full 0..255 range; the loader
// widens by shifting alone (31 gives 248), so only the channel's own bits
// are compared for those depths.
TColor32 ChannelMask(int bits, uint32_t compression, const std::vector<uint32_t>& masks) {
  if (bits != 16) return 0xFFFFFFFF;
  const bool green6 = compression == 3 && masks.size() == 3 && masks[1] == 0x07E0;
  return 0xFFF8F8F8 | (green6 ? 0x0400 : 0);
}

// Pixels that the file defines; run-length data may leave some out, and
// what those read as is the reader's own choice.
using TDefined = std::function<bool(int x, int y)>;

void ExpectSameAsQt(
    const std::string& bytes, const std::string& path, uint32_t mask,
    const TDefined& defined = [](int, int) { return true; }) {
  WriteFileBytes(path, bytes);
  TBitmap32 b;
  LoadBitmapFile32(path, b);
  const QImage q = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "BMP")
                       .convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(q.isNull()) << "Qt cannot read the file";
  ASSERT_EQ(b.Width(), q.width());
  ASSERT_EQ(b.Height(), q.height());
  int mismatches = 0;
  for (int y = 0; y < q.height(); ++y)
    for (int x = 0; x < q.width(); ++x) {
      if (!defined(x, y)) continue;
      const TColor32 ours = b.Pixel(x, y) & mask;
      const TColor32 theirs = static_cast<TColor32>(q.pixel(x, y)) & mask;
      if (ours != theirs && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << ours << " vs Qt " << theirs;
    }
}

TEST_P(BitmapOracleTest, DecodesAsQtDoes) {
  const TOracleCase& c = GetParam();
  TBmpFile f;
  f.Width = c.Width;
  f.Height = c.Height;
  f.Bits = c.Bits;
  f.HeaderSize = c.HeaderSize;
  f.Compression = c.Compression;
  const int paletteSize = c.Bits <= 8 ? (1 << c.Bits) : 0;
  f.Palette = RandomPalette(paletteSize, 17 + c.Bits);
  f.Pixels = RandomRows(c.Width, c.Height, c.Bits, paletteSize, 1000 + c.Width * 7 + c.Bits);
  ExpectSameAsQt(BuildBmp(f), Folder + "oracle.bmp", ChannelMask(c.Bits, c.Compression, f.Masks));
}

std::vector<TOracleCase> OracleCases() {
  std::vector<TOracleCase> cases;
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (int width : {1, 3, 12, 13})
      for (int height : {5, -5}) cases.push_back({bits, width, height, 40, 0});
  for (int bits : {1, 4, 8, 24})
    for (int width : {1, 3, 13}) cases.push_back({bits, width, 4, 12, 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BitmapOracleTest, ::testing::ValuesIn(OracleCases()),
                         [](const auto& info) { return Name(info.param); });

class BitmapOracleFiles : public BitmapOracleTest {};

TEST_F(BitmapOracleFiles, BitFieldFilesDecodeAsQtDoes) {
  for (const std::vector<uint32_t>& masks :
       {std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}, std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F}}) {
    TBmpFile f;
    f.Width = 13;
    f.Height = 6;
    f.Bits = 16;
    f.Compression = 3;
    f.Masks = masks;
    f.Pixels = RandomRows(13, 6, 16, 0, 99);
    ExpectSameAsQt(BuildBmp(f), Folder + "fields.bmp", ChannelMask(16, 3, masks));
  }
  TBmpFile g;
  g.Width = 5;
  g.Height = 3;
  g.Bits = 32;
  g.Compression = 3;
  g.Masks = {0xFF0000, 0xFF00, 0xFF};
  g.Pixels = RandomRows(5, 3, 32, 0, 98);
  ExpectSameAsQt(BuildBmp(g), Folder + "fields32.bmp", 0xFFFFFFFF);
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST_F(BitmapOracleFiles, RunLengthFilesDecodeAsQtDoes) {
  TBmpFile f;
  f.Width = 7;
  f.Height = 4;
  f.Bits = 8;
  f.Compression = 1;
  f.Palette = RandomPalette(256, 5);
  // Runs, absolute runs with and without padding, an early end of line
  // and an end of picture before the top row.
  f.Pixels = Bytes({3, 10, 0,  4,  1,  2, 3, 4,  0, 0,  //
                    0, 3,  20, 21, 22, 0, 4, 30, 0, 0,  //
                    2, 40, 0,  0,                       //
                    0, 1});
  ExpectSameAsQt(BuildBmp(f), Folder + "rle8.bmp", 0xFFFFFFFF,
                 [](int x, int y) { return y >= 2 || (y == 1 && x < 2); });

  TBmpFile g;
  g.Width = 9;
  g.Height = 3;
  g.Bits = 4;
  g.Compression = 2;
  g.Palette = RandomPalette(16, 6);
  g.Pixels = Bytes({5, 0x12, 0,    4,    0x34, 0x56, 0, 0,           //
                    0, 5,    0x78, 0x9A, 0xB0, 0,    4, 0xCD, 0, 0,  //
                    0, 1});
  ExpectSameAsQt(BuildBmp(g), Folder + "rle4.bmp", 0xFFFFFFFF, [](int, int y) { return y >= 1; });
}

}  // namespace
