#include "engine3d/device/d2d_quads.h"

#include <cmath>

namespace KvD2DUtils {
namespace {

inline TD2DVertex Vtx(float x, float y, uint32_t color, float u = 0, float v = 0) {
  return TD2DVertex{x, y, ScreenZ, 1.0f, color, u, v};
}

inline TD2DVertex Shifted(float x, float y, uint32_t color, float u = 0, float v = 0) {
  return Vtx(x - PixelShift, y - PixelShift, color, u, v);
}

// The four corners of a W x H quad centred on (X, Y) turned by Angle, in the
// order BL, TL, BR, TR, shifted.
void RotatedCorners(TD2DVertex out[4], float X, float Y, float W, float H, float Angle, uint32_t Color,
                    const TTexRect& T) {
  const float c = std::cos(Angle), s = std::sin(Angle);
  const float hw = W * 0.5f, hh = H * 0.5f;
  const float dx[4] = {-hw, -hw, hw, hw};
  const float dy[4] = {hh, -hh, hh, -hh};
  const float u[4] = {T.U1, T.U1, T.U2, T.U2};
  const float v[4] = {T.V2, T.V1, T.V2, T.V1};
  for (int i = 0; i < 4; ++i)
    out[i] = Shifted(X + dx[i] * c - dy[i] * s, Y + dx[i] * s + dy[i] * c, Color, u[i], v[i]);
}

// Strip corners BL, TL, BR, TR to the list (BL, TL, BR), (TR, BR, TL).
TD2DVertex* StripToList(TD2DVertex* V, const TD2DVertex q[4]) {
  V[0] = q[0];
  V[1] = q[1];
  V[2] = q[2];
  V[3] = q[3];
  V[4] = q[2];
  V[5] = q[1];
  return V + 6;
}

}  // namespace

void SetScreenVertex(TD2DVertex& V, float X, float Y, uint32_t Color) { V = Vtx(X, Y, Color); }

void BuildLineVertices(TD2DVertex* V, float X1, float Y1, float X2, float Y2, uint32_t Color) {
  V[0] = Vtx(X1, Y1, Color);
  V[1] = Vtx(X2, Y2, Color);
}

void BuildPolarLineVertices(TD2DVertex* V, float X, float Y, float Angle, float Length, uint32_t Color) {
  V[0] = Vtx(X + Length * std::cos(Angle), Y + Length * std::sin(Angle), Color);
  V[1] = Vtx(X, Y, Color);
}

void BuildArrowVertices(TD2DVertex* V, float X, float Y, float Angle, float Length, uint32_t Color) {
  const float tx = X + Length * std::cos(Angle), ty = Y + Length * std::sin(Angle);
  const float barb = Length < 10 ? 0.7f * Length : 7.0f;
  V[0] = Vtx(tx, ty, Color);
  V[1] = Vtx(X, Y, Color);
  const float dirs[2] = {Angle - ArrowBarbAngle, Angle + ArrowBarbAngle};
  for (int i = 0; i < 2; ++i) {
    V[2 + 2 * i] = Vtx(tx - barb * std::cos(dirs[i]), ty - barb * std::sin(dirs[i]), Color);
    V[3 + 2 * i] = Vtx(tx, ty, Color);
  }
}

void BuildRectOutlineVertices(TD2DVertex* V, float Left, float Top, float Right, float Bottom, uint32_t Color) {
  V[0] = Vtx(Left, Top, Color);
  V[1] = Vtx(Right, Top, Color);
  V[2] = Vtx(Right, Bottom, Color);
  V[3] = Vtx(Left, Bottom, Color);
  V[4] = V[0];
}

void BuildCircleVertices(TD2DVertex* V, int32_t N, float CX, float CY, float Radius, uint32_t Color) {
  if (N < 1) return;
  const double step = 2.0 * M_PI / N;
  for (int32_t i = N - 1, k = 0; i >= 0; --i, ++k) {
    const double a = i * step;
    // nearbyint rounds to nearest with ties to even in the default mode.
    V[k] = Vtx(float(std::nearbyint(CX + Radius * std::cos(a))), float(std::nearbyint(CY + Radius * std::sin(a))),
               Color);
  }
  V[N] = V[0];
}

void BuildQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color) {
  BuildTexturedQuadVertices(V, X, Y, W, H, Color, TTexRect{});
}

void BuildTexturedQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color, const TTexRect& T) {
  V[0] = Shifted(X, Y + H, Color, T.U1, T.V2);
  V[1] = Shifted(X, Y, Color, T.U1, T.V1);
  V[2] = Shifted(X + W, Y + H, Color, T.U2, T.V2);
  V[3] = Shifted(X + W, Y, Color, T.U2, T.V1);
}

void BuildRotatedQuadVertices(TD2DVertex* V, float X, float Y, float W, float H, float Angle, uint32_t Color,
                              const TTexRect& T) {
  RotatedCorners(V, X, Y, W, H, Angle, Color, T);
}

TD2DVertex* BuildQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color) {
  return BuildTexturedQuadTriangles(V, X, Y, W, H, Color, TTexRect{});
}

TD2DVertex* BuildTexturedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, uint32_t Color,
                                       const TTexRect& T) {
  TD2DVertex q[4];
  BuildTexturedQuadVertices(q, X, Y, W, H, Color, T);
  return StripToList(V, q);
}

TD2DVertex* BuildRotatedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float H, float Angle, uint32_t Color,
                                      const TTexRect& T) {
  TD2DVertex q[4];
  RotatedCorners(q, X, Y, W, H, Angle, Color, T);
  return StripToList(V, q);
}

TD2DVertex* BuildPivotedQuadTriangles(TD2DVertex* V, float X, float Y, float W, float L, float Angle, uint32_t Color,
                                      const TTexRect& T) {
  const float c = std::cos(Angle), s = std::sin(Angle);
  const float hw = W * 0.5f;
  // base-left, tip-left, base-right, tip-right before turning.
  const float dx[4] = {-hw, -hw, hw, hw};
  const float dy[4] = {0, -L, 0, -L};
  const float u[4] = {T.U1, T.U1, T.U2, T.U2};
  const float v[4] = {T.V2, T.V1, T.V2, T.V1};
  TD2DVertex q[4];
  for (int i = 0; i < 4; ++i)
    q[i] = Shifted(X + dx[i] * c - dy[i] * s, Y + dx[i] * s + dy[i] * c, Color, u[i], v[i]);
  return StripToList(V, q);
}

void BuildFrameVertices(TD2DVertex* V, float Left, float Top, float Right, float Bottom, float T, uint32_t Color) {
  const float pts[10][2] = {{Left + T, Top + T},     {Left, Top},       {Right - T, Top + T}, {Right, Top},
                            {Right - T, Bottom - T}, {Right, Bottom},   {Left + T, Bottom - T},
                            {Left, Bottom},          {Left + T, Top + T}, {Left, Top}};
  for (int i = 0; i < 10; ++i) V[i] = Shifted(pts[i][0], pts[i][1], Color);
}

}  // namespace KvD2DUtils
