// The overlay's two-state choices:
// - TD2DCheckBox toggles on a click or the space bar and draws a focus
//   frame around its caption;
// - TD2DRadioButton checks itself and unchecks every radio button of the
//   same parent (its group) on a click.
// Both are a small composite: two box panels (one per state) and a caption
// label, laid out the same way; they differ only in what a click does, the
// keyboard, the focus frame and the order of their style records' fields.
#pragma once

#include <cstdint>

#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"

struct TCheckBoxStyle {
  TLabelStyle Label;
  // Vertical position of the caption inside the control, pixels.
  int32_t LabelOffsetY = 0;
  // Gap between box and caption, pixels.
  int32_t Spacing = 0;
  // Box at the right edge, caption to its left.
  bool BoxRight = false;
  TPanelStyle CheckedImage;
  int32_t BoxHeight = 0;
  TPanelStyle UncheckedImage;
  int32_t BoxWidth = 0;
  // The control's own quad.
  uint32_t Color = 0;
  uint32_t TextColor = 0;
  // Kept by the control; nothing draws with it.
  uint32_t DisabledTextColor = 0;
  int16_t Cursor = 0;
};

struct TRadioButtonStyle {
  TLabelStyle Label;
  int32_t LabelOffsetY = 0;
  int32_t Spacing = 0;
  uint32_t Color = 0;
  uint32_t TextColor = 0;
  uint32_t DisabledTextColor = 0;
  int16_t Cursor = 0;
  bool BoxRight = false;
  TPanelStyle CheckedImage;
  int32_t BoxHeight = 0;
  TPanelStyle UncheckedImage;
  int32_t BoxWidth = 0;
};

// The part both choices share: fields, children and layout.
class TD2DBoxedChoice : public TD2DControl {
  KV_CLASS(TD2DBoxedChoice, TD2DControl)
 public:
  TD2DBoxedChoice(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DBoxedChoice() override;

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetCaption(const std::string& Text) { Label->Caption = Text; }
  const std::string& Caption() const { return Label->Caption; }
  virtual void SetChecked(bool Value) = 0;
  bool Checked() const { return FChecked; }
  // Places the box and the caption from the fields below.
  void UpdateLayout();

  // Owned through the child list.
  TD2DLabel* Label = nullptr;
  TD2DPanel* CheckedImage = nullptr;
  TD2DPanel* UncheckedImage = nullptr;
  // Pixels.
  int32_t Spacing = 4;
  int32_t LabelOffsetY = 0;
  bool BoxRight = false;
  int32_t BoxHeight = 16;
  int32_t BoxWidth = 16;
  uint32_t TextColor = 0xFF000000u;
  uint32_t DisabledTextColor = 0xFF808080u;

 protected:
  // The click of a box image or the caption.
  virtual void ChildClick(uint8_t Shift) = 0;
  void ShowCheckedState();
  void ApplyCommon(const TLabelStyle& LabelStyle, int32_t ALabelOffsetY, int32_t ASpacing, bool ABoxRight,
                   const TPanelStyle& Checked, int32_t ABoxHeight, const TPanelStyle& Unchecked, int32_t ABoxWidth,
                   uint32_t Color, uint32_t ATextColor, uint32_t ADisabledTextColor, int16_t Cursor);
  void RemoveChild(TD2DComponent* Child) override;

  bool FChecked = false;
};

class TD2DCheckBox : public TD2DBoxedChoice {
  KV_CLASS(TD2DCheckBox, TD2DBoxedChoice)
 public:
  TD2DCheckBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DCheckBox() override;

  void Paint(int32_t X, int32_t Y) override;
  void KeyPress(char& Key) override;
  // Fires no event.
  void SetChecked(bool Value) override;
  void ApplyStyle(const TCheckBoxStyle& Style);

 protected:
  void ChildClick(uint8_t Shift) override;
};

class TD2DRadioButton : public TD2DBoxedChoice {
  KV_CLASS(TD2DRadioButton, TD2DBoxedChoice)
 public:
  TD2DRadioButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DRadioButton() override;

  // Checking unchecks every radio button of the same parent first. Fires
  // no event.
  void SetChecked(bool Value) override;
  void ApplyStyle(const TRadioButtonStyle& Style);

 protected:
  void ChildClick(uint8_t Shift) override;
};

void CreateD2DCheckBox(TD2DCheckBox*& CheckBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, const TCheckBoxStyle& Style);
// As CreateD2DCheckBox, with OnClick stored after the bounds and before
// the style.
void CreateD2DCheckBoxEx(TD2DCheckBox*& CheckBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                         int32_t Height, TD2DClickEvent OnClick, const TCheckBoxStyle& Style);
void CreateD2DRadioButton(TD2DRadioButton*& RadioButton, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, const TRadioButtonStyle& Style);
