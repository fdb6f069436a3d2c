/*
 * Turns a position within a range into coloured triangles and draws them, with an optional text on
 * top. The gradient interpolates between neighbouring stops; the bar reads those stops to lay out
 * its bands and asks for single colours at the fill's end or at a segment's start. Each paint
 * rebuilds the vertex list from the current fields, so a changed field needs no notification.
 * Building needs no device; only drawing does.
 */
#include "overlaygui/d2d_progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"

KV_IMPLEMENT_CLASS(TD2DGradient, TDynamicList)
KV_IMPLEMENT_CLASS(TD2DProgressBar, TD2DControl)

using namespace KvD2DUtils;

namespace {
int32_t RoundEven(double V) { return int32_t(std::nearbyint(V)); }

// Sets the colours of a quad's six vertices by their side: A before the
// quad's middle (top or left), B after it.
void ColorSides(TD2DVertex* V, bool Vertical, uint32_t A, uint32_t B) {
  float lo = V[0].x, hi = V[0].x;
  for (int i = 0; i < 6; ++i) {
    const float c = Vertical ? V[i].y : V[i].x;
    lo = std::min(lo, c), hi = std::max(hi, c);
    // The first vertex replaces the x values that seeded the range; otherwise an x would widen the
    // y range of a vertical quad and shift its middle.
    if (i == 0) lo = hi = c;
  }
  const float mid = (lo + hi) / 2;
  for (int i = 0; i < 6; ++i) V[i].color = (Vertical ? V[i].y : V[i].x) < mid ? A : B;
}
}  // namespace

// ---------------------------------------------------------------- gradient

int32_t TD2DGradient::AddStop(uint32_t Color, float Position) {
  // Nothing is sorted here. GetColorAt and BuildBars walk the list in index order, so stops must
  // be added by rising position.
  const TGradientStop s{Color, Position};
  return Add(&s);
}

// An index outside the list gives the default stop, colour 0 at position 0, rather than an error.
TGradientStop TD2DGradient::GetStop(int32_t Index) const {
  TGradientStop s;
  if (Index >= 0 && Index < Count()) std::memcpy(&s, Item(Index), sizeof s);
  return s;
}

uint32_t TD2DGradient::GetColorAt(float Pos) const {
  const int32_t n = Count();
  if (n == 0) return 0xFFFFFFFFu;
  if (n == 1) return GetStop(0).Color;
  // Finds the first stop at or after Pos, starting at 1 so that a left neighbour exists. With
  // stops at 0 and 0.6, Pos 0.7 runs off the end.
  int32_t i = 1;
  while (i < n && GetStop(i).Position < Pos) ++i;
  if (i == n) return 0xFFFFFFFFu;
  const TGradientStop a = GetStop(i - 1), b = GetStop(i);
  const float gap = b.Position - a.Position;
  // Two stops at one position: the step to the later colour.
  const float t = gap != 0 ? (Pos - a.Position) / gap : 1.0f;
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const float ca = float((a.Color >> shift) & 0xFFu) / 255.0f;
    const float cb = float((b.Color >> shift) & 0xFFu) / 255.0f;
    const float v = cb * t + (1 - t) * ca;
    // Before the first stop t is negative, so a channel can fall below 0; clamping keeps the
    // conversion to unsigned defined and the byte out of its neighbours' bits.
    const double byte = std::clamp(std::nearbyint(double(v * 255.0f)), 0.0, 255.0);
    out |= uint32_t(byte) << shift;
  }
  return out;
}

// ---------------------------------------------------------------- progress bar

TD2DProgressBar::TD2DProgressBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  SetMargins({1, 1, 1, 1});
}

TD2DProgressBar::~TD2DProgressBar() { DestroyTree(); }

void TD2DProgressBar::BuildBars(int32_t X, int32_t Y) {
  FBarVertices.clear();
  // Also keeps the division below from a zero or negative range.
  if (!(Position > Min && Max > Min)) return;
  const float f = std::min(float(Position - Min) / float(Max - Min), 1.0f);
  const bool vertical = Orientation == pbVertical;
  const int32_t iw = FWidth - FMarginLeft - FMarginRight, ih = FHeight - FMarginTop - FMarginBottom;
  const int32_t stops = Gradient.Count();
  const int32_t segments = std::max(1, SegmentCount);
  auto quad = [&](float x, float y, float w, float h) {
    const size_t at = FBarVertices.size();
    // Resizing may move the array, so a returned pointer holds only until the next quad is added.
    FBarVertices.resize(at + 6);
    BuildQuadTriangles(&FBarVertices[at], x, y, w, h, BarColor);
    return &FBarVertices[at];
  };
  // Vertical bars fill upwards from b, horizontal ones to the right from a.
  int32_t b = Y + FHeight - FMarginBottom, a = X + FMarginLeft;
  const int32_t length = vertical ? ih : iw;
  auto band = [&](int32_t size, uint32_t from, uint32_t to) {
    // A fill that ends before the first stop gives a negative size; it becomes an empty quad and
    // the running edge stays put.
    size = std::max(0, size);
    if (vertical) {
      ColorSides(quad(float(X + FMarginLeft), float(b - size), float(iw), float(size)), true, to, from);
      b -= size;
    } else {
      ColorSides(quad(float(a), float(Y + FMarginTop), float(size), float(ih)), false, from, to);
      a += size;
    }
  };
  if (!Segmented && stops > 1) {
    for (int32_t i = 0; i + 1 < stops; ++i) {
      const TGradientStop s0 = Gradient.GetStop(i), s1 = Gradient.GetStop(i + 1);
      if (s1.Position < f) {
        band(RoundEven(double(s1.Position - s0.Position) * length), s0.Color, s1.Color);
      } else {
        // The fill ends inside this band. With stops at 0 and 1, length 100 and f 0.5, it is 50
        // pixels long and ends in the colour at 0.5.
        band(RoundEven(double(f - s0.Position) * length), s0.Color, Gradient.GetColorAt(f));
        break;
      }
    }
  } else if (!Segmented) {
    band(RoundEven(double(length) * f), BarColor, BarColor);
  } else {
    // The horizontal segment takes one pixel more than the inner width.
    const int32_t s = vertical ? RoundEven(double(ih) / segments) : RoundEven(double(iw + 1) / segments);
    // Only whole segments light up, halves going to the even count: 10 segments at a quarter give
    // 2.5, so 2.
    const int32_t n = RoundEven(double(segments) * f);
    for (int32_t k = 0; k < n; ++k) {
      // A segment takes the colour at its start, so two segments sample 0 and 0.5 and the colour
      // at 1 is not reached.
      const uint32_t c = stops > 1 ? Gradient.GetColorAt(float(k) / float(segments)) : BarColor;
      TD2DVertex* v = vertical ? quad(float(X + FMarginLeft), float(b - s + 1), float(iw), float(std::max(0, s - 1)))
                               : quad(float(a + 1), float(Y + FMarginTop), float(std::max(0, s - 1)), float(ih));
      for (int i = 0; i < 6; ++i) v[i].color = c;
      if (vertical)
        b -= s;
      else
        a += s;
    }
  }
}

void TD2DProgressBar::Paint(int32_t X, int32_t Y) {
  TD2DControl::Paint(X, Y);
  BuildBars(X, Y);
  TDirect3D* d3d = Direct3D();
  if (d3d && !FBarVertices.empty())
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, uint32_t(FBarVertices.size() / 3), FBarVertices.data());
  if (Caption.empty()) return;
  if (ID2DFont* font = Font()) {
    int32_t w = 0, h = 0;
    // Text wider than the control gives a negative offset and overhangs on both sides.
    font->MeasureText(Caption, false, w, h);
    font->DrawText(TextColor, Caption, float(X + (FWidth - w) / 2), float(Y + (FHeight - h) / 2), false);
  }
}
