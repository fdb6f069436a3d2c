/*
 * Checks the number model behind the edit boxes without a window: formatting, parsing and clamping
 * for the edit types, the pull between Min, Max and Value, the key filter, and a change of type.
 * Cases run against two fixed number formats, one with a decimal point and one with a decimal
 * comma, rather than the machine's locale.
 */
#include "server/number_edit_value.h"

#include <gtest/gtest.h>

namespace {

TFormatSettings Comma() {
  TFormatSettings fs = InvariantFormatSettings();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}
// The model keeps a pointer to its format, so both formats live at namespace scope and outlast the
// values built on them.
const TFormatSettings kComma = Comma();
const TFormatSettings& kPoint = InvariantFormatSettings();

}  // namespace

// Digits pads but does not cut: 5 at 8 digits gives 00000101, while 300 (256 + 32 + 8 + 4) needs
// nine and shows them all. The refused texts run with Min 0, so the untouched value shows as zero.
TEST(NumberEditValue, FormatsClampsAndReadsInEachTypeAndLocale) {
  struct TCase {
    const char* Name;
    const TFormatSettings* Format;
    TNumberEditType Type;
    int Digits;
    Extended Min, Max;
    const char* Typed;  // read as the user's text, then shown; null: none
    Extended Set;       // else the value set
    const char* Shown;
  } const cases[] = {
      {"fresh", &kPoint, etIntDecimal, 3, 0, 0, nullptr, 0, "0"},
      {"range then value", &kPoint, etIntDecimal, 3, 0, 3600, nullptr, 10, "10"},
      {"typed below the range", &kPoint, etIntDecimal, 3, 10, 3600, "5", 0, "10"},
      {"typed above the range", &kPoint, etIntDecimal, 3, 10, 3600, "99999", 0, "3600"},
      {"not a number keeps the value", &kPoint, etIntDecimal, 3, 0, 100, "1x", 0, "0"},
      {"fixed, point locale", &kPoint, etFloatFixed, 2, 0, 10, "1.5", 0, "1.50"},
      {"fixed, comma locale", &kComma, etFloatFixed, 2, 0, 10, "1,5", 0, "1,50"},
      {"a point in a comma locale is refused", &kComma, etFloatFixed, 2, 0, 10, "1.5", 0, "0,00"},
      {"general, comma locale", &kComma, etFloatGeneral, 2, -10, 10, "-2,25", 0, "-2,25"},
      {"binary", &kPoint, etIntBinary, 8, 0, 1000, nullptr, 5, "00000101"},
      {"binary wider than its digits", &kPoint, etIntBinary, 8, 0, 1000, nullptr, 300, "100101100"},
      {"binary not binary", &kPoint, etIntBinary, 8, 0, 1000, "102", 0, "00000000"},
      {"binary too long", &kPoint, etIntBinary, 8, 0, 1e12, "111111111111111111111111111111111", 0, "00000000"},
      {"binary empty", &kPoint, etIntBinary, 1, 0, 10, "", 0, "0"},
      {"hex", &kPoint, etIntHex, 3, 0, 4095, nullptr, 255, "0FF"},
      {"hex typed", &kPoint, etIntHex, 3, 0, 4095, "1A", 0, "01A"},
      {"decimal halves to even", &kPoint, etIntDecimal, 3, 0, 10, nullptr, 2.5, "2"},
  };
  for (const TCase& c : cases) {
    TNumberEditValue v(*c.Format);
    // The type goes first, while the fresh text "0" still reads in the decimal format; range and
    // digits then apply to the new type.
    v.SetEditType(c.Type, v.Text());
    v.SetDigits(c.Digits);
    v.SetMax(c.Max);
    v.SetMin(c.Min);
    if (c.Typed)
      v.ReadText(c.Typed);
    else
      v.SetValue(c.Set);
    EXPECT_EQ(v.Text(), c.Shown) << c.Name;
  }
}

TEST(NumberEditValue, KeepsMinBelowMaxAndTheValueInside) {
  TNumberEditValue v(kPoint);
  v.SetMax(100);
  v.SetValue(50);
  EXPECT_TRUE(v.SetMin(200));
  EXPECT_EQ(v.Max(), 200);
  EXPECT_EQ(v.Value(), 200);
  EXPECT_TRUE(v.SetMax(20));
  EXPECT_EQ(v.Min(), 20);
  EXPECT_EQ(v.Value(), 20);
  // The bound is already 20, so nothing on screen changes and the answer is false.
  EXPECT_FALSE(v.SetMax(20));
  v.SetAsInteger(-7);  // no range check
  EXPECT_EQ(v.AsInteger(), -7);
  EXPECT_TRUE(v.SetDigits(-3));
  EXPECT_EQ(v.Digits(), 0);
}

TEST(NumberEditValue, FiltersKeysByTypeAndLocale) {
  struct TCase {
    TNumberEditType Type;
    const TFormatSettings* Format;
    const char* Keys;
    const char* Passed;  // what each key gives, '_' for dropped
  } const cases[] = {
      {etIntBinary, &kPoint, "012a-", "01___"},
      {etIntDecimal, &kPoint, "-09a.,+", "-09____"},
      {etIntHex, &kPoint, "$09afgx", "$09AF__"},
      {etFloatFixed, &kPoint, "1.,e+-x", "1..E+-_"},
      {etFloatFixed, &kComma, "1.,e+-x", "1,,E+-_"},
  };
  for (const TCase& c : cases) {
    TNumberEditValue v(*c.Format);
    v.SetEditType(c.Type, "0");
    std::string got;
    for (const char* k = c.Keys; *k; ++k) {
      const char out = v.FilterKey(*k);
      // The underscore keeps one output character per key, so a dropped key shows at its own
      // position.
      got += out ? out : '_';
    }
    EXPECT_EQ(got, c.Passed) << c.Keys;
    EXPECT_EQ(v.FilterKey(8), 8);
    EXPECT_EQ(v.FilterKey(13), 13);
  }
}

TEST(NumberEditValue, ChangingTheTypeKeepsTheNumber) {
  TNumberEditValue v(kPoint);
  // A fresh range is 0..0 and would clamp 255 to 0, so Max has to rise first.
  v.SetMax(1000);
  v.SetValue(255);
  v.SetEditType(etIntHex, v.Text());
  EXPECT_EQ(v.Text(), "0FF");
  // "0FF" is read as hex before the switch, giving 255 again, then shown as eight binary digits.
  v.SetEditType(etIntBinary, v.Text());
  EXPECT_EQ(v.Text(), "11111111");
}
