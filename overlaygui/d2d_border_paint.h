// The one place where the overlay's controls ask a textured border to draw
// itself around a rectangle, and ask the height of its pieces. Borders are
// device objects (engine3d/device) carrying their skin's pieces.
#pragma once

#include <cstdint>

class TCtrlBorder;

// Draws B around (X, Y, Width, Height) in screen pixels; nothing for null.
void DrawCtrlBorder(TCtrlBorder* B, int32_t X, int32_t Y, int32_t Width, int32_t Height);
// The smallest height at which the border draws complete, pixels; 0 for
// null.
int32_t CtrlBorderPieceHeight(const TCtrlBorder* B);
