// Scanners over a zero-terminated 8-bit text: the building blocks of the
// object-file, typed-file, VRML and INI readers and of the text
// conversions.
//
// The cursor P points at the next character of a buffer that ends with a
// zero byte (std::string::c_str() is such a buffer; an embedded zero ends
// the text early). Every scanner either consumes one complete item and
// moves P past it, or leaves P where it was and answers false; none
// raises. SkipBlanks and ReadUntil move as far as they can.
//
// A blank is any character 1 to 32 (space, tab, line ends, other
// controls). Numbers use fs's decimal separator and list separator; files
// pass InvariantFormatSettings().
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/format_settings.h"
#include "foundation/math_types.h"

// A set of 8-bit characters.
class TCharSet {
 public:
  TCharSet() = default;
  TCharSet(std::initializer_list<char> chars) {
    for (char c : chars) FBits.set(static_cast<unsigned char>(c));
  }
  explicit TCharSet(std::string_view chars) {
    for (char c : chars) FBits.set(static_cast<unsigned char>(c));
  }
  bool Contains(char c) const noexcept { return FBits.test(static_cast<unsigned char>(c)); }
  TCharSet& Include(char c) noexcept {
    FBits.set(static_cast<unsigned char>(c));
    return *this;
  }

 private:
  std::bitset<256> FBits;
};

// True when at least one blank was skipped.
bool SkipBlanks(const char*& P);
// A letter A-Z/a-z or '_', then letters, digits and '_'. On failure S is
// empty.
bool ReadIdentifier(const char*& P, std::string& S);
// With allowHex and a '$' first: at least one hexadecimal digit, read as a
// 32-bit pattern ("$FFFFFFFF" is -1). Otherwise an optional sign and at
// least one decimal digit. A value out of range fails; Value is changed
// only on success.
bool ReadInteger(const char*& P, bool AllowHex, int32_t& Value);
bool ReadInt64(const char*& P, bool AllowHex, int64_t& Value);
// Optional sign; digits and '.' characters (or fs's decimal separator
// first); fs's decimal separator with at least one digit; an exponent 'E'
// or 'e' with optional sign and at least one digit. The consumed text is
// then converted with fs; a text such as 1.2.3 is consumed and refused.
bool ReadFloat(const char*& P, const TFormatSettings& fs, Extended& Value);
// Copies up to the zero or the first character of Stop, on which P ends;
// true when at least one character was copied.
bool ReadUntil(const char*& P, std::string& S, const TCharSet& Stop);
// Count numbers (at least 1) separated by fs's list separator with
// optional blanks around it, stored one after another at Values as float
// (ElementSize 4), double (8) or Extended (any other size; stride
// sizeof(Extended)). P moves only on success, but elements before a
// failure may already be stored.
bool ReadFloatList(const char*& P, const TFormatSettings& fs, int Count, int ElementSize, void* Values);
// "(" right at P, optional blanks, the list, optional blanks, ")".
bool ReadFloatTuple(const char*& P, const TFormatSettings& fs, int Count, int ElementSize, void* Values);
bool ReadCoord3D(const char*& P, const TFormatSettings& fs, TCoord3D& V);
