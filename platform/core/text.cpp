/*
 * Converts between Windows-1252 bytes and Unicode, and folds, compares, trims and replaces byte
 * strings. Conversions go through a single code point at a time, with one table serving both
 * directions for the bytes 0x80..0x9F. Case work runs through two templates, CompareFolded and
 * Map, which take the folding as a parameter: ASCII functions for the plain forms, tables built at
 * compile time for the Ansi forms. Nothing here changes shared state, and every folding maps one
 * byte to one byte, which StringReplace relies on.
 */
#include "platform/core/text.h"

#include <array>

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals
// Unicode's first 256 code points.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 gives U+20AC from the table; 0xE9 gives U+00E9 unchanged.
char32_t ByteToCodePoint(unsigned char b) noexcept {
  return b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : b;
}

// The byte of a code point, or -1 when the code page lacks it.
int CodePointToByte(char32_t cp) noexcept {
  // Code points 0x80..0x9F are left out on purpose: U+0080 has no byte, since byte 0x80 is the
  // euro sign, while U+0081 is found by the search below because the table maps that byte to
  // itself.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // The position in the table gives the byte: U+0160 stands at index 10, so the result is 0x8A.
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return 0x80 + i;
  return -1;
}

char ToByteOrQuestion(char32_t cp) noexcept {
  int b = CodePointToByte(cp);
  return static_cast<char>(b < 0 ? '?' : b);
}

// Indexed by the unsigned byte. A byte without a partner holds itself in both arrays.
struct TCaseTables {
  std::array<unsigned char, 256> Upper, Lower;
};

constexpr TCaseTables MakeCaseTables() {
  TCaseTables t{};
  // Both tables start as the identity, so only real pairs need entries afterwards.
  for (int i = 0; i < 256; ++i) t.Upper[i] = t.Lower[i] = static_cast<unsigned char>(i);
  auto pair = [&t](int upper, int lower) {
    t.Upper[lower] = static_cast<unsigned char>(upper);
    t.Lower[upper] = static_cast<unsigned char>(lower);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  // The lower-case letter lies 32 above: 0xC9 pairs with 0xE9. 0xD7 is the multiplication sign and
  // would be paired with the division sign. The range stops before 0xDF, because 0xDF + 32 is
  // 0xFF, whose capital is 0x9F.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) pair(c, c + 32);
  pair(0x8A, 0x9A);  // Š š
  pair(0x8C, 0x9C);  // Œ œ
  pair(0x8E, 0x9E);  // Ž ž
  pair(0x9F, 0xFF);  // Ÿ ÿ
  return t;
}

constexpr TCaseTables kCase = MakeCaseTables();

unsigned char AsciiUpper(unsigned char c) noexcept { return c >= 'a' && c <= 'z' ? c - 32 : c; }
unsigned char AsciiLower(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Returns the difference of the first folded bytes that differ; if one string is a prefix of the
// other, the shorter comes first. Callers may rely on the sign only, not on the size of the
// result.
template <class Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Going through unsigned char puts bytes from 0x80 up after ASCII, whether or not plain char
    // is signed.
    int ca = fold(static_cast<unsigned char>(a[i]));
    int cb = fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <class Fold>
std::string Map(std::string_view s, Fold fold) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return out;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
// letters would be trimmed as blanks.
bool IsBlank(char c) noexcept { return static_cast<unsigned char>(c) <= ' '; }

// Three bytes are enough because the callers pass only code points from ByteToCodePoint, the
// highest being U+2122. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (char c : s) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

// Decodes by hand. The lead byte gives the number of continuation bytes and the first bits of the
// code point, and each continuation byte adds six more.
std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of s is
    // refused before anything past the end is read.
    bool ok = i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // kMin is the smallest value that needs this length: C0 AF decodes to 0x2F, below 0x80, so it
    // is overlong.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // A well-formed sequence is consumed whole, so a character the code page lacks costs one '?'
    // however many bytes it had.
    out += ToByteOrQuestion(cp);
    i += extra + 1;
  }
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view s) {
  // One unit per byte is exact, since no byte maps beyond U+FFFF.
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char16_t>(ByteToCodePoint(static_cast<unsigned char>(s[i])));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    // Both halves of a pair are consumed for a single '?': D83D DE00 followed by '!' gives "?!". A
    // high half at the very end fails the bounds test and counts as unpaired.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out += '?';
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      out += ToByteOrQuestion(u);
    }
  }
  return out;
}

char AnsiUpperChar(char c) noexcept { return static_cast<char>(kCase.Upper[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) noexcept { return static_cast<char>(kCase.Lower[static_cast<unsigned char>(c)]); }

std::string UpperCase(std::string_view s) { return Map(s, AsciiUpper); }
std::string LowerCase(std::string_view s) { return Map(s, AsciiLower); }
std::string AnsiUpperCase(std::string_view s) {
  return Map(s, [](unsigned char c) { return kCase.Upper[c]; });
}
std::string AnsiLowerCase(std::string_view s) {
  return Map(s, [](unsigned char c) { return kCase.Lower[c]; });
}

int CompareStr(std::string_view a, std::string_view b) noexcept {
  return CompareFolded(a, b, [](unsigned char c) { return c; });
}
int CompareText(std::string_view a, std::string_view b) noexcept { return CompareFolded(a, b, AsciiUpper); }
// Folding to lower case decides where the characters between 'Z' and 'a' sort: '_' (0x5F) comes
// before 'a' (0x61) here, but after it in CompareText, where 'a' counts as 0x41.
int AnsiCompareText(std::string_view a, std::string_view b) noexcept {
  return CompareFolded(a, b, [](unsigned char c) { return kCase.Lower[c]; });
}
bool SameText(std::string_view a, std::string_view b) noexcept {
  // Folding never changes the length, so strings of different size cannot be equal and need no
  // scan.
  return a.size() == b.size() && CompareText(a, b) == 0;
}
bool AnsiSameText(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

// The temporary from TrimRight lives until the full expression ends, by which time TrimLeft has
// copied its result.
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags) {
  // An empty pattern would match at every position without moving from forward, so rfReplaceAll
  // would loop forever.
  if (oldPattern.empty()) return std::string(s);
  // Case folding is one byte to one byte, so positions in the folded copies
  // are positions in s.
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  const std::string hay = ignoreCase ? AnsiUpperCase(s) : std::string(s);
  const std::string needle = ignoreCase ? AnsiUpperCase(oldPattern) : std::string(oldPattern);
  std::string out;
  size_t from = 0;
  while (true) {
    size_t at = hay.find(needle, from);
    if (at == std::string::npos) break;
    // Copies from s, not from the folded hay, so text outside the matches keeps its case.
    out.append(s.substr(from, at - from));
    out.append(newPattern);
    // The search resumes after the match and never looks at inserted text: "aaa" with "aa"
    // replaced by "b" gives "ba".
    from = at + needle.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s.substr(from));
  return out;
}

int Pos(std::string_view sub, std::string_view s) noexcept {
  // find would report an empty sub at offset 0, which would come out as position 1.
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string QuotedStr(std::string_view s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}
