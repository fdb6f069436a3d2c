/*
 * Keeps one number and converts it to and from the text of an edit field, as binary, decimal,
 * hexadecimal or floating point according to FEditType. Typed keys pass FilterKey one at a time;
 * the whole text then goes through Parse, and a readable result is clamped and stored. Text goes
 * the other way. The bool setters return false when nothing changed.
 */
#include "server/number_edit_value.h"

#include <cctype>
#include <cmath>

// Rounds by the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
int64_t TNumberEditValue::AsInteger() const noexcept {
  const Extended r = std::nearbyint(FValue);
  // Only NaN differs from itself. It and values beyond int64_t must be caught before the cast,
  // which is undefined for them.
  if (!(r == r)) return 0;
  if (r >= 9.2233720368547758e18L) return INT64_MAX;
  if (r <= -9.2233720368547758e18L) return INT64_MIN;
  return static_cast<int64_t>(r);
}

void TNumberEditValue::SetValue(Extended Value) { FValue = Clamp(Value); }

bool TNumberEditValue::SetMin(Extended Value) {
  if (Value == FMin) return false;
  FMin = Value;
  // The newer limit wins: a minimum of 20 over a maximum of 10 raises the maximum to 20. The value
  // is clamped only once both limits are settled.
  if (FMin > FMax) FMax = FMin;
  FValue = Clamp(FValue);
  return true;
}

bool TNumberEditValue::SetMax(Extended Value) {
  if (Value == FMax) return false;
  FMax = Value;
  if (FMax < FMin) FMin = FMax;
  FValue = Clamp(FValue);
  return true;
}

bool TNumberEditValue::SetDigits(int Value) {
  // Done before the comparison, so -3 counts as no change when FDigits is 0.
  if (Value < 0) Value = 0;
  if (Value == FDigits) return false;
  FDigits = Value;
  return true;
}

bool TNumberEditValue::SetPrecision(int Value) {
  if (Value == FPrecision) return false;
  FPrecision = Value;
  return true;
}

bool TNumberEditValue::SetEditType(TNumberEditType Value, const std::string& Text) {
  if (Value == FEditType) return false;
  // Must run before FEditType changes, because the text is written in the old form: "101" is 5 in
  // binary but 257 in hexadecimal. Unreadable text keeps the number.
  const std::optional<Extended> v = Parse(Text);
  FEditType = Value;
  SetValue(v ? *v : FValue);
  return true;
}

std::string TNumberEditValue::Text() const {
  switch (FEditType) {
    case etIntBinary: {
      // Keeps the low 32 bits, so -1 shows as 32 ones.
      const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(AsInteger()));
      int width = FDigits < 1 ? 1 : FDigits > 32 ? 32 : FDigits;
      // FDigits is a minimum width. With 4, the number 5 gives "0101", while 37 has bit 5 set and
      // widens to "100101".
      for (int b = 31; b >= width; --b)
        if (bits >> b & 1) {
          width = b + 1;
          break;
        }
      std::string s;
      for (int b = width - 1; b >= 0; --b) s += (bits >> b & 1) ? '1' : '0';
      return s;
    }
    case etIntDecimal: return IntToStr(AsInteger());
    case etIntHex: return IntToHex(static_cast<uint64_t>(AsInteger()), FDigits);
    case etFloatGeneral: return FloatToStrF(FValue, ffGeneral, FPrecision, FDigits, *FFormat);
    case etFloatFixed: return FloatToStrF(FValue, ffFixed, FPrecision, FDigits, *FFormat);
    case etFloatExponent: return FloatToStrF(FValue, ffExponent, FPrecision, FDigits, *FFormat);
  }
  return {};
}

std::optional<Extended> TNumberEditValue::Parse(const std::string& Text) const {
  switch (FEditType) {
    case etIntBinary: {
      if (Text.empty()) return 0;
      // More than 32 digits would shift the leading ones out of v.
      if (Text.size() > 32) return std::nullopt;  // "Binary value is too large"
      uint32_t v = 0;
      for (char c : Text) {
        if (c != '0' && c != '1') return std::nullopt;  // "Value is not binary"
        v = v << 1 | uint32_t(c - '0');
      }
      return static_cast<Extended>(v);
    }
    case etIntDecimal: {
      int64_t v;
      // Decimal only: the runtime's reader would take "$" hex as well.
      for (char c : Text)
        if (c == '$' || c == 'x' || c == 'X') return std::nullopt;
      if (!TryStrToInt64(Text, v)) return std::nullopt;
      return static_cast<Extended>(v);
    }
    case etIntHex: {
      int64_t v;
      // The "$" makes the reader take hexadecimal, so "1F" gives 31.
      if (Text.empty() || !TryStrToInt64("$" + Text, v)) return std::nullopt;
      return static_cast<Extended>(v);
    }
    default: {
      Extended v;
      if (!TryStrToFloat(Text, v, *FFormat)) return std::nullopt;
      return v;
    }
  }
}

// Unreadable text, such as a lone "-" while typing, leaves the value as it was.
void TNumberEditValue::ReadText(const std::string& Text) {
  if (const std::optional<Extended> v = Parse(Text)) FValue = Clamp(*v);
}

// Returns the key to insert, or 0 to refuse it. It sees no surrounding text, so "1-2" can be typed
// and is refused by Parse.
char TNumberEditValue::FilterKey(char Key) const {
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(Key)));
  if (c == 8 || c == 13) return c;
  const bool digit = c >= '0' && c <= '9';
  switch (FEditType) {
    case etIntBinary: return c == '0' || c == '1' ? c : 0;
    case etIntDecimal: return digit || c == '-' ? c : 0;
    case etIntHex: return digit || c == '$' || (c >= 'A' && c <= 'F') ? c : 0;
    default:
      // Point and comma both become the format's separator, so either key works.
      if (c == '.' || c == ',' || c == FFormat->DecimalSeparator) return FFormat->DecimalSeparator;
      return digit || c == '+' || c == '-' || c == 'E' ? c : 0;
  }
}
