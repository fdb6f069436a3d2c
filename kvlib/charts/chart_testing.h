// What the chart tests share: a tile encoder and a chart file writer for all
// four versions, written from the file layout on their own (they share no
// code with the readers, so a misreading cannot round-trip unseen), and a
// folder of scratch files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvlib/charts/chart_metadata.h"
#include "kvlib/charts/chart_records.h"
#include "kvlib/core/streams.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib::testing {

using Bytes = std::vector<uint8_t>;

// Appends the n low bytes of v, lowest first; higher bytes are dropped without notice. n must be
// at most 8, since a shift of 64 or more is undefined. A signed -1 arrives as all ones, so it
// comes out as n bytes of 0xFF.
inline void Put(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutDouble(Bytes& b, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  Put(b, v, 8);
}
inline void PutFloat(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put(b, v, 4);
}
// The length goes first as four plain bytes and counts bytes; no terminator is written.
inline void PutStr(Bytes& b, const std::string& s) {
  Put(b, s.size(), 4);
  b.insert(b.end(), s.begin(), s.end());
}
// XORs byte i with key + i + 1, wrapping at 256. With key 0, "AB" (0x41, 0x42) becomes 0x40, 0x40.
// Because it is an XOR, a second pass with the same key restores the text.
inline std::string Scramble(const std::string& s, uint8_t key) {
  std::string out = s;
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(s[i] ^ static_cast<uint8_t>(key + i + 1));
  return out;
}
// 80-bit extended in a 12-byte field.
inline void PutExt12(Bytes& b, double d) {
  // Needs a platform whose long double is the x87 format, where the first 10 bytes carry the
  // value. raw starts zeroed, so the last two of the 12 bytes are zero.
  long double e = d;
  uint8_t raw[16] = {};
  std::memcpy(raw, &e, 10);
  b.insert(b.end(), raw, raw + 12);
}

// ---- tile encoder ----

// Least-significant-bit-first bits in little-endian 32-bit words.
class BitWriter {
 public:
  // Keeps a reference, so the vector must outlive the writer. Pending bits reach it only when a
  // word fills or on Flush; a byte pushed straight into the vector meanwhile lands ahead of them.
  explicit BitWriter(Bytes& out) : Out(out) {}
  // Takes the n low bits of v, lowest first. Count stays below 32 between calls, and a value may
  // straddle two words.
  void Bits(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if ((v >> i) & 1) Acc |= uint64_t{1} << Count;
      if (++Count == 32) Emit();
    }
  }
  // Pads a started word with zero bits to a full 32; with nothing pending it writes nothing.
  void Flush() {
    if (Count) Emit();
  }

 private:
  void Emit() {
    Put(Out, Acc, 4);
    Acc = 0;
    Count = 0;
  }
  Bytes& Out;
  uint64_t Acc = 0;
  int Count = 0;
};

// Zero counts as one bit, so a width is never 0: 0 and 1 give 1, 255 gives 8, 256 gives 9. The
// decoder's table holds the same values.
inline int BitLength(uint32_t n) {
  int bits = 0;
  for (; n; n >>= 1) ++bits;
  return bits ? bits : 1;
}

// pixels: 65536 values 0xAARRGGBB; alpha 0 is transparent, anything else
// opaque. forceMode -1 chooses 0, a local palette or 254 per block.
struct TileOptions {
  // True stores one palette for the tile and packs all blocks into a single bit stream; false
  // starts each block on a byte boundary with its own mode byte.
  bool GlobalPalette = false;
  // A forced 1 to 253 must equal the number of distinct colours in every block, because the mode
  // doubles as the local palette's size. A forced 0 keeps only a block's first pixel, and 255 is
  // reached only by forcing it.
  int ForceMode = -1;
  bool Transparency = true;
};

// Writes a 2-byte palette count, 3 bytes per palette colour, then 256 blocks of 16 x 16 pixels,
// row by row. px must hold 65536 values; alpha is masked off here. With a global palette the tile
// may have at most 65535 distinct colours, or the count does not fit.
inline Bytes EncodeColourSection(const std::vector<uint32_t>& px, const TileOptions& o) {
  Bytes out;
  std::vector<uint32_t> global;
  std::map<uint32_t, uint32_t> globalIndex;
  if (o.GlobalPalette) {
    // The set removes duplicates and sorts, so the same pixels give the same palette order every
    // time.
    std::set<uint32_t> all;
    for (uint32_t p : px) all.insert(p & 0xFFFFFF);
    for (uint32_t c : all) {
      globalIndex[c] = static_cast<uint32_t>(global.size());
      global.push_back(c);
    }
  }
  Put(out, global.size(), 2);
  for (uint32_t c : global) Put(out, c, 3);
  // The width comes from the count, not from the highest index: 256 colours take 9 bits although
  // index 255 fits in 8. The decoder derives it the same way, so both must change together.
  const int wg = BitLength(static_cast<uint32_t>(global.size()));
  BitWriter shared(out);
  for (int by = 0; by < 16; ++by)
    for (int bx = 0; bx < 16; ++bx) {
      std::vector<uint32_t> block(256);
      // Pixel k of a block sits at row k / 16, column k % 16. For by 1, bx 2, k 17 that is row 17,
      // column 33, so px[17 * 256 + 33] = px[4385].
      for (int k = 0; k < 256; ++k) block[k] = px[(by * 16 + k / 16) * 256 + bx * 16 + k % 16] & 0xFFFFFF;
      std::vector<uint32_t> local;
      std::map<uint32_t, uint32_t> localIndex;
      for (uint32_t c : block)
        if (!localIndex.count(c)) {
          localIndex[c] = static_cast<uint32_t>(local.size());
          local.push_back(c);
        }
      int mode = o.ForceMode;
      // One colour needs no index and gives mode 0. Two to 253 colours use the count itself as the
      // mode; more cannot, since 254 and 255 have meanings of their own.
      if (mode < 0) mode = local.size() == 1 ? 0 : local.size() <= 253 ? static_cast<int>(local.size()) : 254;
      Bytes blockBytes;
      BitWriter own(out);
      // With a global palette the bits left over from one block are continued by the next, so the
      // writer has to live across blocks.
      BitWriter& bw = o.GlobalPalette ? shared : own;
      auto value = [&](uint32_t c) {  // a global index or a 24-bit colour
        if (o.GlobalPalette)
          bw.Bits(globalIndex[c], wg);
        else
          bw.Bits(c, 24);
      };
      if (o.GlobalPalette) {
        bw.Bits(static_cast<uint32_t>(mode), 8);
      } else {
        out.push_back(static_cast<uint8_t>(mode));
      }
      // Each run is a kind bit, the length less one in 8 bits, then one value for a repeat or n
      // values for a literal run. Lengths of 1 to 256 therefore fit exactly. emit decides how a
      // pixel is written.
      auto runs = [&](auto&& emit) {
        int k = 0;
        while (k < 256) {
          int same = 1;
          while (k + same < 256 && same < 256 && block[k + same] == block[k]) ++same;
          if (same >= 2) {
            bw.Bits(1, 1);
            bw.Bits(static_cast<uint32_t>(same - 1), 8);
            emit(block[k]);
            k += same;
          } else {
            // A literal run stops before the next equal pair so that the pair can become a repeat.
            // For A B C C, n reaches 2, the literal run holds A and B, and the next pass finds C
            // twice.
            int n = 1;
            while (k + n < 256 && n < 256 && !(k + n + 1 < 256 && block[k + n] == block[k + n + 1])) ++n;
            bw.Bits(0, 1);
            bw.Bits(static_cast<uint32_t>(n - 1), 8);
            for (int i = 0; i < n; ++i) emit(block[k + i]);
            k += n;
          }
        }
      };
      if (mode == 0) {
        if (o.GlobalPalette)
          bw.Bits(globalIndex[block[0]], wg);
        else
          Put(out, block[0], 3);
      } else if (mode == 255) {
        for (uint32_t c : block) value(c);
      } else if (mode == 254) {
        runs(value);
      } else {
        // Without a global palette these are whole bytes pushed past the bit writer, which works
        // because own holds no bits yet at this point.
        for (uint32_t c : local) {
          if (o.GlobalPalette)
            bw.Bits(globalIndex[c], wg);
          else
            Put(out, c, 3);
        }
        // Here the width comes from the highest index: a palette of 4 takes BitLength(3) = 2 bits,
        // where a global palette of 4 would take 3.
        const int wl = BitLength(static_cast<uint32_t>(mode - 1));
        runs([&](uint32_t c) { bw.Bits(localIndex[c], wl); });
      }
      // Ends the block on a full word, so the next mode byte can be pushed directly. Mode 0 wrote
      // no bits and gets no padding.
      if (!o.GlobalPalette) own.Flush();
    }
  // The last partial word has to be out before the section is returned, since the transparency
  // bytes are appended right behind it.
  if (o.GlobalPalette) shared.Flush();
  return out;
}

// Encodes alpha as 16-bit runs in pixel order: the top bit means opaque, the low 15 bits are the
// length. 100 opaque pixels give 0x8064. A fully transparent tile of 65536 pixels takes three
// words: 32767, 32767 and 2.
inline Bytes EncodeTransparency(const std::vector<uint32_t>& px) {
  Bytes out;
  size_t i = 0;
  while (i < px.size()) {
    bool opaque = (px[i] >> 24) != 0;
    size_t n = 1;
    while (i + n < px.size() && ((px[i + n] >> 24) != 0) == opaque && n < 32767) ++n;
    // The whole tile is scanned only when the first run is opaque and hits the length limit. If
    // every pixel is opaque, the single word 0x8000 stands for the tile; it cannot clash with a
    // run, as n is at least 1.
    if (opaque && i == 0 && n == 32767) {
      size_t all = 0;
      while (all < px.size() && (px[all] >> 24)) ++all;
      if (all == px.size()) {
        Put(out, 0x8000, 2);
        return out;
      }
    }
    Put(out, opaque ? (0x8000 | n) : n, 2);
    i += n;
  }
  return out;
}

struct EncodedTile {
  Bytes Colour;
  Bytes Transparency;
};

inline EncodedTile EncodeTile(const std::vector<uint32_t>& px, const TileOptions& o = {}) {
  EncodedTile t{EncodeColourSection(px, o), {}};
  if (o.Transparency) t.Transparency = EncodeTransparency(px);
  return t;
}

// ---- pictures ----

// A deterministic picture of a chart: every pixel differs from its
// neighbours, alpha 255.
inline uint32_t ChartPixel(int x, int y) {
  // The product wraps at 32 bits and its upper 24 bits become the colour. At (0, 0) v is 0 and the
  // pixel is 0xFF000000; at (1, 0) v is 7, the product 0x538453D7 and the pixel 0xFF538453.
  uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) ^ static_cast<uint32_t>((x / 16) * 0x10101 + (y / 16) * 0x30201);
  return 0xFF000000u | ((v * 2654435761u) >> 8 & 0xFFFFFF);
}

// The 256 x 256 grid of a tile of level 0 (pixels outside the chart are
// black, as a producer pads them).
inline std::vector<uint32_t> TilePixels(int column, int row, int width, int height) {
  std::vector<uint32_t> px(65536, 0xFF000000u);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int cx = column * 256 + x, cy = row * 256 + y;
      // In column 2 of a chart 600 wide, cx starts at 512, so only x below 88 is painted and the
      // rest keeps the opaque black fill.
      if (cx < width && cy < height) px[y * 256 + x] = ChartPixel(cx, cy);
    }
  return px;
}

// ---- chart files ----

struct ChartSpec {
  // Selects the layout in WriteChart: 0x02000000 and 0x01000000 have their own, any other value
  // gets the one between them.
  uint32_t Version = 0x02000000;
  int32_t Width = 600;
  int32_t Height = 300;
  int32_t Levels = 2;                       // 2.0.0.0 only; older ones have 5
  std::vector<EncodedTile> Tiles;           // by tile number; may be short
  std::vector<std::pair<uint32_t, EncodedTile>> Replacements;
  // Metadata of 2.0.0.0, written with the library's own block writers (the
  // block tests check those writers against hand-made blocks).
  const CQNC2Tag* Tag = nullptr;
  // Borrowed like the other metadata pointers: it must stay alive through WriteChart. Null leaves
  // the block out and puts -1 in the header for its offset and size.
  const CQNC2Bounds* Bounds = nullptr;
  CQNC2UpdateTag* UpdateTag = nullptr;
  // The metadata region of an older version, written by the test.
  Bytes Region;
};

// Rounds up for a of zero or more and b above zero: 600 over 256 is 855 / 256 = 3.
inline int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

struct LevelShape {
  int32_t W, H, Cols, Rows;
};

// Halves the chart per level, rounding up, and counts 256-pixel tiles. 600 x 300 gives grids of 3
// x 2, 2 x 1, 1 x 1, 1 x 1 and 1 x 1 over five levels, 11 tiles in all.
inline std::vector<LevelShape> Shapes(int32_t w, int32_t h, int32_t levels) {
  std::vector<LevelShape> out;
  for (int i = 0; i < levels; ++i) {
    int64_t lw = CeilDiv(w, int64_t{1} << i), lh = CeilDiv(h, int64_t{1} << i);
    out.push_back({int32_t(lw), int32_t(lh), int32_t(CeilDiv(lw, 256)), int32_t(CeilDiv(lh, 256))});
  }
  return out;
}

inline Bytes MemoryBytes(CMemoryStream& m) { return Bytes(m.Memory(), m.Memory() + m.GetSize()); }

// Builds a complete file image in memory. The header or tables come first in the file but hold
// absolute offsets of what follows, so the later parts are laid out before the earlier ones are
// written.
inline Bytes WriteChart(const ChartSpec& s) {
  Bytes f;
  f.insert(f.end(), {'K', 'r', 'v', ' ', 'Q', 'N', 'C', '2'});
  Put(f, s.Version, 4);
  auto record = [](const EncodedTile& t) {
    Bytes r = t.Colour;
    r.insert(r.end(), t.Transparency.begin(), t.Transparency.end());
    return r;
  };
  if (s.Version == 0x02000000) {
    std::vector<LevelShape> shapes = Shapes(s.Width, s.Height, s.Levels);
    const int64_t level0 = int64_t{shapes[0].Cols} * shapes[0].Rows;
    Bytes body;  // after the 176-byte start
    // 8 bytes of signature, 4 of version, 19 header values of 8 and three sizes of 4 make 176. A
    // change to the header must change this too, or every offset is off.
    const int64_t base = 176;
    std::vector<std::pair<int64_t, const EncodedTile*>> placed;
    for (const EncodedTile& t : s.Tiles) {
      placed.push_back({base + int64_t(body.size()), &t});
      Bytes r = record(t);
      body.insert(body.end(), r.begin(), r.end());
    }
    std::vector<int64_t> replOffsets;
    for (const auto& [n, t] : s.Replacements) {
      replOffsets.push_back(base + int64_t(body.size()));
      Bytes r = record(t);
      body.insert(body.end(), r.begin(), r.end());
    }
    // A table entry takes 16 bytes: offset, colour size, transparency size. Replacements put a
    // 4-byte tile number in front, hence the factors 16 and 20 in the header.
    auto entry = [&](Bytes& b, int64_t off, const EncodedTile& t) {
      Put(b, uint64_t(off), 8);
      Put(b, t.Colour.size(), 4);
      Put(b, t.Transparency.size(), 4);
    };
    int64_t level0Off = base + int64_t(body.size());
    // With fewer tiles than level 0 needs, the table just ends early; with more, the surplus goes
    // to the table at overOff.
    int64_t n0 = std::min<int64_t>(level0, int64_t(placed.size()));
    for (int64_t i = 0; i < n0; ++i) entry(body, placed[size_t(i)].first, *placed[size_t(i)].second);
    int64_t replOff = base + int64_t(body.size());
    for (size_t i = 0; i < s.Replacements.size(); ++i) {
      Put(body, s.Replacements[i].first, 4);
      entry(body, replOffsets[i], s.Replacements[i].second);
    }
    int64_t overOff = base + int64_t(body.size());
    for (size_t i = size_t(n0); i < placed.size(); ++i) entry(body, placed[i].first, *placed[i].second);
    int64_t overCount = int64_t(placed.size()) - n0;
    // Writes into a scratch stream first, so a block that is refused leaves no bytes in body. off
    // and size are set on both paths.
    auto block = [&](auto&& write, int64_t& off, int64_t& size) {
      CMemoryStream m;
      if (!write(m)) {
        off = size = -1;
        return;
      }
      Bytes b = MemoryBytes(m);
      off = base + int64_t(body.size());
      size = int64_t(b.size());
      body.insert(body.end(), b.begin(), b.end());
    };
    int64_t uOff, uSize, bOff, bSize, tOff, tSize;
    block([&](CMemoryStream& m) { return s.UpdateTag ? (QNC2WriteUpdateTagBlock(m, *s.UpdateTag), true) : false; },
          uOff, uSize);
    block([&](CMemoryStream& m) { return s.Bounds ? (QNC2WriteBoundsBlock(m, *s.Bounds), true) : false; }, bOff,
          bSize);
    // A tag whose writer leaves a non-zero status is dropped, and the chart then looks as if it
    // had no tag.
    block([&](CMemoryStream& m) {
            if (!s.Tag) return false;
            CQNC2Errors e;
            QNC2WriteTagBlock(m, *s.Tag, e);
            return e.GetStatus() == 0;
          },
          tOff, tSize);
    // The order is the file's: each table gives offset, byte size and entry count, each metadata
    // block offset and size. The remaining slots stay at -1.
    const int64_t h[19] = {-1,     -1,     level0Off, n0 * 16, n0,    -1,    -1,   replOff, int64_t(s.Replacements.size()) * 20,
                           int64_t(s.Replacements.size()), overOff, overCount * 16, overCount, uOff, uSize,
                           bOff,   bSize,  tOff,      tSize};
    for (int64_t v : h) Put(f, uint64_t(v), 8);
    Put(f, uint32_t(s.Width), 4);
    Put(f, uint32_t(s.Height), 4);
    Put(f, uint32_t(s.Levels), 4);
    f.insert(f.end(), body.begin(), body.end());
    return f;
  }
  // Older versions: five levels.
  std::vector<LevelShape> shapes = Shapes(s.Width, s.Height, 5);
  int64_t total = 0;
  for (const LevelShape& L : shapes) total += int64_t{L.Cols} * L.Rows;
  const bool v1000 = s.Version == 0x01000000;
  int64_t tableStart = 12 + 8 + (v1000 ? 5 * 16 : 8) + 4;
  int64_t tableSize = total * (v1000 ? 8 : 16);
  int64_t replSize = v1000 ? 0 : 4 + int64_t(s.Replacements.size()) * 20;
  int64_t recordsStart = tableStart + tableSize + replSize;
  Bytes records;
  std::vector<int64_t> offsets, lengths;
  for (int64_t i = 0; i < total; ++i) {
    // Repeats the given tiles over all levels, so with two of them tile 5 is a copy of tile 1.
    // Only the colour section is stored.
    const EncodedTile& t = s.Tiles[size_t(i) % s.Tiles.size()];
    offsets.push_back(recordsStart + int64_t(records.size()));
    lengths.push_back(int64_t(t.Colour.size()));
    records.insert(records.end(), t.Colour.begin(), t.Colour.end());
  }
  std::vector<int64_t> replOffsets;
  for (const auto& r : s.Replacements) {
    replOffsets.push_back(recordsStart + int64_t(records.size()));
    records.insert(records.end(), r.second.Colour.begin(), r.second.Colour.end());
  }
  int64_t region = recordsStart + int64_t(records.size());
  Put(f, uint64_t(region), 8);
  if (v1000) {
    for (const LevelShape& L : shapes) {
      Put(f, L.W, 4);
      Put(f, L.H, 4);
      Put(f, L.Cols, 4);
      Put(f, L.Rows, 4);
    }
  } else {
    Put(f, uint32_t(s.Width), 4);
    Put(f, uint32_t(s.Height), 4);
  }
  Put(f, uint64_t(total), 4);
  for (int64_t i = 0; i < total; ++i) {
    Put(f, uint64_t(offsets[size_t(i)]), 8);
    if (!v1000) Put(f, uint64_t(lengths[size_t(i)]), 8);
  }
  if (!v1000) {
    Put(f, s.Replacements.size(), 4);
    for (size_t i = 0; i < s.Replacements.size(); ++i) {
      Put(f, s.Replacements[i].first, 4);
      Put(f, uint64_t(replOffsets[i]), 8);
      Put(f, s.Replacements[i].second.Colour.size(), 8);
    }
  }
  f.insert(f.end(), records.begin(), records.end());
  if (v1000) {
    f.insert(f.end(), s.Region.begin(), s.Region.end());
  } else {
    // Region scrambled with a key from the last word.
    const uint16_t w = 0x1234;
    const uint8_t key = static_cast<uint8_t>((w & 0xFF) ^ (w >> 8));
    // The first byte uses the key itself, here 0x34 ^ 0x12 = 0x26, unlike Scramble, which starts
    // at key + 1. Strings inside the region are thus scrambled twice.
    for (size_t i = 0; i < s.Region.size(); ++i) f.push_back(static_cast<uint8_t>(s.Region[i] ^ uint8_t(key + i)));
    // Stays unscrambled and last in the file, because the key is derived from it.
    Put(f, w, 2);
  }
  return f;
}

// ---- metadata regions of the older versions ----

inline void PutScrDate(Bytes& b, const char* digits, uint8_t key) {
  // No length is written, so the digits must fill the field exactly; the callers here pass eight.
  std::string s = Scramble(digits, key);
  b.insert(b.end(), s.begin(), s.end());
}
inline void PutScrStr(Bytes& b, const std::string& s, uint8_t key) { PutStr(b, Scramble(s, key)); }

// Strings are plain in this version, and WriteChart appends the region as it is.
inline Bytes Region1000() {
  Bytes r;
  Put(r, 3, 4);
  for (int v : {10, 10, 500, 10, 300, 250}) Put(r, uint32_t(v), 4);
  for (const char* t : {"one", "seven", "sixteen", "seventeen", "twelve", "eleven"}) PutStr(r, t);
  Put(r, 2, 4);
  for (float f : {0.f, 0.f, 600.f, 300.f}) PutFloat(r, f);
  Put(r, 3, 4);  // RD
  // Against the picture corners (0, 0) and (600, 300) this is 6000 across and 3000 down, 10 units
  // per pixel, with y falling as the row number grows.
  for (double d : {100000.0, 503000.0, 106000.0, 500000.0}) PutDouble(r, d);
  return r;
}

// Field order, field width and the key of each string are all part of the layout. The texts
// differ, so a field read from the wrong place shows up.
inline Bytes Region1001(double angle, uint8_t kind1Byte) {
  Bytes r;
  for (int i = 0; i < 16; ++i) r.push_back(uint8_t(i));
  Put(r, 0x100000, 4);  // warning 1
  Put(r, 3, 4);
  PutScrStr(r, "ten", QNC2StrKeyA);
  PutScrStr(r, "eight", QNC2StrKeyB);
  PutScrStr(r, "", QNC2StrKeyC);  // warning 3
  PutScrStr(r, "seven", QNC2StrKeyD);
  PutScrStr(r, "sixteen", QNC2StrKeyB);
  PutScrStr(r, "seventeen", QNC2StrKeyA);
  PutScrStr(r, "twelve", QNC2StrKeyC);
  PutScrStr(r, "eleven", QNC2StrKeyD);
  Put(r, 0x1BEEF, 4);
  PutScrStr(r, "four", QNC2StrKeyB);
  PutScrDate(r, "20030405", QNC2StrKeyD);
  PutFloat(r, float(angle));
  PutFloat(r, 1.5f);
  PutScrDate(r, "20010203", QNC2StrKeyA);
  r.push_back(1);  // RD
  r.push_back(0);  // two points
  for (float f : {0.f, 0.f, 600.f, 300.f}) PutFloat(r, f);
  for (double d : {100000.0, 503000.0, 106000.0, 500000.0}) PutDouble(r, d);
  Put(r, 0, 4);  // no outline
  r.push_back(1);
  r.push_back(kind1Byte);
  PutScrDate(r, "20070809", QNC2StrKeyD);
  PutScrStr(r, "updated", QNC2StrKeyD);
  Put(r, 1, 4);
  // This 0 goes with two scrambled strings; Region1002 writes a 1 here and follows it with plain
  // ones.
  r.push_back(0);
  PutScrStr(r, "a.txt", QNC2StrKeyA);
  PutScrStr(r, "A", QNC2StrKeyC);
  return r;
}

// Mercator on a kind-1 datum found at the chart's centre.
inline Bytes Region1002(SCoord2DDbl pixel2) {
  Bytes r;
  for (int i = 0; i < 16; ++i) r.push_back(uint8_t(i));
  Put(r, 4096, 4);
  Put(r, 50, 4);  // warning 2
  for (auto [t, k] : std::vector<std::pair<std::string, uint8_t>>{{"ten", QNC2StrKeyA},
                                                                  {"nine", QNC2StrKeyA},
                                                                  {"eight", QNC2StrKeyB},
                                                                  {"one", QNC2StrKeyC},
                                                                  {"seven", QNC2StrKeyD},
                                                                  {"sixteen", QNC2StrKeyB},
                                                                  {"seventeen", QNC2StrKeyA},
                                                                  {"twelve", QNC2StrKeyC},
                                                                  {"eleven", QNC2StrKeyD}})
    PutScrStr(r, t, k);
  Put(r, 5, 4);
  PutScrStr(r, "four", QNC2StrKeyB);
  PutScrDate(r, "20030405", QNC2StrKeyD);
  // Both values are doubles here, where Region1001 has floats.
  PutDouble(r, 6.5);  // not below 2 pi: no angle
  PutDouble(r, 1.5);
  PutScrDate(r, "20010203", QNC2StrKeyA);
  r.push_back(0);  // Mercator
  r.push_back(0);  // two points
  // Pixel and map coordinates share one loop because both are doubles in this version; Region1001
  // stores the pixel ones as floats.
  for (double d : {0.0, 0.0, pixel2.x, pixel2.y, 500000.0, 6003000.0, 506000.0, 6000000.0}) PutDouble(r, d);
  r.push_back(1);  // shift datum
  PutDouble(r, 1e-5);
  PutDouble(r, 2e-5);
  Put(r, 0, 4);
  r.push_back(1);
  r.push_back(0);
  PutScrDate(r, "20070809", QNC2StrKeyD);
  PutScrStr(r, "updated", QNC2StrKeyD);
  Put(r, 1, 4);
  r.push_back(1);
  PutStr(r, "site");
  PutStr(r, "http://example.invalid/");
  return r;
}

// One tile without and one with a global palette. WriteChart alternates them, so even tile numbers
// show grid (0, 0) and odd ones grid (1, 0), whatever their real place in the chart.
inline ChartSpec OlderSpec(uint32_t version, Bytes region) {
  ChartSpec s;
  s.Version = version;
  s.Tiles.push_back(EncodeTile(TilePixels(0, 0, 600, 300), {false, -1, false}));
  s.Tiles.push_back(EncodeTile(TilePixels(1, 0, 600, 300), {true, -1, false}));
  s.Region = std::move(region);
  return s;
}

// Scratch files of one test, removed with it.
class ChartFiles {
 public:
  ChartFiles() {
    // Null outside a running test, so the object has to be created inside a test or its fixture.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names, which would otherwise turn into nested
    // folders.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps parallel runs apart. Two objects in one test share the folder, and the
    // first one destroyed removes it for both.
    Dir = std::filesystem::temp_directory_path() / ("kvcharts_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::create_directories(Dir);
  }
  ~ChartFiles() {
    // The overload with an error code reports failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string path = (Dir / name).string();
    // The temporary stream closes at the end of the statement, so the data has been handed over
    // before the path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  // Creates nothing, so it also serves for names that should not exist yet.
  std::string Path(const std::string& name) const { return (Dir / name).string(); }

 private:
  std::filesystem::path Dir;
};

}  // namespace kvlib::testing
