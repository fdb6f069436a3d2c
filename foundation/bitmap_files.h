// Reading BMP files into 32-bit bitmaps.
//
// Reads uncompressed, RLE8 and RLE4 files of 1, 4, 8, 15, 16, 24 and 32
// bits with 40-byte info headers and 12-byte core headers, rows stored
// bottom first or (a negative height) top first, optionally reduced by an
// integer factor with a box filter.
//
// Bitmap files come from outside, so everything in them is checked before
// it is used: the compression must fit the depth (RLE8 at 8 bits, RLE4 at 4
// bits, bit fields at 16 and 32 bits with 5-6-5, 5-5-5 or 8-8-8 masks), the
// size must be positive and at most kMaxBitmapPixels, the palette holds at
// most 2^bits entries, run-length runs are clipped at the row's end and a
// file that ends early is an error for plain rows and ends the picture for
// run-length rows (the rest reads as palette index 0). A 16-bit file
// without bit fields is 5-5-5, as the format defines. A 15-bit file's rows
// hold 16 bits a pixel. Every failure raises EGraphicsError; a file that
// cannot be opened raises the buffered stream's EStreamError.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/bitmap32.h"
#include "foundation/pixel_formats.h"
#include "platform/core/delegates.h"

class TStream;

// The file header followed by the 40-byte info header, as stored in a file
// (little-endian, packed). The loader fills all of it whatever the header
// kind in the file.
#pragma pack(push, 1)
struct TBitmapHeader {
  char bfType[2];
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  // Offset of the pixel rows from the start of the file.
  uint32_t bfOffBits;
  // Size of the info header in the file: 12, 40 or 240.
  uint32_t biSize;
  int32_t biWidth;
  // Positive: rows stored bottom first; negative: top first.
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  // 0 plain rows, 1 RLE8, 2 RLE4, 3 bit fields.
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  // Palette entries in the file, at most 2^biBitCount (0 above 8 bits).
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapHeader) == 54, "the file layout fixes 54 bytes");

inline constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// Larger pictures are refused before anything is allocated.
inline constexpr int64_t kMaxBitmapPixels = int64_t{64} << 20;

// One side of a row transfer.
struct TScanlineDesc {
  TBitmapPixelFmt Format = pfmtA8R8G8B8;
  // Bytes of one row in memory or in the file.
  int32_t RowBytes = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  // Only the sign counts: above 0 the first row transferred belongs at the
  // last row of the memory block.
  int32_t Flip = 0;
  // Byte step from one transferred row to the next.
  int32_t RowStep = 0;
};

// Sender and the percentage of rows done, 0 before the first row.
using TBitmapLoadProgress = TDelegate<void(TObject* Sender, float Percent)>;

// 1, 4, 8, 15, 16 (5-6-5), 24 and 32; EGraphicsError "BitmapBPPToPixelFmt:
// Invalid pixel format." otherwise.
TBitmapPixelFmt BitmapBPPToPixelFmt(int BitCount);

// The bytes of a stream, read a block at a time, for the row readers. It
// remembers the end of the picture once a run-length row has met it.
class TBitmapByteSource {
 public:
  explicit TBitmapByteSource(TStream& Stream);
  // Bytes read, fewer at the end of the stream.
  int64_t Read(void* Dest, int64_t Count);
  // False at the end of the stream.
  bool ReadByte(uint8_t& Value) {
    if (FPos == FCount && !Fill()) return false;
    Value = FBuffer[FPos++];
    return true;
  }
  void Skip(int64_t Count);
  bool EndOfPicture = false;

 private:
  bool Fill();
  TStream& FStream;
  uint8_t FBuffer[65536];
  int FPos = 0, FCount = 0;
};

// Read kinds of the row readers: 0 plain, 1 RLE4, 2 RLE8.
int BitmapReadKind(uint32_t Compression) noexcept;

// One stored row: SrcRowBytes bytes into Dest when they fit in DestBytes,
// else DestBytes bytes and the rest of the row skipped. EGraphicsError at
// the end of the file.
void ScanlineReadRaw(TBitmapByteSource& Stream, uint8_t* Dest, int SrcRowBytes, int DestBytes);
// One run-length row into DestBytes bytes of Dest (cleared first); runs
// are clipped there. After the end of the picture or of the file the rows
// stay cleared.
void ScanlineReadRLE8(TBitmapByteSource& Stream, uint8_t* Dest, int SrcRowBytes, int DestBytes);
void ScanlineReadRLE4(TBitmapByteSource& Stream, uint8_t* Dest, int SrcRowBytes, int DestBytes);

// The file's format of pixels, from the header and, for bit fields, the
// three colour masks.
TBitmapPixelFmt BitmapFilePixelFmt(const TBitmapHeader& Header, const uint32_t* Masks);
// The file's row layout.
TScanlineDesc BitmapFileDesc(const TBitmapHeader& Header, TBitmapPixelFmt Format);

// Reads the file and info headers and the palette, and checks them.
void BitmapLoadHeader(const std::string& FileName, TBitmapHeader& Header, TBitmapPalette& Palette);
// Reads the pixel rows into Bits laid out as DstDesc, reduced by Factor
// (1: none). DstDesc must be the file's size divided by Factor.
void BitmapLoadPixels(const std::string& FileName, const TBitmapHeader& Header, const TBitmapPalette& Palette,
                      void* Bits, const TScanlineDesc& DstDesc, int Factor, TBitmapLoadProgress OnProgress,
                      TObject* Sender);
// The file into Bitmap, which takes the file's size divided by Factor
// (at least 1); the bitmap's OnChange fires once the rows are in.
void LoadBitmapFile32(const std::string& FileName, TBitmap32& Bitmap, int Factor = 1,
                      TBitmapLoadProgress OnProgress = {}, TObject* Sender = nullptr);
