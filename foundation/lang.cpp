/*
 * Keeps the set of offered languages and the current language, and looks up texts and language
 * names by them. Narrowing the set can move the current language, through SetLanguage; choosing a
 * language does not alter the set. Text lookups without a language use the current one.
 */
#include "foundation/lang.h"

#include "foundation/texts_kv.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"

namespace {
// Written on the main thread only; see the header.
TLanguages GLanguages = LanguageBit(lngEnglish);
TLanguage GLanguage = lngEnglish;

// Slots are indexed by language number minus 1, so this check also keeps the index within the
// table.
bool IsLanguage(TLanguage l) noexcept { return l >= 1 && l <= LanguageCount; }
}  // namespace

TLanguages GetLanguages() noexcept { return GLanguages; }

TLanguage GetLanguage() noexcept { return GLanguage; }

void SetLanguages(TLanguages languages) {
  // Masking comes before the empty test, so a set holding only bits 0 and 9 counts as empty and
  // becomes English.
  languages &= AllLanguages;
  if (languages == 0) languages = LanguageBit(lngEnglish);
  if (languages == GLanguages) return;
  GLanguages = languages;
  if (LanguageIn(GLanguage, GLanguages)) return;
  // Ascending order finds the lowest member: with English current, a new set of Dutch and French
  // (0x14) selects Dutch.
  for (TLanguage l = 1; l <= LanguageCount; ++l)
    if (LanguageIn(l, GLanguages)) {
      SetLanguage(l);
      return;
    }
}

void SetLanguage(TLanguage language) {
  if (language == lngNone) language = lngEnglish;
  // Refused before the assignment, so the current language survives the exception.
  if (!IsLanguage(language))
    throw EInvalidArgument("SetLanguage: Language %d does not exist.", static_cast<int>(language));
  GLanguage = language;
}

std::string LangTextIn(const TLangText& text, TLanguage language) {
  if (!IsLanguage(language)) return text.Texts[0];
  const std::string& s = text.Texts[language - 1];
  return s.empty() ? text.Texts[0] : s;
}

std::string LangText(const TLangText& text) { return LangTextIn(text, GLanguage); }

std::string Substitute(const std::string& text, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && arg != args.end()) {
      // The argument goes straight to the output and is not scanned again. "%s of %s" with the
      // single argument "3" gives "3 of %s".
      out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LanguageName(TLanguage language) {
  return IsLanguage(language) ? KvStrings::LanguageNames.Texts[language - 1] : std::string();
}

std::string LanguageNativeName(TLanguage language) {
  return IsLanguage(language) ? KvStrings::LanguageNativeNames.Texts[language - 1] : std::string();
}

TLanguage LanguageFromName(std::string_view name) noexcept {
  // TLanguage is unsigned; the loop stops when l reaches 0, before it could wrap.
  for (TLanguage l = LanguageCount; l >= 1; --l)
    if (AnsiSameText(name, KvStrings::LanguageNames.Texts[l - 1])) return l;
  return lngNone;
}
