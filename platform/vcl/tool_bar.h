// A row of flat buttons with captions beside their pictures, and
// separators.
#pragma once

#include <string>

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

 protected:
  void CaptionChanged() override;
};
