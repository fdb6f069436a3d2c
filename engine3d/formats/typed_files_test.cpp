/*
 * Checks the reader for typed files, which come in a text form (1.0A) and a binary form (1.0B), by
 * feeding it hand-built data and comparing values, error messages and positions. TextReader puts a
 * text header before a body of properties, TBin builds the binary form byte by byte, and
 * ParseError turns an expected exception into an object whose fields can be compared. The reader
 * moves forward through its stream and does not search for names, so reads follow the order in
 * which the properties were written. Two tests go through ReadTyped3DHeader with files in the
 * temporary directory.
 */
#include "engine3d/formats/typed_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine3d/formats/allocation_meter_test_support.h"
#include "foundation/file_helpers.h"
#include "platform/core/filer.h"

namespace {

// Has to be 16 characters long, because the identifier is the first 16 bytes of the header and the
// version, such as 1.0A, follows directly. The columns and offsets expected below depend on this
// length.
const std::string kId = "KV3DOBJECTFILE01";

TKTDFileReader TextReader(const std::string& body, bool binaryOnly = false) {
  TStringStream s(kId + "1.0A\r\n" + body);
  return TKTDFileReader(s, binaryOnly);
}

// Catches the parse error of f and returns it.
template <class F>
EKTDFileParseError ParseError(F f) {
  // An exception of another type is not caught here; it leaves the function and fails the test in
  // the framework.
  try {
    f();
  } catch (const EKTDFileParseError& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so a dummy error is returned and
  // the caller's comparisons still run.
  ADD_FAILURE() << "no parse error";
  return EKTDFileParseError("", 255, 0, 0, 0, 0);
}

// Binary property builder, little-endian.
struct TBin {
  // Identifier and version take 20 bytes, which puts the type byte of the first property at offset
  // 20.
  std::string Data = kId + "1.0B";
  // The builders return *this so that a property reads as one chain of type byte, name and value:
  // Byte(ktInt8).Name("A").Byte(0xFF) appends 1 + 2 + 1 = 4 bytes.
  TBin& Byte(uint8_t b) {
    Data += static_cast<char>(b);
    return *this;
  }
  TBin& Raw(const void* p, size_t n) {
    Data.append(static_cast<const char*>(p), n);
    return *this;
  }
  // Copies the integer as it lies in memory, so the result is little-endian on a little-endian
  // host.
  TBin& I32(int32_t v) { return Raw(&v, 4); }
  // The length is stored in one byte, so names must not exceed 255 characters.
  TBin& Name(const std::string& n) {
    Byte(static_cast<uint8_t>(n.size()));
    Data += n;
    return *this;
  }
  // A string has a four-byte length and no terminator. An empty one is therefore four zero bytes,
  // which the memory test uses to append them in bulk.
  TBin& Str(const std::string& s) {
    I32(static_cast<int32_t>(s.size()));
    Data += s;
    return *this;
  }
};

// The version letter is accepted in either case, and blanks may stand between it and the line end
// of a text header. Binary data begins right after the letter, so the binary rows have no line
// end.
TEST(TypedFilesTest, HeaderRules) {
  struct Case {
    std::string Data;
    bool BinaryOnly;
    bool Valid;
    bool Text;
  } cases[] = {
      {kId + "1.0A\r\n", false, true, true},
      {kId + "1.0a \t\r\n", false, true, true},
      {kId + "1.0B", false, true, false},
      {kId + "1.0b", true, true, false},
      {kId + "1.0A\r\n", true, false, false},  // text refused with BinaryOnly
      {kId + "1.0C", false, false, false},
      {"KV3D\tOBJECTFILE1" "1.0B", false, false, false},  // control character in the identifier
      {"short", false, false, false},
  };
  for (const Case& c : cases) {
    TStringStream s(c.Data);
    // A bad header must raise in the constructor, before a property is read.
    if (!c.Valid) {
      try {
        TKTDFileReader r(s, c.BinaryOnly);
        ADD_FAILURE() << c.Data;
      } catch (const EKTDFileInvalidHeader& e) {
        EXPECT_EQ(e.Message(), "Invalid header");
      }
      continue;
    }
    TKTDFileReader r(s, c.BinaryOnly);
    EXPECT_EQ(r.IsText(), c.Text) << c.Data;
    EXPECT_EQ(r.Identifier(), c.Data.substr(0, 16));
  }
}

// The identifier fills columns 1 to 16 and the version 17 to 20, so the lone line feed stands in
// column 21, where the carriage return is due.
TEST(TypedFilesTest, LineFeedWithoutCarriageReturnIsErrorThreeAtColumn21) {
  TStringStream s(kId + "1.0A\nGUID: GUID = {};");
  EKTDFileParseError e = ParseError([&] { TKTDFileReader r(s, false); });
  EXPECT_EQ(e.ErrorCode, 3);
  EXPECT_EQ(e.Line, 1);
  EXPECT_EQ(e.Column, 21);
  EXPECT_EQ(e.Message(), "Error in line 1, 21: End of line expected.");
}

// A version fills a 32-bit value from the top byte down, with missing parts zero, so 1.2 gives
// $01020000. Times are fractions of a day: 0:0:43:200 is 43.2 seconds, and 43.2 / 86400 = 0.0005.
// A date with a time is the sum of both, so noon one day after 30 December 1899 is 1.5.
TEST(TypedFilesTest, TextValuesOfEveryKind) {
  struct Case {
    const char* Text;
    uint8_t Type;
    int64_t Integer;
    Extended Float;
  } cases[] = {
      {"V: Int8 = -128;", ktInt8, -128, 0},
      {"V: UInt8 = $FF;", ktUInt8, 255, 0},
      {"V: Int16 = -32768 ;", ktInt16, -32768, 0},
      {"V: UInt16 = 65535;", ktUInt16, 65535, 0},
      {"V: Int32 = 2147483647;", ktInt32, 2147483647, 0},
      {"V: UInt32 = 4294967295;", ktUInt32, 4294967295LL, 0},
      {"V: Int64 = -9223372036854775807;", ktInt64, -9223372036854775807LL, 0},
      {"V: Boolean = tRuE;", ktBoolean, 1, 0},
      {"V: Char = 'A';", ktChar, 65, 0},
      {"V: Char = '''';", ktChar, 39, 0},
      {"V: Char = #$41;", ktChar, 65, 0},
      {"V: Version = 1.2;", ktVersion, 0x01020000, 0},
      {"V: Version = 4.3.2.1;", ktVersion, 0x04030201, 0},
      {"V: Float = 0.1;", ktFloat, 0, static_cast<float>(0.1)},
      {"V: FloatDbl = 0.1;", ktFloatDbl, 0, 0.1},
      {"V: FloatEx = 0.1;", ktFloatEx, 0, 0.1L},
      // 1 January 2000 is day 36526 after 30 December 1899.
      {"V: Date = 1-1-2000;", ktDate, 0, 36526},
      {"V: Time = 18:00;", ktTime, 0, 0.75},
      {"V: Time = 0:0:43:200;", ktTime, 0, 0.0005},
      {"V: DateTime = 31-12-1899 12:00;", ktDateTime, 0, 1.5},
  };
  for (const Case& c : cases) {
    TKTDFileReader r = TextReader(c.Text);
    TKTDValue v = r.ReadValue("V", c.Type);
    EXPECT_EQ(v.Integer, c.Integer) << c.Text;
    // Both members are compared in each row, so the one that a type does not use must be zero. The
    // tolerance still tells a single-precision 0.1, which is off by about 1.5e-9, from the double.
    EXPECT_NEAR(static_cast<double>(v.Floats[0]), static_cast<double>(c.Float), 1e-12) << c.Text;
  }
}

TEST(TypedFilesTest, TextStringsGuidsPointsAndTuples) {
  TKTDFileReader r = TextReader(
      "Name: String = 'Nine o''clock'#13#10 + 'tide';\r\n"
      "Id: GUID = {6F1D2A91-3C47-4B8E-A5D2-91c7e04b3f16};\r\n"
      "P: Point = ( -3, 7);\r\n"
      "C: Coord3DDbl = (1.5,-2, 3e2);\r\n"
      "M: Matrix4x4 = (1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1);\r\n");
  std::string s;
  // The property is stored as "Name"; names match without regard to case. In the value, a doubled
  // quote stands for one quote, #13#10 adds characters by code and + joins the parts.
  r.ReadString("name", s);
  EXPECT_EQ(s, "Nine o'clock\r\ntide");
  TGUID g;
  r.ReadGUID("Id", g);
  EXPECT_EQ(g.D1, 0x6F1D2A91u);
  EXPECT_EQ(g.D4[7], 0x16);
  TKTDValue p = r.ReadValue("P", ktPoint);
  EXPECT_EQ(p.Integer, -3);
  EXPECT_EQ(p.Integer2, 7);
  TKTDValue c = r.ReadValue("C", ktCoord3DDbl);
  EXPECT_EQ(c.Floats[0], 1.5L);
  EXPECT_EQ(c.Floats[1], -2.0L);
  EXPECT_EQ(c.Floats[2], 300.0L);
  TKTDValue m = r.ReadValue("M", ktMatrix4x4);
  // Matrix elements keep the order in which they are written, so index 12 is the first number of
  // the fourth group.
  EXPECT_EQ(m.Floats[12], 5.0L);
  EXPECT_EQ(m.Floats[15], 1.0L);
}

// The count in brackets comes before the elements, and a count of 0 goes with empty parentheses.
// Blanks are accepted around brackets, commas and elements.
TEST(TypedFilesTest, TextArrays) {
  TKTDFileReader r = TextReader(
      "Empty: String[0] = ();\r\n"
      "Desc: String [ 2 ] = ( 'Boat' , 'Boot' );\r\n"
      "Ints: Int32[3] = (1,2,3);\r\n");
  std::vector<std::string> v;
  r.ReadStringArray("Empty", v);
  EXPECT_TRUE(v.empty());
  r.ReadStringArray("Desc", v);
  EXPECT_EQ(v, (std::vector<std::string>{"Boat", "Boot"}));
  std::vector<TKTDValue> ints = r.ReadArray("Ints", ktInt32);
  ASSERT_EQ(ints.size(), 3u);
  EXPECT_EQ(ints[2].Integer, 3);
}

// A missing or wrong token is reported where it starts: the x in "V: Int8 = x;" is in column 11. A
// value out of range is reported just behind it: 1e39 fills columns 12 to 15 and the error is at
// 16. A day of 32 fails its own range check, while 31-2-2001 passes the checks of its parts and
// fails as a whole date.
TEST(TypedFilesTest, TextErrorsWithTheirPositions) {
  struct Case {
    const char* Text;
    const char* Name;
    uint8_t Type;
    const char* Message;
  } cases[] = {
      // 128 ends in column 15; the error points just after it.
      {"V: Int8 = 128;", "V", ktInt8, "Error in line 2, 14: Integer value out of range (-128..127)."},
      {"object: Int8 = 1;", "V", ktInt8,
       "Error in line 2, 1: Property name expected but reserved word \"object\" found."},
      {"W: Int8 = 1;", "V", ktInt8, "Error in line 2, 1: Property name \"V\" expected but \"W\" found."},
      {"V: Int16 = 1;", "V", ktInt8, "Error in line 2, 10: Property type \"Int8\" expected but \"Int16\" found."},
      {"V: String = 'a';", "V", ktString | ktArray,
       "Error in line 2, 11: Property type \"String [..]\" expected but \"String\" found."},
      {"V: Nothing = 1;", "V", ktInt8, "Error in line 2, 4: Type identifier expected."},
      {"V: Int8 1;", "V", ktInt8, "Error in line 2, 9: \"=\" expected."},
      {"V: Int8 = 1", "V", ktInt8, "Error in line 2, 12: \";\" expected."},
      {"V: Int8 = x;", "V", ktInt8, "Error in line 2, 11: Integer value expected."},
      {"V: Float = 1e39;", "V", ktFloat, "Error in line 2, 16: Floating-point value out of range (-3.4E38..+3.4E38)."},
      {"V: Float = ;", "V", ktFloat, "Error in line 2, 12: Floating-point value expected."},
      {"V: Boolean = Yes;", "V", ktBoolean, "Error in line 2, 14: \"False\" or \"True\" expected."},
      {"V: Date = 31-2-2001;", "V", ktDate, "Error in line 2, 16: Invalid date."},
      {"V: Date = 32-1-2001;", "V", ktDate, "Error in line 2, 13: Integer value out of range (1..31)."},
      {"V: Time = 12:60;", "V", ktTime, "Error in line 2, 16: Integer value out of range (0..59)."},
      {"V: Char = '\x01';", "V", ktChar, "Error in line 2, 12: Character expression expected."},
      {"V: Char = 'ab';", "V", ktChar, "Error in line 2, 13: \"'\" expected."},
      {"V: String = 'open", "V", ktString, "Error in line 2, 18: \"'\" expected."},
      {"V: String = #256;", "V", ktString, "Error in line 2, 17: Integer value out of range (0..255)."},
      {"V: String = 5;", "V", ktString, "Error in line 2, 13: String expression expected."},
      {"V: GUID = {00;", "V", ktGUID, "Error in line 2, 14: \"}\" expected."},
      {"V: Version = 1.256;", "V", ktVersion, "Error in line 2, 19: Integer value out of range (0..255)."},
      {"V: Int32[2] = (1 ,2);", "V", ktInt32 | ktArray, "Error in line 2, 17: \",\" expected."},
  };
  for (const Case& c : cases) {
    TKTDFileReader r = TextReader(c.Text);
    EKTDFileParseError e = ParseError([&] {
      // The array flag selects the call, and the mask 0x7F removes it because ReadArray takes the
      // element type alone.
      if (c.Type & ktArray) r.ReadArray(c.Name, c.Type & 0x7F);
      else r.ReadValue(c.Name, c.Type);
    });
    EXPECT_EQ(e.Message(), c.Message) << c.Text;
    EXPECT_EQ(e.Line, 2) << c.Text;
  }
}

TEST(TypedFilesTest, ErrorPositionCountsCarriageReturnsAndIgnoresLineFeeds) {
  // Offset counts every byte, CharPos every byte but line feeds.
  TKTDFileReader r = TextReader("A: Int8 = 1;\r\n\r\n  B: Int8 = 300;");
  r.ReadValue("A", ktInt8);
  EKTDFileParseError e = ParseError([&] { r.ReadValue("B", ktInt8); });
  EXPECT_EQ(e.Line, 4);
  EXPECT_EQ(e.Column, 16);
  EXPECT_EQ(e.Offset, 22 + 12 + 4 + 15);
  EXPECT_EQ(e.CharPos, e.Offset - 3);
}

// Each property is a type byte, a name and the raw value. The byte $FF read as Int8 must come back
// as -1, which shows that the sign is extended, and $34 $12 must give $1234. The floats 2.5 and
// -0.125 are exact in binary, so they can be compared for equality.
TEST(TypedFilesTest, BinaryValues) {
  float f = 2.5f;
  double d = -0.125;
  uint8_t ex[10];
  EncodeExtended(1.0L / 3, ex);
  TGUID g{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  TBin b;
  b.Byte(ktInt8).Name("A").Byte(0xFF);
  b.Byte(ktUInt16).Name("B").Byte(0x34).Byte(0x12);
  b.Byte(ktFloat).Name("C").Raw(&f, 4);
  b.Byte(ktFloatDbl).Name("D").Raw(&d, 8);
  b.Byte(ktFloatEx).Name("E").Raw(ex, 10);
  b.Byte(ktGUID).Name("GUID").Raw(&g, 16);
  b.Byte(ktVersion).Name("Version").I32(0x01020304);
  b.Byte(ktString | ktArray).Name("Desc").I32(2).Str("Boat").Str("");
  b.Byte(ktString).Name("Th").Str("xyz");  // a stored name may be a leading part
  TStringStream s(b.Data);
  TKTDFileReader r(s, true);
  EXPECT_EQ(r.ReadValue("A", ktInt8).Integer, -1);
  EXPECT_EQ(r.ReadValue("B", ktUInt16).Integer, 0x1234);
  EXPECT_EQ(r.ReadValue("C", ktFloat).Floats[0], 2.5L);
  EXPECT_EQ(r.ReadValue("D", ktFloatDbl).Floats[0], -0.125L);
  EXPECT_EQ(r.ReadValue("E", ktFloatEx).Floats[0], 1.0L / 3);
  TGUID read;
  r.ReadGUID("guid", read);
  EXPECT_TRUE(read == g);
  EXPECT_EQ(r.ReadVersion("Version"), 0x01020304u);
  std::vector<std::string> desc;
  r.ReadStringArray("Desc", desc);
  EXPECT_EQ(desc, (std::vector<std::string>{"Boat", ""}));
  std::string thumb;
  r.ReadString("Thumb", thumb);
  EXPECT_EQ(thumb, "xyz");
}

TEST(TypedFilesTest, BinaryExtendedValuesPackedByHand) {
  // x87 80-bit layout: 64-bit mantissa with explicit integer bit, then
  // sign and 15-bit exponent (bias 16383), little-endian.
  struct Case {
    uint8_t Bytes[10];
    long double Value;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0L},
      {{0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}, -2.5L},
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xF5, 0x3F}, 1.0L / 1024},
      {{0, 0, 0, 0, 0, 0, 0, 0xC0, 0x0D, 0x40}, 24576.0L},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0L},
  };
  // Taking -2.5 as an example, it is -1.25 times 2, so the exponent field is 16383 + 1 = $4000.
  // The sign bit makes that $C000, and the top mantissa byte for 1.25 is $A0.
  for (const Case& c : cases) {
    TBin b;
    b.Byte(ktFloatEx).Name("E").Raw(c.Bytes, 10);
    // The same value twice as a 2D coordinate.
    b.Byte(ktCoord2DEx).Name("C").Raw(c.Bytes, 10).Raw(c.Bytes, 10);
    TStringStream s(b.Data);
    TKTDFileReader r(s, true);
    EXPECT_EQ(r.ReadValue("E", ktFloatEx).Floats[0], c.Value);
    TKTDValue coord = r.ReadValue("C", ktCoord2DEx);
    EXPECT_EQ(coord.Floats[0], c.Value);
    EXPECT_EQ(coord.Floats[1], c.Value);
  }
}

// With a one-letter name, the type byte is at offset 20, the name length at 21, the letter at 22
// and the value at 23. Lengths or counts that the remaining data cannot hold, including -1, are
// reported at the start of the value, not at the end of the data. Binary errors have no line or
// column, so both are 0.
TEST(TypedFilesTest, BinaryErrors) {
  struct Case {
    std::string Data;
    uint8_t Type;
    const char* Message;
    int32_t Offset;
  } cases[] = {
      // wrong type: the offset of the type byte (20 = $0014)
      {TBin().Byte(ktInt16).Name("V").Byte(0).Byte(0).Data, ktInt8,
       "Error at offset $0014: Property type \"Int8\" expected but \"Int16\" found.", 20},
      {TBin().Byte(ktInt8).Name("W").Byte(0).Data, ktInt8,
       "Error at offset $0015: Property name \"V\" expected but \"W\" found.", 21},
      {TBin().Byte(ktInt32).Name("V").Byte(0).Data, ktInt32, "Error at offset $0017: Unexpected end of data.", 23},
      {TBin().Byte(ktString).Name("V").I32(1000).Str("").Data, ktString,
       "Error at offset $0017: Unexpected end of data.", 23},
      {TBin().Byte(ktString).Name("V").I32(-1).Data, ktString, "Error at offset $0017: Unexpected end of data.", 23},
      {TBin().Byte(ktInt64 | ktArray).Name("V").I32(0x7FFFFFFF).Data, ktInt64 | ktArray,
       "Error at offset $0017: Unexpected end of data.", 23},
      {TBin().Data, ktInt8, "Error at offset $0014: Unexpected end of data.", 20},
  };
  for (const Case& c : cases) {
    TStringStream s(c.Data);
    TKTDFileReader r(s, true);
    EKTDFileParseError e = ParseError([&] {
      if (c.Type & ktArray) r.ReadArray("V", c.Type & 0x7F);
      else r.ReadValue("V", c.Type);
    });
    EXPECT_EQ(e.Message(), c.Message);
    EXPECT_EQ(e.Offset, c.Offset);
    EXPECT_EQ(e.Line, 0);
    EXPECT_EQ(e.Column, 0);
  }
}

TEST(TypedFilesTest, EveryTruncationOfAHeaderRaisesCleanly) {
  TGUID g{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  TBin b;
  b.Byte(ktGUID).Name("GUID").Raw(&g, 16);
  b.Byte(ktVersion).Name("Version").I32(0x02000100);
  b.Byte(ktString | ktArray).Name("Desc").I32(2).Str("Jetty").Str("Steiger");
  b.Byte(ktString).Name("Thumb").Str("xy");
  const std::string text = kId + "1.0A\r\n"
      "GUID: GUID = {AABBCCDD-0001-0002-0304-05060708090A};\r\n"
      "Version: Version = 2.0.1;\r\n"
      "Desc: String[2] = ('Jetty', 'Steiger');\r\n"
      "Thumb: String = 'x' + #121;";
  // BinaryOnly is false so that the same function can read both forms.
  auto readAll = [](const std::string& data) {
    TStringStream s(data);
    TKTDFileReader r(s, false);
    TGUID guid;
    r.ReadGUID("GUID", guid);
    r.ReadVersion("Version");
    std::vector<std::string> desc;
    r.ReadStringArray("Desc", desc);
    std::string thumb;
    r.ReadString("Thumb", thumb);
    return thumb;
  };
  for (const std::string& whole : {b.Data, text}) {
    EXPECT_EQ(readAll(whole), "xy");
    // Cuts inside the header and cuts inside a property raise different exception classes, so the
    // check uses EKTDFileError, which has to cover both. The longest cut of the text loses just
    // the final semicolon and must still fail.
    for (size_t n = 0; n < whole.size(); ++n)
      EXPECT_THROW(readAll(whole.substr(0, n)), EKTDFileError) << "cut at " << n;
  }
}

TEST(TypedFilesTest, Typed3DHeaderFromFile) {
  std::string path = GetTempDirectory() + "typed3d_test.kv3d";
  TGUID g{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  TBin b;
  b.Byte(ktGUID).Name("GUID").Raw(&g, 16);
  b.Byte(ktVersion).Name("Version").I32(0x02000100);
  b.Byte(ktString | ktArray).Name("Desc").I32(2).Str("Jetty").Str("Steiger");
  b.Byte(ktString).Name("Thumb").Str("BM");
  {
    // Binary mode matters because the last GUID byte is 10, a line feed, which a text stream on
    // Windows would expand to two bytes. The block closes the file before it is read.
    std::ofstream f(path, std::ios::binary);
    f << b.Data;
  }
  TGUID guid;
  uint32_t version;
  TLangText desc;
  std::string thumb;
  ReadTyped3DHeader(path, true, nullptr, guid, version, desc, thumb);
  EXPECT_TRUE(guid == g);
  EXPECT_EQ(version, 0x02000100u);
  EXPECT_EQ(desc.Texts[0], "Jetty");
  EXPECT_EQ(desc.Texts[1], "Steiger");
  // The file has two descriptions for the eight slots; the others must be empty.
  for (size_t i = 2; i < 8; ++i) EXPECT_EQ(desc.Texts[i], "");
  EXPECT_EQ(thumb, "BM");
  EXPECT_THROW(ReadTyped3DHeader(path + ".missing", true, nullptr, guid, version, desc, thumb), EFOpenError);
}

TEST(TypedFilesTest, StringArraysKeepWhatIsAskedAndCheckEverything) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    std::string data;
    if (text) {
      data = kId + "1.0A\r\nDesc: String[4] = ('a', 'b' + 'c', #65#66, '');\r\nBad: String[2] = ('x', 7);\r\n";
    } else {
      TBin b;
      b.Byte(ktString | ktArray).Name("Desc").I32(4).Str("a").Str("bc").Str("AB").Str("");
      b.Byte(ktString | ktArray).Name("Bad").I32(2).Str("x").I32(1000);
      data = b.Data;
    }
    TStringStream s(data);
    TKTDFileReader r(s, false);
    std::vector<std::string> v{"old"};
    // The limit of 2 keeps the first two of four elements, and the old contents of v are replaced.
    r.ReadStringArray("Desc", v, 2);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "bc"}));
    // A bad element after the kept ones still fails, and loses nothing.
    EXPECT_THROW(r.ReadStringArray("Bad", v, 1), EKTDFileParseError);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "bc"}));
  }
}

// Two million empty strings: the header reader keeps eight and its peak
// memory stays a small multiple of the file, in both forms.
TEST(TypedFilesTest, HeaderMemoryFollowsTheFileNotTheElementCount) {
  const int n = 2000000;
  TGUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  TBin b;
  b.Byte(ktGUID).Name("GUID").Raw(&g, 16);
  b.Byte(ktVersion).Name("Version").I32(1);
  b.Byte(ktString | ktArray).Name("Desc").I32(n).Str("Boat");
  // Four zero bytes are one empty string, so this adds the other n - 1 elements without a loop.
  b.Data.append(size_t(n - 1) * 4, '\0');
  b.Byte(ktString).Name("Thumb").Str("");
  std::string text = kId + "1.0A\r\nGUID: GUID = {00000001-0002-0003-0405-060708090A0B};\r\n"
                     "Version: Version = 1;\r\nDesc: String[" + std::to_string(n) + "] = ('Boat'";
  for (int i = 1; i < n; ++i) text += ",''";
  text += ");\r\nThumb: String = '';\r\n";
  for (const std::string* data : {&b.Data, &text}) {
    const std::string path = GetTempDirectory() + "typed3d_many.kv3d";
    {
      std::ofstream f(path, std::ios::binary);
      f << *data;
    }
    TGUID guid;
    uint32_t version;
    TLangText desc;
    std::string thumb;
    // Created after the test data and the file are finished, right before the call to be measured.
    // The files are about 8 MB and 6 MB, so the limits are about 24 MB and 18 MB. Two million
    // string objects of 32 bytes, a common size, would take 64 MB and break both.
    allocation_meter::TPeakMeter meter;
    ReadTyped3DHeader(path, data == &b.Data, nullptr, guid, version, desc, thumb);
    EXPECT_LT(meter.Peak(), 3 * int64_t(data->size())) << data->size() << " bytes";
    EXPECT_EQ(desc.Texts[0], "Boat");
    EXPECT_TRUE(guid == g);
    std::remove(path.c_str());
  }
}

}  // namespace
