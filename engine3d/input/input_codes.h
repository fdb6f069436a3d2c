// Input codes, modifier states and the names of keys.
//
// Every key, button and hat direction is one 16-bit input code:
//   1..255    keyboard keys by scan-code number
//   256..263  mouse buttons 0..7
//   264..295  joystick buttons 0..31
//   296..311  joystick hat directions: 296 + 4 x hat + direction
//             (direction 0 up, 1 right, 2 down, 3 left)
// Code 0 is never produced.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/lang.h"

inline constexpr uint16_t kInputCodeCount = 312;
inline constexpr uint16_t kMouseButtonCode = 256;
inline constexpr uint16_t kJoyButtonCode = 264;
inline constexpr uint16_t kJoyHatCode = 296;

// Members of the modifier set.
enum TDIShiftState : uint8_t {
  diShift = 0,
  diCtrl = 1,
  diAlt = 2,
  diMouse0 = 8,   // .. diMouse0 + 7
  diJoy0 = 16,    // .. diJoy0 + 31
};

// A set of the 64 modifier members, 8 bytes: member n is bit n % 8 of
// byte n / 8 (bit n of the little-endian word).
struct TDIShiftStates {
  uint64_t Bits = 0;

  constexpr bool Contains(int member) const noexcept { return member >= 0 && member < 64 && (Bits >> member & 1u); }
  constexpr TDIShiftStates& Include(int member) noexcept {
    if (member >= 0 && member < 64) Bits |= uint64_t(1) << member;
    return *this;
  }
  constexpr TDIShiftStates& Exclude(int member) noexcept {
    if (member >= 0 && member < 64) Bits &= ~(uint64_t(1) << member);
    return *this;
  }
  friend constexpr TDIShiftStates operator&(TDIShiftStates a, TDIShiftStates b) noexcept { return {a.Bits & b.Bits}; }
  friend constexpr bool operator==(TDIShiftStates, TDIShiftStates) = default;
};
static_assert(sizeof(TDIShiftStates) == 8);

constexpr TDIShiftStates ShiftStates(std::initializer_list<int> members) {
  TDIShiftStates s;
  for (int m : members) s.Include(m);
  return s;
}

// Shift, Ctrl, Alt, the eight mouse buttons and the 32 joystick buttons:
// the bytes 07 FF FF FF FF FF 00 00.
inline constexpr TDIShiftStates kDefaultModifierMask{0x0000FFFFFFFFFF07ull};

// The object with mask M and required state R matches the state S when
// (M and S) = R.
constexpr bool ModifiersMatch(TDIShiftStates mask, TDIShiftStates required, TDIShiftStates state) noexcept {
  return (mask & state) == required;
}

// The code's own modifier member (Ctrl for both Ctrl keys, Shift, Alt, a
// mouse or joystick button's own member), -1 for other codes.
int OwnModifier(uint16_t code) noexcept;

// The key-name entry of a key code 1..255 (empty text otherwise). Named
// keys in eight languages; digits, letters and @ as their character;
// others "$" and two hex digits.
const TLangText& KeyName(uint16_t code);

// The display text of a binding in the current language: the modifier
// prefix ("Shift+", "Ctrl+", "Alt+", "Mouse1+".."Mouse8+", "Joy1+"..
// "Joy32+") and the code's own text (key name, "Mouse1".."Mouse8",
// "Joy1".."Joy32", or "$" and four hex digits).
void InputCodeToText(uint16_t code, const TDIShiftStates& shift, std::string& s);
