// The chart file container: signature "Krv QNC2", version, the directory of
// 256 x 256 tiles of every zoom level, and where the metadata lies. Four
// versions are read into one in-memory model (version 2.0.0.0 is current;
// 1.0.0.0 to 1.0.0.2 are older layouts).
//
// Chart files are outside input: every offset and count is checked against
// the file's size before it is used, and the directory a file may ask for is
// capped by what the file can describe. Problems are status codes in a
// CQNC2Errors, never exceptions:
//   1 an exception while reading (stream error, failed allocation)
//   2 the file does not exist
//   3 short header, or an inconsistent or out-of-file table or block
//   7 wrong signature, 8 unknown version not newer than 2.0.0.0,
//   9 newer version, 10 width < 1, 11 height < 1, 12 level count not 1..33
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kvlib/charts/chart_metadata.h"
#include "kvlib/core/streams.h"

namespace kvlib {

inline constexpr uint32_t QNC2Version1000 = 0x01000000;
inline constexpr uint32_t QNC2Version1001 = 0x01000001;
inline constexpr uint32_t QNC2Version1002 = 0x01000002;
inline constexpr uint32_t QNC2Version2000 = 0x02000000;

// The 164-byte header of version 2.0.0.0 at file offset 12 (absolute file
// offsets; an absent block has offset and size -1).
#pragma pack(push, 4)
struct SQNC2Header {
  int64_t ReservedAOffset, ReservedASize;
  int64_t Level0Offset, Level0Size, Level0Count;
  int64_t ReservedBOffset, ReservedBSize;
  int64_t ReplacementOffset, ReplacementSize, ReplacementCount;  // low 32 bits of the count
  int64_t OverviewOffset, OverviewSize, OverviewCount;
  int64_t UpdateTagOffset, UpdateTagSize;  // sizes include the 4-byte checksum
  int64_t BoundsOffset, BoundsSize;
  int64_t TagOffset, TagSize;
  int32_t Width, Height, LevelCount;
};
#pragma pack(pop)
static_assert(sizeof(SQNC2Header) == 164);

struct SQNC2ZoomLevel {
  int32_t Width, Height;  // pixels
  int32_t Columns, Rows;
  int32_t TileCount;      // Columns * Rows
  int32_t FirstTile;      // tile number of (0, 0): tiles of the finer levels
};

// One tile of the directory. The loader writes the two flags (under its
// lock) when it decodes the tile.
struct SQNC2TileEntry {
  int64_t BaseOffset, CurrentOffset;
  int32_t BaseColourCount, BaseTransparencyCount;
  int32_t CurrentColourCount, CurrentTransparencyCount;
  int32_t Width, Height;  // 256 except in the last column and row
  uint8_t FullyTransparent, FullyOpaque;
};

using TQNC2ZoomLevels = std::vector<SQNC2ZoomLevel>;
using TQNC2TileDirectory = std::vector<SQNC2TileEntry>;

// 1 to 4 for the readable versions, else 0.
int32_t QNC2FormatFromVersion(uint32_t version) noexcept;

// Opens the file, checks signature and version; null with the status set
// when it fails (nothing raised).
std::unique_ptr<CStream> QNC2OpenAndCheck(const CStr& fileName, uint16_t mode, uint32_t& version,
                                          int32_t& format, CQNC2Errors& status);

void QNC2ReadHeader(CStream& stream, SQNC2Header& header, CQNC2Errors& status);
void QNC2ReadTileTables(CStream& stream, const SQNC2Header& header, TQNC2ZoomLevels& levels,
                        TQNC2TileDirectory& tiles, CQNC2Errors& status);

// Total tiles of the levels of a width x height chart (levelCount -1: down
// to 1 x 1), exactly in 64 bits.
int64_t QNC2CountTiles(int32_t width, int32_t height, int32_t levelCount) noexcept;
// Levels and a directory of zeroed entries with their tile sizes. The
// caller checks QNC2CountTiles first: this allocates one entry per tile.
void QNC2BuildZoomLevels(int32_t width, int32_t height, int32_t levelCount, TQNC2ZoomLevels& levels,
                                   TQNC2TileDirectory& tiles);

// Reads the whole file; after a status other than 0 the outputs must not be
// used.
void QNC2ReadFile(const CStr& fileName, uint32_t& version, int32_t& format, SQNC2Header& header,
                            TQNC2ZoomLevels& levels, TQNC2TileDirectory& tiles, CQNC2Tag& tag,
                            CQNC2UpdateTag& updateTag, CQNC2Bounds& bounds, CQNC2Errors& status);

void QNC2ReadBounds(const CStr& fileName, CQNC2Bounds& bounds, CQNC2Errors& status);
void QNC2ReadTag(const CStr& fileName, CQNC2Tag& tag, CQNC2Errors& status);
void QNC2ReadUpdateTag(const CStr& fileName, CQNC2UpdateTag& updateTag, CQNC2Errors& status);

}  // namespace kvlib
