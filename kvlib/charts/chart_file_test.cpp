// Chart files: opening and version checks, the 2.0.0.0 header and tables,
// the older directories, zoom levels, the metadata blocks and regions of
// every version, and damaged files with the status each gives.
#include "kvlib/charts/chart_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kvlib/charts/chart_records.h"
#include "kvlib/charts/chart_testing.h"
#include "kvlib/core/dates.h"
#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

using namespace kvlib::testing;

// Gives the chart tests a file writer and one set of expected metadata. Spec200 hands out pointers
// to Tag, Bounds and Update, so a test writes from these members and later compares what it read
// with them.
class ChartFile : public ::testing::Test {
 protected:
  // MakeTag looks up the datum WGE, so the registry has to be set up before the first test body
  // runs.
  static void SetUpTestSuite() { GeodeticsInitialize(); }

  struct Read {
    uint32_t version = 0;
    int32_t format = 0;
    SQNC2Header header{};
    TQNC2ZoomLevels levels;
    TQNC2TileDirectory tiles;
    CQNC2Tag tag;
    CQNC2UpdateTag update;
    CQNC2Bounds bounds;
    CQNC2Errors status;
  };
  // The file stays in place under its name, which Version2ReadsHeaderTablesAndBlocks relies on to
  // read it again by path.
  std::unique_ptr<Read> ReadBytes(const Bytes& bytes, const std::string& name = "chart.qnc") {
    auto r = std::make_unique<Read>();
    std::string path = Files.Write(name, bytes);
    QNC2ReadFile(CStr(path.c_str()), r->version, r->format, r->header, r->levels, r->tiles, r->tag, r->update,
                 r->bounds, r->status);
    return r;
  }

  // The texts differ from one another, so a text stored or read in the wrong place fails IsEqual.
  // The calibration maps 600 pixels to 6000 units and 300 to 3000, with y falling as the pixel row
  // grows: 10 units a pixel both ways.
  static void MakeTag(CQNC2Tag& tag) {
    const SGeodeticDatum* wge = nullptr;
    GeodeticDatumCreate("WGE", wge);
    SGeodeticRef ref;
    GeodeticRefInitMercator(ref, 0, wge);
    tag.SetReference(ref);
    tag.SetCalibration(2, {0, 0}, {600, 300}, {}, {500000, 6003000}, {506000, 6000000}, {});
    for (int n = 1; n <= 17; ++n) tag.SetText(n, CStr(("text " + std::to_string(n)).c_str()));
    tag.SetNumber1(7);
    tag.SetNumber2(1234);
    tag.SetWord1(0xBEEF);
    tag.SetDate1(EncodeDate(2003, 4, 5));
    tag.SetAngle(true, 0.25, 0.5, EncodeDate(2001, 2, 3));
    tag.SetKind1(2);
    tag.SetFlag1(false);
    tag.SetChartGUID(TGUID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}});
    tag.AddLink(0, "legend.txt", "Legend");
    tag.AddLink(1, "site", "http://example.invalid/");
  }

  // Builds a 600 x 300 chart of two levels: 3 * 2 tiles, then 2 * 1 at 300 x 150, hence eight. The
  // result points into the fixture and must not outlive it; a further call adds the three bounds
  // points again.
  ChartSpec Spec200() {
    ChartSpec s;
    std::vector<uint32_t> px = TilePixels(0, 0, 600, 300);
    for (int i = 0; i < 8; ++i) s.Tiles.push_back(EncodeTile(px));
    MakeTag(Tag);
    // The format stores whole pixels and reads them back less a half, so points at halves return
    // unchanged: 9.5 is stored as 10 and read as 9.5.
    Bounds.AddPoint({9.5, 9.5});
    Bounds.AddPoint({589.5, 9.5});
    Bounds.AddPoint({299.5, 289.5});
    Update.SetUpdateText("update 1");
    Update.SetUpdateTime1(EncodeDateTime(2004, 5, 6, 7, 8, 9, 10));
    Update.SetUpdateTime2(EncodeDateTime(2005, 1, 1, 0, 0, 0, 0));
    Update.SetUpdateDate(EncodeDateTime(2006, 12, 31, 23, 59, 59, 999));
    s.Tag = &Tag;
    s.Bounds = &Bounds;
    s.UpdateTag = &Update;
    return s;
  }

  ChartFiles Files;
  CQNC2Tag Tag;
  CQNC2Bounds Bounds;
  CQNC2UpdateTag Update;
};

// Header field at file offset.
void Poke(Bytes& b, size_t offset, uint64_t v, int n) {
  // Writes the low n bytes in little-endian order, so 600 in 4 bytes becomes 58 02 00 00. It does
  // not grow the vector: offset + n must lie inside it.
  for (int i = 0; i < n; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(ChartFile, SignatureAndVersion) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t status;
  };
  auto start = [](const char* sig, uint32_t version) {
    Bytes b(sig, sig + 8);
    Put(b, version, 4);
    return b;
  };
  Case cases[] = {
      {"newer major", start("Krv QNC2", 0x03000000), 9},
      {"unknown older", start("Krv QNC2", 0x01000003), 8},
      {"zero", start("Krv QNC2", 0), 8},
      {"signature", start("Krv QNC1", 0x02000000), 7},
      {"short signature", Bytes{'K', 'r', 'v'}, 7},
      {"header cut", start("Krv QNC2", 0x02000000), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(c.bytes)->status.GetStatus(), c.status) << c.name;
  EXPECT_EQ(QNC2FormatFromVersion(0x01000000), 1);
  EXPECT_EQ(QNC2FormatFromVersion(0x01000002), 3);
  EXPECT_EQ(QNC2FormatFromVersion(0x02000000), 4);
}

TEST_F(ChartFile, MissingFileGivesStatus2) {
  Read r;
  QNC2ReadFile(CStr(Files.Path("none.qnc").c_str()), r.version, r.format, r.header, r.levels, r.tiles, r.tag,
               r.update, r.bounds, r.status);
  EXPECT_EQ(r.status.GetStatus(), 2);
  CQNC2Errors e;
  CQNC2Tag tag;
  QNC2ReadTag(CStr(Files.Path("none.qnc").c_str()), tag, e);
  EXPECT_EQ(e.GetStatus(), 2);
}

TEST_F(ChartFile, Version2ReadsHeaderTablesAndBlocks) {
  ChartSpec s = Spec200();
  // Tile 4 is column 1 of row 1 in a level of 3 columns: 1 * 3 + 1.
  s.Replacements.push_back({4, EncodeTile(TilePixels(1, 1, 600, 300))});
  std::unique_ptr<Read> r = ReadBytes(WriteChart(s));
  ASSERT_EQ(r->status.GetStatus(), 0);
  EXPECT_EQ(r->format, 4);
  EXPECT_EQ(r->header.Width, 600);
  ASSERT_EQ(r->levels.size(), 2u);
  EXPECT_EQ(r->levels[1].FirstTile, 6);
  ASSERT_EQ(r->tiles.size(), 8u);
  // Tile 2 ends the first row and is 88 wide; tile 5 is in the last row and 44 high; tile 7 ends
  // level 1, whose 300 pixels leave 300 - 256 = 44.
  EXPECT_EQ(r->tiles[2].Width, 600 - 512);
  EXPECT_EQ(r->tiles[5].Height, 300 - 256);
  EXPECT_EQ(r->tiles[7].Width, 300 - 256);
  EXPECT_NE(r->tiles[4].CurrentOffset, r->tiles[4].BaseOffset);
  EXPECT_EQ(r->tiles[3].CurrentOffset, r->tiles[3].BaseOffset);
  EXPECT_TRUE(r->tag.IsEqual(&Tag));
  EXPECT_TRUE(r->update.IsEqual(&Update));
  EXPECT_TRUE(r->bounds.IsEqual(&Bounds));
  EXPECT_EQ(r->status.GetWarningCount(), 0);
  // The single-object reads agree.
  std::string path = Files.Path("chart.qnc");
  CQNC2Errors e;
  CQNC2Bounds b;
  QNC2ReadBounds(CStr(path.c_str()), b, e);
  EXPECT_TRUE(b.IsEqual(&Bounds));
  CQNC2Tag t;
  QNC2ReadTag(CStr(path.c_str()), t, e);
  EXPECT_TRUE(t.IsEqual(&Tag));
  EXPECT_EQ(e.GetStatus(), 0);
}

TEST_F(ChartFile, HeaderChecks) {
  struct Case {
    const char* name;
    int32_t w, h, levels, status;
  } cases[] = {
      {"width and height 0", 0, 0, 2, 10}, {"height 0", 10, 0, 2, 11}, {"levels 34", 600, 300, 34, 12},
      {"levels 0", 600, 300, 0, 12},       {"levels 33", 600, 300, 33, 0},
      // 2^31 - 1 square: the directory cannot fit the file; nothing is allocated.
      {"huge", 0x7FFFFFFF, 0x7FFFFFFF, 33, 3},
  };
  for (const Case& c : cases) {
    ChartSpec s = Spec200();
    Bytes b = WriteChart(s);
    // The three 32-bit fields follow 19 fields of 8 bytes: 12 + 152 = 164, then 168 and 172. At 33
    // levels the 600 x 300 chart needs 6 + 2 + 31 = 39 directory entries, so the file must have at
    // least 39 * 16 = 624 bytes to pass.
    Poke(b, 164, uint32_t(c.w), 4);
    Poke(b, 168, uint32_t(c.h), 4);
    Poke(b, 172, uint32_t(c.levels), 4);
    EXPECT_EQ(ReadBytes(b)->status.GetStatus(), c.status) << c.name;
  }
}

TEST_F(ChartFile, ZoomLevelsNumberTilesLevelByLevel) {
  TQNC2ZoomLevels levels;
  TQNC2TileDirectory tiles;
  QNC2BuildZoomLevels(1000, 600, 3, levels, tiles);
  ASSERT_EQ(levels.size(), 3u);
  const SQNC2ZoomLevel want[3] = {{1000, 600, 4, 3, 12, 0}, {500, 300, 2, 2, 4, 12}, {250, 150, 1, 1, 1, 16}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(levels[i].Width, want[i].Width);
    EXPECT_EQ(levels[i].Height, want[i].Height);
    EXPECT_EQ(levels[i].Columns, want[i].Columns);
    EXPECT_EQ(levels[i].Rows, want[i].Rows);
    EXPECT_EQ(levels[i].FirstTile, want[i].FirstTile);
  }
  ASSERT_EQ(tiles.size(), 17u);
  // Tile 3 ends the first row, 1000 - 768 = 232 wide. Tile 8 begins the third row, 600 - 512 = 88
  // high. Tile 16 holds its whole level.
  EXPECT_EQ(tiles[3].Width, 232);
  EXPECT_EQ(tiles[8].Height, 88);
  EXPECT_EQ(tiles[16].Width, 250);
  EXPECT_EQ(tiles[16].Height, 150);
  QNC2BuildZoomLevels(1, 1, -1, levels, tiles);
  EXPECT_EQ(levels.size(), 1u);
  QNC2BuildZoomLevels(1000, 3, -1, levels, tiles);
  EXPECT_EQ(levels.size(), 11u);  // 1000 needs 10 halvings to reach 1
  // Counted in 64 bits (independently: sum over i of ceil(ceil((2^31 - 1) / 2^i) / 256)^2).
  EXPECT_EQ(QNC2CountTiles(0x7FFFFFFF, 0x7FFFFFFF, 33), 93824992236894);
}

TEST_F(ChartFile, DamagedTables) {
  ChartSpec s = Spec200();
  s.Replacements.push_back({1, EncodeTile(TilePixels(1, 0, 600, 300))});
  const Bytes good = WriteChart(s);
  // Header fields by file offset.
  const size_t level0Offset = 28, level0Count = 44, replOffset = 68, replCount = 84, overOffset = 92,
               overCount = 108, tagOffset = 148, tagSize = 156;
  // Reads an 8-byte little-endian header field of the good file. A field stands at 12 + 8 times
  // its index: Level0Offset has index 2 and lies at 28, TagOffset has index 17 and lies at 148.
  auto field = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(good[at + i]) << (8 * i);
    return v;
  };
  // These are the positions of the tables themselves. A level-0 entry has its offset at l0, the
  // colour count at l0 + 8 and the transparency count at l0 + 12; a replacement entry begins with
  // the tile number.
  const uint64_t l0 = field(level0Offset), repl = field(replOffset);
  // One row changes one field. A record offset two bytes before the end is still inside the file,
  // so it is the length check that fails. Taking one byte off the tag block's size moves the four
  // checksum bytes, hence 13 and not 3.
  struct Case {
    const char* name;
    size_t at;
    uint64_t value;
    int n;
    int32_t status;
  } cases[] = {
      {"replacement tile = level-0 count", repl, 6, 4, 3},
      {"level-0 transparency count 0", l0 + 12, 0, 4, 3},
      {"level-0 colour count 0", l0 + 8, 0, 4, 3},
      {"level-0 record past the end", l0, good.size() - 2, 8, 3},
      {"level-0 offset negative", l0, uint64_t(-5), 8, 3},
      {"level-0 count past the tiles of level 0", level0Count, 7, 8, 3},
      {"counts past the directory", overCount, 3, 8, 3},
      {"table past the file", overOffset, good.size() - 4, 8, 3},
      {"replacement count lies", replCount, 1000000, 8, 3},
      {"tag block past the file", tagOffset, good.size() - 2, 8, 3},
      {"tag block of 3 bytes", tagSize, 3, 8, 3},
      {"tag block checksum", tagSize, field(tagSize) - 1, 8, 13},
      {"huge level-0 count", level0Count, 0x7FFFFFFFFFFFull, 8, 3},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    Poke(b, c.at, c.value, c.n);
    std::unique_ptr<Read> r = ReadBytes(b);
    EXPECT_EQ(r->status.GetStatus(), c.status) << c.name;
  }
}

TEST_F(ChartFile, CheckedHeaderAcceptsAllThirtyThreeLevels) {
  ChartSpec s = Spec200();
  s.Levels = 33;
  // Six tiles cover level 0 alone; the read must still succeed with no records for the 33 tiles of
  // the coarser levels.
  s.Tiles.resize(6);
  Bytes b = WriteChart(s);
  b.resize(b.size() + 1000, 0);  // room for the directory of 33 levels
  std::unique_ptr<Read> r = ReadBytes(b);
  EXPECT_EQ(r->status.GetStatus(), 0);
  EXPECT_EQ(r->levels.size(), 33u);
  EXPECT_EQ(r->levels[32].Width, 1);
}

// ---- version 2.0.0.0 blocks by hand ----

Bytes Block(const Bytes& payload) {
  // Scrambles the payload by XOR with the key plus the byte's index, cut to 8 bits, so the pattern
  // repeats after 256 bytes. The checksum is taken over the scrambled bytes and appended as it is.
  Bytes stored = payload;
  for (size_t i = 0; i < stored.size(); ++i) stored[i] ^= static_cast<uint8_t>(QNC2BlockKey + i);
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= stored.size(); i += 4)
    sum ^= uint32_t(stored[i]) | uint32_t(stored[i + 1]) << 8 | uint32_t(stored[i + 2]) << 16 |
           uint32_t(stored[i + 3]) << 24;
  for (int k = 0; i < stored.size(); ++i, ++k) sum ^= uint32_t(stored[i]) << (8 * k);
  Put(stored, sum, 4);
  return stored;
}

TEST(ChartBlocks, ChecksumOfTheWorkedExamples) {
  const uint8_t a[] = {1, 2, 3};
  const uint8_t b[] = {1, 0, 0, 0, 0xFF};
  // Three bytes are all remainder and form 0x00030201. With five, the word 0x00000001 is XORed
  // with the remainder 0xFF, which gives 0xFE.
  EXPECT_EQ(XorChecksum32(a, 3), 0x00030201u);
  EXPECT_EQ(XorChecksum32(b, 5), 0x000000FEu);
}

// A file in memory with one block at offset 16. The bounds, tag and update-tag fields all point at
// it, so any of the three block readers can be tried on the same bytes; the other fields are -1,
// as for absent blocks.
struct BlockFile {
  CMemoryStream file;
  SQNC2Header header{};
  explicit BlockFile(const Bytes& block) {
    Bytes pad(16, 0);
    file.Write(pad.data(), 16);
    file.Write(block.data(), int(block.size()));
    int64_t* f = &header.ReservedAOffset;
    std::fill(f, f + 19, int64_t{-1});
    header.BoundsOffset = header.TagOffset = header.UpdateTagOffset = 16;
    header.BoundsSize = header.TagSize = header.UpdateTagSize = int64_t(block.size());
  }
};

// The payload is a count and then x, y pairs of 32-bit integers. A count of 0 is valid, 2 and -1
// give 14, and a count of 3 with a single point runs out of data. The stored 10 is read as 9.5 and
// 40 as 39.5.
TEST(ChartBlocks, BoundsCounts) {
  struct Case {
    std::vector<int32_t> values;
    int32_t status;
    size_t points;
  } cases[] = {{{0}, 0, 0}, {{2, 1, 1, 2, 2}, 14, 0}, {{-1}, 14, 0}, {{3, 10, 20, 30, 20, 30, 40}, 0, 3},
               {{3, 10, 20}, 1, 0}};
  for (const Case& c : cases) {
    Bytes payload;
    for (int32_t v : c.values) Put(payload, uint32_t(v), 4);
    BlockFile bf(Block(payload));
    CQNC2Bounds b;
    CQNC2Errors e;
    try {
      QNC2ReadBoundsBlock(bf.file, bf.header, b, e);
    } catch (const EStreamError&) {
      e.SetStatus(1);  // the container turns a short block into status 1
    }
    EXPECT_EQ(e.GetStatus(), c.status);
    if (c.status == 0) {
      ASSERT_EQ(size_t(b.GetCount()), c.points);
      if (c.points) {
        EXPECT_EQ(b.GetPoint(0).x, 9.5);
        EXPECT_EQ(b.GetPoint(2).y, 39.5);
      }
    }
  }
}

// Follows points through storage: 10.5 becomes 11 and returns as 10.5, while 20.4 becomes 20 and
// returns as 19.5. So a point off the half-pixel grid shifts when it is saved.
TEST(ChartBlocks, BoundsWriterRoundsToWholePixels) {
  CQNC2Bounds b;
  b.AddPoint({10.5, 20.4});
  b.AddPoint({30, 40});
  b.AddPoint({30, 40});
  CMemoryStream m;
  QNC2WriteBoundsBlock(m, b);
  Bytes stored(m.Memory(), m.Memory() + m.GetSize());
  ASSERT_EQ(stored.size(), 4u + 24 + 4);
  Bytes payload(stored.begin(), stored.end() - 4);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= static_cast<uint8_t>(QNC2BlockKey + i);
  EXPECT_EQ(payload[4], 11);
  EXPECT_EQ(payload[8], 20);
  BlockFile bf(stored);
  CQNC2Bounds back;
  CQNC2Errors e;
  QNC2ReadBoundsBlock(bf.file, bf.header, back, e);
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_EQ(back.GetPoint(0).x, 10.5);
  EXPECT_EQ(back.GetPoint(0).y, 19.5);
  ASSERT_EQ(e.GetWarningCount(), 1);
  EXPECT_EQ(e.GetWarning(0), 9);
}

// The reader must clear the tag even when the block is absent or fails, so a caller cannot mistake
// old contents for the file's. The text set beforehand makes a missing reset visible.
TEST(ChartBlocks, AbsentAndBrokenBlocksLeaveObjectsCleared) {
  GeodeticsInitialize();
  CQNC2Tag tag;
  tag.SetText1("old");
  BlockFile absent(Bytes{});
  absent.header.TagOffset = absent.header.TagSize = -1;
  CQNC2Errors e;
  QNC2ReadTagBlock(absent.file, absent.header, tag, e);
  EXPECT_EQ(e.GetStatus(), 0);
  EXPECT_TRUE(tag.GetText1().IsEmpty());
  Bytes bad = Block(Bytes{1, 2, 3, 4, 5});
  bad.back() ^= 1;
  BlockFile broken(bad);
  tag.SetText1("old");
  QNC2ReadTagBlock(broken.file, broken.header, tag, e);
  EXPECT_EQ(e.GetStatus(), 13);
  EXPECT_TRUE(tag.GetText1().IsEmpty());
}

// Works on unscrambled payloads, so a test can change single bytes and have Block scramble and sum
// them anew. Without that the change would end at the checksum with 13 and not reach the checks of
// the fields.
class TagBlock : public ChartFile {
 protected:
  // The writer's payload, unscrambled by the test.
  Bytes Payload(const CQNC2Tag& tag) {
    CMemoryStream m;
    CQNC2Errors e;
    QNC2WriteTagBlock(m, tag, e);
    EXPECT_EQ(e.GetStatus(), 0);
    Bytes p(m.Memory(), m.Memory() + m.GetSize() - 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] ^= static_cast<uint8_t>(QNC2BlockKey + i);
    return p;
  }
  // The block reader lets exceptions out, so this turns them into status 1 as Guarded does. out
  // keeps what was read up to then.
  int32_t ReadPayload(const Bytes& payload, CQNC2Tag& out, CQNC2Errors& e) {
    BlockFile bf(Block(payload));
    try {
      QNC2ReadTagBlock(bf.file, bf.header, out, e);
    } catch (const EException&) {
      e.SetStatus(1);
    }
    return e.GetStatus();
  }
};

TEST_F(TagBlock, PayloadStartsAsTheLayoutSays) {
  CQNC2Tag tag;
  MakeTag(tag);
  Bytes p = Payload(tag);
  // The GUID fills bytes 0 to 15, so Number2 stands at 16, Number1 at 20 and the first text's
  // length at 24, with its characters from 28. 1234 is 0x04D2, stored as D2 04.
  EXPECT_EQ(p[0], 0x78);                 // GUID D1, little-endian
  EXPECT_EQ(p[16] | p[17] << 8, 1234);   // Number2
  EXPECT_EQ(p[20], 7);                   // Number1
  EXPECT_EQ(p[24], 7);                   // length of "text 10"
  EXPECT_EQ(std::string(p.begin() + 28, p.begin() + 35), "text 10");
  EXPECT_EQ(p.back(), 3) << "Kind1 2 is stored as 3";
}

TEST_F(TagBlock, WarningsAndStatuses) {
  CQNC2Tag tag;
  MakeTag(tag);
  tag.SetNumber1(48);
  tag.SetNumber2(0x100000);
  tag.SetDate1(0);
  tag.SetText9("");
  CQNC2Tag back;
  CQNC2Errors e;
  ASSERT_EQ(ReadPayload(Payload(tag), back, e), 0);
  EXPECT_EQ(back.GetNumber1(), 48);
  EXPECT_EQ(back.GetNumber2(), 0x100000u);
  std::vector<int32_t> w(e.Warnings());
  EXPECT_EQ(w, (std::vector<int32_t>{1, 2, 7, 10}));
  Bytes p = Payload(tag);
  p.back() = 2;
  CQNC2Errors e2;
  EXPECT_EQ(ReadPayload(p, back, e2), 31);
}

TEST_F(TagBlock, EndingInsideTheLinkListKeepsWhatWasRead) {
  CQNC2Tag tag;
  MakeTag(tag);
  Bytes p = Payload(tag);
  const std::string name = "legend.txt";
  auto at = std::search(p.begin(), p.end(), name.begin(), name.end());
  ASSERT_NE(at, p.end());
  // Cuts the payload after "leg", inside the first link's name. The texts checked below are
  // already in the tag by then, while the unfinished link is not added.
  p.erase(at + 3, p.end());
  CQNC2Tag back;
  CQNC2Errors e;
  EXPECT_EQ(ReadPayload(p, back, e), 1);
  EXPECT_EQ(back.GetText1(), CStr("text 1"));
  EXPECT_EQ(back.GetText4(), CStr("text 4"));
  EXPECT_EQ(back.GetLinkCount(), 0);
}

TEST_F(TagBlock, DatumRecordsOfEveryKindRoundTrip) {
  const SGeodeticDatum* shift = GeodeticDatumCreate(SGeoCoord2D{0.9, 0.1}, SGeoCoord2D{1e-5, -2e-5});
  const SGeodeticDatum* seven =
      GeodeticDatumCreate(GeodeticEllipsoidCreate(6378388.0, 297.0), -87, -98, -121, 0, 0, 0, 1.0);
  const SGeodeticDatum* table = nullptr;
  GeodeticDatumCreate("EUR-A", table);
  // The datum is compared by address: reading must find the registered datum again, not make an
  // equal copy.
  for (const SGeodeticDatum* d : {table, shift, seven}) {
    CQNC2Tag tag;
    MakeTag(tag);
    SGeodeticRef ref;
    GeodeticRefInitTransverseMercator(ref, 0.9996, 0, 0.05, d);
    tag.SetReference(ref);
    CQNC2Tag back;
    CQNC2Errors e;
    ASSERT_EQ(ReadPayload(Payload(tag), back, e), 0);
    EXPECT_EQ(back.GetReference().Datum, d);
    EXPECT_EQ(back.GetReference().K0, 0.9996);
  }
  // An unknown table code and an unknown datum kind.
  CQNC2Tag tag;
  MakeTag(tag);
  // One payload is damaged twice. The code becomes QGE and gives 29; its first letter is then put
  // back, so that 30 can only come from the datum kind.
  Bytes p = Payload(tag);
  const std::string wge = "WGE";
  auto at = std::search(p.begin(), p.end(), wge.begin(), wge.end());
  ASSERT_NE(at, p.end());
  *at = 'Q';
  CQNC2Tag back;
  CQNC2Errors e;
  EXPECT_EQ(ReadPayload(p, back, e), 29);
  *at = 'W';
  *(at - 5) = 7;  // the datum kind byte before the code's length
  CQNC2Errors e2;
  EXPECT_EQ(ReadPayload(p, back, e2), 30);
}

// ---- older versions ----

TEST_F(ChartFile, Version1000) {
  std::unique_ptr<Read> r = ReadBytes(WriteChart(OlderSpec(0x01000000, Region1000())));
  ASSERT_EQ(r->status.GetStatus(), 0);
  EXPECT_EQ(r->format, 1);
  EXPECT_EQ(r->header.LevelCount, 5);
  EXPECT_EQ(r->header.BoundsOffset, -1);
  EXPECT_EQ(r->tiles.size(), 6u + 2 + 1 + 1 + 1);
  EXPECT_EQ(r->tag.Text(1), CStr("one"));
  EXPECT_EQ(r->tag.Text(11), CStr("eleven"));
  EXPECT_EQ(r->tag.GetCalibrationPointCount(), 2);
  EXPECT_EQ(r->tag.GetCalibrationProj2().x, 106000.0);
  EXPECT_EQ(r->tag.GetReference().Projection, GEO_PROJECTION_RD);
  ASSERT_EQ(r->bounds.GetCount(), 3);
  EXPECT_EQ(r->bounds.GetPoint(1).x, 499.5);
}

TEST_F(ChartFile, Version1000RecordsRunToTheNextGreaterOffset) {
  Bytes b = WriteChart(OlderSpec(0x01000000, Region1000()));
  // The offset table follows 12 bytes of signature and version, the region offset, five 16-byte
  // level records and the count, so it starts at 104. Swapping its first two entries puts the
  // record of tile 0 behind that of tile 1.
  const size_t table = 12 + 8 + 80 + 4;
  Bytes t0(b.begin() + table, b.begin() + table + 8), t1(b.begin() + table + 8, b.begin() + table + 16);
  std::copy(t1.begin(), t1.end(), b.begin() + table);
  std::copy(t0.begin(), t0.end(), b.begin() + table + 8);
  std::unique_ptr<Read> r = ReadBytes(b);
  ASSERT_EQ(r->status.GetStatus(), 0);
  ChartSpec s = OlderSpec(0x01000000, Region1000());
  EXPECT_GT(r->tiles[0].CurrentOffset, r->tiles[1].CurrentOffset);
  // The lengths must follow the records, not the tile numbers: tile 0 now points to the record
  // written for tile 1 and takes its length.
  EXPECT_EQ(r->tiles[0].CurrentColourCount, int32_t(s.Tiles[1].Colour.size()));
  EXPECT_EQ(r->tiles[1].CurrentColourCount, int32_t(s.Tiles[0].Colour.size()));
  // The last record (tile 10, the 1 x 1 level... any) ends at the region.
  int64_t last = 0;
  size_t lastIndex = 0;
  // Finds the tile with the greatest offset; with no greater one after it, its record has to end
  // exactly where the region begins.
  for (size_t i = 0; i < r->tiles.size(); ++i)
    if (r->tiles[i].CurrentOffset >= last) last = r->tiles[lastIndex = i].CurrentOffset;
  EXPECT_EQ(r->tiles[lastIndex].CurrentOffset + r->tiles[lastIndex].CurrentColourCount, r->header.TagOffset);
}

TEST_F(ChartFile, Version1001) {
  ChartSpec s = OlderSpec(0x01000001, Region1001(0.75, 3));
  s.Replacements.push_back({2, s.Tiles[0]});
  std::unique_ptr<Read> r = ReadBytes(WriteChart(s));
  ASSERT_EQ(r->status.GetStatus(), 0);
  EXPECT_EQ(r->header.ReplacementCount, 1);
  EXPECT_NE(r->tiles[2].CurrentOffset, r->tiles[2].BaseOffset);
  EXPECT_EQ(r->tag.Text(10), CStr("ten"));
  EXPECT_EQ(r->tag.Text(12), CStr("twelve"));
  EXPECT_EQ(r->tag.GetWord1(), 0xBEEF);
  EXPECT_EQ(r->tag.GetDate1(), EncodeDate(2003, 4, 5));
  EXPECT_TRUE(r->tag.GetAngleValid());
  EXPECT_EQ(r->tag.GetAngleDate(), EncodeDate(2001, 2, 3));
  EXPECT_EQ(r->tag.GetKind1(), 2);
  EXPECT_EQ(r->update.GetUpdateText(), CStr("updated"));
  EXPECT_EQ(r->update.GetUpdateDate(), EncodeDate(2007, 8, 9));
  ASSERT_EQ(r->tag.GetLinkCount(), 1);
  std::vector<int32_t> w(r->status.Warnings());
  EXPECT_EQ(w, (std::vector<int32_t>{1, 3}));
  // An angle not below 2 pi clears the group; Kind1 byte 2 is status 31.
  std::unique_ptr<Read> r2 = ReadBytes(WriteChart(OlderSpec(0x01000001, Region1001(6.5, 0))), "b.qnc");
  EXPECT_FALSE(r2->tag.GetAngleValid());
  EXPECT_EQ(r2->tag.GetAngleDate(), 0);
  EXPECT_EQ(ReadBytes(WriteChart(OlderSpec(0x01000001, Region1001(0.1, 2))), "c.qnc")->status.GetStatus(), 31);
}

TEST_F(ChartFile, Version1002FindsItsShiftDatumAtTheCentre) {
  std::unique_ptr<Read> r = ReadBytes(WriteChart(OlderSpec(0x01000002, Region1002({600, 300}))));
  ASSERT_EQ(r->status.GetStatus(), 0);
  EXPECT_FALSE(r->tag.GetAngleValid());
  EXPECT_EQ(r->tag.Text(9), CStr("nine"));
  const SGeodeticDatum* d = r->tag.GetReference().Datum;
  ASSERT_NE(d, nullptr);
  // The shift of 1e-5 in latitude must come through unchanged, while the position it applies to is
  // worked out from the chart's centre, which the comparison below computes independently.
  EXPECT_EQ(d->Kind, GEO_KIND_USER);
  EXPECT_EQ(d->Offset.Lat, 1e-5);
  // The centre pixel (300, 150) in Mercator metres on WGS 84.
  SGeodeticRef merc;
  const SGeodeticDatum* wge = nullptr;
  GeodeticDatumCreate("WGE", wge);
  GeodeticRefInitMercator(merc, 0, wge);
  SGeoCoord2D centre;
  MercatorToGeo(centre, SCoord2DDbl{503000, 6001500}, merc);
  EXPECT_NEAR(d->Position.Lat, centre.Lat, 1e-9);
  EXPECT_NEAR(d->Position.Long, centre.Long, 1e-9);
  std::vector<int32_t> w(r->status.Warnings());
  EXPECT_EQ(w, (std::vector<int32_t>{2}));
  // Coinciding pixel points: the centre cannot be found, status 1.
  EXPECT_EQ(ReadBytes(WriteChart(OlderSpec(0x01000002, Region1002({0, 0}))), "b.qnc")->status.GetStatus(), 1);
}

TEST_F(ChartFile, OlderDirectoriesDamaged) {
  // In this layout the region offset is at 12, width at 20, height at 24, tile count at 28 and the
  // first entry at 32, with its length at 40. Eleven entries end at 32 + 176 = 208, so a record at
  // 40 lies inside the table.
  const Bytes good = WriteChart(OlderSpec(0x01000001, Region1001(0.5, 0)));
  struct Case {
    const char* name;
    size_t at;
    uint64_t value;
    int n;
    int32_t status;
  } cases[] = {
      {"region past the file", 12, good.size() + 1, 8, 3},
      {"region before the directory", 12, 4, 8, 3},
      {"width 0", 20, 0, 4, 10},
      {"height 0", 24, 0, 4, 11},
      {"tile count lies", 28, 12, 4, 3},
      {"record before the table", 32, 40, 8, 3},
      {"record length 0", 40, 0, 8, 3},
      {"record past the end", 40, good.size(), 8, 3},
      {"huge width", 20, 0x7FFFFFFF, 4, 3},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    Poke(b, c.at, c.value, c.n);
    EXPECT_EQ(ReadBytes(b)->status.GetStatus(), c.status) << c.name;
  }
  // In this layout the levels start at 20, the count is at 100 and the offsets at 104. A width of
  // 0 gives 3 here, not 10, because ReadDirectory1000 tests sizes and columns together.
  Bytes v0 = WriteChart(OlderSpec(0x01000000, Region1000()));
  struct Case0 {
    const char* name;
    size_t at;
    uint64_t value;
    int32_t status;
  } cases0[] = {
      {"region past the file", 12, v0.size() + 5, 3},
      {"columns do not fit width", 20 + 8, 9, 3},
      {"width 0", 20, 0, 3},
      {"tile count lies", 100, 99, 3},
      {"offset past the region", 104, v0.size() - 3, 3},
  };
  for (const Case0& c : cases0) {
    Bytes b = v0;
    Poke(b, c.at, c.value, 4);
    EXPECT_EQ(ReadBytes(b)->status.GetStatus(), c.status) << c.name;
  }
  // Every prefix of a file reads without a crash and never as a good file.
  for (size_t n = 0; n + 1 < good.size(); n += n < 400 ? 3 : good.size() / 97) {
    // The cuts are 3 bytes apart up to 400 bytes, and about a hundredth of the file after that.
    // Beyond 400 the step is at least 4, so the loop moves on.
    Bytes cut(good.begin(), good.begin() + long(n));
    EXPECT_NE(ReadBytes(cut)->status.GetStatus(), 0) << n;
  }
}

}  // namespace
}  // namespace kvlib
