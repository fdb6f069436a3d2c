// The window-less half of the message box: dialog and button kinds, their
// captions in the current language, the cache of button widths and the
// layout arithmetic. The dialog itself is built on the window layer in
// foundation/vcl/message_box.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lang.h"
#include "platform/core/classes.h"
#include "platform/vcl/modal_results.h"

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

// Bit numbers of the button set.
enum class TMsgDlgBtn : uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
using enum TMsgDlgBtn;
inline constexpr int MsgDlgBtnCount = 11;
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The caption of a dialog kind in the current language; empty for mtCustom
// and any value outside the enumeration.
std::string DlgTypeCaption(TMsgDlgType DlgType);
// The caption of a button in the current language ("&Yes", "OK", ...);
// empty for a value outside the enumeration.
std::string ButtonCaption(TMsgDlgBtn Button);
// mrYes ... mrYesToAll; mrNone for mbHelp, which shows help instead of
// closing, and for a value outside the enumeration.
TModalResult ButtonModalResult(TMsgDlgBtn Button);

// The order in which buttons stand, left to right.
inline constexpr std::array<TMsgDlgBtn, MsgDlgBtnCount> ButtonPlacementOrder{
    mbYes, mbYesToAll, mbNo, mbNoToAll, mbOK, mbAbort, mbRetry, mbIgnore, mbAll, mbCancel, mbHelp};

// The button that Enter presses: OK, else Yes, else Retry; whether it is in
// the set is the caller's to check (HasDefault below does).
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons Buttons) noexcept;
// The button that Escape presses: Cancel, else No, else OK.
TMsgDlgBtn CancelButtonOf(TMsgDlgButtons Buttons) noexcept;

// Button widths in pixels per language and button, measured once (caption
// width + 8) and kept for the rest of the run: the measuring font does not
// change while the program runs.
class TButtonWidthCache {
 public:
  // Measure(caption) gives the single-line width of a caption in pixels.
  template <class F>
  int Width(TLanguage Language, TMsgDlgBtn Button, F&& Measure) {
    int& w = Slot(Language, Button);
    if (w < 0) w = Measure(LangTextIn(ButtonText(Button), Language)) + 8;
    return w;
  }
  void Clear() noexcept { FWidths.fill(-1); }
  TButtonWidthCache() { Clear(); }

 private:
  static const TLangText& ButtonText(TMsgDlgBtn Button);
  int& Slot(TLanguage Language, TMsgDlgBtn Button);
  std::array<int, LanguageCount * MsgDlgBtnCount> FWidths{};
};

struct TLayoutRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TLayoutRect&, const TLayoutRect&) = default;
};

// What the layout needs to know, all in pixels.
struct TMessageLayoutInput {
  // Average width of "A".."Z", "a".."z" and the character height of the
  // dialog font; a dialog unit is a quarter of the first horizontally and
  // an eighth of the second vertically.
  int AveCharWidth = 0;
  int CharHeight = 0;
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  // The message measured word-wrapped in MessageWrapWidth(ScreenWidth).
  int TextWidth = 0;
  int TextHeight = 0;
  bool HasIcon = false;
  bool RightToLeft = false;
  TMsgDlgButtons Buttons;
  // Width of each button kind (TButtonWidthCache), indexed by TMsgDlgBtn;
  // only the entries of Buttons are read.
  std::array<int, MsgDlgBtnCount> ButtonWidths{};
};

struct TPlacedButton {
  TMsgDlgBtn Kind;
  TLayoutRect Bounds;
  bool Default = false;
  bool Cancel = false;
};

struct TMessageLayout {
  int ClientWidth = 0;
  int ClientHeight = 0;
  // Centred on the screen.
  int Left = 0;
  int Top = 0;
  // 32 x 32; empty without icon.
  TLayoutRect Icon;
  TLayoutRect Text;
  // In placement order.
  std::vector<TPlacedButton> Buttons;
};

// Half the screen width: the width a message is wrapped in.
constexpr int MessageWrapWidth(int ScreenWidth) noexcept { return ScreenWidth / 2; }
// Dialog units to pixels, rounded to nearest: Units * Base / Divisor.
int DialogUnitsToPixels(int Units, int Base, int Divisor);
// Raises EInvalidArgument when the character size is not positive.
TMessageLayout LayoutMessageForm(const TMessageLayoutInput& In);
