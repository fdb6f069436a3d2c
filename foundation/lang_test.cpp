/*
 * Exercises the process-wide language state, the text lookup that falls back to English, the
 * language names, and the conversion of UTF-8 literals to Windows-1252 at compile time. The set of
 * enabled languages and the current language outlive a single test, so the fixture puts both back
 * to English before and after each of its tests. Most checks run over tables whose index or bit
 * number is the language number, 1 for English up to 8 for Swedish. The literal conversion touches
 * no shared state and runs without the fixture.
 */
#include "foundation/lang.h"

#include <gtest/gtest.h>

#include "foundation/texts_kv.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"

namespace {

class LangTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Narrowing the set can itself move the current language, so the current language is set second
  // and has the last word.
  static void Reset() {
    SetLanguages(LanguageBit(lngEnglish));
    SetLanguage(lngEnglish);
  }
};

// Bit l stands for language l: Set({1, 2}) is 2 | 4 = 6. Bit 0 is language 0, which SetLanguages
// is expected to drop, and an empty list gives 0.
TLanguages Set(std::initializer_list<int> ls) {
  TLanguages s = 0;
  for (int l : ls) s |= static_cast<TLanguages>(1u << l);
  return s;
}

TEST_F(LangTest, StartsWithEnglishOnly) {
  EXPECT_EQ(GetLanguages(), Set({1}));
  EXPECT_EQ(GetLanguage(), lngEnglish);
}

// Swedish is bit 8 (0x100), so 0xFE00 covers just the bits 9 to 15 that belong to no language.
// When the current language is missing from the new set, it has to move to one inside it: {3, 4}
// with English current ends at 3.
TEST_F(LangTest, SetLanguagesNormalisesTheSetAndKeepsTheCurrentLanguageValid) {
  struct Case {
    const char* What;
    TLanguages Before;
    TLanguage Current;
    TLanguages Given;
    TLanguages Expected;
    TLanguage ExpectedCurrent;
  } cases[] = {
      {"{0} becomes {1}", Set({1, 2}), 2, Set({0}), Set({1}), 1},
      {"empty becomes {1}", Set({1, 2}), 2, 0, Set({1}), 1},
      {"{3,4} with English current makes German current", Set({1}), 1, Set({3, 4}), Set({3, 4}), 3},
      {"a set holding the current language keeps it", Set({1, 2, 5}), 5, Set({2, 5, 8}), Set({2, 5, 8}), 5},
      {"language 0 is dropped from a mixed set", Set({1}), 1, Set({0, 6}), Set({6}), 6},
      {"bits above Swedish are dropped", Set({1}), 1, static_cast<TLanguages>(Set({7}) | 0xFE00), Set({7}), 7},
      {"only bits above Swedish gives {1}", Set({2}), 2, 0xFE00, Set({1}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Before and Current build the starting state. The call under test is the second SetLanguages,
    // which then has to deal with a known current language.
    SetLanguages(c.Before);
    SetLanguage(c.Current);
    SetLanguages(c.Given);
    EXPECT_EQ(GetLanguages(), c.Expected);
    EXPECT_EQ(GetLanguage(), c.ExpectedCurrent);
  }
}

TEST_F(LangTest, SetLanguageTakesAnyLanguageAndZeroMeansEnglish) {
  // Starting from German makes the switch to English by lngNone visible.
  SetLanguage(lngGerman);
  SetLanguage(lngNone);
  EXPECT_EQ(GetLanguage(), lngEnglish);
  SetLanguage(lngDanish);  // not enabled: accepted all the same
  EXPECT_EQ(GetLanguage(), lngDanish);
  EXPECT_EQ(GetLanguages(), Set({1}));
}

TEST_F(LangTest, SetLanguageRefusesNumbersAboveEight) {
  // A language other than the default is current first, so a refused call that still changed the
  // state would show in the last check.
  SetLanguage(lngFrench);
  EXPECT_THROW(SetLanguage(9), EInvalidArgument);
  EXPECT_THROW(SetLanguage(255), EInvalidArgument);
  EXPECT_EQ(GetLanguage(), lngFrench);
}

TEST_F(LangTest, LangTextFallsBackToEnglishForEmptySlots) {
  // The row that tells: "Mouse" has no Spanish and no Swedish text.
  const TLangText& mouse = KvStrings::InputMouse;
  // Index is the language number minus one: index 4 is Spanish and index 7 Swedish, the two slots
  // filled by the fallback.
  const char* expected[8] = {"Mouse", "Muis", "Maus", "Souris", "Mouse", "Mouse", "Mus", "Mouse"};
  for (TLanguage l = 1; l <= 8; ++l) {
    SetLanguage(l);
    EXPECT_EQ(LangText(mouse), expected[l - 1]) << "language " << int(l);
    EXPECT_EQ(LangTextIn(mouse, l), expected[l - 1]);
  }
}

TEST_F(LangTest, LangTextFollowsEveryLanguageChange) {
  TLangText t;
  // Slot 0 is English and slot 7 Swedish. Spanish, slot 4, is empty and so must give "one".
  t.Texts = {"one", "een", "eins", "un", "", "uno", "", "en"};
  SetLanguage(lngDutch);
  EXPECT_EQ(LangText(t), "een");
  SetLanguage(lngSpanish);
  EXPECT_EQ(LangText(t), "one");
  SetLanguage(lngSwedish);
  EXPECT_EQ(LangText(t), "en");
  // Numbers outside 1 to 8 have no slot and read as English.
  EXPECT_EQ(LangTextIn(t, 0), "one");
  EXPECT_EQ(LangTextIn(t, 12), "one");
}

TEST_F(LangTest, LanguageNamesAreEnglishWhateverTheCurrentLanguage) {
  // In the native table "Fran\xE7" "ais" is split because a hex escape takes in every hex digit
  // that follows, and the "a" of "ais" is one.
  const char* english[9] = {"", "English", "Dutch", "German", "French", "Spanish", "Italian", "Danish", "Swedish"};
  // Windows-1252 bytes written out, independent of the tables' conversion.
  const char* native[9] = {"", "English", "Nederlands", "Deutsch", "Fran\xE7" "ais", "Espa\xF1" "ol",
                           "Italiano", "Dansk", "Svensk"};
  for (TLanguage current : {lngEnglish, lngGerman, lngSwedish}) {
    SetLanguage(current);
    for (int l = 0; l <= 8; ++l) {
      EXPECT_EQ(LanguageName(static_cast<TLanguage>(l)), english[l]);
      EXPECT_EQ(LanguageNativeName(static_cast<TLanguage>(l)), native[l]);
    }
  }
  EXPECT_EQ(LanguageName(9), "");
  EXPECT_EQ(LanguageNativeName(200), "");
}

TEST_F(LangTest, LanguageFromNameMatchesEnglishNamesIgnoringCase) {
  struct Case {
    const char* Name;
    TLanguage Expected;
  } cases[] = {
      {"german", 3}, {"GERMAN", 3}, {"English", 1}, {"swedish", 8}, {"Danish", 7},
      {"Deutsch", 0},  // native names are not matched
      {"", 0},        {"Germa", 0}, {"German ", 0}, {"Nederlands", 0},
  };
  // Only the case may differ: a shortened name or a trailing blank gives 0.
  for (const Case& c : cases) EXPECT_EQ(LanguageFromName(c.Name), c.Expected) << c.Name;
}

// The table keeps bare c_str() pointers, so the result of a _cp literal has to outlive the
// expression that produced it.
TEST(Cp1252LiteralTest, ConvertsAtCompileTimeLikeTheRuntimeConversion) {
  struct Case {
    const char* Converted;
    const char* Utf8;
  } cases[] = {
      {"Fran\xC3\xA7" "ais"_cp.c_str(), "Fran\xC3\xA7" "ais"},
      {"\xE2\x82\xAC"_cp.c_str(), "\xE2\x82\xAC"},          // euro sign, 0x80
      {"\xC5\x92"_cp.c_str(), "\xC5\x92"},                  // OE ligature, 0x8C
      {"\xE2\x80\x99"_cp.c_str(), "\xE2\x80\x99"},          // right quote, 0x92
      {"\xC5\xB8"_cp.c_str(), "\xC5\xB8"},                  // Y diaeresis, 0x9F
      {"\xC2\xB0" "C"_cp.c_str(), "\xC2\xB0" "C"},          // degree sign
      {"Gr\xC3\xB6\xC3\x9F" "e"_cp.c_str(), "Gr\xC3\xB6\xC3\x9F" "e"},
      {"\xC2\x81"_cp.c_str(), "\xC2\x81"},                  // undefined byte kept
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.Converted), Utf8ToCp1252(c.Utf8)) << c.Utf8;
  // The loop only shows that both conversions agree. These two lines pin the result itself: the
  // three UTF-8 bytes of the euro sign become the single byte 0x80, and ASCII stays as it is.
  EXPECT_EQ(std::string("\xE2\x82\xAC"_cp.c_str()), "\x80");
  EXPECT_EQ(std::string("plain"_cp.c_str()), "plain");
}

}  // namespace
