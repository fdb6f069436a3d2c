// Builders of the overlay's pre-transformed screen geometry: solid and
// textured quads (strips and lists), rotated and pivoted quads, frame bands,
// lines, arrows, rectangle outlines and circles. Each fills a caller array.
//
// Quads and frames subtract 0.5 from x and y so pixel centres fall on texel
// centres: a quad at (X, Y) of W x H covers exactly pixels X..X+W-1 and
// Y..Y+H-1. Lines, outlines, arrows and circles lie on whole pixels
// unshifted. z is always 0.9, rhw 1.0. Angles in radians; screen y points
// down, so a positive angle turns clockwise on screen.
//
// Corner names: BL (X, Y+H), TL (X, Y), BR (X+W, Y+H), TR (X+W, Y). These
// differ from the device's own screen-rectangle builder (other vertex order,
// no pixel shift), hence their own namespace.
#pragma once

#include <cstdint>

#include "engine3d/device/d2d_services.h"

using TD2DVertex = Vertex2D;

// Texture rectangle: left, top, right, bottom of the image part.
struct TTexRect {
  float U1 = 0, V1 = 0, U2 = 0, V2 = 0;
};

namespace KvD2DUtils {

inline constexpr float ScreenZ = 0.9f;
inline constexpr float PixelShift = 0.5f;
// Half-angle between an arrow's shaft and each barb (20 degrees).
inline constexpr float ArrowBarbAngle = 0.349066f;

void SetScreenVertex(TD2DVertex& V, float X, float Y, uint32_t Color);
void BuildLineVertices(TD2DVertex* V, float X1, float Y1, float X2, float Y2, uint32_t Color);
void BuildPolarLineVertices(TD2DVertex* V, float X, float Y, float Angle, float Length, uint32_t Color);
void BuildArrowVertices(TD2DVertex* V, float X, float Y, float Angle, float Length, uint32_t Color);
void BuildRectOutlineVertices(TD2DVertex* V, float Left, float Top, float Right, float Bottom, uint32_t Color);
// N + 1 vertices; nothing when N < 1.
void BuildCircleVertices(TD2DVertex* V, int32_t N, float CX, float CY, float Radius, uint32_t Color);
void BuildQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color);
void BuildTexturedQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color, const TTexRect& T);
void BuildRotatedQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, float Angle, uint32_t Color,
                              const TTexRect& T);
// The list builders return the position after their six vertices.
TD2DVertex* BuildQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color);
TD2DVertex* BuildTexturedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color,
                                       const TTexRect& T);
TD2DVertex* BuildRotatedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, float Angle, uint32_t Color,
                                      const TTexRect& T);
TD2DVertex* BuildPivotedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float L, float Angle, uint32_t Color,
                                      const TTexRect& T);
void BuildFrameVertices(TD2DVertex* V, float Left, float Top, float Right, float Bottom, float T, uint32_t Color);

}  // namespace KvD2DUtils
