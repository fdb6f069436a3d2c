// TD2DEditBox: a single-line text input in the 3D view: a panel with the
// text, a one-pixel caret (it does not blink), a selection band, scrolling
// by whole characters when the text is wider than the box, word selection
// by double click, and a numeric view of the text for the settings
// windows. Text is Windows-1252 bytes. No clipboard, no undo, no length
// limit. While it has the focus the desktop keeps keystrokes away from the
// simulator's keyboard input (coTextInput).
#pragma once

#include <cstdint>
#include <string>

#include "overlaygui/d2d_panel.h"

struct TEditBoxStyle {
  TPanelStyle Panel;
  uint32_t TextColor = 0;
  uint32_t DisabledTextColor = 0;
  uint32_t SelectionColor = 0;
  int16_t Cursor = 0;
  std::string FontName;
};

class TD2DEditBox : public TD2DPanel {
  KV_CLASS(TD2DEditBox, TD2DPanel)
 public:
  TD2DEditBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DEditBox() override;

  void Paint(int32_t X, int32_t Y) override;
  void UpdateVertices(int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, uint8_t Shift) override;
  void KeyPress(char& Key) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y) override;
  bool SetFocused(bool Value) override;
  void DblClick() override;

  void ApplyStyle(const TEditBoxStyle& Style);
  // The caret goes to the end and the selection collapses onto it;
  // FirstVisible stays unless it lies past the new end.
  void SetText(const std::string& Value);
  const std::string& Text() const { return FText; }
  // Fixed notation, 7 significant digits, Decimals after the user's
  // decimal separator.
  void SetValue(float V);
  // The text as a number; a text that is none is rewritten from
  // DefaultValue, whose value is returned. Raises nothing.
  float GetValue();
  void SetReadOnly(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  // Scrolls so that the caret shows.
  void ScrollToCaret();

  int32_t CaretPos() const { return FCaretPos; }
  int32_t SelStart() const { return FSelStart; }
  int32_t SelEnd() const { return FSelEnd; }
  int32_t FirstVisible() const { return FFirstVisible; }
  // Caret quad, then the selection quad, as a triangle list.
  const TD2DVertex* CaretVertices() const { return FCaretVertices; }

  TD2DNotifyEvent OnExit;
  uint32_t TextColor = 0xFF000000u;
  uint32_t DisabledTextColor = 0xFF808080u;
  uint32_t SelectionColor = 0xFF8080FFu;
  int32_t Decimals = 2;
  float DefaultValue = 0;

 private:
  // Width of Count characters from From (fewer past the end, none for a
  // negative count), pixels.
  int32_t TextWidth(int32_t From, int32_t Count) const;
  int32_t InnerWidth() const { return FWidth - FMarginLeft - FMarginRight - 4; }
  // The caret position for a pointer at client x.
  int32_t CaretAt(int32_t X) const;
  void DeleteSelection();
  bool HasSelection() const { return FSelStart != FSelEnd; }

  int32_t FCaretPos = 0;
  bool FReadOnly = false;
  int32_t FSelStart = 0, FSelEnd = 0;
  int32_t FFirstVisible = 0;
  std::string FText;
  TD2DVertex FCaretVertices[12]{};
};

void CreateD2DEditBox(TD2DEditBox*& EditBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                      int32_t Height, const TEditBoxStyle& Style);
