#include "overlaygui/d2d_desktop.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/direct3d.h"
#include "engine3d/input/direct_input.h"
#include "overlaygui/d2d_caption_bar.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_menu.h"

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

// ---------------------------------------------------------------- forms and focus

bool TD2DDesktop::IsFormLike(TD2DControl* C) const {
  return C && C->ParentControl() == this && C != FDesktopMenu && !dynamic_cast<TD2DMenu*>(C) &&
         !dynamic_cast<TD2DCaptionBar*>(C);
}

TD2DControl* TD2DDesktop::FormOf(TD2DControl* Control) const {
  if (TD2DForm* f = TD2DForm::GetParentForm(Control)) return f;
  TD2DControl* top = TopLevelOf(Control);
  return IsFormLike(top) ? top : nullptr;
}

bool TD2DDesktop::FocusControl(TD2DControl* Control) {
  if (Control == FFocusedControl) return true;
  // The desktop lies in no form: a press on its empty space keeps the
  // focus where it is.
  if (Control == this) return false;
  if (!Control) {
    TD2DControl* old = FFocusedControl;
    FFocusedControl = nullptr;
    if (old) {
      old->SetFocused(false);
      if (TD2DForm* f = TD2DForm::GetParentForm(old)) f->SetActiveControl(nullptr);
    }
    UpdateKeyboardCapture();
    return true;
  }
  TD2DControl* form = FormOf(Control);
  if (!form) return false;
  if (form == Control) {
    if (form != FActiveForm) {
      SetActiveForm(form);
    } else if (!FFocusedControl && Control->CanFocus() && Control->SetFocused(true)) {
      FFocusedControl = Control;
    }
    UpdateKeyboardCapture();
    return true;
  }
  if (!Control->CanFocus()) return false;
  if (form != FActiveForm) SetActiveForm(form);
  if (Control == FFocusedControl) return true;
  TD2DControl* old = FFocusedControl;
  FFocusedControl = nullptr;
  if (old) old->SetFocused(false);
  if (Control->SetFocused(true)) {
    FFocusedControl = Control;
    if (auto* f = dynamic_cast<TD2DForm*>(form)) f->SetActiveControl(Control);
  } else if (old && old->SetFocused(true)) {
    FFocusedControl = old;
  }
  UpdateKeyboardCapture();
  return FFocusedControl == Control;
}

void TD2DDesktop::SetActiveForm(TD2DControl* Form) {
  if (Form == FActiveForm) return;
  TD2DControl* old = FActiveForm;
  if (old) {
    if (FFocusedControl && old->IsAncestorOf(FFocusedControl)) {
      TD2DControl* f = FFocusedControl;
      FFocusedControl = nullptr;
      f->SetFocused(false);
    }
    old->FControlState &= uint8_t(~csFocused);
  }
  FActiveForm = Form;
  if (auto* f = dynamic_cast<TD2DForm*>(old)) f->SetActive(false);
  if (Form) {
    Form->FControlState |= csFocused;
    auto* f = dynamic_cast<TD2DForm*>(Form);
    if (f) f->SetActive(true);
    if (FActiveForm != Form) return;  // a handler moved on meanwhile
    TD2DControl* remembered = f ? f->ActiveControl() : nullptr;
    if (remembered && remembered->CanFocus())
      FocusControl(remembered);
    else
      Form->FocusFirst();
  }
  UpdateKeyboardCapture();
}

namespace {
// Visible together with every parent up to the root.
bool Shown(const TD2DControl* C) {
  for (; C; C = C->ParentControl())
    if (!C->Visible()) return false;
  return true;
}
}  // namespace

TD2DControl* TD2DDesktop::NewestBlockingModal() const {
  for (int32_t i = ModalFormCount() - 1; i >= 0; --i)
    if (TD2DControl* m = FModalForms->Get<TD2DControl>(i); Shown(m)) return m;
  return nullptr;
}

bool TD2DDesktop::MayTakeActivation(TD2DControl* Form) const {
  if (TD2DControl* m = NewestBlockingModal()) return m->IsAncestorOf(Form) || Form->IsAncestorOf(m);
  // A note or a pop-up arriving while a line is typed must not end the
  // typing: the rest of the sentence would reach the boat as commands.
  return !(FFocusedControl && (FFocusedControl->ControlOptions() & coTextInput));
}

void TD2DDesktop::KeepModalInFront() {
  // A form that did not take the activation is not drawn (and hit) over
  // the modal form that kept it.
  if (TD2DControl* m = NewestBlockingModal()) m->BringToFront();
}

void TD2DDesktop::ActivateTopmostVisibleForm(TD2DControl* Except) {
  TD2DControl* next = nullptr;
  // The newest modal form left keeps the keyboard whatever lies above it.
  for (int32_t i = ModalFormCount() - 1; i >= 0 && !next; --i) {
    TD2DControl* m = FModalForms->Get<TD2DControl>(i);
    if (Shown(m) && !(Except && Except->IsAncestorOf(m))) next = m;
  }
  for (int32_t i = ControlCount() - 1; i >= 0 && !next; --i) {
    TD2DControl* c = GetControl(i);
    if (c != Except && c->Visible() && IsFormLike(c)) next = c;
  }
  SetActiveForm(next);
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
  // Only a form above the subtree can remember a control inside it.
  for (TD2DControl* c = Node->ParentControl(); c && c != this; c = c->ParentControl())
    if (auto* f = dynamic_cast<TD2DForm*>(c); f && inside(f->FActiveControl)) f->FActiveControl = nullptr;
  if (inside(FHoverControl)) FHoverControl = nullptr;
  if (inside(FPressedControl)) FPressedControl = nullptr;
  if (inside(FPopup)) FPopup = nullptr;
  if (inside(FCursorControl)) FCursorControl = nullptr;
  if (inside(FPopupOpener)) FPopupOpener = nullptr;
  if (inside(FActiveForm)) FActiveForm = nullptr;
  if (inside(FDesktopMenu)) {
    FDesktopMenu = nullptr;
    FSliding = FSlideStartPending = FMenuClosing = false;
  }
  if (inside(FCaptionBar)) FCaptionBar = nullptr;
  // The list helpers free the list once it is empty.
  for (int32_t i = ModalFormCount() - 1; i >= 0 && FModalForms; --i)
    if (inside(FModalForms->Get<TD2DControl>(i))) ListDelete(FModalForms, i);
}

void TD2DDesktop::AddModalForm(TD2DControl* Form) {
  ListAdd(FModalForms, Form);
  ClosePopups();
  CloseMenu();
  UpdateKeyboardCapture();
}

void TD2DDesktop::RemoveModalForm(TD2DControl* Form) {
  ListRemove(FModalForms, Form);
  UpdateKeyboardCapture();
}

int32_t TD2DDesktop::BlockingModalCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ModalFormCount(); ++i)
    if (Shown(FModalForms->Get<TD2DControl>(i))) ++n;
  return n;
}

void TD2DDesktop::ReleaseForm(TD2DForm* Form) {
  if (!Form) return;
  if (PostRelease)
    PostRelease(Form->Handle());
  else
    FPendingReleases.push_back(Form->Handle());
}

bool TD2DDesktop::FreeForm(TD2DFormHandle Handle) {
  // Only the live tree is searched, so nothing but a control that is ours
  // now is ever touched; the desktop never names itself.
  TD2DControl* form = FindControl(Handle);
  if (!form) return false;
  if (FDispatchDepth > 0) {
    FDeferredFrees.push_back(Handle);
    return true;
  }
  // Leaving its parent, the form is forgotten wherever the desktop holds
  // it, and the forms above it forget it as their active control.
  delete form;
  return true;
}

void TD2DDesktop::FreeDeferredForms() {
  // By handle again: a form freed twice, or with its parent, is not found.
  while (!FDeferredFrees.empty()) {
    std::vector<TD2DFormHandle> frees;
    frees.swap(FDeferredFrees);
    for (TD2DFormHandle f : frees) FreeForm(f);
  }
}

TD2DDesktop::TDispatchScope::~TDispatchScope() {
  if (!FDesk) return;
  if (--FDesk->FDispatchDepth == 0 && FFlush) FDesk->FreeDeferredForms();
}

// ---------------------------------------------------------------- hidden and disabled controls

void TD2DDesktop::ClosePopupsOf(TD2DControl* Node) {
  // A popup that lies inside Node, or the top-level popup a control inside
  // it opened: an invisible menu must not keep the keyboard. A popup that
  // is Node itself is being closed by its own menu code.
  for (int32_t guard = 0; FPopup && guard < 64; ++guard) {
    TD2DControl* p = FPopup;
    const bool inside = p != Node && Node->IsAncestorOf(p);
    const bool opened = FPopupOpener && Node->IsAncestorOf(FPopupOpener);
    if (!inside && !opened) break;
    FPopup = nullptr;
    p->CloseMenu();
    if (FPopup == p) FPopup = nullptr;
    if (!FPopup) FPopupOpener = nullptr;
  }
}

void TD2DDesktop::MoveFocusPast(TD2DControl* Node, TD2DControl* Form) {
  // The next tab stop after Node among its siblings, as Tab would move,
  // else after its parent among the parent's, up to the form.
  for (TD2DControl* anchor = Node; anchor && anchor != Form; anchor = anchor->ParentControl()) {
    TD2DControl* parent = anchor->ParentControl();
    TFastList* list = parent ? parent->TabList() : nullptr;
    if (!list || list->Count() == 0) continue;
    const int32_t at = list->IndexOf(anchor);
    for (int32_t n = 1; n <= list->Count(); ++n) {
      TD2DControl* c = list->Get<TD2DControl>(((at < 0 ? -1 : at) + n) % list->Count());
      if (!Node->IsAncestorOf(c) && c->CanFocus() && FocusControl(c)) return;
    }
  }
  // No other stop: the form itself keeps the keyboard.
  FocusControl(nullptr);
  if (Form != FActiveForm) return;
  if (!FocusControl(Form) || FFocusedControl != Form)
    for (TD2DControl* c = Form; c && c != this; c = c->ParentControl()) c->FControlState |= csFocused;
}

void TD2DDesktop::ControlWithdrawn(TD2DControl* Node, bool Hidden) {
  if (!Node || Node == this) return;
  // A menu hidden closes its own chain.
  if (Hidden && !dynamic_cast<TD2DMenu*>(Node)) ClosePopupsOf(Node);
  if (FFocusedControl && Node->IsAncestorOf(FFocusedControl)) {
    TD2DControl* form = FormOf(FFocusedControl);
    // A form withdrawn whole hands the activation on below instead.
    if (form && form != Node && !Node->IsAncestorOf(form)) MoveFocusPast(Node, form);
  }
  if (Hidden && FActiveForm && Node->IsAncestorOf(FActiveForm)) {
    TD2DControl* outer = Node->ParentControl() && Node->ParentControl() != this ? FormOf(Node->ParentControl())
                                                                                : nullptr;
    if (outer && Shown(outer) && !Node->IsAncestorOf(outer))
      SetActiveForm(outer);
    else
      ActivateTopmostVisibleForm(Node);
  }
  UpdateKeyboardCapture();
}

void TD2DDesktop::UpdateKeyboardCapture() {
  if (TDirectInput* di = DirectInput())
    di->KeyboardCaptured = FPopup != nullptr || BlockingModalCount() > 0 ||
                           (FFocusedControl && (FFocusedControl->ControlOptions() & coTextInput));
}

void TD2DDesktop::Render(int32_t X, int32_t Y) {
  if (!Visible()) return;
  RenderChildren(X, Y);
  if (TDirect3D* d3d = Direct3D())
    d3d->SetViewportRect(0, 0, int32_t(d3d->BackBufferWidth()), int32_t(d3d->BackBufferHeight()));
}

// ---------------------------------------------------------------- tree

void TD2DDesktop::InsertChild(TD2DComponent* Child) {
  TD2DControl::InsertChild(Child);
  auto* c = dynamic_cast<TD2DControl*>(Child);
  if (auto* bar = dynamic_cast<TD2DCaptionBar*>(c)) {
    FCaptionBar = bar;
    return;
  }
  if (!IsFormLike(c)) return;
  // A hidden form does not take the keyboard; neither does one arriving
  // under a modal form or over a text field being typed in.
  if (c->Visible() && MayTakeActivation(c)) {
    SetActiveForm(c);
    return;
  }
  if (c->Visible()) KeepModalInFront();
  if (!FActiveForm) ActivateTopmostVisibleForm(c);
}

void TD2DDesktop::RemoveChild(TD2DComponent* Child) {
  if (Child == FActiveForm) {
    auto* form = static_cast<TD2DControl*>(Child);
    // A form leaving from its destructor is forgotten, not told that it
    // lost the activation: its override would reach controls it freed.
    if (Child->HasState(dsDestroying)) ForgetSubtree(form);
    ActivateTopmostVisibleForm(form);
  }
  if (Child == FCaptionBar) FCaptionBar = nullptr;
  TD2DControl::RemoveChild(Child);
}

void TD2DDesktop::CreateDeviceObjects() {
  TD2DControl::CreateDeviceObjects();
  if (TDirect3D* d3d = Direct3D()) {
    FHasScreen = d3d->ViewHasItsSize();
    SetBounds(0, 0, int32_t(d3d->BackBufferWidth()), int32_t(d3d->BackBufferHeight()));
  }
  if (FDesktopMenu) {
    const TD2DPoint p = MenuPopupPosition();
    FDesktopMenu->SetBounds(p.X, p.Y, FDesktopMenu->Width(), FDesktopMenu->Height());
  }
}

void TD2DDesktop::Simulate(const TSimInfo& SimInfo) {
  TD2DControl::Simulate(SimInfo);
  UpdateKeyboardCapture();
  if (FCaptionBar) FCaptionBar->SetVisible(true);
  if (FDesktopMenu) StepSlide(float(SimInfo.RealDT));
  // Forms released with no view to post to go now, outside any handler.
  if (!FPendingReleases.empty()) {
    std::vector<TD2DFormHandle> pending;
    pending.swap(FPendingReleases);
    for (TD2DFormHandle f : pending) FreeForm(f);
  }
  // Frees asked for from handlers of the last simulate pass.
  if (FDispatchDepth == 0) FreeDeferredForms();
}

// ---------------------------------------------------------------- popups

void TD2DDesktop::ClosePopups() {
  // Each submenu's close makes its parent menu the popup again; the chain
  // ends at a popup that lies on the desktop itself.
  for (int32_t guard = 0; FPopup && FPopup->Parent() != this && guard < 64; ++guard) {
    TD2DControl* p = FPopup;
    FPopup = nullptr;
    p->CloseMenu();
  }
  UpdateKeyboardCapture();
}

void TD2DDesktop::PopupAt(int32_t X, int32_t Y, TD2DControl* Menu) {
  FPopup = Menu;
  UpdateKeyboardCapture();
  if (!Menu) return;
  const int32_t mw = Menu->Width(), mh = Menu->Height();
  if (auto* p = dynamic_cast<TD2DMenu*>(Menu->ParentControl())) {
    const TD2DPoint s = p->ClientToScreen({X, Y});
    TD2DPoint a{p->Left(), p->Top()};
    if (dynamic_cast<TD2DMenu*>(p->ParentControl())) p->GetScreenOrigin(a);
    int32_t left = X, top = Y;
    if (s.X + mw > FWidth && !p->Horizontal && FWidth - (a.X + p->Width()) < a.X) left = p->Margins().Left - mw;
    if (s.Y + mh > FHeight) {
      const int32_t row = p->Horizontal ? 0 : p->RowTop(p->Selected());
      const int32_t b = row + a.Y;
      const TD2DRect m = p->Margins();
      if (FHeight - b < p->ItemHeight() + b + m.Top + m.Bottom)
        top = p->Horizontal ? -mh : m.Top + m.Bottom + row + p->ItemHeight() - mh;
    }
    Menu->SetBounds(left, top, mw, mh);
  } else {
    Menu->BringToFront();
    const int32_t l = X + mw > FWidth ? X - mw : X;
    const int32_t t = Y + mh <= FHeight ? Y : Y - mh;
    Menu->SetBounds(l, t, mw, mh);
  }
  KeepOnScreen(Menu);
  Menu->SetVisible(true);
}

namespace {

// Moves Control (by its screen place) into Area; the left and top edges win.
void KeepInside(TD2DControl* Control, const TD2DRect& Area) {
  if (!Control) return;
  TD2DPoint p;
  Control->GetScreenOrigin(p);
  int32_t dx = 0, dy = 0;
  if (p.X + Control->Width() > Area.Right) dx = Area.Right - (p.X + Control->Width());
  if (p.X + dx < Area.Left) dx = Area.Left - p.X;
  if (p.Y + Control->Height() > Area.Bottom) dy = Area.Bottom - (p.Y + Control->Height());
  if (p.Y + dy < Area.Top) dy = Area.Top - p.Y;
  if (dx || dy) Control->SetBounds(Control->Left() + dx, Control->Top() + dy, Control->Width(), Control->Height());
}

}  // namespace

void TD2DDesktop::KeepOnScreen(TD2DControl* Control) { KeepInside(Control, {0, 0, FWidth, FHeight}); }

TD2DRect TD2DDesktop::ClientArea() const { return {0, 0, FWidth, std::max(0, FHeight - FReservedBottom)}; }

void TD2DDesktop::SetReservedBottom(int32_t Pixels) {
  FReservedBottom = std::max(0, Pixels);
  Resized();
}

void TD2DDesktop::KeepInClientArea(TD2DControl* Control) {
  // Keeping to a stand-in size would send every window to the corner for
  // good.
  if (!FHasScreen) return;
  const TD2DRect area = ClientArea();
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  KeepInside(Control, area);
}

void TD2DDesktop::Resized() {
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* f = dynamic_cast<TD2DForm*>(GetControl(i)); f && f->StaysInClientArea) KeepInClientArea(f);
}

// ---------------------------------------------------------------- the desktop menu

TD2DPoint TD2DDesktop::MenuPopupPosition() const {
  if (!FDesktopMenu) return {};
  const int32_t cbw = FCaptionBar ? FCaptionBar->Width() : 0;
  const int32_t mw = FDesktopMenu->Width(), mh = FDesktopMenu->Height();
  switch (MenuCorner) {
    case mcBottomLeft: return {cbw, FHeight - mh};
    case mcBottomRight: return {FWidth - cbw - mw, FHeight - mh};
    case mcTopRight: return {FWidth - cbw - mw, 0};
    default: return {cbw, 0};
  }
}

TD2DPoint TD2DDesktop::MenuSlideStart() const {
  if (!FDesktopMenu) return {};
  const int32_t cbw = FCaptionBar ? FCaptionBar->Width() : 0;
  const int32_t mw = FDesktopMenu->Width(), mh = FDesktopMenu->Height();
  switch (MenuCorner) {
    case mcBottomLeft: return {cbw - mw, FHeight - mh};
    case mcBottomRight: return {FWidth - cbw, FHeight - mh};
    case mcTopRight: return {FWidth - cbw, 0};
    default: return {cbw - mw, 0};
  }
}

void TD2DDesktop::StartSlide(TD2DPoint From, TD2DPoint To, bool Closing) {
  FSlideStartX = From.X;
  FSlideStartY = From.Y;
  FSlideEndX = To.X;
  FSlideEndY = To.Y;
  FSlideStartPending = true;
  FSlideSpeed = SlideTime > 0 ? float(FSlideStartX - FSlideEndX) / SlideTime : 0;
  FMenuClosing = Closing;
  // The menu slides out from under the caption bar.
  if (FCaptionBar) FCaptionBar->BringToFront();
}

void TD2DDesktop::ShowMenu() {
  if (!FDesktopMenu) return;
  if (FCaptionBar) FCaptionBar->MenuOpened();
  if (MenuMode == 0) {
    const TD2DPoint p = MenuPopupPosition();
    PopupAt(p.X, p.Y, FDesktopMenu);
    return;
  }
  const TD2DPoint start = MenuSlideStart();
  PopupAt(start.X, start.Y, FDesktopMenu);
  FDesktopMenu->SetBounds(start.X, start.Y, FDesktopMenu->Width(), FDesktopMenu->Height());
  StartSlide(start, MenuPopupPosition(), false);
}

void TD2DDesktop::CloseMenu() {
  ClosePopups();
  if (FDesktopMenu) {
    auto* menu = dynamic_cast<TD2DMenu*>(FDesktopMenu);
    if (MenuMode == 0) {
      if (menu)
        menu->HideMenu();
      else
        FDesktopMenu->SetVisible(false);
      // Without a slide-out the bar returns to its normal look at once.
      if (FCaptionBar) FCaptionBar->MenuClosed();
    } else if (FDesktopMenu->Visible() && !FMenuClosing) {
      if (menu && menu->Submenu()) menu->Submenu()->HideMenu();
      StartSlide({FDesktopMenu->Left(), FDesktopMenu->Top()}, MenuSlideStart(), true);
    }
  }
  FPopup = nullptr;
  UpdateKeyboardCapture();
}

void TD2DDesktop::StepSlide(float RealDT) {
  if (FSlideStartPending) {
    FSlideStartPending = false;
    FSliding = true;
    FSlideElapsed = 0;
  }
  if (!FSliding || MenuMode != 1) return;
  // The position is set before the time advances, so the first frame of a
  // slide shows where it starts.
  FDesktopMenu->SetBounds(FSlideStartX - int32_t(std::lround(FSlideElapsed * FSlideSpeed)), FSlideStartY,
                          FDesktopMenu->Width(), FDesktopMenu->Height());
  FSlideElapsed += RealDT;
  if (FSlideElapsed < SlideTime) return;
  FDesktopMenu->SetBounds(FSlideEndX, FSlideEndY, FDesktopMenu->Width(), FDesktopMenu->Height());
  FSliding = false;
  if (FMenuClosing) {
    if (auto* menu = dynamic_cast<TD2DMenu*>(FDesktopMenu))
      menu->HideMenu();
    else
      FDesktopMenu->SetVisible(false);
    FMenuClosing = false;
    if (FCaptionBar) {
      FCaptionBar->MenuClosed();
      if (FCaptionBar->MenuButton) FCaptionBar->MenuButton->SetDown(FDesktopMenu->Visible());
    }
  }
}

// ---------------------------------------------------------------- caption bar

bool TD2DDesktop::NCHitTest(TMessage& Message, bool AsForm) {
  if (!FCaptionBar || !FCaptionBar->Visible()) return false;
  TD2DPoint p{LParamX(Message.LParam), LParamY(Message.LParam)};
  if (ScreenToView) p = ScreenToView(p);
  if (p.X < 0 || p.Y < 0 || p.X >= FWidth || p.Y >= FHeight) return false;
  if (!FCaptionBar->IsCaptionArea(FCaptionBar->ScreenToClient(p))) return false;
  Message.Result = AsForm ? HTCAPTION : -1;
  return true;
}
