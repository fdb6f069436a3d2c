// The geometry of a textured control border: four corners drawn once and
// four edges tiled along the sides from eight pieces of one skin image, the
// last tile of each edge cropped (not squeezed) to fit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/device/d2d_quads.h"
#include "platform/graphics/d3d_types.h"

// Piece order, which is also the order of the dirty bits (bit i = 1 << i).
enum TBorderPiece : uint8_t {
  bpTopLeft,
  bpTop,
  bpTopRight,
  bpLeft,
  bpRight,
  bpBottomLeft,
  bpBottom,
  bpBottomRight,
  BorderPieceCount
};

struct TBorderPieces {
  // Pixel rectangles in the image (left, top, right, bottom).
  TGfxRect Rect[BorderPieceCount] = {};
  // Texture coordinates of each rectangle.
  TTexRect Tex[BorderPieceCount] = {};
};

// Tiles along an edge of Length pixels between corners taking CornerA and
// CornerB, with tiles Tile long: whole tiles, plus one cut tile when a
// fraction remains; Fraction receives that fraction (0 when none). Never
// negative: an edge shorter than its corners, or a piece without length,
// has no tiles.
int32_t BorderTileCount(int32_t Length, int32_t CornerA, int32_t CornerB, int32_t Tile, float& Fraction);

// Appends the border's triangle list (six opaque white vertices per drawn
// corner and per tile) around the rectangle at (X, Y) of Width x Height.
// Order: the corners top-left, top-right, bottom-left, bottom-right, then the
// top, bottom, left and right edge tiles.
void BuildBorderTriangles(const TBorderPieces& P, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                          std::vector<TD2DVertex>& Out);

// The smallest height at which the frame draws complete: the tallest top
// piece, the taller side piece and the tallest bottom piece.
int32_t BorderFrameHeight(const TBorderPieces& P);
