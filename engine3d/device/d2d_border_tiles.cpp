/*
 * Turns the eight piece rectangles and a target rectangle into a list of textured quads. The tile
 * counts of the four edges are worked out first, then the output grows once by the exact number of
 * quads, and one vertex pointer runs through corners and edges to fill it. The tests that count
 * quads and the tests that write them must therefore stay the same. Nothing is kept between calls.
 */
#include "engine3d/device/d2d_border_tiles.h"

#include <algorithm>
#include <cmath>

namespace {

inline int32_t W(const TGfxRect& r) { return r.right - r.left; }
inline int32_t H(const TGfxRect& r) { return r.bottom - r.top; }

constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;

}  // namespace

// With Length 100, two corners of 10 and tiles of 32, the span is 80: two whole tiles and 16
// pixels left, so Fraction is 0.5 and the result is 3.
int32_t BorderTileCount(int32_t Length, int32_t CornerA, int32_t CornerB, int32_t Tile, float& Fraction) {
  Fraction = 0;
  if (Tile <= 0) return 0;
  // Widened to 64 bits before subtracting, so extreme lengths cannot overflow.
  const int64_t span = int64_t(Length) - CornerA - CornerB;
  // A negative span would otherwise give a negative count and a vertex block
  // smaller than the corners it must hold.
  if (span <= 0) return 0;
  const int64_t whole = span / Tile;
  const int64_t rest = span % Tile;
  if (rest > 0) Fraction = float(rest) / float(Tile);
  return int32_t(whole + (rest > 0 ? 1 : 0));
}

void BuildBorderTriangles(const TBorderPieces& P, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                          std::vector<TD2DVertex>& Out) {
  const TGfxRect* r = P.Rect;
  float fTop, fBottom, fLeft, fRight;
  const int32_t nTop = BorderTileCount(Width, W(r[bpTopLeft]), W(r[bpTopRight]), W(r[bpTop]), fTop);
  const int32_t nBottom = BorderTileCount(Width, W(r[bpBottomLeft]), W(r[bpBottomRight]), W(r[bpBottom]), fBottom);
  const int32_t nLeft = BorderTileCount(Height, H(r[bpTopLeft]), H(r[bpBottomLeft]), H(r[bpLeft]), fLeft);
  const int32_t nRight = BorderTileCount(Height, H(r[bpTopRight]), H(r[bpBottomRight]), H(r[bpRight]), fRight);
  // Edges whose piece has no thickness across draw nothing either.
  const bool topOn = H(r[bpTop]) > 0, bottomOn = H(r[bpBottom]) > 0;
  const bool leftOn = W(r[bpLeft]) > 0, rightOn = W(r[bpRight]) > 0;

  struct Corner {
    TBorderPiece piece;
    int32_t x, y;
  };
  const Corner corners[4] = {
      {bpTopLeft, X, Y},
      {bpTopRight, X + Width - W(r[bpTopRight]), Y},
      {bpBottomLeft, X, Y + Height - H(r[bpBottomLeft])},
      {bpBottomRight, X + Width - W(r[bpBottomRight]), Y + Height - H(r[bpBottomRight])},
  };
  // A quad is counted here under the same conditions that let it be written below. Counting too
  // few would let the writes run past the end of Out; counting too many would leave unwritten
  // vertices at its end.
  size_t count = 0;
  for (const Corner& c : corners)
    if (W(r[c.piece]) > 0 && H(r[c.piece]) > 0) ++count;
  count += size_t(topOn ? nTop : 0) + size_t(bottomOn ? nBottom : 0) + size_t(leftOn ? nLeft : 0) +
           size_t(rightOn ? nRight : 0);
  // The start is kept as an index because resize may move the storage; the pointer is taken only
  // afterwards. Vertices already in Out stay in front.
  const size_t first = Out.size();
  Out.resize(first + 6 * count);
  TD2DVertex* v = Out.data() + first;

  for (const Corner& c : corners) {
    const TGfxRect& pr = r[c.piece];
    if (W(pr) > 0 && H(pr) > 0)
      v = KvD2DUtils::BuildTexturedQuadTriangles(v, float(c.x), float(c.y), float(W(pr)), float(H(pr)), OpaqueWhite,
                                                 P.Tex[c.piece]);
  }

  // One edge: n tiles from (x, y) stepping along x (horizontal) or y.
  auto edge = [&](TBorderPiece piece, bool on, int32_t n, float fraction, int32_t x, int32_t y, bool horizontal) {
    if (!on) return;
    const TGfxRect& pr = r[piece];
    const int32_t len = horizontal ? W(pr) : H(pr);
    for (int32_t i = 0; i < n; ++i) {
      TTexRect t = P.Tex[piece];
      int32_t tileLen = len;
      // Only the last tile is cut, in length and in texture range alike, so the image keeps its
      // scale. With tiles of 32 and a fraction of 0.5 it is 16 pixels long and shows the first
      // half of the piece.
      if (i == n - 1 && fraction > 0) {
        // Rounding recovers the whole pixel remainder that was divided into fraction; truncating
        // could lose a pixel when the float product falls just below it.
        tileLen = int32_t(std::lround(fraction * float(len)));
        if (horizontal)
          t.U2 = t.U1 + (t.U2 - t.U1) * fraction;
        else
          t.V2 = t.V1 + (t.V2 - t.V1) * fraction;
      }
      if (horizontal)
        v = KvD2DUtils::BuildTexturedQuadTriangles(v, float(x + i * len), float(y), float(tileLen), float(H(pr)),
                                                   OpaqueWhite, t);
      else
        v = KvD2DUtils::BuildTexturedQuadTriangles(v, float(x), float(y + i * len), float(W(pr)), float(tileLen),
                                                   OpaqueWhite, t);
    }
  };
  edge(bpTop, topOn, nTop, fTop, X + W(r[bpTopLeft]), Y, true);
  // The bottom and right edges are placed by their own thickness, so they lie on the outer side of
  // the rectangle even when the corners beside them are thicker.
  edge(bpBottom, bottomOn, nBottom, fBottom, X + W(r[bpBottomLeft]), Y + Height - H(r[bpBottom]), true);
  edge(bpLeft, leftOn, nLeft, fLeft, X, Y + H(r[bpTopLeft]), false);
  edge(bpRight, rightOn, nRight, fRight, X + Width - W(r[bpRight]), Y + H(r[bpTopRight]), false);
}

int32_t BorderFrameHeight(const TBorderPieces& P) {
  const TGfxRect* r = P.Rect;
  // With top pieces 8, 4 and 8 high, sides 16 and 12, and bottom pieces 6, 6 and 10, the height is
  // 8 + 16 + 10 = 34.
  const int32_t top = std::max({H(r[bpTopLeft]), H(r[bpTop]), H(r[bpTopRight])});
  const int32_t side = std::max(H(r[bpLeft]), H(r[bpRight]));
  const int32_t bottom = std::max({H(r[bpBottomLeft]), H(r[bpBottom]), H(r[bpBottomRight])});
  return top + side + bottom;
}
