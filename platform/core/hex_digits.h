// Hexadecimal digits both ways, for every reader and writer of hex text.
#pragma once

// The upper-case digits by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit of either case; -1 for any other
// character (a byte above 127 too, whatever the sign of char).
constexpr int HexDigitValue(int c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool IsHexDigitChar(int c) noexcept { return HexDigitValue(c) >= 0; }

static_assert(HexDigitValue('f') == 15 && HexDigitValue('A') == 10 && HexDigitValue('9') == 9);
static_assert(HexDigitValue('g') < 0 && HexDigitValue('/') < 0 && HexDigitValue(-23) < 0);
