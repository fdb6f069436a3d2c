/*
 * Carries an overlay node from construction through layout, drawing and input. Changes to bounds,
 * colours or margins set csInvalid, and the next Render that gets a viewport rebuilds the vertices
 * before painting. FControls is kept in drawing order, so drawing walks it forwards and hit
 * testing walks it backwards. Mouse handlers record press, hover and focus in the shared desktop,
 * while keys follow the csFocused bits from parent to child. InsertChild and RemoveChild hand the
 * desktop pointer to a whole subtree or take it away.
 */
#include "overlaygui/d2d_control.h"

#include <atomic>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_desktop.h"

KV_IMPLEMENT_CLASS(TD2DControl, TD2DComponent)

namespace {
// 64 bits never wrap in a process's life; 0 stays free to name no control.
TD2DFormHandle NextControlHandle() {
  // Relaxed order is enough: handles need to be distinct, and no other data is published through
  // the counter.
  static std::atomic<TD2DFormHandle> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

TD2DControl::TD2DControl(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DComponent(Direct3D, DirectInput, DirectSound), FHandle(NextControlHandle()) {
  // Without a device FFont stays null, so code calling Font() has to allow for that.
  if (Direct3D) FFont = Direct3D->FontManager().GetFont("");
  FControlState |= csInvalid;
}

TD2DControl::~TD2DControl() {
  // Comes before the lists are deleted, because RemoveChild edits both FTabList and FControls.
  DestroyTree();
  FFont.reset();
  delete FTabList;
  FTabList = nullptr;
  delete FControls;
  FControls = nullptr;
}

// Index 0 is the rearmost child; an index out of range, or a control with no list yet, gives null.
TD2DControl* TD2DControl::GetControl(int32_t I) const {
  if (!FControls || I < 0 || I >= FControls->Count()) return nullptr;
  return FControls->Get<TD2DControl>(I);
}

// Null for a root and also for a parent that is a component but not a control.
TD2DControl* TD2DControl::ParentControl() const { return dynamic_cast<TD2DControl*>(Parent()); }

// Depth first: a child is compared before its own descendants are searched.
TD2DControl* TD2DControl::FindControl(TD2DFormHandle Handle) const {
  if (Handle == 0) return nullptr;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TD2DControl* c = GetControl(i);
    if (c->FHandle == Handle) return c;
    if (TD2DControl* found = c->FindControl(Handle)) return found;
  }
  return nullptr;
}

// Searches the desktop on each call, so the menu must sit somewhere below the same desktop to be
// found.
TD2DControl* TD2DControl::PopupMenu() const {
  return FDesktop ? FDesktop->FindControl(FPopupMenu) : nullptr;
}

// ---- drawing

void TD2DControl::RenderChildren(int32_t X, int32_t Y) {
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TD2DControl* c = GetControl(i);
    // X and Y are this control's screen origin: a child with FLeft 10 under an origin of 100 is
    // rendered at 110.
    c->Render(X + c->FLeft, Y + c->FTop);
  }
}

void TD2DControl::Render(int32_t X, int32_t Y) {
  // Hiding a control skips its whole subtree, whatever the children's own flags say.
  if (!FVisible) return;
  if (FControlOptions & coRenderChildrenFirst) RenderChildren(X, Y);
  TDirect3D* d3d = Direct3D();
  // If the viewport is refused, csInvalid stays set and the rebuild waits for a later Render. The
  // children are still visited, since they may lie outside this rectangle.
  if (d3d && d3d->SetViewportRect(X, Y, FWidth, FHeight)) {
    if (FControlState & csInvalid) {
      UpdateVertices(X, Y);
      // Cleared before Paint, so an Invalidate made by Paint or OnPaint survives until the next
      // frame.
      FControlState &= uint8_t(~csInvalid);
    }
    Paint(X, Y);
    if (OnPaint) OnPaint(this, X, Y);
  }
  if (!(FControlOptions & coRenderChildrenFirst)) RenderChildren(X, Y);
}

void TD2DControl::Paint(int32_t, int32_t) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FVertices);
}

// The vertices hold screen coordinates, which is why a move has to invalidate them as much as a
// resize does.
void TD2DControl::UpdateVertices(int32_t X, int32_t Y) {
  KvD2DUtils::BuildQuadVertices(FVertices, float(X), float(Y), float(FWidth), float(FHeight), FColor1);
  // Corner colours: 1 bottom-left, 2 bottom-right, 3 top-left, 4 top-right.
  for (TD2DVertex& v : FVertices) {
    // The quad is shifted by half a pixel: X 20 and width 10 give x values of 19.5 and 29.5, and
    // only the second is greater than 20.
    const bool right = v.x > float(X);
    const bool bottom = v.y > float(Y);
    v.color = bottom ? (right ? FColor2 : FColor1) : (right ? FColor4 : FColor3);
  }
}

void TD2DControl::DrawFrame(const TD2DRect& R, int32_t Thickness, uint32_t Color) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  TD2DPoint o;
  // R is in client coordinates while the vertices are in screen coordinates, so the origin is
  // added to all four edges.
  GetScreenOrigin(o);
  TD2DVertex v[10];
  KvD2DUtils::BuildFrameVertices(v, float(R.Left + o.X), float(R.Top + o.Y), float(R.Right + o.X),
                                 float(R.Bottom + o.Y), float(Thickness), Color);
  // The spare block is the untextured frame block, never the block the 2D
  // pass restores at its end.
  const uint32_t spare = d3d->InternalBlock(TD3DInternalBlock::UntexturedFrameBlock);
  // Must precede the untextured block, or the capture would record that block's states instead of
  // the caller's.
  d3d->CaptureStateBlock(spare);
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 8, v);
  d3d->ApplyStateBlock(spare);
}

// ---- bounds

void TD2DControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Runs before the clamp, so an override may receive a negative size, and a negative size it
  // returns still becomes 0.
  ConstrainBounds(ALeft, ATop, AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  const bool sized = AWidth != FWidth || AHeight != FHeight;
  if (ALeft == FLeft && ATop == FTop) {
    if (!sized) return;
    FWidth = AWidth;
    FHeight = AHeight;
    DoResized();
    return;
  }
  FLeft = ALeft;
  FTop = ATop;
  // On a combined move and resize, Moved and OnMove run while FWidth and FHeight still hold the
  // old size.
  DoMoved();
  if (sized) {
    FWidth = AWidth;
    FHeight = AHeight;
    DoResized();
  }
}

// The children keep their relative positions but shift on screen, so the whole subtree is notified
// and invalidated.
void TD2DControl::DoMoved() {
  Moved();
  if (OnMove) OnMove(this);
  for (int32_t i = ControlCount() - 1; i >= 0; --i) GetControl(i)->DoMoved();
  Invalidate();
}

// Not passed to the children: their positions hang on the top-left corner, which a resize alone
// leaves in place.
void TD2DControl::DoResized() {
  Resized();
  if (OnResize) OnResize(this);
  Invalidate();
}

// ---- appearance

void TD2DControl::SetColor(uint32_t C) {
  FColor1 = FColor2 = FColor3 = FColor4 = C;
  Invalidate();
}
void TD2DControl::SetColor1(uint32_t C) { FColor1 = C, Invalidate(); }
void TD2DControl::SetColor2(uint32_t C) { FColor2 = C, Invalidate(); }
void TD2DControl::SetColor3(uint32_t C) { FColor3 = C, Invalidate(); }
void TD2DControl::SetColor4(uint32_t C) { FColor4 = C, Invalidate(); }

void TD2DControl::SetMarginLeft(int32_t V) {
  // The comma keeps Invalidate under the condition, so an unchanged margin triggers no rebuild.
  if (V != FMarginLeft) FMarginLeft = V, Invalidate();
}
void TD2DControl::SetMarginTop(int32_t V) {
  if (V != FMarginTop) FMarginTop = V, Invalidate();
}
void TD2DControl::SetMarginRight(int32_t V) {
  if (V != FMarginRight) FMarginRight = V, Invalidate();
}
void TD2DControl::SetMarginBottom(int32_t V) {
  if (V != FMarginBottom) FMarginBottom = V, Invalidate();
}
// The rectangle carries four separate distances here, not a position and extent.
void TD2DControl::SetMargins(const TD2DRect& R) {
  if (R == Margins()) return;
  FMarginLeft = R.Left, FMarginTop = R.Top, FMarginRight = R.Right, FMarginBottom = R.Bottom;
  Invalidate();
}

// Keeps the bare pointer, and the destructor does not delete it; the border must stay alive while
// it is set.
void TD2DControl::SetBorder(TCtrlBorder* B) {
  FBorder = B;
  Invalidate();
}

void TD2DControl::SetCursor(int16_t C) {
  if (C == FCursor) return;
  FCursor = C;
  // Reported at once if this control currently supplies the cursor; otherwise the new value is
  // just stored.
  if (FDesktop && FDesktop->CursorControl() == this && FDesktop->OnShowCursor) FDesktop->OnShowCursor(C);
}

void TD2DControl::SetFontName(const std::string& Name) {
  if (Name == FFontName) return;
  if (TDirect3D* d3d = Direct3D()) FFont = d3d->FontManager().GetFont(Name);
  FFontName = Name;
  // Called after font and name are both stored, so an override can measure with the new font.
  FontChanged();
  Invalidate();
}

// ---- state

void TD2DControl::SetVisible(bool V) {
  if (V == FVisible) return;
  // Set before the desktop is told, so CanFocus already fails for this control when a new focus is
  // sought. No vertex changes, hence no Invalidate.
  FVisible = V;
  if (!V && FDesktop && FDesktop != this) FDesktop->ControlWithdrawn(this, true);
}

void TD2DControl::SetEnabled(bool V) {
  if (V == FEnabled) return;
  FEnabled = V;
  Invalidate();
  // A disabled control keeps a mouse capture until the button comes up.
  if (!V && FDesktop && FDesktop != this) FDesktop->ControlWithdrawn(this, false);
}

// Tests this control's own flags alone; the state of its ancestors is not looked at.
bool TD2DControl::CanFocus() { return (FControlOptions & coFocusable) && FVisible && FEnabled; }

// Clearing also walks up through the ancestors, so when focus moves between siblings the old chain
// must be cleared before the new one is set, or the shared parents lose their bit. OnFocusChanged
// fires for this control alone, not for the ancestors.
bool TD2DControl::SetFocused(bool Value) {
  if (Value && !CanFocus()) return false;
  for (TD2DControl* c = this; c && c != FDesktop; c = c->ParentControl()) {
    if (Value)
      c->FControlState |= csFocused;
    else
      c->FControlState &= uint8_t(~csFocused);
  }
  if (OnFocusChanged) OnFocusChanged(this);
  return true;
}

void TD2DControl::SetTabStop(bool B) {
  if (B == FTabStop) return;
  FTabStop = B;
  // Without a parent only the flag changes; InsertChild reads it later. Tab order is the order in
  // which stops were added, not the child order.
  if (TD2DControl* p = ParentControl()) {
    if (B)
      ListAdd(p->FTabList, this);
    else
      ListRemove(p->FTabList, this);
  }
}

int32_t TD2DControl::TabIndex() const {
  TD2DControl* p = ParentControl();
  if (!p || !p->FTabList) return -1;
  return p->FTabList->IndexOf(this);
}

void TD2DControl::SetDesktop(TD2DDesktop* D) {
  if (FDesktop && FDesktop != D) {
    if (FDesktop->HoverControl() == this) {
      // Sent while FDesktop is still set, so an OnMouseLeave handler can still reach the old
      // desktop.
      MouseLeave();
      FDesktop->SetHoverControl(nullptr);
    }
    // A control leaving the desktop is forgotten wherever the desktop
    // holds it, so no later message reaches freed memory.
    FDesktop->ForgetSubtree(this);
  }
  FDesktop = D;
  for (int32_t i = ControlCount() - 1; i >= 0; --i) GetControl(i)->SetDesktop(D);
}

// ---- tree

void TD2DControl::InsertChild(TD2DComponent* Child) {
  // A child that is not a control skips the lists kept here and goes to the base class alone.
  auto* c = dynamic_cast<TD2DControl*>(Child);
  if (c) {
    ListAdd(FControls, c);
    c->SetDesktop(FDesktop);
  }
  TD2DComponent::InsertChild(Child);
  if (c && c->FTabStop) ListAdd(FTabList, c);
}

void TD2DControl::RemoveChild(TD2DComponent* Child) {
  if (auto* c = dynamic_cast<TD2DControl*>(Child)) {
    ListRemove(FTabList, c);
    // Done while c is still linked to its parent, so a focus inside c can be cleared up through
    // the ancestors as well.
    c->SetDesktop(nullptr);
    ListRemove(FControls, c);
  }
  TD2DComponent::RemoveChild(Child);
}

// The recursion reaches the root first, and each level then adds its own offset: 100 for a form
// and 40 for its child give 140.
void TD2DControl::GetScreenOrigin(TD2DPoint& P) {
  P = {0, 0};
  if (TD2DControl* p = ParentControl()) p->GetScreenOrigin(P);
  P.X += FLeft;
  P.Y += FTop;
}

TD2DPoint TD2DControl::ClientToScreen(TD2DPoint P) {
  TD2DPoint o;
  GetScreenOrigin(o);
  return {P.X + o.X, P.Y + o.Y};
}

TD2DPoint TD2DControl::ScreenToClient(TD2DPoint P) {
  TD2DPoint o;
  GetScreenOrigin(o);
  return {P.X - o.X, P.Y - o.Y};
}

// Raises every ancestor within its own parent too, so the whole branch comes forward. The last
// index is drawn last and hit first; FTabList is untouched, so tab order stays.
void TD2DControl::BringToFront() {
  for (TD2DControl* c = this; c; c = c->ParentControl()) {
    TD2DControl* p = c->ParentControl();
    if (!p || !p->FControls) break;
    const int32_t i = p->FControls->IndexOf(c);
    if (i >= 0) p->FControls->Move(i, p->FControls->Count() - 1);
  }
}

// Right and bottom edges are exclusive: width 50 accepts X from 0 to 49, and width 0 accepts
// nothing.
bool TD2DControl::HitTest(int32_t X, int32_t Y) { return X >= 0 && X < FWidth && Y >= 0 && Y < FHeight; }

bool TD2DControl::ControlAtPos(int32_t X, int32_t Y, TD2DControl*& Found) {
  // Lacking coHitTest lets the mouse through the entire subtree, not just this control.
  if (!FVisible || !(FControlOptions & coHitTest)) return false;
  auto children = [&] {
    for (int32_t i = ControlCount() - 1; i >= 0; --i) {
      TD2DControl* c = GetControl(i);
      if (c->ControlAtPos(X - c->FLeft, Y - c->FTop, Found)) return true;
    }
    return false;
  };
  // With coChildrenFirst a child may be hit outside this rectangle, as a submenu beside its menu
  // needs.
  if (FControlOptions & coChildrenFirst) {
    if (children()) return true;
    if (!HitTest(X, Y)) return false;
    Found = this;
    return true;
  }
  if (!HitTest(X, Y)) return false;
  // This control is the fallback; a child that is hit overwrites Found, and the result is true
  // either way.
  Found = this;
  children();
  return true;
}

bool TD2DControl::FindFocusedChild(TD2DControl*& Found) const {
  for (int32_t i = ControlCount() - 1; i >= 0; --i)
    if (GetControl(i)->Focused()) {
      Found = GetControl(i);
      return true;
    }
  return false;
}

// Follows the first tab stop down level by level and focuses the control that has no tab stops of
// its own.
void TD2DControl::FocusFirst() {
  if (!FTabList || FTabList->Count() == 0) {
    if (FDesktop) FDesktop->FocusControl(this);
    return;
  }
  FTabList->Get<TD2DControl>(0)->FocusFirst();
}

// Uses the grab point left by the last MouseDown, whereas BeginSize takes its own. Each clears the
// other's flag, so a MouseMove does not drag and size at once.
void TD2DControl::BeginDrag() {
  FControlState |= csDragging;
  FControlState &= uint8_t(~csSizing);
}

void TD2DControl::BeginSize(int32_t X, int32_t Y, uint8_t Edges) {
  FDownX = X;
  FDownY = Y;
  FSizingEdges = Edges;
  FControlState |= csSizing;
  FControlState &= uint8_t(~csDragging);
}

// ---- input

void TD2DControl::KeyDown(uint16_t& Key, uint8_t Shift) {
  // The handler runs before the lookup, so setting Key to 0 stops the key here, and a focus change
  // made by the handler redirects it. KeyPress and KeyUp work the same way.
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  TD2DControl* f = nullptr;
  if (Key != 0 && FindFocusedChild(f)) f->KeyDown(Key, Shift);
}

void TD2DControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
  TD2DControl* f = nullptr;
  if (Key != 0 && FindFocusedChild(f)) f->KeyPress(Key);
}

void TD2DControl::KeyUp(uint16_t& Key, uint8_t Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
  TD2DControl* f = nullptr;
  if (Key != 0 && FindFocusedChild(f)) f->KeyUp(Key, Shift);
}

void TD2DControl::MouseLeave() {
  if (FEnabled && OnMouseLeave) OnMouseLeave(this);
}

void TD2DControl::MouseEnter(uint8_t Shift, int32_t X, int32_t Y) {
  if (FEnabled && OnMouseEnter) OnMouseEnter(this, Shift, X, Y);
}

void TD2DControl::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  if (!FEnabled) return;
  FDownX = X;
  FDownY = Y;
  // Only the latest button counts: pressing the right one while the left is held clears FLeftDown
  // and so stops the repeat.
  FLeftDown = Button == mbLeft;
  FRightDown = Button == mbRight;
  FMiddleDown = Button == mbMiddle;
  if (FDesktop) {
    TD2DControl* popup = FDesktop->Popup();
    if (popup && popup != this && !popup->IsAncestorOf(this)) FDesktop->ClosePopups();
    FDesktop->SetPressed(this, Button);
    // A control that cannot take focus by its options offers it to its direct parent, one level up
    // and no further.
    TD2DControl* target = ((FControlOptions & coFocusable) || !ParentControl()) ? this : ParentControl();
    if (target) FDesktop->FocusControl(target);
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (Button == mbLeft && (FControlOptions & coAutoRepeat)) {
    FRepeatCountdown = RepeatDelay;
    FHeldTime = 0;
    FRepeatCount = 0;
    // Auto-repeat clicks on the press, so MouseUp does not click for such controls.
    if (OnClick) Click(Shift);
  }
}

void TD2DControl::Simulate(const TSimInfo& SimInfo) {
  TD2DComponent::Simulate(SimInfo);
  if (!(FControlOptions & coAutoRepeat) || !FLeftDown) return;
  const float dt = float(SimInfo.RealDT);
  FHeldTime += dt;
  FRepeatCountdown -= dt;
  if (FRepeatCountdown <= 0) {
    // A form freed by the click goes after the pass, not under it.
    TD2DDesktop::TDispatchScope scope(FDesktop, false);
    if (OnClick) Click(FDesktop ? FDesktop->ShiftState() : 0);
    // Restarts from the full interval and drops any overshoot, so a single step of 1.0 s gives one
    // click, not ten.
    FRepeatCountdown = RepeatInterval;
  }
}

void TD2DControl::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  if (!FEnabled) return;
  if (FDesktop && FDesktop->HoverControl() != this) {
    TD2DControl* old = FDesktop->HoverControl();
    // The old control leaves before the new one is recorded and entered, so handlers see the
    // events in that order.
    if (old) old->MouseLeave();
    FDesktop->SetHoverControl(this);
    MouseEnter(Shift, X, Y);
  }
  TD2DControl* p = ParentControl();
  if (FControlState & csDragging) {
    int32_t nl = X - FDownX + FLeft, nt = Y - FDownY + FTop;
    // Keeps the grab point within the parent's right edge: parent width 300 and FDownX 5 limit the
    // left to 295. Left and top are not limited.
    if (p && FDownX + nl >= p->FWidth) nl = p->FWidth - FDownX;
    if (p && FDownY + nt >= p->FHeight) nt = p->FHeight - FDownY;
    SetBounds(nl, nt, FWidth, FHeight);
  }
  if (FControlState & csSizing) {
    int32_t l = FLeft, t = FTop, w = FWidth, h = FHeight;
    const int32_t oldW = FWidth, oldH = FHeight;
    // Top and left edges move the origin and shrink the size by the same amount, so the opposite
    // edge stays put.
    if (FSizingEdges & seTop) t += Y - FDownY, h -= Y - FDownY;
    if (FSizingEdges & seRight) w = w - FDownX + X;
    if (FSizingEdges & seBottom) h = h - FDownY + Y;
    if (FSizingEdges & seLeft) l += X - FDownX, w -= X - FDownX;
    SetBounds(l, t, w, h);
    // The origin does not follow a right or bottom edge, so the grab point shifts by the size
    // change actually granted: from 50 to 60 it goes from 48 to 58.
    if ((FSizingEdges & seRight) && FWidth != oldW) FDownX = FWidth - (oldW - FDownX);
    if ((FSizingEdges & seBottom) && FHeight != oldH) FDownY = FHeight - (oldH - FDownY);
  }
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TD2DControl::MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  FLeftDown = FRightDown = FMiddleDown = false;
  FControlState &= uint8_t(~(csDragging | csSizing));
  if (!FEnabled) {
    // Disabled while pressed (a spin button at its limit): the release
    // clicks nothing but still ends the capture and the repeat.
    FRepeatCountdown = 0;
    FHeldTime = 0;
    if (FDesktop && FDesktop->PressedControl() == this) FDesktop->SetPressed(nullptr, 0);
    return;
  }
  TD2DControl* popupMenu = Button == mbRight ? PopupMenu() : nullptr;
  if (popupMenu) {
    popupMenu->BringToFront();
    FDesktop->PopupAt(X, Y, popupMenu);
    FDesktop->SetPopupOpener(this);
  }
  if (FControlOptions & coAutoRepeat) {
    FRepeatCountdown = 0;
    FHeldTime = 0;
  } else if (FDesktop && FDesktop->PressedControl() && Button == mbLeft && X >= 0 && X < FWidth && Y >= 0 &&
             Y < FHeight) {
    Click(Shift);
  }
  // Cleared after the click, so OnClick still finds a pressed control while OnMouseUp finds none.
  if (FDesktop) FDesktop->SetPressed(nullptr, 0);
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TD2DControl::MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y) {
  if (!FEnabled || !OnMouseWheel) return;
  bool handled = false;
  OnMouseWheel(this, Shift, WheelDelta, TD2DPoint{X, Y}, handled);
}

void TD2DControl::Click(uint8_t Shift) {
  // The handler runs before the count goes up, so RepeatCount() reads 0 inside the first click of
  // a press.
  if (FEnabled && OnClick) OnClick(this, Shift);
  if (FControlOptions & coAutoRepeat) ++FRepeatCount;
}

void TD2DControl::DblClick() {
  if (FEnabled && OnDblClick) OnDblClick(this);
}
