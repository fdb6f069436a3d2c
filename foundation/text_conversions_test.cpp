/*
 * Checks the text conversions in both directions, mostly by tables of input and expected result.
 * Rejected texts are run in a try block where ADD_FAILURE is reached only if nothing was thrown,
 * and the handler compares the exact message, since that wording is part of the contract in the
 * header. Settings come either from InvariantFormatSettings() or from SemicolonSettings(), which
 * shows that the separators are taken from the argument. The stream test writes a list to memory
 * and reads it back, then asks for one value too many.
 */
#include "foundation/text_conversions.h"

#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "platform/core/streams.h"

namespace {

// The list separator has to change along with the decimal separator, or "1,5" could be one number
// or two.
TFormatSettings SemicolonSettings() {
  TFormatSettings fs = InvariantFormatSettings();
  fs.DecimalSeparator = ',';
  fs.ListSeparator = ';';
  return fs;
}

TEST(TextConversions, TuplesAndCoordinates) {
  const TFormatSettings& inv = InvariantFormatSettings();
  EXPECT_EQ(FloatTupleToStr(3, ffGeneral, 15, 0, 1.5, 2, -3, inv), "(1.5, 2, -3)");
  EXPECT_EQ(FloatTupleToStr(2, ffGeneral, 15, 0, 1.5, 2, -3, inv), "(1.5, 2)");
  EXPECT_EQ(Coord3DToStr(TCoord3D{1, 2.5f, -3}, ffGeneral, 15, 0, inv), "(1, 2.5, -3)");
  EXPECT_EQ(Coord3DToStr(TCoord3DDbl{1, 2.5, -3}, ffGeneral, 15, 0, SemicolonSettings()), "(1; 2,5; -3)");
  // 0.125 is exact in binary, so two decimals make a true tie; the expected 0.13 rules out
  // rounding half to even, which would give 0.12.
  EXPECT_EQ(Coord3DToStr(TCoord3DDbl{0.125, 0, 10}, ffFixed, 15, 2, inv), "(0.13, 0.00, 10.00)");
}

TEST(TextConversions, StrToCoord3D) {
  TCoord3D v{};
  StrToCoord3D("(1, 2.5, -3) ignored", InvariantFormatSettings(), v);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2.5f);
  EXPECT_EQ(v.z, -3);
  StrToCoord3D("(1; 2,5; -3)", SemicolonSettings(), v);
  EXPECT_EQ(v.y, 2.5f);
  // In turn: a blank before the "(", which must be the first character; one number too few; no
  // text; no parentheses.
  for (const char* bad : {" (1,2,3)", "(1,2)", "", "1,2,3"}) {
    try {
      StrToCoord3D(bad, InvariantFormatSettings(), v);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid 3D-coordinate");
    }
  }
}

TEST(TextConversions, StrToSingleArray) {
  struct Case {
    const char* Text;
    bool Ok;
    TDynSingleArray Values;
  } cases[] = {
      {"1 2,3 ,4", true, {1, 2, 3, 4}},
      {"", true, {}},
      {"0.5,", true, {0.5f}},
      {" 7", true, {7}},
      {"1,,2", false, {}},
      {"1 x", false, {}},
      {",1", false, {}},
      {"1;2", false, {}},
      {"3.40282347E38", true, {3.4028235e38f}},  // rounds to the largest Single
      {"1e39", false, {}},
      {"1 -1e39", false, {}},
  };
  for (const Case& c : cases) {
    // The old element 42 shows that success replaces the content instead of appending: "" must
    // leave an empty array.
    TDynSingleArray a{42};
    if (c.Ok) {
      StrToSingleArray(c.Text, InvariantFormatSettings(), a);
      EXPECT_EQ(a, c.Values) << c.Text;
    } else {
      try {
        StrToSingleArray(c.Text, InvariantFormatSettings(), a);
        ADD_FAILURE() << c.Text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.Text + "' is not a valid SingleArray");
      }
    }
  }
  TDynSingleArray a;
  StrToSingleArray("1,5;2", SemicolonSettings(), a);
  EXPECT_EQ(a, (TDynSingleArray{1.5f, 2}));
}

TEST(TextConversions, SingleArrayToStrRoundTrips) {
  TDynSingleArray a{0.1f, -2, 3.4028235e38f, 1e-7f};
  // Nine significant digits are enough to tell any two floats apart, so the array read back can be
  // compared for exact equality. The price is text such as 0.100000001 for 0.1f.
  std::string s = SingleArrayToStr(a, ffGeneral, 9, 0, InvariantFormatSettings());
  EXPECT_EQ(s, "0.100000001,-2,3.40282347E38,1.00000001E-7");
  TDynSingleArray back;
  StrToSingleArray(s, InvariantFormatSettings(), back);
  EXPECT_EQ(back, a);
  EXPECT_EQ(SingleArrayToStr({}, ffGeneral, 9, 0, InvariantFormatSettings()), "");
}

TEST(TextConversions, SingleArrayStreams) {
  const float values[3] = {1.5f, -2, 1e10f};
  TMemoryStream stream;
  {
    TWriter writer(stream);
    WriteSingleArray(writer, 3, values);
  }
  float back[3] = {};
  stream.SetPosition(0);
  {
    TReader reader(stream);
    ReadSingleArray(reader, 3, back);
  }
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[2], 1e10f);
  // A list shorter than the reader expects is refused, not read past.
  stream.SetPosition(0);
  float more[4] = {};
  TReader reader(stream);
  // Three values are read, then the fourth pass finds the end of the list and throws.
  EXPECT_THROW(ReadSingleArray(reader, 4, more), EReadError);
}

TEST(TextConversions, FindFirstNotLess) {
  const float v[] = {1, 2, 3};
  struct Case {
    float X;
    // An exact hit, x below the first value, x above the last, x between two values, and a hit on
    // the first.
    int Index;
  } cases[] = {{2, 1}, {0, 0}, {9, 2}, {2.5f, 2}, {1, 0}};
  for (const Case& c : cases) EXPECT_EQ(FindFirstNotLess(v, 3, c.X), c.Index) << c.X;
  EXPECT_EQ(FindFirstNotLess(v, 0, 1), -1);
}

TEST(TextConversions, GUIDText) {
  // {6B29FC40-CA47-1067-B31D-00DD010662DA} in the field layout.
  const TGUID g{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  EXPECT_EQ(GUIDToStr(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(GUIDToStr(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  TGUID back{};
  StrToGUID("{6b29fc40-ca47-1067-b31d-00dd010662da}", back);
  EXPECT_EQ(back, g);
  // Starts from a non-null GUID, so the empty text must really overwrite the target.
  back = g;
  StrToGUID("", back);
  EXPECT_EQ(back, GUID_NULL);
  // The first three miss the length of 38: no braces (36), a digit short (37), a character too
  // many (39). The next two have the right length but a '+' in place of a dash and a 'G' among the
  // digits. The single blank shows that only a truly empty text gives the null GUID.
  for (const char* bad : {"6B29FC40-CA47-1067-B31D-00DD010662DA", "{6B29FC40-CA47-1067-B31D-00DD010662D}",
                          "{6B29FC40-CA47-1067-B31D-00DD010662DAX}", "{6B29FC40+CA47-1067-B31D-00DD010662DA}",
                          "{6B29FC4G-CA47-1067-B31D-00DD010662DA}", " "}) {
    try {
      StrToGUID(bad, back);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "StrToGUID: Cannot convert string to GUID");
    }
  }
}

TEST(TextConversions, Versions) {
  struct Case {
    const char* Text;
    bool Ok;
    uint32_t Value;
  } cases[] = {
      {"1.2.3.4", true, 0x01020304},   {"1.2", true, 0x01020000}, {" 7", true, 0x07000000},
      {"1 . 2", true, 0x01020000},     {"255.255.255.255", true, 0xFFFFFFFF},
      {"1.2.3.4.5", true, 0x01020304}, {"1.2 ", false, 0},        {"1.256", false, 0},
      {"", false, 0},                  {"a", false, 0},           {"1..2", false, 0},
      {"-1", false, 0},                {"$10", false, 0},
  };
  // Blanks may stand before a part or around a '.', but not at the end of "1.2 ". "-1" scans as an
  // integer and falls to the range test, while "$10" and "a" are not decimal integers at all.
  for (const Case& c : cases) {
    if (c.Ok) {
      EXPECT_EQ(StrToVersion(c.Text), c.Value) << c.Text;
    } else {
      try {
        StrToVersion(c.Text);
        ADD_FAILURE() << c.Text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "SetVersionStr: Invalid version number.");
      }
    }
  }
  EXPECT_EQ(VersionToStr(0x01020304, 3), "1.2.3");
  EXPECT_EQ(VersionToStr(0x01020304, 4), "1.2.3.4");
  EXPECT_EQ(VersionToStr(0x01020304, 9), "1.2.3.4");
  // The top byte has its high bit set; the shift is unsigned, so it comes out as 255 and not as a
  // negative number.
  EXPECT_EQ(VersionToStr(0xFF000A00, 1), "255");
  EXPECT_EQ(VersionToStr(0x01020304, 0), "");
  EXPECT_EQ(VersionToStr(0x01020304, -2), "");
}

TEST(TextConversions, GeoCoords) {
  // Latitude and longitude differ, so swapped arguments would show.
  SGeoCoord3D c = GeoCoord3D(0.9, 0.1, 12);
  EXPECT_EQ(c.Lat, 0.9);
  EXPECT_EQ(c.Long, 0.1);
  EXPECT_EQ(c.Height, 12);
  SGeoCoord2D d = GeoCoord2D(-0.5, 2);
  EXPECT_EQ(d.Lat, -0.5);
  EXPECT_EQ(d.Long, 2);
}

}  // namespace
