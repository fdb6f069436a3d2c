// The value model of the server windows' numeric edit boxes: one number
// with a range, shown in one of six formats, and the key filter that lets
// the user type only characters that fit the format. The window control
// (server/app/number_edit.h) holds one and feeds it texts and keys.
//
// Texts shown and typed use the user's number format (its decimal
// separator); the default is the locale's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/format_settings.h"
#include "platform/core/numbers.h"

enum class TNumberEditType : uint8_t {
  etIntBinary,
  etIntDecimal,
  etIntHex,
  etFloatGeneral,
  etFloatFixed,
  etFloatExponent
};
using enum TNumberEditType;

class TNumberEditValue {
 public:
  explicit TNumberEditValue(const TFormatSettings& Format = LocaleFormatSettings()) : FFormat(&Format) {}

  TNumberEditType EditType() const noexcept { return FEditType; }
  Extended Value() const noexcept { return FValue; }
  Extended Min() const noexcept { return FMin; }
  Extended Max() const noexcept { return FMax; }
  int Digits() const noexcept { return FDigits; }
  int Precision() const noexcept { return FPrecision; }
  // Kept with the form; no behaviour.
  Extended Step = 1.0;

  // Each setter answers whether the shown text must be rewritten.
  // Clamps into Min..Max.
  void SetValue(Extended Value);
  // Sets Value without the range check.
  void SetAsInteger(int64_t Value) noexcept { FValue = static_cast<Extended>(Value); }
  // Value rounded to the nearest 64-bit integer, halves to even.
  int64_t AsInteger() const noexcept;
  // A new Min above Max moves Max along (and the reverse); the value is
  // clamped again.
  bool SetMin(Extended Value);
  bool SetMax(Extended Value);
  // Negative becomes 0.
  bool SetDigits(int Value);
  bool SetPrecision(int Value);
  // Reads Text in the old format, then keeps its value in the new one.
  bool SetEditType(TNumberEditType Value, const std::string& Text);

  // The text of the value in the edit type's format.
  std::string Text() const;
  // The number a text stands for in the edit type's format, or none when
  // it does not convert ("Binary value is too large", "Value is not
  // binary", not a number).
  std::optional<Extended> Parse(const std::string& Text) const;
  // Parse, then clamp into Value; a text that does not convert leaves
  // Value as it was.
  void ReadText(const std::string& Text);
  // The character a typed key inserts (upper-cased, "." and "," as the
  // decimal separator in the float formats), or 0 when it is dropped.
  // Backspace (8) and Enter (13) pass.
  char FilterKey(char Key) const;

 private:
  Extended Clamp(Extended V) const noexcept { return V < FMin ? FMin : V > FMax ? FMax : V; }

  const TFormatSettings* FFormat;
  TNumberEditType FEditType = etIntDecimal;
  Extended FValue = 0, FMin = 0, FMax = 0;
  int FDigits = 3;
  int FPrecision = 7;
};
