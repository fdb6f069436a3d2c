/*
 * Formats an exception report as text and keeps a log file with the newest report on top.
 * BuildErrorReport only builds the text, PrependErrorReport edits a log held in memory, and
 * AddToErrorLog loads the file, applies that edit and replaces the file as a whole. A failure to
 * create the folder or write the file is raised as EInOutError.
 */
#include "foundation/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/file_helpers.h"
#include "foundation/text_conversions.h"
#include "kvlib/core/dates.h"
#include "platform/core/file_contents.h"
#include "platform/core/folders.h"
#include "platform/core/format.h"
#include "platform/core/stringlist.h"

namespace {

const char* const kLineBreak = "\r\n";

// Milliseconds are decoded but not printed, so 12:30:45.900 shows as 12:30:45.
std::string DateText(double date) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  kvlib::DecodeDateTime(date, year, month, day, hour, minute, second, ms);
  return Format("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// Sizes above INT64_MAX are capped, since converting them directly would give a negative number.
std::string MemoryText(uint64_t bytes) {
  std::string s;
  // All units, 2 decimals, a non-zero size never shown as zero.
  const int64_t size = bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
  FormatByteSize(0, 2, true, size, s);
  return s;
}

std::string OSText(const TWindowsVersion& v) {
  return v.Text + Format(" (%u.%u.%u.%u/%u.%u/$%X/$%X)", v.PlatformId, v.MajorVersion, v.MinorVersion,
                         v.BuildNumber, static_cast<unsigned>(v.ServicePackMajor),
                         static_cast<unsigned>(v.ServicePackMinor), static_cast<unsigned>(v.ProductType),
                         static_cast<unsigned>(v.SuiteMask));
}

// Takes the error code as a value, so the caller reads errno before other calls can change it.
[[noreturn]] void RaiseWriteError(const std::string& fileName, int error) {
  throw EInOutError("Cannot write the error log %s: %s", fileName, std::strerror(error));
}

}  // namespace

std::string BuildErrorReport(const TErrorReportInfo& info) {
  std::string r;
  auto line = [&r](const std::string& text) {
    r += text;
    r += kLineBreak;
  };
  line(std::string(80, '*'));
  line("Date        : " + DateText(info.Date));
  line("File        : " + info.FileName);
  line("Application : " + info.ProductName + " v" + VersionToStr(info.Version, 4));
  line("CPU Name    : " + info.CPUName);
  line("CPU Info    : " + info.CPUInfo);
  line("Memory      : " + MemoryText(info.TotalMemory));
  line("OS          : " + OSText(info.WindowsVersion));
  line("Exception   : " + info.ExceptionClass);
  line("Message     : \"" + info.ExceptionMessage + "\"");
  line("");
  // Appended as it is, so the trace brings its own line breaks. The empty line after it also ends
  // a trace whose last line has none.
  if (!info.StackTrace.empty()) r += info.StackTrace;
  line("");
  return r;
}

void PrependErrorReport(TStrings& log, const std::string& report) {
  TStringList lines;
  lines.SetText(report);
  log.BeginUpdate();
  // Inserting from last to first at index 0 keeps the report's order: for lines A, B, first B goes
  // in, then A above it. The trimming below then drops lines from the old end, or from the
  // report's own tail when it alone exceeds the limit.
  for (int i = lines.Count() - 1; i >= 0; --i) log.Insert(0, lines[i]);
  while (log.Count() > ErrorLogMaxLines) log.Delete(log.Count() - 1);
  log.EndUpdate();
}

void AddToErrorLog(const std::string& fileName, const std::string& report) {
  // An empty name means that no log is kept.
  if (fileName.empty()) return;
  const std::string path = ToNativePath(fileName);
  TStringList log;
  if (FileExists(path)) log.LoadFromFile(path);
  PrependErrorReport(log, report);

  // Empty for a bare file name, which needs no folder created.
  std::string folder = ExtractFilePath(path);
  if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder)) RaiseWriteError(fileName, errno);
  // The log may tell of the user's files: a first log is the user's alone.
  if (const int error = ReplaceFileContents(path, log.Text(), 0600)) RaiseWriteError(fileName, error);
}
