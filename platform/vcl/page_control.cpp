#include "platform/vcl/page_control.h"

#include <QWidget>
#include <algorithm>

KV_IMPLEMENT_CLASS(TTabSheet, TWinControl)
KV_IMPLEMENT_CLASS(TPageControl, TCustomControl)

namespace {
constexpr int kTabPadding = 12;
}

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner, new QWidget) { SetVisible(false); }

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = Value;
  SetParent(Value);
  if (FPageControl) FPageControl->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::CaptionChanged() {
  if (FPageControl) FPageControl->Invalidate();
}

// ---- TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetClickEvents(true);
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FPages[static_cast<size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  if (!FActivePage) SetActivePage(Page);
  PlacePages();
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) noexcept {
  const auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  const size_t index = static_cast<size_t>(it - FPages.begin());
  FPages.erase(it);
  if (FActivePage == Page) {
    FActivePage = nullptr;
    if (!FPages.empty()) {
      FActivePage = FPages[std::min(index, FPages.size() - 1)];
      FActivePage->SetVisible(true);
    }
  }
  Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  if (Value && Value->FPageControl != this) return;
  if (Value == FActivePage) return;
  if (FActivePage) FActivePage->SetVisible(false);
  FActivePage = Value;
  if (FActivePage) FActivePage->SetVisible(true);
  PlacePages();
  Invalidate();
  Change();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value >= 0 && Value < PageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

int TPageControl::TabHeight() const {
  TCanvas c;
  c.Font.Assign(Font());
  return c.TextHeight("Ag") + 6;
}

TRect TPageControl::TabRect(int Index) const {
  if (Index < 0 || Index >= PageCount()) return {};
  TCanvas c;
  c.Font.Assign(Font());
  int x = 2;
  const int h = TabHeight();
  for (int i = 0;; ++i) {
    const int w = c.TextWidth(FPages[static_cast<size_t>(i)]->Caption()) + kTabPadding;
    if (i == Index) return {x, 2, x + w, 2 + h};
    x += w;
  }
}

TRect TPageControl::DisplayRect() const {
  return {4, TabHeight() + 6, std::max(Width() - 4, 4), std::max(Height() - 4, TabHeight() + 6)};
}

void TPageControl::PlacePages() {
  const TRect r = DisplayRect();
  for (TTabSheet* p : FPages) p->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPageControl::Resize() {
  PlacePages();
  TCustomControl::Resize();
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft)
    for (int i = 0; i < PageCount(); ++i) {
      const TRect r = TabRect(i);
      if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
        SetActivePageIndex(i);
        break;
      }
    }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::Paint(TPaintCanvas& Canvas) {
  Canvas.Brush.Color = Color();
  Canvas.FillRect({0, 0, Width(), Height()});
  TRect frame{0, TabHeight() + 2, Width(), Height()};
  Canvas.DrawEdge(frame, BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_RECT);
  for (int i = 0; i < PageCount(); ++i) {
    TRect t = TabRect(i);
    if (FPages[static_cast<size_t>(i)] != FActivePage) t.Top += 2;
    Canvas.DrawEdge(t, BDR_RAISEDOUTER, BF_LEFT | BF_TOP | BF_RIGHT);
    Canvas.Font.Assign(Font());
    Canvas.DrawText(FPages[static_cast<size_t>(i)]->Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}
