// TD2DFormHelpControls: the overlay window that lists the simulator's
// keys, one row per control (its action and its keys), in a fixed order
// whatever the boat. Modal; OK, Escape or any other close frees it.
// Pixels. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "overlaygui/d2d_form.h"

class TD2DImageButton;
class TD2DListView;
struct TD2DGUIStyle;

// The rows of the help window: action texts and key texts, in the order
// shown.
struct THelpControlRows {
  std::vector<std::string> Actions, Keys;
};
THelpControlRows HelpControlRows();

class TD2DFormHelpControls : public TD2DWindow {
  KV_CLASS(TD2DFormHelpControls, TD2DWindow)
 public:
  TD2DFormHelpControls(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                       const std::vector<std::string>& Actions, const std::vector<std::string>& Keys,
                       const TD2DGUIStyle& Style);
  ~TD2DFormHelpControls() override;

  TD2DListView* List() const noexcept { return FList; }
  TD2DImageButton* OKButton() const noexcept { return FOK; }

  static constexpr int32_t kWidth = 550, kHeight = 450;

 private:
  TD2DImageButton* FOK = nullptr;
  TD2DListView* FList = nullptr;
};
