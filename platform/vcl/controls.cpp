/*
 * Holds position, font, colour and other state in plain fields and pushes it to a Qt widget while
 * there is one. Geometry goes through SetBounds to the virtual ApplyBounds, which in a windowed
 * control also realigns the children; each aligned child gets its own SetBounds, so a resize runs
 * down the tree. Fonts run down in the same way through FontChanged and TakeParentFont. SetParent
 * keeps a child's FParent and the parent's FControls in step, and ~TControl undoes the link.
 */
#include "platform/vcl/controls.h"

#include <algorithm>

KV_IMPLEMENT_CLASS(TControl, TComponent)
KV_IMPLEMENT_CLASS(TWinControl, TControl)

// ---- TControl

TControl::TControl(TComponent* AOwner, QWidget* Widget) : TComponent(AOwner), FWidget(Widget) {
  if (FWidget) {
    // Starts from the widget's own font and geometry, so that the getters agree with it before any
    // setter has run.
    FFont = TFont(FWidget->font());
    FLeft = FWidget->x();
    FTop = FWidget->y();
    FWidth = FWidget->width();
    FHeight = FWidget->height();
  }
}

TControl::~TControl() {
  // Leaving the parent's list here is what ends the loop in ~TWinControl, where each delete must
  // shorten FControls by one. If Qt has already destroyed the widget, FWidget is null and the
  // delete below does nothing.
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  delete FWidget.data();
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  // Walks up from the new parent before anything is changed, so a cycle of any depth is refused
  // with the old parent still in place. With A holding B, A.SetParent(B) visits B, then A, and
  // throws.
  for (TWinControl* p = AParent; p; p = p->Parent())
    if (p == this) throw EInvalidOperation("TControl.SetParent: A control cannot be its own parent.");
  if (FParent) FParent->RemoveControl(this);
  FParent = AParent;
  if (FParent) FParent->InsertControl(this);
  TakeParentFont();
  if (FWidget) {
    // QWidget::setParent hides the widget and moves it within its new parent, so bounds and
    // visibility have to be pushed again afterwards.
    FWidget->setParent(FParent ? FParent->ClientWidget() : nullptr);
    ApplyBounds();
    ApplyVisible();
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(AWidth, 0);
  FHeight = std::max(AHeight, 0);
  ApplyBounds();
}

void TControl::ApplyBounds() {
  if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  ApplyVisible();
}

void TControl::ApplyVisible() {
  // A child widget shows with its parent; one without parent stays hidden
  // until it gets one (only forms are windows of their own).
  if (FWidget && FParent) FWidget->setVisible(FVisible);
}

void TControl::SetEnabled(bool Value) {
  FEnabled = Value;
  if (FWidget) FWidget->setEnabled(Value);
}

void TControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  CaptionChanged();
}

void TControl::SetFont(const TFont& Value) {
  FParentFont = false;
  FFont.Assign(Value);
  FontChanged();
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  TakeParentFont();
}

void TControl::TakeParentFont() {
  if (!FParentFont || !FParent) return;
  FFont.Assign(FParent->Font());
  FontChanged();
}

void TControl::FontChanged() {
  if (FWidget) FWidget->setFont(FFont.Handle());
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  FBiDiMode = Value;
  if (FWidget) FWidget->setLayoutDirection(Value == bdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void TControl::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  ColorChanged();
}

void TControl::SetHint(const std::string& Value) {
  FHint = Value;
  if (FWidget) FWidget->setToolTip(ToQString(GetShortHint(Value)));
}

void TControl::SetCursor(TCursor Value) {
  FCursor = Value;
  if (!FWidget) return;
  // Without a cursor of its own, the widget shows its parent widget's cursor.
  if (Value == crDefault) FWidget->unsetCursor();
  else FWidget->setCursor(CursorFor(Value));
}

void TControl::SetTabStop(bool Value) {
  FTabStop = Value;
  // A widget that takes no focus at all is left so; the flag only chooses between focus by Tab and
  // click and focus by click alone.
  if (FWidget && FWidget->focusPolicy() != Qt::NoFocus)
    FWidget->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetWindowRegion(const QRegion& Region) {
  if (!FWidget) return;
  if (Region.isEmpty()) FWidget->clearMask();
  else FWidget->setMask(Region);
}

void TControl::ClearWindowRegion() {
  if (FWidget) FWidget->clearMask();
}

namespace {
// Adds half the divisor with the sign of v before dividing, which for positive m and d rounds to
// nearest, halves away from zero: 5 * 3 / 2 becomes (15 + 1) / 2 = 8, and -5 gives -8. The product
// is taken in 64 bits because v * m can exceed an int.
int MulDiv(int v, int m, int d) { return static_cast<int>((int64_t{v} * m + (v >= 0 ? d / 2 : -d / 2)) / d); }
}  // namespace

void TControl::ChangeScale(int M, int D) {
  // With M/D = 3/2, a child at 10, 20 of size 75 by 25 goes to 15, 30 and 113 by 38; without a
  // parent it would stay at 10, 20 and only grow.
  const bool topLevel = !FParent;
  SetBounds(topLevel ? FLeft : MulDiv(FLeft, M, D), topLevel ? FTop : MulDiv(FTop, M, D), MulDiv(FWidth, M, D),
            MulDiv(FHeight, M, D));
  // A control that follows its parent's font gets the scaled one through TakeParentFont when the
  // parent scales; scaling it here as well would apply M/D twice.
  if (!FParentFont) {
    const int h = FFont.Height();
    if (h != 0) {
      TFont f;
      f.Assign(FFont);
      f.SetHeight(MulDiv(h, M, D));
      FFont.Assign(f);
      FontChanged();
    }
  }
}

void TControl::ScaleBy(int M, int D) {
  if (M == D || D == 0) return;
  ChangeScale(M, D);
}

void TControl::Invalidate() {
  if (FWidget) FWidget->update();
}

TPoint TControl::ClientOrigin() const {
  if (!FWidget) return {FLeft, FTop};
  const QPoint p = FWidget->mapToGlobal(QPoint(0, 0));
  return {p.x(), p.y()};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

bool TControl::Focused() const { return FWidget && FWidget->hasFocus(); }

bool TControl::CanFocus() const {
  return FWidget && FWidget->isEnabled() && FWidget->focusPolicy() != Qt::NoFocus;
}

void TControl::SetFocus() {
  if (FWidget) FWidget->setFocus(Qt::OtherFocusReason);
}

// Both hint functions split at the first '|': "a|b|c" has the short part "a" and the long part
// "b|c".
std::string GetShortHint(const std::string& Hint) {
  const size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

std::string GetLongHint(const std::string& Hint) {
  const size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* Widget) : TControl(AOwner, Widget) {}

TWinControl::~TWinControl() {
  // Children first, so that their widgets go before this one's.
  while (!FControls.empty()) delete FControls.back();
}

// A child with ParentFont set takes the new font and, if windowed, passes it on to its own
// children; a child with its own font stops the chain there.
void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : FControls) c->TakeParentFont();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FControls[static_cast<size_t>(Index)];
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  if (AControl->Align() != alNone) Realign();
}

// Also called from ~TControl, when the derived parts of AControl are gone, so the pointer is only
// compared and not followed.
void TWinControl::RemoveControl(TControl* AControl) noexcept {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it != FControls.end()) FControls.erase(it);
}

void TWinControl::ApplyBounds() {
  TControl::ApplyBounds();
  Realign();
}

// Hands out the client area by kind, not by plain list order: top and bottom bands take the full
// width, left and right share the height between them, and alClient gets the rest. The list order
// counts only within one kind. In a 200 by 100 area, a top child 20 high and a left child 50 wide
// leave a client child 150 by 80 at 50, 20.
void TWinControl::Realign() {
  TRect r{0, 0, ClientWidth(), ClientHeight()};
  auto place = [&](TAlign kind) {
    for (TControl* c : FControls) {
      if (c->Align() != kind) continue;
      switch (kind) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
          r.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
          r.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
          r.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
          r.Right -= c->Width();
          break;
        case alClient: c->SetBounds(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0)); break;
        default: break;
      }
    }
  };
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) place(kind);
}

void TWinControl::ScaleBy(int M, int D) {
  if (M == D || D == 0) return;
  // Children scale their own bounds and fonts first; ChangeScale then resizes this control, which
  // realigns them, so aligned children end up fitted to the new client area.
  for (TControl* c : FControls) c->ScaleBy(M, D);
  ChangeScale(M, D);
}
