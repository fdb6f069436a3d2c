/*
 * Shows a bitmap owned by someone else in a control that zooms, scrolls, pans and selects, and in
 * a derived control turns the mouse position into map coordinates. The scroll position is the
 * image pixel at the top left of the view, and the zoom is the number of screen pixels per image
 * pixel. Changes to the bitmap, size, zoom or scroll position only mark the layout dirty; the next
 * paint then computes the rectangles, resamples the visible part into a back buffer and draws from
 * a copy of it. Mouse conversions use the rectangles of the last layout, so a point must be
 * converted before the zoom is changed.
 */
#include "foundation/vcl/image_viewers.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/rounding.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"

KV_IMPLEMENT_CLASS(TImageViewer, TCustomControl)
KV_IMPLEMENT_CLASS(TCalibratedImageViewer, TImageViewer)

namespace {
// The style can be asked only when a QApplication exists; with a plain QCoreApplication, or none,
// a fixed 16 is used.
int BarExtent() {
  return qobject_cast<QApplication*>(QCoreApplication::instance())
             ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)
             : 16;
}
}  // namespace

TImageViewer::TImageViewer(TComponent* AOwner) : TCustomControl(AOwner) {
  SetClickEvents(true);
  FHorzBar = new QScrollBar(Qt::Horizontal, Handle());
  FVertBar = new QScrollBar(Qt::Vertical, Handle());
  for (QScrollBar* bar : {FHorzBar, FVertBar}) {
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    const bool horizontal = bar == FHorzBar;
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, horizontal](int v) {
      // setRange and setValue emit valueChanged at once. FUpdatingBars marks the changes made by
      // the viewer itself, which would otherwise re-enter Scroll and also take the focus.
      if (!FUpdatingBars) Guarded(this, [&] { Scroll(horizontal, TScrollCode::scPosition, v); });
    });
  }
  SetTabStop(true);
  SetColor(clBtnFace);
  SetBounds(0, 0, 400, 400);
}

// The bitmap may outlive the viewer, so its handlers must not keep pointing here.
TImageViewer::~TImageViewer() { Unhook(); }

// Room for both bars is reserved whether or not there is anything to scroll: 400 wide with a 16
// pixel bar gives a client width of 384.
int TImageViewer::ClientWidth() const { return std::max(Width() - BarExtent(), 0); }
int TImageViewer::ClientHeight() const { return std::max(Height() - BarExtent(), 0); }

void TImageViewer::ApplyBounds() {
  TCustomControl::ApplyBounds();
  PlaceScrollBars();
  UpdateScrollRanges();
  FLayoutDirty = true;
}

void TImageViewer::PlaceScrollBars() {
  if (!FHorzBar) return;
  const int e = BarExtent();
  FHorzBar->setGeometry(0, ClientHeight(), ClientWidth(), e);
  FVertBar->setGeometry(ClientWidth(), 0, e, ClientHeight());
}

void TImageViewer::Resize() {
  UpdateScrollRanges();
  FLayoutDirty = true;
  TCustomControl::Resize();
}

// ---- The bitmap

void TImageViewer::Unhook() noexcept {
  // A handler is cleared only if it is still this viewer's own; one that somebody else has
  // installed since is left in place.
  if (FBitmap && FBitmap->OnChange == MakeDelegate<&TImageViewer::BitmapChanged>(this)) FBitmap->OnChange = nullptr;
  if (FBitmap && FBitmap->OnFree == MakeDelegate<&TImageViewer::BitmapFreed>(this)) FBitmap->OnFree = nullptr;
  FBitmap = nullptr;
}

// The bitmap is borrowed, not owned, and its OnChange and OnFree are taken over, replacing any
// handlers set there before. Null detaches. Passing the same bitmap again hooks it afresh and,
// like any bitmap change, drops the selection.
void TImageViewer::SetBitmap(TBitmap32* Value) {
  if (Value != FBitmap) Unhook();
  FBitmap = Value;
  if (FBitmap) {
    FBitmap->OnChange = MakeDelegate<&TImageViewer::BitmapChanged>(this);
    FBitmap->OnFree = MakeDelegate<&TImageViewer::BitmapFreed>(this);
  }
  BitmapChanged(FBitmap);
}

// The bitmap is going away, so it is just forgotten, without touching its handlers. The image size
// then becomes 0 x 0 and Paint fills the client area with the background colour.
void TImageViewer::BitmapFreed(TObject*) {
  FBitmap = nullptr;
  BitmapChanged(nullptr);
}

// The order matters: the cached size feeds the scroll ranges, and the ranges feed the clamping
// below. The selection is dropped because its pixels may no longer exist.
void TImageViewer::BitmapChanged(TObject*) {
  FImageWidth = FBitmap ? FBitmap->Width() : 0;
  FImageHeight = FBitmap ? FBitmap->Height() : 0;
  FSelection = {};
  FLayoutDirty = true;
  UpdateScrollRanges();
  // A smaller picture than before: stay inside it.
  FScrollX = std::clamp(FScrollX, 0, FScrollMaxX);
  FScrollY = std::clamp(FScrollY, 0, FScrollMaxY);
  UpdateScrollPos();
  Invalidate();
}

// ---- Coordinates

TCoord2DDbl TImageViewer::ScreenToImage(double X, double Y) const {
  // Example: at zoom 2 and scroll 10, with the picture at the left edge, X = 100 gives 100 / 2 +
  // 10 = 60. If the picture is centred with 50 pixels of margin, at scroll 0, X = 150 gives 75 -
  // 25 = 50.
  const double z = FZoom;
  return {X / z + FScrollX - FDestRect.Left / z, Y / z + FScrollY - FDestRect.Top / z};
}

TPoint TImageViewer::ScreenToImagePt(double X, double Y) const {
  const TCoord2DDbl p = ScreenToImage(X, Y);
  auto trunc = [](double v) {
    const float f = static_cast<float>(v);
    // Values beyond the int range are pinned to its ends, since converting them directly would be
    // undefined.
    return std::fabs(f) < 2e9f ? FastTrunc(f) : (f < 0 ? INT32_MIN : INT32_MAX);
  };
  return {trunc(p.x), trunc(p.y)};
}

// The result counts from the top left of the visible picture, which is also the origin of the
// buffer passed to OnPaint. The centring margin in FDestRect is not added. Example: at scroll 10
// and zoom 2, image x = 60 gives 100.
TCoord2DDbl TImageViewer::ImageToScreenF(double X, double Y) const {
  return {(X - FScrollX) * FZoom, (Y - FScrollY) * FZoom};
}

TPoint TImageViewer::ImageToScreen(double X, double Y) const {
  const TCoord2DDbl p = ImageToScreenF(X, Y);
  auto trunc = [](double v) { return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  return {trunc(p.x), trunc(p.y)};
}

bool TImageViewer::HasSelection() const noexcept {
  // An all-zero rectangle stands for no selection, so code that clears the selection must reset
  // all four sides.
  return FSelection.Left != 0 || FSelection.Top != 0 || FSelection.Right != 0 || FSelection.Bottom != 0;
}

// ---- Scrolling

void TImageViewer::UpdateScrollRanges() {
  if (!FBitmap) return;
  // For a view of S screen pixels over N image pixels, the page is S / zoom rounded up: 384 at
  // zoom 2.5 is 153.6, so 154. The range reaches the last pixel, N - 1, once the scaled picture
  // fills the view: 200 pixels at zoom 2 make 400, so the maximum is 199, while at zoom 1 it is 0.
  // UpdateLayout later pulls back a position that would show space past the edge.
  auto axis = [&](int S, int N, int& page, int& max) {
    const double s = S / static_cast<double>(FZoom);
    const double t = std::trunc(s);
    page = static_cast<int>(std::min(s == t ? t : t + 1, 2147483647.0));
    max = static_cast<double>(N) * FZoom >= S ? N - 1 : 0;
    // An empty picture in a view of zero size would otherwise give -1.
    if (max < 0) max = 0;
  };
  axis(ClientWidth(), FImageWidth, FPageX, FScrollMaxX);
  axis(ClientHeight(), FImageHeight, FPageY, FScrollMaxY);
  FUpdatingBars = true;
  FHorzBar->setRange(0, FScrollMaxX);
  FHorzBar->setPageStep(std::max(FPageX, 1));
  FHorzBar->setEnabled(FScrollMaxX > 0);
  FVertBar->setRange(0, FScrollMaxY);
  FVertBar->setPageStep(std::max(FPageY, 1));
  FVertBar->setEnabled(FScrollMaxY > 0);
  FUpdatingBars = false;
}

// Copies the scroll position to the bars without triggering Scroll. The back buffer holds only the
// visible part, so a new position also needs a new layout.
void TImageViewer::UpdateScrollPos() {
  FUpdatingBars = true;
  FHorzBar->setValue(FScrollX);
  FVertBar->setValue(FScrollY);
  FUpdatingBars = false;
  FLayoutDirty = true;
  Invalidate();
}

void TImageViewer::Scroll(bool Horizontal, TScrollCode Code, int Pos) {
  if (Visible() && CanFocus() && TabStop() && !ComponentState().Contains(csDesigning)) SetFocus();
  int& p = Horizontal ? FScrollX : FScrollY;
  const int page = Horizontal ? FPageX : FPageY;
  const int max = Horizontal ? FScrollMaxX : FScrollMaxY;
  // 64 bits, because at a small zoom the page can be close to the int limit and adding it to the
  // position would overflow before the clamp.
  int64_t v = p;
  switch (Code) {
    case TScrollCode::scLineUp: v = int64_t{p} - 1; break;
    case TScrollCode::scLineDown: v = int64_t{p} + 1; break;
    case TScrollCode::scPageUp: v = int64_t{p} - page; break;
    case TScrollCode::scPageDown: v = int64_t{p} + page; break;
    case TScrollCode::scPosition:
    case TScrollCode::scTrack: v = Pos; break;
    case TScrollCode::scTop: v = 0; break;
    case TScrollCode::scBottom: v = max; break;
  }
  p = static_cast<int>(std::clamp<int64_t>(v, 0, max));
  UpdateScrollPos();
}

// ---- Zoom

float TImageViewer::LimitZoom(float Value) { return std::clamp(Value, kMinViewerZoom, kMaxViewerZoom); }

// Centres the view on P, given in image pixels. Call it after FZoom is set, because the page sizes
// are recomputed first and the offset is half a page: with a page of 192, P.X = 300 scrolls to
// 204. Only the lower end is limited here; UpdateLayout corrects an overrun at the right or
// bottom. Without a bitmap there is no OnZoom either.
void TImageViewer::ZoomAt(TPoint P) {
  if (!FBitmap) return;
  UpdateScrollRanges();
  FScrollX = std::max(P.X - FPageX / 2, 0);
  FScrollY = std::max(P.Y - FPageY / 2, 0);
  UpdateScrollPos();
  Invalidate();
  DoZoom();
}

void TImageViewer::DoZoom() {
  if (OnZoom) OnZoom(this);
}

void TImageViewer::SetZoomFactor(float Value) {
  const bool designing = ComponentState().Contains(csDesigning);
  TPoint centre;
  // Taken while FZoom still matches the last layout; after the change the same screen point would
  // convert to another pixel.
  if (!designing) centre = ScreenToImagePt(ClientWidth() / 2, ClientHeight() / 2);
  if (Value == FZoom) return;
  // Zero would divide the layout by zero; NaN and negatives mean nothing.
  if (!(Value > 0)) return;
  FZoom = Value;
  // Negative limits mean none. The minimum is applied after the maximum and so wins if the two
  // conflict, and LimitZoom has the last word over both.
  if (FZoomMax >= 0 && FZoom > FZoomMax) FZoom = FZoomMax;
  if (FZoomMin >= 0 && FZoom < FZoomMin) FZoom = FZoomMin;
  FZoom = LimitZoom(FZoom);
  FLayoutDirty = true;
  if (!designing) ZoomAt(centre);
}

void TImageViewer::SetZoomMax(float Value) {
  if (Value == FZoomMax) return;
  FZoomMax = Value < 0 ? -1 : Value;
  if (FZoomMax >= 0 && FZoom > FZoomMax) SetZoomFactor(FZoomMax);
}

void TImageViewer::SetZoomMin(float Value) {
  if (Value == FZoomMin) return;
  FZoomMin = Value < 0 ? -1 : Value;
  if (FZoomMin >= 0 && FZoom < FZoomMin) SetZoomFactor(FZoomMin);
}

// ---- Layout and painting

void TImageViewer::UpdateLayout() {
  const int cw = ClientWidth(), ch = ClientHeight();
  // The visible part in image pixels, never more than the picture has. With 384 client pixels at
  // zoom 2, a picture 1000 wide shows 192 pixels in a buffer of 384, and one 100 wide shows all
  // 100 in a buffer of 200.
  const int w = std::min(RoundAwayFromZero(static_cast<float>(cw / static_cast<double>(FZoom))), FImageWidth);
  const int h = std::min(RoundAwayFromZero(static_cast<float>(ch / static_cast<double>(FZoom))), FImageHeight);
  FSourceRect = {FScrollX, FScrollY, FScrollX + w, FScrollY + h};
  FBufferRect = {0, 0, static_cast<int>(std::trunc(w * static_cast<double>(FZoom))),
                 static_cast<int>(std::trunc(h * static_cast<double>(FZoom)))};
  FDestRect = FBufferRect;
  bool moved = false;
  // The view runs past the picture, so it is moved back by the excess and the scroll position
  // follows. Example: scroll 900 with 192 visible of 1000 would end at 1092, so it becomes 808.
  if (FSourceRect.Right > FImageWidth) {
    FSourceRect.Left = FImageWidth - w;
    FSourceRect.Right = FImageWidth;
    FScrollX = FSourceRect.Left;
    moved = true;
  }
  if (FSourceRect.Bottom > FImageHeight) {
    FSourceRect.Top = FImageHeight - h;
    FSourceRect.Bottom = FImageHeight;
    FScrollY = FSourceRect.Top;
    moved = true;
  }
  if (moved) UpdateScrollPos();
  const int bw = FBufferRect.Width(), bh = FBufferRect.Height();
  // A picture narrower than the view is centred: 200 in 384 starts at 192 - 100 = 92.
  if (cw > bw) {
    FDestRect.Left = static_cast<int>(std::trunc(cw / 2.0 - bw / 2.0));
    FDestRect.Right = FDestRect.Left + bw;
  }
  if (ch > bh) {
    FDestRect.Top = static_cast<int>(std::trunc(ch / 2.0 - bh / 2.0));
    FDestRect.Bottom = FDestRect.Top + bh;
  }
  // The background around the picture, without overlap: the left and right bands are as tall as
  // the picture, the top and bottom ones span the full client width.
  FBands[0] = {0, FDestRect.Top, FDestRect.Left, FDestRect.Bottom};
  FBands[1] = {0, 0, cw, FDestRect.Top};
  FBands[2] = {FDestRect.Right, FDestRect.Top, cw, FDestRect.Bottom};
  FBands[3] = {0, FDestRect.Bottom, cw, ch};
  // Has to come last, since UpdateScrollPos above marks the layout dirty again.
  FLayoutDirty = false;
}

void TImageViewer::RenderImage() {
  const int bw = FBufferRect.Width(), bh = FBufferRect.Height();
  // The back buffer holds the visible part only, so its size stays near
  // the window's at any zoom.
  if (FBackBuffer.Width() != bw || FBackBuffer.Height() != bh) {
    const TNotifyEvent keep = FBackBuffer.OnChange;
    FBackBuffer.SetSize(bw, bh);
    FBackBuffer.OnChange = keep;
  }
  if (!FBitmap || bw <= 0 || bh <= 0 || FSourceRect.Width() <= 0 || FSourceRect.Height() <= 0) return;
  const int sw = FSourceRect.Width(), sh = FSourceRect.Height();
  // Nearest-pixel sampling. The source column for each buffer column is worked out once and reused
  // for all rows. With 192 source pixels over 384, x = 5 reads column 5 * 192 / 384 = 2; the
  // product is taken in 64 bits so that it cannot overflow.
  std::vector<int> columns(static_cast<size_t>(bw));
  for (int x = 0; x < bw; ++x)
    columns[static_cast<size_t>(x)] =
        std::clamp(FSourceRect.Left + static_cast<int>(int64_t{x} * sw / bw), 0, FImageWidth - 1);
  for (int y = 0; y < bh; ++y) {
    const int sy = std::clamp(FSourceRect.Top + static_cast<int>(int64_t{y} * sh / bh), 0, FImageHeight - 1);
    const TColor32* src = FBitmap->ScanLine(sy);
    TColor32* dst = FBackBuffer.ScanLine(y);
    for (int x = 0; x < bw; ++x) dst[x] = src[columns[static_cast<size_t>(x)]];
  }
}

// The layout goes first because the back buffer takes its size and source area from it.
void TImageViewer::UpdateNow() {
  UpdateLayout();
  RenderImage();
}

// Draws a one-pixel frame in buffer coordinates. The right and bottom sides are exclusive: image
// columns 10 to 20 at zoom 2 and source left 0 give 20 to 40, with the last line at 39. During a
// drag the sides may be reversed, hence min and max in the loops. Colour 0 has no alpha and
// becomes opaque black only through the later pass in Paint.
void TImageViewer::DrawSelection(TBitmap32& Target) {
  if (!FSelecting && !HasSelection()) return;
  auto x = [&](int v) { return FastRound((v - FSourceRect.Left) * static_cast<double>(FZoom)); };
  auto y = [&](int v) { return FastRound((v - FSourceRect.Top) * static_cast<double>(FZoom)); };
  const int l = x(FSelection.Left), t = y(FSelection.Top), r = x(FSelection.Right), b = y(FSelection.Bottom);
  for (int i = std::min(l, r); i < std::max(l, r); ++i) {
    Target.SetPixel(i, t, 0);
    Target.SetPixel(i, b - 1, 0);
  }
  for (int j = std::min(t, b); j < std::max(t, b); ++j) {
    Target.SetPixel(l, j, 0);
    Target.SetPixel(r - 1, j, 0);
  }
}

void TImageViewer::Paint(TPaintCanvas& Canvas) {
  if (FLayoutDirty) UpdateNow();
  Canvas.Brush.Color = Color();
  if (FImageWidth == 0 || FImageHeight == 0) {
    Canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
    return;
  }
  for (const TRect& band : FBands) Canvas.FillRect(band);
  // The owner's marks and the selection go onto a copy, because the back buffer is reused by later
  // paints for as long as the layout stays clean.
  FPaintBuffer.Assign(FBackBuffer);
  if (OnPaint) OnPaint(this, FPaintBuffer);
  DrawSelection(FPaintBuffer);
  if (FPaintBuffer.Empty()) return;
  // The window shows colours only, as a device context does: whatever
  // alpha the owner's marks carry, the pixels are opaque.
  TColor32* bits = FPaintBuffer.Bits();
  for (size_t i = 0, n = static_cast<size_t>(FPaintBuffer.Width()) * FPaintBuffer.Height(); i < n; ++i)
    bits[i] |= 0xFF000000u;
  // The QImage wraps the buffer's memory without copying it, so the buffer must stay unchanged
  // until Draw is done.
  const QImage image(reinterpret_cast<const uchar*>(FPaintBuffer.Bits()), FPaintBuffer.Width(), FPaintBuffer.Height(),
                     FPaintBuffer.Width() * 4, QImage::Format_RGB32);
  Canvas.Draw(FDestRect.Left, FDestRect.Top, image);
}

// ---- Mouse

void TImageViewer::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!ComponentState().Contains(csDesigning)) {
    if (CanFocus()) SetFocus();
    if (FMode == omPan && Button == mbLeft) {
      FPanStart = {X, Y};
      FPanning = true;
    } else if (FMode == omSelect && Button == mbLeft) {
      const TPoint p = ScreenToImagePt(X, Y);
      // The selection starts with no area, its sides in image pixels; Left and Top stay at the
      // pressed pixel while MouseMove drags Right and Bottom.
      FSelection = {p.X, p.Y, p.X, p.Y};
      FSelecting = true;
    }
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TImageViewer::MouseMove(TShiftState Shift, int X, int Y) {
  if (!ComponentState().Contains(csDesigning)) {
    FMouseImage = ScreenToImage(X, Y);
    if (FMode == omPan && FPanning) {
      // The drag since the previous move, in image pixels: 10 screen pixels to the right at zoom 2
      // give 5, and the scroll position falls by 5. A step that would leave the picture is
      // dropped, not shortened: from position 3 it stays 3.
      const int dx = RoundHalfUp((X - FPanStart.X) / static_cast<double>(FZoom));
      const int dy = RoundHalfUp((Y - FPanStart.Y) / static_cast<double>(FZoom));
      if (int64_t nx = int64_t{FScrollX} - dx; nx >= 0 && nx <= FImageWidth - 1) FScrollX = static_cast<int>(nx);
      if (int64_t ny = int64_t{FScrollY} - dy; ny >= 0 && ny <= FImageHeight - 1) FScrollY = static_cast<int>(ny);
      FPanStart = {X, Y};
      UpdateScrollPos();
    } else if (FMode == omSelect && FSelecting) {
      FSelection.Right = RoundHalfUp(FMouseImage.x);
      FSelection.Bottom = RoundHalfUp(FMouseImage.y);
    }
    Invalidate();
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TImageViewer::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!ComponentState().Contains(csDesigning)) {
    FMouseImage = ScreenToImage(X, Y);
    switch (FMode) {
      case omZoom: {
        // Converted before the zoom changes, so that ZoomAt centres the pixel that was clicked.
        const TPoint p = ScreenToImagePt(X, Y);
        if (InsideImage(p)) {
          bool changed = false;
          // The left button doubles the zoom and the right one halves it. A step that would pass
          // the fixed viewer limits is refused rather than shortened.
          if (Button == mbLeft && (FZoomMax < 0 || FZoom < FZoomMax) && FZoom * 2 <= kMaxViewerZoom) {
            FZoom *= 2;
            changed = true;
          } else if (Button == mbRight && (FZoomMin < 0 || FZoom > FZoomMin) && FZoom / 2 >= kMinViewerZoom) {
            FZoom /= 2;
            changed = true;
          }
          if (changed) {
            FLayoutDirty = true;
            ZoomAt(p);
          }
        }
        break;
      }
      case omPan: FPanning = false; break;
      case omPoint:
        // Reports a release of any button, also for points outside the picture, so the handler has
        // to check the range itself.
        if (OnImageClick) OnImageClick(this, FMouseImage);
        break;
      case omSelect:
        if (Button == mbLeft) {
          TRect s = FSelection;
          s.Right = RoundHalfUp(FMouseImage.x);
          s.Bottom = RoundHalfUp(FMouseImage.y);
          // A drag up or to the left leaves the sides reversed; the range checks below rely on
          // them being in order.
          if (s.Left > s.Right) std::swap(s.Left, s.Right);
          if (s.Top > s.Bottom) std::swap(s.Top, s.Bottom);
          if (s.Left >= FImageWidth || s.Top >= FImageHeight || s.Right < 0 || s.Bottom < 0) {
            s = {};
          } else {
            // Clamped to the size and not to size - 1, because the right and bottom sides are
            // exclusive. In a picture 100 wide, a drag from 80 to 130 selects 80 to 100.
            s = {std::clamp(s.Left, 0, FImageWidth), std::clamp(s.Top, 0, FImageHeight),
                 std::clamp(s.Right, 0, FImageWidth), std::clamp(s.Bottom, 0, FImageHeight)};
            // With no width or height left, the rectangle takes the all-zero form that
            // HasSelection reads as none.
            if (s.Width() == 0 || s.Height() == 0) s = {};
          }
          FSelection = s;
          FSelecting = false;
        }
        break;
      case omNone: break;
    }
    Invalidate();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Zooms about the pixel under the pointer in any operation mode, one step per call: only the sign
// of WheelDelta counts, not its size. The result is true even if the zoom did not change, and the
// base result is not used.
bool TImageViewer::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  const TPoint p = ScreenToImagePt(MousePos.X, MousePos.Y);
  if (InsideImage(p) && WheelDelta != 0) {
    bool changed = false;
    if (WheelDelta > 0 && (FZoomMax < 0 || FZoom < FZoomMax) && FZoom * 2 <= kMaxViewerZoom) {
      FZoom *= 2;
      changed = true;
    } else if (WheelDelta < 0 && (FZoomMin < 0 || FZoom > FZoomMin) && FZoom / 2 >= kMinViewerZoom) {
      FZoom /= 2;
      changed = true;
    }
    if (changed) {
      FLayoutDirty = true;
      ZoomAt(p);
    }
  }
  TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos);
  return true;
}

void TImageViewer::MouseLeave() {
  TCustomControl::MouseLeave();
  if (OnMouseLeave) OnMouseLeave(this);
}

// Setting the current mode again does nothing, so OnModeChange reports real changes only. It fires
// last, with the new mode and cursor already in place.
void TImageViewer::SetOperationMode(TViewerOperationMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  if (Value != omSelect) Invalidate();
  switch (Value) {
    case omNone:
    case omPoint: SetCursor(CursorPoint); break;
    case omZoom: SetCursor(CursorZoom); break;
    case omPan: SetCursor(CursorPan); break;
    case omSelect: SetCursor(CursorSelect); break;
  }
  if (OnModeChange) OnModeChange(this, Value);
}

// ---- TCalibratedImageViewer

TCalibratedImageViewer::TCalibratedImageViewer(TComponent* AOwner) : TImageViewer(AOwner) {}

TCalibratedImageViewer::~TCalibratedImageViewer() { kvlib::ReleaseAndNull(FCalibration); }

// The viewer creates its own calibration object and assigns Value to it; the pointer passed in is
// not kept. Null leaves the viewer without a calibration, and MouseMove then no longer updates the
// map coordinates.
void TCalibratedImageViewer::SetCalibration(kvlib::IGeodeticCalibration* Value) {
  kvlib::ReleaseAndNull(FCalibration);
  if (!Value) return;
  void* p = nullptr;
  kvlib::GeodeticCalibrationCreate(p);
  FCalibration = static_cast<kvlib::IGeodeticCalibration*>(p);
  FCalibration->Assign(Value);
}

// Takes the pointer from screen to image pixel, to projected coordinates, to latitude and
// longitude in the calibration's own datum, and from there to WGS84. This runs before the
// inherited call, so anything that call triggers already finds the coordinates of this move.
void TCalibratedImageViewer::MouseMove(TShiftState Shift, int X, int Y) {
  if (FCalibration) {
    const TCoord2DDbl p = ScreenToImage(X, Y);
    FCalibration->PixelToProj(FMouseProj, {p.x, p.y});
    const kvlib::SGeodeticRef* ref = FCalibration->GetReference();
    kvlib::ProjToGeo(FMouseGeo, FMouseProj, *ref);
    // Created once, at the first move over a calibrated picture, and then shared by all calibrated
    // viewers.
    static const kvlib::SGeodeticDatum* const wgs84 = [] {
      const kvlib::SGeodeticDatum* d = nullptr;
      kvlib::GeodeticDatumCreate("WGE", d);
      return d;
    }();
    kvlib::SGeoCoord3D out{};
    kvlib::GeodeticDatumTransform(out, wgs84, FMouseGeo, ref->Datum);
    FMouseGeoWGS84 = {out.Lat, out.Long};
  }
  TImageViewer::MouseMove(Shift, X, Y);
}
