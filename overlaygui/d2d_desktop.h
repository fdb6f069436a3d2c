// TD2DDesktop: the root of the overlay tree. It keeps the single focused
// control, the hover control, the pressed (captured) control and its
// button, the open popup and the shift state of the last input, and
// forgets any of them the moment that control leaves the tree.
//
// Main thread only.
#pragma once

#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_control.h"

class TD2DDesktop : public TD2DControl {
  KV_CLASS(TD2DDesktop, TD2DControl)

 public:
  TD2DDesktop(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DDesktop() override;

  // Moves the focus to Control (null clears it). Answers false when the
  // control cannot take the focus; the old focus then stays.
  bool FocusControl(TD2DControl* Control);
  // Drops every reference to Node and its subtree.
  void ForgetSubtree(TD2DControl* Node);

  void GetScreenOrigin(TD2DPoint& P) override { P = {0, 0}; }
  // The top-level controls in list order, then the viewport back to the
  // whole back buffer (so the next frame's clear covers the view). The
  // desktop paints no background of its own.
  void Render(int32_t X, int32_t Y) override;
  void SetDesktop(TD2DDesktop*) override {}
  void CloseMenu() override;
  void ShowMenu() override;

  TD2DControl* FocusedControl() const { return FFocusedControl; }
  TD2DControl* HoverControl() const { return FHoverControl; }
  void SetHoverControl(TD2DControl* C) { FHoverControl = C; }
  TD2DControl* PressedControl() const { return FPressedControl; }
  uint8_t PressedButton() const { return FPressedButton; }
  void SetPressed(TD2DControl* C, uint8_t Button) {
    FPressedControl = C;
    FPressedButton = Button;
  }
  TD2DControl* Popup() const { return FPopup; }
  void SetPopup(TD2DControl* C) {
    FPopup = C;
    UpdateKeyboardCapture();
  }
  // Opens Menu as a top-level popup at (X, Y): brought to the front,
  // flipped left or up when it would pass the right or bottom edge, kept
  // on screen and shown.
  void PopupAt(int32_t X, int32_t Y, TD2DControl* Menu);
  // Moves Control so it lies on the desktop; the left and top edges win
  // when it is larger than the desktop.
  void KeepOnScreen(TD2DControl* Control);
  // Closes the open popups.
  void ClosePopups();
  TD2DControl* CursorControl() const { return FCursorControl; }
  void SetCursorControl(TD2DControl* C) { FCursorControl = C; }
  // The cursor shown changed (the view follows it).
  std::function<void(int16_t)> OnShowCursor;
  uint8_t ShiftState() const { return FShiftState; }

  // ---- input routing (the view's window messages)
  // Mouse messages 512..522 and the mouse-leave notification: hit test or
  // capture, modal blocking, double clicks as presses for controls that do
  // not want them, then dispatch in the target's client coordinates.
  void MouseMessage(TMessage& Message);
  // Key messages 256..264 to the popup, else the active form.
  void KeyMessage(TMessage& Message);
  // The top-level control that receives the keyboard.
  TD2DControl* ActiveForm() const { return FActiveForm; }
  void SetActiveForm(TD2DControl* Form);
  void AddModalForm(TD2DControl* Form);
  void RemoveModalForm(TD2DControl* Form);
  int32_t ModalFormCount() const { return FModalForms ? FModalForms->Count() : 0; }
  // The menu Alt toggles (a child of the desktop; not owned).
  TD2DControl* DesktopMenu() const { return FDesktopMenu; }
  void SetDesktopMenu(TD2DControl* M) { FDesktopMenu = M; }
  bool AltPressed() const { return FAltPressed; }
  // Screen to view coordinates, for the wheel's screen point (identity
  // without a view).
  std::function<TD2DPoint(TD2DPoint)> ScreenToView;
  // Tells the input object to leave the keyboard alone while a popup, a
  // modal form or a focused text field has it.
  void UpdateKeyboardCapture();
  // Frees Form when it is one of the desktop's top-level controls.
  bool FreeForm(const void* Form);

 protected:
  void InsertChild(TD2DComponent* Child) override;
  void RemoveChild(TD2DComponent* Child) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void SetShiftState(uint8_t S) { FShiftState = S; }

 private:
  TD2DControl* FFocusedControl = nullptr;
  TD2DControl* FHoverControl = nullptr;
  TD2DControl* FPressedControl = nullptr;
  uint8_t FPressedButton = 0;
  TD2DControl* FPopup = nullptr;
  TD2DControl* FCursorControl = nullptr;
  uint8_t FShiftState = 0;
  TD2DControl* FActiveForm = nullptr;
  TFastList* FModalForms = nullptr;
  TD2DControl* FDesktopMenu = nullptr;
  bool FAltPressed = false;
  TD2DControl* TopLevelOf(TD2DControl* C) const;
  void ViewCursor(int16_t Cursor, TD2DControl* Owner);
  void FocusNextTabStop();
};
