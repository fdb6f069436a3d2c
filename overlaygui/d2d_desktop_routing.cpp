// The desktop's routing of the view's mouse and key messages.
#include "overlaygui/d2d_desktop.h"

#include "overlaygui/d2d_form.h"

namespace {

uint8_t MouseShift(uintptr_t keys) {
  uint8_t s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

// Standard cursors of the sizing edges 1..8.
constexpr int16_t SizingCursors[9] = {0, -7, -6, -9, -8, -7, -6, -9, -8};

}  // namespace

TD2DControl* TD2DDesktop::TopLevelOf(TD2DControl* C) const {
  while (C && C->ParentControl() && C->ParentControl() != this) C = C->ParentControl();
  return C && C->ParentControl() == this ? C : nullptr;
}

void TD2DDesktop::ViewCursor(int16_t Cursor, TD2DControl* Owner) {
  FCursorControl = Owner;
  if (OnShowCursor) OnShowCursor(Cursor);
}

void TD2DDesktop::MouseMessage(TMessage& M) {
  TD2DPoint p{LParamX(M.LParam), LParamY(M.LParam)};
  if (M.Msg == WM_MOUSEWHEEL && ScreenToView) p = ScreenToView(p);
  TD2DControl* target = FPressedControl;
  if (!target) {
    // The mouse leaving without a capture has nothing to end.
    if (M.Msg == CM_MOUSELEAVE) return;
    if (!ControlAtPos(p.X, p.Y, target)) {
      ViewCursor(FCursor, this);
      return;
    }
    TD2DControl* form = FormOf(target);
    if (auto* f = dynamic_cast<TD2DForm*>(form); f && (f->FormOptions() & foModal)) ViewCursor(FCursor, this);
    // A hidden modal form blocks nothing: the newest shown one counts.
    if (TD2DControl* newest = NewestBlockingModal())
      if (!form || (form != FActiveForm && form != newest)) return;
  }
  // A form freed from a handler goes when this message is done.
  TDispatchScope scope(this, true);
  // The capture is checked before any modal blocking, so a release or a
  // leave always ends it, even when a modal form opened meanwhile.
  const TD2DPoint c = target->ScreenToClient(p);
  target->FSizingEdge = target->GetSizingEdge(c.X, c.Y);
  if (target->FSizingEdge == 0 || target->FSizingEdge > 8)
    ViewCursor(target->Cursor(), target);
  else
    ViewCursor(SizingCursors[target->FSizingEdge], nullptr);
  if (M.Msg != CM_MOUSELEAVE) FShiftState = MouseShift(M.WParam);

  uint32_t msg = M.Msg;
  if (!(target->ControlOptions() & coDblClicks)) {
    if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
    if (msg == WM_RBUTTONDBLCLK) msg = WM_RBUTTONDOWN;
    if (msg == WM_MBUTTONDBLCLK) msg = WM_MBUTTONDOWN;
  }
  const bool captured = FPressedControl != nullptr;
  switch (msg) {
    case WM_MOUSEMOVE:
      target->MouseMove(FShiftState, c.X, c.Y);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (!captured)
        target->MouseDown(msg == WM_LBUTTONDOWN   ? mbLeft
                          : msg == WM_RBUTTONDOWN ? mbRight
                                                  : mbMiddle,
                          FShiftState, c.X, c.Y);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const uint8_t b = msg == WM_LBUTTONUP ? mbLeft : msg == WM_RBUTTONUP ? mbRight : mbMiddle;
      if (captured && FPressedButton == b) {
        target->MouseUp(b, FShiftState, c.X, c.Y);
        // Every release ends the capture, whatever the control did with it.
        if (FPressedControl == target) FPressedControl = nullptr;
      }
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (!captured) target->DblClick();
      break;
    case WM_MOUSEWHEEL:
      target->MouseWheel(FShiftState, int16_t(uint16_t((M.WParam >> 16) & 0xFFFFu)), c.X, c.Y);
      M.Result = 1;
      break;
    case CM_MOUSELEAVE:
      if (captured) {
        target->MouseUp(FPressedButton, FShiftState, c.X, c.Y);
        // A control that ignored the release (disabled meanwhile) still
        // loses the capture.
        if (FPressedControl == target) FPressedControl = nullptr;
      }
      break;
    default:
      target->DefaultMouseMessage(msg, c.X, c.Y, FShiftState, M.Result);
  }
}

void TD2DDesktop::FocusNextTabStop() {
  TD2DControl* parent = FFocusedControl->ParentControl();
  TFastList* list = parent ? parent->TabList() : nullptr;
  if (!list || list->Count() == 0) return;
  int32_t i = list->IndexOf(FFocusedControl);
  // One round at most: entries that cannot take the focus are passed over.
  for (int32_t n = 0; n < list->Count(); ++n) {
    i = (i + 1) % list->Count();
    TD2DControl* c = list->Get<TD2DControl>(i);
    if (c == FFocusedControl) return;
    if (c->CanFocus() && FocusControl(c)) return;
  }
}

void TD2DDesktop::KeyMessage(TMessage& M) {
  TD2DControl* target = FPopup ? FPopup : FActiveForm;
  if (!target) return;
  TDispatchScope scope(this, true);
  uint16_t key = uint16_t(M.WParam);
  const bool alt = (uint32_t(M.LParam) >> 29) & 1u;
  FShiftState = uint8_t((FShiftState & ~ssAlt) | (alt ? ssAlt : 0));
  // Shift and Ctrl follow their own keys as well as the mouse messages'
  // flags, so that Shift+arrow selects and Ctrl+arrow moves by words while
  // the mouse rests.
  if (key == VK_SHIFT || key == VK_CONTROL) {
    const uint8_t bit = key == VK_SHIFT ? ssShift : ssCtrl;
    if (M.Msg == WM_KEYDOWN || M.Msg == WM_SYSKEYDOWN) FShiftState |= bit;
    if (M.Msg == WM_KEYUP || M.Msg == WM_SYSKEYUP) FShiftState = uint8_t(FShiftState & ~bit);
  }
  switch (M.Msg) {
    case WM_KEYDOWN:
      FAltPressed = false;
      if (key == 9 && FFocusedControl) FocusNextTabStop();
      target->KeyDown(key, FShiftState);
      break;
    case WM_KEYUP:
      target->KeyUp(key, FShiftState);
      break;
    case WM_CHAR: {
      char ch = char(uint8_t(M.WParam & 0xFFu));
      target->KeyPress(ch);
      break;
    }
    case WM_SYSKEYDOWN:
      // Alt followed by any other key is a shortcut, not a menu toggle.
      FAltPressed = key == VK_MENU;
      break;
    case WM_SYSKEYUP:
      // Alt released while a form's own menu has the keyboard goes to that
      // form, which closes its menu; taken to the menu itself it would
      // leave it open and open the desktop menu over it.
      if (key == VK_MENU && FPopup)
        if (TD2DForm* f = TD2DForm::GetParentForm(FPopup)) target = f;
      target->KeyUp(key, FShiftState);
      if (key == VK_MENU && FAltPressed && FDesktopMenu) {
        FAltPressed = false;
        if (FDesktopMenu->Visible()) {
          ClosePopups();
          CloseMenu();
        } else if (BlockingModalCount() == 0) {
          ShowMenu();
        }
      }
      break;
    default:
      break;
  }
}

