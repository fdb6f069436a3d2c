// The metadata of a chart file: tag, update tag and outline, in the three
// scrambled, checksummed blocks of version 2.0.0.0 and in the metadata
// region of the older versions. Readers stop at the first status other than
// 0 (codes 13, 14, 17, 23, 29, 30, 31, 32; stream errors are raised and the
// container turns them into status 1) and never for a warning.
//
// The scrambling keys are constants of the file format that this library
// chose itself: any file this library reads must be written with them.
#pragma once

#include <cstdint>

#include "kvlib/charts/chart_file.h"
#include "kvlib/charts/chart_metadata.h"
#include "kvlib/core/streams.h"

namespace kvlib {

// Block key of the 2.0.0.0 blocks: stored byte i = byte i XOR (key + i).
inline constexpr uint8_t QNC2BlockKey = 0x5A;
// String keys A to D of the older regions (ScrambleStr).
inline constexpr uint8_t QNC2StrKeyA = 0x3C;
inline constexpr uint8_t QNC2StrKeyB = 0x71;
inline constexpr uint8_t QNC2StrKeyC = 0xA6;
inline constexpr uint8_t QNC2StrKeyD = 0xD3;

// XOR (key + i) mod 256 into byte i, in place (scrambles and unscrambles).
void QNC2ScrambleBytes(uint8_t* bytes, size_t count, uint8_t key) noexcept;

// Copies a 2.0.0.0 block into memory, checks its checksum (status 13) and
// unscrambles it; false when the block is absent (offset and size -1) or a
// status was set. A block shorter than 4 bytes or outside the file is
// status 3.
bool QNC2OpenBlock(CStream& file, int64_t size, int64_t offset, CMemoryStream& memory, CQNC2Errors& status);

void QNC2ReadBoundsBlock(CStream& file, const SQNC2Header& header, CQNC2Bounds& bounds, CQNC2Errors& status);
void QNC2ReadTagBlock(CStream& file, const SQNC2Header& header, CQNC2Tag& tag, CQNC2Errors& status);
void QNC2ReadUpdateTagBlock(CStream& file, const SQNC2Header& header, CQNC2UpdateTag& updateTag,
                            CQNC2Errors& status);

// The older regions; the stream stands at the region offset.
void QNC2ReadMetadata1000(CStream& file, CQNC2Tag& tag, CQNC2UpdateTag& updateTag, CQNC2Bounds& bounds,
                          CQNC2Errors& status);
void QNC2ReadMetadata1001(CStream& file, CQNC2Tag& tag, CQNC2UpdateTag& updateTag, CQNC2Bounds& bounds,
                          CQNC2Errors& status);
void QNC2ReadMetadata1002(CStream& file, int32_t width, int32_t height, CQNC2Tag& tag,
                          CQNC2UpdateTag& updateTag, CQNC2Bounds& bounds, CQNC2Errors& status);

// Writers of the 2.0.0.0 blocks at the stream's position; nothing is
// written when a status is set.
void QNC2WriteBoundsBlock(CStream& file, const CQNC2Bounds& bounds);
void QNC2WriteTagBlock(CStream& file, const CQNC2Tag& tag, CQNC2Errors& status);
void QNC2WriteUpdateTagBlock(CStream& file, CQNC2UpdateTag& updateTag);
// Scrambles the memory stream's bytes and writes them and their checksum.
void QNC2WriteBlock(CStream& file, CMemoryStream& memory);
void QNC2WriteDate(CStream& stream, double serial);
void QNC2WriteDateTime(CStream& stream, double serial);
// Status 30 for a datum of no known kind.
void QNC2WriteDatum(CStream& stream, const SGeodeticDatum* datum, CQNC2Errors& status);
void QNC2WriteLinks(CStream& stream, const TLinkList& links, CQNC2Errors& status);

}  // namespace kvlib
