// The overlay's buttons, which share one skin record:
// - TD2DButton: a push button showing a caption in the control's font or a
//   glyph cut from a texture, with a focus frame;
// - TD2DImageButton: its look is four child panels, one per state
//   (disabled, pressed, hot, normal), with the caption or glyph on top;
// - TD2DStateButton: a toggle with a second set of four panels for the
//   down state.
// Clicks reach the owner through OnClick (Sender, Shift).
#pragma once

#include <memory>
#include <string>

#include "overlaygui/d2d_panel.h"

// The image buttons' default cursor: a pointing hand.
inline constexpr int16_t crD2DHandPoint = 3006;

// ButtonOptions bits.
enum TD2DButtonOption : uint8_t { boCenterCaption = 1, boGlyph = 2 };

struct TButtonGlyphLayout {
  // Texture pixels of the glyph when enabled / disabled.
  TD2DRect EnabledRect;
  TD2DRect DisabledRect;
  // Where the glyph (or an uncentred caption) sits when up / pressed.
  TD2DPoint UpOffset;
  TD2DPoint DownOffset;
  bool operator==(const TButtonGlyphLayout& O) const {
    return EnabledRect == O.EnabledRect && DisabledRect == O.DisabledRect && UpOffset.X == O.UpOffset.X &&
           UpOffset.Y == O.UpOffset.Y && DownOffset.X == O.DownOffset.X && DownOffset.Y == O.DownOffset.Y;
  }
};

void MakeButtonGlyphLayout(const TD2DRect& EnabledRect, const TD2DRect& DisabledRect, const TD2DPoint& UpOffset,
                           const TD2DPoint& DownOffset, TButtonGlyphLayout& Layout);

// Indices of TButtonStyle.StateImages.
enum TButtonStateImage : uint8_t {
  siDisabled,
  siPressed,
  siHot,
  siNormal,
  siDownDisabled,
  siDownPressed,
  siDownHot,
  siDownNormal
};

struct TButtonStyle {
  int32_t CaptionOffsetX = 0, CaptionOffsetY = 0;
  int16_t Cursor = 0;
  // Up state disabled, pressed, hot, normal; then the same of the down
  // state.
  TPanelStyle StateImages[8];
  uint32_t FocusFrameColor = 0;
  int32_t FocusFrameWidth = 0;
  std::string FontName;
  TButtonGlyphLayout GlyphLayout;
  std::string TextureFile;
  uint32_t TextColor = 0;
  uint32_t DisabledTextColor = 0;
  // OR-ed into the button's options.
  uint8_t Options = 0;
  // Copied by state buttons only.
  bool Toggle = false;
};

class TD2DButton : public TD2DControl {
  KV_CLASS(TD2DButton, TD2DControl)
 public:
  TD2DButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DButton() override;

  void Paint(int32_t X, int32_t Y) override;
  void UpdateVertices(int32_t X, int32_t Y) override;
  void KeyPress(char& Key) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  virtual void ApplyStyle(const TButtonStyle& Style);

  // Each setter invalidates only when the value changes.
  void SetTextColor(uint32_t C);
  void SetDisabledTextColor(uint32_t C);
  void SetButtonOptions(uint8_t O);
  void SetGlyphLayout(const TButtonGlyphLayout& L);
  uint32_t TextColor() const { return FTextColor; }
  uint32_t DisabledTextColor() const { return FDisabledTextColor; }
  uint8_t ButtonOptions() const { return FButtonOptions; }
  const TButtonGlyphLayout& GlyphLayout() const { return FGlyphLayout; }
  TD3DTexture* Texture() const { return FTexture.get(); }
  const TD2DVertex* GlyphVertices() const { return FGlyphVertices; }

  std::string Caption;
  int32_t CaptionOffsetX = 0, CaptionOffsetY = 0;
  uint32_t FocusFrameColor = 0xA0FFFFFFu;
  // 0 or less draws none.
  int32_t FocusFrameWidth = 2;

 protected:
  void TextureChanged(TObject*) { Invalidate(); }
  // Plain push buttons draw the focus frame; image buttons show focus
  // through their state images instead.
  bool FDrawsFocusFrame = true;

 private:
  uint32_t FTextColor = 0xFF000000u;
  uint32_t FDisabledTextColor = 0xFF606060u;
  TButtonGlyphLayout FGlyphLayout;
  std::unique_ptr<TD3DTexture> FTexture;
  TD2DVertex FGlyphVertices[4]{};
  uint8_t FButtonOptions = boCenterCaption;
};

class TD2DImageButton : public TD2DButton {
  KV_CLASS(TD2DImageButton, TD2DButton)
 public:
  TD2DImageButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DImageButton() override;

  void MouseLeave() override;
  void MouseEnter(uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void SetEnabled(bool V) override;
  bool SetFocused(bool Value) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void ApplyStyle(const TButtonStyle& Style) override;
  // One image carries every state; the panel styles choose the parts.
  virtual void SetImageFile(const std::string& FileName);
  // Shows each up-state panel as its flag says.
  virtual void ShowState(bool Disabled, bool Pressed, bool Hot, bool Normal);
  virtual void SetImageBlendMode(uint8_t Mode);

  // Owned through the child list.
  TD2DPanel* DisabledImage = nullptr;
  TD2DPanel* PressedImage = nullptr;
  TD2DPanel* HotImage = nullptr;
  TD2DPanel* NormalImage = nullptr;

 protected:
  // A state panel that leaves (the tree frees children first) is
  // forgotten, so later state changes never reach it.
  void RemoveChild(TD2DComponent* Child) override;
  TD2DPanel* MakeStatePanel();
  static void ShowPanel(TD2DPanel* P, bool V);
  void ShowIdle();
};

class TD2DStateButton : public TD2DImageButton {
  KV_CLASS(TD2DStateButton, TD2DImageButton)
 public:
  TD2DStateButton(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DStateButton() override;

  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void ApplyStyle(const TButtonStyle& Style) override;
  void SetImageFile(const std::string& FileName) override;
  void ShowState(bool Disabled, bool Pressed, bool Hot, bool Normal) override;
  void SetImageBlendMode(uint8_t Mode) override;

  void SetDown(bool Value);
  bool Down() const { return FDown; }
  // A release that clicks inverts Down.
  bool Toggle = true;

  TD2DPanel* DownDisabledImage = nullptr;
  TD2DPanel* DownPressedImage = nullptr;
  TD2DPanel* DownHotImage = nullptr;
  TD2DPanel* DownNormalImage = nullptr;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  bool FDown = false;
};

void CreateD2DImageButton(TD2DImageButton*& Button, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, TD2DClickEvent OnClick, const TButtonStyle& Style);
void CreateD2DStateButton(TD2DStateButton*& Button, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                          int32_t Height, TD2DClickEvent OnClick, const TButtonStyle& Style);
