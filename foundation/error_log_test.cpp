/*
 * Checks the exact text of an error report, the trimming of the log to its line limit and the
 * rewriting of the log file on disk. The report tests start from one filled-in record and change
 * at most one field of it, so a difference in the text points at the field behind it. Trimming is
 * tested on a string list in memory, with numbered lines that show which ones survived. The file
 * tests work under the temp folder.
 */
#include "foundation/error_log.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>

#include "kvlib/core/dates.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"
#include "platform/core/testing/test_folders.h"

namespace {

// Leaves StackTrace empty; the test of a report without a trace relies on that.
TErrorReportInfo SampleInfo() {
  TErrorReportInfo info;
  info.Date = kvlib::EncodeDateTime(2004, 11, 4, 13, 5, 9, 0);
  info.FileName = "/opt/boatsim/ohx1";
  info.ProductName = "Boat Sim";
  // One byte per part, highest first: 0x01, 0x02, 0x03 and 0x04 print as v1.2.3.4.
  info.Version = 0x01020304;
  info.CPUName = "AMD Ryzen 7";
  info.CPUInfo = "25.33.2, $00A20F12, $178BFBFF, MMX, SSE, SSE2, SSE3";
  // 2^34 bytes, printed as 16.00 GB; the shift has to be done in 64 bits, as the result does not
  // fit in 32.
  info.TotalMemory = uint64_t{16} << 30;
  info.WindowsVersion.PlatformId = 2;
  info.WindowsVersion.MajorVersion = 6;
  info.WindowsVersion.MinorVersion = 1;
  info.WindowsVersion.BuildNumber = 0;
  info.WindowsVersion.ProductType = 1;
  info.WindowsVersion.SuiteMask = 0x0110;
  info.WindowsVersion.Text = "Linux Debian 12 6.1";
  info.ExceptionClass = "EConvertError";
  // Holds both kinds of quotes, to pin down that the report puts its own quotes around the message
  // and leaves the inner ones unescaped.
  info.ExceptionMessage = "'x\"y' is not a \"valid\" number";
  return info;
}

TEST(ErrorReportTest, ReportTextLineByLine) {
  TErrorReportInfo info = SampleInfo();
  info.StackTrace = "Stack trace:\r\nline\r\n\r\n";
  const std::string expected =
      "********************************************************************************\r\n"
      "Date        : 2004-11-04 13:05:09\r\n"
      "File        : /opt/boatsim/ohx1\r\n"
      "Application : Boat Sim v1.2.3.4\r\n"
      "CPU Name    : AMD Ryzen 7\r\n"
      "CPU Info    : 25.33.2, $00A20F12, $178BFBFF, MMX, SSE, SSE2, SSE3\r\n"
      "Memory      : 16.00 GB\r\n"
      "OS          : Linux Debian 12 6.1 (2.6.1.0/0.0/$1/$110)\r\n"
      "Exception   : EConvertError\r\n"
      "Message     : \"'x\"y' is not a \"valid\" number\"\r\n"
      "\r\n"
      "Stack trace:\r\nline\r\n\r\n"
      "\r\n";
  EXPECT_EQ(BuildErrorReport(info), expected);
}

TEST(ErrorReportTest, WithoutTraceTheReportEndsWithTheEmptyLines) {
  std::string r = BuildErrorReport(SampleInfo());
  const std::string tail = "Message     : \"'x\"y' is not a \"valid\" number\"\r\n\r\n\r\n";
  // Guards the subtraction below: with a shorter report the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(r.size(), tail.size());
  EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
}

TEST(ErrorReportTest, MemoryUnits) {
  struct Case {
    uint64_t Bytes;
    const char* Text;
  };
  // Steps are 1024: 1536 / 1024 gives 1.50 KB, and 2^30 + 2^29 gives 1.50 GB. Below 1024 the count
  // is printed whole, without decimals.
  const Case cases[] = {{512, "512 bytes"}, {1536, "1.50 KB"}, {uint64_t{3} << 20, "3.00 MB"},
                        {(uint64_t{1} << 30) + (uint64_t{1} << 29), "1.50 GB"}};
  for (const Case& c : cases) {
    TErrorReportInfo info = SampleInfo();
    info.TotalMemory = c.Bytes;
    std::string r = BuildErrorReport(info);
    // The line breaks on both sides make this match the complete line, not a part of a longer one.
    EXPECT_NE(r.find(std::string("\r\nMemory      : ") + c.Text + "\r\n"), std::string::npos) << c.Bytes;
  }
}

// Numbering starts at 1, so the number on the last remaining line tells how many lines of that
// prefix were kept. A count of 0 gives an empty text.
std::string NumberedLines(const char* prefix, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

TEST(ErrorLogTest, LogIsKeptToFiveThousandLinesNewestFirst) {
  struct Case {
    int OldLines;
    int ReportLines;
    int ExpectedCount;
    const char* ExpectedLast;
  };
  const Case cases[] = {
      {4990, 20, 5000, "old 4980"},  // the report fits; ten old lines fall off
      {5000, 20, 5000, "old 4980"},
      {5000, 1, 5000, "old 4999"},
      {10, 20, 30, "old 10"},
      {0, 20, 20, "new 20"},
      {0, 6000, 5000, "new 5000"},
  };
  // In the last case the report alone exceeds the limit, so its own tail is cut: 6000 lines become
  // new 1 to new 5000.
  for (const Case& c : cases) {
    TStringList log;
    log.SetText(NumberedLines("old ", c.OldLines));
    PrependErrorReport(log, NumberedLines("new ", c.ReportLines));
    ASSERT_EQ(log.Count(), c.ExpectedCount) << c.OldLines << "+" << c.ReportLines;
    EXPECT_EQ(log[0], "new 1");
    EXPECT_EQ(log[log.Count() - 1], c.ExpectedLast);
    // Skipped when no old line is left to look at, as with 0 + 20 or 0 + 6000 lines.
    if (c.ReportLines < c.ExpectedCount) {
      EXPECT_EQ(log[c.ReportLines - 1], "new " + std::to_string(c.ReportLines));
      EXPECT_EQ(log[c.ReportLines], "old 1");
    }
  }
}

// Names starting with a dot are not counted, which leaves out "." and "..". A folder that cannot
// be opened counts as 0.
int EntriesIn(const std::string& folder) {
  int n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

TEST(ErrorLogTest, FileGetsEachNewReportOnTopAndNoTemporaryFilesRemain) {
  const std::string folder = GetTempFolder() + "errorlog_test/sub/";
  const std::string file = folder + "Boat Sim errorlog.txt";
  AddToErrorLog(file, "first\r\n\r\n");
  AddToErrorLog(file, "second\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(file), "second\r\n\r\nfirst\r\n\r\n");
  EXPECT_EQ(EntriesIn(folder), 1);
  // A log written with bare line feeds by hand is read as lines too.
  std::ofstream(file, std::ios::binary) << "old a\nold b\n";
  // The stream above is a temporary, closed at the end of its statement, so its text is in the
  // file before this call reads it. Writing the log back whole turns the old bare line feeds into
  // CR LF.
  AddToErrorLog(file, "third\r\n");
  EXPECT_EQ(ReadFileBytes(file), "third\r\nold a\r\nold b\r\n");
}

TEST(ErrorLogTest, EmptyFileNameWritesNothingAndUnwritableFolderRaises) {
  EXPECT_NO_THROW(AddToErrorLog("", "x\r\n"));
  // A plain file standing where a folder is needed makes the write fail whatever rights the test
  // runs with.
  const std::string blocker = GetTempFolder() + "errorlog_blocker";
  std::ofstream(blocker) << "a file where a folder should be";
  EXPECT_THROW(AddToErrorLog(blocker + "/errorlog.txt", "x\r\n"), EInOutError);
}

}  // namespace
