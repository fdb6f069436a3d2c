// Pixel formats of picture rows and the converter between any two of them.
//
// Rows are converted by a 9 x 9 table of row converters, one call per row,
// never one per pixel. Palette formats convert only to themselves, to wider
// index formats and to direct colours; any other pair raises EGraphicsError
// "Conversion not supported.".
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/exceptions.h"

KV_EXCEPTION(EGraphicsError, Exception)

enum TBitmapPixelFmt : uint8_t {
  pfmt1Bit,      // palette index, 8 a byte, first pixel in bit 7
  pfmt4Bit,      // palette index, 2 a byte, first pixel in the high nibble
  pfmt8Bit,      // palette index, one byte
  pfmtX1R5G5B5,  // 16-bit word: red 10-14, green 5-9, blue 0-4
  pfmtA1R5G5B5,  // the same, bit 15 alpha
  pfmtR5G6B5,    // 16-bit word: red 11-15, green 5-10, blue 0-4
  pfmtR8G8B8,    // three bytes: blue, green, red
  pfmtX8R8G8B8,  // 32-bit word: blue 0-7, green 8-15, red 16-23
  pfmtA8R8G8B8,  // the same with alpha in 24-31 (TColor32)
};
inline constexpr int kPixelFmtCount = 9;

struct TPixelFmtInfo {
  uint8_t AlphaBits, RedBits, GreenBits, BlueBits, BitsPerPixel;
};
extern const std::array<TPixelFmtInfo, kPixelFmtCount> PixelFmtInfo;

// 256 entries of blue, green, red, reserved; an entry read as a 32-bit word
// has the pfmtX8R8G8B8 layout.
using TBitmapPalette = std::array<uint32_t, 256>;

// Bytes that Count pixels of the format occupy.
int PixelFmtBytes(TBitmapPixelFmt Format, int Count) noexcept;

// Converts exactly Count pixels of one row. Palette may be null for direct
// colour sources.
void ConvertScanline(const void* Src, void* Dst, int Count, const TBitmapPalette* Palette, TBitmapPixelFmt SrcFmt,
                     TBitmapPixelFmt DstFmt);
