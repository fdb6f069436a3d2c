#include "platform/vcl/controls.h"

#include <algorithm>

KV_IMPLEMENT_CLASS(TControl, TComponent)
KV_IMPLEMENT_CLASS(TWinControl, TControl)

// ---- TControl

TControl::TControl(TComponent* AOwner, QWidget* Widget) : TComponent(AOwner), FWidget(Widget) {
  if (FWidget) {
    FFont = TFont(FWidget->font());
    FLeft = FWidget->x();
    FTop = FWidget->y();
    FWidth = FWidget->width();
    FHeight = FWidget->height();
  }
}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  delete FWidget.data();
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  for (TWinControl* p = AParent; p; p = p->Parent())
    if (p == this) throw EInvalidOperation("TControl.SetParent: A control cannot be its own parent.");
  if (FParent) FParent->RemoveControl(this);
  FParent = AParent;
  if (FParent) FParent->InsertControl(this);
  TakeParentFont();
  if (FWidget) {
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

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* Widget) : TControl(AOwner, Widget) {}

TWinControl::~TWinControl() {
  // Children first, so that their widgets go before this one's.
  while (!FControls.empty()) delete FControls.back();
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : FControls) c->TakeParentFont();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FControls[static_cast<size_t>(Index)];
}

void TWinControl::InsertControl(TControl* AControl) { FControls.push_back(AControl); }

void TWinControl::RemoveControl(TControl* AControl) noexcept {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it != FControls.end()) FControls.erase(it);
}
