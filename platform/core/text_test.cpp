#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace {

// Pairs of a Windows-1252 byte string and its UTF-8 form, taken from the
// code page chart.
TEST(Text, Cp1252AndUtf8) {
  struct {
    const char* Cp1252;
    const char* Utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},                  // euro sign U+20AC
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},        // été
      {"\x8A\x9A\x8C\x9C", "\xC5\xA0\xC5\xA1\xC5\x92\xC5\x93"},  // Š š Œ œ
      {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},          // Ÿ ÿ
      {"\x99", "\xE2\x84\xA2"},                  // trade mark U+2122
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes
      {"\xA0\xB0", "\xC2\xA0\xC2\xB0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.Cp1252), c.Utf8) << c.Cp1252;
    EXPECT_EQ(Utf8ToCp1252(c.Utf8), c.Cp1252) << c.Utf8;
  }
}

TEST(Text, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(Text, Utf8UnmappableAndMalformedBecomeQuestionMarks) {
  struct {
    const char* Utf8;
    const char* Cp1252;
  } cases[] = {
      {"\xE4\xB8\xAD", "?"},          // CJK U+4E2D, not in the code page
      {"a\xF0\x9F\x98\x80z", "a?z"},  // emoji, four bytes
      {"\xC3", "?"},                  // truncated sequence
      {"\xC3(", "?("},                // bad continuation
      {"\xC0\xAF", "??"},             // overlong '/'
      {"\xED\xA0\x80", "???"},        // encoded surrogate
      {"\xFF", "?"},
      {"\xC2\x80", "?"},              // U+0080 has no byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.Utf8), c.Cp1252) << c.Utf8;
}

TEST(Text, Utf16) {
  EXPECT_EQ(Cp1252ToUtf16("A\x80\xE9"), (std::u16string{u'A', 0x20AC, 0x00E9}));
  EXPECT_EQ(Utf16ToCp1252(std::u16string{u'x', 0x0160, 0x4E2D}), "x\x8A?");
  EXPECT_EQ(Utf16ToCp1252(std::u16string{0xD83D, 0xDE00, u'!'}), "?!");  // one pair, one '?'
  EXPECT_EQ(Utf16ToCp1252(std::u16string{0xDC00, u'a'}), "?a");          // unpaired low half
}

TEST(Text, CaseMapping) {
  struct {
    const char* Text;
    const char* Upper;       // ASCII only
    const char* AnsiUpper;
    const char* AnsiLower;
  } cases[] = {
      {"Hello 9_z", "HELLO 9_Z", "HELLO 9_Z", "hello 9_z"},
      {"\xE0\xE9\xFE", "\xE0\xE9\xFE", "\xC0\xC9\xDE", "\xE0\xE9\xFE"},  // à é þ
      {"\xC0\xC9\xDE", "\xC0\xC9\xDE", "\xC0\xC9\xDE", "\xE0\xE9\xFE"},
      {"\x9A\x9C\x9E\xFF", "\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},  // š œ ž ÿ
      {"\xD7\xF7", "\xD7\xF7", "\xD7\xF7", "\xD7\xF7"},  // × ÷ are no letters
      {"\xDF\xB5\x83", "\xDF\xB5\x83", "\xDF\xB5\x83", "\xDF\xB5\x83"},  // ß µ ƒ have no partner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCase(c.Text), c.Upper) << c.Text;
    EXPECT_EQ(AnsiUpperCase(c.Text), c.AnsiUpper) << c.Text;
    EXPECT_EQ(AnsiLowerCase(c.Text), c.AnsiLower) << c.Text;
  }
  EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
}

TEST(Text, Comparison) {
  struct {
    const char* A;
    const char* B;
    int Text;      // sign of CompareText
    int Ansi;      // sign of AnsiCompareText
  } cases[] = {
      {"abc", "ABC", 0, 0},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
      {"\xE9t\xE9", "\xC9T\xC9", 1, 0},     // été / ÉTÉ: only the Ansi form folds é
      {"\x9C", "\x8C", 1, 0},               // œ / Œ
      {"_", "a", 1, -1},                    // '_' lies between 'Z' and 'a'
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(CompareText(c.A, c.B)), c.Text) << c.A << " " << c.B;
    EXPECT_EQ(sign(AnsiCompareText(c.A, c.B)), c.Ansi) << c.A << " " << c.B;
    EXPECT_EQ(SameText(c.A, c.B), c.Text == 0);
    EXPECT_EQ(AnsiSameText(c.A, c.B), c.Ansi == 0);
  }
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
}

TEST(Text, TrimAndReplace) {
  EXPECT_EQ(Trim(" \t\r\nab c\x01 "), "ab c");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \n"), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is a character here

  struct {
    const char* S;
    const char* Old;
    const char* New;
    TReplaceFlags Flags;
    const char* Result;
  } cases[] = {
      {"a.b.c", ".", "\\", 0, "a\\b.c"},
      {"a.b.c", ".", "\\", rfReplaceAll, "a\\b\\c"},
      {"Ab ab AB", "ab", "x", rfReplaceAll, "Ab x AB"},
      {"Ab ab AB", "ab", "x", rfReplaceAll | rfIgnoreCase, "x x x"},
      {"\xC9t\xE9", "\xE9", "e", rfReplaceAll | rfIgnoreCase, "ete"},
      {"aaa", "aa", "b", rfReplaceAll, "ba"},
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"abc", "b", "", 0, "ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.S, c.Old, c.New, c.Flags), c.Result) << c.S;

  EXPECT_EQ(Pos("lo", "hello"), 4);
  EXPECT_EQ(Pos("x", "hello"), 0);
  EXPECT_EQ(Pos("", "hello"), 0);
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
}

}  // namespace
