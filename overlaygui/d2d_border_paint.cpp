/*
 * Forwards both calls to the border itself, so callers need only its forward declaration.
 */
#include "overlaygui/d2d_border_paint.h"

#include "engine3d/device/d2d_ctrl_border.h"

void DrawCtrlBorder(TCtrlBorder* B, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  if (B) B->Draw(X, Y, Width, Height);
}

int32_t CtrlBorderPieceHeight(const TCtrlBorder* B) { return B ? B->GetFrameHeight() : 0; }
