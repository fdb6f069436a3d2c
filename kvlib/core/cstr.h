// CStr, the library's string, and its text helpers.
//
// Text is 8-bit Windows-1252 bytes, always NUL-terminated; the length counts
// bytes without the terminator. A CStr also crosses the library boundary:
// programs receive display texts as counted CStr objects and read them
// through slots 5 (GetText) and 6 (GetLength) before releasing them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvlib/core/interfaced.h"

namespace kvlib {

class KVLIB_API CStr final : public CInterfacedObject {
  KV_INTERFACED(CStr)

  CStr();
  explicit CStr(char c);
  CStr(const char* text);  // null is taken as empty
  CStr(int length, const char* bytes);
  explicit CStr(std::string_view text);
  CStr(const char16_t* wideText);  // UTF-16; characters outside Windows-1252 become '?'
  CStr(const CStr& other);
  ~CStr();

  // A string of `length` bytes of room, zeroed, with the terminator at
  // `length`; a negative length gives an empty string.
  static CStr WithRoom(int length);

  // Slots 5 and 6 of the interface.
  virtual const char* GetText();
  virtual int32_t GetLength();

  const char* Text() const noexcept { return FText; }
  int Length() const noexcept { return FLength; }
  bool IsEmpty() const noexcept { return FLength == 0; }
  std::string_view View() const noexcept { return {FText, static_cast<size_t>(FLength)}; }
  std::string ToString() const { return std::string(View()); }
  char operator[](int index) const noexcept { return FText[index]; }

  CStr& operator=(const CStr& other);
  CStr& operator=(const char* text) { return Assign(text); }
  CStr& operator=(char c) { return Assign(c); }
  // Assigning the string's own buffer (or a part of it) is safe.
  CStr& Assign(const CStr& other);
  CStr& Assign(const char* text);
  CStr& Assign(char c);
  CStr& Assign(const char16_t* wideText);
  // Replaces the text by n bytes (n <= 0 empties it).
  void SetText(const char* data, int n);

  CStr& Append(const CStr& other);
  CStr& Append(const char* text);
  CStr& Append(char c);
  CStr& operator+=(const CStr& other) { return Append(other); }
  CStr& operator+=(const char* text) { return Append(text); }
  CStr& operator+=(char c) { return Append(c); }

  // strcmp of the 8-bit texts; a wide text is converted first; a character
  // counts as a one-character text. Negative, zero or positive.
  int Compare(const CStr& other) const noexcept;
  int Compare(const char* text) const noexcept;
  int Compare(char c) const noexcept;
  int Compare(const char16_t* wideText) const;

  // The first or last n bytes, n limited to 0..length.
  CStr Left(int n) const;
  CStr Right(int n) const;
  // start and n below 0 count as 0; n is cut at the end; a start beyond the
  // end gives an empty text.
  CStr Mid(int start, int n) const;
  // Removes n bytes at index (cut at the end); n <= 0 or an index outside
  // the text does nothing.
  void Delete(int index, int n);

  // Address of the byte at index; no range check (index 0..length is valid).
  const char* GetCharPtr(int index) const noexcept { return FText + index; }
  char* GetCharPtr(int index) noexcept { return FText + index; }

  // Converts the text into the wide (UTF-16) buffer, replacing an earlier
  // one, and returns it; valid until the next change of the string.
  const char16_t* GetWideText();
  // Bytes held: length + 1, or 3 * (length + 1) with a wide buffer; plus the
  // object itself when withObject.
  int GetMemorySize(bool withObject) const noexcept;
  // size > length: copies text and terminator and returns length; else
  // copies nothing and returns length + 1, the size needed.
  int CopyTo(char* buffer, int size) const noexcept;

  // Decimal value of the leading digits after blanks and an optional sign;
  // 0 when there are none. Raises EException when the value does not fit.
  int ToInt() const;
  // ToInt, or def when ToInt raises.
  int ToIntDef(int def) const noexcept;

 private:
  void Replace(const char* data, int n);
  void AppendBytes(const char* data, int n);
  void FreeWide() noexcept;

  char* FText;           // owned, length + 1 bytes
  char16_t* FWideText;   // owned, created on demand, else null
  int32_t FLength;
};

bool operator==(const CStr& a, const CStr& b) noexcept;
bool operator==(const CStr& a, const char* b) noexcept;
CStr operator+(const CStr& a, const CStr& b);
CStr operator+(const CStr& a, const char* b);
CStr operator+(const CStr& a, char b);
CStr operator+(const char* a, const CStr& b);

// Export: a new counted CStr of `length` bytes copied from data, stored in
// out with one reference for the caller. A negative length, or null data
// with a positive length, raises EException.
KVLIB_API void StrCreate(const char* data, int length, CStr*& out);

// value in the given radix (2..36, digits then capital letters); a minus sign
// for negative values. Another radix raises EException.
CStr IntToStr(int value, int radix = 10);
// General format of value with decimals + k significant digits, where k is
// 1 + the number of divisions by 10 that bring |value| to at most 10.
CStr FloatToStr(double value, int decimals);
// text followed by s; builds exception messages.
CStr StrConcat(const char* text, const CStr& s);
// Byte i of the result is source byte i XOR (key + i + 1) modulo 256;
// applying it twice with the same key gives the source back. This hides
// texts from a casual look into a file; it is obfuscation, not protection.
CStr ScrambleStr(uint8_t key, const CStr& source);
// Hexadecimal digits (0-9, A-F, a-f) accumulate value * 16 + digit; other
// characters are skipped. Wraps modulo 2^32.
int HexToInt(const char* text) noexcept;
// True when path names an existing file that is not a folder; '\' is
// accepted as a separator.
bool FileExists(const CStr& path);
// First occurrence of c in text, or null when the terminator comes first.
const char* FindChar(const char* text, char c) noexcept;
// Not available: always raises EException "LastDelimiter: not implemented.".
int LastDelimiter(const char* text, const char* delimiters);

// Windows-1252 to UTF-16 and back ('?' for characters outside the code page).
std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

}  // namespace kvlib
