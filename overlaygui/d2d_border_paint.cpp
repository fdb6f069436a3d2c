#include "overlaygui/d2d_border_paint.h"

#include "engine3d/device/d2d_services.h"

void DrawCtrlBorder(TCtrlBorder*, int32_t, int32_t, int32_t, int32_t) {}

int32_t CtrlBorderPieceHeight(const TCtrlBorder*) { return 0; }
