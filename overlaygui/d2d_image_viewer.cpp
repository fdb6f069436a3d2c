/*
 * Shows one image in a zoomable view with two scroll bars. Loading fits the image size to the
 * texture the device provides; zooming, panning and the bars then select the part shown. The bars
 * hold the scroll position: UpdateViewMetrics copies it into FScrollX and FScrollY and derives the
 * visible size, centring offset and drawn size that the conversions and drawing read. Changes
 * mostly just set bits in FUpdateFlags, and the next Paint rebuilds scroll ranges, texture
 * coordinates and vertices in that order. View and image coordinates differ by zoom, scroll and
 * offset.
 */
#include "overlaygui/d2d_image_viewer.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d3d_errors.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_border_paint.h"
#include "overlaygui/d2d_panel.h"
#include "platform/graphics/texture_loader.h"

KV_IMPLEMENT_CLASS(TD2DImageViewer, TD2DControl)

using namespace KvD2DUtils;

namespace {
// 2 to the power ceil(log2 N); 1 for N below 2.
int32_t PowerOfTwoAbove(int32_t N) {
  // 1000 gives 1024, and 1024 stays 1024. The cap at 1 << 30 keeps the shift from overflowing
  // int32_t.
  int32_t p = 1;
  while (p < N && p < (1 << 30)) p <<= 1;
  return p;
}
// Rounds away from zero, so 2.1 gives 3 and -2.1 gives -3.
int32_t CeilAway(double V) { return int32_t(V >= 0 ? std::ceil(V) : std::floor(V)); }
// NaN fails the first test, infinity the second.
bool UsableZoom(float Z) { return Z > 0 && std::isfinite(Z); }
}  // namespace

TD2DImageViewer::TD2DImageViewer(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  SetTabStop(true);
  HorzScrollBar = new TD2DScrollBar(Direct3D, DirectInput, DirectSound);
  HorzScrollBar->SetBounds(0, 0, 100, 16);
  VertScrollBar = new TD2DScrollBar(Direct3D, DirectInput, DirectSound);
  VertScrollBar->SetKind(sbVertical);
  VertScrollBar->SetBounds(0, 0, 16, 100);
  for (TD2DScrollBar* b : {HorzScrollBar, VertScrollBar}) {
    b->OnChange = [this](TD2DControl*) { ScrollChanged(); };
    b->SetParent(this);
  }
  // Without a device FTexture stays null, and the other methods test for that.
  if (Direct3D)
    FTexture = Direct3D->TextureManager().CreateBlankTexture("TD3DImageViewer", 0, 0, D3DFMT_A8R8G8B8, true,
                                                             MakeDelegate<&TD2DImageViewer::TextureChanged>(this));
  SetCursor(ZoomCursor);
  Resized();
}

TD2DImageViewer::~TD2DImageViewer() {
  // Runs here rather than being left to the base destructor, where virtual calls no longer reach
  // this class's overrides.
  DestroyTree();
  FTexture.reset();
}

// Forgets a bar that leaves the tree, so the null tests on the two pointers elsewhere stay
// truthful.
void TD2DImageViewer::RemoveChild(TD2DComponent* Child) {
  if (Child == HorzScrollBar) HorzScrollBar = nullptr;
  if (Child == VertScrollBar) VertScrollBar = nullptr;
  TD2DControl::RemoveChild(Child);
}

void TD2DImageViewer::ApplyStyle(const TImageViewerStyle& S) {
  SetBorder(S.Border);
  SetColor(S.Color);
  for (TD2DScrollBar* b : {HorzScrollBar, VertScrollBar})
    if (b && S.ScrollBarStyle) b->ApplyStyle(*S.ScrollBarStyle);
  Resized();
}

// ---- loading

void TD2DImageViewer::SetTextureFile(const std::string& FileName) {
  // An empty name is ignored and does not clear the current image.
  if (FileName == FTextureFileName || FileName.empty()) return;
  D3DXIMAGE_INFO info{};
  // The file's header is read before any member changes, so a file that can't be read leaves the
  // viewer as it was.
  const HRESULT hr = GetImageInfoFromFile(ResolveTexturePath(FileName), info);
  if (Failed(hr)) RaiseDirect3DError("TD2DImageViewer.SetTextureFile(D3DXGetImageInfoFromFile)", hr);
  const int32_t oldW = FImageWidth, oldH = FImageHeight;
  const float oldScale = FTextureScale;
  // The limit keeps the cast within int32_t and within what PowerOfTwoAbove can reach.
  FImageWidth = int32_t(std::min<uint32_t>(info.Width, 1u << 30));
  FImageHeight = int32_t(std::min<uint32_t>(info.Height, 1u << 30));
  FRequestedTextureWidth = PowerOfTwoAbove(FImageWidth);
  FRequestedTextureHeight = PowerOfTwoAbove(FImageHeight);
  // Must be reset before TextureChanged runs, which multiplies its shrink factor into it.
  FTextureScale = 1;
  try {
    if (FTexture) {
      FTexture->SetBlankParams(uint32_t(FRequestedTextureWidth), uint32_t(FRequestedTextureHeight));
      // Also when the sizes asked for are those of the last image, which
      // binds nothing anew and so tells nothing.
      TextureChanged(nullptr);
      // Taken after TextureChanged, so the rectangle has the possibly shrunk size and fits the
      // texture.
      const TGfxRect r{0, 0, FImageWidth, FImageHeight};
      FTexture->LoadFromFile(FileName, &r);
    } else {
      FTextureWidth = FRequestedTextureWidth;
      FTextureHeight = FRequestedTextureHeight;
    }
  } catch (...) {
    FImageWidth = oldW, FImageHeight = oldH, FTextureScale = oldScale;
    FUpdateFlags |= ufVertices | ufScrollBars;
    throw;
  }
  // Stored only after a successful load; after a failure the same name can be tried again instead
  // of being skipped as unchanged.
  FTextureFileName = FileName;
  FUpdateFlags |= ufVertices | ufScrollBars;
}

// Shrinks the image size when the texture came out smaller than requested. For a 1000 x 600 image
// in a 512 x 512 texture the scale is min(512/600, 512/1000) = 0.512, giving 512 x 308. A second
// call then finds a scale of 1 and returns, so repeated notifications do not shrink it again.
void TD2DImageViewer::TextureChanged(TObject*) {
  FUpdateFlags |= ufVertices | ufScrollBars;
  if (!FTexture) return;
  FTextureWidth = int32_t(FTexture->Width());
  FTextureHeight = int32_t(FTexture->Height());
  if (FTextureWidth == FRequestedTextureWidth && FTextureHeight == FRequestedTextureHeight) return;
  if (FTextureWidth <= 0 || FTextureHeight <= 0 || FImageWidth <= 0 || FImageHeight <= 0) return;
  // The device gave a smaller texture: the image is shrunk to fit it.
  const float scale = std::min(float(FTextureHeight) / float(FImageHeight), float(FTextureWidth) / float(FImageWidth));
  if (scale >= 1) return;
  FTextureScale *= scale;
  // Rounding up in floating point can land a pixel past the texture,
  // whose load rectangle would then be refused.
  FImageWidth = std::min(CeilAway(double(float(FImageWidth) * scale)), FTextureWidth);
  FImageHeight = std::min(CeilAway(double(float(FImageHeight) * scale)), FTextureHeight);
}

// ---- metrics

void TD2DImageViewer::Resized() {
  // Not clamped: a control smaller than its margins and bars gets a negative view size, which
  // UpdateViewMetrics turns into a visible size of 0.
  FViewWidth = FWidth - FMarginLeft - FMarginRight - BarWidth();
  FViewHeight = FHeight - FMarginTop - FMarginBottom - BarHeight();
  if (VertScrollBar)
    VertScrollBar->SetBounds(FWidth - FMarginRight - BarWidth(), FMarginTop, BarWidth(),
                             FHeight - FMarginTop - FMarginBottom - BarHeight());
  if (HorzScrollBar)
    HorzScrollBar->SetBounds(FMarginLeft, FHeight - FMarginBottom - BarHeight(),
                             FWidth - FMarginLeft - FMarginRight - BarWidth(), BarHeight());
  FUpdateFlags |= ufVertices | ufScrollBars;
}

// Visible sizes are in image pixels, offsets and display sizes in view pixels. An offset is the
// negated gap beside a centred image, or 0 when the image fills the view: view 200, zoom 1 and
// image 100 give (200 * 100 / 200 - 200) / 2 = -50.
void TD2DImageViewer::UpdateViewMetrics() {
  FVisibleWidth = std::max(0, CeilAway(double(FViewWidth) / FZoom));
  FVisibleHeight = std::max(0, CeilAway(double(FViewHeight) / FZoom));
  FScrollX = HorzScrollBar ? HorzScrollBar->Position() : 0;
  FScrollY = VertScrollBar ? VertScrollBar->Position() : 0;
  // A view without width shows nothing: no centring to divide out.
  FOffsetX = FVisibleWidth > 0
                 ? std::min(0, int32_t((double(FViewWidth) * FImageWidth / FVisibleWidth - FViewWidth) / 2))
                 : 0;
  FOffsetY = FVisibleHeight > 0
                 ? std::min(0, int32_t((double(FViewHeight) * FImageHeight / FVisibleHeight - FViewHeight) / 2))
                 : 0;
  const double w = std::min(double(FViewWidth) / FZoom, double(FImageWidth));
  const double h = std::min(double(FViewHeight) / FZoom, double(FImageHeight));
  FDisplayWidth = std::max(0, CeilAway(FZoom * w));
  FDisplayHeight = std::max(0, CeilAway(FZoom * h));
}

void TD2DImageViewer::UpdateScrollBars() {
  UpdateViewMetrics();
  auto set = [](TD2DScrollBar* b, int32_t visible, int32_t image, int32_t pos) {
    if (!b) return;
    // The last scroll position puts the image's far edge at the view's edge: image 500 with 200
    // visible scrolls from 0 to 300.
    if (visible <= image) {
      b->SetEnabled(true);
      b->SetParams(pos, 0, image - visible);
    } else {
      b->SetEnabled(false);
      b->SetParams(0, 0, 0);
    }
    b->SetPageSize(visible);
  };
  set(HorzScrollBar, FVisibleWidth, FImageWidth, FScrollX);
  set(VertScrollBar, FVisibleHeight, FImageHeight, FScrollY);
  // Setting the parameters may have moved the bars, so the scroll positions are read back.
  UpdateViewMetrics();
}

void TD2DImageViewer::ScrollChanged() {
  UpdateViewMetrics();
  FUpdateFlags |= ufVertices;
}

// Maps the visible part of the image to texture coordinates. With a 600-pixel image in a
// 1024-pixel texture, scroll 150 and 300 visible, U runs from 150/1024 to 450/1024. An image
// smaller than the view ends at ru, which leaves out the texture's unused remainder.
void TD2DImageViewer::UpdateTexCoords() {
  if (!FTexture || FTextureWidth <= 0 || FTextureHeight <= 0 || FImageWidth <= 0 || FImageHeight <= 0) {
    FTexRect = {0, 0, 1, 1};
    return;
  }
  const float ru = float(FImageWidth) / float(FTextureWidth), rv = float(FImageHeight) / float(FTextureHeight);
  if (FImageWidth < FVisibleWidth) {
    FTexRect.U1 = 0, FTexRect.U2 = ru;
  } else {
    FTexRect.U1 = float(FScrollX) / float(FImageWidth) * ru;
    FTexRect.U2 = float(FScrollX + FVisibleWidth) / float(FImageWidth) * ru;
  }
  if (FImageHeight < FVisibleHeight) {
    FTexRect.V1 = 0, FTexRect.V2 = rv;
  } else {
    FTexRect.V1 = float(FScrollY) / float(FImageHeight) * rv;
    FTexRect.V2 = float(FScrollY + FVisibleHeight) / float(FImageHeight) * rv;
  }
}

// The gap added to left and top is the one FOffsetX and FOffsetY hold negated, so mouse
// conversions and drawing must change together. X and Y become part of the vertices.
void TD2DImageViewer::BuildVertices(int32_t X, int32_t Y) {
  int32_t left = X + FMarginLeft, top = Y + FMarginTop;
  if (FViewWidth > FDisplayWidth && FVisibleWidth > 0)
    left += (FViewWidth - int32_t(double(FViewWidth) * FImageWidth / FVisibleWidth)) / 2;
  if (FViewHeight > FDisplayHeight && FVisibleHeight > 0)
    top += (FViewHeight - int32_t(double(FViewHeight) * FImageHeight / FVisibleHeight)) / 2;
  // With the bars hidden, the image takes its alpha from FColor1; the white colour bits leave its
  // own colours unchanged.
  const uint32_t color = FScrollBarsVisible ? 0xFFFFFFFFu : ((FColor1 & 0xFF000000u) | 0x00FFFFFFu);
  BuildTexturedQuadVertices(FImageVertices, float(left), float(top), float(FDisplayWidth), float(FDisplayHeight),
                            color, FTexRect);
  if (!FScrollBarsVisible)
    BuildFrameVertices(FFrameVertices, float(X), float(Y), float(X + FWidth - BarWidth()),
                       float(Y + FHeight - BarHeight()), 2, 0x30000000u);
}

// ---- drawing

void TD2DImageViewer::Paint(int32_t X, int32_t Y) {
  if (FUpdateFlags & ufScrollBars) UpdateScrollBars();
  // Tested after UpdateScrollBars, so a ufVertices bit set by ScrollChanged meanwhile is handled
  // in this same paint.
  if (FUpdateFlags & ufVertices) {
    UpdateTexCoords();
    BuildVertices(X, Y);
    FUpdateFlags = 0;
    if (OnViewChange) OnViewChange(this);
  }
  FUpdateFlags = 0;
  // The metrics and OnViewChange above do not need a device; the drawing below does.
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  d3d->ApplyStateBlock(BlendModeBlock(*d3d, pbTextureColor));
  d3d->SetTexture(0, FTexture.get());
  if (d3d->SetViewportRect(X + FMarginLeft, Y + FMarginTop, FViewWidth, FViewHeight)) {
    d3d->SetTextureFilters(0, 1, 2);
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FImageVertices);
    if (!FScrollBarsVisible) {
      d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
      d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 8, FFrameVertices);
    }
    d3d->RestoreTextureFilters();
  }
  // The image was confined to the area inside the margins; the border needs the whole control.
  d3d->SetViewportRect(X, Y, FWidth, FHeight);
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
}

// ---- conversions

TD2DImagePos TD2DImageViewer::ViewToImage(int32_t VX, int32_t VY) const {
  return {double(VX + FOffsetX) / FZoom + FScrollX, double(VY + FOffsetY) / FZoom + FScrollY};
}

TD2DPoint TD2DImageViewer::ViewToImageInt(int32_t VX, int32_t VY) const {
  const TD2DImagePos p = ViewToImage(VX, VY);
  return {int32_t(std::trunc(p.X)), int32_t(std::trunc(p.Y))};
}

TD2DPoint TD2DImageViewer::ImageToView(float X, float Y) const {
  return {int32_t(std::trunc((double(X) - FScrollX) * FZoom - FOffsetX)),
          int32_t(std::trunc((double(Y) - FScrollY) * FZoom - FOffsetY))};
}

// ---- zoom

void TD2DImageViewer::CenterOnPoint(TD2DPoint P) {
  UpdateScrollBars();
  CenterOn(P);
  DoZoomChange();
}

void TD2DImageViewer::CenterOn(TD2DPoint P) {
  // Half the view, in image pixels, lies before the centre: for P.X 300, view width 200 and zoom 2
  // the position is 300 - 50 = 250.
  if (HorzScrollBar) HorzScrollBar->SetPosition(int32_t(std::trunc(P.X - FViewWidth / 2.0 / FZoom)));
  if (VertScrollBar) VertScrollBar->SetPosition(int32_t(std::trunc(P.Y - FViewHeight / 2.0 / FZoom)));
  UpdateViewMetrics();
  FUpdateFlags |= ufVertices;
}

void TD2DImageViewer::DoZoomChange() {
  if (OnZoomChange) OnZoomChange(this);
}

void TD2DImageViewer::SetZoom(float Z) {
  // A zoom of 0 or below would divide every view computation by nothing.
  if (!UsableZoom(Z)) return;
  // Must be computed while FZoom still has the old value.
  const TD2DPoint centre = ViewToImageInt(FWidth / 2, FHeight / 2);
  if (Z == FZoom) return;
  // A negative limit means no limit. The minimum is applied last, so it wins if the two cross.
  if (FMaxZoom >= 0 && Z > FMaxZoom) Z = FMaxZoom;
  if (FMinZoom >= 0 && Z < FMinZoom) Z = FMinZoom;
  // A limit of 0 can have replaced a usable zoom, hence the second test.
  if (!UsableZoom(Z)) return;
  FZoom = Z;
  CenterOnPoint(centre);
}

void TD2DImageViewer::SetMaxZoom(float Z) {
  // All negative values are stored as -1, so switching an absent limit off again counts as no
  // change.
  const float m = Z < 0 ? -1.0f : Z;
  if (m == FMaxZoom) return;
  FMaxZoom = m;
  if (FMaxZoom >= 0 && FZoom > FMaxZoom) SetZoom(FMaxZoom);
}

// Keeps the image point last seen under the mouse at its place on screen by scaling its distance
// to the centre. With the mouse at 100, the centre at 200 and zoom going from 1 to 2, the new
// centre is 150: 100 view pixels away before and after. Limits are not applied here; MouseWheel
// tests them first.
void TD2DImageViewer::ZoomAt(float Z) {
  if (!UsableZoom(Z)) return;
  const TD2DPoint c{FScrollX + FVisibleWidth / 2, FScrollY + FVisibleHeight / 2};
  const TD2DPoint m = FMouseImagePos;
  const float old = FZoom;
  FZoom = Z;
  CenterOnPoint({int32_t(std::trunc(m.X + double(c.X - m.X) * old / Z)),
                 int32_t(std::trunc(m.Y + double(c.Y - m.Y) * old / Z))});
}

// ---- modes

void TD2DImageViewer::SetMouseMode(uint8_t Mode) {
  // Set even when the mode stays the same, so a repeated call restores the mode's cursor.
  SetCursor(Mode == imZoom ? ZoomCursor : Mode == imPan ? PanCursor : FToolCursor);
  if (Mode == FMouseMode) return;
  FMouseMode = Mode;
  if (OnModeChange) OnModeChange(this, Mode);
}

void TD2DImageViewer::SetToolCursor(int16_t Cursor) {
  FToolCursor = Cursor;
  if (FMouseMode == imTool) SetCursor(Cursor);
}

void TD2DImageViewer::SetScrollBarsVisible(bool Value) {
  FScrollBarsVisible = Value;
  if (HorzScrollBar) HorzScrollBar->SetVisible(Value);
  if (VertScrollBar) VertScrollBar->SetVisible(Value);
  FUpdateFlags |= ufVertices;
}

// ---- mouse

void TD2DImageViewer::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  if (FMouseMode == imZoom && FImageWidth > 0 && FImageHeight > 0) {
    TD2DPoint p = ViewToImageInt(X, Y);
    // A click beside the image counts as one on its nearest edge pixel. The size test above keeps
    // the upper bounds from falling below 0, which std::clamp does not allow.
    p.X = std::clamp(p.X, 0, FImageWidth - 1);
    p.Y = std::clamp(p.Y, 0, FImageHeight - 1);
    if (Button == mbLeft && (FMaxZoom < 0 || FZoom < FMaxZoom)) {
      FZoom *= 2;
      CenterOnPoint(p);
    } else if (Button == mbRight && FZoom > FMinZoom) {
      FZoom /= 2;
      CenterOnPoint(p);
    }
  } else if (FMouseMode == imPan) {
    FPanStart = {X, Y};
    FPanning = true;
  }
  TD2DControl::MouseDown(Button, Shift, X, Y);
}

void TD2DImageViewer::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  FMouseImagePos = ViewToImageInt(X, Y);
  if (FMouseMode == imPan && FPanning) {
    // At zoom 4, a drag of 1 or 2 pixels gives 0.25 or 0.5 and rounds to 0; at 3 pixels 0.75
    // rounds to 1 and the image scrolls. The step is subtracted so that the image follows the
    // mouse.
    const auto dx = int32_t(std::nearbyint((X - FPanStart.X) / double(FZoom)));
    const auto dy = int32_t(std::nearbyint((Y - FPanStart.Y) / double(FZoom)));
    if (HorzScrollBar && dx != 0) HorzScrollBar->SetPosition(FScrollX - dx);
    if (VertScrollBar && dy != 0) VertScrollBar->SetPosition(FScrollY - dy);
    // Only a step that moved restarts its axis, so slow motion adds up.
    if (dx != 0) FPanStart.X = X;
    if (dy != 0) FPanStart.Y = Y;
    // Refreshes FScrollX and FScrollY, from which the next move subtracts its step.
    UpdateViewMetrics();
  }
  TD2DControl::MouseMove(Shift, X, Y);
}

void TD2DImageViewer::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  // Updated first, because OnImageClick receives the point of release.
  FMouseImagePos = ViewToImageInt(X, Y);
  if (FMouseMode == imPan) FPanning = false;
  if (FMouseMode == imTool && OnImageClick) OnImageClick(this, FMouseImagePos);
  TD2DControl::MouseUp(Button, Shift, X, Y);
}

void TD2DImageViewer::MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) {
  TD2DControl::MouseWheel(Shift, WheelDelta, X, Y);
  // The size of WheelDelta is ignored: each event doubles or halves the zoom.
  if (WheelDelta > 0 && (FMaxZoom < 0 || FZoom < FMaxZoom))
    ZoomAt(FZoom * 2);
  else if (WheelDelta < 0 && FZoom > FMinZoom)
    ZoomAt(FZoom / 2);
}
