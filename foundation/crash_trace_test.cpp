#include "foundation/crash_trace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/folders.h"
#include "platform/core/testing/test_folders.h"

// The functions whose frames the traces must name. Kept out of line and
// outside any namespace so that routine names read plainly; each line
// constant names the line two below it.
volatile int gSink = 0;

constexpr int kThrowLine = __LINE__ + 2;
__attribute__((noinline)) void ThrowFromKnownLine(int value) {
  if (value >= 0) throw EConvertError("'%d' is not wanted", value);
  gSink = value;
}

constexpr int kCallThrowLine = __LINE__ + 2;
__attribute__((noinline)) void CallsThrower(int value) {
  ThrowFromKnownLine(value);
  gSink = value;
}

constexpr int kFaultLine = __LINE__ + 2;
__attribute__((noinline)) void WriteIntoGuardPage(volatile int* target) {
  *target = 42;
  gSink = 1;
}

constexpr int kCallFaultLine = __LINE__ + 2;
__attribute__((noinline)) void CallsFaultingWrite(volatile int* target) {
  WriteIntoGuardPage(target);
  gSink = 2;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The frame line of a routine, or "" when the trace has none.
std::string FrameLine(const std::string& trace, const std::string& routine) {
  for (const std::string& line : Lines(trace))
    if (line.size() >= routine.size() && line.compare(line.size() - routine.size(), routine.size(), routine) == 0)
      return line;
  return std::string();
}

class CrashTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallKvRTLI(); }
};

TEST_F(CrashTraceTest, ThrownExceptionNamesRoutineFileAndLineInnermostFirst) {
  ASSERT_TRUE(RTLIAvailable()) << "test programs are built with debug information";
  std::string trace;
  try {
    CallsThrower(7);
  } catch (const EConvertError&) {
    trace = GetStackTraceText();
  }
  std::string thrower = FrameLine(trace, "crash_trace_test.ThrowFromKnownLine");
  std::string caller = FrameLine(trace, "crash_trace_test.CallsThrower");
  ASSERT_FALSE(thrower.empty()) << trace;
  ASSERT_FALSE(caller.empty()) << trace;
  EXPECT_NE(thrower.find(" crash_trace_test.cpp " + Format("%6d", kThrowLine) + " "), std::string::npos) << trace;
  EXPECT_NE(caller.find(" crash_trace_test.cpp " + Format("%6d", kCallThrowLine) + " "), std::string::npos) << trace;
  EXPECT_LT(trace.find(thrower), trace.find(caller));
  // The tracer's own frames and the runtime's throw are not part of it.
  EXPECT_EQ(trace.find("__cxa_throw"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("crash_trace.Capture"), std::string::npos) << trace;
}

TEST_F(CrashTraceTest, TraceTextHasTheReportLayout) {
  try {
    CallsThrower(1);
  } catch (const Exception&) {
  }
  std::string trace = GetStackTraceText();
  std::vector<std::string> lines = Lines(trace);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(RTLI generation timestamp: \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")))
      << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Stack trace:");
  // Header: "%8s %Ws %6s %s", W the longest file name.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[3], m, std::regex(R"( Logical( +)File LineNr Routine)"))) << lines[3];
  const size_t width = m[1].length() - 1 + 4;
  const size_t routineColumn = 8 + 1 + width + 1 + 6 + 1;
  size_t longest = 0;
  for (size_t i = 4; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_GT(line.size(), routineColumn) << line;
    EXPECT_TRUE(std::regex_match(line.substr(0, 8), std::regex("[0-9A-F]{8}"))) << line;
    std::string file = line.substr(9, width);
    std::string lineNr = line.substr(9 + width + 1, 6);
    EXPECT_NE(line[routineColumn], ' ') << line;
    size_t used = file.find_first_not_of(' ');
    if (used == std::string::npos) {
      EXPECT_EQ(lineNr, "      ") << "no file, no line: " << line;
    } else {
      longest = std::max(longest, width - used);
      EXPECT_TRUE(std::regex_match(lineNr, std::regex(" *[0-9]+"))) << line;
    }
  }
  EXPECT_EQ(longest, width) << "the file column is as wide as the longest name";
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(trace.substr(trace.size() - 4), "\r\n\r\n");
}

TEST_F(CrashTraceTest, FramesOutsideTheProgramOrWithoutRoutineAreLeftOut) {
  TTraceFrames frames{};
  // A system library routine and an address that lies in no module.
  frames.Addresses[0] = reinterpret_cast<void*>(&::getpid);
  frames.Addresses[1] = reinterpret_cast<void*>(uintptr_t{0x10});
  frames.Count = 2;
  frames.FirstIsFault = true;
  std::vector<std::string> lines = Lines(StackTraceText(frames));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Stack trace:");
  EXPECT_EQ(lines[3], " Logical File LineNr Routine");
  EXPECT_EQ(lines[4], "");
}

TEST_F(CrashTraceTest, EachThreadKeepsItsOwnFrames) {
  try {
    CallsThrower(2);
  } catch (const Exception&) {
  }
  TTraceFrames mine = LastTraceFrames();
  ASSERT_GT(mine.Count, 1);
  int otherCount = 0;
  std::thread other([&] {
    try {
      ThrowFromKnownLine(3);
    } catch (const Exception&) {
      otherCount = LastTraceFrames().Count;
    }
  });
  other.join();
  EXPECT_GT(otherCount, 0);
  const TTraceFrames& after = LastTraceFrames();
  ASSERT_EQ(after.Count, mine.Count);
  for (int i = 0; i < mine.Count; ++i) EXPECT_EQ(after.Addresses[i], mine.Addresses[i]);
}

struct SignalCase {
  int Signal;
  int Code;
  int Write;
  const char* Class;
  const char* Message;
};

TEST(SignalExceptionTest, SignalsBecomeTheRuntimeExceptions) {
  const void* pc = reinterpret_cast<const void*>(uintptr_t{0x401A2B});
  const void* target = reinterpret_cast<const void*>(uintptr_t{0x10});
  const SignalCase cases[] = {
      {SIGSEGV, SEGV_MAPERR, 1, "EAccessViolation",
       "Access violation at address 0000000000401A2B. Write of address 0000000000000010"},
      {SIGSEGV, SEGV_ACCERR, 0, "EAccessViolation",
       "Access violation at address 0000000000401A2B. Read of address 0000000000000010"},
      {SIGSEGV, SEGV_MAPERR, -1, "EAccessViolation",
       "Access violation at address 0000000000401A2B. Access of address 0000000000000010"},
      {SIGBUS, BUS_ADRERR, -1, "EAccessViolation",
       "Bus error at address 0000000000401A2B. Access of address 0000000000000010"},
      {SIGFPE, FPE_INTDIV, -1, "EDivByZero", "Division by zero"},
      {SIGFPE, FPE_INTOVF, -1, "EIntOverflow", "Integer overflow"},
      {SIGFPE, FPE_FLTDIV, -1, "EZeroDivide", "Floating point division by zero"},
      {SIGFPE, FPE_FLTOVF, -1, "EOverflow", "Floating point overflow"},
      {SIGFPE, FPE_FLTUND, -1, "EUnderflow", "Floating point underflow"},
      {SIGFPE, FPE_FLTINV, -1, "EInvalidOp", "Invalid floating point operation"},
  };
  for (const SignalCase& c : cases) {
    auto e = SignalException(c.Signal, c.Code, pc, target, c.Write);
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ClassName(), c.Class) << c.Signal << "/" << c.Code;
    EXPECT_EQ(e->Message(), c.Message);
  }
}

// The child's fatal-signal handler writes what the report needs here.
std::string gChildReportFile;

void WriteChildReport(const Exception& e) {
  std::string text = std::string(e.ClassName()) + "\n" + e.Message() + "\n" +
                     (InFatalSignalHandler() ? "in handler\n" : "not in handler\n") + GetStackTraceText();
  if (FILE* f = std::fopen(gChildReportFile.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

TEST(CrashTraceChildTest, SegmentationFaultIsReportedWithRoutineFileAndLineThenEndsTheProcess) {
  gChildReportFile = GetTempFolder() + "segv_report.txt";
  std::remove(gChildReportFile.c_str());
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallKvRTLI();
    SetFatalSignalHandler(&WriteChildReport);
    CallsFaultingWrite(static_cast<volatile int*>(page));
    _exit(3);  // not reached: the write faults
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  munmap(page, 4096);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::string report = ReadFileBytes(gChildReportFile);
  ASSERT_FALSE(report.empty()) << "the child wrote no report";
  std::vector<std::string> head;
  std::istringstream split(report);
  for (std::string line; head.size() < 3 && std::getline(split, line);) head.push_back(line);
  ASSERT_EQ(head.size(), 3u) << report;
  EXPECT_EQ(head[0], "EAccessViolation");
  EXPECT_EQ(head[1].rfind("Access violation at address ", 0), 0u) << head[1];
  EXPECT_NE(head[1].find(Format(". Write of address %016jX", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(page)))),
            std::string::npos)
      << head[1];
  EXPECT_EQ(head[2], "in handler");

  std::string fault = FrameLine(report, "crash_trace_test.WriteIntoGuardPage");
  std::string caller = FrameLine(report, "crash_trace_test.CallsFaultingWrite");
  ASSERT_FALSE(fault.empty()) << report;
  ASSERT_FALSE(caller.empty()) << report;
  EXPECT_NE(fault.find(" crash_trace_test.cpp " + Format("%6d", kFaultLine) + " "), std::string::npos) << report;
  EXPECT_NE(caller.find(" crash_trace_test.cpp " + Format("%6d", kCallFaultLine) + " "), std::string::npos)
      << report;
  // The faulting routine is the first frame: the handler's own frames are gone.
  std::vector<std::string> lines = Lines(report.substr(report.find("Stack trace:")));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], fault);
}

}  // namespace
