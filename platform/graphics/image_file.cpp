/*
 * Turns BMP, TGA, PNG, JPEG and DDS data into 32-bit ARGB pixels with rows from the top, and
 * writes such pixels back as BMP, TGA, PNG or JPEG. LoadImageFile reads a file into memory and
 * passes it to DecodeImage, which picks a decoder by the leading bytes and empties the image again
 * when decoding fails. A decoder checks the header and the size limits, fills in Info and then
 * makes the pixels unless just the info is wanted. ConvertFromARGB and ConvertToARGB translate
 * pixel arrays to and from texture formats, DXTn blocks included, and the DDS decoder relies on
 * the latter. Nothing is kept between calls.
 */
#include "platform/graphics/image_file.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// ---------------------------------------------------------------- formats

bool IsSupportedTextureFormat(D3DFORMAT f) {
  // D3DFMT_R8G8B8 answers false although the decoders report it for 24-bit files, so the format in
  // an image's Info is not automatically one a texture can have.
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
  }
}

// For DXTn this is the size of a row of 4x4 blocks, not of a row of pixels: a DXT1 width of 5
// rounds up to 2 blocks of 8 bytes, 16 in all. Other formats get tightly packed rows without
// padding.
uint32_t FormatPitch(D3DFORMAT f, uint32_t width) {
  if (IsCompressedFormat(f)) return ((width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
  return width * (GetFormatBitCount(f) / 8);
}

// Partial blocks count as whole ones in height too, so a 1x1 DXT5 level still takes 16 bytes.
uint32_t FormatImageSize(D3DFORMAT f, uint32_t width, uint32_t height) {
  if (IsCompressedFormat(f)) return FormatPitch(f, width) * ((height + 3) / 4);
  return FormatPitch(f, width) * height;
}

namespace {

inline uint32_t Expand(uint32_t v, uint32_t bits) {
  // Replicates the high bits so that the largest code gives 255.
  v <<= (8 - bits);
  // One copy of the high bits fills the gap for widths of 4 bits and more. With 5 bits, 31 becomes
  // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. Narrower channels need Widen, which repeats the
  // pattern as often as necessary.
  return v | (v >> bits);
}

inline uint32_t Channel(D3DCOLOR c, int shift) { return (c >> shift) & 0xFF; }

// Drops the low bits without rounding, and drops alpha.
uint16_t Pack565(D3DCOLOR c) {
  return uint16_t(((Channel(c, 16) >> 3) << 11) | ((Channel(c, 8) >> 2) << 5) | (Channel(c, 0) >> 3));
}

D3DCOLOR Unpack565(uint16_t v) {
  return 0xFF000000u | (Expand((v >> 11) & 31, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) | Expand(v & 31, 5);
}

// --- DXT blocks

void DecodeColorBlock(const uint8_t* b, D3DCOLOR out[16], bool dxt1) {
  // The end points are stored low byte first. Their order as 16-bit numbers is part of the data,
  // since it selects the DXT1 mode below.
  uint16_t c0 = uint16_t(b[0] | (b[1] << 8)), c1 = uint16_t(b[2] | (b[3] << 8));
  D3DCOLOR p[4];
  p[0] = Unpack565(c0);
  p[1] = Unpack565(c1);
  auto mix = [](D3DCOLOR a, D3DCOLOR c, int wa, int wc, int d) {
    D3DCOLOR r = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) r |= ((Channel(a, s) * wa + Channel(c, s) * wc) / d) << s;
    return r;
  };
  // Four-colour mode: two blends at one and two thirds, so end point channels of 255 and 0 give
  // 170 and 85. The colour half of DXT2 to DXT5 uses this mode whatever the order of c0 and c1.
  if (c0 > c1 || !dxt1) {
    p[2] = mix(p[0], p[1], 2, 1, 3);
    p[3] = mix(p[0], p[1], 1, 2, 3);
  } else {
    // Three-colour mode of DXT1: entry 2 is the midpoint and entry 3 is black with alpha 0, the
    // one source of transparency in a DXT1 block.
    p[2] = mix(p[0], p[1], 1, 1, 2);
    p[3] = 0;
  }
  // Two bits per pixel, with pixel 0 (top left) in the lowest bits and pixels following row by
  // row.
  uint32_t bits = uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
  for (int i = 0; i < 16; ++i) out[i] = p[(bits >> (2 * i)) & 3];
}

void DecodeDxtBlock(D3DFORMAT f, const uint8_t* b, D3DCOLOR out[16]) {
  if (f == D3DFMT_DXT1) {
    DecodeColorBlock(b, out, true);
    return;
  }
  // DXT2 to DXT5 blocks are 16 bytes: 8 of alpha, then 8 laid out like a DXT1 colour block. The
  // colours are decoded first with alpha 255, which the code below replaces.
  DecodeColorBlock(b + 8, out, false);
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Explicit alpha packs two pixels in a byte, the even pixel in the low four bits.
      uint32_t a = (b[i / 2] >> (4 * (i % 2))) & 15;
      out[i] = (out[i] & 0xFFFFFF) | (Expand(a, 4) << 24);
    }
  } else {
    uint32_t a[8];
    a[0] = b[0];
    a[1] = b[1];
    // The order of the two alpha end points selects the mode. With a[0] larger, six values lie
    // between them: 255 and 0 give 218 for entry 2 down to 36 for entry 7. Otherwise four values
    // lie between and the last two entries are the fixed 0 and 255.
    if (a[0] > a[1]) {
      for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
    } else {
      for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
      a[6] = 0;
      a[7] = 255;
    }
    // The sixteen 3-bit indices cross byte borders, so the six bytes are joined into one 48-bit
    // number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFF) | (a[(bits >> (3 * i)) & 7] << 24);
  }
}

// Encodes a 4x4 block with the two colours of the block farthest apart as
// its end points, so that a block of two colours keeps both whatever their
// brightness. Good enough for content converted on the fly (mip levels,
// images drawn into a DXTn texture); files carry their own blocks.
void EncodeDxtBlock(D3DFORMAT f, const D3DCOLOR in[16], uint8_t* b) {
  // Squared distance over red, green and blue. Alpha is left out because it is coded separately
  // or, in DXT1, as a yes or no per pixel.
  auto distance = [](D3DCOLOR p, D3DCOLOR q) {
    uint32_t d = 0;
    for (int s = 0; s < 24; s += 8) {
      const int e = int(Channel(p, s)) - int(Channel(q, s));
      d += uint32_t(e * e);
    }
    return d;
  };
  // A block of a single colour never beats a distance of 0, so both end points stay at pixel 0 and
  // c0 equals c1.
  int lo = 0, hi = 0;
  uint32_t farthest = 0;
  for (int i = 0; i < 16; ++i)
    for (int j = i + 1; j < 16; ++j)
      if (const uint32_t d = distance(in[i], in[j]); d > farthest) farthest = d, lo = i, hi = j;
  uint16_t c0 = Pack565(in[hi]), c1 = Pack565(in[lo]);
  uint8_t* cb = f == D3DFMT_DXT1 ? b : b + 8;
  // One pixel with alpha below 128 puts the whole DXT1 block into the three-colour mode, where
  // index 3 can stand for transparent.
  bool punch = false;
  if (f == D3DFMT_DXT1)
    for (int i = 0; i < 16; ++i) punch |= Channel(in[i], 24) < 128;
  // The order of the end points is the mode switch that DecodeColorBlock reads: c0 <= c1 for a
  // block with transparent pixels, c0 >= c1 for an opaque one. Swapping is harmless here because
  // the indices are chosen afterwards.
  if (punch && c0 > c1) std::swap(c0, c1);
  if (!punch && c0 < c1) std::swap(c0, c1);
  cb[0] = uint8_t(c0);
  cb[1] = uint8_t(c0 >> 8);
  cb[2] = uint8_t(c1);
  cb[3] = uint8_t(c1 >> 8);
  // Index 3 is transparent black in the three-colour mode (c0 <= c1).
  const bool threeColor = f == D3DFMT_DXT1 && c0 <= c1;
  D3DCOLOR pal[4];
  {
    // Decoding a small block whose first four pixels use entries 0 to 3 yields the palette. This
    // way the encoder measures against the very colours, rounding included, that DecodeColorBlock
    // will produce.
    uint8_t tmp[8] = {cb[0], cb[1], cb[2], cb[3], 0xE4, 0, 0, 0};  // indices 0,1,2,3
    D3DCOLOR out[16];
    DecodeColorBlock(tmp, out, f == D3DFMT_DXT1);
    for (int i = 0; i < 4; ++i) pal[i] = out[i];
  }
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    uint32_t bestD = 0xFFFFFFFF;
    for (int k = 0; k < 4; ++k) {
      // Also matters for an opaque DXT1 block whose end points are equal: it counts as
      // three-colour, and a dark pixel matched to entry 3 would turn transparent.
      if (threeColor && k == 3) continue;
      uint32_t d = 0;
      for (int s = 0; s < 24; s += 8) {
        int e = int(Channel(in[i], s)) - int(Channel(pal[k], s));
        d += uint32_t(e * e);
      }
      if (d < bestD) bestD = d, best = k;
    }
    // Overrides the nearest colour; punch guarantees the three-colour mode, so index 3 decodes to
    // alpha 0.
    if (punch && Channel(in[i], 24) < 128) best = 3;
    bits |= uint32_t(best) << (2 * i);
  }
  cb[4] = uint8_t(bits);
  cb[5] = uint8_t(bits >> 8);
  cb[6] = uint8_t(bits >> 16);
  cb[7] = uint8_t(bits >> 24);
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    // Keeps the top four bits of alpha, even pixel in the low half, as DecodeDxtBlock reads them.
    for (int i = 0; i < 8; ++i)
      b[i] = uint8_t((Channel(in[2 * i], 24) >> 4) | ((Channel(in[2 * i + 1], 24) >> 4) << 4));
  } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
    // Starting from the opposite extremes makes a0 the largest and a1 the smallest alpha of the
    // block.
    uint32_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
      a0 = std::max(a0, Channel(in[i], 24));
      a1 = std::min(a1, Channel(in[i], 24));
    }
    // Equal end points would select the mode with four blends, while the table below assumes six.
    // Moving them one apart keeps a0 > a1 and the original value exact: 255 gives 255 and 254, 0
    // gives 1 and 0.
    if (a0 == a1) a1 = a0 > 0 ? a0 - 1 : 0, a0 = a0 > 0 ? a0 : 1;
    b[0] = uint8_t(a0);
    b[1] = uint8_t(a1);
    uint32_t a[8] = {a0, a1};
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    uint64_t abits = 0;
    for (int i = 0; i < 16; ++i) {
      int best = 0;
      int bestD = 1 << 30;
      for (int k = 0; k < 8; ++k) {
        int d = std::abs(int(Channel(in[i], 24)) - int(a[k]));
        if (d < bestD) bestD = d, best = k;
      }
      abits |= uint64_t(best) << (3 * i);
    }
    for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(abits >> (8 * i));
  }
}

}  // namespace

// The source is w pixels per row without gaps; pitch is the distance in bytes between destination
// rows, or between rows of blocks for DXTn. A format without a case below leaves the destination
// untouched.
void ConvertFromARGB(const D3DCOLOR* src, uint32_t w, uint32_t h, D3DFORMAT f, uint8_t* dst, uint32_t pitch) {
  if (IsCompressedFormat(f)) {
    const uint32_t block = f == D3DFMT_DXT1 ? 8 : 16;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
      for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
        D3DCOLOR in[16];
        for (uint32_t i = 0; i < 16; ++i) {
          // Blocks that hang over the right or bottom edge repeat the last column or row. With w =
          // 5 the second block reads column 4 four times, so no foreign colour sways the choice of
          // end points.
          uint32_t x = std::min(bx * 4 + i % 4, w - 1), y = std::min(by * 4 + i / 4, h - 1);
          in[i] = src[size_t(y) * w + x];
        }
        EncodeDxtBlock(f, in, dst + size_t(by) * pitch + size_t(bx) * block);
      }
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = dst + size_t(y) * pitch;
    const D3DCOLOR* s = src + size_t(y) * w;
    if (f == D3DFMT_A8R8G8B8) {
      // On a little-endian machine an ARGB value already lies in memory as the format's blue,
      // green, red, alpha bytes.
      std::memcpy(row, s, size_t(w) * 4);
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      D3DCOLOR c = s[x];
      uint32_t a = Channel(c, 24), r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      uint16_t v16 = 0;
      switch (f) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
          std::memcpy(row + 4 * x, &c, 4);
          // The unused byte is written as 255, so memory read as if it had alpha is opaque. The
          // 16-bit formats with unused bits set them to ones likewise.
          if (f == D3DFMT_X8R8G8B8) row[4 * x + 3] = 0xFF;
          continue;
        case D3DFMT_R5G6B5: v16 = Pack565(c); break;
        case D3DFMT_X1R5G5B5: v16 = uint16_t(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
        case D3DFMT_A1R5G5B5: v16 = uint16_t(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); break;
        case D3DFMT_A4R4G4B4: v16 = uint16_t(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
        case D3DFMT_X4R4G4B4: v16 = uint16_t(0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)); break;
        case D3DFMT_A8: row[x] = uint8_t(a); continue;
        // The weights for red, green and blue add up to 256, so grey stays as it is: white gives
        // (255 * 256 + 128) >> 8 = 255. The 128 rounds to nearest.
        case D3DFMT_L8: row[x] = uint8_t((r * 77 + g * 150 + b * 29 + 128) >> 8); continue;
        case D3DFMT_A8L8: v16 = uint16_t((a << 8) | ((r * 77 + g * 150 + b * 29 + 128) >> 8)); break;
        default: return;
      }
      std::memcpy(row + 2 * x, &v16, 2);
    }
  }
}

// The reverse of ConvertFromARGB, with the same meaning of pitch; dst must hold w * h pixels.
// Formats without an alpha channel come out opaque, and an unknown format gives zero pixels.
void ConvertToARGB(const uint8_t* src, uint32_t pitch, D3DFORMAT f, uint32_t w, uint32_t h, D3DCOLOR* dst) {
  if (IsCompressedFormat(f)) {
    const uint32_t block = f == D3DFMT_DXT1 ? 8 : 16;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
      for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
        D3DCOLOR out[16];
        DecodeDxtBlock(f, src + size_t(by) * pitch + size_t(bx) * block, out);
        for (uint32_t i = 0; i < 16; ++i) {
          uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // A block decodes to 16 pixels even where the image ends inside it; those beyond the
          // edge are dropped.
          if (x < w && y < h) dst[size_t(y) * w + x] = out[i];
        }
      }
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = src + size_t(y) * pitch;
    D3DCOLOR* d = dst + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      uint16_t v = 0;
      // Copied with memcpy because a row may start at an odd address.
      if (GetFormatBitCount(f) == 16) std::memcpy(&v, row + 2 * x, 2);
      switch (f) {
        case D3DFMT_A8R8G8B8: std::memcpy(&d[x], row + 4 * x, 4); break;
        case D3DFMT_X8R8G8B8:
          std::memcpy(&d[x], row + 4 * x, 4);
          d[x] |= 0xFF000000u;
          break;
        case D3DFMT_R5G6B5: d[x] = Unpack565(v); break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
          d[x] = ((f == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0) | (Expand((v >> 10) & 31, 5) << 16) |
                 (Expand((v >> 5) & 31, 5) << 8) | Expand(v & 31, 5);
          break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          // Multiplying a four-bit value by 17 repeats its digit: 0xA becomes 0xAA and 15 becomes
          // 255.
          d[x] = ((f == D3DFMT_X4R4G4B4 ? 15u : uint32_t(v >> 12)) * 17u << 24) | (((v >> 8) & 15u) * 17u << 16) |
                 (((v >> 4) & 15u) * 17u << 8) | ((v & 15u) * 17u);
          break;
        // The format has no colour, so the pixel is black with the stored alpha.
        case D3DFMT_A8: d[x] = uint32_t(row[x]) << 24; break;
        case D3DFMT_L8: d[x] = 0xFF000000u | row[x] * 0x010101u; break;
        case D3DFMT_A8L8: d[x] = (uint32_t(v >> 8) << 24) | (v & 0xFFu) * 0x010101u; break;
        default: d[x] = 0; break;
      }
    }
  }
}

// ---------------------------------------------------------------- decoding

namespace {

// Bounds-checked little-endian reader.
struct TReader {
  const uint8_t* Data;
  size_t Size;
  // Compares n with what is left after pos instead of adding the two, so huge values from a
  // damaged header cannot wrap around and pass.
  bool Has(size_t pos, size_t n) const { return pos <= Size && n <= Size - pos; }
  // The U8, U16 and U32 readers do no checking themselves; call Has for the range first.
  uint32_t U8(size_t p) const { return Data[p]; }
  uint32_t U16(size_t p) const { return uint32_t(Data[p]) | (uint32_t(Data[p + 1]) << 8); }
  uint32_t U32(size_t p) const { return U16(p) | (U16(p + 2) << 16); }
};

// Images larger than this are refused as damaged: 16384 pixels a side and
// 64 Mpixel (256 MB decoded) in all. Every decoder checks its header
// against them, and the data it needs against the bytes given, before it
// allocates the pixels.
constexpr uint32_t MaxSide = 16384;
constexpr uint64_t MaxPixels = 64ull << 20;

// Taking 64-bit arguments and testing the sides first keeps the product from overflowing. 16384 x
// 4096 is exactly the limit and passes; one more row fails.
bool SizeAllowed(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= MaxSide && h <= MaxSide && w * h <= MaxPixels; }

// Widens a channel of `bits` bits (1..8) to 8 by repeating its bit pattern,
// so that 0 stays 0 and the largest code gives 255 for every width.
inline uint32_t Widen(uint32_t v, uint32_t bits) {
  // For 3 bits and the value 5, the pattern 101 repeats to 101101101, nine bits, and dropping the
  // surplus one leaves 10110110 = 182. A width of 0 would loop forever, so callers rule out empty
  // masks.
  uint32_t out = 0, filled = 0;
  while (filled < 8) {
    out = (out << bits) | v;
    filled += bits;
  }
  return out >> (filled - 8);
}

// The format recorded here describes the file. It says nothing about Pixels, which hold ARGB
// whatever the file had.
void SetInfo(TGfxImage& img, uint32_t w, uint32_t h, D3DFORMAT f, uint32_t fileFormat, uint32_t levels = 1) {
  img.Width = w;
  img.Height = h;
  img.Info = D3DXIMAGE_INFO{w, h, 1, levels, f, D3DRTYPE_TEXTURE, fileFormat};
}

// Walks a run-length BMP stream (RLE8 when rle8, else RLE4) from byte p,
// calling put(x, yFromFileStart, paletteIndex) for every pixel it codes.
// False when the data ends before the end-of-bitmap mark.
template <class TPut>
bool WalkBmpRle(const TReader& r, size_t p, bool rle8, uint32_t h, TPut&& put) {
  // The cursor x is not checked against the image width, because the width is not known here; put
  // has to ignore pixels beyond the right edge.
  uint32_t x = 0, y = 0;
  while (r.Has(p, 2)) {
    // A stream that has filled the last row is accepted even without an end mark.
    if (y >= h) return true;
    const uint32_t n = r.U8(p), v = r.U8(p + 1);
    p += 2;
    if (n > 0) {
      // An RLE4 run alternates between the two halves of its byte: a count of 5 with 0x12 gives 1,
      // 2, 1, 2, 1.
      for (uint32_t i = 0; i < n; ++i) put(x++, y, rle8 ? v : ((i & 1) ? (v & 15) : (v >> 4)));
    } else if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      if (!r.Has(p, 2)) return false;
      // A jump moves the cursor right and on by rows without calling put, so the skipped pixels
      // keep what the caller filled in before.
      x += r.U8(p), y += r.U8(p + 1);
      p += 2;
    } else {
      // Literal pixels: v of them follow, and the stream pads them to an even number of bytes.
      // Five RLE4 pixels take 3 bytes and p moves by 4.
      const size_t bytes = rle8 ? v : (v + 1) / 2;
      if (!r.Has(p, bytes)) return false;
      for (uint32_t i = 0; i < v; ++i) {
        const uint32_t b = r.U8(p + (rle8 ? i : i / 2));
        put(x++, y, rle8 ? b : ((i & 1) ? (b & 15) : (b >> 4)));
      }
      p += (bytes + 1) & ~size_t(1);
    }
  }
  return y >= h;
}

HRESULT DecodeBmp(const TReader& r, TGfxImage& img, bool infoOnly) {
  if (!r.Has(0, 54)) return D3DXERR_INVALIDDATA;
  const uint32_t dataOffset = r.U32(10), hdr = r.U32(14);
  // The smallest file is a 14-byte file header and a 40-byte info header, 54 bytes in all. Longer
  // info headers are accepted when they are really there.
  if (hdr < 40 || !r.Has(14, hdr)) return D3DXERR_INVALIDDATA;
  const int32_t w = int32_t(r.U32(18)), hRaw = int32_t(r.U32(22));
  const uint32_t bpp = r.U16(28), compression = r.U32(30);
  uint32_t colors = r.U32(46);
  // A negative height means rows from the top. INT32_MIN has no positive counterpart, so it is
  // refused before the sign is changed.
  if (w <= 0 || hRaw == 0 || hRaw == INT32_MIN) return D3DXERR_INVALIDDATA;
  const bool topDown = hRaw < 0;
  const uint32_t h = uint32_t(topDown ? -hRaw : hRaw);
  if (!SizeAllowed(uint32_t(w), h)) return D3DXERR_INVALIDDATA;
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) return D3DXERR_INVALIDDATA;
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  bool hasAlpha = false;
  if (compression == 3) {  // bit fields
    // The three colour masks start at byte 54, either inside a header of 52 bytes or more or
    // directly after a 40-byte one. An alpha mask at 66 exists just in headers of at least 56
    // bytes.
    size_t mp = hdr >= 52 ? 54 : 14 + hdr;
    if (!r.Has(mp, 12)) return D3DXERR_INVALIDDATA;
    masks[0] = r.U32(mp), masks[1] = r.U32(mp + 4), masks[2] = r.U32(mp + 8);
    if (hdr >= 56 && r.Has(66, 4)) masks[3] = r.U32(66);
  } else if (bpp == 32 && hdr >= 56 && r.Has(66, 4) && compression == 0) {
    masks[3] = 0;  // BI_RGB: the fourth byte is unused
  }
  if (bpp == 32 && compression == 0) masks[3] = 0;
  if (compression != 0 && compression != 3 && !(compression == 1 && bpp == 8) && !(compression == 2 && bpp == 4))
    return D3DXERR_INVALIDDATA;
  // A 32-bit file whose fourth bytes are not all zero carries alpha, as
  // the image tools that wrote the engine's files expect.
  std::vector<D3DCOLOR> palette;
  if (bpp <= 8) {
    // A count of 0 means a full palette, and larger counts are cut to what the pixel size can
    // address: 256 for 8 bits.
    if (colors == 0 || colors > (1u << bpp)) colors = 1u << bpp;
    size_t pp = 14 + hdr;
    if (!r.Has(pp, size_t(colors) * 4)) return D3DXERR_INVALIDDATA;
    for (uint32_t i = 0; i < colors; ++i) palette.push_back(0xFF000000u | (r.U32(pp + 4 * i) & 0xFFFFFF));
  }
  D3DFORMAT fmt = bpp == 24 ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8;
  if (bpp == 16) fmt = masks[1] == 0x07E0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
  // The data must be all there before the pixels are allocated: rows of
  // an uncompressed image, a run-length stream that reaches its end.
  if (compression == 1 || compression == 2) {
    // A dry run whose put does nothing checks that the stream is complete, so a truncated file
    // costs no pixel memory.
    if (!WalkBmpRle(r, dataOffset, compression == 1, h, [](uint32_t, uint32_t, uint32_t) {}))
      return D3DXERR_INVALIDDATA;
  } else if (!r.Has(dataOffset, ((size_t(w) * bpp + 31) / 32) * 4 * h)) {
    return D3DXERR_INVALIDDATA;
  }
  // A 32-bit file is decoded even for infoOnly, because whether its format has alpha may depend on
  // the fourth byte of the pixels. Those pixels are thrown away at the end.
  if (!infoOnly || bpp == 32) {
    // Opaque black is what remains wherever a run-length stream skips pixels.
    img.Pixels.assign(size_t(w) * h, 0xFF000000u);
    auto put = [&](uint32_t x, uint32_t yFile, D3DCOLOR c) {
      // Drops pixels a run-length stream places past the right edge or below the last row.
      if (x >= uint32_t(w) || yFile >= h) return;
      uint32_t y = topDown ? yFile : h - 1 - yFile;
      img.Pixels[size_t(y) * w + x] = c;
    };
    // An index beyond a short palette gives opaque black.
    auto pal = [&](uint32_t i) { return i < palette.size() ? palette[i] : 0xFF000000u; };
    if (compression == 1 || compression == 2) {
      WalkBmpRle(r, dataOffset, compression == 1, h, [&](uint32_t x, uint32_t y, uint32_t i) { put(x, y, pal(i)); });
    } else {
      // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and occupy
      // 16.
      const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
      auto fromMask = [](uint32_t v, uint32_t m) -> uint32_t {
        // Shifts the masked bits down and scales them to 8. Mask 0x07E0 gives shift 5 and 6 bits,
        // which Widen stretches; a 10-bit mask loses its two lowest bits. A zero mask must leave
        // first, as it has no lowest set bit to find.
        if (!m) return 0;
        int shift = __builtin_ctz(m);
        uint32_t bits = uint32_t(__builtin_popcount(m));
        uint32_t x = (v & m) >> shift;
        return bits >= 8 ? (x >> (bits - 8)) : Widen(x, bits);
      };
      uint32_t alphaSeen = 0;
      for (uint32_t yf = 0; yf < h; ++yf) {
        const size_t row = dataOffset + yf * stride;
        for (uint32_t x = 0; x < uint32_t(w); ++x) {
          D3DCOLOR c;
          switch (bpp) {
            case 1: c = pal((r.U8(row + x / 8) >> (7 - x % 8)) & 1); break;
            case 4: c = pal((r.U8(row + x / 2) >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: c = pal(r.U8(row + x)); break;
            case 24: c = 0xFF000000u | r.U8(row + 3 * x) | (r.U8(row + 3 * x + 1) << 8) | (r.U8(row + 3 * x + 2) << 16); break;
            default: {
              uint32_t v = bpp == 16 ? r.U16(row + 2 * x) : r.U32(row + 4 * x);
              // Without an alpha mask the fourth byte of a 32-bit pixel is taken as alpha for now,
              // and alphaSeen collects whether it was ever nonzero.
              uint32_t a = masks[3] ? fromMask(v, masks[3]) : (bpp == 32 ? (v >> 24) : 255);
              alphaSeen |= bpp == 32 && !masks[3] ? (v >> 24) : 0;
              c = (a << 24) | (fromMask(v, masks[0]) << 16) | (fromMask(v, masks[1]) << 8) | fromMask(v, masks[2]);
              break;
            }
          }
          put(x, yf, c);
        }
      }
      if (bpp == 32 && !masks[3]) {
        hasAlpha = alphaSeen != 0;
        // All fourth bytes were zero, so they were padding and not alpha; without this the image
        // would be fully transparent.
        if (!hasAlpha)
          for (D3DCOLOR& c : img.Pixels) c |= 0xFF000000u;
      }
      if (masks[3]) hasAlpha = true;
    }
  }
  if (hasAlpha) fmt = D3DFMT_A8R8G8B8;
  SetInfo(img, uint32_t(w), h, fmt, D3DXIFF_BMP);
  if (infoOnly) img.Pixels.clear();
  return D3D_OK;
}

HRESULT DecodeTga(const TReader& r, TGfxImage& img, bool infoOnly) {
  if (!r.Has(0, 18)) return D3DXERR_INVALIDDATA;
  const uint32_t idLen = r.U8(0), cmapType = r.U8(1), type = r.U8(2);
  const uint32_t cmapFirst = r.U16(3), cmapLen = r.U16(5), cmapBits = r.U8(7);
  const uint32_t w = r.U16(12), h = r.U16(14), bpp = r.U8(16), desc = r.U8(17);
  // Types 9, 10 and 11 are the run-length forms of 1 (colour map), 2 (true colour) and 3 (grey).
  const bool rle = type >= 9;
  const uint32_t base = rle ? type - 8 : type;
  // The format has no signature, so the header itself must be one: a
  // known image type, a colour map exactly when the type has one, a pixel
  // size of the type, alpha bits that fit it and the reserved bits clear.
  // Anything else is not a TGA file.
  if (!(base == 1 || base == 2 || base == 3) || cmapType != (base == 1 ? 1u : 0u))
    return D3DXERR_INVALIDDATA;
  if (base == 2 && !(bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32)) return D3DXERR_INVALIDDATA;
  if ((base == 1 || base == 3) && bpp != 8) return D3DXERR_INVALIDDATA;
  const uint32_t alphaBits = desc & 15;
  // Up to 8 alpha bits for colour-mapped or 32-bit images, 1 for 16-bit ones and none for the
  // rest.
  if ((desc & 0xC0) != 0 || alphaBits > (base == 1 || bpp == 32 ? 8u : bpp == 16 ? 1u : 0u)) return D3DXERR_INVALIDDATA;
  if (cmapType == 1 && !(cmapBits == 15 || cmapBits == 16 || cmapBits == 24 || cmapBits == 32))
    return D3DXERR_INVALIDDATA;
  if (!SizeAllowed(w, h)) return D3DXERR_INVALIDDATA;
  D3DFORMAT fmt = base == 3 ? D3DFMT_L8
                  : bpp == 32 ? (alphaBits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8)
                  : bpp == 24 ? D3DFMT_R8G8B8
                  : bpp == 16 && alphaBits ? D3DFMT_A1R5G5B5
                  : base == 1 ? D3DFMT_X8R8G8B8
                              : D3DFMT_X1R5G5B5;
  // The pixels follow the optional id text and the colour map; p is moved past the map once that
  // is read.
  size_t p = 18 + idLen;
  std::vector<D3DCOLOR> palette;
  auto readColor = [&](size_t q, uint32_t bits) -> D3DCOLOR {
    switch (bits) {
      case 8: return 0xFF000000u | r.U8(q) * 0x010101u;
      case 15:
      case 16: {
        uint32_t v = r.U16(q);
        // The top bit of a 16-bit pixel is alpha just when the header declares alpha bits;
        // otherwise it is ignored and the pixel is opaque.
        uint32_t a = bits == 16 && alphaBits ? ((v & 0x8000) ? 255u : 0u) : 255u;
        return (a << 24) | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) | Expand(v & 31, 5);
      }
      case 24: return 0xFF000000u | r.U8(q) | (r.U8(q + 1) << 8) | (r.U8(q + 2) << 16);
      default: {
        uint32_t v = r.U32(q);
        return alphaBits ? v : (v | 0xFF000000u);
      }
    }
  };
  if (cmapType == 1) {
    // Rounded up to whole bytes, so a 15-bit entry takes 2.
    const uint32_t eb = (cmapBits + 7) / 8;
    if (!r.Has(p, size_t(cmapLen) * eb) || !(cmapBits == 15 || cmapBits == 16 || cmapBits == 24 || cmapBits == 32))
      return D3DXERR_INVALIDDATA;
    for (uint32_t i = 0; i < cmapLen; ++i) palette.push_back(readColor(p + i * eb, cmapBits));
    p += size_t(cmapLen) * eb;
  }
  const uint32_t pb = (bpp + 7) / 8;
  // Before allocating: the pixels of an uncompressed image must all be
  // there, and a run-length stream (at most 128 pixels a packet of 1 + pb
  // bytes) must be long enough to code them all.
  const uint64_t pixels = uint64_t(w) * h;
  const uint64_t have = r.Size > p ? r.Size - p : 0;
  // Example for 24-bit run-length data: 640 x 480 pixels need at least 2400 packets of 4 bytes, so
  // fewer than 9600 bytes are refused at once. Passing this test does not prove the stream
  // complete; the packet loop still checks as it reads.
  if (!rle ? have < pixels * pb : have * 128 < pixels * (1 + pb)) return D3DXERR_INVALIDDATA;
  SetInfo(img, w, h, fmt, D3DXIFF_TGA);
  if (infoOnly) return D3D_OK;
  std::vector<D3DCOLOR> px(size_t(w) * h);
  auto pixelAt = [&](size_t q) -> D3DCOLOR {
    if (base == 1) {
      uint32_t i = r.U8(q);
      // The map may start at an index other than 0: with cmapFirst 16, index 20 is palette entry
      // 4. Indices outside the map give opaque black.
      return i >= cmapFirst && i - cmapFirst < palette.size() ? palette[i - cmapFirst] : 0xFF000000u;
    }
    return readColor(q, base == 3 ? 8 : bpp);
  };
  size_t n = 0;
  const size_t total = px.size();
  if (!rle) {
    if (!r.Has(p, total * pb)) return D3DXERR_INVALIDDATA;
    for (; n < total; ++n) px[n] = pixelAt(p + n * pb);
  } else {
    while (n < total) {
      if (!r.Has(p, 1)) return D3DXERR_INVALIDDATA;
      uint32_t c = r.U8(p++);
      // The low seven bits hold the count less one and the top bit marks a repeated pixel: 0x83 is
      // one pixel used four times, 0x03 is four separate pixels.
      uint32_t count = (c & 0x7F) + 1;
      if (c & 0x80) {
        if (!r.Has(p, pb)) return D3DXERR_INVALIDDATA;
        D3DCOLOR v = pixelAt(p);
        p += pb;
        // The second condition cuts off a packet that codes more pixels than the image has left.
        for (uint32_t i = 0; i < count && n < total; ++i) px[n++] = v;
      } else {
        if (!r.Has(p, size_t(count) * pb)) return D3DXERR_INVALIDDATA;
        for (uint32_t i = 0; i < count && n < total; ++i) px[n++] = pixelAt(p + i * pb);
        p += size_t(count) * pb;
      }
    }
  }
  // px is in file order, which by default starts at the bottom left. The copy below turns it into
  // rows from the top, left to right.
  const bool topDown = desc & 0x20, rightToLeft = desc & 0x10;
  img.Pixels.assign(total, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sx = rightToLeft ? w - 1 - x : x, sy = topDown ? y : h - 1 - y;
      img.Pixels[size_t(y) * w + x] = px[size_t(sy) * w + sx];
    }
  return D3D_OK;
}

// Read position over the file's bytes for libpng. Pos stays at or below Size, which PngRead needs
// for its subtraction.
struct TPngSource {
  const uint8_t* Data;
  size_t Size, Pos;
};

// libpng requires its error handler not to return, so this jumps to the setjmp in DecodePng.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<TPngSource*>(png_get_io_ptr(png));
  if (n > s->Size - s->Pos) png_error(png, "truncated");
  std::memcpy(out, s->Data + s->Pos, n);
  s->Pos += n;
}

HRESULT DecodePng(const TReader& r, TGfxImage& img, bool infoOnly) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return E_OUTOFMEMORY;
  png_infop info = png_create_info_struct(png);
  // These objects are declared ahead of setjmp, so a jump back from an error finds them alive and
  // they are destroyed normally on return.
  TPngSource src{r.Data, r.Size, 0};
  std::vector<png_bytep> rows;
  std::vector<uint8_t> rgba;
  // An error in any later libpng call, or raised by PngRead or the size check, arrives here and
  // frees libpng's structures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return D3DXERR_INVALIDDATA;
  }
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int color = png_get_color_type(png, info);
  // A tRNS chunk gives transparency to images without an alpha channel, so it counts as alpha too.
  const bool alpha = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  const bool grey = !(color & PNG_COLOR_MASK_COLOR);
  if (!SizeAllowed(w, h)) png_error(png, "size");
  SetInfo(img, w, h, alpha ? D3DFMT_A8R8G8B8 : grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8, D3DXIFF_PNG);
  if (!infoOnly) {
    // These settings bring the various PNG kinds to four bytes per pixel: palettes and small greys
    // are expanded, 16-bit channels cut to 8, grey spread to three channels and missing alpha
    // filled with 255. The buffer size of w * h * 4 depends on this, and they must come before
    // png_read_update_info.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.resize(size_t(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    img.Pixels.resize(size_t(w) * h);
    // libpng delivers red, green, blue, alpha bytes; this packs them into ARGB values.
    for (size_t i = 0; i < img.Pixels.size(); ++i)
      img.Pixels[i] = (uint32_t(rgba[4 * i + 3]) << 24) | (uint32_t(rgba[4 * i]) << 16) |
                      (uint32_t(rgba[4 * i + 1]) << 8) | rgba[4 * i + 2];
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return D3D_OK;
}

// Mgr must stay the first member: libjpeg hands back a pointer to it, which JpegFail casts to the
// whole struct to reach Jump.
struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

// Replaces libjpeg's own error exit, which would end the process.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void JpegSilence(j_common_ptr, int) {}

HRESULT DecodeJpeg(const TReader& r, TGfxImage& img, bool infoOnly) {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  cinfo.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegFail;
  err.Mgr.emit_message = JpegSilence;
  std::vector<uint8_t> row;
  // Set before the decompressor is created, so that errors from that call onwards have somewhere
  // to land.
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return D3DXERR_INVALIDDATA;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, r.Data, static_cast<unsigned long>(r.Size));
  jpeg_read_header(&cinfo, TRUE);
  const uint32_t w = cinfo.image_width, h = cinfo.image_height;
  if (!SizeAllowed(w, h)) {
    jpeg_destroy_decompress(&cinfo);
    return D3DXERR_INVALIDDATA;
  }
  SetInfo(img, w, h, cinfo.num_components == 1 ? D3DFMT_L8 : D3DFMT_X8R8G8B8, D3DXIFF_JPG);
  if (!infoOnly) {
    // Asks for three channels even from a grey file, as the row buffer and the loop below expect.
    // A source libjpeg cannot convert to RGB fails through JpegFail.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    row.resize(size_t(w) * 3);
    img.Pixels.resize(size_t(w) * h);
    while (cinfo.output_scanline < h) {
      JSAMPROW rp = row.data();
      // Taken before the read, because jpeg_read_scanlines advances output_scanline.
      const uint32_t y = cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &rp, 1);
      for (uint32_t x = 0; x < w; ++x)
        img.Pixels[size_t(y) * w + x] =
            0xFF000000u | (uint32_t(row[3 * x]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return D3D_OK;
}

// Counts the levels down to 1x1, the first included, halving with a floor of 1: 5x3, 2x1, 1x1
// makes 3.
uint32_t FullMipChain(uint32_t w, uint32_t h) {
  uint32_t n = 1;
  while (w > 1 || h > 1) w = std::max(1u, w / 2), h = std::max(1u, h / 2), ++n;
  return n;
}

HRESULT DecodeDds(const TReader& r, TGfxImage& img, bool infoOnly) {
  // The pixel data starts at 128, after the 4-byte signature and a header that states its own size
  // as 124.
  if (!r.Has(0, 128) || r.U32(4) != 124) return D3DXERR_INVALIDDATA;
  const uint32_t h = r.U32(12), w = r.U32(16);
  uint32_t mips = r.U32(28);
  const uint32_t pfFlags = r.U32(80), fourCC = r.U32(84), bits = r.U32(88);
  const uint32_t rm = r.U32(92), gm = r.U32(96), bm = r.U32(100), am = r.U32(104);
  if (!SizeAllowed(w, h)) return D3DXERR_INVALIDDATA;
  // The level count counts only with its flag, and never beyond the chain.
  if (!(r.U32(8) & 0x20000) || mips == 0) mips = 1;
  mips = std::min(mips, FullMipChain(w, h));
  D3DFORMAT fmt;
  if (pfFlags & 0x4) {
    // The D3DFMT codes of the DXT formats are their four-character codes, so the field can be used
    // directly once IsCompressedFormat has accepted it.
    fmt = fourCC;
    if (!IsCompressedFormat(fmt)) return D3DXERR_INVALIDDATA;
  } else if ((pfFlags & 0x40) && bits == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF) {
    // Alpha counts when both the flag and the expected mask are present; otherwise the file is
    // read as opaque.
    fmt = (pfFlags & 0x1) && am == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else if ((pfFlags & 0x40) && bits == 24 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF) {
    fmt = D3DFMT_R8G8B8;
  } else if ((pfFlags & 0x40) && bits == 16 && rm == 0xF800 && gm == 0x7E0 && bm == 0x1F) {
    fmt = D3DFMT_R5G6B5;
  } else if ((pfFlags & 0x40) && bits == 16 && rm == 0x7C00 && gm == 0x3E0 && bm == 0x1F) {
    fmt = (pfFlags & 0x1) && am == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  } else if ((pfFlags & 0x40) && bits == 16 && rm == 0xF00 && gm == 0xF0 && bm == 0xF) {
    fmt = (pfFlags & 0x1) ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
  } else if ((pfFlags & 0x2) && bits == 8 && am == 0xFF) {
    fmt = D3DFMT_A8;
  } else if ((pfFlags & 0x20000) && bits == 8) {
    fmt = D3DFMT_L8;
  } else {
    return D3DXERR_INVALIDDATA;
  }
  // Covers the largest level alone. Smaller levels may be missing without failing the file.
  const size_t size = fmt == D3DFMT_R8G8B8 ? size_t(w) * h * 3 : FormatImageSize(fmt, w, h);
  if (!r.Has(128, size)) return D3DXERR_INVALIDDATA;
  SetInfo(img, w, h, fmt, D3DXIFF_DDS, mips);
  if (infoOnly) return D3D_OK;
  img.Pixels.resize(size_t(w) * h);
  if (fmt == D3DFMT_R8G8B8) {
    for (size_t i = 0; i < img.Pixels.size(); ++i)
      img.Pixels[i] = 0xFF000000u | r.U8(128 + 3 * i) | (r.U8(129 + 3 * i) << 8) | (r.U8(130 + 3 * i) << 16);
    return D3D_OK;
  }
  // Pixels receive the largest level; the DXTn bytes are kept as well, so that they need not be
  // encoded again.
  ConvertToARGB(r.Data + 128, FormatPitch(fmt, w), fmt, w, h, img.Pixels.data());
  if (IsCompressedFormat(fmt)) {
    // Keeps the levels the file holds whole.
    size_t end = 128;
    uint32_t lw = w, lh = h;
    // The first pass cannot fail, since that level was checked above. An 8x8 DXT1 file with four
    // levels adds 32, 8, 8 and 8 bytes; if it is cut short, BlockLevels ends up below the level
    // count in Info.
    for (uint32_t level = 0; level < mips; ++level) {
      const size_t n = FormatImageSize(fmt, lw, lh);
      if (!r.Has(end, n)) break;
      end += n;
      ++img.BlockLevels;
      lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2);
    }
    img.Blocks.assign(r.Data + 128, r.Data + end);
  }
  return D3D_OK;
}

}  // namespace

namespace {
HRESULT DecodeAny(const TReader& r, TGfxImage& image, bool infoOnly) {
  const uint8_t* data = r.Data;
  // Reading four bytes unchecked relies on DecodeImage having refused shorter data.
  if (data[0] == 'B' && data[1] == 'M') return DecodeBmp(r, image, infoOnly);
  if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return DecodePng(r, image, infoOnly);
  if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(r, image, infoOnly);
  if (std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(r, image, infoOnly);
  // TGA has no signature: only a header that is a TGA header passes.
  return DecodeTga(r, image, infoOnly);
}
}  // namespace

HRESULT DecodeImage(const uint8_t* data, size_t size, TGfxImage& image, bool infoOnly) {
  image = TGfxImage{};
  if (!data || size < 4) return D3DXERR_INVALIDDATA;
  // A failed decode leaves nothing of the damaged file behind.
  const HRESULT hr = DecodeAny(TReader{data, size}, image, infoOnly);
  if (Failed(hr)) image = TGfxImage{};
  return hr;
}

// Accepts backslashes in the path. A file that cannot be opened or read gives D3DERR_NOTFOUND,
// while an empty or damaged one gives D3DXERR_INVALIDDATA from the decoder.
HRESULT LoadImageFile(const std::string& path, TGfxImage& image, bool infoOnly) {
  image = TGfxImage{};
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::ifstream f(p, std::ios::binary);
  if (!f) return D3DERR_NOTFOUND;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return D3DERR_NOTFOUND;
  HRESULT hr = DecodeImage(bytes.data(), bytes.size(), image, infoOnly);
  if (Failed(hr)) image = TGfxImage{};
  return hr;
}

// ---------------------------------------------------------------- encoding

namespace {
// Appends low byte first, whatever the byte order of the machine, as the BMP and TGA headers need.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
}  // namespace

// With alpha the file is plain 32-bit without masks. DecodeBmp recovers the alpha from the fourth
// bytes, except that an image with zero alpha throughout reads back as opaque.
std::vector<uint8_t> EncodeBmp(const TGfxImage& img, bool withAlpha) {
  const uint32_t bpp = withAlpha ? 32 : 24;
  const uint32_t stride = ((img.Width * bpp + 31) / 32) * 4;
  std::vector<uint8_t> v;
  v.push_back('B');
  v.push_back('M');
  Put32(v, 54 + stride * img.Height);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, img.Width);
  // A positive height announces rows from the bottom, which is why the loop below starts with the
  // last one.
  Put32(v, img.Height);
  Put16(v, 1);
  Put16(v, bpp);
  // Zeros for compression, image size, the two resolutions and the two colour counts; zero is
  // valid for each in an uncompressed file.
  for (int i = 0; i < 6; ++i) Put32(v, 0);
  for (uint32_t yf = 0; yf < img.Height; ++yf) {
    const size_t start = v.size();
    const uint32_t y = img.Height - 1 - yf;
    for (uint32_t x = 0; x < img.Width; ++x) {
      D3DCOLOR c = img.Pixels[size_t(y) * img.Width + x];
      v.push_back(uint8_t(c));
      v.push_back(uint8_t(c >> 8));
      v.push_back(uint8_t(c >> 16));
      if (withAlpha) v.push_back(uint8_t(c >> 24));
    }
    while (v.size() - start < stride) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> EncodeTga(const TGfxImage& img) {
  std::vector<uint8_t> v(18, 0);
  // Type 2 is uncompressed true colour. Width and height have 16 bits each in this header.
  v[2] = 2;
  v[12] = uint8_t(img.Width);
  v[13] = uint8_t(img.Width >> 8);
  v[14] = uint8_t(img.Height);
  v[15] = uint8_t(img.Height >> 8);
  v[16] = 32;
  v[17] = 0x28;  // 8 alpha bits, rows from the top
  // Low byte first, an ARGB value comes out as blue, green, red, alpha, the order of a 32-bit TGA
  // pixel. Pixels are already top-down, matching the descriptor.
  for (D3DCOLOR c : img.Pixels) Put32(v, c);
  return v;
}

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}
}  // namespace

std::vector<uint8_t> EncodePng(const TGfxImage& img) {
  std::vector<uint8_t> out;
  // Without handlers of its own, libpng reports an error by jumping to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> rgba(size_t(img.Width) * img.Height * 4);
  for (size_t i = 0; i < img.Pixels.size(); ++i) {
    D3DCOLOR c = img.Pixels[i];
    rgba[4 * i] = uint8_t(c >> 16);
    rgba[4 * i + 1] = uint8_t(c >> 8);
    rgba[4 * i + 2] = uint8_t(c);
    rgba[4 * i + 3] = uint8_t(c >> 24);
  }
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    // A failure answers an empty vector, and whatever PngWrite had gathered so far is dropped.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, img.Width, img.Height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < img.Height; ++y) png_write_row(png, rgba.data() + size_t(y) * img.Width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// JPEG has no alpha, so that channel is lost. An empty vector means libjpeg reported an error.
std::vector<uint8_t> EncodeJpeg(const TGfxImage& img, int quality) {
  jpeg_compress_struct cinfo;
  TJpegError err;
  cinfo.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegFail;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<uint8_t> row(size_t(img.Width) * 3);
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = img.Width;
  cinfo.image_height = img.Height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantisation tables within the 8-bit baseline range, which matters at low
  // quality.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < img.Height) {
    const uint32_t y = cinfo.next_scanline;
    for (uint32_t x = 0; x < img.Width; ++x) {
      D3DCOLOR c = img.Pixels[size_t(y) * img.Width + x];
      row[3 * x] = uint8_t(c >> 16);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer and its size are final once jpeg_finish_compress has run, so the copy comes after
  // it. jpeg_destroy_compress does not release that buffer, hence the separate free.
  std::vector<uint8_t> out(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  return out;
}
