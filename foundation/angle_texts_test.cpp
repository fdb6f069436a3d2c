#include "foundation/angle_texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(AngleTexts, CompassPointIndex) {
  struct Case {
    float Angle;
    int Index;
  } cases[] = {
      {0, 0},           {2 * kPi - 0.1f, 0}, {kPi / 2, 4},       {-kPi / 2, -4},
      {kPi, 8},         {kPi / 8, 1},        {3 * kPi / 2, 12},  {kPi / 16 - 0.001f, 0},
      {kPi / 16 + 0.001f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompassPointIndex(c.Angle), c.Index) << c.Angle;
}

TEST(AngleTexts, CompassPointTextsInEveryLanguage) {
  struct Case {
    int Index;
    const char* Texts[8];
  } cases[] = {
      {1, {"NNE", "NNO", "NNO", "NNE", "NNE", "NNE", "NNE", "NNO"}},
      {5, {"ESE", "OZO", "OSO", "ESE", "ESE", "ESE", "ESE", "OSO"}},
      {8, {"S", "Z", "S", "S", "S", "S", "S", "S"}},
      {11, {"WSW", "WZW", "WSW", "WSW", "WSW", "WSW", "WSW", "VSV"}},
      {15, {"NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNW", "NNV"}},
  };
  const TLanguage saved = GetLanguage();
  const TLanguages savedSet = GetLanguages();
  SetLanguages(AllLanguages);
  for (const Case& c : cases) {
    for (TLanguage l = 1; l <= 8; ++l) {
      SetLanguage(l);
      std::string s = "unchanged";
      CompassPointText(c.Index, s);
      EXPECT_EQ(s, c.Texts[l - 1]) << c.Index << " in language " << int(l);
      EXPECT_EQ(CompassPointTextIn(c.Index, l), c.Texts[l - 1]);
    }
  }
  std::string s = "unchanged";
  CompassPointText(16, s);
  EXPECT_EQ(s, "unchanged");
  CompassPointText(-1, s);
  EXPECT_EQ(s, "unchanged");
  SetLanguages(savedSet);
  SetLanguage(saved);
}

TEST(AngleTexts, SplitDegrees) {
  int32_t sign, d, m, s;
  double seconds;
  SplitDegrees(52.5125, sign, d, m, seconds);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(d, 52);
  EXPECT_EQ(m, 30);
  EXPECT_NEAR(seconds, 45, 1e-9);
  SplitDegrees(-0.25, sign, d, m, seconds);
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(m, 15);
  EXPECT_NEAR(seconds, 0, 1e-9);
  struct Case {
    Extended Value;
    int Sign, D, M, S;
  } cases[] = {
      {-4.999999L, -1, 5, 0, 0},     // 59.9964 s rounds up and carries twice
      {10.0L + 30.5L / 3600, 1, 10, 0, 30},  // 30.5 s to even
      {10.0L + 31.5L / 3600, 1, 10, 0, 32},
      {0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SplitDegreesRounded(c.Value, sign, d, m, s);
    EXPECT_EQ(sign, c.Sign) << static_cast<double>(c.Value);
    EXPECT_EQ(d, c.D) << static_cast<double>(c.Value);
    EXPECT_EQ(m, c.M) << static_cast<double>(c.Value);
    EXPECT_EQ(s, c.S) << static_cast<double>(c.Value);
  }
}

TEST(AngleTexts, FormatDegrees) {
  TFormatSettings comma = InvariantFormatSettings();
  comma.DecimalSeparator = ',';
  struct Case {
    Extended Value;
    int Decimals;
    char Pos, Neg;
    const TFormatSettings* Fs;
    char Hemisphere;
    const char* Deg;
    const char* Min;
    const char* Sec;
  } cases[] = {
      {52.5L, 2, 'N', 'S', &InvariantFormatSettings(), 'N', "52", "30", "00.00"},
      {-4.999999L, 0, 'E', 'W', &InvariantFormatSettings(), 'W', "5", "00", "00"},
      {-4.999999L, 1, 'E', 'W', &InvariantFormatSettings(), 'W', "5", "00", "00.0"},
      {-4.999999L, 3, 'E', 'W', &InvariantFormatSettings(), 'W', "4", "59", "59.996"},
      {1.0L + 2.0L / 60 + 3.05L / 3600, 2, 'N', 'S', &comma, 'N', "1", "02", "03,05"},
      {0.0L + 0.001L / 3600, 9, 'N', 'S', &InvariantFormatSettings(), 'N', "0", "00", "00.001000000"},
  };
  for (const Case& c : cases) {
    char h = '?';
    std::string deg = "x", min = "x", sec = "x";
    FormatDegrees(c.Value, c.Decimals, c.Pos, c.Neg, *c.Fs, h, deg, min, sec);
    EXPECT_EQ(h, c.Hemisphere);
    EXPECT_EQ(deg, c.Deg) << static_cast<double>(c.Value);
    EXPECT_EQ(min, c.Min) << static_cast<double>(c.Value);
    EXPECT_EQ(sec, c.Sec) << static_cast<double>(c.Value);
  }
  char h;
  std::string a, b, c;
  EXPECT_THROW(FormatDegrees(1, 10, 'N', 'S', InvariantFormatSettings(), h, a, b, c), EInvalidArgument);
  EXPECT_THROW(FormatDegrees(1, -1, 'N', 'S', InvariantFormatSettings(), h, a, b, c), EInvalidArgument);
  // Whole degrees beyond an Integer are refused, not wrapped.
  for (Extended bad : {1e12L, -2147483647.0L, std::numeric_limits<Extended>::quiet_NaN(),
                       std::numeric_limits<Extended>::infinity()}) {
    for (int decimals : {0, 3}) {
      a = "x";
      EXPECT_THROW(FormatDegrees(bad, decimals, 'N', 'S', InvariantFormatSettings(), h, a, b, c), EConvertError)
          << static_cast<double>(bad);
      EXPECT_EQ(a, "x");
    }
  }
  try {
    FormatDegrees(1e12L, 0, 'N', 'S', InvariantFormatSettings(), h, a, b, c);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1000000000000' is not a valid angle in degrees");
  }
  FormatDegrees(-2147483646.5L, 0, 'N', 'S', InvariantFormatSettings(), h, a, b, c);
  EXPECT_EQ(h, 'S');
  EXPECT_EQ(a, "2147483646");
  EXPECT_EQ(b, "30");
}

}  // namespace
