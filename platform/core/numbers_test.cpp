/*
 * Checks the number texts against tables of exact expected strings, and the rounding and parsing
 * functions against values at the edges of their ranges. Where a test walks a table, the failure
 * message names the input, so a new case is one more row. The last test runs the conversions under
 * a numeric locale with a decimal comma, which its fixture sets for the whole process and takes
 * back afterwards.
 */
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/core/testing/test_folders.h"

namespace {

struct TFloatCase {
  Extended Value;
  int Precision;
  const char* Text;
};

// Expected texts are the runtime's general format worked out by hand from
// the exact binary values (e.g. the double 0.1 is 0.1000000000000000055...).
TEST(FloatToStr, GeneralFormatMatchesTheRuntime) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  // Several rows sit on a boundary. 999999999999999.9 has 15 digits before the point, the next
  // digit rounds up, and the carry through all the nines raises the Exponent to 16, past the
  // precision, so the text turns scientific. 0.0001 and 0.00001 stand on either side of the lower
  // limit.
  const TFloatCase cases[] = {
      {0.1, 15, "0.1"},
      {1e15, 15, "1E15"},
      {123456789012345678.0, 15, "1.23456789012346E17"},
      {1234567890123456.0, 15, "1.23456789012346E15"},
      {123456789012345.0, 15, "123456789012345"},
      {999999999999999.9, 15, "1E15"},
      {0.0001, 15, "0.0001"},
      {0.00001, 15, "1E-5"},
      {1.5e-7, 15, "1.5E-7"},
      {1e-7, 15, "1E-7"},
      {-1.5, 15, "-1.5"},
      {-0.0, 15, "0"},
      {0.0, 15, "0"},
      {100.0, 15, "100"},
      {1.0 / 3.0, 15, "0.333333333333333"},
      {2.0 / 3.0, 15, "0.666666666666667"},
      {1.0 / 3.0, 16, "0.3333333333333333"},
      {0.1, 17, "0.10000000000000001"},
      {12.5, 2, "13"},
      {-123.456, 4, "-123.5"},
      {1e300, 15, "1E300"},
      {std::numeric_limits<Extended>::quiet_NaN(), 15, "NAN"},
      {inf, 15, "INF"},
      {-inf, 15, "-INF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStr(c.Value, c.Precision), c.Text) << static_cast<double>(c.Value) << " p" << c.Precision;
}

struct TFloatFCase {
  Extended Value;
  TFloatFormat Format;
  int Precision;
  // The number of decimals for ffFixed and ffNumber, the least number of exponent digits for
  // ffExponent and ffGeneral.
  int Digits;
  const char* Text;
};

TEST(FloatToStrF, FixedExponentNumberAndGeneral) {
  // -0.001 must lose its sign once it rounds to zero, and 123.456 at precision 4 shows the
  // precision winning over the decimals: it keeps 1235, and the second decimal is padding.
  const TFloatFCase cases[] = {
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      // 0.125 is exact: a tie, which the runtime's texts round away from zero.
      {0.125, ffFixed, 15, 2, "0.13"},
      // The double 2.675 is 2.67499999999999982...: no tie.
      {2.675, ffFixed, 15, 2, "2.67"},
      {0.5, ffFixed, 15, 0, "1"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {0.006, ffFixed, 15, 2, "0.01"},
      {123.456, ffFixed, 4, 2, "123.50"},
      {1e20, ffFixed, 15, 2, "1E20"},
      {7.0, ffFixed, 15, 3, "7.000"},
      {-99.995, ffFixed, 15, 1, "-100.0"},
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, ffNumber, 15, 0, "-1,000"},
      {1234.5678, ffExponent, 4, 2, "1.235E+03"},
      {0.000123, ffExponent, 3, 0, "1.23E-4"},
      {-1.0, ffExponent, 5, 3, "-1.0000E+000"},
      {0.0, ffExponent, 3, 2, "0.00E+00"},
      {1.5e-7, ffGeneral, 15, 2, "1.5E-07"},
      {42.0, ffGeneral, 15, 2, "42"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Text)
        << static_cast<double>(c.Value) << " format " << static_cast<int>(c.Format);
}

struct TPictureCase {
  const char* Picture;
  Extended Value;
  const char* Text;
};

TEST(FormatFloat, Pictures) {
  // The rows cover a number longer than its placeholders ("00"), one shorter ("000"), a dropped
  // point ("0.###" with 2.0) and a missing integer digit ("#.##"). In "0.0 'm'" the space needs no
  // quotes, as it has no meaning in a picture.
  const TPictureCase cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", 0.5, "0.50"},
      {"0.00", -1.5, "-1.50"},
      {"0.00", -0.001, "0.00"},
      {"#,##0.0", 1234567.25, "1,234,567.3"},
      {"#,##0.0", 0.04, "0.0"},
      {"#,##0", 999.0, "999"},
      {"#,##0", 1000.0, "1,000"},
      {"0.###", 1.5, "1.5"},
      {"0.###", 2.0, "2"},
      {"0.###", 1.23456, "1.235"},
      {"#.##", 0.5, ".5"},
      {"000", 7.0, "007"},
      {"00", 12345.0, "12345"},
      {"0", 2.5, "3"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.0E+0", 0.0, "0.0E+0"},
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00);'zero'", 0.0, "zero"},
      {"0.0 'm'", 12.34, "12.3 m"},
      {"\"x=\"0", 4.0, "x=4"},
      {"", 0.1, "0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.Picture, c.Value), c.Text) << c.Picture << " " << static_cast<double>(c.Value);
}

TEST(Round, HalfToEvenTruncAndAway) {
  // Halves on both sides of zero tell the three functions apart: for -2.5 the floor is -3, which
  // is odd, so Round goes to -2 like Trunc, while RoundAway goes to -3.
  struct {
    Extended X;
    int64_t Round, Trunc, Away;
  } cases[] = {
      {2.5, 2, 2, 3},   {3.5, 4, 3, 4},    {-2.5, -2, -2, -3}, {-3.5, -4, -3, -4}, {0.5, 0, 0, 1},
      {1.5, 2, 1, 2},   {2.4999, 2, 2, 2}, {2.9, 3, 2, 3},     {-2.9, -3, -2, -3}, {-0.5, 0, 0, -1},
      {1e18, 1000000000000000000, 1000000000000000000, 1000000000000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.X), c.Round) << static_cast<double>(c.X);
    EXPECT_EQ(Trunc(c.X), c.Trunc) << static_cast<double>(c.X);
    EXPECT_EQ(RoundAway(c.X), c.Away) << static_cast<double>(c.X);
  }
}

TEST(Round, NonFiniteAndOutOfRangeRaiseInvalidOp) {
  const Extended bad[] = {std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity(),
                          -std::numeric_limits<Extended>::infinity(), 1e19L, -1e19L};
  for (Extended x : bad) {
    EXPECT_THROW(Round(x), EInvalidOp);
    EXPECT_THROW(Trunc(x), EInvalidOp);
  }
  try {
    Round(std::numeric_limits<Extended>::quiet_NaN());
  } catch (const EInvalidOp& e) {
    EXPECT_EQ(e.Message(), "Invalid floating point operation");
  }
  // The lower limit itself, -2^63, belongs to the range.
  EXPECT_EQ(Trunc(-9223372036854775808.0L), std::numeric_limits<int64_t>::min());
}

TEST(StrToFloat, AcceptsTheInvariantFormat) {
  struct {
    const char* Text;
    Extended Value;
  } cases[] = {
      {"1.5", 1.5L},   {" 2e3 ", 2000.0L}, {"-0.25", -0.25L}, {"+7", 7.0L},    {".5", 0.5L},
      {"5.", 5.0L},    {"1E-2", 0.01L},    {"\t3\r\n", 3.0L}, {"1e-5000", 0.0L}, {"0001.25", 1.25L},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToFloat(c.Text), c.Value) << c.Text;
    // Starts from -1, which no row expects, so the check below also shows that the output was
    // written.
    Extended v = -1;
    EXPECT_TRUE(TryStrToFloat(c.Text, v)) << c.Text;
    EXPECT_EQ(v, c.Value) << c.Text;
  }
  double d = 0;
  // The texts are parsed in the target type itself, so 0.1, which has no exact binary form, must
  // equal the literal of that type.
  ASSERT_TRUE(TryStrToFloat("0.1", d));
  EXPECT_EQ(d, 0.1);
  float f = 0;
  ASSERT_TRUE(TryStrToFloat("0.1", f));
  EXPECT_EQ(f, 0.1f);
}

TEST(StrToFloat, RejectsWithTheRuntimeMessage) {
  // from_chars alone would accept "inf" and "nan" and stop quietly before the rest of "1.5x" or
  // "1,5"; ParseFloat's own scan turns them down.
  const char* bad[] = {"1,5", "", " ", "abc", "1.5x", "e5", "1e", "1e+", "inf", "nan", "0x10", "--1", "1 5", "1e5000", "."};
  for (const char* s : bad) {
    Extended v = 42;
    EXPECT_FALSE(TryStrToFloat(s, v)) << s;
    EXPECT_EQ(v, 42) << "output changed for " << s;
    EXPECT_EQ(StrToFloatDef(s, 9), 9) << s;
    try {
      StrToFloat(s);
      ADD_FAILURE() << s;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + s + "' is not a valid floating point value");
    }
  }
  double tooBig = 0;
  // The limit is that of double: the magnitude works out as 1 + 400, above zero, so this is too
  // large and not a value that becomes zero.
  EXPECT_FALSE(TryStrToFloat("1e400", tooBig));
}

TEST(StrToInt, DecimalAndHexadecimal) {
  struct {
    const char* Text;
    int32_t Value;
  } cases[] = {
      {"$FF", 255}, {"0x10", 16}, {"0X1f", 31},  {"-12", -12}, {" 42 ", 42}, {"+3", 3},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"$FFFFFFFF", -1}, {"-$10", -16},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;

  // One past the limit in decimal and a 33-bit hexadecimal number fail, while $FFFFFFFF above
  // fills all 32 bits and reads as -1.
  const char* bad[] = {"2147483648", "12a", "", "0x", "$", "1.0", "$100000000", "- 1"};
  for (const char* s : bad) {
    EXPECT_EQ(StrToIntDef(s, -7), -7) << s;
    try {
      StrToInt(s);
      ADD_FAILURE() << s;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + s + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(IntToStr, DecimalAndHex) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

// Qt sets the C locale from the environment; texts must not follow it. The
// test makes a comma-decimal locale of its own (localedef from the locales
// package that tools/setup.sh installs) instead of hoping one is installed.
class CommaDecimalLocale : public testing::Test {
 protected:
  // Sets the environment first and then the locale; the order matters, as setlocale looks for
  // compiled locales in the folder that LOCPATH names at that moment.
  void SetUp() override {
    FFolder = FreshTestFolder("locale_");
    const std::string command = "localedef -i de_DE -f UTF-8 '" + FFolder + "de_DE.UTF-8' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "cannot make a comma-decimal locale: " << command;
    const char* old = std::getenv("LOCPATH");
    FHadLocPath = old != nullptr;
    // Copied because the pointer from getenv may not outlive the setenv that follows.
    if (old) FOldLocPath = old;
    ::setenv("LOCPATH", FFolder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override {
    // The numeric locale belongs to the whole process, so it goes back to "C" before later tests
    // run.
    std::setlocale(LC_NUMERIC, "C");
    if (FHadLocPath)
      ::setenv("LOCPATH", FOldLocPath.c_str(), 1);
    else
      ::unsetenv("LOCPATH");
    std::filesystem::remove_all(FFolder);
  }
  std::string FFolder, FOldLocPath;
  bool FHadLocPath = false;
};

TEST_F(CommaDecimalLocale, NumberTextsIgnoreIt) {
  // The C library itself now writes a comma: the texts below must not.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  // Without this the test could pass under a locale that never took effect.
  ASSERT_STREQ(buffer, "1,5");
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(-0.125), "-0.125");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
  EXPECT_EQ(StrToFloat("2.25"), 2.25L);
  EXPECT_THROW(StrToFloat("2,25"), EConvertError);
}

}  // namespace
