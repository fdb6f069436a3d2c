/*
 * Turns a chart file in one of four layouts into a directory of zoom levels and tiles plus three
 * metadata objects. QNC2OpenAndCheck leaves the stream just past the version, and a reader chosen
 * by format goes on from there; the directory comes first because it fills in the header fields
 * that locate the metadata. Inner readers stop by storing a status and throwing, and Guarded ends
 * that inside the public reads. A tile has a base and a current record, which differ only where a
 * replacement was read.
 */
#include "kvlib/charts/chart_file.h"

#include <algorithm>
#include <numeric>

#include "kvlib/charts/chart_records.h"
#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

namespace {

const char kSignature[] = "Krv QNC2";

// Thrown inside the readers to stop with a status; never leaves this file.
struct StatusStop {};

// The code must be stored before the throw, because StatusStop carries nothing. Call it only under
// Guarded, directly or further up, or the exception would reach the caller.
void Fail(CQNC2Errors& status, int32_t code) {
  status.SetStatus(code);
  throw StatusStop{};
}

// Divides by 2^shift and rounds up: 600 with shift 8 gives (600 + 255) >> 8 = 3 tiles. The 64-bit
// sum leaves room for shift 32, where almost 2^32 is added to a 32-bit size.
int64_t CeilShift(int64_t v, int shift) noexcept { return (v + (int64_t{1} << shift) - 1) >> shift; }

// Each tile needs at least a 16-byte table entry in a 2.0.0.0 file and at
// least an 8-byte offset in the older ones: a directory larger than the file
// can describe is refused before it is allocated.
void CheckDirectorySize(int64_t tiles, int64_t fileSize, int64_t bytesPerTile, CQNC2Errors& status) {
  // Dividing the file size avoids a product that could overflow: at 16 bytes a tile, a 1000-byte
  // file may ask for 62 tiles at most.
  if (tiles < 1 || tiles > fileSize / bytesPerTile) Fail(status, 3);
}

void ResetOlderHeader(SQNC2Header& h) {
  int64_t* fields = &h.ReservedAOffset;
  // Covers the 19 consecutive 64-bit fields from ReservedAOffset to TagSize; the number must
  // follow if SQNC2Header gains or loses one.
  std::fill(fields, fields + 19, int64_t{-1});
  h.Width = h.Height = 0;
  h.LevelCount = 5;
}

// Entry checks of the 2.0.0.0 tables: offset within the file, each count 1
// to the file size, the record inside the file.
void ReadTableEntry(CStream& s, int64_t fileSize, int64_t& offset, int32_t& colour, int32_t& transparency,
                    CQNC2Errors& status) {
  offset = StreamReadInt64(s);
  uint32_t c = StreamReadDWORD(s), t = StreamReadDWORD(s);
  // The sum is formed in 64 bits, since two counts near 2^32 would wrap in 32. The INT32_MAX tests
  // protect the narrowing below, which matters for files over 2 GiB.
  if (offset < 0 || offset > fileSize || c < 1 || c > fileSize || t < 1 || t > fileSize ||
      int64_t{c} + t > fileSize - offset || c > INT32_MAX || t > INT32_MAX)
    Fail(status, 3);
  colour = static_cast<int32_t>(c);
  transparency = static_cast<int32_t>(t);
}

// Finds tiles by row-major number, so the directory must already hold every tile of the levels.
// For 600 x 300 there are 3 columns and 2 rows: the last column is 600 - 512 = 88 wide, the last
// row 300 - 256 = 44 high. A width of 512 leaves its last column a full 256.
void ApplyEdgeSizes(const TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles) {
  for (const SQNC2ZoomLevel& L : levels)
    for (int32_t r = 0; r < L.Rows; ++r)
      for (int32_t c = 0; c < L.Columns; ++c) {
        SQNC2TileEntry& e = tiles[static_cast<size_t>(L.FirstTile) + static_cast<size_t>(r) * L.Columns + c];
        e.Width = c == L.Columns - 1 ? L.Width - (L.Columns - 1) * 256 : 256;
        e.Height = r == L.Rows - 1 ? L.Height - (L.Rows - 1) * 256 : 256;
      }
}

// Reads a region offset, five level records, a tile count and one offset per tile. This layout
// stores no record lengths, so they are worked out at the end from the order of the offsets.
void ReadDirectory1000(CStream& s, SQNC2Header& h, TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles,
                       CQNC2Errors& status) {
  ResetOlderHeader(h);
  const int64_t size = s.GetSize();
  int64_t region = StreamReadInt64(s);
  int64_t afterFixed = s.GetPosition() + 5 * 16 + 4;
  if (region < afterFixed || region > size) Fail(status, 3);
  // The older metadata is one region that runs to the end of the file; ReadMetadata seeks to it
  // through TagOffset.
  h.TagOffset = region;
  h.TagSize = size - region;
  levels.clear();
  int64_t sum = 0;
  for (int i = 0; i < 5; ++i) {
    uint32_t w = StreamReadDWORD(s), ht = StreamReadDWORD(s), cols = StreamReadDWORD(s), rows = StreamReadDWORD(s);
    // Columns and rows are redundant in the file and must match the size. That also limits each to
    // 2^23, so their 64-bit product cannot overflow.
    if (w < 1 || ht < 1 || w > INT32_MAX || ht > INT32_MAX || cols != CeilShift(w, 8) || rows != CeilShift(ht, 8))
      Fail(status, 3);
    int64_t count = int64_t{cols} * rows;
    if (count > INT32_MAX || sum + count > INT32_MAX) Fail(status, 3);
    levels.push_back(SQNC2ZoomLevel{static_cast<int32_t>(w), static_cast<int32_t>(ht), static_cast<int32_t>(cols),
                                    static_cast<int32_t>(rows), static_cast<int32_t>(count),
                                    static_cast<int32_t>(sum)});
    sum += count;
  }
  uint32_t count = StreamReadDWORD(s);
  if (count != sum) Fail(status, 3);
  CheckDirectorySize(sum, size, 8, status);
  h.Width = levels[0].Width;
  h.Height = levels[0].Height;
  h.Level0Count = levels[0].TileCount;
  h.ReplacementCount = 0;
  h.OverviewCount = sum - levels[0].TileCount;
  tiles.assign(static_cast<size_t>(sum), SQNC2TileEntry{});
  for (SQNC2TileEntry& e : tiles) {
    int64_t pos = s.GetPosition();
    int64_t offset = StreamReadInt64(s);
    // An offset equal to the region passes here but fails below, where its length comes out as 0.
    if (offset < pos || offset > size || offset > region) Fail(status, 3);
    e.BaseOffset = e.CurrentOffset = offset;
  }
  ApplyEdgeSizes(levels, tiles);
  // Each record runs to the next greater offset; the last to the region.
  std::vector<size_t> order(tiles.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return tiles[a].BaseOffset < tiles[b].BaseOffset; });
  // next is the first sorted position with a greater offset, so tiles that share a record get the
  // same length. Offsets 200, 200 and 500 with the region at 900 give lengths 300, 300 and 400.
  size_t next = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    SQNC2TileEntry& e = tiles[order[i]];
    if (next <= i) {
      next = i + 1;
      while (next < order.size() && tiles[order[next]].BaseOffset == e.BaseOffset) ++next;
    }
    int64_t end = next < order.size() ? tiles[order[next]].BaseOffset : region;
    int64_t length = end - e.BaseOffset;
    if (length < 1 || length > INT32_MAX) Fail(status, 3);
    e.BaseColourCount = e.CurrentColourCount = static_cast<int32_t>(length);
  }
}

void ReadDirectory1001(CStream& s, SQNC2Header& h, TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles,
                       CQNC2Errors& status) {
  ResetOlderHeader(h);
  const int64_t size = s.GetSize();
  int64_t pos = s.GetPosition();
  int64_t region = StreamReadInt64(s);
  if (region < pos || region > size) Fail(status, 3);
  h.TagOffset = region;
  h.TagSize = size - region;
  int32_t w = static_cast<int32_t>(StreamReadDWORD(s));
  if (w < 1) Fail(status, 10);
  int32_t ht = static_cast<int32_t>(StreamReadDWORD(s));
  if (ht < 1) Fail(status, 11);
  int64_t total = QNC2CountTiles(w, ht, 5);
  uint32_t count = StreamReadDWORD(s);
  if (count != total) Fail(status, 3);
  // Both size checks come before QNC2BuildZoomLevels allocates: the count must suit the file as a
  // whole, and the table must fit in the bytes not yet read.
  CheckDirectorySize(total, size, 16, status);
  if (int64_t{count} * 16 > size - s.GetPosition()) Fail(status, 3);
  QNC2BuildZoomLevels(w, ht, 5, levels, tiles);
  h.Width = w;
  h.Height = ht;
  h.Level0Count = levels[0].TileCount;
  h.OverviewCount = total - levels[0].TileCount;
  // P is the first byte after the base table, and no base record may begin before it. For 11 tiles
  // with the table at 32, P is 32 + 176 = 208.
  const int64_t P = s.GetPosition() + int64_t{count} * 16;
  for (SQNC2TileEntry& e : tiles) {
    int64_t offset = StreamReadInt64(s), length = StreamReadInt64(s);
    if (offset < P || offset > size || length < 1 || length > size - P || length > size - offset ||
        length > INT32_MAX)
      Fail(status, 3);
    e.BaseOffset = e.CurrentOffset = offset;
    e.BaseColourCount = e.CurrentColourCount = static_cast<int32_t>(length);
  }
  uint32_t replacements = StreamReadDWORD(s);
  if (replacements > static_cast<uint32_t>(levels[0].TileCount)) Fail(status, 3);
  h.ReplacementCount = replacements;
  for (uint32_t i = 0; i < replacements; ++i) {
    uint32_t tile = StreamReadDWORD(s);
    int64_t offset = StreamReadInt64(s), length = StreamReadInt64(s);
    int64_t here = s.GetPosition();
    if (tile >= static_cast<uint32_t>(levels[0].TileCount) || offset < here || offset > size || length < 1 ||
        length > size - here || length > size - offset || length > INT32_MAX)
      Fail(status, 3);
    // Only the current record changes; the base record stays as read. If a tile is listed twice,
    // the later entry wins. This layout has one length per record, so the transparency count is 0.
    SQNC2TileEntry& e = tiles[tile];
    e.CurrentOffset = offset;
    e.CurrentColourCount = static_cast<int32_t>(length);
    e.CurrentTransparencyCount = 0;
  }
}

void ReadMetadata(CStream& s, int32_t format, const SQNC2Header& h, CQNC2Tag& tag, CQNC2UpdateTag& u,
                  CQNC2Bounds& b, CQNC2Errors& status) {
  if (format == 4) {
    QNC2ReadUpdateTagBlock(s, h, u, status);
    if (status.GetStatus() == 0) QNC2ReadBoundsBlock(s, h, b, status);
    if (status.GetStatus() == 0) QNC2ReadTagBlock(s, h, tag, status);
    return;
  }
  s.Seek(h.TagOffset, soFromBeginning);
  if (format == 1)
    QNC2ReadMetadata1000(s, tag, u, b, status);
  else if (format == 2)
    QNC2ReadMetadata1001(s, tag, u, b, status);
  else
    QNC2ReadMetadata1002(s, h.Width, h.Height, tag, u, b, status);
}

void ReadDirectory(CStream& s, int32_t format, SQNC2Header& h, TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles,
                   CQNC2Errors& status) {
  if (format == 4) {
    QNC2ReadHeader(s, h, status);
    if (status.GetStatus() == 0) QNC2ReadTileTables(s, h, levels, tiles, status);
  } else if (format == 1) {
    ReadDirectory1000(s, h, levels, tiles, status);
  } else {
    ReadDirectory1001(s, h, levels, tiles, status);
  }
}

// Runs a read with the container's error rules: a status stops it, any
// exception becomes status 1.
template <class F>
void Guarded(CQNC2Errors& status, F&& f) {
  // StatusStop has its own empty handler because Fail has stored the code already; the catch-all
  // would go on to set 1.
  try {
    f();
  } catch (const StatusStop&) {
  } catch (...) {
    status.SetStatus(1);
  }
}

}  // namespace

int32_t QNC2FormatFromVersion(uint32_t version) noexcept {
  switch (version) {
    case QNC2Version1000: return 1;
    case QNC2Version1001: return 2;
    case QNC2Version1002: return 3;
    case QNC2Version2000: return 4;
    default: return 0;
  }
}

// The caller owns the stream, which stands just past the version. When the version is not
// supported the result is null, yet version keeps the value read, so it can still be reported.
std::unique_ptr<CStream> QNC2OpenAndCheck(const CStr& fileName, uint16_t mode, uint32_t& version, int32_t& format,
                                          CQNC2Errors& status) {
  version = 0;
  format = 0;
  if (!FileExists(fileName)) {
    status.SetStatus(2);
    return nullptr;
  }
  std::unique_ptr<CStream> s;
  try {
    s = std::make_unique<CBufferedFileStream>(fileName, mode, 32768);
    if (!StreamReadSignature(*s, CStr(kSignature))) {
      status.SetStatus(7);
      return nullptr;
    }
    version = StreamReadVersion(*s);
  } catch (...) {
    status.SetStatus(1);
    return nullptr;
  }
  format = QNC2FormatFromVersion(version);
  if (format == 0) {
    status.SetStatus(version > QNC2Version2000 ? 9 : 8);
    return nullptr;
  }
  return s;
}

void QNC2ReadHeader(CStream& s, SQNC2Header& h, CQNC2Errors& status) {
  s.Seek(12, soFromBeginning);
  // The packed struct takes the file's bytes as they are, in the host's byte order: 19 x 8 + 3 x 4
  // = 164, where 8-byte alignment would pad it to 168.
  if (s.Read(&h, sizeof h) != static_cast<int>(sizeof h)) {
    status.SetStatus(3);
    return;
  }
  if (h.Width < 1)
    status.SetStatus(10);
  else if (h.Height < 1)
    status.SetStatus(11);
  else if (h.LevelCount < 1 || h.LevelCount > 33)
    status.SetStatus(12);
}

// Halves the size level by level, rounding up. 600 x 300 with 2 levels has 3 * 2 tiles and then,
// at 300 x 150, 2 * 1, so 8. A negative levelCount stops after the first 1 x 1 level; a given
// count goes on past it with one tile a level.
int64_t QNC2CountTiles(int32_t width, int32_t height, int32_t levelCount) noexcept {
  if (width < 1 || height < 1) return 0;
  int64_t total = 0;
  for (int i = 0; i <= 32; ++i) {
    if (levelCount >= 0 && i >= levelCount) break;
    int64_t w = CeilShift(width, i), h = CeilShift(height, i);
    total += CeilShift(w, 8) * CeilShift(h, 8);
    if (levelCount < 0 && w == 1 && h == 1) break;
  }
  return total;
}

// The loop must match QNC2CountTiles step for step, because callers check that total before this
// allocates. The casts to int32_t hold only while the total fits in 32 bits. An empty size leaves
// both outputs cleared.
void QNC2BuildZoomLevels(int32_t width, int32_t height, int32_t levelCount, TQNC2ZoomLevels& levels,
                         TQNC2TileDirectory& tiles) {
  levels.clear();
  tiles.clear();
  if (width < 1 || height < 1) return;
  int64_t first = 0;
  for (int i = 0; i <= 32; ++i) {
    if (levelCount >= 0 && i >= levelCount) break;
    int64_t w = CeilShift(width, i), h = CeilShift(height, i);
    int64_t cols = CeilShift(w, 8), rows = CeilShift(h, 8);
    levels.push_back(SQNC2ZoomLevel{static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(cols),
                                    static_cast<int32_t>(rows), static_cast<int32_t>(cols * rows),
                                    static_cast<int32_t>(first)});
    first += cols * rows;
    if (levelCount < 0 && w == 1 && h == 1) break;
  }
  tiles.assign(static_cast<size_t>(first), SQNC2TileEntry{});
  ApplyEdgeSizes(levels, tiles);
}

void QNC2ReadTileTables(CStream& s, const SQNC2Header& h, TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles,
                        CQNC2Errors& status) {
  Guarded(status, [&] {
    const int64_t size = s.GetSize();
    int64_t total = QNC2CountTiles(h.Width, h.Height, h.LevelCount);
    CheckDirectorySize(total, size, 16, status);
    int64_t level0Tiles = CeilShift(CeilShift(h.Width, 0), 8) * CeilShift(h.Height, 8);
    int64_t replacements = h.ReplacementCount & 0xFFFFFFFF;
    // The loops below index the directory by these counts, so 7 entries for the 6 level-0 tiles of
    // 600 x 300 stop here. Smaller counts are allowed and leave entries zeroed.
    if (h.Level0Count < 0 || h.OverviewCount < 0 || h.Level0Count > level0Tiles ||
        h.Level0Count + h.OverviewCount > total)
      Fail(status, 3);
    // A count of 0 returns first, because an absent table has offset -1.
    auto checkTable = [&](int64_t offset, int64_t count, int64_t entrySize) {
      if (count == 0) return;
      if (offset < 0 || offset > size || count > (size - offset) / entrySize) Fail(status, 3);
    };
    checkTable(h.Level0Offset, h.Level0Count, 16);
    checkTable(h.ReplacementOffset, replacements, 20);
    checkTable(h.OverviewOffset, h.OverviewCount, 16);
    QNC2BuildZoomLevels(h.Width, h.Height, h.LevelCount, levels, tiles);
    auto readInto = [&](SQNC2TileEntry& e) {
      ReadTableEntry(s, size, e.BaseOffset, e.BaseColourCount, e.BaseTransparencyCount, status);
      e.CurrentOffset = e.BaseOffset;
      e.CurrentColourCount = e.BaseColourCount;
      e.CurrentTransparencyCount = e.BaseTransparencyCount;
    };
    if (h.Level0Count > 0) s.Seek(h.Level0Offset, soFromBeginning);
    for (int64_t i = 0; i < h.Level0Count; ++i) readInto(tiles[static_cast<size_t>(i)]);
    // Replacements must come after the level-0 loop, since readInto would overwrite the current
    // record they set. An entry is 20 bytes: the tile number and a 16-byte record.
    if (replacements > 0) s.Seek(h.ReplacementOffset, soFromBeginning);
    for (int64_t i = 0; i < replacements; ++i) {
      uint32_t tile = StreamReadDWORD(s);
      if (tile >= h.Level0Count) Fail(status, 3);
      SQNC2TileEntry& e = tiles[tile];
      ReadTableEntry(s, size, e.CurrentOffset, e.CurrentColourCount, e.CurrentTransparencyCount, status);
    }
    if (h.OverviewCount > 0) s.Seek(h.OverviewOffset, soFromBeginning);
    for (int64_t j = 0; j < h.OverviewCount; ++j) readInto(tiles[static_cast<size_t>(h.Level0Count + j)]);
  });
}

void QNC2ReadFile(const CStr& fileName, uint32_t& version, int32_t& format, SQNC2Header& header,
                  TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles, CQNC2Tag& tag, CQNC2UpdateTag& updateTag,
                  CQNC2Bounds& bounds, CQNC2Errors& status) {
  GeodeticsInitialize();
  std::unique_ptr<CStream> s = QNC2OpenAndCheck(fileName, fmOpenRead | fmShareDenyWrite, version, format, status);
  if (!s) return;
  Guarded(status, [&] {
    ReadDirectory(*s, format, header, levels, tiles, status);
    if (status.GetStatus() != 0) return;
    ReadMetadata(*s, format, header, tag, updateTag, bounds, status);
  });
}

namespace {

// One metadata object of a chart file: the 2.0.0.0 block alone, or the
// whole older region.
template <class Pick>
void ReadOne(const CStr& fileName, CQNC2Errors& status, Pick&& pick) {
  GeodeticsInitialize();
  uint32_t version;
  int32_t format;
  std::unique_ptr<CStream> s = QNC2OpenAndCheck(fileName, fmOpenRead | fmShareDenyWrite, version, format, status);
  if (!s) return;
  Guarded(status, [&] {
    SQNC2Header h{};
    TQNC2ZoomLevels levels;
    TQNC2TileDirectory tiles;
    CQNC2Tag tag;
    CQNC2UpdateTag update;
    CQNC2Bounds bounds;
    if (format == 4) {
      QNC2ReadHeader(*s, h, status);
    } else {
      ReadDirectory(*s, format, h, levels, tiles, status);
    }
    if (status.GetStatus() != 0) return;
    pick(*s, format, h, tag, update, bounds);
  });
}

}  // namespace

void QNC2ReadBounds(const CStr& fileName, CQNC2Bounds& out, CQNC2Errors& status) {
  // An older region is parsed as a whole into scratch objects and one is copied out. If an
  // exception stops the parsing, out keeps what it held before.
  ReadOne(fileName, status, [&](CStream& s, int32_t format, const SQNC2Header& h, CQNC2Tag& t, CQNC2UpdateTag& u,
                                CQNC2Bounds& b) {
    if (format == 4) return QNC2ReadBoundsBlock(s, h, out, status);
    ReadMetadata(s, format, h, t, u, b, status);
    out = b;
  });
}

void QNC2ReadTag(const CStr& fileName, CQNC2Tag& out, CQNC2Errors& status) {
  ReadOne(fileName, status, [&](CStream& s, int32_t format, const SQNC2Header& h, CQNC2Tag& t, CQNC2UpdateTag& u,
                                CQNC2Bounds& b) {
    if (format == 4) return QNC2ReadTagBlock(s, h, out, status);
    ReadMetadata(s, format, h, t, u, b, status);
    out = t;
  });
}

void QNC2ReadUpdateTag(const CStr& fileName, CQNC2UpdateTag& out, CQNC2Errors& status) {
  ReadOne(fileName, status, [&](CStream& s, int32_t format, const SQNC2Header& h, CQNC2Tag& t, CQNC2UpdateTag& u,
                                CQNC2Bounds& b) {
    if (format == 4) return QNC2ReadUpdateTagBlock(s, h, out, status);
    ReadMetadata(s, format, h, t, u, b, status);
    out = u;
  });
}

}  // namespace kvlib
