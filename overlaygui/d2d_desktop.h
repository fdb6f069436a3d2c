// TD2DDesktop: the root of the overlay tree. It keeps the single focused
// control, the hover control, the pressed (captured) control and its
// button, the open popup and the shift state of the last input, and
// forgets any of them the moment that control leaves the tree. It keeps
// the active form and the modal forms, answers the host's hit test over
// the caption bar, and places and slides the desktop menu.
//
// Forms: a TD2DForm, or any other top-level control that is neither a
// menu nor the caption bar (a plain control placed on the desktop acts as
// a simple form: it is activated and holds the focus of its subtree).
//
// Main thread only.
#pragma once

#include <vector>

#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_control.h"

class TD2DCaptionBar;
class TD2DForm;
class TD2DMenu;

// MenuCorner values.
enum TD2DMenuCorner : uint8_t { mcBottomLeft = 0, mcTopLeft = 1, mcBottomRight = 2, mcTopRight = 3 };

class TD2DDesktop : public TD2DControl {
  KV_CLASS(TD2DDesktop, TD2DControl)

 public:
  TD2DDesktop(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DDesktop() override;

  // Moves the focus to Control (null clears it), switching the active form
  // when Control lies in another one. Answers false when the control
  // cannot take the focus (or lies in no form); the old focus then stays.
  bool FocusControl(TD2DControl* Control);
  // The form a control lies in (see the class comment), or null.
  TD2DControl* FormOf(TD2DControl* Control) const;
  // Makes the newest shown modal form outside Except active, else the
  // topmost visible form other than Except (or none).
  void ActivateTopmostVisibleForm(TD2DControl* Except);
  // Whether Form may take the activation by merely arriving (inserted or
  // shown): not while a shown modal form other than Form (or one around or
  // inside it) holds the keyboard, nor while a text field has the focus.
  // A form that asks for the keyboard calls FocusControl.
  bool MayTakeActivation(TD2DControl* Form) const;
  // Brings the newest shown modal form to the front, over a form that
  // arrived without taking the activation.
  void KeepModalInFront();
  // The newest modal form that is shown on the desktop (it and its
  // parents visible), or null.
  TD2DControl* NewestBlockingModal() const;
  // Node was hidden (Hidden) or disabled: popups inside it or opened from
  // it close (when hidden), a focus inside it moves on to the next tab stop
  // of its form as a click elsewhere would, and an active form inside it
  // hands the keyboard on (when hidden).
  void ControlWithdrawn(TD2DControl* Node, bool Hidden);
  // The control whose right click opened the top-level popup (not owned;
  // forgotten with it).
  void SetPopupOpener(TD2DControl* C) { FPopupOpener = C; }
  // Frees Form later, outside the current call chain: through PostRelease
  // when set (the view's deferred release), else on the next frame. Only
  // the form's handle waits, never its address, so a form freed meanwhile
  // is simply not found.
  void ReleaseForm(TD2DForm* Form);
  std::function<void(TD2DFormHandle)> PostRelease;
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
  // Opens Menu at (X, Y) in its parent's coordinates. A submenu opens to
  // the left or upwards when it would pass the desktop's right or bottom
  // edge and there is more room there; a top-level popup is brought to the
  // front and flipped at the edges. Either is kept on screen and shown.
  void PopupAt(int32_t X, int32_t Y, TD2DControl* Menu);
  // Moves Control so it lies on the desktop; the left and top edges win
  // when it is larger than the desktop.
  void KeepOnScreen(TD2DControl* Control);
  // The desktop less the strip of ReservedBottom pixels along its bottom
  // (the status bar's), where windows placed from a file are kept.
  TD2DRect ClientArea() const;
  int32_t ReservedBottom() const { return FReservedBottom; }
  // Keeps the forms that stay in the client area inside the new one.
  void SetReservedBottom(int32_t Pixels);
  // Moves Control wholly into the client area, the left and top edges
  // winning when it is larger. Nothing moves while the desktop has no
  // screen yet or the area is empty, so a saved place is not lost to it.
  void KeepInClientArea(TD2DControl* Control);
  // The view the desktop fills has its size from the window system: until
  // then the desktop's size is a stand-in (a window not laid out gives its
  // device a back buffer of a pixel) and nothing is kept to it. Taken from
  // the device with each back buffer; a desktop without a device has a
  // screen unless its owner says otherwise.
  bool HasScreen() const { return FHasScreen; }
  void SetHasScreen(bool Value) { FHasScreen = Value; }
  // The forms that stay in the client area are kept in the resized one.
  void Resized() override;
  // Closes the open popup chain down to a popup whose parent is the
  // desktop (the desktop menu stays open).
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
  // Removes Form when it is listed; the list is freed when empty.
  void RemoveModalForm(TD2DControl* Form);
  int32_t ModalFormCount() const { return FModalForms ? FModalForms->Count() : 0; }
  // The modal forms that block input: the visible ones (a hidden modal
  // form blocks nothing).
  int32_t BlockingModalCount() const;
  // The menu Alt toggles (a child of the desktop; not owned).
  TD2DControl* DesktopMenu() const { return FDesktopMenu; }
  void SetDesktopMenu(TD2DControl* M) { FDesktopMenu = M; }
  TD2DCaptionBar* CaptionBar() const { return FCaptionBar; }
  // The host's non-client hit test over the caption bar's empty area:
  // HTCAPTION when the host form asks, transparent for the view.
  bool NCHitTest(TMessage& Message, bool AsForm);

  // ---- the desktop menu's placement and slide
  uint8_t MenuCorner = mcTopLeft;
  // 0: pops up in place; 1: slides in and out beside the caption bar.
  uint8_t MenuMode = 0;
  // Seconds a slide takes.
  float SlideTime = 1.0f;
  bool Sliding() const { return FSliding; }
  bool MenuClosing() const { return FMenuClosing; }
  bool SlideStartPending() const { return FSlideStartPending; }
  // The menu's corner position when open, and its hidden position beside
  // the caption bar where slides start and end.
  TD2DPoint MenuPopupPosition() const;
  TD2DPoint MenuSlideStart() const;
  bool AltPressed() const { return FAltPressed; }
  // Screen to view coordinates, for the wheel's screen point (identity
  // without a view).
  std::function<TD2DPoint(TD2DPoint)> ScreenToView;
  // Tells the input object to leave the keyboard alone while a popup, a
  // modal form or a focused text field has it.
  void UpdateKeyboardCapture();
  // Frees the form named by Handle wherever it lies in the desktop's tree
  // (inside another form, a popup or a submenu); answers whether it found
  // it. A handle of a form already freed, of another desktop or of the
  // desktop itself changes nothing. Asked for from a handler while the
  // desktop dispatches input, the free waits for the end of that dispatch
  // (the handler's control is still on the call stack); asked for from a
  // handler during the simulate pass, it waits for the next frame.
  bool FreeForm(TD2DFormHandle Handle);

  // Marks a call chain that runs handlers of the tree: FreeForm defers
  // inside it. The outermost scope with Flush frees what was deferred.
  class TDispatchScope {
   public:
    TDispatchScope(TD2DDesktop* Desktop, bool Flush) : FDesk(Desktop), FFlush(Flush) {
      if (FDesk) ++FDesk->FDispatchDepth;
    }
    ~TDispatchScope();
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;

   private:
    TD2DDesktop* FDesk;
    bool FFlush;
  };

 protected:
  void InsertChild(TD2DComponent* Child) override;
  void RemoveChild(TD2DComponent* Child) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void CreateDeviceObjects() override;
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
  TD2DCaptionBar* FCaptionBar = nullptr;
  bool FSliding = false;
  float FSlideElapsed = 0;
  bool FSlideStartPending = false;
  int32_t FReservedBottom = 0;
  bool FHasScreen = true;
  int32_t FSlideStartX = 0, FSlideStartY = 0;
  // Pixels per second; positive moves the menu left.
  float FSlideSpeed = 0;
  int32_t FSlideEndX = 0, FSlideEndY = 0;
  bool FMenuClosing = false;
  // Handles of forms released without a poster, freed on the next frame.
  std::vector<TD2DFormHandle> FPendingReleases;
  // Handles of forms freed from inside a handler, freed once the dispatch
  // that ran it ends (or on the next frame).
  std::vector<TD2DFormHandle> FDeferredFrees;
  int32_t FDispatchDepth = 0;
  TD2DControl* FPopupOpener = nullptr;
  void FreeDeferredForms();
  void ClosePopupsOf(TD2DControl* Node);
  void MoveFocusPast(TD2DControl* Node, TD2DControl* Form);
  TD2DControl* TopLevelOf(TD2DControl* C) const;
  bool IsFormLike(TD2DControl* C) const;
  void StartSlide(TD2DPoint From, TD2DPoint To, bool Closing);
  void StepSlide(float RealDT);
  void ViewCursor(int16_t Cursor, TD2DControl* Owner);
  void FocusNextTabStop();
};
