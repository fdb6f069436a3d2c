// TD2DScrollBar: a horizontal or vertical scroll bar drawn from skin
// pieces: its own border is the track, ThumbBorder the thumb, and three
// image buttons the arrows. It keeps an integer Position in [Min, Max],
// moved by the arrows (SmallChange), by a press beside the thumb
// (LargeChange, one step per press) and by dragging the thumb; every change
// fires OnChange. It takes no focus.
#pragma once

#include <cstdint>
#include <string>

#include "overlaygui/d2d_button.h"

enum TD2DScrollBarKind : uint8_t { sbHorizontal = 0, sbVertical = 1 };

// Arrows values: which arrow buttons show.
enum TD2DScrollBarArrows : uint8_t {
  saNone = 0,
  saDecInc = 1,   // DecButton and IncButton
  saDec2Inc = 2,  // DecButton2 and IncButton
  saAll = 3,
};

// One half per orientation; ApplyStyle uses the half of the bar's Kind.
// Rectangles are texture pixels of the arrow image file.
struct TScrollBarStyle {
  // Not applied by the scroll bar.
  int16_t Cursor = 0;
  // Horizontal bars.
  TCtrlBorder* HorzBorder = nullptr;
  // Arrow button size of a horizontal bar: along the bar, then across it.
  int32_t HorzArrowWidth = 0, HorzArrowHeight = 0;
  TD2DRect LeftArrowPressed, LeftArrowNormal;
  TD2DRect RightArrowPressed, RightArrowNormal;
  TCtrlBorder* HorzThumbBorder = nullptr;
  // One image for every arrow state of both orientations.
  std::string ArrowImageFile;
  // Vertical bars.
  TCtrlBorder* VertBorder = nullptr;
  // Arrow button size of a vertical bar: across the bar, then along it.
  int32_t VertArrowWidth = 0, VertArrowHeight = 0;
  TD2DRect UpArrowPressed, UpArrowNormal;
  TD2DRect DownArrowPressed, DownArrowNormal;
  TCtrlBorder* VertThumbBorder = nullptr;
};

class TD2DScrollBar : public TD2DControl {
  KV_CLASS(TD2DScrollBar, TD2DControl)
 public:
  TD2DScrollBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DScrollBar() override;

  void Paint(int32_t X, int32_t Y) override;
  void Resized() override { UpdateLayout(); }
  void ConstrainBounds(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  // The wheel moves the bar as WheelScroll does.
  void MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) override;
  // A wheel turn: three small changes a notch (120), towards Min for a
  // turn away from the user (a positive delta); a part of a notch moves
  // one. Nothing while disabled or hidden.
  void WheelScroll(int16_t WheelDelta);
  // The bounds are set again, so the new border's thickness applies.
  void SetBorder(TCtrlBorder* B) override;

  // Clamped to Max when above it, else to Min when below it; OnChange when
  // the result differs.
  void SetPosition(int32_t Value);
  // Min and Max are stored unchecked, then SetPosition.
  void SetParams(int32_t APosition, int32_t AMin, int32_t AMax);
  // Ignored when equal to Max or below Min.
  void SetMax(int32_t Value);
  void SetPageSize(int32_t Value);
  // Turns the bar through a quarter (width and height exchanged).
  void SetKind(uint8_t Value);
  void SetArrows(uint8_t Value);
  // Sizes the arrows and gives them their image parts: Dec for DecButton
  // and DecButton2, Inc for IncButton.
  void SetArrowRects(int32_t ArrowWidth, int32_t ArrowHeight, const TD2DRect& DecPressed, const TD2DRect& DecNormal,
                     const TD2DRect& IncPressed, const TD2DRect& IncNormal);
  void ApplyStyle(const TScrollBarStyle& Style);
  void UpdateLayout();
  void UpdateThumb();

  int32_t Position() const { return FPosition; }
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t PageSize() const { return FPageSize; }
  int32_t Range() const { return FRange; }
  uint8_t Kind() const { return FKind; }
  uint8_t Arrows() const { return FArrows; }
  int32_t TrackLength() const { return FTrackLength; }
  const TD2DRect& ThumbRect() const { return FThumbRect; }
  bool Dragging() const { return FDragging; }

  // Owned through the child list.
  TD2DImageButton* IncButton = nullptr;
  TD2DImageButton* DecButton2 = nullptr;
  TD2DImageButton* DecButton = nullptr;
  int32_t LargeChange = 10;
  int32_t SmallChange = 1;
  // Not owned; draws the thumb. Null draws none.
  TCtrlBorder* ThumbBorder = nullptr;
  TD2DNotifyEvent OnChange;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  int32_t ThumbLength() const;
  int32_t FDragStartPosition = 0;
  TD2DPoint FDragFrom;
  uint8_t FKind = sbHorizontal;
  int32_t FMax = 100;
  int32_t FMin = 0;
  int32_t FPageSize = 50;
  int32_t FPosition = 0;
  int32_t FRange = 100;
  bool FDragging = false;
  TD2DRect FThumbRect;
  uint8_t FArrows = saAll;
  int32_t FTrackLength = 0;
};
