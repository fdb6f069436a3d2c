// The tile codec: one 256 x 256 tile record (a palette-and-run colour
// section, then an optional run-length transparency section) decoded into
// a 32-bit bitmap.
//
// The decoder keeps its cursor and bit buffer per call, so any number of
// threads may decode at once. It never reads outside the record and never
// writes outside the bitmap: a record that is too short, a palette index
// past its palette, a run past its block or a transparency run past the
// tile ends the decode with false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvlib/charts/bmp.h"

namespace kvlib {

// Entry n is the number of binary digits of n (entry 0 is 1).
const uint8_t* QNC2BitLengthTable() noexcept;

struct SQNC2DecodeResult {
  bool FullyTransparent;
  bool FullyOpaque;
  // Bytes of the colour section, up to the end of the last word loaded.
  size_t ColourSectionLength;
};

// target must be 256 x 256. False for a damaged record; the bitmap then
// holds what was decoded up to the fault.
bool QNC2DecodeTile(const uint8_t* record, size_t size, bool hasTransparency, CBmp32& target,
                    SQNC2DecodeResult& result) noexcept;

}  // namespace kvlib
