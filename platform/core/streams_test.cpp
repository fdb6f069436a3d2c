/*
 * Checks the streams through their public calls: growth, short reads, zero-filled gaps, error
 * texts, file round trips and whole-source copies. The file test needs a writable temporary
 * directory and removes its file at the end.
 */
#include "platform/core/streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

TEST(MemoryStream, WritesGrowAndReadsStopAtEnd) {
  TMemoryStream m;
  m.WriteValue<int32_t>(0x01020304);
  m.WriteBuffer("abc", 3);
  EXPECT_EQ(m.Size(), 7);
  EXPECT_GE(m.Capacity(), 7);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadValue<int32_t>(), 0x01020304);
  char buf[8] = {};
  // Only 3 bytes remain of the 8 asked for; the zeroed buffer supplies the terminator for the
  // string comparison.
  EXPECT_EQ(m.Read(buf, 8), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
}

TEST(MemoryStream, WritePastEndZeroFillsTheGap) {
  TMemoryStream m;
  m.SetPosition(4);
  m.WriteBuffer("x", 1);
  ASSERT_EQ(m.Size(), 5);
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  // The OR is zero only if all four gap bytes are zero.
  EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
  EXPECT_EQ(p[4], 'x');
}

TEST(MemoryStream, ReadErrorCarriesTheRuntimeText) {
  TPointerStream s("ab", 2);
  char buf[4];
  try {
    s.ReadBuffer(buf, 3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
    EXPECT_STREQ(e.ClassName(), "EReadError");
  }
}

TEST(FileStream, CreateWriteReopenRead) {
  auto path = std::filesystem::temp_directory_path() / ("kv_fs_" + std::to_string(::getpid()));
  {
    // The inner scope closes the file before it is reopened for reading.
    TFileStream f(path.string(), fmCreate);
    f.WriteBuffer("hello", 5);
  }
  {
    TFileStream f(path.string(), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 5);
    char buf[6] = {};
    f.ReadBuffer(buf, 5);
    EXPECT_STREQ(buf, "hello");
  }
  std::filesystem::remove(path);
}

TEST(FileStream, MissingFileRaisesOpenErrorWithName) {
  try {
    TFileStream f("/nonexistent/dir/file.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("Cannot open file \"/nonexistent/dir/file.bin\""), std::string::npos);
  }
}

TEST(StringStream, CopyFromWholeSource) {
  TStringStream src("0123456789");
  // Starting in the middle shows that count 0 rewinds the source: 10 bytes are copied, not 5.
  src.SetPosition(5);
  TMemoryStream dst;
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);
  EXPECT_EQ(dst.Size(), 10);
}
