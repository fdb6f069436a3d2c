/*
 * Turns input codes into modifier members and display texts. A table of 256 key names, each held
 * in all languages, is built on first use from hex defaults, character rows and named keys, and is
 * only read afterwards. KeyName looks up one entry, and InputCodeToText joins it, or a numbered
 * mouse or joystick text, to the modifier prefix in the current language. OwnModifier stands apart
 * and works from the code ranges alone.
 */
#include "engine3d/input/input_codes.h"

#include <array>

#include "foundation/texts_kv.h"
#include "platform/core/numbers.h"

int OwnModifier(uint16_t code) noexcept {
  switch (code) {
    case 29:
    case 157: return diCtrl;
    case 42:
    case 54: return diShift;
    case 56:
    case 184: return diAlt;
    default: break;
  }
  // The offset within the range is the offset within the set: 257 gives 8 + 1 = 9 and 295 gives 16
  // + 31 = 47. Hat directions start at 296 and fall through to -1.
  if (code >= kMouseButtonCode && code < kJoyButtonCode) return diMouse0 + (code - kMouseButtonCode);
  if (code >= kJoyButtonCode && code < kJoyHatCode) return diJoy0 + (code - kJoyButtonCode);
  return -1;
}

namespace {

// The English name is also the key by which the translated texts are looked up, so it must match
// the text table.
struct TNamed {
  uint8_t Code;
  const char* English;  // the text table's English row
};

// Named keys by scan code; digits, letters and @ are single characters.
constexpr TNamed kNames[] = {
    {0x01, "Esc"}, {0x0C, "Minus"}, {0x0D, "Equals"}, {0x0E, "BkSp"}, {0x0F, "Tab"}, {0x1A, "LBracket"},
    {0x1B, "RBracket"}, {0x1C, "Enter"}, {0x1D, "LCtrl"}, {0x27, "Semicolon"}, {0x28, "Apostrophe"},
    {0x29, "Grave"}, {0x2A, "LShift"}, {0x2B, "Backslash"}, {0x33, "Comma"}, {0x34, "Period"}, {0x35, "Slash"},
    {0x36, "RShift"}, {0x37, "NumpadStar"}, {0x38, "LAlt"}, {0x39, "Space"}, {0x3A, "CapsLock"}, {0x3B, "F1"},
    {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"},
    {0x43, "F9"}, {0x44, "F10"}, {0x45, "NumLock"}, {0x46, "ScrollLock"}, {0x47, "Numpad7"}, {0x48, "Numpad8"},
    {0x49, "Numpad9"}, {0x4A, "NumpadMinus"}, {0x4B, "Numpad4"}, {0x4C, "Numpad5"}, {0x4D, "Numpad6"},
    {0x4E, "NumpadPlus"}, {0x4F, "Numpad1"}, {0x50, "Numpad2"}, {0x51, "Numpad3"}, {0x52, "Numpad0"},
    {0x53, "NumpadPeriod"}, {0x56, "OEM_102"}, {0x57, "F11"}, {0x58, "F12"}, {0x64, "F13"}, {0x65, "F14"},
    {0x66, "F15"}, {0x70, "Kana"}, {0x73, "ABNT_C1"}, {0x79, "Convert"}, {0x7B, "NoConvert"}, {0x7D, "Yen"},
    {0x7E, "ABNT_C2"}, {0x8D, "NumpadEquals"}, {0x90, "PrevTrack"}, {0x92, "Colon"}, {0x93, "Underline"},
    {0x94, "Kanji"}, {0x95, "Stop"}, {0x96, "Ax"}, {0x97, "Unlabeled"}, {0x99, "NextTrack"}, {0x9C, "NumpadEnter"},
    {0x9D, "RCtrl"}, {0xA0, "Mute"}, {0xA1, "Calculator"}, {0xA2, "PlayPause"}, {0xA4, "MediaStop"},
    {0xAE, "VolumeDown"}, {0xB0, "VolumeUp"}, {0xB2, "WebHome"}, {0xB3, "NumpadComma"}, {0xB5, "NumpadSlash"},
    {0xB7, "SysRQ"}, {0xB8, "RAlt"}, {0xC5, "Pause"}, {0xC7, "Home"}, {0xC8, "Up"}, {0xC9, "PgUp"},
    {0xCB, "Left"}, {0xCD, "Right"}, {0xCF, "End"}, {0xD0, "Down"}, {0xD1, "PgDn"}, {0xD2, "Ins"}, {0xD3, "Del"},
    {0xDB, "LWin"}, {0xDC, "RWin"}, {0xDD, "AppMenu"}, {0xDE, "Power"}, {0xDF, "Sleep"}, {0xE3, "Wake"},
    {0xE5, "WebSearch"}, {0xE6, "WebFavorites"}, {0xE7, "WebRefresh"}, {0xE8, "WebStop"}, {0xE9, "WebForward"},
    {0xEA, "WebBack"}, {0xEB, "MyComputer"}, {0xEC, "Mail"}, {0xED, "MediaSelect"},
};

// Rows of single characters, by scan code.
constexpr struct {
  // The character at index i belongs to code First + i: in the row from 0x10, E at index 2 is
  // 0x12.
  uint8_t First;
  const char* Chars;
} kCharRows[] = {{0x02, "1234567890"}, {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}, {0x91, "@"}};

// For texts that are the same in every language.
TLangText Same(const std::string& s) {
  TLangText t;
  t.Texts.fill(s);
  return t;
}

const std::array<TLangText, 256>& KeyNames() {
  // The order of the three passes matters, as later ones overwrite earlier ones. Entry 0 stays
  // empty.
  static const std::array<TLangText, 256> names = [] {
    std::array<TLangText, 256> n;
    for (int c = 1; c < 256; ++c) n[size_t(c)] = Same("$" + IntToHex(uint64_t(c), 2));
    for (const auto& row : kCharRows)
      for (int i = 0; row.Chars[i]; ++i) n[size_t(row.First + i)] = Same(std::string(1, row.Chars[i]));
    // A name absent from the text table leaves the "$" text in place, so a key code never ends up
    // without an entry.
    for (const TNamed& k : kNames)
      if (const TLangText* t = KvStrings::FindInputName(k.English)) n[k.Code] = *t;
    return n;
  }();
  return names;
}

}  // namespace

const TLangText& KeyName(uint16_t code) {
  static const TLangText none;
  return code >= 1 && code <= 255 ? KeyNames()[code] : none;
}

void InputCodeToText(uint16_t code, const TDIShiftStates& shift, std::string& s) {
  const std::string mouse = LangText(KvStrings::InputMouse), joy = LangText(KvStrings::InputJoy);
  std::string text;
  if (code >= 1 && code <= 255)
    text = LangText(KeyName(code));
  else if (code >= kMouseButtonCode && code < kJoyButtonCode)
    text = mouse + IntToStr(code - kMouseButtonCode + 1);
  else if (code >= kJoyButtonCode && code < kJoyHatCode)
    text = joy + IntToStr(code - kJoyButtonCode + 1);
  else
    text = "$" + IntToHex(code, 4);
  // The prefix order is fixed, whatever order the members were added in. Code 31 with Ctrl and
  // mouse button 1 gives "Ctrl+Mouse2+S"; bits that belong to no member are not looked at.
  std::string prefix;
  if (shift.Contains(diShift)) prefix += LangText(KvStrings::InputShift) + "+";
  if (shift.Contains(diCtrl)) prefix += LangText(KvStrings::InputCtrl) + "+";
  if (shift.Contains(diAlt)) prefix += LangText(KvStrings::InputAlt) + "+";
  for (int b = 0; b < 8; ++b)
    if (shift.Contains(diMouse0 + b)) prefix += mouse + IntToStr(b + 1) + "+";
  for (int b = 0; b < 32; ++b)
    if (shift.Contains(diJoy0 + b)) prefix += joy + IntToStr(b + 1) + "+";
  // Replaces what s held before.
  s = prefix + text;
}
