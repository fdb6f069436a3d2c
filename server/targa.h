// Truevision TGA pictures: the server's buoy symbols and cloud previews.
//
// TTarga is a device-independent bitmap (rows top first, no row padding)
// that reads uncompressed and run-length encoded images, colour-mapped,
// true-colour and greyscale, of 8, 15, 16, 24 and 32 bits a pixel, and
// writes types 1/2 or 9/10 with the 2.0 footer.
//
// Pictures are outside input. The reader checks the header, the colour map
// and the pixel data's length against the stream before it allocates
// anything, allows at most 16384 pixels a side, and decodes into a new
// bitmap that replaces this one only when the whole image was read: a
// refused or damaged file raises ETargaError and leaves the bitmap as it
// was. The footer is optional (many writers leave it out); with or without
// it the header must describe an image this reader can decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/pixel_formats.h"
#include "platform/core/exceptions.h"

class TStream;

KV_EXCEPTION(ETargaError, Exception)

class TTarga {
 public:
  static constexpr int kMaxSide = 16384;

  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  bool Empty() const noexcept { return FWidth == 0 || FHeight == 0; }
  // pfmt8Bit (colour index or grey), pfmtX1R5G5B5 (15 bits), pfmtA1R5G5B5
  // (16 bits), pfmtR8G8B8 or pfmtA8R8G8B8 after a load; any format may be
  // set for writing (1- and 4-bit rows are widened to 8 bits, 5-6-5 rows
  // are written as 5-5-5).
  TBitmapPixelFmt PixelFormat() const noexcept { return FFormat; }
  // Drops the pixels; the new rows are zero.
  void SetSize(int Width, int Height, TBitmapPixelFmt Format);
  int RowBytes() const noexcept { return PixelFmtBytes(FFormat, FWidth); }
  // Row 0 is the top row.
  uint8_t* Scanline(int Row) { return FPixels.data() + static_cast<size_t>(Row) * RowBytes(); }
  const uint8_t* Scanline(int Row) const { return FPixels.data() + static_cast<size_t>(Row) * RowBytes(); }
  // 256 entries, blue in bits 0-7, green 8-15, red 16-23.
  TBitmapPalette Palette{};

  // Set by every load to whether the image was run-length encoded; chooses
  // the written type.
  bool Compressed = false;

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  // Reads an image from the stream's position; the stream stands after the
  // pixel data the image used.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

 private:
  int FWidth = 0, FHeight = 0;
  TBitmapPixelFmt FFormat = pfmt8Bit;
  std::vector<uint8_t> FPixels;
};

// One row of pixels of 1 to 4 bytes as run-length packets: raw packets up
// to the first pair of equal neighbours, runs of equal pixels, 128 at most
// each. Never longer than twice the row.
std::vector<uint8_t> TargaEncodeRow(const uint8_t* Row, int Width, int BytesPerPixel);
