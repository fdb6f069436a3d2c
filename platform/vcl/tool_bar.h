// A row of flat buttons with captions beside their pictures, and
// separators. Grouped buttons are check buttons of which one is down: a
// click puts it down and the bar's other grouped buttons up.
#pragma once

#include <string>

#include <QImage>

#include "platform/vcl/controls.h"

class QToolButton;

class TToolBar : public TWinControl {
  KV_CLASS(TToolBar, TWinControl)
 public:
  explicit TToolBar(TComponent* AOwner);
  // Width of every button, pixels.
  void SetButtonWidth(int Value);
  void AddSeparator();
};

class TToolButton : public TControl {
  KV_CLASS(TToolButton, TControl)
 public:
  // Appended to the bar's row.
  TToolButton(TComponent* AOwner, TToolBar* Bar);

  // A null image shows the caption alone.
  void SetGlyph(const QImage& Image);
  bool Grouped() const noexcept { return FGrouped; }
  void SetGrouped(bool Value);
  bool Down() const noexcept { return FDown; }
  // Down puts the bar's other grouped buttons up; no OnClick.
  void SetDown(bool Value);
  // A click as the user gives it: a grouped button goes down first.
  void Click() override;

 protected:
  void CaptionChanged() override;

 private:
  TToolBar* FBar;
  bool FGrouped = false, FDown = false;
};
