/*
 * Loads BMP files in stages: the header and palette are read and checked, then the pixel rows are
 * decoded, converted and optionally shrunk into memory the caller lays out. LoadBitmapFile32 runs
 * the stages in order and sizes the bitmap between them; each stage opens the file again by name.
 * The row readers share one signature and are picked from a table by compression. They pull bytes
 * through TBitmapByteSource, which carries the read position and the end-of-picture flag from one
 * row to the next, so rows must be read in file order.
 */
#include "foundation/bitmap_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/buffered_file.h"

// ---- Formats and layouts

TBitmapPixelFmt BitmapBPPToPixelFmt(int BitCount) {
  switch (BitCount) {
    case 1: return pfmt1Bit;
    case 4: return pfmt4Bit;
    case 8: return pfmt8Bit;
    case 15: return pfmtX1R5G5B5;
    case 16: return pfmtR5G6B5;
    case 24: return pfmtR8G8B8;
    case 32: return pfmtX8R8G8B8;
    default: throw EGraphicsError("BitmapBPPToPixelFmt: Invalid pixel format.");
  }
}

// The result indexes kRowReaders, whose order differs from the file's codes: BI_RLE8 is 1 in the
// file but kind 2 here. Bit fields are stored as plain rows and fall under 0.
int BitmapReadKind(uint32_t Compression) noexcept {
  switch (Compression) {
    case BI_RLE8: return 2;
    case BI_RLE4: return 1;
    default: return 0;
  }
}

// Masks is looked at for bit fields alone. The depth table maps 16 bits to 5-6-5, so a 16-bit file
// without bit fields has to be turned to 5-5-5 here.
TBitmapPixelFmt BitmapFilePixelFmt(const TBitmapHeader& Header, const uint32_t* Masks) {
  const TBitmapPixelFmt fmt = BitmapBPPToPixelFmt(Header.biBitCount);
  if (Header.biBitCount == 16) {
    if (Header.biCompression != BI_BITFIELDS) return pfmtX1R5G5B5;
    if (Masks[0] == 0xF800 && Masks[1] == 0x07E0 && Masks[2] == 0x001F) return pfmtR5G6B5;
    if (Masks[0] == 0x7C00 && Masks[1] == 0x03E0 && Masks[2] == 0x001F) return pfmtX1R5G5B5;
    throw EGraphicsError("BitmapLoadHeader: Unsupported bit fields");
  }
  if (Header.biBitCount == 32 && Header.biCompression == BI_BITFIELDS &&
      !(Masks[0] == 0xFF0000 && Masks[1] == 0xFF00 && Masks[2] == 0xFF))
    throw EGraphicsError("BitmapLoadHeader: Unsupported bit fields");
  return fmt;
}

TScanlineDesc BitmapFileDesc(const TBitmapHeader& Header, TBitmapPixelFmt Format) {
  // 15-bit pixels are stored in 16-bit words.
  const int64_t bits = Header.biBitCount == 15 ? 16 : Header.biBitCount;
  TScanlineDesc d;
  d.Format = Format;
  // File rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
  // bytes. The sum is done in 64 bits because the widest accepted picture has 2^31 bits in a
  // 32-bit row.
  d.RowBytes = static_cast<int32_t>(((int64_t{Header.biWidth} * bits + 31) & ~int64_t{31}) / 8);
  d.Width = Header.biWidth;
  d.Height = static_cast<int32_t>(std::llabs(int64_t{Header.biHeight}));
  d.Flip = -d.RowBytes;
  d.RowStep = d.RowBytes;
  return d;
}

namespace {

constexpr int kBufferSize = 65536;

// What the header must hold before anything is allocated for it.
void CheckHeader(const TBitmapHeader& h) {
  // Called for its exception on an unknown depth; the format itself is not needed yet.
  BitmapBPPToPixelFmt(h.biBitCount);
  const uint32_t c = h.biCompression;
  const bool fits = c == BI_RGB || (c == BI_RLE8 && h.biBitCount == 8) || (c == BI_RLE4 && h.biBitCount == 4) ||
                    (c == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32));
  if (!fits) throw EGraphicsError("BitmapLoadHeader: Unsupported compression");
  // Top-first rows are accepted for BI_RGB alone, so a negative height with run-length or
  // bit-field data is refused.
  if (c != BI_RGB && h.biHeight < 0) throw EGraphicsError("BitmapLoadHeader: Unsupported compression");
  // Widened before the absolute value, since the lowest int32_t has no positive counterpart in 32
  // bits. The pixel product below also needs 64 bits.
  const int64_t height = std::llabs(int64_t{h.biHeight});
  if (h.biWidth <= 0 || height == 0) throw EGraphicsError("BitmapLoadHeader: Invalid picture size");
  if (int64_t{h.biWidth} * height > kMaxBitmapPixels) throw EGraphicsError("BitmapLoadHeader: Picture too large");
}

// The three colour masks of a bit-field file, which follow a 40-byte info
// header. Stream positioned anywhere.
void ReadMasks(TStream& s, const TBitmapHeader& h, uint32_t* masks) {
  masks[0] = masks[1] = masks[2] = 0;
  if (h.biCompression != BI_BITFIELDS) return;
  // The file header takes 14 bytes, so behind a 40-byte info header the masks start at byte 54.
  s.Seek(14 + int64_t{h.biSize}, soBeginning);
  if (s.Read(masks, 12) != 12) throw EGraphicsError("BitmapLoadHeader: Unexpected end of file");
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24 would
// reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

void ReadHeaderFrom(TStream& s, TBitmapHeader& h, TBitmapPalette& palette) {
  // Fields that a short header lacks must read as 0: a core file then counts as BI_RGB, and its
  // zero biClrUsed asks for a full palette below.
  std::memset(&h, 0, sizeof h);
  // 18 bytes are the 14-byte file header plus biSize, which decides how the rest is laid out.
  if (s.Read(&h, 18) != 18 || h.bfType[0] != 'B' || h.bfType[1] != 'M')
    throw EGraphicsError("BitmapLoadHeader: Unknown file type");
  uint8_t scratch[36] = {};
  auto* info = reinterpret_cast<uint8_t*>(&h) + 18;
  switch (h.biSize) {
    case 40:
      if (s.Read(info, 36) != 36) throw EGraphicsError("BitmapLoadHeader: Unexpected end of file");
      break;
    case 12:
    case 240: {
      // A core header holds 8 bytes after its size; reading more would
      // take palette entries for header fields.
      const int n = h.biSize == 12 ? 8 : 36;
      if (s.Read(scratch, n) != n) throw EGraphicsError("BitmapLoadHeader: Unexpected end of file");
      // Sizes are unsigned 16-bit values here, so the height cannot be negative and the rows count
      // as bottom first.
      h.biWidth = Le16(scratch);
      h.biHeight = Le16(scratch + 2);
      h.biPlanes = Le16(scratch + 4);
      h.biBitCount = Le16(scratch + 6);
      if (h.biSize == 240) {
        h.biCompression = Le32(scratch + 8);
        h.biClrUsed = Le32(scratch + 12);
        h.biClrImportant = h.biClrUsed;
      }
      break;
    }
    default: throw EGraphicsError("BitmapLoadHeader: Unknown file version");
  }
  if (h.biPlanes != 1) throw EGraphicsError("BitmapLoadHeader: Invalid file or unsupported version");
  CheckHeader(h);
  uint32_t masks[3];
  ReadMasks(s, h, masks);
  // The format is dropped; the call is there to refuse unsupported masks while the header is being
  // read. BitmapLoadPixels works it out again.
  BitmapFilePixelFmt(h, masks);

  // Above 8 bits there is no palette to read, and the caller's palette is left as it was.
  if (h.biBitCount > 8) {
    h.biClrUsed = 0;
    return;
  }
  const uint32_t entries = 1u << h.biBitCount;
  // Zero stands for a full palette, and the upper limit keeps the reads below within 256 entries.
  if (h.biClrUsed == 0 || h.biClrUsed > entries) h.biClrUsed = entries;
  // The palette cannot reach into the pixel rows; core files often hold
  // fewer entries than their depth allows.
  const int64_t paletteStart = 14 + int64_t{h.biSize};
  const int64_t entrySize = h.biSize == 40 ? 4 : 3;
  // A 4-bit core file has its palette at byte 26; with pixel rows at byte 50 there is room for 24
  // / 3 = 8 entries, not 16.
  if (h.bfOffBits > paletteStart)
    h.biClrUsed = static_cast<uint32_t>(std::min<int64_t>(h.biClrUsed, (h.bfOffBits - paletteStart) / entrySize));
  s.Seek(paletteStart, soBeginning);
  // Indices beyond the stored entries then look up 0 instead of leftovers from an earlier file.
  palette.fill(0);
  if (h.biSize == 40) {
    const int64_t bytes = int64_t{h.biClrUsed} * 4;
    if (s.Read(palette.data(), bytes) != bytes) throw EGraphicsError("BitmapLoadHeader: Unexpected end of file");
  } else {
    uint8_t rgb[256 * 3];
    const int64_t bytes = int64_t{h.biClrUsed} * 3;
    if (s.Read(rgb, bytes) != bytes) throw EGraphicsError("BitmapLoadHeader: Unexpected end of file");
    // The three bytes are blue, green, red and are packed with blue lowest, the same order that
    // the 4-byte entries have when read directly.
    for (uint32_t i = 0; i < h.biClrUsed; ++i)
      palette[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (uint32_t{rgb[3 * i + 2]} << 16);
  }
}

std::unique_ptr<TBufferedFileStream> OpenBitmap(const std::string& FileName) {
  return std::make_unique<TBufferedFileStream>(FileName, fmOpenRead | fmShareDenyWrite, kBufferSize);
}

}  // namespace

void BitmapLoadHeader(const std::string& FileName, TBitmapHeader& Header, TBitmapPalette& Palette) {
  auto stream = OpenBitmap(FileName);
  ReadHeaderFrom(*stream, Header, Palette);
}

// ---- Byte source

TBitmapByteSource::TBitmapByteSource(TStream& Stream) : FStream(Stream) {}

// Overwrites the buffer, so it may be called only when FPos has reached FCount. At the end of the
// stream both are 0 and the next read tries again.
bool TBitmapByteSource::Fill() {
  FPos = 0;
  FCount = static_cast<int>(FStream.Read(FBuffer, sizeof FBuffer));
  return FCount > 0;
}

// Drains the buffer before it touches the stream, which keeps the bytes in file order. A large
// request bypasses the buffer once that is empty, and a short result there is taken as the end of
// the stream.
int64_t TBitmapByteSource::Read(void* Dest, int64_t Count) {
  auto* out = static_cast<uint8_t*>(Dest);
  int64_t done = 0;
  while (done < Count) {
    if (FPos == FCount) {
      // Large reads go straight to the stream.
      if (Count - done >= static_cast<int64_t>(sizeof FBuffer)) {
        const int64_t n = FStream.Read(out + done, Count - done);
        done += n;
        break;
      }
      if (!Fill()) break;
    }
    const int64_t n = std::min<int64_t>(Count - done, FCount - FPos);
    std::memcpy(out + done, FBuffer + FPos, static_cast<size_t>(n));
    FPos += static_cast<int>(n);
    done += n;
  }
  return done;
}

void TBitmapByteSource::Skip(int64_t Count) {
  const int64_t inBuffer = std::min<int64_t>(Count, FCount - FPos);
  FPos += static_cast<int>(inBuffer);
  Count -= inBuffer;
  if (Count > 0) {
    // The stream already stands behind the buffered bytes, so only what is left of Count is added.
    // The target is held at the stream's size, and the used-up buffer makes the next read refill
    // from there.
    const int64_t pos = FStream.Position();
    FStream.Seek(std::min(pos + Count, FStream.Size()), soBeginning);
  }
}

// ---- Row readers

void ScanlineReadRaw(TBitmapByteSource& Stream, uint8_t* Dest, int SrcRowBytes, int DestBytes) {
  const int n = std::min(SrcRowBytes, DestBytes);
  if (Stream.Read(Dest, n) != n) throw EGraphicsError("ScanlineReadRaw: Unexpected end of file");
  // Leaves the source at the start of the next stored row even when the destination row is
  // shorter.
  if (SrcRowBytes > n) Stream.Skip(SrcRowBytes - n);
}

// Reads byte pairs: a nonzero count repeats the next byte, while a zero count makes the second
// byte a code, where 0 ends the row, 1 ends the picture and 3 or more announces that many literal
// bytes. Pixels past the row's end are consumed but not stored, so the next call starts behind
// this row's end code.
void ScanlineReadRLE8(TBitmapByteSource& Stream, uint8_t* Dest, int, int DestBytes) {
  std::memset(Dest, 0, static_cast<size_t>(DestBytes));
  // Nothing is read any more, so the remaining rows of the picture stay at index 0.
  if (Stream.EndOfPicture) return;
  int x = 0;
  uint8_t count, code;
  for (;;) {
    if (!Stream.ReadByte(count)) break;
    if (count != 0) {
      uint8_t value;
      if (!Stream.ReadByte(value)) break;
      const int n = std::min<int>(count, DestBytes - x);
      if (n > 0) {
        std::memset(Dest + x, value, static_cast<size_t>(n));
        x += n;
      }
      continue;
    }
    if (!Stream.ReadByte(code)) break;
    if (code == 0) return;
    if (code == 1) {
      Stream.EndOfPicture = true;
      return;
    }
    if (code == 2)
      throw EGraphicsError("ScanlineReadRLE8: unsupported RLE format. <RLE8 Delta> feature not implemented");
    // Literals are padded to an even byte count. With code 5 and room for 3, three bytes are
    // stored and 5 - 3 + 1 = 3 skipped, six in all.
    const int n = std::clamp<int>(DestBytes - x, 0, code);
    if (Stream.Read(Dest + x, n) != n) break;
    x += n;
    Stream.Skip(code - n + (code & 1));
  }
  // The file ended inside the picture: nothing more can be read.
  Stream.EndOfPicture = true;
}

namespace {
inline void PutNibble(uint8_t* dest, int x, uint8_t v) {
  // Even pixels sit in the high half of a byte: x = 5 is the low half of byte 2. The neighbour's
  // half is kept, and v must be at most 15.
  uint8_t& b = dest[x >> 1];
  b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}
}  // namespace

// Uses the same codes as the 8-bit reader, but counts are in pixels and a byte holds two of them.
void ScanlineReadRLE4(TBitmapByteSource& Stream, uint8_t* Dest, int, int DestBytes) {
  std::memset(Dest, 0, static_cast<size_t>(DestBytes));
  if (Stream.EndOfPicture) return;
  const int pixels = DestBytes * 2;
  int x = 0;
  uint8_t count, code;
  for (;;) {
    if (!Stream.ReadByte(count)) break;
    if (count != 0) {
      uint8_t value;
      if (!Stream.ReadByte(value)) break;
      const uint8_t nibbles[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 15)};
      // The two halves alternate, high first: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
      for (int i = 0; i < count && x < pixels; ++i, ++x) PutNibble(Dest, x, nibbles[i & 1]);
      continue;
    }
    if (!Stream.ReadByte(code)) break;
    if (code == 0) return;
    if (code == 1) {
      Stream.EndOfPicture = true;
      return;
    }
    if (code == 2) throw EGraphicsError("ScanlineReadRLE4: <RLE4 Delta> feature not implemented.");
    const int bytes = (code + 1) / 2;
    uint8_t value = 0;
    bool ended = false;
    // A new byte is fetched at each even pixel. Fetching goes on after the row is full, as the
    // clipped literals still take up bytes in the file.
    for (int i = 0; i < code; ++i) {
      if ((i & 1) == 0 && !Stream.ReadByte(value)) {
        ended = true;
        break;
      }
      if (x < pixels) PutNibble(Dest, x, (i & 1) ? (value & 15) : (value >> 4));
      ++x;
    }
    if (ended) break;
    // Code 5 takes 3 bytes, so one padding byte follows; code 4 takes 2 and has none.
    if (bytes & 1) Stream.Skip(1);
  }
  // Reached when the file ends inside the row; later calls then return cleared rows.
  Stream.EndOfPicture = true;
}

namespace {

using TRowReader = void (*)(TBitmapByteSource&, uint8_t*, int, int);
// Must stay in the order of the kinds returned by BitmapReadKind.
constexpr TRowReader kRowReaders[3] = {&ScanlineReadRaw, &ScanlineReadRLE4, &ScanlineReadRLE8};

void ReadRows(TRowReader reader, TBitmapByteSource& s, uint8_t* dest, int srcRowBytes, int count) {
  for (int i = 0; i < count; ++i) reader(s, dest + static_cast<size_t>(i) * srcRowBytes, srcRowBytes, srcRowBytes);
}

// Averages F rows of 32-bit pixels (at steps of rowBytes) over F x F
// blocks into width pixels of out. Alpha is averaged when withAlpha, else
// the result is opaque.
void AverageBlock(const uint8_t* band, int rowBytes, int factor, int width, bool withAlpha, uint32_t* out) {
  // The division drops the fraction: at factor 2, channel values 255, 255, 255 and 254 add up to
  // 1019 and give 254. Columns beyond width * factor are never visited, so a remainder at the
  // right edge is left out.
  const uint32_t div = static_cast<uint32_t>(factor * factor);
  for (int x = 0; x < width; ++x) {
    uint32_t a = 0, r = 0, g = 0, b = 0;
    for (int y = 0; y < factor; ++y) {
      const uint8_t* p = band + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * factor * 4;
      for (int k = 0; k < factor; ++k, p += 4) {
        b += p[0];
        g += p[1];
        r += p[2];
        a += p[3];
      }
    }
    const uint32_t alpha = withAlpha ? a / div : 0xFF;
    out[x] = (alpha << 24) | ((r / div) << 16) | ((g / div) << 8) | (b / div);
  }
}

// The same for factor 2, a pass of its own.
void AverageBlock2(const uint8_t* band, int rowBytes, int width, bool withAlpha, uint32_t* out) {
  const uint8_t* r0 = band;
  const uint8_t* r1 = band + rowBytes;
  for (int x = 0; x < width; ++x, r0 += 8, r1 += 8) {
    // Each step covers two 4-byte pixels of both rows. The shift divides by 4 and truncates just
    // as AverageBlock does.
    const uint32_t b = (r0[0] + r0[4] + r1[0] + r1[4]) >> 2;
    const uint32_t g = (r0[1] + r0[5] + r1[1] + r1[5]) >> 2;
    const uint32_t r = (r0[2] + r0[6] + r1[2] + r1[6]) >> 2;
    const uint32_t a = withAlpha ? (r0[3] + r0[7] + r1[3] + r1[7]) >> 2 : 0xFF;
    out[x] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

void BitmapLoadPixels(const std::string& FileName, const TBitmapHeader& Header, const TBitmapPalette& Palette,
                      void* Bits, const TScanlineDesc& DstDesc, int Factor, TBitmapLoadProgress OnProgress,
                      TObject* Sender) {
  if (Factor < 1) throw EGraphicsError("BitmapLoadPixels: Invalid reduction factor");
  // The header comes in as a parameter, so it is checked again before sizes are computed from it.
  CheckHeader(Header);
  auto stream = OpenBitmap(FileName);
  uint32_t masks[3];
  ReadMasks(*stream, Header, masks);
  const TScanlineDesc src = BitmapFileDesc(Header, BitmapFilePixelFmt(Header, masks));
  // Sizes divide with truncation: a 7 x 5 picture at Factor 2 needs a 3 x 2 destination. RowBytes
  // may be negative, but its magnitude must hold a whole row.
  if (DstDesc.Width != src.Width / Factor || DstDesc.Height != src.Height / Factor ||
      DstDesc.Format >= kPixelFmtCount ||
      std::abs(int64_t{DstDesc.RowBytes}) < PixelFmtBytes(DstDesc.Format, DstDesc.Width) ||
      (DstDesc.Height > 0 && !Bits))
    throw EGraphicsError("BitmapLoadPixels: The destination does not fit the picture");
  if (Header.bfOffBits > stream->Size()) throw EGraphicsError("BitmapLoadPixels: Invalid pixel data offset");
  // Has to come after ReadMasks, which moves the stream, and before the source starts to buffer
  // from the current position.
  stream->Seek(Header.bfOffBits, soBeginning);
  TBitmapByteSource source(*stream);
  const TRowReader reader = kRowReaders[BitmapReadKind(Header.biCompression)];

  const int rows = DstDesc.Height;
  // Rows stored top first fill the destination the other way round.
  const bool bottomUp = Header.biHeight > 0;
  // With Flip above 0, RowStep -16 and 3 rows of 16 bytes, a bottom-first file fills offsets 32,
  // 16, 0. A top-first file reverses both the start and the step and fills 0, 16, 32.
  const bool fromLast = (DstDesc.Flip > 0) == bottomUp;
  const int64_t step = bottomUp ? DstDesc.RowStep : -int64_t{DstDesc.RowStep};
  auto* dst = static_cast<uint8_t*>(Bits);
  if (fromLast && rows > 0) dst += static_cast<int64_t>(rows - 1) * DstDesc.RowBytes;
  float percent = 0;
  const float perRow = rows > 0 ? 100.0f / static_cast<float>(rows) : 0;
  if (OnProgress) OnProgress(Sender, 0);
  // Must run once after each destination row, as it is what moves dst. The percentage is a running
  // float sum and may end slightly off 100.
  auto rowDone = [&] {
    dst += step;
    percent += perRow;
    if (OnProgress) OnProgress(Sender, percent);
  };

  // With equal formats the reader writes straight into the destination, which drops file padding
  // that a tighter destination row has no room for.
  if (Factor == 1 && DstDesc.Format == src.Format) {
    for (int y = 0; y < rows; ++y) {
      reader(source, dst, src.RowBytes, std::abs(DstDesc.RowBytes));
      rowDone();
    }
    return;
  }
  if (Factor == 1) {
    // The reader needs room for the padded file row, so it decodes here and the conversion then
    // writes just Width pixels to the destination.
    std::vector<uint8_t> scratch(static_cast<size_t>(src.RowBytes));
    for (int y = 0; y < rows; ++y) {
      reader(source, scratch.data(), src.RowBytes, src.RowBytes);
      ConvertScanline(scratch.data(), dst, src.Width, &Palette, src.Format, DstDesc.Format);
      rowDone();
    }
    return;
  }

  // A factor larger than the width or height leaves no whole block, hence nothing to read.
  if (rows == 0 || DstDesc.Width == 0) return;
  // Holds the Factor file rows behind one destination row. Ten rows at Factor 4 make two
  // destination rows and leave two over: stored bottom first, these come first and are read and
  // overwritten; stored top first, they come last and stay unread.
  std::vector<uint8_t> band(static_cast<size_t>(Factor) * src.RowBytes);
  std::vector<uint8_t> work(static_cast<size_t>(src.Width) * Factor * 4);
  // The bottom rows that make no whole band.
  if (bottomUp)
    for (int i = 0; i < src.Height % Factor; ++i) reader(source, band.data(), src.RowBytes, src.RowBytes);
  const bool direct32 = src.Format == pfmtX8R8G8B8 || src.Format == pfmtA8R8G8B8;
  // A source format with alpha bits keeps them through the averaging; the others come out opaque.
  const TBitmapPixelFmt workFmt = PixelFmtInfo[src.Format].AlphaBits > 0 ? pfmtA8R8G8B8 : pfmtX8R8G8B8;
  const bool withAlpha = (direct32 ? src.Format : workFmt) == pfmtA8R8G8B8;
  const bool dst32 = DstDesc.Format == pfmtX8R8G8B8 || DstDesc.Format == pfmtA8R8G8B8;
  std::vector<uint32_t> averaged(static_cast<size_t>(DstDesc.Width));
  for (int y = 0; y < rows; ++y) {
    ReadRows(reader, source, band.data(), src.RowBytes, Factor);
    const uint8_t* block = band.data();
    int blockRowBytes = src.RowBytes;
    // Palette indices and packed 16-bit pixels cannot be averaged as bytes, so such rows are first
    // expanded to 32 bits.
    if (!direct32) {
      const int workRowBytes = src.Width * 4;
      for (int k = 0; k < Factor; ++k)
        ConvertScanline(band.data() + static_cast<size_t>(k) * src.RowBytes,
                        work.data() + static_cast<size_t>(k) * workRowBytes, src.Width, &Palette, src.Format, workFmt);
      block = work.data();
      blockRowBytes = workRowBytes;
    }
    if (Factor == 2)
      AverageBlock2(block, blockRowBytes, DstDesc.Width, withAlpha, averaged.data());
    else
      AverageBlock(block, blockRowBytes, Factor, DstDesc.Width, withAlpha, averaged.data());
    // The averaged pixels already have the 32-bit layout; other destination formats need one more
    // conversion.
    if (dst32)
      std::memcpy(dst, averaged.data(), averaged.size() * 4);
    else
      ConvertScanline(averaged.data(), dst, DstDesc.Width, nullptr, pfmtX8R8G8B8, DstDesc.Format);
    rowDone();
  }
}

namespace {

// Whether the file's pixel data can make the picture its header claims,
// checked before the picture is allocated: a 58-byte header may claim
// 64 Mpixel. Plain rows must all be there. Run-length data may end early
// (the rest is background), but each 2-byte code makes at most 255 pixels
// of a row and each row but the last ends with a 2-byte code, so a stream
// of B bytes holds at most B / 2 + 1 rows of 255 * B / 2 pixels.
void CheckPixelDataFits(const std::string& FileName, const TBitmapHeader& Header) {
  auto stream = OpenBitmap(FileName);
  const int64_t size = stream->Size();
  if (Header.bfOffBits > size) throw EGraphicsError("BitmapLoadPixels: Invalid pixel data offset");
  const int64_t bytes = size - Header.bfOffBits;
  const int64_t width = Header.biWidth, height = std::llabs(int64_t{Header.biHeight});
  if (Header.biCompression == BI_RLE8 || Header.biCompression == BI_RLE4) {
    // Eight bytes are 4 codes and allow a picture at most 1020 pixels wide and 5 rows high.
    const int64_t codes = bytes / 2;
    if (width > 255 * codes || height > codes + 1)
      throw EGraphicsError("LoadBitmapFile32: The run-length data cannot hold the picture size");
    return;
  }
  uint32_t masks[3];
  ReadMasks(*stream, Header, masks);
  const TScanlineDesc src = BitmapFileDesc(Header, BitmapFilePixelFmt(Header, masks));
  // Padding counts as well: a 3 x 2 picture at 24 bits needs 2 * 12 = 24 bytes after the offset.
  if (int64_t{src.RowBytes} * height > bytes) throw EGraphicsError("LoadBitmapFile32: Unexpected end of file");
}

}  // namespace

void LoadBitmapFile32(const std::string& FileName, TBitmap32& Bitmap, int Factor, TBitmapLoadProgress OnProgress,
                      TObject* Sender) {
  if (Factor < 1) throw EGraphicsError("LoadBitmapFile32: Invalid reduction factor");
  TBitmapHeader header;
  TBitmapPalette palette{};
  BitmapLoadHeader(FileName, header, palette);
  CheckPixelDataFits(FileName, header);
  const int height = static_cast<int>(std::llabs(int64_t{header.biHeight}));
  // Fires OnChange with the cleared picture, before the rows are in; the Changed call at the end
  // reports the finished one. If loading fails in between, the bitmap keeps its new size and
  // whatever rows were written.
  Bitmap.SetSize(header.biWidth / Factor, height / Factor);
  TScanlineDesc d;
  d.Format = pfmtA8R8G8B8;
  d.RowBytes = Bitmap.Width() * 4;
  d.Width = Bitmap.Width();
  d.Height = Bitmap.Height();
  // A positive Flip with a negative RowStep places the first row of a bottom-first file in the
  // last bitmap row and works upwards, which gives the top-first order of TBitmap32.
  d.Flip = d.RowBytes;
  d.RowStep = -d.RowBytes;
  BitmapLoadPixels(FileName, header, palette, Bitmap.Bits(), d, Factor, OnProgress, Sender);
  Bitmap.Changed();
}
