/*
 * Checks the text tables as data: the tests walk rows of KvStrings, StrGUI and StrClient and
 * compare the eight language slots of each row with fixed expectations or with the row's own
 * English text. Slot 0 is English and the reference; slots 1 to 7 are Dutch, German, French,
 * Spanish, Italian, Danish and Swedish. AllTables feeds the tests that sweep whole tables, and
 * three helpers reduce a text to what a translation must keep or must not contain. The other tests
 * pin single rows, so a deliberate change of such a text has to be made here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/texts_client.h"
#include "foundation/texts_gui.h"
#include "foundation/texts_kv.h"

namespace {

// Pairs a table with the name that failure messages print. The span owns nothing, so the rows must
// outlive the Table.
struct Table {
  const char* Name;
  std::span<const TLangText* const> Rows;
};

std::vector<Table> AllTables() {
  // A table added here is covered by both sweeping tests without further change.
  return {{"KvStrings", KvStrings::Rows()}, {"StrGUI", StrGUI::Rows()}, {"StrClient", StrClient::Rows()}};
}

// The printf conversions of a text in order ("%s", "%d"; "%%" is none).
std::vector<std::string> Conversions(const std::string& s) {
  std::vector<std::string> out;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty text. The last
  // character cannot start a pair, so it is never looked at as one.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '%') {
      if (s[i + 1] == '%') {
        // Steps over the second '%' so that it cannot start a conversion of its own: "100%%d"
        // yields nothing, while "%%%d" yields "%d".
        ++i;
        continue;
      }
      // The cast matters where char is signed: a Latin-1 letter such as 0xE7 would otherwise reach
      // isalpha as a negative number, which is undefined.
      if (std::isalpha(static_cast<unsigned char>(s[i + 1]))) out.push_back(s.substr(i, 2));
    }
  return out;
}

// Accelerator marks: single '&' not part of "&&".
int Accelerators(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '&') {
      // A pair is consumed as a whole, so "Date && Time" counts 0 and "N&o to All" counts 1. A '&'
      // at the very end counts as a mark.
      if (i + 1 < s.size() && s[i + 1] == '&')
        ++i;
      else
        ++n;
    }
  return n;
}

// A lead byte of a two-byte UTF-8 sequence followed by a continuation byte:
// what an unconverted "é" would leave behind.
bool LooksLikeUtf8(const std::string& s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    // In UTF-8 "é" is C3 A9 and "œ" is C5 93, so both match. The single byte E7 of a correctly
    // converted "ç" is not among the lead bytes and passes.
    if ((a == 0xC2 || a == 0xC3 || a == 0xC5) && b >= 0x80 && b <= 0xBF) return true;
  }
  return false;
}

// Adding or removing a row in either of these tables means changing its number here.
TEST(TextTablesTest, RowCountsOfTheSharedTables) {
  EXPECT_EQ(KvStrings::Rows().size(), 192u);
  EXPECT_EQ(StrGUI::Rows().size(), 101u);
}

TEST(TextTablesTest, EveryRowHasEnglishDutchGermanFrenchAndItalian) {
  for (const Table& t : AllTables())
    for (const TLangText* row : t.Rows) {
      SCOPED_TRACE(std::string(t.Name) + ": " + row->English());
      // Spanish (4), Danish (6) and Swedish (7) are left out because they may be empty, as the
      // InputMouse row shows for Spanish and Swedish.
      for (int slot : {0, 1, 2, 3, 5}) EXPECT_FALSE(row->Texts[slot].empty()) << "slot " << slot;
    }
}

TEST(TextTablesTest, TranslationsKeepFormatsAndAccelerators) {
  for (const Table& t : AllTables())
    for (const TLangText* row : t.Rows) {
      const std::string& en = row->English();
      SCOPED_TRACE(std::string(t.Name) + ": " + en);
      for (int slot = 1; slot < 8; ++slot) {
        const std::string& s = row->Texts[slot];
        // An empty slot has no translation to compare.
        if (s.empty()) continue;
        // Order counts as well as number: printf takes its arguments by position, so "%d %s"
        // against an English "%s %d" fails.
        EXPECT_EQ(Conversions(s), Conversions(en)) << s;
        EXPECT_LE(Accelerators(s), 1) << s;
        // A mark in the English text obliges each filled translation to have exactly one; without
        // it, a translation may have none or one.
        if (Accelerators(en) == 1) {
          EXPECT_EQ(Accelerators(s), 1) << s;
        }
        EXPECT_FALSE(LooksLikeUtf8(s)) << s;
      }
    }
}

// Texts are expected as single-byte characters. The literal "Fran\xE7" "ais" is split because a
// hex escape takes in every hex digit that follows, and 'a' is one.
TEST(TextTablesTest, TellingRowsReadAsGiven) {
  struct Case {
    const TLangText* Row;
    std::array<const char*, 8> Texts;
  } cases[] = {
      {&KvStrings::ButtonAbort,
       {"&Abort", "&Afbreken", "&Abbrechen", "&Abandonner", "&Abortar", "&Interrompi", "&Afbryd", "&Ta bort"}},
      {&KvStrings::InputMouse, {"Mouse", "Muis", "Maus", "Souris", "", "Mouse", "Mus", ""}},
      {&KvStrings::LanguageCodes, {"EN", "NL", "DE", "FR", "SP", "IT", "DK", "SW"}},
      {&KvStrings::LanguageNames,
       {"English", "Dutch", "German", "French", "Spanish", "Italian", "Danish", "Swedish"}},
      {&KvStrings::LanguageNativeNames,
       {"English", "Nederlands", "Deutsch", "Fran\xE7" "ais", "Espa\xF1" "ol", "Italiano", "Dansk", "Svensk"}},
  };
  for (const Case& c : cases)
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(c.Row->Texts[slot], c.Texts[slot]) << c.Texts[0];
}

TEST(TextTablesTest, CompassPointsInEightLanguages) {
  // Index, then English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
  const char* table[16][8] = {
      {"N", "N", "N", "N", "N", "N", "N", "N"},
      {"NNE", "NNO", "NNO", "NNE", "NNE", "NNE", "NNE", "NNO"},
      {"NE", "NO", "NO", "NE", "NE", "NE", "NE", "NO"},
      {"ENE", "ONO", "ONO", "ENE", "ENE", "ENE", "ENE", "ONO"},
      {"E", "O", "O", "E", "E", "E", "E", "O"},
      {"ESE", "OZO", "OSO", "ESE", "ESE", "ESE", "ESE", "OSO"},
      {"SE", "ZO", "SO", "SE", "SE", "SE", "SE", "SO"},
      {"SSE", "ZZO", "SSO", "SSE", "SSE", "SSE", "SSE", "SSO"},
      {"S", "Z", "S", "S", "S", "S", "S", "S"},
      {"SSW", "ZZW", "SSW", "SSW", "SSW", "SSW", "SSW", "SSV"},
      {"SW", "ZW", "SW", "SW", "SW", "SW", "SW", "SV"},
      {"WSW", "WZW", "WSW", "WSW", "WSW", "WSW", "WSW", "VSV"},
      {"W", "W", "W", "W", "W", "W", "W", "V"},
      {"WNW", "WNW", "WNW", "WNW", "WNW", "WNW", "WNW", "VNV"},
      {"NW", "NW", "NW", "NW", "NW", "NW", "NW", "NV"},
      {"NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNV"},
  };
  // TLanguage counts from 1 while the columns count from 0, hence slot + 1. Point 5 in language 2,
  // for example, must read "OZO".
  for (int i = 0; i < 16; ++i)
    for (int slot = 0; slot < 8; ++slot)
      EXPECT_EQ(LangTextIn(*KvStrings::CompassPoints[i], static_cast<TLanguage>(slot + 1)), table[i][slot])
          << "point " << i << " language " << slot + 1;
}

TEST(TextTablesTest, EveryNamedKeyOfTheKeyboardHasAnInputNameRow) {
  // The named keys of the input devices' key table, and the mouse and
  // joystick prefixes.
  const char* names[] = {
      "Esc", "Minus", "Equals", "BkSp", "Tab", "LBracket", "RBracket", "Enter", "LCtrl", "Semicolon",
      "Apostrophe", "Grave", "LShift", "Backslash", "Comma", "Period", "Slash", "RShift", "NumpadStar", "LAlt",
      "Space", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLock",
      "ScrollLock", "Numpad7", "Numpad8", "Numpad9", "NumpadMinus", "Numpad4", "Numpad5", "Numpad6",
      "NumpadPlus", "Numpad1", "Numpad2", "Numpad3", "Numpad0", "NumpadPeriod", "OEM_102", "F11", "F12",
      "F13", "F14", "F15", "Kana", "ABNT_C1", "Convert", "NoConvert", "Yen", "ABNT_C2", "NumpadEquals",
      "PrevTrack", "Colon", "Underline", "Kanji", "Stop", "Ax", "Unlabeled", "NextTrack", "NumpadEnter",
      "RCtrl", "Mute", "Calculator", "PlayPause", "MediaStop", "VolumeDown", "VolumeUp", "WebHome",
      "NumpadComma", "NumpadSlash", "SysRQ", "RAlt", "Pause", "Home", "Up", "PgUp", "Left", "Right", "End",
      "Down", "PgDn", "Ins", "Del", "LWin", "RWin", "AppMenu", "Power", "Sleep", "Wake", "WebSearch",
      "WebFavorites", "WebRefresh", "WebStop", "WebForward", "WebBack", "MyComputer", "Mail", "MediaSelect",
      "Mouse", "Joy", "Shift", "Ctrl", "Alt"};
  for (const char* n : names) {
    const TLangText* row = KvStrings::FindInputName(n);
    // ASSERT rather than EXPECT, because the next line dereferences the row.
    ASSERT_NE(row, nullptr) << n;
    EXPECT_EQ(row->English(), n);
  }
  // The lookup is case-sensitive, as "Mouse" is found above, and a text that is no input name
  // gives null instead of some default row.
  EXPECT_EQ(KvStrings::FindInputName("mouse"), nullptr);
  EXPECT_EQ(KvStrings::FindInputName("Warning"), nullptr);
  EXPECT_EQ(KvStrings::FindInputName(""), nullptr);
}

// The comparison is exact, down to spelling, ampersands and line breaks, so the strings here must
// follow the tables character for character.
TEST(TextTablesTest, RowsAreFoundByTheirEnglishText) {
  struct Case {
    const TLangText* Row;
    const char* English;
  } cases[] = {
      {&KvStrings::ButtonNoToAll, "N&o to All"},
      {&KvStrings::ButtonYesToAll, "Yes to &All"},
      {&KvStrings::CaptionConfirm, "Confirm"},
      {&KvStrings::DirectXDiagNotFound, "DXDiag could no be found. Please install DirectX 8 or a higher version."},
      {&KvStrings::StartUpColorDepth,
       "To run this application, the desktop must have a color resolution of 16 bits or more.\r\n\r\n"
       "Do you want to open the Screen Settings Dialog to change the settings?"},
      {&StrGUI::UnitCelsius, "\xB0" "C (degrees Celsius)"},
      {&StrGUI::ReverseXAxis, "Reverse X-as"},
      {&StrGUI::DateAndTime, "Date && Time"},
      {&StrClient::KeyChangeMinimumRPM, "Change Minumum RPM"},
      {&StrClient::SessionServerAddress, "Session server adress"},
      {&StrClient::UpdateClickToDownload, "Click here to download OHX v%s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Row->English(), c.English);
}

TEST(TextTablesTest, RepeatedRowsReadTheSameInEveryLanguage) {
  EXPECT_EQ(StrGUI::Distance, StrGUI::CameraDistance);
  EXPECT_EQ(StrClient::Distance, StrGUI::Distance);
  EXPECT_EQ(StrClient::Waves, StrGUI::Waves);
  EXPECT_EQ(StrClient::UnitKnots, StrGUI::UnitKnots);
  // Equal in content, yet separate objects: each table holds its own row, so editing one does not
  // change the other and the comparisons above would then fail.
  EXPECT_NE(&StrClient::Waves, &StrGUI::Waves);
}

}  // namespace
