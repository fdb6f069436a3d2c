// A textured control frame of any size from eight pieces of one skin image:
// four corners drawn once and four edges tiled along the sides, the last
// tile of each edge cropped to fit (see d2d_border_tiles.h for the layout).
//
// Borders are shared between the controls that draw them and created by
// the device owner (CreateCtrlBorder); their owner is the skin's border
// list, and a border leaves the device's list when it is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/device/d2d_border_tiles.h"
#include "platform/core/classes.h"

class TDirect3D;
class TD3DTexture;

class TCtrlBorder {
 public:
  // With a device owner, an empty texture handle whose changes mark every
  // piece dirty; without one (tests), geometry only.
  explicit TCtrlBorder(TDirect3D* direct3D);
  ~TCtrlBorder();
  TCtrlBorder(const TCtrlBorder&) = delete;
  TCtrlBorder& operator=(const TCtrlBorder&) = delete;

  TDirect3D* Direct3D() const { return FDirect3D; }
  // The skin image; the skin loader sets its file name. Null without a
  // device owner.
  TD3DTexture* Texture() const { return FTexture.get(); }

  // A piece's pixel rectangle in the image; a changed one marks the piece
  // dirty.
  void SetPiece(TBorderPiece Piece, const TGfxRect& R);
  void SetTopLeft(const TGfxRect& R) { SetPiece(bpTopLeft, R); }
  void SetTop(const TGfxRect& R) { SetPiece(bpTop, R); }
  void SetTopRight(const TGfxRect& R) { SetPiece(bpTopRight, R); }
  void SetLeft(const TGfxRect& R) { SetPiece(bpLeft, R); }
  void SetRight(const TGfxRect& R) { SetPiece(bpRight, R); }
  void SetBottomLeft(const TGfxRect& R) { SetPiece(bpBottomLeft, R); }
  void SetBottom(const TGfxRect& R) { SetPiece(bpBottom, R); }
  void SetBottomRight(const TGfxRect& R) { SetPiece(bpBottomRight, R); }
  const TBorderPieces& Pieces() const { return FPieces; }
  // Bit i: piece i needs its texture coordinates again.
  uint8_t DirtyPieces() const { return FDirtyPieces; }
  // The texture's change notification: every piece is dirty.
  void MarkAllDirty() { FDirtyPieces = 0xFF; }
  // Texture coordinates of the dirty pieces from the image's size.
  void UpdateTexCoords();

  // Draws the frame around the rectangle at screen position (X, Y) as one
  // triangle list through the textured (texture x vertex colour and alpha)
  // 2D state block, the skin image on stage 0.
  void Draw(int32_t X, int32_t Y, int32_t Width, int32_t Height);
  // The smallest height at which the frame draws complete.
  int32_t GetFrameHeight() const { return BorderFrameHeight(FPieces); }

 private:
  friend class TDirect3D;
  void TextureChanged(TObject*) { MarkAllDirty(); }

  TDirect3D* FDirect3D;
  std::unique_ptr<TD3DTexture> FTexture;
  TBorderPieces FPieces;
  uint8_t FDirtyPieces = 0;
  // Reused by every Draw, so drawing allocates only when a frame grows.
  std::vector<TD2DVertex> FVertices;
};
