/*
 * Pins down the conversion between object text and binary component streams from both sides.
 * Hand-built byte strings and a hand-written sample text fix the exact output, while round trips
 * through live TTestPart objects show that values survive. The later tests cover numbers at the
 * edges of the format, the input position after one object, and the errors for bad text and cut or
 * endlessly nested binary. Most conversions go through the two string helpers below, so a failure
 * shows up as a difference between two strings.
 */
#include "platform/core/objtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/streaming_testclasses.h"
#include "platform/core/testing/stream_bytes.h"

namespace {

// The converter stops after one object, so text that follows the final "end" would go unnoticed
// here; ConvertsExactlyOneObject works on the streams directly for that reason.
std::string ToBinary(const std::string& text) {
  TStringStream in(text), out;
  ObjectTextToBinary(in, out);
  return out.DataString();
}

std::string ToText(const std::string& binary) {
  TStringStream in(binary), out;
  ObjectBinaryToText(in, out);
  return out.DataString();
}

// The layout the converter writes for this object, written out by hand.
const std::string kSampleText =
    "object P: TTestPart\r\n"
    "  Count = 7\r\n"
    "  Version = 0\r\n"
    "  Mass = 0.1s\r\n"
    "  Caption = 'a'#39'b'\r\n"
    "  Periods = <\r\n"
    "    item\r\n"
    "      Red = 9\r\n"
    "    end>\r\n"
    "  Samples = (\r\n"
    "    0.5s\r\n"
    "    -1s)\r\n"
    "  Blob = {\r\n"
    "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
    "    20}\r\n"
    "  object K: TTestPart\r\n"
    "    Version = 0\r\n"
    "    Periods = <>\r\n"
    "  end\r\n"
    "end\r\n";

class ObjTextTest : public ::testing::Test {
 protected:
  // Must run before the tests read objects back: with a null Instance the reader has to find
  // TTestPart by the class name in the stream.
  static void SetUpTestSuite() { RegisterTestClasses(); }
};

// Integers take the smallest type that holds them: -5, 16 ($10) and 4 fit vaInt8, while 300 and
// 200 exceed 127 and need vaInt16. The mixed case of "true", "OBJECT" and "END" checks that
// keywords ignore case.
TEST_F(ObjTextTest, TextBecomesTheExpectedBytes) {
  const std::string text =
      "object P: TTestPart\n"
      "  Count = -5\n"
      "  Big = $10\n"
      "  Flag = true\n"
      "  Fruit = frPlum\n"
      "  Basket = [frApple, frPlum]\n"
      "  Mass = 2.5s\n"
      "  Precise = 1.5\n"
      "  Caption = 'It''s' + #13#10'x'\n"
      "  Font.Height = 300\n"
      "  Buddy = Owner.Kid\n"
      "  Blob = {00ff\n"
      "    10}\n"
      "  Periods = <\n"
      "    item\n"
      "      Red = 200\n"
      "    end\n"
      "    item [4]\n"
      "    end>\n"
      "  Samples = (0.25s 1)\n"
      "  OBJECT Kid: TTestPart\n"
      "  END\n"
      "end\n";
  TBytes b;
  b.Raw("TPF0").Str("TTestPart").Str("P");
  b.Str("Count").V(vaInt8).Byte(-5);
  b.Str("Big").V(vaInt8).Byte(16);
  b.Str("Flag").V(vaTrue);
  b.Str("Fruit").V(vaIdent).Str("frPlum");
  // A set has no count in front; the empty string after the last name ends it.
  b.Str("Basket").V(vaSet).Str("frApple").Str("frPlum").Str("");
  b.Str("Mass").V(vaSingle).Le<float>(2.5f);
  b.Str("Precise").Ext(1.5L);
  b.Str("Caption").V(vaString).Str("It's\r\nx");
  b.Str("Font.Height").V(vaInt16).Le<int16_t>(300);
  b.Str("Buddy").V(vaIdent).Str("Owner.Kid");
  // The length is a 4-byte count ahead of the bytes, and the line break between 00ff and 10 adds
  // nothing to it. The literal needs its explicit size 3 because its first byte is zero.
  b.Str("Blob").V(vaBinary).Le<int32_t>(3).Raw(std::string("\x00\xFF\x10", 3));
  // The vaNull here ends the properties of the first item, not the collection.
  b.Str("Periods").V(vaCollection).V(vaList).Str("Red").V(vaInt16).Le<int16_t>(200).V(vaNull);
  // An item's index, written [4] in the text, comes before its vaList. The first vaNull ends this
  // empty item and the second ends the collection.
  b.V(vaInt8).Byte(4).V(vaList).V(vaNull).V(vaNull);
  b.Str("Samples").V(vaList).V(vaSingle).Le<float>(0.25f).V(vaInt8).Byte(1).V(vaNull);
  // Ends P's property list. Child objects follow, so Kid carries two vaNull of its own, for its
  // empty properties and empty children, and the last one closes P's children.
  b.V(vaNull);
  b.Str("TTestPart").Str("Kid").V(vaNull).V(vaNull);
  b.V(vaNull);
  EXPECT_EQ(ToBinary(text), b.Data);
}

TEST_F(ObjTextTest, BinaryBecomesTheStandardLayout) {
  TTestPart p(nullptr);
  p.SetName("P");
  p.Count = 7;
  p.Mass = 0.1f;
  p.Caption = "a'b";
  static_cast<TTestItem*>(p.Periods()->Add())->Red = 9;
  p.Samples = {0.5f, -1.f};
  // Gives 33 bytes, one more than fits on a line of 32, so the sample must wrap and leave the
  // single byte 20 (32 in hexadecimal) on the second line.
  for (int i = 0; i <= 32; ++i) p.Blob.push_back(static_cast<char>(i));
  auto* k = new TTestPart(&p);
  k->SetName("K");
  k->SetParent(&p);
  EXPECT_EQ(ComponentToText(&p), kSampleText);
}

TEST_F(ObjTextTest, TextRoundTripsThroughBinaryAndIntoObjects) {
  EXPECT_EQ(ToText(ToBinary(kSampleText)), kSampleText);
  auto obj = std::unique_ptr<TComponent>(ReadComponentFromText(kSampleText, nullptr));
  auto* p = DynamicCast<TTestPart>(obj.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Count, 7);
  EXPECT_EQ(p->Mass, 0.1f);
  EXPECT_EQ(p->Caption, "a'b");
  EXPECT_EQ(p->Samples, (std::vector<float>{0.5f, -1.f}));
  EXPECT_EQ(p->Blob.size(), 33u);
  EXPECT_EQ(p->Blob[32], '\x20');
  ASSERT_EQ(p->Periods()->Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(p->Periods()->Items(0))->Red, 9);
  ASSERT_EQ(p->Children().size(), 1u);
  EXPECT_EQ(p->Children()[0]->Name(), "K");
}

// 70 characters split into 64 and 6. A folded string starts on the line below the "=", and the "+"
// stays at the end of the line it continues.
TEST_F(ObjTextTest, LongStringsAreFoldedAndReadBack) {
  TTestPart p(nullptr);
  p.Count = 3;
  p.Caption = std::string(70, 'x');
  std::string text = ComponentToText(&p);
  std::string expected = "  Caption = \r\n    '" + std::string(64, 'x') + "' +\r\n    '" + std::string(6, 'x') + "'\r\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;

  // Bytes outside printable ASCII come back from their codes.
  p.Caption = std::string("\x80\xE9\x01 \x7F", 5);
  auto copy = std::unique_ptr<TComponent>(ReadComponentFromText(ComponentToText(&p), nullptr));
  EXPECT_EQ(static_cast<TTestPart*>(copy.get())->Caption, p.Caption);
}

// The cases sit on both sides of the switch to an exponent: 1E14 is still written in digits and
// 1E15 is not, 0.00001 is in digits and 1.5E-7 is not. "-2" and "100000000000000" have neither
// point nor exponent, so they read back as integers and must still load into the Extended
// property.
TEST_F(ObjTextTest, NumbersAreWrittenInTheGeneralFormat) {
  struct Case {
    Extended Value;
    const char* Text;
  } cases[] = {
      {0.1L, "0.1"},      {1e15L, "1E15"},        {1.5e-7L, "1.5E-7"}, {123.25L, "123.25"},
      {-2.0L, "-2"},      {0.00001L, "0.00001"},  {1e14L, "100000000000000"},
      {2.0L / 3, nullptr},  // only read back: every bit of the extended value survives
  };
  for (const Case& c : cases) {
    TBytes b;
    // The two vaNull end the property list and the child list; the empty string is the object's
    // name.
    b.Raw("TPF0").Str("TTestPart").Str("").Str("Precise").Ext(c.Value).V(vaNull).V(vaNull);
    std::string text = ToText(b.Data);
    if (c.Text) {
      EXPECT_NE(text.find(std::string("Precise = ") + c.Text + "\r\n"), std::string::npos) << text;
    }
    auto obj = std::unique_ptr<TComponent>(ReadComponentFromText(text, nullptr));
    EXPECT_EQ(static_cast<TTestPart*>(obj.get())->Precise, c.Value) << text;
  }
}

TEST_F(ObjTextTest, NonFiniteFloatsSurviveTheTextForm) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  struct Case {
    Extended Value;
    const char* Text;
  } cases[] = {{nan, "NAN"}, {inf, "INF"}, {-inf, "-INF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TTestPart p(nullptr);
    p.Mass = static_cast<float>(c.Value);
    p.Length = static_cast<double>(c.Value);
    p.Precise = c.Value;
    const std::string text = ComponentToText(&p);
    EXPECT_NE(text.find(std::string("Mass = ") + c.Text + "s\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Precise = ") + c.Text + "\r\n"), std::string::npos) << text;
    auto obj = std::unique_ptr<TComponent>(ReadComponentFromText(text, nullptr));
    auto* copy = static_cast<TTestPart*>(obj.get());
    // NaN compares unequal even to itself, so EXPECT_EQ could not pass for it.
    if (std::isnan(c.Value)) {
      EXPECT_TRUE(std::isnan(copy->Mass) && std::isnan(copy->Length) && std::isnan(copy->Precise)) << text;
    } else {
      EXPECT_EQ(copy->Mass, static_cast<float>(c.Value));
      EXPECT_EQ(copy->Length, static_cast<double>(c.Value));
      EXPECT_EQ(copy->Precise, c.Value);
    }
  }
  // A minus before a word is not a number unless it is infinity.
  for (const char* bad : {"-NAN", "-Owner", "-INFx"}) {
    SCOPED_TRACE(bad);
    // "-INFx" checks that the whole word is compared, so that a name merely starting with INF is
    // not taken for infinity.
    EXPECT_THROW(ToBinary(std::string("object A: TTestPart\n  Precise = ") + bad + "\nend"), EParserError);
  }
}

TEST_F(ObjTextTest, ConvertsExactlyOneObject) {
  const std::string text =
      "object A: TTestPart\r\n  Count = 1\r\nend  \r\n\r\nobject B: TTestPart\r\n  Count = 2\r\nend";
  TStringStream in(text);
  TMemoryStream first, second;
  ObjectTextToBinary(in, first);
  // The first call has to consume the blanks and the empty line after "end" as well, or the second
  // call would not start at "object B".
  EXPECT_EQ(in.Position(), static_cast<int64_t>(text.find("object B")));
  ObjectTextToBinary(in, second);
  EXPECT_EQ(in.Position(), in.Size());
  // Converting leaves each stream positioned after the written bytes, so both are rewound before
  // reading.
  first.SetPosition(0);
  second.SetPosition(0);
  auto a = std::unique_ptr<TComponent>(ReadComponent(first, nullptr));
  auto b = std::unique_ptr<TComponent>(ReadComponent(second, nullptr));
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(static_cast<TTestPart*>(b.get())->Count, 2);
}

TEST_F(ObjTextTest, SyntaxErrorsNameTheLine) {
  // 100000 open brackets must end in an ordinary syntax error instead of recursing until the stack
  // runs out.
  std::string deep = "object A: TTestPart\n  Samples = " + std::string(100000, '(') + "\nend";
  struct Case {
    std::string Text;
    const char* Message;
  } cases[] = {
      {"object A: TTestPart\n  Count 5\nend", "''='' expected on line 2"},
      {"object A: TTestPart\n  Caption = 'abc\nend", "Invalid string constant on line 2"},
      {"object A: TTestPart\n  Caption = #300\nend", "Invalid string constant on line 2"},
      {"object A: TTestPart\n  Caption = 'a' + 5\nend", "String expected on line 2"},
      {"object A: TTestPart\n  Blob = {0G}\nend", "Invalid binary value on line 2"},
      {"object A: TTestPart\n  Count = )\nend", "Invalid property value on line 2"},
      {"object A: TTestPart\n  Count = 5\n", "Identifier expected on line 3"},
      {"thing A: TTestPart\nend", "object expected on line 1"},
      {"object A: TTestPart\n  Samples = (1 2\nend", "'')'' expected on line 3"},
      {"object A: TTestPart\n  Periods = <\n  thing\n  end>\nend", "item expected on line 3"},
      {"object A: TTestPart\n  Count = 99999999999999999999\nend", "Number expected on line 2"},
      {deep, "Invalid property value on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      ToBinary(c.Text);
      // Without this line, text that converts with no error would pass the test.
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST_F(ObjTextTest, CorruptBinaryRaisesWhileConverting) {
  std::string deep = TBytes().Raw("TPF0").Str("TTestPart").Str("X").Str("Samples").Data;
  deep.append(100000, static_cast<char>(vaList));
  EXPECT_THROW(ToText(deep), EReadError);

  // Cuts the stream at each length from 0 to one byte short. Even losing just the final vaNull has
  // to be noticed.
  const std::string full = ToBinary(kSampleText);
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ToText(full.substr(0, n)), EFilerError);
  }
}

}  // namespace
