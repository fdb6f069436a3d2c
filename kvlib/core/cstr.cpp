/*
 * Implements a byte string that owns a zero-terminated buffer with an explicit length and, on
 * request, a UTF-16 copy, together with helpers for numbers, code page conversion and files.
 * Replace and AppendBytes fill a new buffer before they release the old one and then drop the wide
 * copy, which Delete also does after editing in place. Wide input is first converted to
 * Windows-1252 bytes, so the narrow buffer is the one source of the text. Copying goes by length,
 * while Compare stops at the first zero byte.
 */
#include "kvlib/core/cstr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kvlib/core/errors.h"
#include "platform/core/numbers.h"

namespace kvlib {

namespace {

// Allocates one byte beyond n for the terminator; the n text bytes stay uninitialized and the
// caller must fill them.
char* NewText(int n) {
  char* text = new char[static_cast<size_t>(n) + 1];
  text[n] = '\0';
  return text;
}

// The limit is one below the int32 maximum, so that length + 1, with the terminator, still fits an
// int.
int CheckedLength(size_t n) {
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1))
    throw EException("CStr: Text too long.");
  return static_cast<int>(n);
}

// Code points of bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// An unassigned byte becomes the code point of the same value, for example 0x81 to U+0081; bytes
// outside 0x80..0x9F already equal theirs.
char16_t ByteToUtf16(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t(b);
  return b;
}

// Reverse of ByteToUtf16. Character 0 returns on the first line, so the zero entries of the table
// never match in the search. A character the code page lacks becomes '?'.
char Utf16ToByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  // The unassigned bytes map to themselves so that a round trip keeps them.
  if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] == 0) return static_cast<char>(c);
  return '?';
}

}  // namespace

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = ByteToUtf16(static_cast<unsigned char>(text[i]));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // For a pair, c stays the high surrogate, which has no byte, so both units together give a
    // single '?'. A lone surrogate gives one too.
    char16_t c = text[i];
    // A surrogate pair is one character outside the code page.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      ++i;
    out.push_back(Utf16ToByte(c));
  }
  return out;
}

CStr::CStr() : FText(NewText(0)), FWideText(nullptr), FLength(0) {}

CStr::CStr(char c) : FText(NewText(1)), FWideText(nullptr), FLength(1) { FText[0] = c; }

CStr::CStr(const char* text) : CStr(std::string_view(text ? text : "")) {}

// Copies by count, so zero bytes inside the data are kept. A negative length gives an empty text.
CStr::CStr(int length, const char* bytes) : FText(nullptr), FWideText(nullptr), FLength(0) {
  if (length < 0) length = 0;
  if (length > 0 && !bytes) throw EException("CStr: No data for a text of positive length.");
  FText = NewText(length);
  if (length > 0) std::memcpy(FText, bytes, static_cast<size_t>(length));
  FLength = length;
}

CStr::CStr(std::string_view text) : FText(nullptr), FWideText(nullptr), FLength(CheckedLength(text.size())) {
  FText = NewText(FLength);
  if (FLength) std::memcpy(FText, text.data(), text.size());
}

CStr::CStr(const char16_t* wideText) : CStr(std::string_view(Utf16ToCp1252(std::u16string_view(wideText ? wideText : u"")))) {}

CStr::CStr(const CStr& other) : CInterfacedObject(other), FText(nullptr), FWideText(nullptr), FLength(other.FLength) {
  FText = NewText(FLength);
  std::memcpy(FText, other.FText, static_cast<size_t>(FLength));
}

CStr::~CStr() {
  delete[] FText;
  FreeWide();
}

// The length is the full room although every byte is still zero, so Compare sees an empty text
// until the caller writes into it.
CStr CStr::WithRoom(int length) {
  CStr s;
  if (length > 0) {
    char* text = NewText(length);
    std::memset(text, 0, static_cast<size_t>(length));
    delete[] s.FText;
    s.FText = text;
    s.FLength = length;
  }
  return s;
}

const char* CStr::GetText() { return FText; }
int32_t CStr::GetLength() { return FLength; }

void CStr::FreeWide() noexcept {
  delete[] FWideText;
  FWideText = nullptr;
}

void CStr::Replace(const char* data, int n) {
  if (n < 0) n = 0;
  // Copy first: data may point into our own buffer.
  char* text = NewText(n);
  if (n) std::memmove(text, data, static_cast<size_t>(n));
  delete[] FText;
  FText = text;
  FLength = n;
  FreeWide();
}

CStr& CStr::operator=(const CStr& other) { return Assign(other); }

CStr& CStr::Assign(const CStr& other) {
  // Assigning an object to itself shares the buffer and needs no work.
  if (other.FText != FText) Replace(other.FText, other.FLength);
  return *this;
}

CStr& CStr::Assign(const char* text) {
  // A null text empties the string. A pointer into the middle of our own text also works, because
  // Replace copies before it frees.
  if (text != FText) {
    const size_t n = text ? std::strlen(text) : 0;
    Replace(text, CheckedLength(n));
  }
  return *this;
}

CStr& CStr::Assign(char c) {
  Replace(&c, 1);
  return *this;
}

CStr& CStr::Assign(const char16_t* wideText) {
  const std::string bytes = Utf16ToCp1252(std::u16string_view(wideText ? wideText : u""));
  Replace(bytes.data(), CheckedLength(bytes.size()));
  return *this;
}

void CStr::SetText(const char* data, int n) {
  if (n > 0 && !data) throw EException("CStr::SetText: No data for a text of positive length.");
  Replace(data, n);
}

void CStr::AppendBytes(const char* data, int n) {
  if (n <= 0) return;
  // The sum is formed in size_t, so two long texts reach the length check instead of overflowing
  // an int.
  const int length = CheckedLength(static_cast<size_t>(FLength) + static_cast<size_t>(n));
  char* joined = NewText(length);
  std::memcpy(joined, FText, static_cast<size_t>(FLength));
  std::memcpy(joined + FLength, data, static_cast<size_t>(n));
  // Released only after both copies, since data may be this very buffer when a text is appended to
  // itself.
  delete[] FText;
  FText = joined;
  FLength = length;
  FreeWide();
}

CStr& CStr::Append(const CStr& other) {
  AppendBytes(other.FText, other.FLength);
  return *this;
}

CStr& CStr::Append(const char* text) {
  if (text) AppendBytes(text, CheckedLength(std::strlen(text)));
  return *this;
}

CStr& CStr::Append(char c) {
  AppendBytes(&c, 1);
  return *this;
}

// Orders by unsigned byte value, case-sensitive and independent of the locale.
int CStr::Compare(const CStr& other) const noexcept { return std::strcmp(FText, other.FText); }
int CStr::Compare(const char* text) const noexcept { return std::strcmp(FText, text ? text : ""); }
int CStr::Compare(char c) const noexcept {
  const char text[2] = {c, '\0'};
  return std::strcmp(FText, text);
}
int CStr::Compare(const char16_t* wideText) const {
  return std::strcmp(FText, Utf16ToCp1252(std::u16string_view(wideText ? wideText : u"")).c_str());
}

CStr CStr::Left(int n) const { return CStr(std::clamp(n, 0, FLength), FText); }

CStr CStr::Right(int n) const {
  n = std::clamp(n, 0, FLength);
  return CStr(n, FText + (FLength - n));
}

// A negative start moves to 0 without shortening n: Mid(-2, 3) of "abcdef" is "abc".
CStr CStr::Mid(int start, int n) const {
  start = std::max(start, 0);
  n = std::max(n, 0);
  if (start >= FLength) return CStr();
  // Compares against the remaining length rather than adding start + n, which could overflow.
  n = std::min(n, FLength - start);
  return CStr(n, FText + start);
}

void CStr::Delete(int index, int n) {
  if (n <= 0 || index < 0 || index >= FLength) return;
  n = std::min(n, FLength - index);
  // The extra byte moves the terminator along. Delete(1, 2) on "abcdef" moves the 4 bytes of "def"
  // and its zero, leaving "adef"; the buffer keeps its size.
  std::memmove(FText + index, FText + index + n, static_cast<size_t>(FLength - index - n) + 1);
  FLength -= n;
  FreeWide();
}

// Rebuilds the copy on each call. The object owns it, so the pointer is valid only until the next
// call, a change of the text or the object's end.
const char16_t* CStr::GetWideText() {
  FreeWide();
  FWideText = new char16_t[static_cast<size_t>(FLength) + 1];
  for (int i = 0; i < FLength; ++i) FWideText[i] = ByteToUtf16(static_cast<unsigned char>(FText[i]));
  FWideText[FLength] = u'\0';
  return FWideText;
}

int CStr::GetMemorySize(bool withObject) const noexcept {
  // A wide copy adds two bytes per position to the one of the narrow text: length 4 counts 5 bytes
  // without it and 15 with it.
  int size = FWideText ? 3 * (FLength + 1) : FLength + 1;
  if (withObject) size += static_cast<int>(sizeof(CStr));
  return size;
}

// Copies all or nothing. For length 3, a size of 4 copies and returns 3, while a size of 3 leaves
// the buffer alone and returns 4, the size needed.
int CStr::CopyTo(char* buffer, int size) const noexcept {
  if (size > FLength && buffer) {
    std::memcpy(buffer, FText, static_cast<size_t>(FLength) + 1);
    return FLength;
  }
  return FLength + 1;
}

// Reads leading blanks, one sign and then digits up to the first other character: " -12ab" gives
// -12, and a text without digits gives 0.
int CStr::ToInt() const {
  const char* p = FText;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // One above the maximum is let through because the sign is applied later: "-2147483648" is
    // valid, and the check after the negation rejects the same digits without the minus.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
      throw EException(StrConcat("CStr::ToInt: Value out of range: ", *this).ToString());
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max())
    throw EException(StrConcat("CStr::ToInt: Value out of range: ", *this).ToString());
  return static_cast<int>(value);
}

// The default is returned when ToInt throws, which is for values out of range; a text without
// digits still gives 0.
int CStr::ToIntDef(int def) const noexcept {
  try {
    return ToInt();
  } catch (...) {
    return def;
  }
}

bool operator==(const CStr& a, const CStr& b) noexcept { return a.Compare(b) == 0; }
bool operator==(const CStr& a, const char* b) noexcept { return a.Compare(b) == 0; }

CStr operator+(const CStr& a, const CStr& b) {
  CStr s(a);
  s.Append(b);
  return s;
}
CStr operator+(const CStr& a, const char* b) {
  CStr s(a);
  s.Append(b);
  return s;
}
CStr operator+(const CStr& a, char b) {
  CStr s(a);
  s.Append(b);
  return s;
}
CStr operator+(const char* a, const CStr& b) {
  CStr s(a);
  s.Append(b);
  return s;
}

void StrCreate(const char* data, int length, CStr*& out) {
  // Cleared before the checks, so a throw leaves the caller with null.
  out = nullptr;
  if (length < 0) throw EException("StrCreate: Invalid length " + std::to_string(length) + ".");
  if (length > 0 && !data) throw EException("StrCreate: No data for a text of positive length.");
  out = CreateCounted<CStr>(length, data);
}

CStr IntToStr(int value, int radix) {
  if (radix < 2 || radix > 36) throw EException("IntToStr: Invalid radix " + std::to_string(radix) + ".");
  // Radix 2 needs the most room: 32 digits and a sign.
  char digits[40];
  int n = 0;
  // Unsigned arithmetic keeps the most negative value representable.
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    const uint32_t d = v % static_cast<uint32_t>(radix);
    // Digits come out lowest first and the sign last, so the buffer is reversed at the end: -255
    // in radix 16 is built as "FF-".
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
    v /= static_cast<uint32_t>(radix);
  } while (v);
  if (value < 0) digits[n++] = '-';
  std::reverse(digits, digits + n);
  return CStr(n, digits);
}

CStr FloatToStr(double value, int decimals) {
  int k = 1;
  double magnitude = std::fabs(value);
  // Dividing infinity by ten leaves it infinite, so the loop would never end.
  if (std::isfinite(magnitude))
    while (magnitude > 10.0) {
      magnitude /= 10.0;
      ++k;
    }
  // The runtime formats at most 18 significant digits.
  const int precision = std::clamp(decimals + k, 1, 18);
  return CStr(std::string_view(::FloatToStr(static_cast<Extended>(value), precision)));
}

CStr StrConcat(const char* text, const CStr& s) { return text + s; }

// XORs each byte with key + position + 1, cut to 8 bits, so a second call with the same key
// restores the text. A result byte may be zero; use the length, not the terminator, to find the
// end.
CStr ScrambleStr(uint8_t key, const CStr& source) {
  CStr out(source);
  char* p = out.GetCharPtr(0);
  for (int i = 0; i < out.Length(); ++i)
    p[i] = static_cast<char>(static_cast<uint8_t>(p[i]) ^ static_cast<uint8_t>(key + i + 1));
  return out;
}

// Characters that are not hex digits are skipped: "0x1F" gives 31. Longer input keeps its low 32
// bits, and "FFFFFFFF" gives -1.
int HexToInt(const char* text) noexcept {
  uint32_t value = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else
      continue;
    value = value * 16u + static_cast<uint32_t>(digit);
  }
  return static_cast<int>(value);
}

// Accepts backslashes as separators. A directory counts as not existing, as does a path that stat
// cannot read.
bool FileExists(const CStr& path) {
  if (path.IsEmpty()) return false;
  std::string p = path.ToString();
  std::replace(p.begin(), p.end(), '\\', '/');
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The terminator is not searched, so looking for a zero character gives null, unlike strchr.
const char* FindChar(const char* text, char c) noexcept {
  if (!text) return nullptr;
  for (const char* p = text; *p; ++p)
    if (*p == c) return p;
  return nullptr;
}

int LastDelimiter(const char*, const char*) { throw EException("LastDelimiter: not implemented."); }

}  // namespace kvlib
