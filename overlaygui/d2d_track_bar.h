// TD2DTrackBar: a slider. An integer Position in [Min, Max] shown by a
// thumb (an image button) sliding along a plain coloured track, with tick
// lines beside the track every TickStep. The thumb is dragged with the left
// button; with ClickToPosition a left click on the track jumps there.
// Horizontal bars grow to the right, vertical ones have Max at the top.
// A bar whose Max is not above Min shows its thumb at the start, draws a
// single tick there and does not move.
#pragma once

#include <cstdint>
#include <vector>

#include "overlaygui/d2d_button.h"

enum TD2DTrackBarOrientation : uint8_t { tbHorizontal = 0, tbVertical = 1 };

struct TTrackBarStyle {
  TCtrlBorder* Border = nullptr;
  TD2DRect Margins;
  // The control's own colour: the background quad.
  uint32_t Color = 0;
  uint32_t TickColor = 0;
  uint32_t TrackColor = 0;
  int16_t Cursor = 0;
  TButtonStyle Thumb;
  int32_t ThumbHeight = 0;
  int32_t ThumbWidth = 0;
};

class TD2DTrackBar : public TD2DControl {
  KV_CLASS(TD2DTrackBar, TD2DControl)
 public:
  TD2DTrackBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DTrackBar() override;

  void Paint(int32_t X, int32_t Y) override;
  void UpdateVertices(int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void Resized() override { UpdateThumb(); }

  // Clamped into [Min, Max]; a change moves the thumb and fires OnChange.
  void SetPosition(int32_t Value);
  // Moves the thumb without an event.
  void SetParams(int32_t APosition, int32_t AMin, int32_t AMax);
  void SetMax(int32_t Value);
  void SetTickStep(float Value);
  void SetTickLength(int32_t Value);
  void SetThumbWidth(int32_t Value);
  void SetThumbHeight(int32_t Value);
  void SetOrientation(uint8_t Value);
  void ApplyStyle(const TTrackBarStyle& Style);
  void UpdateThumb();

  int32_t Position() const { return FPosition; }
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  uint8_t Orientation() const { return FOrientation; }
  float TickStep() const { return FTickStep; }
  int32_t TickLength() const { return FTickLength; }
  bool ThumbDragging() const { return FThumbDragging; }
  // Background quad then track quad, as a triangle list.
  const TD2DVertex* BarVertices() const { return FBarVertices; }
  // Two per tick line.
  const std::vector<TD2DVertex>& TickVertices() const { return FTickVertices; }

  // Owned through the child list.
  TD2DImageButton* Thumb = nullptr;
  bool ShowTicks = true;
  uint32_t TickColor = 0xFFFF0000u;
  uint32_t TrackColor = 0xFF000000u;
  bool ClickToPosition = false;
  TD2DNotifyEvent OnChange;

 protected:
  void CreateDeviceObjects() override;
  void RemoveChild(TD2DComponent* Child) override;

 private:
  void ThumbDown(uint8_t Button, int32_t X, int32_t Y);
  void ThumbMove(uint8_t Shift, int32_t X, int32_t Y);
  int32_t Span() const { return FMax - FMin; }

  int32_t FMin = 0;
  int32_t FMax = 100;
  bool FThumbDragging = false;
  TD2DPoint FThumbDownAt;
  int32_t FThumbHeight = 10;
  int32_t FPosition = 0;
  int32_t FThumbWidth = 10;
  int32_t FTickLength = 4;
  float FTickStep = 10.0f;
  uint8_t FOrientation = tbHorizontal;
  TD2DVertex FBarVertices[12]{};
  std::vector<TD2DVertex> FTickVertices;
};

void CreateD2DTrackBar(TD2DTrackBar*& TrackBar, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, uint8_t Orientation, const TTrackBarStyle& Style);
// As CreateD2DTrackBar with a tick step; OnChange is stored after the
// style, so styling fires no event.
void CreateD2DTrackBarEx(TD2DTrackBar*& TrackBar, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                         int32_t Height, uint8_t Orientation, TD2DNotifyEvent OnChange, int32_t TickStep,
                         const TTrackBarStyle& Style);
