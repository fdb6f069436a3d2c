// The error report and the error log.
//
// A report is a block of CR LF separated lines describing one unhandled
// error: time, program, processor, memory, operating system, exception,
// message and stack trace. The log file holds the reports newest first and
// never more than ErrorLogMaxLines lines; the oldest lines fall off its end.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/system_info.h"

class TStrings;

// What one report tells.
struct TErrorReportInfo {
  // Local date-time of the error (days since 1899-12-30).
  double Date = 0;
  // Full path of the program file.
  std::string FileName;
  std::string ProductName;
  // Packed a.b.c.d.
  uint32_t Version = 0;
  std::string CPUName;
  std::string CPUInfo;
  // Total physical memory in bytes.
  uint64_t TotalMemory = 0;
  TWindowsVersion WindowsVersion;
  std::string ExceptionClass;
  std::string ExceptionMessage;
  // The crash tracer's text; may be empty.
  std::string StackTrace;
};

// The report text, ending with two line breaks:
//   ********...  (80)
//   Date        : 2004-11-04 13:05:09
//   File        : <program file>
//   Application : <product> v1.2.3.4
//   CPU Name    : ...
//   CPU Info    : ...
//   Memory      : 15.54 GB
//   OS          : <text> (2.6.1.0/0.0/$0/$0)
//   Exception   : EAccessViolation
//   Message     : "<message>"
//   (empty line, the stack trace when there is one, an empty line)
std::string BuildErrorReport(const TErrorReportInfo& info);

inline constexpr int ErrorLogMaxLines = 5000;

// Puts the report's lines in front of log and drops lines from the end
// while there are more than ErrorLogMaxLines.
void PrependErrorReport(TStrings& log, const std::string& report);

// The same on the log file: read when it exists, written back whole
// through a temporary file that replaces it, so that a failure while
// writing leaves the old log intact. Missing folders are created. Raises
// EInOutError "Cannot write the error log <name>: <reason>" when the file
// cannot be written, and the file stream's error when it cannot be read.
void AddToErrorLog(const std::string& fileName, const std::string& report);
