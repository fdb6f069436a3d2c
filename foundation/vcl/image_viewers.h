// Controls that show a 32-bit bitmap with zoom, scroll bars, panning, point
// clicks and rectangle selection; the calibrated one also follows the mouse
// in projected and geographic coordinates of a chart calibration.
//
// The viewer never owns the shown bitmap: it hooks the bitmap's OnChange
// (repainting and re-reading its size when the owner changes it) and
// OnFree (showing nothing once the bitmap is gone), and unhooks both when
// another bitmap is set or the viewer is freed. The zoom is
// limited to 2^-16 .. 2^16 besides ZoomMin and ZoomMax; zero, negative and
// NaN zooms are refused.
#pragma once

#include <QImage>

#include "foundation/bitmap32.h"
#include "foundation/math_types.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "platform/vcl/custom_control.h"

class QScrollBar;

enum class TViewerOperationMode : uint8_t { omNone, omZoom, omPan, omPoint, omSelect };
using enum TViewerOperationMode;

using TViewerEvent = TDelegate<void(TObject* Sender, const TCoord2DDbl& ImagePixF)>;
using TViewerPaintEvent = TDelegate<void(TObject* Sender, TBitmap32& Buffer)>;
using TViewerModeChangeEvent = TDelegate<void(TObject* Sender, TViewerOperationMode Mode)>;

// Scroll requests of a scroll bar.
enum class TScrollCode : uint8_t { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom };

inline constexpr float kMinViewerZoom = 1.0f / 65536.0f, kMaxViewerZoom = 65536.0f;

class TImageViewer : public TCustomControl {
  KV_CLASS(TImageViewer, TCustomControl)
 public:
  explicit TImageViewer(TComponent* AOwner);
  ~TImageViewer() override;

  int ClientWidth() const override;
  int ClientHeight() const override;

  TBitmap32* Bitmap() const noexcept { return FBitmap; }
  // Null shows nothing.
  void SetBitmap(TBitmap32* Value);
  // The bitmap's content or size changed.
  void BitmapChanged(TObject* Sender = nullptr);
  int ImageWidth() const noexcept { return FImageWidth; }
  int ImageHeight() const noexcept { return FImageHeight; }

  float ZoomFactor() const noexcept { return FZoom; }
  void SetZoomFactor(float Value);
  // −1: no limit.
  float ZoomMax() const noexcept { return FZoomMax; }
  void SetZoomMax(float Value);
  float ZoomMin() const noexcept { return FZoomMin; }
  void SetZoomMin(float Value);
  TViewerOperationMode OperationMode() const noexcept { return FMode; }
  virtual void SetOperationMode(TViewerOperationMode Value);
  TCursor CursorPan = 3006, CursorPoint = crArrow, CursorZoom = 3003, CursorSelect = crCross;
  bool CrossHair = false;

  int ScrollX() const noexcept { return FScrollX; }
  int ScrollY() const noexcept { return FScrollY; }
  int ScrollMaxX() const noexcept { return FScrollMaxX; }
  int ScrollMaxY() const noexcept { return FScrollMaxY; }
  int PageX() const noexcept { return FPageX; }
  int PageY() const noexcept { return FPageY; }
  const TRect& SourceRect() const noexcept { return FSourceRect; }
  const TRect& DestRect() const noexcept { return FDestRect; }
  TPoint ImageOffset() const noexcept { return {FDestRect.Left, FDestRect.Top}; }
  const TCoord2DDbl& MouseImage() const noexcept { return FMouseImage; }
  const TRect& Selection() const noexcept { return FSelection; }
  bool HasSelection() const noexcept;
  bool Selecting() const noexcept { return FSelecting; }
  bool Panning() const noexcept { return FPanning; }
  TBitmap32& BackBuffer() noexcept { return FBackBuffer; }

  TCoord2DDbl ScreenToImage(double X, double Y) const;
  TPoint ScreenToImagePt(double X, double Y) const;
  // Paint-buffer coordinates of an image position (without ImageOffset).
  TCoord2DDbl ImageToScreenF(double X, double Y) const;
  TPoint ImageToScreen(double X, double Y) const;
  // Centres the view on an image pixel and fires OnZoom.
  void ZoomAt(TPoint P);
  // A scroll bar's request; Pos for scPosition and scTrack.
  void Scroll(bool Horizontal, TScrollCode Code, int Pos = 0);
  // Recomputes the layout and the back buffer now (the paint does it when
  // needed).
  void UpdateNow();

  TViewerEvent OnImageClick;
  TViewerModeChangeEvent OnModeChange;
  TNotifyEvent OnMouseLeave, OnZoom;
  TViewerPaintEvent OnPaint;

  void Paint(TPaintCanvas& Canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void MouseLeave() override;
  void Resize() override;

 protected:
  virtual void DrawSelection(TBitmap32& Target);
  virtual void DoZoom();
  virtual void UpdateLayout();
  virtual void RenderImage();
  void ApplyBounds() override;

 private:
  void UpdateScrollRanges();
  void UpdateScrollPos();
  void PlaceScrollBars();
  void Unhook() noexcept;
  void BitmapFreed(TObject* Sender);
  bool InsideImage(TPoint P) const { return P.X >= 0 && P.X < FImageWidth && P.Y >= 0 && P.Y < FImageHeight; }
  static float LimitZoom(float Value);

  TBitmap32* FBitmap = nullptr;
  int FImageWidth = 0, FImageHeight = 0;
  float FZoom = 1, FZoomMax = 32, FZoomMin = 0.0625f;
  TViewerOperationMode FMode = omPoint;
  int FScrollX = 0, FScrollY = 0, FScrollMaxX = 0, FScrollMaxY = 0, FPageX = 0, FPageY = 0;
  TRect FSourceRect, FBufferRect, FDestRect;
  TRect FBands[4];
  TBitmap32 FBackBuffer, FPaintBuffer;
  TCoord2DDbl FMouseImage{0, 0};
  TRect FSelection;
  bool FSelecting = false, FPanning = false;
  TPoint FPanStart;
  bool FLayoutDirty = true;
  bool FUpdatingBars = false;
  QScrollBar* FHorzBar = nullptr;
  QScrollBar* FVertBar = nullptr;
};

class TCalibratedImageViewer : public TImageViewer {
  KV_CLASS(TCalibratedImageViewer, TImageViewer)
 public:
  explicit TCalibratedImageViewer(TComponent* AOwner);
  ~TCalibratedImageViewer() override;

  // A copy of Value; null: no calibration.
  void SetCalibration(kvlib::IGeodeticCalibration* Value);
  kvlib::IGeodeticCalibration* Calibration() const noexcept { return FCalibration; }

  const kvlib::SCoord2DDbl& MouseProj() const noexcept { return FMouseProj; }
  const kvlib::SGeoCoord2D& MouseGeo() const noexcept { return FMouseGeo; }
  const kvlib::SGeoCoord2D& MouseGeoWGS84() const noexcept { return FMouseGeoWGS84; }

  void MouseMove(TShiftState Shift, int X, int Y) override;

 private:
  kvlib::IGeodeticCalibration* FCalibration = nullptr;
  kvlib::SCoord2DDbl FMouseProj{0, 0};
  kvlib::SGeoCoord2D FMouseGeo{0, 0}, FMouseGeoWGS84{0, 0};
};
