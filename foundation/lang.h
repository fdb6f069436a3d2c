// Languages and multilingual texts.
//
// Every text shown to users is a TLangText: one Windows-1252 string per
// language slot, looked up with LangText in the current language and
// falling back to English where a slot is empty. The module keeps the
// current language and the set of languages the running program offers;
// both are written on the main thread only (at start-up and from the
// configuration window) and other threads do not read texts.
//
// Text tables are written in UTF-8 source: a literal that is plain ASCII is
// taken as it is, a literal with other characters must carry the _cp suffix
// ("Français"_cp), which converts it to Windows-1252 at compile time. A
// non-ASCII literal without the suffix, or a character that Windows-1252
// cannot hold, does not compile, so no UTF-8 bytes reach a table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Language number: 1 English, 2 Dutch, 3 German, 4 French, 5 Spanish,
// 6 Italian, 7 Danish, 8 Swedish; 0 means none.
using TLanguage = uint8_t;
inline constexpr TLanguage lngNone = 0;
inline constexpr TLanguage lngEnglish = 1;
inline constexpr TLanguage lngDutch = 2;
inline constexpr TLanguage lngGerman = 3;
inline constexpr TLanguage lngFrench = 4;
inline constexpr TLanguage lngSpanish = 5;
inline constexpr TLanguage lngItalian = 6;
inline constexpr TLanguage lngDanish = 7;
inline constexpr TLanguage lngSwedish = 8;
inline constexpr int LanguageCount = 8;

// Set of languages: bit n stands for language n. Bit 0 (none) and bits 9 to
// 15 are never set in the module's enabled set.
using TLanguages = uint16_t;
constexpr TLanguages LanguageBit(TLanguage l) noexcept {
  return l <= LanguageCount ? static_cast<TLanguages>(1u << l) : 0;
}
constexpr bool LanguageIn(TLanguage l, TLanguages set) noexcept { return l != 0 && (set & LanguageBit(l)) != 0; }
inline constexpr TLanguages AllLanguages = 0x1FE;

// A text literal for the tables, already in Windows-1252. Built from an
// ASCII literal by the implicit constructor or from any literal by _cp.
class TCp1252Literal {
 public:
  // Clang 14 does not evaluate this constructor at compile time where it
  // converts a table row's argument: there it checks at run time, and kept
  // out of line its loop is compiled once rather than once a literal (a
  // table of a thousand literals took the sanitizer build a minute).
  // GCC still refuses a non-ASCII literal at compile time.
  [[gnu::noinline]] consteval TCp1252Literal(const char* ascii) : FText(ascii) {
    for (const char* c = ascii; *c; ++c)
      if (static_cast<unsigned char>(*c) >= 0x80) NonAsciiLiteralNeedsCpSuffix();
  }
  // For the _cp operator: bytes that are Windows-1252 already.
  static consteval TCp1252Literal FromConverted(const char* cp1252) { return TCp1252Literal(cp1252, 0); }
  const char* c_str() const noexcept { return FText; }

 private:
  constexpr TCp1252Literal(const char* cp1252, int) : FText(cp1252) {}
  // Not constexpr: reaching it in a constant evaluation is the compile error.
  static void NonAsciiLiteralNeedsCpSuffix() {}

  const char* FText;
};

namespace kv_detail {
template <size_t N>
struct Utf8Literal {
  char Bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) Bytes[i] = s[i];
  }
};

// Not constexpr: a text that Windows-1252 cannot hold stops the compiler here.
inline void CharacterNotInWindows1252() {}
inline void MalformedUtf8Literal() {}

consteval unsigned char CodePointToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  // The five bytes the code page leaves undefined keep their C1 values.
  if (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D) return static_cast<unsigned char>(cp);
  constexpr char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (high[i] != 0 && high[i] == cp) return static_cast<unsigned char>(0x80 + i);
  CharacterNotInWindows1252();
  return '?';
}

template <size_t N>
struct Cp1252Bytes {
  char Bytes[N]{};
};

template <size_t N>
consteval Cp1252Bytes<N> Utf8ToCp1252Literal(const char (&s)[N]) {
  Cp1252Bytes<N> out{};
  size_t o = 0;
  for (size_t i = 0; i + 1 < N;) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The terminating zero sits at N - 1 and must not be part of a sequence.
    if (extra < 0 || i + static_cast<size_t>(extra) >= N - 1) MalformedUtf8Literal();
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) MalformedUtf8Literal();
      cp = (cp << 6) | (c & 0x3F);
    }
    out.Bytes[o++] = static_cast<char>(CodePointToCp1252(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

template <Utf8Literal S>
struct Cp1252Of {
  static constexpr Cp1252Bytes<sizeof(S.Bytes)> Value = Utf8ToCp1252Literal(S.Bytes);
};
}  // namespace kv_detail

template <kv_detail::Utf8Literal S>
consteval TCp1252Literal operator""_cp() {
  return TCp1252Literal::FromConverted(kv_detail::Cp1252Of<S>::Value.Bytes);
}

// One string per language slot: slot 0 English, 1 Dutch, 2 German,
// 3 French, 4 Spanish, 5 Italian, 6 Danish, 7 Swedish. An empty slot means
// "no translation". Table rows are constants built before main and never
// changed; records filled at run time (descriptions read from files, the
// key-name table) assign Texts directly.
struct TLangText {
  std::array<std::string, LanguageCount> Texts;

  TLangText() = default;
  TLangText(TCp1252Literal english, TCp1252Literal dutch, TCp1252Literal german, TCp1252Literal french,
            TCp1252Literal spanish, TCp1252Literal italian, TCp1252Literal danish, TCp1252Literal swedish)
      : Texts{english.c_str(), dutch.c_str(),   german.c_str(), french.c_str(),
              spanish.c_str(), italian.c_str(), danish.c_str(), swedish.c_str()} {}

  const std::string& English() const noexcept { return Texts[0]; }
  friend bool operator==(const TLangText&, const TLangText&) = default;
};

// The enabled set, initially {English}.
TLanguages GetLanguages() noexcept;
// The current language, initially English.
TLanguage GetLanguage() noexcept;
// Drops language 0 and the bits above Swedish; an empty result becomes
// {English}. When the current language is not in the new set, the lowest
// enabled language becomes current.
void SetLanguages(TLanguages languages);
// 0 becomes English; a number above 8 is refused with EInvalidArgument.
// The enabled set is not checked: callers choose from it.
void SetLanguage(TLanguage language);

// The current language's string, or the English one where it is empty.
std::string LangText(const TLangText& text);
// The string of a given language with the same fallback; English for 0 or
// a number above 8.
std::string LangTextIn(const TLangText& text, TLanguage language);
// A table text with each "%s" replaced, in order, by the next of args;
// the arguments are never read as formats (a user's name with "%" in it
// stays as it is), and a "%s" beyond the last argument stays.
std::string Substitute(const std::string& text, std::initializer_list<std::string> args);

// The English name ("English" ... "Swedish") whatever the current
// language; empty for 0 and numbers above 8.
std::string LanguageName(TLanguage language);
// The name in the language itself ("Nederlands", "Deutsch", ...); empty
// for 0 and numbers above 8.
std::string LanguageNativeName(TLanguage language);
// The language whose English name equals name ignoring case; 0 when none.
// Native names are not matched.
TLanguage LanguageFromName(std::string_view name) noexcept;
