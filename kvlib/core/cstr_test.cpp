/*
 * Calls the string class and the text helpers with fixed inputs and compares the results with
 * expected values. Many cases stand in tables local to a test and run through one loop, so a new
 * case is a new row. The tests share no state, and the one that needs files makes its own folder
 * and removes it at the end.
 */
#include "kvlib/core/cstr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

// The "abcdef" row shows that the count decides, not the terminator, and the last row that an
// inner NUL survives. Release returning 0 proves that the caller held the only reference, so s
// must not be used after it.
TEST(CStr, StrCreateHandsOutOneReference) {
  struct Case {
    const char* data;
    int length;
    std::string expected;
  } cases[] = {{"", 0, ""}, {"abc", 3, "abc"}, {"abcdef", 2, "ab"}, {"a\0b", 3, std::string("a\0b", 3)}};
  for (const Case& c : cases) {
    CStr* s = nullptr;
    StrCreate(c.data, c.length, s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetLength(), c.length);
    EXPECT_EQ(std::string(s->GetText(), static_cast<size_t>(s->GetLength())), c.expected);
    EXPECT_EQ(s->GetText()[c.length], '\0');
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(s->Release(), 0);
  }
}

TEST(CStr, StrCreateRefusesBadArguments) {
  // A made-up non-null address that is never dereferenced: finding null afterwards proves that
  // StrCreate clears out before it raises.
  CStr* s = reinterpret_cast<CStr*>(8);
  EXPECT_THROW(StrCreate("abc", -1, s), EException);
  EXPECT_EQ(s, nullptr);
  EXPECT_THROW(StrCreate(nullptr, 2, s), EException);
  StrCreate(nullptr, 0, s);
  EXPECT_EQ(s->GetLength(), 0);
  s->Release();
}

// Mid(-4, 2) gives "ab": the start is raised to 0 without shortening the count. Mid(6, 1) starts
// at the terminator and gives an empty text.
TEST(CStr, SubstringsClampTheirArguments) {
  const CStr s("abcdef");
  struct Case {
    CStr result;
    const char* expected;
  } cases[] = {
      {s.Left(-3), ""},        {s.Left(2), "ab"},        {s.Left(6 + 5), "abcdef"},
      {s.Right(2), "ef"},      {s.Right(-1), ""},        {s.Right(100), "abcdef"},
      {s.Mid(2, 100), "cdef"}, {s.Mid(10, 2), ""},       {s.Mid(-4, 2), "ab"},
      {s.Mid(1, -2), ""},      {s.Mid(6, 1), ""},        {s.Mid(0, 6), "abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.ToString(), c.expected);
}

TEST(CStr, DeleteRemovesBytesInPlace) {
  struct Case {
    int index, n;
    const char* expected;
  } cases[] = {{1, 2, "adef"}, {0, 0, "abcdef"}, {2, -1, "abcdef"}, {4, 10, "abcd"}, {9, 1, "abcdef"}};
  for (const Case& c : cases) {
    CStr s("abcdef");
    s.Delete(c.index, c.n);
    EXPECT_EQ(s.ToString(), c.expected) << c.index << "," << c.n;
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected)));
  }
}

TEST(CStr, CopyToNeedsRoomForTheTerminator) {
  const CStr s("abc");
  // The filler shows whether the terminator is written; without it the text would read "abcxxxx".
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(s.CopyTo(buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  char small[4] = "zzz";
  EXPECT_EQ(s.CopyTo(small, 3), 4);
  EXPECT_STREQ(small, "zzz");
}

TEST(CStr, CompareIsBytewise) {
  const CStr s("abc");
  EXPECT_EQ(s.Compare("abc"), 0);
  EXPECT_LT(s.Compare("abd"), 0);
  EXPECT_GT(s.Compare(CStr("ab")), 0);
  EXPECT_EQ(CStr('x').Compare('x'), 0);
  EXPECT_GT(CStr("\xE9").Compare("z"), 0);  // é sorts above ASCII as an unsigned byte
  EXPECT_EQ(CStr("caf\xE9").Compare(u"caf\u00E9"), 0);
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE(s != CStr("abd"));
}

TEST(CStr, AssignAppendAndConcat) {
  CStr s("abc");
  s.Assign(s);
  EXPECT_EQ(s.ToString(), "abc");
  // The source is the very buffer being replaced, so its bytes must still be readable when they
  // are copied.
  s.Assign(s.Text());
  EXPECT_EQ(s.ToString(), "abc");
  s.Append(s);
  EXPECT_EQ(s.ToString(), "abcabc");
  // Three bytes from index 2 of "abcabc" are "cab".
  s.SetText(s.GetCharPtr(2), 3);
  EXPECT_EQ(s.ToString(), "cab");
  EXPECT_EQ(("x" + s + 'y' + CStr("z")).ToString(), "xcabyz");
  s = 'q';
  EXPECT_EQ(s.ToString(), "q");
  EXPECT_EQ(StrConcat("Unknown unit ", CStr("x")).ToString(), "Unknown unit x");
}

TEST(CStr, WideTextIsUtf16OfWindows1252) {
  // Bytes 0x80 and 0x9F become U+20AC and U+0178, which plain widening would miss; 0xE9 and 0xB5
  // keep their values.
  CStr s("\x80 \xE9\xB5\x9F");
  const char16_t* w = s.GetWideText();
  EXPECT_EQ(std::u16string(w), u"\u20AC \u00E9\u00B5\u0178");
  // Five characters and a terminator make 6 units, with one byte each in the text and two each in
  // the wide buffer.
  EXPECT_EQ(s.GetMemorySize(false), 3 * 6);
  EXPECT_EQ(CStr(u"\u20AC\u00B0\u4E2D").ToString(), "\x80\xB0?");
  EXPECT_EQ(CStr("abc").GetMemorySize(false), 4);
  EXPECT_EQ(CStr("abc").GetMemorySize(true), 4 + static_cast<int>(sizeof(CStr)));
}

TEST(CStr, ToIntReadsLeadingDigits) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"123", 123}, {"  -42abc", -42}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(CStr(c.text).ToInt(), c.value) << c.text;
  EXPECT_THROW(CStr("2147483648").ToInt(), EException);
  EXPECT_EQ(CStr("99999999999").ToIntDef(-7), -7);
  EXPECT_EQ(CStr("12").ToIntDef(-7), 12);
}

TEST(TextHelpers, HexToIntSkipsOtherCharacters) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"1F", 31}, {"a0", 160}, {"x1", 1}, {"", 0}, {"FF-FF", 0xFFFF}, {"7fffffff", 0x7FFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
}

TEST(TextHelpers, IntToStrInRadix) {
  // -255 in radix 16 is a sign and a magnitude, not two's complement. The smallest int has no
  // positive counterpart in int, which makes it the edge case for splitting off the sign.
  struct Case {
    int value, radix;
    const char* text;
  } cases[] = {{0, 10, "0"},     {255, 16, "FF"},   {-255, 16, "-FF"},  {5, 2, "101"},
               {35, 36, "Z"},    {-2147483647 - 1, 10, "-2147483648"}, {123456, 10, "123456"}};
  for (const Case& c : cases) EXPECT_EQ(IntToStr(c.value, c.radix).ToString(), c.text);
  EXPECT_THROW(IntToStr(5, 1), EException);
  EXPECT_THROW(IntToStr(5, 37), EException);
}

TEST(TextHelpers, FloatToStrKeepsDecimalsAfterTheIntegerDigits) {
  // 12.3456 needs one division by 10, so k is 2 and 2 + 2 = 4 significant digits give "12.35". 10
  // needs none, and the general format drops its trailing zeros.
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{3.14159, 2, "3.14"}, {12.3456, 2, "12.35"}, {123.456, 1, "123.5"},
               {10, 2, "10"},        {0.5, 3, "0.5"},       {-2.71828, 3, "-2.718"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, c.decimals).ToString(), c.text) << c.value;
}

TEST(TextHelpers, ScrambleStrIsItsOwnInverse) {
  // The counted constructor is needed here, as a plain C string would end at the first zero byte.
  const CStr zeros(4, "\0\0\0\0");
  const CStr scrambled = ScrambleStr(0xFD, zeros);
  // key + i + 1 modulo 256: 0xFE, 0xFF, 0x00, 0x01.
  EXPECT_EQ(scrambled.ToString(), std::string("\xFE\xFF\x00\x01", 4));
  EXPECT_EQ(ScrambleStr(0xFD, scrambled).ToString(), std::string(4, '\0'));
  const CStr text("Chart 1:50000");
  EXPECT_EQ(ScrambleStr(7, ScrambleStr(7, text)).ToString(), text.ToString());
}

TEST(TextHelpers, FindCharAndLastDelimiter) {
  const char* text = "a.b.c";
  EXPECT_EQ(FindChar(text, '.'), text + 1);
  EXPECT_EQ(FindChar(text, 'x'), nullptr);
  EXPECT_EQ(FindChar(text, '\0'), nullptr);
  try {
    LastDelimiter(text, ".");
    FAIL();
  } catch (const EException& e) {
    EXPECT_EQ(e.Message(), "LastDelimiter: not implemented.");
  }
}

TEST(TextHelpers, FileExistsOnlyForFiles) {
  const auto folder = std::filesystem::temp_directory_path() / ("kvlib_cstr_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "present.txt";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExists(CStr(file.string())));
  // A backslash is an ordinary name character on POSIX systems, so this path is found only if
  // FileExists converts it.
  std::string backslashed = file.string();
  backslashed[backslashed.rfind('/')] = '\\';
  EXPECT_TRUE(FileExists(CStr(backslashed)));
  EXPECT_FALSE(FileExists(CStr(folder.string())));
  EXPECT_FALSE(FileExists(CStr((folder / "absent.txt").string())));
  EXPECT_FALSE(FileExists(CStr("")));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kvlib
