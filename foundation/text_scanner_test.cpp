/*
 * Checks the scanners one by one, mostly with tables that give a text, the expected answer, the
 * value and the number of characters consumed. The consumed count is the distance from the start
 * of the text to the cursor, so it proves both halves of the cursor rule: past the item on
 * success, unmoved on failure. Output variables start with a recognisable value, which the rows
 * for failing input expect to find again. Numbers are scanned with invariant settings and with a
 * comma locale, because the two take different paths through ReadFloat.
 */
#include "foundation/text_scanner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A locale record that writes 1,5 and separates lists with ';'.
TFormatSettings CommaSettings() {
  TFormatSettings fs = InvariantFormatSettings();
  fs.DecimalSeparator = ',';
  // With '.' as thousand separator, the refusal of "1.5" below also shows that ReadFloat does not
  // take it as a grouped number.
  fs.ThousandSeparator = '.';
  fs.ListSeparator = ';';
  return fs;
}

TEST(TextScanner, SkipBlanksStopsAtFirstNonBlank) {
  std::string text = "\t  a";
  const char* p = text.c_str();
  EXPECT_TRUE(SkipBlanks(p));
  EXPECT_EQ(*p, 'a');
  EXPECT_FALSE(SkipBlanks(p));
  EXPECT_EQ(*p, 'a');
  // Covers both ends of the blank range, 1 and 32 (the space), with other controls between them.
  std::string controls = "\x01\x1F\r\n x";
  p = controls.c_str();
  EXPECT_TRUE(SkipBlanks(p));
  EXPECT_EQ(*p, 'x');
}

TEST(TextScanner, ReadIdentifier) {
  struct Case {
    const char* Text;
    bool Ok;
    const char* Ident;
    int Consumed;
  } cases[] = {
      {"_a1 rest", true, "_a1", 3}, {"abc", true, "abc", 3},   {"Z9_(", true, "Z9_", 3},
      {"1a", false, "", 0},         {"", false, "", 0},        {"-x", false, "", 0},
      {"\xE9t\xE9", false, "", 0},  // letters outside A-Z are no identifier start
  };
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    // Unlike the number readers, ReadIdentifier clears its output on failure, so "old" must never
    // survive.
    std::string s = "old";
    EXPECT_EQ(ReadIdentifier(p, s), c.Ok) << c.Text;
    EXPECT_EQ(s, c.Ident) << c.Text;
    EXPECT_EQ(p - text.c_str(), c.Consumed) << c.Text;
  }
}

TEST(TextScanner, ReadInteger) {
  struct Case {
    const char* Text;
    bool AllowHex;
    bool Ok;
    int32_t Value;
    int Consumed;
  } cases[] = {
      {"$1F", true, true, 31, 3},
      {"$1F", false, false, 7, 0},
      {"+42,", false, true, 42, 3},
      {"-7)", true, true, -7, 2},
      {"99999999999", false, false, 7, 0},
      {"2147483647", false, true, 2147483647, 10},
      {"-2147483648", false, true, INT32_MIN, 11},
      {"2147483648", false, false, 7, 0},
      {"$FFFFFFFF", true, true, -1, 9},
      {"$100000000", true, false, 7, 0},
      {"$", true, false, 7, 0},
      {"$g", true, false, 7, 0},
      {"-", false, false, 7, 0},
      {"- 1", false, false, 7, 0},
      {"12abc", false, true, 12, 2},
      {" 1", false, false, 7, 0},
  };
  // The limits are tried from both sides: 2147483647 passes and 2147483648 fails, while
  // -2147483648 is still in range. Hex is taken as a bit pattern, so "$FFFFFFFF" passes as -1 and
  // only a ninth significant digit makes it too large. "12abc" shows that an item ends at the
  // first character that does not fit, without an error.
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    int32_t v = 7;
    EXPECT_EQ(ReadInteger(p, c.AllowHex, v), c.Ok) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
    EXPECT_EQ(p - text.c_str(), c.Consumed) << c.Text;
  }
}

TEST(TextScanner, ReadInt64) {
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Value;
  } cases[] = {
      {"99999999999", true, 99999999999LL},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 5},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
  };
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    int64_t v = 5;
    EXPECT_EQ(ReadInt64(p, true, v), c.Ok) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
    // No text here has anything behind the number, so the cursor stands on the terminator exactly
    // when the scan succeeded.
    EXPECT_EQ(*p == 0, c.Ok) << c.Text;
  }
}

TEST(TextScanner, ReadFloatInvariant) {
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
    int Consumed;
  } cases[] = {
      {"1.5", true, 1.5, 3},       {"-2", true, -2, 2},         {".5", true, 0.5, 2},
      {"1e5", true, 1e5, 3},       {"2.5E-3", true, 2.5e-3, 6}, {"-.5", true, -0.5, 3},
      {"+3.25x", true, 3.25, 5},   {"1e", false, 0, 0},         {"1e+", false, 0, 0},
      {"1.2.3", false, 0, 0},      {".", false, 0, 0},          {"-", false, 0, 0},
      {"e5", false, 0, 0},         {" 1", false, 0, 0},         {"7,5", true, 7, 1},
      {"1.", true, 1, 2},
  };
  // "7,5" gives 7 and stops on the ',', which is no decimal separator here. "1.2.3" is refused as
  // a whole instead of yielding 1.2, and "1e" and "1e+" are not cut back to 1.
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    Extended v = 0;
    EXPECT_EQ(ReadFloat(p, InvariantFormatSettings(), v), c.Ok) << c.Text;
    EXPECT_DOUBLE_EQ(static_cast<double>(v), c.Value) << c.Text;
    EXPECT_EQ(p - text.c_str(), c.Consumed) << c.Text;
  }
}

TEST(TextScanner, ReadFloatWithCommaLocale) {
  const TFormatSettings fs = CommaSettings();
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
    int Consumed;
  } cases[] = {
      {"1,5", true, 1.5, 3}, {"1.5", false, 0, 0}, {",25", true, 0.25, 3}, {"-3,5e2", true, -350, 6},
      {"1,", false, 0, 0},
  };
  // "1.5" must fail outright: stopping at the '.' would return 1 and leave ".5" to be taken for
  // something else. "-3,5e2" is -3.5 times 100, with all 6 characters used.
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    Extended v = 0;
    EXPECT_EQ(ReadFloat(p, fs, v), c.Ok) << c.Text;
    EXPECT_DOUBLE_EQ(static_cast<double>(v), c.Value) << c.Text;
    EXPECT_EQ(p - text.c_str(), c.Consumed) << c.Text;
  }
}

TEST(TextScanner, ReadUntil) {
  const TCharSet stop{',', ')'};
  std::string text = "abc)";
  const char* p = text.c_str();
  std::string s;
  EXPECT_TRUE(ReadUntil(p, s, stop));
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(*p, ')');
  // The cursor already stands on a stop character, so nothing is copied, S is emptied and the
  // cursor stays. A caller has to step over the stop character itself.
  EXPECT_FALSE(ReadUntil(p, s, stop));
  EXPECT_EQ(s, "");
  EXPECT_EQ(*p, ')');
  // Without a stop character the copy runs to the terminator, and that counts as success.
  std::string tail = "to the end";
  p = tail.c_str();
  EXPECT_TRUE(ReadUntil(p, s, stop));
  EXPECT_EQ(s, tail);
  EXPECT_EQ(*p, '\0');
}

TEST(TextScanner, ReadCoord3D) {
  struct Case {
    const char* Text;
    bool Ok;
    TCoord3D V;
    int Consumed;
  } cases[] = {
      {"( 1.5 ,2, -3 )", true, {1.5f, 2, -3}, 14},
      {"(0,0,1e2)tail", true, {0, 0, 100}, 9},
      {"(1.5, 2)", false, {9, 9, 9}, 0},
      {" (1,2,3)", false, {9, 9, 9}, 0},
      {"(1,2,3", false, {9, 9, 9}, 0},
      {"(1,,3)", false, {9, 9, 9}, 0},
      {"(1 2 3)", false, {9, 9, 9}, 0},
  };
  // Blanks are allowed inside the parentheses but not before them, and they do not replace the ','
  // as "(1 2 3)" shows. "(1,2,3" fails only at the missing ")", after three good numbers, and
  // still must leave v at 9, 9, 9.
  for (const Case& c : cases) {
    std::string text = c.Text;
    const char* p = text.c_str();
    TCoord3D v{9, 9, 9};
    EXPECT_EQ(ReadCoord3D(p, InvariantFormatSettings(), v), c.Ok) << c.Text;
    EXPECT_EQ(v.x, c.V.x) << c.Text;
    EXPECT_EQ(v.y, c.V.y) << c.Text;
    EXPECT_EQ(v.z, c.V.z) << c.Text;
    EXPECT_EQ(p - text.c_str(), c.Consumed) << c.Text;
  }
}

TEST(TextScanner, ReadFloatListElementSizes) {
  std::string text = "0.1; 2 ;3e-1";
  const TFormatSettings fs = [] {
    TFormatSettings f = InvariantFormatSettings();
    // Only the list separator changes; the '.' in "0.1" stays the decimal separator.
    f.ListSeparator = ';';
    return f;
  }();
  float singles[3];
  const char* p = text.c_str();
  ASSERT_TRUE(ReadFloatList(p, fs, 3, 4, singles));
  EXPECT_EQ(singles[0], 0.1f);
  EXPECT_EQ(singles[2], 0.3f);
  double doubles[3];
  // The successful call moved p to the end, so it has to be set back before the same text is
  // scanned again.
  p = text.c_str();
  ASSERT_TRUE(ReadFloatList(p, fs, 3, 8, doubles));
  EXPECT_EQ(doubles[0], 0.1);
  Extended extendeds[3];
  p = text.c_str();
  // 10 is neither 4 nor 8 and so selects Extended. The elements lie sizeof(Extended) apart, not 10
  // bytes, which is why extendeds[1] can be read by plain indexing.
  ASSERT_TRUE(ReadFloatList(p, fs, 3, 10, extendeds));
  // Where long double is wider than double, this fails if the value was narrowed to double on the
  // way.
  EXPECT_EQ(extendeds[0], 0.1L);
  EXPECT_EQ(extendeds[1], 2.0L);
  EXPECT_EQ(*p, '\0');
  // Fewer numbers than asked: false, the cursor stays.
  p = text.c_str();
  // Three numbers are read and stored again before the missing fourth separator ends the scan, so
  // only the cursor is checked.
  EXPECT_FALSE(ReadFloatList(p, fs, 4, 8, doubles));
  EXPECT_EQ(p, text.c_str());
  // A count below one stores nothing.
  EXPECT_FALSE(ReadFloatList(p, fs, 0, 8, doubles));
}

}  // namespace
