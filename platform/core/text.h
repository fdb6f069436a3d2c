// Windows-1252 text held as bytes in std::string, and its conversions.
//
// Every text of the system (names in files, on the wire, in settings) is a
// Windows-1252 byte string. UTF-8 and UTF-16 appear only at the edges: file
// names on disk are UTF-8, Qt wants UTF-16. The five bytes that Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value, so every byte string survives a round trip.
//
// Case rules: the plain forms (UpperCase, SameText, CompareText) fold ASCII
// letters only; the Ansi forms fold every Windows-1252 letter that has a
// partner in the code page (A-Z, À-Þ except ×, Š, Œ, Ž, Ÿ). ß, µ and ƒ have
// none and stay as they are.
#pragma once

#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view s);
// Code points outside Windows-1252 and malformed UTF-8 bytes become '?'.
std::string Utf8ToCp1252(std::string_view s);
std::u16string Cp1252ToUtf16(std::string_view s);
// Code points outside Windows-1252 (a surrogate pair counts as one) and
// unpaired surrogates become '?'.
std::string Utf16ToCp1252(std::u16string_view s);

char AnsiUpperChar(char c) noexcept;
char AnsiLowerChar(char c) noexcept;
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// <0, 0 or >0. CompareText orders by the ASCII upper-case bytes, as the
// runtime does; AnsiCompareText by the Windows-1252 lower-case bytes (a
// fixed byte order, not a language's collation).
int CompareStr(std::string_view a, std::string_view b) noexcept;
int CompareText(std::string_view a, std::string_view b) noexcept;
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;

// Remove the characters up to and including ' ' (controls and blank).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// rfIgnoreCase compares Windows-1252 letters ignoring case.
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags);

// 1-based position of sub in s, 0 when absent (an empty sub is absent).
int Pos(std::string_view sub, std::string_view s) noexcept;
// s in quote characters, quote characters inside doubled: 'it''s'.
std::string QuotedStr(std::string_view s, char quote = '\'');
