// A status bar along the bottom of its form, in panels of given widths
// (the last one takes the rest). Texts are Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class QLabel;

class TStatusBar : public TWinControl {
  KV_CLASS(TStatusBar, TWinControl)
 public:
  explicit TStatusBar(TComponent* AOwner);

  int PanelCount() const noexcept { return static_cast<int>(FPanels.size()); }
  // Width in pixels.
  void AddPanel(int Width);
  void ClearPanels();
  // "" and no effect outside the panels.
  std::string PanelText(int Index) const;
  void SetPanelText(int Index, const std::string& Text);

 private:
  std::vector<QLabel*> FPanels;
};
