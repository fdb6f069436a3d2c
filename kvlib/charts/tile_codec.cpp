/*
 * Decodes one tile record into a 256 x 256 bitmap of 32-bit pixels. Reader walks the record once,
 * handing out whole bytes and packed bits from the same position. BlockDecoder uses it to fill 256
 * blocks of 16 x 16 pixels with colour, and the transparency runs behind them then set the alpha.
 * Truncated data, bad palette indices and overlong runs end the decoding with false, by which time
 * part of the target may already be overwritten.
 */
#include "kvlib/charts/tile_codec.h"

#include <cstring>
#include <vector>

namespace kvlib {

namespace {

// Number of bits needed for each 16-bit value, with 0 counted as one bit so that no width is zero:
// 255 gives 8, 256 gives 9.
struct BitLengths {
  uint8_t V[65536];
  BitLengths() {
    V[0] = 1;
    for (uint32_t n = 1; n < 65536; ++n) {
      uint8_t bits = 0;
      for (uint32_t v = n; v; v >>= 1) ++bits;
      V[n] = bits;
    }
  }
};
// Filled during static initialisation, so initialisers in other source files must not count on it.
const BitLengths kBitLengths;

constexpr int kPitch = 256;  // pixels a row

// Decoding state of one call.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : FPos(p), FEnd(p + n), FStart(p) {}

  // Checks before copying; on failure the position stays put. Buffered bits are left alone, so
  // after bit reads this continues behind the last whole word.
  bool Bytes(void* out, size_t n) noexcept {
    if (static_cast<size_t>(FEnd - FPos) < n) return false;
    std::memcpy(out, FPos, n);
    FPos += n;
    return true;
  }
  bool Word16(uint16_t& v) noexcept {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool Colour(uint32_t& c) noexcept {
    uint8_t b[3];
    if (!Bytes(b, 3)) return false;
    c = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    return true;
  }
  void DropBits() noexcept { FUnread = 0; }

  // n is 1 to 24. Values are packed least-significant bit first across
  // little-endian 32-bit words.
  bool Bits(int n, uint32_t& v) noexcept {
    if (n <= FUnread) {
      // The unread bits are the top FUnread bits of the buffer. After 8 bits of a fresh word 24
      // remain, and the next value starts at bit 32 - 24 = 8.
      v = (FBuffer >> (32 - FUnread)) & ((1u << n) - 1);
      FUnread -= n;
      return true;
    }
    if (FEnd - FPos < 4) return false;
    // The value straddles two words: with 4 bits left and n = 10, low holds 4 bits, the new word
    // gives 6 shifted up by 4, and 26 stay unread. The test for zero avoids an undefined shift by
    // 32.
    uint32_t low = FUnread ? FBuffer >> (32 - FUnread) : 0;
    uint32_t word = FPos[0] | (uint32_t{FPos[1]} << 8) | (uint32_t{FPos[2]} << 16) | (uint32_t{FPos[3]} << 24);
    FPos += 4;
    int high = n - FUnread;
    v = low | ((word & ((1u << high) - 1)) << FUnread);
    FBuffer = word;
    FUnread = 32 - high;
    return true;
  }

  // Counts whole words as used even when some of their bits were never read.
  size_t Used() const noexcept { return static_cast<size_t>(FPos - FStart); }

 private:
  const uint8_t* FPos;
  const uint8_t* FEnd;
  const uint8_t* FStart;
  uint32_t FBuffer = 0;
  int FUnread = 0;
};

// One 16 x 16 block, pixel k at row k / 16, column k % 16 from first.
class BlockDecoder {
 public:
  BlockDecoder(Reader& r, const std::vector<uint32_t>& global, int globalWidth)
      : R(r), Global(global), WG(globalWidth) {}

  bool Decode(uint32_t* first) noexcept {
    const bool hasGlobal = !Global.empty();
    uint32_t mode;
    if (hasGlobal) {
      if (!R.Bits(8, mode)) return false;
    } else {
      // Without a global palette each block starts on a byte boundary, so padding bits of the
      // previous block are thrown away.
      R.DropBits();
      uint8_t m;
      if (!R.Bytes(&m, 1)) return false;
      mode = m;
    }
    if (mode == 0) {
      uint32_t c;
      if (!(hasGlobal ? GlobalIndex(c) : R.Colour(c))) return false;
      for (int k = 0; k < 256; ++k) At(first, k) = c;
      return true;
    }
    if (mode == 255) {
      for (int k = 0; k < 256; ++k)
        if (!Value(At(first, k))) return false;
      return true;
    }
    if (mode == 254) return Runs(first, [this](uint32_t& c) { return Value(c); });
    // A local palette of mode entries.
    uint32_t local[253];
    // mode is 1 to 253 here, as 0, 254 and 255 have returned above; so local is large enough and
    // mode - 1 is a valid table index.
    for (uint32_t i = 0; i < mode; ++i)
      if (!(hasGlobal ? GlobalIndex(local[i]) : R.Colour(local[i]))) return false;
    const int wl = kBitLengths.V[mode - 1];
    return Runs(first, [&](uint32_t& c) {
      uint32_t i;
      // The width can express more than the palette holds: 5 entries take 3 bits, and indices 5 to
      // 7 must be refused.
      if (!R.Bits(wl, i) || i >= mode) return false;
      c = local[i];
      return true;
    });
  }

 private:
  static uint32_t& At(uint32_t* first, int k) noexcept { return first[(k >> 4) * kPitch + (k & 15)]; }

  bool GlobalIndex(uint32_t& c) noexcept {
    uint32_t i;
    if (!R.Bits(WG, i) || i >= Global.size()) return false;
    c = Global[i];
    return true;
  }
  // A global index, or a 24-bit colour without a global palette.
  bool Value(uint32_t& c) noexcept {
    if (!Global.empty()) return GlobalIndex(c);
    return R.Bits(24, c);
  }
  template <class Next>
  bool Runs(uint32_t* first, Next&& next) noexcept {
    int k = 0;
    while (k < 256) {
      uint32_t kind, length;
      if (!R.Bits(1, kind) || !R.Bits(8, length)) return false;
      int n = static_cast<int>(length) + 1;
      // Tested before anything is written, so a run cannot leave the block.
      if (k + n > 256) return false;
      if (kind) {
        uint32_t c;
        if (!next(c)) return false;
        for (int i = 0; i < n; ++i) At(first, k + i) = c;
      } else {
        for (int i = 0; i < n; ++i)
          if (!next(At(first, k + i))) return false;
      }
      k += n;
    }
    return true;
  }

  Reader& R;
  const std::vector<uint32_t>& Global;
  int WG;
};

}  // namespace

const uint8_t* QNC2BitLengthTable() noexcept { return kBitLengths.V; }

bool QNC2DecodeTile(const uint8_t* record, size_t size, bool hasTransparency, CBmp32& target,
                    SQNC2DecodeResult& result) noexcept {
  result = SQNC2DecodeResult{false, false, 0};
  if (target.GetWidth() != 256 || target.GetHeight() != 256 || (!record && size)) return false;
  // Rows are addressed from here with a fixed pitch, which relies on the bitmap's rows lying one
  // after another from row 0.
  uint32_t* pixels = target.GetScanLine(0);
  Reader r(record, size);
  uint16_t g;
  if (!r.Word16(g)) return false;
  std::vector<uint32_t> global;
  // The function is noexcept, so a failed allocation has to become a false result here.
  try {
    global.resize(g);
  } catch (...) {
    return false;
  }
  for (uint32_t& c : global)
    if (!r.Colour(c)) return false;
  BlockDecoder blocks(r, global, kBitLengths.V[g]);
  for (int by = 0; by < 16; ++by)
    for (int bx = 0; bx < 16; ++bx)
      if (!blocks.Decode(pixels + by * 16 * kPitch + bx * 16)) return false;
  // Set before the transparency is read, so it holds even if that part fails.
  result.ColourSectionLength = r.Used();
  if (!hasTransparency) {
    for (int i = 0; i < 65536; ++i) pixels[i] |= 0xFF000000u;
    result.FullyOpaque = true;
    return true;
  }
  // Both flags start true and each run clears the opposite one; a mixed tile ends with both false.
  result.FullyTransparent = true;
  result.FullyOpaque = true;
  int done = 0;
  while (done < 65536) {
    uint16_t v;
    if (!r.Word16(v)) return false;
    int n;
    bool opaque = v >= 0x8000;
    if (opaque) {
      // 0x8000 covers the whole tile, so the check below accepts it only as the first run. 0x8064
      // is 100 opaque pixels.
      n = v == 0x8000 ? 65536 : (v & 0x7FFF);
      result.FullyTransparent = false;
    } else {
      n = v;
      result.FullyOpaque = false;
    }
    if (done + n > 65536) return false;
    for (int i = done; i < done + n; ++i)
      pixels[i] = opaque ? (pixels[i] | 0xFF000000u) : (pixels[i] & 0x00FFFFFFu);
    done += n;
  }
  return true;
}

}  // namespace kvlib
