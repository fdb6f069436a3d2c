/*
 * Converts one row of pixels from one bitmap format to another. ConvertScanline checks its
 * arguments and calls the converter that a constant 9 by 9 table holds for the pair of formats.
 * Rows of palette indexes are copied, spread into wider indexes or looked up in the palette;
 * direct-colour rows pass through X8R8G8B8 words unless a shorter bit operation does the job. The
 * converters are templates on the formats, so the choice of layout is made at compile time and not
 * for each pixel.
 */
#include "foundation/pixel_formats.h"

#include <cstring>

// Indexed by the format's value, so the rows must stay in the order of the enumeration. Each row
// gives the bits of alpha, the three colour channels, and the whole pixel.
const std::array<TPixelFmtInfo, kPixelFmtCount> PixelFmtInfo{{
    {0, 8, 8, 8, 1},
    {0, 8, 8, 8, 4},
    {0, 8, 8, 8, 8},
    {0, 5, 5, 5, 16},
    {1, 5, 5, 5, 16},
    {0, 5, 6, 5, 16},
    {0, 8, 8, 8, 24},
    {0, 8, 8, 8, 32},
    {8, 8, 8, 8, 32},
}};

int PixelFmtBytes(TBitmapPixelFmt Format, int Count) noexcept {
  // Packed rows round up to a whole byte: 9 pixels of 1 bit take 2 bytes, and so do 3 pixels of 4
  // bits. The other formats have whole bytes per pixel.
  switch (Format) {
    case pfmt1Bit: return (Count + 7) / 8;
    case pfmt4Bit: return (Count + 1) / 2;
    default: return Count * (PixelFmtInfo[Format].BitsPerPixel / 8);
  }
}

namespace {

using TRowConverter = void (*)(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette* pal);

// ---- Colour packing on X8R8G8B8 words and 16-bit words

inline uint16_t PackX555(uint32_t v) { return ((v >> 9) & 0x7C00) | ((v >> 6) & 0x3E0) | ((v >> 3) & 0x1F); }
inline uint16_t PackA555(uint32_t v) { return PackX555(v) | 0x8000; }
// Keeps the top 5, 6 and 5 bits of the channels and cuts the rest: 0xFF8040 becomes 0xFC08. The
// masks also drop bits 24 to 31, so a colour may arrive with its alpha still in place.
inline uint16_t Pack565(uint32_t v) { return ((v >> 8) & 0xF800) | ((v >> 5) & 0x7E0) | ((v >> 3) & 0x1F); }
// The low bits of each channel are left zero rather than filled from the high ones, so white
// 0x7FFF widens to 0xF8F8F8. Bit 15 is masked out.
inline uint32_t Widen555(uint32_t w) { return ((w & 0x7C00) << 9) | ((w & 0x3E0) << 6) | ((w & 0x1F) << 3); }
inline uint32_t Widen565(uint32_t w) { return ((w & 0xF800) << 8) | ((w & 0x7E0) << 5) | ((w & 0x1F) << 3); }

// Built from single bytes, low byte first, so the address needs no alignment.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint16_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}
inline uint32_t Load24(const uint8_t* p) { return p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16); }
inline void Store24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
// memcpy permits any address. The word is in the machine's byte order, which matches Load24 on a
// little-endian machine.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- Where each pixel's colour comes from and where it goes

// A palette index of pixel i of a packed row.
template <TBitmapPixelFmt F>
inline uint8_t IndexAt(const uint8_t* src, int i) {
  // The leftmost pixel is in the highest bits: 1-bit pixel 10 is bit 5 of byte 1, and an even
  // 4-bit pixel is the high half of its byte.
  if constexpr (F == pfmt1Bit)
    return (src[i >> 3] >> (7 - (i & 7))) & 1;
  else if constexpr (F == pfmt4Bit)
    return (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);
  else
    return src[i];
}

// The X8R8G8B8 colour of pixel i of a direct-colour row; for A1R5G5B5 and
// A8R8G8B8 the alpha is handled by the caller.
template <TBitmapPixelFmt F>
inline uint32_t ColorAt(const uint8_t* src, int i) {
  if constexpr (F == pfmtX1R5G5B5 || F == pfmtA1R5G5B5)
    return Widen555(Load16(src + 2 * i));
  else if constexpr (F == pfmtR5G6B5)
    return Widen565(Load16(src + 2 * i));
  else if constexpr (F == pfmtR8G8B8)
    return Load24(src + 3 * i);
  else
    return Load32(src + 4 * i);
}

// Writes an X8R8G8B8 colour as pixel i of a direct-colour row, with the
// alpha byte (A8R8G8B8) or bit (A1R5G5B5) given.
template <TBitmapPixelFmt F>
inline void PutColor(uint8_t* dst, int i, uint32_t v, uint32_t alpha) {
  // The alpha has two scales: for A1R5G5B5 any nonzero value sets the bit, while for A8R8G8B8 it
  // is the byte itself, 0 to 255. X8R8G8B8 stores the word whole, top byte included.
  if constexpr (F == pfmtX1R5G5B5)
    Store16(dst + 2 * i, PackX555(v));
  else if constexpr (F == pfmtA1R5G5B5)
    Store16(dst + 2 * i, PackX555(v) | (alpha ? 0x8000 : 0));
  else if constexpr (F == pfmtR5G6B5)
    Store16(dst + 2 * i, Pack565(v));
  else if constexpr (F == pfmtR8G8B8)
    Store24(dst + 3 * i, v);
  else if constexpr (F == pfmtX8R8G8B8)
    Store32(dst + 4 * i, v);
  else
    Store32(dst + 4 * i, (v & 0xFFFFFF) | (alpha << 24));
}

// ---- Converters

void Unsupported(const uint8_t*, uint8_t*, int, const TBitmapPalette*) {
  // Fills the table cells of pairs that cannot be converted, so each cell can be called without a
  // null test.
  throw EGraphicsError("Conversion not supported.");
}

template <TBitmapPixelFmt F>
void Copy(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  // Copies whole bytes, so unused bits at the end of a packed row come along. Source and
  // destination must not overlap.
  std::memcpy(dst, src, static_cast<size_t>(PixelFmtBytes(F, count)));
}

// Wider index formats: one index at a time into the destination's packing.
template <TBitmapPixelFmt S, TBitmapPixelFmt D>
void Expand(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  if constexpr (D == pfmt8Bit) {
    for (int i = 0; i < count; ++i) dst[i] = IndexAt<S>(src, i);
  } else {
    // 1-bit to 4-bit: two indexes a destination byte.
    int i = 0;
    // Pixels 1, 0, 1 give the bytes 0x10 and 0x10: an odd last pixel goes to the high half and the
    // low half is zero.
    for (; i + 1 < count; i += 2)
      dst[i >> 1] = static_cast<uint8_t>((IndexAt<S>(src, i) << 4) | IndexAt<S>(src, i + 1));
    if (i < count) dst[i >> 1] = static_cast<uint8_t>(IndexAt<S>(src, i) << 4);
  }
}

// Palette look-up. A 1-bit source is taken a whole byte (8 pixels) at a
// time, a 4-bit one a byte (2 pixels) at a time.
template <TBitmapPixelFmt S, TBitmapPixelFmt D>
void Pal(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette* pal) {
  const TBitmapPalette& p = *pal;
  constexpr uint32_t alpha = (D == pfmtA1R5G5B5) ? 1 : 0xFF;
  if constexpr (D == pfmtX8R8G8B8 || D == pfmtA8R8G8B8) {
    // For A8R8G8B8 the top byte of the palette entry is replaced by 0xFF, making each pixel
    // opaque; for X8R8G8B8 the entry is stored unchanged.
    const uint32_t a = (D == pfmtA8R8G8B8) ? 0xFF000000u : 0;
    auto* out = dst;
    if constexpr (S == pfmt8Bit) {
      for (int i = 0; i < count; ++i)
        Store32(out + 4 * i, (D == pfmtA8R8G8B8 ? (p[src[i]] & 0xFFFFFF) : p[src[i]]) | a);
    } else if constexpr (S == pfmt4Bit) {
      int i = 0;
      for (; i + 1 < count; i += 2) {
        const uint8_t b = src[i >> 1];
        Store32(out + 4 * i, (D == pfmtA8R8G8B8 ? (p[b >> 4] & 0xFFFFFF) : p[b >> 4]) | a);
        Store32(out + 4 * i + 4, (D == pfmtA8R8G8B8 ? (p[b & 15] & 0xFFFFFF) : p[b & 15]) | a);
      }
      // The last pixel of an odd count is in the high half of its byte.
      if (i < count)
        Store32(out + 4 * i, (D == pfmtA8R8G8B8 ? (p[src[i >> 1] >> 4] & 0xFFFFFF) : p[src[i >> 1] >> 4]) | a);
    } else {
      int i = 0;
      for (; i + 8 <= count; i += 8) {
        const uint8_t b = src[i >> 3];
        for (int k = 0; k < 8; ++k) {
          const uint32_t e = p[(b >> (7 - k)) & 1];
          Store32(out + 4 * (i + k), (D == pfmtA8R8G8B8 ? (e & 0xFFFFFF) : e) | a);
        }
      }
      // The last 1 to 7 pixels go one by one. With a multiple of 8 nothing is left, and no further
      // source byte is read.
      for (; i < count; ++i) {
        const uint32_t e = p[IndexAt<S>(src, i)];
        Store32(out + 4 * i, (D == pfmtA8R8G8B8 ? (e & 0xFFFFFF) : e) | a);
      }
    }
  } else {
    for (int i = 0; i < count; ++i) PutColor<D>(dst, i, p[IndexAt<S>(src, i)], alpha);
  }
}

// Direct colour to direct colour through the X8R8G8B8 layout.
template <TBitmapPixelFmt S, TBitmapPixelFmt D>
void Direct(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  for (int i = 0; i < count; ++i) {
    uint32_t alpha;
    // A1R5G5B5 output gets its bit set for any source. An A1R5G5B5 source has its bit spread to 0
    // or 0xFF, and sources without alpha count as opaque.
    if constexpr (D == pfmtA1R5G5B5) {
      alpha = 1;
    } else if constexpr (S == pfmtA1R5G5B5) {
      alpha = (Load16(src + 2 * i) & 0x8000) ? 0xFF : 0;
    } else if constexpr (S == pfmtA8R8G8B8 && D == pfmtA8R8G8B8) {
      alpha = src[4 * i + 3];
    } else {
      alpha = 0xFF;
    }
    uint32_t v = ColorAt<S>(src, i);
    if constexpr (D == pfmtX8R8G8B8 && (S == pfmtX8R8G8B8 || S == pfmtA8R8G8B8)) v = Load32(src + 4 * i);
    PutColor<D>(dst, i, v, alpha);
  }
}

void X555ToA555(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  for (int i = 0; i < count; ++i) Store16(dst + 2 * i, Load16(src + 2 * i) | 0x8000);
}
void WidenGreen(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  // Red and green move up one bit to make room for the sixth green bit, which stays zero; blue
  // keeps its place. 0x7FFF becomes 0xFFDF, and a source alpha bit is masked away.
  for (int i = 0; i < count; ++i) {
    const uint16_t w = Load16(src + 2 * i);
    Store16(dst + 2 * i, static_cast<uint16_t>(((w & 0x7FE0) << 1) | (w & 0x1F)));
  }
}
template <bool SetAlpha>
void NarrowGreen(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  // The reverse of WidenGreen: the lowest green bit is dropped, so 0xFFFF becomes 0x7FFF, or
  // 0xFFFF again with SetAlpha.
  for (int i = 0; i < count; ++i) {
    const uint16_t w = Load16(src + 2 * i);
    Store16(dst + 2 * i, static_cast<uint16_t>(((w & 0xFFC0) >> 1) | (w & 0x1F) | (SetAlpha ? 0x8000 : 0)));
  }
}
void SetAlphaFF(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  for (int i = 0; i < count; ++i) Store32(dst + 4 * i, Load32(src + 4 * i) | 0xFF000000u);
}
// 24-bit rows: three bytes a pixel, never a byte past the last pixel.
template <bool Alpha>
void From24To32(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  const uint32_t a = Alpha ? 0xFF000000u : 0;
  for (int i = 0; i < count; ++i) Store32(dst + 4 * i, Load24(src + 3 * i) | a);
}
void From32To24(const uint8_t* src, uint8_t* dst, int count, const TBitmapPalette*) {
  for (int i = 0; i < count; ++i) Store24(dst + 3 * i, Load32(src + 4 * i));
}

template <TBitmapPixelFmt S>
constexpr std::array<TRowConverter, kPixelFmtCount> PaletteRow() {
  // Indexes can be copied or widened but not narrowed. In the third entry the arm not chosen is
  // still compiled, so for an 8-bit source it names the 1-bit expansion, which exists anyway.
  return {S == pfmt1Bit ? &Copy<pfmt1Bit> : &Unsupported,
          S == pfmt1Bit   ? &Expand<pfmt1Bit, pfmt4Bit>
          : S == pfmt4Bit ? &Copy<pfmt4Bit>
                          : &Unsupported,
          S == pfmt8Bit             ? &Copy<pfmt8Bit>
          : &Expand < S == pfmt8Bit ? pfmt1Bit
                                    : S,
          pfmt8Bit >,
          &Pal<S, pfmtX1R5G5B5>,
          &Pal<S, pfmtA1R5G5B5>,
          &Pal<S, pfmtR5G6B5>,
          &Pal<S, pfmtR8G8B8>,
          &Pal<S, pfmtX8R8G8B8>,
          &Pal<S, pfmtA8R8G8B8>};
}

// Short name for the table below, where it marks direct colour to palette indexes: no colour is
// matched to a palette here.
constexpr TRowConverter U = &Unsupported;

// Filled once, by source format x 9 + destination format.
constexpr std::array<std::array<TRowConverter, kPixelFmtCount>, kPixelFmtCount> kConverters{{
    PaletteRow<pfmt1Bit>(),
    PaletteRow<pfmt4Bit>(),
    PaletteRow<pfmt8Bit>(),
    {U, U, U, &Copy<pfmtX1R5G5B5>, &X555ToA555, &WidenGreen, &Direct<pfmtX1R5G5B5, pfmtR8G8B8>,
     &Direct<pfmtX1R5G5B5, pfmtX8R8G8B8>, &Direct<pfmtX1R5G5B5, pfmtA8R8G8B8>},
    {U, U, U, &Copy<pfmtX1R5G5B5>, &Copy<pfmtA1R5G5B5>, &WidenGreen, &Direct<pfmtA1R5G5B5, pfmtR8G8B8>,
     &Direct<pfmtA1R5G5B5, pfmtX8R8G8B8>, &Direct<pfmtA1R5G5B5, pfmtA8R8G8B8>},
    {U, U, U, &NarrowGreen<false>, &NarrowGreen<true>, &Copy<pfmtR5G6B5>, &Direct<pfmtR5G6B5, pfmtR8G8B8>,
     &Direct<pfmtR5G6B5, pfmtX8R8G8B8>, &Direct<pfmtR5G6B5, pfmtA8R8G8B8>},
    {U, U, U, &Direct<pfmtR8G8B8, pfmtX1R5G5B5>, &Direct<pfmtR8G8B8, pfmtA1R5G5B5>, &Direct<pfmtR8G8B8, pfmtR5G6B5>,
     &Copy<pfmtR8G8B8>, &From24To32<false>, &From24To32<true>},
    {U, U, U, &Direct<pfmtX8R8G8B8, pfmtX1R5G5B5>, &Direct<pfmtX8R8G8B8, pfmtA1R5G5B5>,
     &Direct<pfmtX8R8G8B8, pfmtR5G6B5>, &From32To24, &Copy<pfmtX8R8G8B8>, &SetAlphaFF},
    {U, U, U, &Direct<pfmtA8R8G8B8, pfmtX1R5G5B5>, &Direct<pfmtA8R8G8B8, pfmtA1R5G5B5>,
     &Direct<pfmtA8R8G8B8, pfmtR5G6B5>, &From32To24, &Copy<pfmtA8R8G8B8>, &Copy<pfmtA8R8G8B8>},
}};

}  // namespace

void ConvertScanline(const void* Src, void* Dst, int Count, const TBitmapPalette* Palette, TBitmapPixelFmt SrcFmt,
                     TBitmapPixelFmt DstFmt) {
  // Comes first because both values index the table; a bad format throws even for an empty row.
  if (SrcFmt >= kPixelFmtCount || DstFmt >= kPixelFmtCount) throw EGraphicsError("Conversion not supported.");
  if (Count <= 0) return;
  // Relies on the three palette formats coming first in the enumeration. Only index to colour
  // needs the palette, so index to index may pass null, and an empty row has already returned.
  if (SrcFmt <= pfmt8Bit && DstFmt > pfmt8Bit && !Palette) throw EGraphicsError("Conversion not supported.");
  kConverters[SrcFmt][DstFmt](static_cast<const uint8_t*>(Src), static_cast<uint8_t*>(Dst), Count, Palette);
}
