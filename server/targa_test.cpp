/*
 * Checks the targa reader and writer against files assembled byte by byte in memory. The reading
 * tests describe a file as header values plus raw blocks, turn it into bytes, load it through a
 * string stream and compare rows, palette or error text with values worked out by hand. The
 * writing tests look at encoded packets and saved bytes directly, then pass them through the
 * reader again. The last test feeds the reader randomly edited files from a fixed seed, so a
 * failure repeats on the next run.
 */
#include "server/targa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/streams.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A targa file in parts. The header's lengths are not derived from Id, Map and Pixels: a test must
// set both sides itself, which also lets it make them disagree. The defaults describe one 24-bit
// pixel with the top row first (descriptor bit 5), but Pixels starts empty.
struct TFile {
  uint8_t IdLength = 0, MapType = 0, ImageType = 2;
  uint16_t MapLength = 0;
  uint8_t MapBits = 0;
  uint16_t Width = 1, Height = 1;
  uint8_t Depth = 24, Descriptor = 0x20;
  TBytes Id, Map, Pixels;
  bool Footer = true;

  // Lays out the 18-byte header, its 16-bit numbers low byte first: a width of 16385 (0x4001)
  // becomes 01 40 at offsets 12 and 13.
  TBytes Bytes() const {
    TBytes b = {IdLength, MapType, ImageType, 0, 0, uint8_t(MapLength), uint8_t(MapLength >> 8), MapBits, 0, 0, 0, 0,
                uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8), Depth, Descriptor};
    b.insert(b.end(), Id.begin(), Id.end());
    b.insert(b.end(), Map.begin(), Map.end());
    b.insert(b.end(), Pixels.begin(), Pixels.end());
    if (Footer) {
      // Eight zero bytes for the two footer offsets, 17 characters of signature, and the literal's
      // own terminating zero as the 26th byte.
      const char sig[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
      b.insert(b.end(), sig, sig + 26);
    }
    return b;
  }
};

TTarga Load(const TBytes& bytes) {
  TStringStream s(std::string(bytes.begin(), bytes.end()));
  TTarga t;
  t.LoadFromStream(s);
  return t;
}

// Returns a copy, so the row may be taken from a temporary bitmap.
TBytes Row(const TTarga& t, int y) { return TBytes(t.Scanline(y), t.Scanline(y) + t.RowBytes()); }

TBytes Save(const TTarga& t) {
  TStringStream s("");
  t.SaveToStream(s);
  return TBytes(s.DataString().begin(), s.DataString().end());
}

// A bitmap that a failed load must leave alone.
TTarga Marked() {
  TTarga t;
  t.SetSize(2, 1, pfmtR8G8B8);
  // SetSize leaves zeros, so this byte can only survive if the old pixels do. The width of 2
  // likewise differs from every width in the refused files.
  t.Scanline(0)[0] = 0x5A;
  return t;
}

}  // namespace

TEST(TargaReader, DecodesEveryImageTypeToTheSameRows) {
  // 2 x 2 pictures, top row first: grey/index values 1 2 / 3 4, or the
  // true-colour pixels (1,1,1) (2,2,2) / (3,3,3) (4,4,4).
  TBytes map(4 * 3);
  for (int i = 0; i < 4; ++i) map[i * 3] = map[i * 3 + 1] = map[i * 3 + 2] = uint8_t(10 * i);
  // In the run-length cases a header's top bit marks a run and its low seven bits hold the count
  // less one: 0x81 repeats one pixel twice, 0x01 is followed by two raw pixels. Mapped rows are
  // expected as indices, not as colours from the map.
  struct TCase {
    const char* Name;
    uint8_t Type, Depth, MapType;
    uint16_t MapLength;
    TBytes Map, Pixels;
    TBytes Top, Bottom;
    bool Compressed;
  } const cases[] = {
      {"mapped", 1, 8, 1, 4, map, {1, 2, 3, 0}, {1, 2}, {3, 0}, false},
      {"true colour", 2, 24, 0, 0, {}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4},
       false},
      {"grey", 3, 8, 0, 0, {}, {1, 2, 3, 4}, {1, 2}, {3, 4}, false},
      {"mapped, run-length", 9, 8, 1, 4, map, {0x81, 1, 0x01, 3, 0}, {1, 1}, {3, 0}, true},
      {"true colour, run-length", 10, 24, 0, 0, {}, {0x01, 1, 1, 1, 2, 2, 2, 0x81, 3, 3, 3}, {1, 1, 1, 2, 2, 2},
       {3, 3, 3, 3, 3, 3}, true},
      {"grey, run-length", 11, 8, 0, 0, {}, {0x81, 7, 0x81, 9}, {7, 7}, {9, 9}, true},
  };
  for (const TCase& c : cases) {
    TFile f;
    f.ImageType = c.Type;
    f.Depth = c.Depth;
    f.MapType = c.MapType;
    f.MapLength = c.MapLength;
    f.MapBits = c.MapType ? 24 : 0;
    f.Map = c.Map;
    f.Width = f.Height = 2;
    f.Pixels = c.Pixels;
    const TTarga t = Load(f.Bytes());
    EXPECT_EQ(t.Width(), 2) << c.Name;
    EXPECT_EQ(Row(t, 0), c.Top) << c.Name;
    EXPECT_EQ(Row(t, 1), c.Bottom) << c.Name;
    EXPECT_EQ(t.Compressed, c.Compressed) << c.Name;
  }
}

TEST(TargaReader, GivesGreyImagesTheGreyPaletteAndMappedImagesTheirMap) {
  TFile grey;
  grey.ImageType = 3;
  grey.Depth = 8;
  grey.Pixels = {200};
  // Grey level 200 is 0xC8, repeated in blue, green and red.
  EXPECT_EQ(Load(grey.Bytes()).Palette[200], 0xC8C8C8u);

  // Map entries of every size giving pure red (15/16 bits: 5-5-5 words).
  struct TCase {
    // The two-byte entries are low byte first: 00 7C is 0x7C00, red 31, and 31 << 3 gives 0xF8
    // with the low three bits left zero. 1F 00 is the same for blue. The fourth byte of a 32-bit
    // entry must not reach the palette.
    uint8_t Bits;
    TBytes Entry;
    uint32_t Colour;
  } const cases[] = {{15, {0x00, 0x7C}, 0xF80000},
                     {16, {0x00, 0x7C}, 0xF80000},
                     {16, {0x1F, 0x00}, 0x0000F8},
                     {24, {0x00, 0x00, 0xFF}, 0xFF0000},
                     {32, {0x00, 0x00, 0xFF, 0x80}, 0xFF0000}};
  for (const TCase& c : cases) {
    TFile f;
    f.ImageType = 1;
    f.Depth = 8;
    f.MapType = 1;
    f.MapLength = 1;
    f.MapBits = c.Bits;
    f.Map = c.Entry;
    f.Pixels = {0};
    EXPECT_EQ(Load(f.Bytes()).Palette[0], c.Colour) << int(c.Bits);
  }
}

TEST(TargaReader, KeepsRowOrderAlphaAndFifteenBitPixels) {
  TFile top;
  top.Depth = 32;
  top.Width = 1;
  top.Height = 2;
  top.Descriptor = 0x28;
  top.Pixels = {1, 2, 3, 0x40, 5, 6, 7, 0x80};
  TFile bottom = top;
  // Clearing bit 5 means the bottom row comes first, so the same picture needs its two pixels in
  // reverse order. The low four bits still announce 8 alpha bits.
  bottom.Descriptor = 0x08;
  bottom.Pixels = {5, 6, 7, 0x80, 1, 2, 3, 0x40};
  const TTarga a = Load(top.Bytes()), b = Load(bottom.Bytes());
  EXPECT_EQ(a.PixelFormat(), pfmtA8R8G8B8);
  EXPECT_EQ(Row(a, 0), (TBytes{1, 2, 3, 0x40}));
  EXPECT_EQ(Row(a, 1), Row(b, 1));
  EXPECT_EQ(Row(a, 0), Row(b, 0));

  TFile fifteen;
  fifteen.Depth = 15;
  // Fifteen bits occupy two bytes, and the row keeps them as stored instead of widening them.
  fifteen.Pixels = {0x00, 0x7C};
  const TTarga f = Load(fifteen.Bytes());
  EXPECT_EQ(f.PixelFormat(), pfmtX1R5G5B5);
  EXPECT_EQ(Row(f, 0), (TBytes{0x00, 0x7C}));
}

TEST(TargaReader, ReadsFilesWithoutFooterAndSkipsTheImageId) {
  TFile f;
  f.Footer = false;
  f.IdLength = 3;
  f.Id = {'a', 'b', 'c'};
  f.Pixels = {9, 8, 7};
  EXPECT_EQ(Row(Load(f.Bytes()), 0), (TBytes{9, 8, 7}));
}

TEST(TargaReader, RefusesDamagedFilesAndKeepsTheBitmap) {
  // Takes the file by value, so one template such as rle can serve several cases.
  auto withPixels = [](TFile f, TBytes p) {
    f.Pixels = std::move(p);
    return f;
  };
  TFile rle;
  rle.ImageType = 10;
  TFile mapped;
  mapped.ImageType = 1;
  mapped.Depth = 8;
  TFile huge;
  // Exactly the permitted side, so the size limit lets it through and the length check must refuse
  // it: the header asks for 16384 * 16384 * 3 = 805306368 bytes.
  huge.Width = huge.Height = 16384;
  TFile tooWide;
  tooWide.Width = 16385;
  TFile badDepth;
  badDepth.Depth = 12;
  TFile badType;
  badType.ImageType = 5;
  TFile badMap;
  badMap.MapType = 2;
  struct TCase {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  } const cases[] = {
      {"header only", TBytes(18, 0), "Image is not a valid targa image"},
      {"unknown type", withPixels(badType, {1, 2, 3}).Bytes(), "Image is not a valid targa image"},
      {"unknown map type", withPixels(badMap, {1, 2, 3}).Bytes(), "Image is not a valid targa image"},
      {"unknown depth", withPixels(badDepth, {1, 2, 3}).Bytes(), "Image is not a valid targa image"},
      {"mapped without map", withPixels(mapped, {0}).Bytes(), "without a colour map"},
      {"lying size", withPixels(huge, {1, 2, 3}).Bytes(), "ends early"},
      {"too wide", withPixels(tooWide, {1, 2, 3}).Bytes(), "too large"},
      {"short raw rows", withPixels(TFile{}, {1, 2}).Bytes(), "ends early"},
      // A 128-pixel raw packet in a row one pixel wide, the data cut short.
      {"raw packet past the data", withPixels(rle, {0x7F, 1, 2, 3, 4, 5, 6}).Bytes(), "ends early"},
      {"run without its pixel", withPixels(rle, {0x85, 1}).Bytes(), "ends early"},
  };
  for (const TCase& c : cases) {
    TTarga t = Marked();
    TStringStream s(std::string(c.Bytes.begin(), c.Bytes.end()));
    // Caught by hand to compare the message, which shows that the intended check refused the file
    // and not another one. Any other exception type escapes and fails the test.
    try {
      t.LoadFromStream(s);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const ETargaError& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(t.Width(), 2) << c.Name;
    EXPECT_EQ(t.Scanline(0)[0], 0x5A) << c.Name;
  }
}

TEST(TargaReader, DiscardsPacketPixelsBeyondTheRow) {
  // Width 1, two rows: a raw packet of 128 pixels fills row 0 with its
  // first pixel; row 1 starts with the next packet.
  TFile f;
  f.ImageType = 10;
  f.Width = 1;
  f.Height = 2;
  TBytes p = {0x7F};
  // Each pixel carries its own number, so a leftover pixel running on into row 1 would show there
  // as 1, 1, 1 instead of 9, 9, 9.
  for (int i = 0; i < 128; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  p.insert(p.end(), {0x80, 9, 9, 9});
  f.Pixels = p;
  const TTarga t = Load(f.Bytes());
  EXPECT_EQ(Row(t, 0), (TBytes{0, 0, 0}));
  EXPECT_EQ(Row(t, 1), (TBytes{9, 9, 9}));
}

TEST(TargaWriter, EncodesRunsAndRawPacketsAtTheirLimits) {
  const TBytes same(300 * 3, 7);
  const TBytes packed = TargaEncodeRow(same.data(), 300, 3);
  // 300 pixels split into runs of 128, 128 and 44, each a header and one 3-byte pixel: 3 * 4 = 12
  // bytes. The last header is 0x80 | 43 = 0xAB.
  ASSERT_EQ(packed.size(), 12u);
  EXPECT_EQ(packed[0], 0xFF);
  EXPECT_EQ(packed[4], 0xFF);
  EXPECT_EQ(packed[8], 0xAB);

  const TBytes abccc = {1, 2, 3, 3, 3};
  // The raw packet stops before the first equal pair, so all three 3s go into the run.
  EXPECT_EQ(TargaEncodeRow(abccc.data(), 5, 1), (TBytes{0x01, 1, 2, 0x82, 3}));
  // 200 different pixels: a raw packet of 128, then one of 72.
  TBytes ramp(200);
  for (int i = 0; i < 200; ++i) ramp[i] = uint8_t(i);
  const TBytes r = TargaEncodeRow(ramp.data(), 200, 1);
  // 1 + 128 + 1 + 72 bytes, which puts the second header at offset 129.
  ASSERT_EQ(r.size(), 202u);
  EXPECT_EQ(r[0], 127);
  EXPECT_EQ(r[129], 71);
  const TBytes one = {5};
  EXPECT_EQ(TargaEncodeRow(one.data(), 1, 1), (TBytes{0x00, 5}));
}

TEST(TargaWriter, WritesWhatTheReaderReadsBack) {
  // An 8-bit picture: header, 256 entries of 3 bytes, rows, footer.
  TTarga indexed;
  indexed.SetSize(3, 2, pfmt8Bit);
  indexed.Palette[1] = 0x102030;
  indexed.Scanline(0)[1] = 1;
  const TBytes bytes = Save(indexed);
  // The map takes 256 * 3 = 768 bytes and the two rows 3 bytes each, without padding.
  ASSERT_EQ(bytes.size(), 18u + 768 + 6 + 26);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[7], 24);
  EXPECT_EQ(bytes[17], 0x20);
  // Entry 1 starts at 18 + 3 = 21 and is stored blue first.
  EXPECT_EQ((TBytes{bytes[21], bytes[22], bytes[23]}), (TBytes{0x30, 0x20, 0x10}));
  const TTarga back = Load(bytes);
  EXPECT_EQ(back.Palette[1], 0x102030u);
  EXPECT_EQ(Row(back, 0), (TBytes{0, 1, 0}));

  // Compressed true colour round trip.
  TTarga rgb;
  rgb.SetSize(130, 2, pfmtR8G8B8);
  // Only blue is set, in runs of three equal pixels with a single one left at x = 129. Row 0 stays
  // zero, and its 130 pixels exceed one packet's 128.
  for (int x = 0; x < 130; ++x) rgb.Scanline(1)[x * 3] = uint8_t(x / 3);
  rgb.Compressed = true;
  const TBytes packed = Save(rgb);
  EXPECT_EQ(packed[2], 10);
  const TTarga rgbBack = Load(packed);
  EXPECT_TRUE(rgbBack.Compressed);
  EXPECT_EQ(Row(rgbBack, 0), Row(rgb, 0));
  EXPECT_EQ(Row(rgbBack, 1), Row(rgb, 1));

  // An empty bitmap is the footer alone.
  const TBytes empty = Save(TTarga{});
  ASSERT_EQ(empty.size(), 26u);
  EXPECT_EQ(std::string(empty.begin() + 8, empty.begin() + 25), "TRUEVISION-XFILE.");
}

// A 19-byte file of type 0 ("no image") whose header claims 16384 x 16384
// pixels of 32 bits: an empty picture, with nothing allocated for the
// pixels its header names, and the map and image id still skipped.
TEST(TargaReader, ReadsTypeZeroAsAnEmptyPicture) {
  TFile none;
  none.ImageType = 0;
  none.Width = none.Height = 16384;
  none.Depth = 32;
  none.Footer = false;
  none.Pixels = {0};
  ASSERT_EQ(none.Bytes().size(), 19u);
  // Starts from a filled bitmap, so a width of 0 proves that the load replaced it.
  TTarga t = Marked();
  const TBytes bytes = none.Bytes();
  TStringStream s(std::string(bytes.begin(), bytes.end()));
  t.LoadFromStream(s);
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Height(), 0);
  EXPECT_FALSE(t.Compressed);
  none.Footer = true;
  none.IdLength = 3;
  none.Id = {1, 2, 3};
  EXPECT_EQ(Load(none.Bytes()).Width(), 0);
}

// Seeded mutations of valid files of every type: each reads or is refused
// with the reader's own error, and a picture read never holds more pixel
// bytes than its file could describe (128 pixels to a run of two bytes).
TEST(TargaReader, MutatedFilesReadOrAreRefusedWithinWhatTheyDescribe) {
  // Must not be zero: the shifts and exclusive-ors below would then return zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<TBytes> seeds;
  for (uint8_t type : {0, 1, 2, 3, 9, 10, 11}) {
    TFile f;
    f.ImageType = type;
    f.Width = 4;
    f.Height = 3;
    f.Depth = (type == 1 || type == 9 || type == 3 || type == 11) ? 8 : 24;
    if (type == 1 || type == 9) {
      f.MapType = 1;
      f.MapLength = 4;
      f.MapBits = 24;
      f.Map = TBytes(12, 0x33);
    }
    const int bpp = f.Depth / 8;
    if (type >= 9)
      for (int row = 0; row < 3; ++row) {
        // A run of 4 pixels, exactly one row.
        f.Pixels.push_back(0x83);
        for (int b = 0; b < bpp; ++b) f.Pixels.push_back(uint8_t(row * 40 + b));
      }
    else if (type != 0)
      f.Pixels = TBytes(size_t(12 * bpp), 0x5A);
    seeds.push_back(f.Bytes());
  }
  int read = 0;
  for (int i = 0; i < 4000; ++i) {
    TBytes bytes = seeds[i % seeds.size()];
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = uint8_t(next()); break;
        // Keeps at least one byte, so the next edit's remainder by the size never divides by zero.
        case 1: bytes.resize(at + 1); break;
        default: bytes.insert(bytes.begin() + std::ptrdiff_t(at), uint8_t(next())); break;
      }
    }
    TStringStream s(std::string(bytes.begin(), bytes.end()));
    TTarga t;
    try {
      t.LoadFromStream(s);
      ++read;
      // Allows 128 pixels of 4 bytes for each byte of the file, a loose ceiling, since a run also
      // needs its header and pixel.
      EXPECT_LE(size_t(t.RowBytes()) * size_t(t.Height()), 128 * 4 * bytes.size()) << i;
    } catch (const ETargaError&) {
    }
  }
  // Without this the test would also pass if every file were refused.
  EXPECT_GT(read, 0);
}
