// Page controls: a row of tabs over a stack of pages, one page shown.
//
// The control draws its own tabs in one row (a subclass may paint them
// differently through Paint); clicking a tab selects its page. Pages are
// TTabSheet children whose bounds the control keeps at its display area.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/custom_control.h"

class TPageControl;

class TTabSheet : public TWinControl {
  KV_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* PageControl() const noexcept { return FPageControl; }
  // Joins the control as its last page (null leaves it).
  void SetPageControl(TPageControl* Value);
  int PageIndex() const;

 protected:
  void CaptionChanged() override;

 private:
  TPageControl* FPageControl = nullptr;
  friend class TPageControl;
};

class TPageControl : public TCustomControl {
  KV_CLASS(TPageControl, TCustomControl)
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const noexcept { return static_cast<int>(FPages.size()); }
  // Raises EListError outside 0..PageCount-1.
  TTabSheet* Pages(int Index) const;
  TTabSheet* ActivePage() const noexcept { return FActivePage; }
  // A page of this control or null.
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Value);

  // Tab Index's rectangle in client pixels; empty outside the range.
  TRect TabRect(int Index) const;
  int TabHeight() const;
  // Rows of tabs; this control lays them in one.
  int RowCount() const { return 1; }
  // Where the pages lie.
  TRect DisplayRect() const;

  TNotifyEvent OnChange;

  void Paint(TPaintCanvas& Canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Resize() override;

 protected:
  // After the selection changed.
  virtual void Change();

 private:
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page) noexcept;
  void PlacePages();
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  friend class TTabSheet;
};
