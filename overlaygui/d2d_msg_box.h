// TD2DMsgBox: the overlay's message box and its self-closing note, drawn
// inside the 3D view where no system dialog can stand.
//
// D2DMessageDlg asks a question: a modal window with the caption of its
// kind, a word-wrapped text and a row of buttons. It returns at once; the
// answer reaches the caller through OnClose, whose Sender is the box: its
// ModalResult is the clicked button's result (mrYes 6, mrNo 7, mrOK 1 ...),
// 2 (Cancel) for Escape, 0 for the Help button. D2DShowTimedMessage puts a
// small note without buttons near a point for a given number of seconds;
// a click on it closes it early.
//
// A box frees itself once closed (the desktop releases it after the
// current call chain): the caller never frees one and keeps no reference
// to it beyond OnClose. Texts are shown as they are, never interpreted.
// Pixels; seconds. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "overlaygui/d2d_gui_style.h"

class TD2DDesktop;
class TD2DLabel;

// Button set bits: 0 Yes, 1 No, 2 OK, 3 Cancel, 4 Abort, 5 Retry,
// 6 Ignore, 7 All, 8 No to all, 9 Yes to all, 10 Help; bits 11 to 15 are
// ignored.
enum TD2DMsgButton : uint16_t {
  mbtYes = 1 << 0,
  mbtNo = 1 << 1,
  mbtOK = 1 << 2,
  mbtCancel = 1 << 3,
  mbtAbort = 1 << 4,
  mbtRetry = 1 << 5,
  mbtIgnore = 1 << 6,
  mbtAll = 1 << 7,
  mbtNoToAll = 1 << 8,
  mbtYesToAll = 1 << 9,
  mbtHelp = 1 << 10,
};
// Dialog types: 0 warning, 1 error, 2 information, 3 confirmation,
// 4 custom (the caller's caption).
inline constexpr uint8_t kD2DMsgCustom = 4;

class TD2DMsgBox : public TD2DWindow {
  KV_CLASS(TD2DMsgBox, TD2DWindow)
 public:
  // On Desktop's devices, with a copy of Style; Msg is not used here.
  TD2DMsgBox(TD2DDesktop* Desktop, const std::string& Msg, const TD2DGUIStyle& Style);
  ~TD2DMsgBox() override;

  // The count-down of a timed note on the frame's real step.
  void Simulate(const TSimInfo& SimInfo) override;

  // Sizes the box to Msg (at most three quarters of the desktop wide),
  // places the text label and centres the box on Desktop.
  void ArrangeText(TD2DDesktop* Desktop, const std::string& Msg);

  float RemainingTime = 0;
  bool Timed = false;
  TD2DGUIStyle Style;
  TD2DLabel* TextLabel() const noexcept { return FText; }

  // Box width and height floors of a message box, pixels.
  static constexpr int32_t kMinWidth = 320, kMinHeight = 100;
  static constexpr int32_t kButtonWidth = 76, kButtonHeight = 24;

 private:
  void ButtonClick(TD2DControl* Sender, uint8_t Shift);
  void TimedClick(TD2DControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y);

  TD2DLabel* FText = nullptr;
  friend void D2DMessageDlg(TD2DControl*, const std::string&, const std::string&, uint8_t, uint16_t,
                            TD2DNotifyEvent, const TD2DGUIStyle&);
};

// A modal question on Control's desktop (any control of it, or the desktop
// itself). Caption is used only for DlgType 4. OnClose may be empty.
void D2DMessageDlg(TD2DControl* Control, const std::string& Caption, const std::string& Msg, uint8_t DlgType,
                   uint16_t Buttons, TD2DNotifyEvent OnClose, const TD2DGUIStyle& Style);
// A note of Msg for Duration seconds with its top-left corner at (X, Y),
// moved left where it would leave the desktop on the right.
void D2DShowTimedMessage(TD2DControl* Control, const std::string& Msg, int32_t X, float Duration, int32_t Y,
                         const TD2DGUIStyle& Style);
