// The tile codec against hand-made records of the format's worked examples
// and against the test tree's encoder, and damaged records.
#include "kvlib/charts/tile_codec.h"

#include <gtest/gtest.h>

#include "kvlib/charts/chart_testing.h"

namespace kvlib {
namespace {

using testing::Bytes;
using testing::Put;

std::vector<uint32_t> Decode(const Bytes& record, bool transparency, SQNC2DecodeResult& r, bool expectOk = true) {
  CBmp32 bmp(256, 256);
  EXPECT_EQ(QNC2DecodeTile(record.data(), record.size(), transparency, bmp, r), expectOk);
  const uint32_t* p = bmp.GetScanLine(0);
  return std::vector<uint32_t>(p, p + 65536);
}

TEST(TileCodec, BitLengthTable) {
  const uint8_t* t = QNC2BitLengthTable();
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {255, 8},
                                       {256, 9}, {32767, 15}, {32768, 16}, {65535, 16}};
  for (auto [n, bits] : cases) EXPECT_EQ(t[n], bits) << n;
}

// G = 0, every block mode 0: 2 + 256 x 4 bytes of colour section.
TEST(TileCodec, PalettelessSolidBlocksTakeFourBytesEach) {
  Bytes rec;
  Put(rec, 0, 2);
  for (int b = 0; b < 256; ++b) {
    rec.push_back(0);
    Put(rec, 0x010203u * uint32_t(b % 7 + 1), 3);
  }
  Put(rec, 0x8000, 2);
  SQNC2DecodeResult r;
  std::vector<uint32_t> px = Decode(rec, true, r);
  EXPECT_EQ(r.ColourSectionLength, 2u + 256 * 4);
  EXPECT_TRUE(r.FullyOpaque);
  EXPECT_FALSE(r.FullyTransparent);
  // Block (row 1, column 2) is block 18: colour 0x010203 * 5, opaque.
  EXPECT_EQ(px[(16 + 3) * 256 + 32 + 9], 0xFF000000u | (0x010203u * 5));
}

// One global colour (1-bit indexes): block modes 0 with index 0 take 9 bits
// each, 256 blocks in one continuous bit stream across words.
TEST(TileCodec, GlobalPaletteBitsRunAcrossWords) {
  Bytes rec;
  Put(rec, 2, 2);
  Put(rec, 0x112233, 3);
  Put(rec, 0x445566, 3);
  // Global width is 2 bits (entry of 2). Each block: mode 0 (8 bits), index
  // (2 bits): 10 bits; the index alternates 0, 1.
  std::vector<int> bits;
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) bits.push_back(0);
    int idx = b & 1;
    bits.push_back(idx & 1);
    bits.push_back(idx >> 1);
  }
  while (bits.size() % 32) bits.push_back(0);
  for (size_t w = 0; w < bits.size(); w += 32) {
    uint32_t word = 0;
    for (int i = 0; i < 32; ++i) word |= uint32_t(bits[w + i]) << i;
    Put(rec, word, 4);
  }
  SQNC2DecodeResult r;
  std::vector<uint32_t> px = Decode(rec, false, r);
  EXPECT_EQ(r.ColourSectionLength, 2 + 6 + bits.size() / 8);
  EXPECT_EQ(px[0], 0xFF112233u);
  EXPECT_EQ(px[16], 0xFF445566u);  // block 1
  EXPECT_EQ(px[255 * 256 + 255], 0xFF445566u);  // block 255
}

// A value across a word boundary: with 5 bits left an 8-bit read takes the
// old word's top 5 bits as bits 0-4 and the new word's bits 0-2 as 5-7.
TEST(TileCodec, ValueAcrossAWordBoundary) {
  // G = 0; block 0 in mode 255 takes 256 values of 24 bits. The first word
  // gives bits 0-23 of colour 0 and 8 bits of colour 1; colour 1's next 16
  // bits come from the second word. Encode colours 0xABCDEF and 0x123456.
  Bytes rec;
  Put(rec, 0, 2);
  rec.push_back(255);
  Put(rec, 0xABCDEFu | (0x56u << 24), 4);
  Put(rec, 0x1234u | (0xABCDEFu << 16), 4);
  // Remaining pixels: pad with zero words (254 more colours of 24 bits).
  for (int i = 0; i < 254 * 3 / 4 + 1; ++i) Put(rec, 0, 4);
  for (int b = 1; b < 256; ++b) {
    rec.push_back(0);
    Put(rec, 0, 3);
  }
  SQNC2DecodeResult r;
  std::vector<uint32_t> px = Decode(rec, false, r);
  EXPECT_EQ(px[0], 0xFFABCDEFu);
  EXPECT_EQ(px[1], 0xFF123456u);
  EXPECT_EQ(px[2], 0xFF00CDEFu) << "the second word's top 16 bits start colour 2";
}

TEST(TileCodec, TransparencyRuns) {
  Bytes solid;
  Put(solid, 0, 2);
  for (int b = 0; b < 256; ++b) {
    solid.push_back(0);
    Put(solid, 0x808080, 3);
  }
  struct Case {
    std::vector<uint16_t> runs;
    bool opaque, transparent;
    uint32_t alpha0, alphaLast;
  } cases[] = {
      {{0x8000}, true, false, 0xFF, 0xFF},
      {{0x0000, 0x8000}, false, false, 0xFF, 0xFF},  // an empty transparent run
      {{0x7FFF, 0x7FFF, 0x0002}, false, true, 0, 0},
      {{0x8000 | 100, 65436 - 32767, 32767}, false, false, 0xFF, 0},
  };
  for (const Case& c : cases) {
    Bytes rec = solid;
    for (uint16_t v : c.runs) Put(rec, v, 2);
    SQNC2DecodeResult r;
    std::vector<uint32_t> px = Decode(rec, true, r);
    EXPECT_EQ(r.FullyOpaque, c.opaque);
    EXPECT_EQ(r.FullyTransparent, c.transparent);
    EXPECT_EQ(px[0] >> 24, c.alpha0);
    EXPECT_EQ(px[65535] >> 24, c.alphaLast);
  }
}

TEST(TileCodec, EncodedTilesDecodeBackInEveryMode) {
  std::vector<uint32_t> picture = testing::TilePixels(1, 0, 600, 300);
  // Few colours so that local palettes of every width appear.
  std::vector<uint32_t> few(65536);
  for (int i = 0; i < 65536; ++i) few[i] = 0xFF000000u | uint32_t(((i / 256) / 16 + (i % 256) % 5) * 0x0A0B0C);
  for (int i = 0; i < 3000; ++i) few[i * 13 % 65536] &= 0x00FFFFFFu;  // some transparent pixels
  struct Case {
    const char* name;
    const std::vector<uint32_t>* px;
    testing::TileOptions o;
  } cases[] = {
      {"paletteless auto", &few, {false, -1, true}},
      {"paletteless 254", &picture, {false, 254, true}},
      {"paletteless 255", &picture, {false, 255, false}},
      {"global auto", &few, {true, -1, true}},
      {"global 254", &few, {true, 254, true}},
      {"global 255", &few, {true, 255, true}},
  };
  for (const Case& c : cases) {
    testing::EncodedTile t = testing::EncodeTile(*c.px, c.o);
    Bytes rec = t.Colour;
    rec.insert(rec.end(), t.Transparency.begin(), t.Transparency.end());
    SQNC2DecodeResult r;
    std::vector<uint32_t> px = Decode(rec, c.o.Transparency, r);
    EXPECT_EQ(r.ColourSectionLength, t.Colour.size()) << c.name;
    int wrong = 0;
    for (int i = 0; i < 65536; ++i) {
      uint32_t want = (*c.px)[i];
      if (!c.o.Transparency) want |= 0xFF000000u;
      if ((want >> 24) != 0) want |= 0xFF000000u;
      wrong += px[i] != want;
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(TileCodec, DamagedRecordsFailWithoutStrayAccess) {
  std::vector<uint32_t> few(65536);
  for (int i = 0; i < 65536; ++i) few[i] = 0xFF000000u | uint32_t((i % 3) * 0x404040);
  testing::EncodedTile good = testing::EncodeTile(few, {true, -1, true});
  Bytes whole = good.Colour;
  whole.insert(whole.end(), good.Transparency.begin(), good.Transparency.end());
  struct Case {
    const char* name;
    Bytes rec;
    bool transparency;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, false});
  cases.push_back({"one byte", {1}, false});
  cases.push_back({"palette cut", Bytes(whole.begin(), whole.begin() + 5), false});
  cases.push_back({"colour cut", Bytes(whole.begin(), whole.begin() + long(good.Colour.size()) - 3), false});
  cases.push_back({"transparency cut", Bytes(whole.begin(), whole.end() - 1), true});
  {
    // G = 1 and an index of 1, past the palette.
    Bytes r;
    Put(r, 1, 2);
    Put(r, 0x010101, 3);
    Put(r, 0xFFFFFFFFu, 4);
    Put(r, 0xFFFFFFFFu, 4);
    cases.push_back({"global index past palette", r, false});
  }
  {
    // G = 0, mode 3 with a 2-bit index of 3.
    Bytes r;
    Put(r, 0, 2);
    r.push_back(3);
    Put(r, 0x111111, 3);
    Put(r, 0x222222, 3);
    Put(r, 0x333333, 3);
    Put(r, 0xFFFFFFFFu, 4);
    cases.push_back({"local index past palette", r, false});
  }
  {
    // A run of 256 pixels after 1 pixel goes past the block.
    Bytes r;
    Put(r, 0, 2);
    r.push_back(2);
    Put(r, 0x111111, 3);
    Put(r, 0x222222, 3);
    // kind 1, length 0, index 0 (1 bit); kind 1, length 255: 1+8+1+1+8 bits.
    uint32_t w = 1 | (0 << 1) | (0 << 9) | (1 << 10) | (255u << 11);
    Put(r, w, 4);
    Put(r, 0, 4);
    cases.push_back({"run past block", r, false});
  }
  {
    Bytes r = good.Colour;
    Put(r, 0x8000 | 30000, 2);
    Put(r, 0x8000 | 30000, 2);
    Put(r, 0x8000 | 30000, 2);
    cases.push_back({"transparency past tile", r, true});
  }
  for (const Case& c : cases) {
    SQNC2DecodeResult r;
    Decode(c.rec, c.transparency, r, false);
  }
  SQNC2DecodeResult r;
  CBmp32 small(16, 16);
  EXPECT_FALSE(QNC2DecodeTile(whole.data(), whole.size(), true, small, r)) << "target must be 256 x 256";
}

}  // namespace
}  // namespace kvlib
