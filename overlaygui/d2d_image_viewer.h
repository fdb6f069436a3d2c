// TD2DImageViewer: shows one image file, typically a scanned chart, in the
// 3D view. The file is loaded into a power-of-two texture (shrunk to fit
// when the device's largest texture is smaller); the visible part is drawn
// as one textured quad. The user zooms by factors of two (click or wheel),
// pans by dragging and scrolls with two scroll bars; the owner converts
// between view and image pixels to draw its own overlays, and tool mode
// reports clicked image points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "overlaygui/d2d_scroll_bar.h"

class TD3DTexture;

// MouseMode values.
enum TD2DImageMouseMode : uint8_t { imPlain = 0, imZoom = 1, imPan = 2, imTool = 3 };
// UpdateFlags bits.
enum TD2DImageUpdateFlag : uint8_t { ufVertices = 1, ufScrollBars = 2 };

// The zoom cursor (a magnifier).
inline constexpr int16_t crD2DZoom = 3003;

struct TImageViewerStyle {
  TCtrlBorder* Border = nullptr;
  uint32_t Color = 0;
  // Referred to, not copied.
  const TScrollBarStyle* ScrollBarStyle = nullptr;
};

struct TD2DImagePos {
  double X = 0, Y = 0;
};

using TD2DImageClickEvent = std::function<void(TD2DControl* Sender, TD2DPoint ImagePos)>;
using TD2DModeChangeEvent = std::function<void(TD2DControl* Sender, uint8_t Mode)>;

class TD2DImageViewer : public TD2DControl {
  KV_CLASS(TD2DImageViewer, TD2DControl)
 public:
  TD2DImageViewer(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DImageViewer() override;

  void Paint(int32_t X, int32_t Y) override;
  void Moved() override { FUpdateFlags |= ufVertices; }
  void Resized() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) override;
  virtual void DoZoomChange();
  virtual void SetMouseMode(uint8_t Mode);

  void ApplyStyle(const TImageViewerStyle& Style);
  // Reads the image's size and loads it; an empty name keeps the current
  // image. A file that cannot be read raises EDirect3DError and keeps the
  // image, its sizes and its name, so the same name can be tried again.
  void SetTextureFile(const std::string& FileName);
  // Screen pixels per image pixel, clamped into [MinZoom, MaxZoom] where
  // those are not negative; 0, negative or not-a-number zooms are refused.
  void SetZoom(float Z);
  // Negative: no limit (stored as -1).
  void SetMaxZoom(float Z);
  void SetMinZoom(float Z) { FMinZoom = Z; }
  void CenterOn(TD2DPoint P);
  void SetToolCursor(int16_t Cursor);
  void SetScrollBarsVisible(bool Value);

  // View (control) pixels to image pixels and back.
  TD2DImagePos ViewToImage(int32_t VX, int32_t VY) const;
  TD2DPoint ViewToImageInt(int32_t VX, int32_t VY) const;
  TD2DPoint ImageToView(float X, float Y) const;
  TD2DPoint GetScrollOrigin() const { return {FScrollX, FScrollY}; }

  float Zoom() const { return FZoom; }
  float MaxZoom() const { return FMaxZoom; }
  float MinZoom() const { return FMinZoom; }
  uint8_t MouseMode() const { return FMouseMode; }
  int32_t ImageWidth() const { return FImageWidth; }
  int32_t ImageHeight() const { return FImageHeight; }
  int32_t TextureWidth() const { return FTextureWidth; }
  int32_t TextureHeight() const { return FTextureHeight; }
  int32_t RequestedTextureWidth() const { return FRequestedTextureWidth; }
  int32_t RequestedTextureHeight() const { return FRequestedTextureHeight; }
  float TextureScale() const { return FTextureScale; }
  const std::string& TextureFileName() const { return FTextureFileName; }
  int32_t VisibleWidth() const { return FVisibleWidth; }
  int32_t VisibleHeight() const { return FVisibleHeight; }
  int32_t ViewWidth() const { return FViewWidth; }
  int32_t ViewHeight() const { return FViewHeight; }
  int32_t OffsetX() const { return FOffsetX; }
  int32_t OffsetY() const { return FOffsetY; }
  int32_t DisplayWidth() const { return FDisplayWidth; }
  int32_t DisplayHeight() const { return FDisplayHeight; }
  TD2DPoint MouseImagePos() const { return FMouseImagePos; }
  bool Panning() const { return FPanning; }
  bool ScrollBarsVisible() const { return FScrollBarsVisible; }
  const TTexRect& TexRect() const { return FTexRect; }
  const TD2DVertex* ImageVertices() const { return FImageVertices; }
  TD3DTexture* Texture() const { return FTexture.get(); }

  // Recomputes the visible extent, offsets and display size; then the
  // scroll bars' ranges; then the texture rectangle and vertices at the
  // screen origin (X, Y). Paint runs them as UpdateFlags asks.
  void UpdateViewMetrics();
  void UpdateScrollBars();
  void UpdateTexCoords();
  void BuildVertices(int32_t X, int32_t Y);

  int16_t PanCursor = crD2DHandPoint;
  int16_t ZoomCursor = crD2DZoom;
  // Owned through the child list.
  TD2DScrollBar* HorzScrollBar = nullptr;
  TD2DScrollBar* VertScrollBar = nullptr;
  TD2DImageClickEvent OnImageClick;
  TD2DModeChangeEvent OnModeChange;
  TD2DNotifyEvent OnViewChange;
  TD2DNotifyEvent OnZoomChange;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  void TextureChanged(TObject*);
  void ScrollChanged();
  void CenterOnPoint(TD2DPoint P);
  void ZoomAt(float Z);
  int32_t BarWidth() const { return VertScrollBar ? VertScrollBar->Width() : 0; }
  int32_t BarHeight() const { return HorzScrollBar ? HorzScrollBar->Height() : 0; }

  int16_t FToolCursor = crDefaultArrow;
  int32_t FImageHeight = 0;
  TD2DPoint FMouseImagePos;
  int32_t FOffsetX = 0, FOffsetY = 0;
  float FTextureScale = 1;
  int32_t FImageWidth = 0;
  uint8_t FMouseMode = imZoom;
  int32_t FDisplayHeight = 0, FDisplayWidth = 0;
  bool FPanning = false;
  TD2DPoint FPanStart;
  bool FScrollBarsVisible = true;
  int32_t FScrollX = 0, FScrollY = 0;
  int32_t FVisibleWidth = 0, FVisibleHeight = 0;
  TTexRect FTexRect{0, 0, 1, 1};
  std::string FTextureFileName;
  int32_t FTextureHeight = 0, FRequestedTextureHeight = 0, FTextureWidth = 0, FRequestedTextureWidth = 0;
  std::unique_ptr<TD3DTexture> FTexture;
  int32_t FViewHeight = 0, FViewWidth = 0;
  TD2DVertex FImageVertices[4]{};
  TD2DVertex FFrameVertices[10]{};
  uint8_t FUpdateFlags = ufVertices | ufScrollBars;
  float FZoom = 1;
  float FMaxZoom = 32;
  float FMinZoom = 0.0625f;
};
