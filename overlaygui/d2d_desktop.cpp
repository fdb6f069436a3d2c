#include "overlaygui/d2d_desktop.h"

#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"

KV_IMPLEMENT_CLASS(TD2DDesktop, TD2DControl)

TD2DDesktop::TD2DDesktop(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FDesktop = this;
  FControlOptions = coHitTest;
}

TD2DDesktop::~TD2DDesktop() {
  DestroyTree();
  delete FModalForms;
  FModalForms = nullptr;
  FDesktop = nullptr;
}

bool TD2DDesktop::FocusControl(TD2DControl* Control) {
  if (Control == FFocusedControl) return true;
  if (Control && Control != this && !Control->CanFocus()) return false;
  TD2DControl* old = FFocusedControl;
  FFocusedControl = nullptr;
  if (old) old->SetFocused(false);
  if (Control && Control != this) {
    if (!Control->SetFocused(true)) return false;
    FFocusedControl = Control;
  }
  UpdateKeyboardCapture();
  return true;
}

void TD2DDesktop::ForgetSubtree(TD2DControl* Node) {
  if (!Node) return;
  auto inside = [Node](TD2DControl* C) { return C && Node->IsAncestorOf(C); };
  if (inside(FFocusedControl)) {
    TD2DControl* f = FFocusedControl;
    FFocusedControl = nullptr;
    // Clear the focus chain above the subtree too, so keys stop there.
    for (TD2DControl* c = f->ParentControl(); c && c != this; c = c->ParentControl())
      c->FControlState &= uint8_t(~csFocused);
  }
  if (inside(FHoverControl)) FHoverControl = nullptr;
  if (inside(FPressedControl)) FPressedControl = nullptr;
  if (inside(FPopup)) FPopup = nullptr;
  if (inside(FCursorControl)) FCursorControl = nullptr;
  if (inside(FActiveForm)) FActiveForm = nullptr;
  if (inside(FDesktopMenu)) FDesktopMenu = nullptr;
  if (FModalForms)
    for (int32_t i = FModalForms->Count() - 1; i >= 0; --i)
      if (inside(FModalForms->Get<TD2DControl>(i))) ListDelete(FModalForms, i);
}

void TD2DDesktop::ClosePopups() {
  TD2DControl* p = FPopup;
  FPopup = nullptr;
  if (p) p->CloseMenu();
  UpdateKeyboardCapture();
}

void TD2DDesktop::UpdateKeyboardCapture() {
  if (TDirectInput* di = DirectInput())
    di->KeyboardCaptured = FPopup != nullptr || ModalFormCount() > 0 ||
                           (FFocusedControl && (FFocusedControl->ControlOptions() & coTextInput));
}

void TD2DDesktop::Render(int32_t X, int32_t Y) {
  if (!Visible()) return;
  RenderChildren(X, Y);
  if (TDirect3D* d3d = Direct3D())
    d3d->SetViewportRect(0, 0, int32_t(d3d->BackBufferWidth()), int32_t(d3d->BackBufferHeight()));
}

void TD2DDesktop::Simulate(const TSimInfo& SimInfo) {
  TD2DControl::Simulate(SimInfo);
  UpdateKeyboardCapture();
}

void TD2DDesktop::PopupAt(int32_t X, int32_t Y, TD2DControl* Menu) {
  FPopup = Menu;
  UpdateKeyboardCapture();
  if (!Menu) return;
  Menu->BringToFront();
  const int32_t l = X + Menu->Width() > FWidth ? X - Menu->Width() : X;
  const int32_t t = Y + Menu->Height() <= FHeight ? Y : Y - Menu->Height();
  Menu->SetBounds(l, t, Menu->Width(), Menu->Height());
  KeepOnScreen(Menu);
  Menu->SetVisible(true);
}

void TD2DDesktop::KeepOnScreen(TD2DControl* Control) {
  if (!Control) return;
  TD2DPoint p;
  Control->GetScreenOrigin(p);
  int32_t dx = 0, dy = 0;
  if (p.X + Control->Width() > FWidth) dx = FWidth - (p.X + Control->Width());
  if (p.X + dx < 0) dx = -p.X;
  if (p.Y + Control->Height() > FHeight) dy = FHeight - (p.Y + Control->Height());
  if (p.Y + dy < 0) dy = -p.Y;
  if (dx || dy) Control->SetBounds(Control->Left() + dx, Control->Top() + dy, Control->Width(), Control->Height());
}
