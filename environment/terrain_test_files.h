// Test helpers: patch files written from a height function, in either
// file format, with trees cut at a chosen depth.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace terrain_test {

// Height (m) at grid node (r, c) of the patch.
using THeightFn = std::function<double(int32_t, int32_t)>;

struct TPatchRecipe {
  bool Old = false;       // "PATCH100" when true
  int32_t Tiles = 8;      // tiles per side
  int32_t MaxDepth = 99;  // levels of nodes below each root (0: the roots only)
  THeightFn Height;
  // Overrides the node count field when not negative.
  int64_t DeclaredCount = -1;
};

inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void PutF(std::string& s, float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  Put32(s, b);
}
inline uint32_t Code(double h) { return static_cast<uint32_t>(std::lround(h * 512.0) + 8388608); }

struct TP {
  int32_t r, c;
};

class TPatchWriter {
 public:
  explicit TPatchWriter(const TPatchRecipe& Recipe) : S(Recipe) {}

  std::string Bytes() {
    std::string out = S.Old ? "PATCH100" : "PATCH200";
    const int32_t n = S.Tiles;
    const TP corners[4] = {{0, 0}, {0, n}, {n, 0}, {n, n}};
    for (const TP& p : corners) {
      const double h = S.Height(p.r, p.c);
      if (S.Old) {
        PutF(out, static_cast<float>(h));
        PutF(out, 0), PutF(out, 0), PutF(out, 1);
        Put32(out, 0x00102030);
      } else {
        Put16(out, 0x1234);
        Put16(out, 0);
        Put32(out, Code(h) | (0x77u << 24));
      }
    }
    std::string nodes;
    int64_t count = 0;
    Tree(nodes, count, {0, n}, {n, 0}, {0, 0}, 0);
    Tree(nodes, count, {n, 0}, {0, n}, {n, n}, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(S.DeclaredCount >= 0 ? S.DeclaredCount : count));
    return out + nodes;
  }

  void Write(const std::string& Path) {
    std::ofstream(Path, std::ios::binary) << Bytes();
  }

 private:
  static bool Leaf(TP A, TP B) { return std::abs(A.r - B.r) < 2 && std::abs(A.c - B.c) < 2; }
  void Tree(std::string& out, int64_t& count, TP A, TP B, TP C, int32_t depth) {
    const TP M{(A.r + B.r) / 2, (A.c + B.c) / 2};
    const TP l[3] = {C, A, M}, r[3] = {B, C, M};
    const bool left = depth < S.MaxDepth && !Leaf(l[0], l[1]);
    const bool right = depth < S.MaxDepth && !Leaf(r[0], r[1]);
    const double h = S.Height(M.r, M.c);
    if (S.Old) {
      PutF(out, static_cast<float>(h));
      Put16(out, 15 | (15 << 5));
      Put16(out, 0xF800);
    } else {
      Put32(out, 0xF800);
      Put32(out, Code(h) | (0x77u << 24));
    }
    out.push_back(static_cast<char>((left ? 1 : 0) | (right ? 2 : 0)));
    ++count;
    if (left) Tree(out, count, l[0], l[1], l[2], depth + 1);
    if (right) Tree(out, count, r[0], r[1], r[2], depth + 1);
  }
  TPatchRecipe S;
};

}  // namespace terrain_test
