/*
 * Keeps the piece rectangles of a control frame with the texture coordinates derived from them,
 * and draws the frame. Setting a piece or changing the texture only sets dirty bits; the
 * coordinates are computed at the next draw, before the geometry that copies them is built.
 */
#include "engine3d/device/d2d_ctrl_border.h"

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"

TCtrlBorder::TCtrlBorder(TDirect3D* direct3D) : FDirect3D(direct3D) {
  if (FDirect3D)
    FTexture = FDirect3D->TextureManager().CreateTexture("", D3DFMT_UNKNOWN, false,
                                                         MakeDelegate<&TCtrlBorder::TextureChanged>(this));
}

TCtrlBorder::~TCtrlBorder() {
  if (FDirect3D) FDirect3D->RemoveCtrlBorder(this);
}

void TCtrlBorder::SetPiece(TBorderPiece piece, const TGfxRect& r) {
  TGfxRect& stored = FPieces.Rect[piece];
  if (stored.left == r.left && stored.top == r.top && stored.right == r.right && stored.bottom == r.bottom) return;
  stored = r;
  FDirtyPieces = uint8_t(FDirtyPieces | (1u << piece));
}

void TCtrlBorder::UpdateTexCoords() {
  for (int p = 0; p < BorderPieceCount; ++p) {
    if (!(FDirtyPieces & (1u << p))) continue;
    float c[4] = {0, 0, 0, 0};
    // Without a texture the coordinates become zero and the bit is still cleared; a later texture
    // change sets it again.
    if (FTexture) FTexture->PixelsToTexCoords(FPieces.Rect[p], c);
    FPieces.Tex[p] = {c[0], c[1], c[2], c[3]};
    FDirtyPieces = uint8_t(FDirtyPieces & ~(1u << p));
  }
}

void TCtrlBorder::Draw(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  if (FDirtyPieces) UpdateTexCoords();
  if (!FDirect3D) return;
  FVertices.clear();
  BuildBorderTriangles(FPieces, X, Y, Width, Height, FVertices);
  if (FVertices.empty()) return;
  FDirect3D->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
  FDirect3D->SetTexture(0, FTexture.get());
  // Each quad has six vertices, so the division is exact: ten quads give 60 vertices and 20
  // triangles.
  FDirect3D->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(FVertices.size() / 3), FVertices.data());
}
