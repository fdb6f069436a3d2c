/*
 * Implements the cursor scanners that the text parsers are built from. Each reader works on a copy
 * q of the cursor, or finds the item's end first, and writes P back once the item is accepted, so
 * a caller can try another reader at the same place after a failure. They stack up: ReadCoord3D
 * uses ReadFloatTuple, which uses ReadFloatList, which uses ReadFloat. The scan only finds how far
 * a number reaches; TryStrToInt, TryStrToInt64 and TryStrToFloat then decide on its value.
 */
#include "foundation/text_scanner.h"

#include <cstring>

#include "platform/core/hex_digits.h"

namespace {

// Zero is excluded so that SkipBlanks stops at the terminator. Bytes from 0x80 up fail too,
// whether char is signed (negative) or unsigned (above 32).
bool IsBlank(char c) noexcept { return c >= 1 && c <= 32; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) noexcept { return IsIdentStart(c) || IsDigit(c); }

// The extent of an integer item at P, or nullptr when there is none.
const char* ScanIntegerText(const char* P, bool allowHex) {
  const char* q = P;
  // A '$' commits to hex: "$g" fails here. With allowHex off, the '$' fails the digit test below.
  if (allowHex && *q == '$') {
    ++q;
    if (!IsHexDigitChar(*q)) return nullptr;
    while (IsHexDigitChar(*q)) ++q;
    return q;
  }
  if (*q == '+' || *q == '-') ++q;
  if (!IsDigit(*q)) return nullptr;
  while (IsDigit(*q)) ++q;
  return q;
}

// The converter does the range check: "99999999999" scans as 11 characters, fails as int32_t, and
// leaves both value and P alone.
template <class T, class Convert>
bool ReadIntegerItem(const char*& P, bool allowHex, T& value, Convert convert) {
  const char* end = ScanIntegerText(P, allowHex);
  if (!end) return false;
  T v;
  if (!convert(std::string_view(P, static_cast<size_t>(end - P)), v)) return false;
  value = v;
  P = end;
  return true;
}

void StoreElement(void* values, int elementSize, int index, Extended v) {
  auto* base = static_cast<unsigned char*>(values);
  if (elementSize == 4) {
    float f = static_cast<float>(v);
    // memcpy puts no demand on the alignment or the declared type of the caller's buffer.
    std::memcpy(base + static_cast<size_t>(index) * sizeof f, &f, sizeof f);
  } else if (elementSize == 8) {
    double d = static_cast<double>(v);
    std::memcpy(base + static_cast<size_t>(index) * sizeof d, &d, sizeof d);
  } else {
    std::memcpy(base + static_cast<size_t>(index) * sizeof v, &v, sizeof v);
  }
}

}  // namespace

bool SkipBlanks(const char*& P) {
  const char* q = P;
  while (IsBlank(*q)) ++q;
  bool moved = q != P;
  P = q;
  return moved;
}

bool ReadIdentifier(const char*& P, std::string& S) {
  S.clear();
  if (!IsIdentStart(*P)) return false;
  const char* q = P + 1;
  while (IsIdentChar(*q)) ++q;
  S.assign(P, q);
  P = q;
  return true;
}

bool ReadInteger(const char*& P, bool AllowHex, int32_t& Value) {
  return ReadIntegerItem(P, AllowHex, Value, [](std::string_view s, int32_t& v) { return TryStrToInt(s, v); });
}

bool ReadInt64(const char*& P, bool AllowHex, int64_t& Value) {
  return ReadIntegerItem(P, AllowHex, Value, [](std::string_view s, int64_t& v) { return TryStrToInt64(s, v); });
}

bool ReadFloat(const char*& P, const TFormatSettings& fs, Extended& Value) {
  const char* q = P;
  if (*q == '+' || *q == '-') ++q;
  if (IsDigit(*q)) {
    // '.' joins the run whatever the decimal separator is, so that a '.'
    // in a locale with ',' is consumed and then refused by the conversion.
    while (IsDigit(*q) || *q == '.') ++q;
  } else if (*q != fs.DecimalSeparator) {
    return false;
  }
  // With '.' as separator the run above has already taken it, so this serves ".5" and separators
  // such as ','. Hence "1." passes but "1," in a comma locale fails for want of a digit.
  if (*q == fs.DecimalSeparator) {
    ++q;
    if (!IsDigit(*q)) return false;
    while (IsDigit(*q)) ++q;
  }
  // An 'E' commits to an exponent: "1e" fails as a whole instead of giving 1 with "e" left over.
  if (*q == 'E' || *q == 'e') {
    ++q;
    if (*q == '+' || *q == '-') ++q;
    if (!IsDigit(*q)) return false;
    while (IsDigit(*q)) ++q;
  }
  Extended v;
  if (!TryStrToFloat(std::string_view(P, static_cast<size_t>(q - P)), v, fs)) return false;
  Value = v;
  P = q;
  return true;
}

bool ReadUntil(const char*& P, std::string& S, const TCharSet& Stop) {
  const char* q = P;
  while (*q && !Stop.Contains(*q)) ++q;
  S.assign(P, q);
  P = q;
  return !S.empty();
}

bool ReadFloatList(const char*& P, const TFormatSettings& fs, int Count, int ElementSize, void* Values) {
  if (Count < 1 || !Values) return false;
  const char* q = P;
  Extended v;
  if (!ReadFloat(q, fs, v)) return false;
  StoreElement(Values, ElementSize, 0, v);
  for (int i = 1; i < Count; ++i) {
    // Blanks are skipped only ahead of a further number, so P ends right behind the last one.
    SkipBlanks(q);
    if (*q != fs.ListSeparator) return false;
    ++q;
    SkipBlanks(q);
    if (!ReadFloat(q, fs, v)) return false;
    StoreElement(Values, ElementSize, i, v);
  }
  P = q;
  return true;
}

bool ReadFloatTuple(const char*& P, const TFormatSettings& fs, int Count, int ElementSize, void* Values) {
  const char* q = P;
  if (*q != '(') return false;
  ++q;
  SkipBlanks(q);
  if (!ReadFloatList(q, fs, Count, ElementSize, Values)) return false;
  SkipBlanks(q);
  if (*q != ')') return false;
  P = q + 1;
  return true;
}

bool ReadCoord3D(const char*& P, const TFormatSettings& fs, TCoord3D& V) {
  // A local array takes the partial result: "(1.5, 2)" stores two floats here before it fails, and
  // V stays unchanged.
  float values[3];
  if (!ReadFloatTuple(P, fs, 3, 4, values)) return false;
  V = {values[0], values[1], values[2]};
  return true;
}
