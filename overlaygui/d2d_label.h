// TD2DLabel: one caption in the control's bitmap font, left, right or
// centre aligned, optionally word-wrapped, rotated by any angle and drawn
// over a drop shadow. It keeps no vertices: the text is measured and drawn
// on every paint, so its owner writes Caption, Alignment, WordWrap and
// Angle directly and the next frame shows them.
#pragma once

#include <string>

#include "overlaygui/d2d_control.h"

enum TD2DAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

struct TLabelStyle {
  uint32_t Color = 0;  // text colour
  std::string FontName;
  bool Shadow = false;
  uint32_t ShadowColor = 0;
  int32_t ShadowOffsetX = 0;
  int32_t ShadowOffsetY = 0;
};

void MakeLabelStyle(uint32_t Color, const std::string& FontName, bool Shadow, uint32_t ShadowColor,
                    int32_t ShadowOffsetX, int32_t ShadowOffsetY, TLabelStyle& Style);

class TD2DLabel : public TD2DControl {
  KV_CLASS(TD2DLabel, TD2DControl)
 public:
  TD2DLabel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DLabel() override;

  void Paint(int32_t X, int32_t Y) override;
  void ApplyStyle(const TLabelStyle& Style);

  uint8_t Alignment = taLeftJustify;
  // A carriage return (13) starts a new line.
  std::string Caption;
  bool Shadow = false;
  uint32_t ShadowColor = 0xFF000000u;
  int32_t ShadowOffsetX = 1;
  int32_t ShadowOffsetY = 1;
  // Wraps at the label's width; left alignment and angle 0 only.
  bool WordWrap = false;
  // Radians, clockwise on screen; 0 draws horizontally.
  float Angle = 0;

  // Angle brought into [0, 2 pi) by whole turns.
  static float NormalizedAngle(float Angle);
};

void CreateD2DLabel(TD2DLabel*& Label, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                    const TLabelStyle& Style);
void CreateD2DCaptionLabel(TD2DLabel*& Label, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                           int32_t Height, const std::string& Caption, uint8_t Alignment, const TLabelStyle& Style);
