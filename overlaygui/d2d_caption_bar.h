// TD2DCaptionBar: the overlay's stand-in for the host window's title bar
// while the 3D view fills a frameless window. It shows the window caption,
// the host's close, maximise and minimise buttons, an optional extra
// button and the menu button that opens the desktop menu. Dragging its
// empty area drags the host window (the desktop answers the host's
// non-client hit test through IsCaptionArea). While the desktop menu is
// open the bar shrinks to its menu button.
#pragma once

#include "overlaygui/d2d_button.h"

class IHostWindow;

// Buttons bits.
enum TCaptionBarButton : uint8_t { cbMaximize = 1, cbMinimize = 2, cbClose = 4, cbExtra = 8 };

struct TCaptionButtonStyle {
  TButtonStyle Style;
  int32_t Width = 0, Height = 0;
};

struct TCaptionBarStyle {
  bool AutoSize = false;
  TCaptionButtonStyle Close;
  TCaptionButtonStyle Maximize;
  TCaptionButtonStyle Menu;
  TCaptionButtonStyle Minimize;
  TCaptionButtonStyle Extra;
  int32_t ButtonSpacing = 0;
  TPanelStyle Panel;
  uint8_t Buttons = 0;
  uint32_t ActiveColor = 0, InactiveColor = 0;
  int32_t CaptionIndent = 0;
  int32_t CaptionY = 0;
  bool CaptionShadow = false;
  uint32_t ShadowColor = 0;
  int32_t ShadowOffset = 0;
  // All four corner colours of the bar.
  uint32_t Color = 0;
  bool AlignRight = false;
};

class TD2DCaptionBar : public TD2DPanel {
  KV_CLASS(TD2DCaptionBar, TD2DPanel)
 public:
  // HostForm: the window whose title bar this is; not owned, may be null.
  TD2DCaptionBar(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound, IHostWindow* HostForm);
  ~TD2DCaptionBar() override;

  void Paint(int32_t X, int32_t Y) override;
  void SetCaption(const std::string& Text);
  const std::string& Caption() const { return FCaption; }
  void SetAlignRight(bool Value);
  bool AlignRight() const { return FAlignRight; }
  void ApplyStyle(const TCaptionBarStyle& Style);
  using TD2DPanel::ApplyStyle;
  // P in the bar's coordinates: inside the bar and on none of its buttons,
  // shown or not.
  bool IsCaptionArea(TD2DPoint P) const;
  // The desktop menu opened / finished sliding back.
  void MenuOpened();
  void MenuClosed();
  void UpdateLayout();

  bool CaptionVisible() const { return FCaptionVisible; }
  int32_t CaptionX() const { return FCaptionX; }
  IHostWindow* HostForm() const { return FHostForm; }

  TD2DImageButton* CloseButton = nullptr;
  TD2DImageButton* MaximizeButton = nullptr;
  TD2DStateButton* MenuButton = nullptr;
  TD2DImageButton* MinimizeButton = nullptr;
  TD2DImageButton* ExtraButton = nullptr;
  int32_t ButtonSpacing = 4;
  uint8_t Buttons = cbMaximize | cbMinimize | cbClose;
  uint32_t ActiveColor = 0xFFFFFFFFu;
  uint32_t InactiveColor = 0xFFD0D0D0u;
  // Space on each side of the caption text, pixels.
  int32_t CaptionIndent = 5;
  int32_t CaptionY = 0;
  // Width follows the content and height the margins.
  bool AutoSize = false;
  bool CaptionShadow = false;
  uint32_t ShadowColor = 0xFF000000u;
  int32_t ShadowOffset = 1;
  TD2DNotifyEvent OnExtraClick;

 protected:
  void CreateDeviceObjects() override;
  // A button freed on its own is forgotten.
  void RemoveChild(TD2DComponent* Child) override;

 private:
  template <class T>
  T* MakeButton(void (TD2DCaptionBar::*Handler)(TD2DControl*, uint8_t));
  void CloseClick(TD2DControl*, uint8_t);
  void MaximizeClick(TD2DControl*, uint8_t);
  void MinimizeClick(TD2DControl*, uint8_t);
  void MenuClick(TD2DControl*, uint8_t);
  void ExtraClick(TD2DControl*, uint8_t);
  bool DeviceWindowed() const;

  std::string FCaption;
  int32_t FCaptionX = 0;
  bool FCaptionVisible = true;
  bool FAlignRight = true;
  IHostWindow* FHostForm;
};
