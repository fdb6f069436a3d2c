// BMP files made byte by byte for the loader's tests and benchmarks,
// independently of the loader's own structures.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct TBmpFile {
  int Width = 1;
  // Negative: rows stored top first.
  int Height = 1;
  int Bits = 24;
  uint32_t Compression = 0;
  // 40 (info header) or 12 (core header).
  int HeaderSize = 40;
  // Entries as 0x00RRGGBB; written as 4 bytes (info) or 3 (core).
  std::vector<uint32_t> Palette;
  // Written as biClrUsed in an info header; -1: the palette's size.
  int ClrUsed = -1;
  // For bit fields: red, green, blue masks after the info header.
  std::vector<uint32_t> Masks;
  // The stored rows or run-length data.
  std::string Pixels;
  // Overrides of single header fields, applied last.
  int Planes = 1;
  char Magic[2] = {'B', 'M'};
};

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline int StoredRowBytes(int width, int bits) { return ((width * (bits == 15 ? 16 : bits) + 31) / 32) * 4; }

inline std::string BuildBmp(const TBmpFile& f) {
  std::string info;
  const int clrUsed = f.ClrUsed >= 0 ? f.ClrUsed : static_cast<int>(f.Palette.size());
  if (f.HeaderSize == 12) {
    PutLe(info, 12, 4);
    PutLe(info, static_cast<uint32_t>(f.Width), 2);
    PutLe(info, static_cast<uint32_t>(f.Height), 2);
    PutLe(info, static_cast<uint32_t>(f.Planes), 2);
    PutLe(info, static_cast<uint32_t>(f.Bits), 2);
    for (uint32_t e : f.Palette) PutLe(info, e, 3);
  } else {
    PutLe(info, static_cast<uint32_t>(f.HeaderSize), 4);
    PutLe(info, static_cast<uint32_t>(f.Width), 4);
    PutLe(info, static_cast<uint32_t>(f.Height), 4);
    PutLe(info, static_cast<uint32_t>(f.Planes), 2);
    PutLe(info, static_cast<uint32_t>(f.Bits), 2);
    PutLe(info, f.Compression, 4);
    PutLe(info, static_cast<uint32_t>(f.Pixels.size()), 4);
    PutLe(info, 2835, 4);
    PutLe(info, 2835, 4);
    PutLe(info, static_cast<uint32_t>(clrUsed), 4);
    PutLe(info, 0, 4);
    while (static_cast<int>(info.size()) < f.HeaderSize) info.push_back(0);
    for (uint32_t m : f.Masks) PutLe(info, m, 4);
    for (uint32_t e : f.Palette) PutLe(info, e, 4);
  }
  std::string out;
  out.push_back(f.Magic[0]);
  out.push_back(f.Magic[1]);
  PutLe(out, static_cast<uint32_t>(14 + info.size() + f.Pixels.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<uint32_t>(14 + info.size()), 4);
  return out + info + f.Pixels;
}

// Stored rows of random pixels (palette indexes below paletteSize), with
// random bytes in the row padding too.
inline std::string RandomRows(int width, int height, int bits, int paletteSize, uint32_t seed) {
  std::mt19937 rng(seed);
  const int rowBytes = StoredRowBytes(width, bits);
  std::string rows(static_cast<size_t>(rowBytes) * (height < 0 ? -height : height), '\0');
  for (char& c : rows) c = static_cast<char>(rng() & 0xFF);
  if (bits <= 8) {
    const int perByte = 8 / bits;
    for (size_t r = 0; r < rows.size() / rowBytes; ++r)
      for (int x = 0; x < width; ++x) {
        auto& b = reinterpret_cast<uint8_t&>(rows[r * rowBytes + x / perByte]);
        const int shift = 8 - bits * (x % perByte + 1);
        const uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
        b = static_cast<uint8_t>((b & ~mask) | ((rng() % paletteSize) << shift));
      }
  }
  return rows;
}

inline std::vector<uint32_t> RandomPalette(int size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(static_cast<size_t>(size));
  for (uint32_t& e : p) e = rng() & 0xFFFFFF;
  return p;
}
