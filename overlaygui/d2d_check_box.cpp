/*
 * Builds check boxes and radio buttons from two box panels, one for each state, and a caption
 * label. A click on one of these children reaches ChildClick, which updates FChecked through
 * SetChecked and then raises the control's own Click. ShowCheckedState turns FChecked into panel
 * visibility, and UpdateLayout places the children whenever bounds or style change. The layout
 * fields are plain public members, so after writing one directly a caller has to run UpdateLayout
 * or SetBounds for it to show.
 */
#include "overlaygui/d2d_check_box.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_fonts.h"

KV_IMPLEMENT_CLASS(TD2DBoxedChoice, TD2DControl)
KV_IMPLEMENT_CLASS(TD2DCheckBox, TD2DBoxedChoice)
KV_IMPLEMENT_CLASS(TD2DRadioButton, TD2DBoxedChoice)

// ---------------------------------------------------------------- shared part

TD2DBoxedChoice::TD2DBoxedChoice(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions = uint8_t((FControlOptions & ~coDblClicks) | coFocusable);
  SetTabStop(true);
  SetMargins({0, 0, 0, 0});
  // ChildClick is virtual and is called only when a click arrives, so the derived class's version
  // runs although the handler is made in the base constructor.
  const TD2DClickEvent childClick = [this](TD2DControl*, uint8_t Shift) { ChildClick(Shift); };
  CheckedImage = new TD2DPanel(Direct3D, DirectInput, DirectSound);
  CheckedImage->SetColor(0xFF00FF00u);
  // Matches the initial FChecked of false; from here on ShowCheckedState keeps the two panels
  // opposite.
  CheckedImage->SetVisible(false);
  CheckedImage->SetBounds(0, 0, BoxWidth, BoxHeight);
  UncheckedImage = new TD2DPanel(Direct3D, DirectInput, DirectSound);
  UncheckedImage->SetColor(0xFFFF0000u);
  UncheckedImage->SetBounds(0, 0, BoxWidth, BoxHeight);
  Label = new TD2DLabel(Direct3D, DirectInput, DirectSound);
  Label->SetBounds(BoxWidth, 0, FWidth - BoxWidth, FHeight);
  Label->SetColor(TextColor);
  for (TD2DControl* c : {static_cast<TD2DControl*>(CheckedImage), static_cast<TD2DControl*>(UncheckedImage),
                         static_cast<TD2DControl*>(Label)}) {
    c->OnClick = childClick;
    c->SetParent(this);
  }
}

// The derived destructors call DestroyTree too, so this call comes second and has to cope with a
// tree that is already gone.
TD2DBoxedChoice::~TD2DBoxedChoice() { DestroyTree(); }

// Forgets the child before the base class removes it, so that layout, styling and state changes
// skip it.
void TD2DBoxedChoice::RemoveChild(TD2DComponent* Child) {
  if (Child == Label) Label = nullptr;
  if (Child == CheckedImage) CheckedImage = nullptr;
  if (Child == UncheckedImage) UncheckedImage = nullptr;
  TD2DControl::RemoveChild(Child);
}

void TD2DBoxedChoice::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // The base class must store the new size first, because the layout works from FWidth and
  // FHeight.
  TD2DControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  UpdateLayout();
}

void TD2DBoxedChoice::UpdateLayout() {
  // Spacing moves the caption but does not narrow it: width 100 with a 16 pixel box and no margins
  // gives 84.
  const int32_t labelW = FWidth - FMarginLeft - FMarginRight - BoxWidth;
  const int32_t labelH = FHeight;
  int32_t boxX, labelX;
  if (BoxRight) {
    boxX = FWidth - FMarginRight - BoxWidth;
    // The caption's right edge ends Spacing short of the box. For width 100, box 16 and spacing 4
    // the box starts at 84 and the caption runs from -4 to 80.
    labelX = boxX - Spacing - labelW;
  } else {
    boxX = FMarginLeft;
    labelX = FMarginLeft + BoxWidth + Spacing;
  }
  // Round half to even, as the rest of the overlay's layout.
  const auto boxY = int32_t(std::nearbyint(double(FHeight) / 2 - double(BoxHeight) / 2));
  // labelH equals FHeight, so the centring term is 0 and LabelOffsetY alone sets the top.
  const auto labelY = int32_t(std::nearbyint(double(FHeight) / 2 - double(labelH) / 2)) + LabelOffsetY;
  if (CheckedImage) CheckedImage->SetBounds(boxX, boxY, BoxWidth, BoxHeight);
  if (UncheckedImage) UncheckedImage->SetBounds(boxX, boxY, BoxWidth, BoxHeight);
  if (Label) Label->SetBounds(labelX, labelY, labelW, labelH);
}

void TD2DBoxedChoice::ShowCheckedState() {
  if (CheckedImage) CheckedImage->SetVisible(FChecked);
  if (UncheckedImage) UncheckedImage->SetVisible(!FChecked);
}

// Takes its arguments in the field order of TCheckBoxStyle. Neighbouring numbers and colours
// convert silently, so a swapped pair would still compile.
void TD2DBoxedChoice::ApplyCommon(const TLabelStyle& LabelStyle, int32_t ALabelOffsetY, int32_t ASpacing,
                                  bool ABoxRight, const TPanelStyle& Checked, int32_t ABoxHeight,
                                  const TPanelStyle& Unchecked, int32_t ABoxWidth, uint32_t Color,
                                  uint32_t ATextColor, uint32_t ADisabledTextColor, int16_t Cursor) {
  SetColor(Color);
  SetCursor(Cursor);
  if (Label) {
    Label->ApplyStyle(LabelStyle);
    // Set after the label style so that the control's text colour wins over the one in that style.
    Label->SetColor(ATextColor);
  }
  LabelOffsetY = ALabelOffsetY;
  Spacing = ASpacing;
  TextColor = ATextColor;
  DisabledTextColor = ADisabledTextColor;
  BoxRight = ABoxRight;
  if (CheckedImage) CheckedImage->ApplyStyle(Checked);
  if (UncheckedImage) UncheckedImage->ApplyStyle(Unchecked);
  BoxHeight = ABoxHeight;
  BoxWidth = ABoxWidth;
  // Runs last because box size, spacing and side have all just changed.
  UpdateLayout();
}

// ---------------------------------------------------------------- check box

TD2DCheckBox::TD2DCheckBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DBoxedChoice(Direct3D, DirectInput, DirectSound) {}

TD2DCheckBox::~TD2DCheckBox() { DestroyTree(); }

void TD2DCheckBox::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  ShowCheckedState();
}

void TD2DCheckBox::ChildClick(uint8_t Shift) {
  // A disabled check box fires nothing and keeps its state.
  if (!FEnabled) return;
  // The state changes before the event, so an OnClick handler reads the new value from Checked.
  SetChecked(!FChecked);
  Click(Shift);
}

void TD2DCheckBox::KeyPress(char& Key) {
  TD2DControl::KeyPress(Key);
  // The key is tested after the base call, which takes it by reference and may alter it. Going
  // through SetChecked means the space bar raises no click.
  if (Key == ' ' && FEnabled) SetChecked(!FChecked);
}

void TD2DCheckBox::Paint(int32_t X, int32_t Y) {
  if (Focused() && Label) {
    int32_t w = 0, h = 0;
    if (ID2DFont* f = Label->Font()) f->MeasureText(Label->Caption, false, w, h);
    const int32_t lx = Label->Left(), ly = Label->Top();
    // The frame is as wide as the measured text and is cut to the control's height: with offset 3
    // and height 20 it runs from 3 to 20, not 23.
    DrawFrame({lx, std::max(0, ly), lx + w, std::min(FHeight, ly + Label->Height())}, 1, 0xFF000000u);
  }
  TD2DControl::Paint(X, Y);
}

void TD2DCheckBox::ApplyStyle(const TCheckBoxStyle& S) {
  ApplyCommon(S.Label, S.LabelOffsetY, S.Spacing, S.BoxRight, S.CheckedImage, S.BoxHeight, S.UncheckedImage,
              S.BoxWidth, S.Color, S.TextColor, S.DisabledTextColor, S.Cursor);
}

// ---------------------------------------------------------------- radio button

TD2DRadioButton::TD2DRadioButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DBoxedChoice(Direct3D, DirectInput, DirectSound) {}

TD2DRadioButton::~TD2DRadioButton() { DestroyTree(); }

// Clearing a button touches no sibling, so the calls made on the group go one level deep. It also
// means a group can end up with nothing checked. Without a parent only this button changes.
void TD2DRadioButton::SetChecked(bool Value) {
  if (!Value) {
    FChecked = false;
  } else if (!FChecked) {
    // The group is the radio buttons that share this one's parent.
    if (TD2DControl* p = ParentControl())
      for (int32_t i = p->ControlCount() - 1; i >= 0; --i)
        if (auto* r = dynamic_cast<TD2DRadioButton*>(p->GetControl(i))) r->SetChecked(false);
    // Has to follow the loop, which visits this button as well and would clear the mark again.
    FChecked = true;
  }
  ShowCheckedState();
}

void TD2DRadioButton::ChildClick(uint8_t Shift) {
  if (!FEnabled) return;
  // A click on a checked button leaves it checked, yet Click still fires.
  SetChecked(true);
  Click(Shift);
}

void TD2DRadioButton::ApplyStyle(const TRadioButtonStyle& S) {
  // The record declares these fields in another order than TCheckBoxStyle, which is harmless as
  // they are passed by name.
  ApplyCommon(S.Label, S.LabelOffsetY, S.Spacing, S.BoxRight, S.CheckedImage, S.BoxHeight, S.UncheckedImage,
              S.BoxWidth, S.Color, S.TextColor, S.DisabledTextColor, S.Cursor);
}

// ---------------------------------------------------------------- creation

void CreateD2DCheckBoxEx(TD2DCheckBox*& CheckBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                         int32_t Height, TD2DClickEvent OnClick, const TCheckBoxStyle& Style) {
  // Parent must not be null, since the three devices come from it.
  CheckBox = new TD2DCheckBox(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  CheckBox->SetBounds(X, Y, Width, Height);
  CheckBox->OnClick = std::move(OnClick);
  CheckBox->ApplyStyle(Style);
  // Joins the parent last, with bounds, handler and style already in place. The parent's child
  // list then holds the control, and the caller's pointer is only a reference to it.
  CheckBox->SetParent(Parent);
}

void CreateD2DCheckBox(TD2DCheckBox*& CheckBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, const TCheckBoxStyle& Style) {
  CreateD2DCheckBoxEx(CheckBox, Parent, X, Y, Width, Height, nullptr, Style);
}

void CreateD2DRadioButton(TD2DRadioButton*& RadioButton, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, const TRadioButtonStyle& Style) {
  RadioButton = new TD2DRadioButton(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  RadioButton->SetBounds(X, Y, Width, Height);
  RadioButton->ApplyStyle(Style);
  // Buttons created with the same Parent form one group.
  RadioButton->SetParent(Parent);
}
