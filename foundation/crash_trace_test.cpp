/*
 * Checks capture and lookup by raising from routines whose source lines are known at compile time
 * and searching the trace text for them. Fatal signals are provoked in forked children: the child
 * installs the tracer, names a record file and writes into an unreadable page, and the parent
 * waits, takes the record and checks exception, time and trace. Two further tests write record
 * files by hand, one to move the program to other addresses and one to damage the format. Routine
 * names and line constants are part of the expectations, so the routines at the top must keep
 * their names and their distance to the constants.
 */
#include "foundation/crash_trace.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "platform/core/testing/heap_bytes.h"
#include "platform/core/testing/test_folders.h"

#if KV_ADDRESS_SANITIZER
// The sanitizer runtime's allocation hooks (its allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

// The functions whose frames the traces must name. Kept out of line and
// outside any namespace so that routine names read plainly; each line
// constant names the line two below it.
volatile int gSink = 0;

constexpr int kThrowLine = __LINE__ + 2;
__attribute__((noinline)) void ThrowFromKnownLine(int value) {
  if (value >= 0) throw EConvertError("'%d' is not wanted", value);
  // The condition leaves a path that returns, so the compiler cannot treat the routine as one that
  // never comes back. The tests pass values from 1 to 7, all of which throw.
  gSink = value;
}

constexpr int kCallThrowLine = __LINE__ + 2;
__attribute__((noinline)) void CallsThrower(int value) {
  ThrowFromKnownLine(value);
  // The volatile write after the call keeps it from being a tail call. As a tail call, this
  // routine's frame would be gone from the stack before the throw, and the trace could not name
  // it.
  gSink = value;
}

constexpr int kFaultLine = __LINE__ + 2;
__attribute__((noinline)) void WriteIntoGuardPage(volatile int* target) {
  *target = 42;
  // Not reached while the target page is protected, because the write above faults first.
  gSink = 1;
}

constexpr int kCallFaultLine = __LINE__ + 2;
__attribute__((noinline)) void CallsFaultingWrite(volatile int* target) {
  WriteIntoGuardPage(target);
  // Keeps the call above out of tail position, so that this routine is still on the stack when the
  // write faults.
  gSink = 2;
}

namespace {

// Splits at CR LF. A break at the very end adds no further element, so "a\r\n\r\n" gives "a" and
// one empty line. The layout tests rely on this when they expect the last element to be empty.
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
  // Compares the end of each line, since the routine is the last column. The first match wins,
  // which is the innermost frame when a routine occurs more than once.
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
  // The lower position in the text belongs to the inner frame, which proves the order.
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
  // Taken after the catch block has ended: the capture stays until the next one on this thread.
  std::string trace = GetStackTraceText();
  std::vector<std::string> lines = Lines(trace);
  // Timestamp, empty line, title, column header and the closing empty line make five even when no
  // frame is listed.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(RTLI generation timestamp: \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")))
      << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Stack trace:");
  // Header: "%8s %Ws %6s %s", W the longest file name.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[3], m, std::regex(R"( Logical( +)File LineNr Routine)"))) << lines[3];
  // The gap in the header is one separator plus the padding before "File". A longest name of 20
  // characters gives a gap of 17, and 17 - 1 + 4 is 20 again.
  const size_t width = m[1].length() - 1 + 4;
  // Logical address, file and line number, each followed by one blank. With a file width of 20 the
  // routine starts at column 37, counted from 0.
  const size_t routineColumn = 8 + 1 + width + 1 + 6 + 1;
  size_t longest = 0;
  // Starts behind the four heading lines and stops before the last element, which is the closing
  // empty line.
  for (size_t i = 4; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_GT(line.size(), routineColumn) << line;
    EXPECT_TRUE(std::regex_match(line.substr(0, 8), std::regex("[0-9A-F]{8}"))) << line;
    std::string file = line.substr(9, width);
    std::string lineNr = line.substr(9 + width + 1, 6);
    EXPECT_NE(line[routineColumn], ' ') << line;
    // File names are right-aligned, so the first non-blank gives the length of the name as width
    // minus its position. A column of blanks means that the file is unknown, and then the line
    // number must be blank too.
    size_t used = file.find_first_not_of(' ');
    if (used == std::string::npos) {
      EXPECT_EQ(lineNr, "      ") << "no file, no line: " << line;
    } else {
      longest = std::max(longest, width - used);
      EXPECT_TRUE(std::regex_match(lineNr, std::regex(" *[0-9]+"))) << line;
    }
  }
  // Catches a column that is wider than needed, which the checks on single lines would let pass.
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
  // Has the first address looked up as it stands. Taken as a return address it would be looked up
  // one byte back, which is before the start of getpid.
  frames.FirstIsFault = true;
  std::vector<std::string> lines = Lines(StackTraceText(frames));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Stack trace:");
  // Without frames the file column shrinks to the width of its own title, so a single blank stands
  // before "File".
  EXPECT_EQ(lines[3], " Logical File LineNr Routine");
  EXPECT_EQ(lines[4], "");
}

TEST_F(CrashTraceTest, EachThreadKeepsItsOwnFrames) {
  try {
    CallsThrower(2);
  } catch (const Exception&) {
  }
  // A copy, because LastTraceFrames returns a reference to frames that this thread's next capture
  // would replace.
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
  // The join also makes the other thread's write to otherCount visible before it is read here.
  other.join();
  EXPECT_GT(otherCount, 0);
  // Fetched again after the other thread has thrown. Count and addresses must equal the copy,
  // which they would not if both threads shared one list.
  const TTraceFrames& after = LastTraceFrames();
  ASSERT_EQ(after.Count, mine.Count);
  for (int i = 0; i < mine.Count; ++i) EXPECT_EQ(after.Addresses[i], mine.Addresses[i]);
}

// One row of the mapping table: the signal, its code and the write flag go in, and the class name
// and full message must come out.
struct SignalCase {
  int Signal;
  int Code;
  int Write;
  const char* Class;
  const char* Message;
};

TEST(SignalExceptionTest, SignalsBecomeTheRuntimeExceptions) {
  // Two different addresses, so that a message that mixes up the instruction and the accessed
  // address fails. The messages print them as 16 upper-case hexadecimal digits, and the SIGFPE
  // messages carry none.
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

// Waits for a child to end, killing it after a deadline: a handler that
// deadlocks must fail the test, not hang it. The status, or -1 on timeout.
int WaitWithDeadline(pid_t child, int seconds) {
  // Twenty polls of 50 ms make one second, so a limit of 60 seconds means 1200 polls. WNOHANG
  // keeps waitpid from blocking on a child that hangs.
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    usleep(50000);
  }
  kill(child, SIGKILL);
  int status = 0;
  // Collects the killed child so that it does not stay behind as a zombie. Its status is dropped,
  // since the caller must see the timeout and not a death by SIGKILL.
  waitpid(child, &status, 0);
  return -1;
}

// The checks every fatal-signal record of a write into the guard page must
// pass.
void ExpectGuardPageWriteRecord(const std::string& recordFile, const void* page, double before) {
  TFatalSignalRecord record;
  // A failing ASSERT leaves this helper only; the calling test goes on, and here the call is its
  // last step.
  ASSERT_TRUE(TakeFatalSignalRecord(recordFile, record)) << "the child wrote no record";
  EXPECT_FALSE(FileExists(recordFile)) << "the record is taken once";
  ASSERT_TRUE(record.E);
  EXPECT_STREQ(record.E->ClassName(), "EAccessViolation");
  const std::string message = record.E->Message();
  EXPECT_EQ(message.rfind("Access violation at address ", 0), 0u) << message;
  // The write goes to the first byte of the page, so the accessed address must be exactly the page
  // address.
  EXPECT_NE(message.find(Format(". Write of address %016jX", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(page)))),
            std::string::npos)
      << message;
  // Dates count in days, so 1.0 / 86400 is one second of slack for rounding. The upper bound adds
  // a second because time() drops the fraction: a signal at 100.9 is checked against 101 while
  // time() still says 100.
  EXPECT_GE(record.Date, before - 1.0 / 86400);
  EXPECT_LE(record.Date, UnixTimeToDateTime(time(nullptr) + 1));

  const std::string& trace = record.StackTrace;
  std::string fault = FrameLine(trace, "crash_trace_test.WriteIntoGuardPage");
  std::string caller = FrameLine(trace, "crash_trace_test.CallsFaultingWrite");
  ASSERT_FALSE(fault.empty()) << trace;
  ASSERT_FALSE(caller.empty()) << trace;
  EXPECT_NE(fault.find(" crash_trace_test.cpp " + Format("%6d", kFaultLine) + " "), std::string::npos) << trace;
  EXPECT_NE(caller.find(" crash_trace_test.cpp " + Format("%6d", kCallFaultLine) + " "), std::string::npos)
      << trace;
  // The faulting routine is the first frame: the handler's own frames are gone.
  std::vector<std::string> lines = Lines(trace.substr(trace.find("Stack trace:")));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], fault);
}

// Provides a fresh folder for the record and a page that faults on access. The tracer is not
// installed here, so that a child can install it for itself after the fork.
class CrashTraceChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = FreshTestFolder("crash_record_");
    RecordFile = Folder + "errorlog.txt.signal";
    // PROT_NONE makes a read or a write raise SIGSEGV. Mapped before the fork, the page has the
    // same address in the child, so the parent can compare it with the address in the record.
    Page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Page, MAP_FAILED);
    // Empties the stdio buffers before a test forks; otherwise the child would inherit pending
    // output and could print it a second time.
    std::fflush(nullptr);
  }
  void TearDown() override {
    munmap(Page, 4096);
    std::filesystem::remove_all(Folder);
  }
  std::string Folder, RecordFile;
  void* Page = nullptr;
};

TEST_F(CrashTraceChildTest, SegmentationFaultIsRecordedThenEndsTheProcessAndIsReportedLater) {
  const double before = UnixTimeToDateTime(time(nullptr));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must not get back into the test framework, where it would run on as a second copy of
  // the test program. It ends by the signal or by _exit.
  if (child == 0) {
    InstallKvRTLI();
    SetFatalSignalRecordFile(RecordFile);
    CallsFaultingWrite(static_cast<volatile int*>(Page));
    _exit(3);  // not reached: the write faults
  }
  const int status = WaitWithDeadline(child, 60);
  ASSERT_NE(status, -1) << "the child did not end";
  // Tells a death by signal from an ordinary exit. If the write did not fault, _exit(3) would show
  // here as the raw status 768.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  ExpectGuardPageWriteRecord(RecordFile, Page, before);
}

#if KV_ADDRESS_SANITIZER
// Once armed, every allocation blocks for good, as it would where another
// thread holds the allocator's lock and never lets go.
std::atomic<bool> gAllocatorStuck{false};
// Set by the thread that gets stuck, so that the faulting thread knows when the allocator is
// really blocked.
std::atomic<bool> gHolderBlocked{false};
// Runs inside each allocation and does nothing until armed. The endless loop is needed because
// pause returns after a handled signal.
void StuckAllocator(const volatile void*, size_t) {
  if (!gAllocatorStuck.load()) return;
  gHolderBlocked.store(true);
  for (;;) pause();
}
// The hooks are installed as a pair; releases need no action.
void NoFreeHook(const volatile void*) {}

TEST_F(CrashTraceChildTest, FaultWhileAnotherThreadHoldsTheAllocatorStillEndsTheProcess) {
  const double before = UnixTimeToDateTime(time(nullptr));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallKvRTLI();
    SetFatalSignalRecordFile(RecordFile);
    // The hook applies to the faulting thread as well: a signal handler that allocates gets stuck
    // in it, the child does not end, and the deadline turns that into a failure.
    __sanitizer_install_malloc_and_free_hooks(&StuckAllocator, &NoFreeHook);
    std::thread holder([] {
      for (;;) delete new int(1);
    });
    holder.detach();
    // Armed only after the thread has been started, because creating a thread allocates and would
    // block this one. The loop below then waits until the holder is stuck, so the fault cannot
    // come too early.
    gAllocatorStuck.store(true);
    while (!gHolderBlocked.load()) sched_yield();
    CallsFaultingWrite(static_cast<volatile int*>(Page));
    _exit(3);
  }
  const int status = WaitWithDeadline(child, 60);
  ASSERT_NE(status, -1) << "the fatal-signal handler deadlocked";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  ExpectGuardPageWriteRecord(RecordFile, Page, before);
}
#endif

// The record is read after its process has gone, by a process whose
// modules may lie elsewhere: the frames are looked up where the record's
// module map put them, not where this process has them.
TEST_F(CrashTraceChildTest, RecordsAreLookedUpInTheirOwnModuleMap) {
  InstallKvRTLI();
  if (!RTLIAvailable()) GTEST_SKIP() << "no line information";
  try {
    CallsThrower(4);
  } catch (const Exception&) {
  }
  const TTraceFrames frames = LastTraceFrames();
  ASSERT_GT(frames.Count, 1);
  // Lines of the map that belong to the program end in its resolved path, hence the canonical form
  // instead of the link.
  const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  // The program file moved up by 16 TiB, as another start could have put it.
  const uintptr_t shift = uintptr_t{1} << 44;
  std::string maps;
  std::istringstream lines(ReadFileBytes("/proc/self/maps"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > exe.size() && line.compare(line.size() - exe.size(), exe.size(), exe) == 0) {
      // A line starts with "low-high " in hexadecimal. In "555500000000-555500001000 r--p" the
      // dash is at 12 and the blank at 25, so the second number has 25 - 12 - 1 = 12 digits.
      const size_t dash = line.find('-'), space = line.find(' ');
      const uintptr_t low = std::stoull(line.substr(0, dash), nullptr, 16);
      const uintptr_t high = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      line = Format("%jx-%jx", static_cast<uintmax_t>(low + shift), static_cast<uintmax_t>(high + shift)) +
             line.substr(space);
    }
    maps += line + "\n";
  }
  // Signal 8 with code 1 is an integer division by zero on Linux, hence the EDivByZero expected
  // below, although the frames come from an ordinary throw.
  std::string record = "KV fatal signal record 1\ntime 1700000000 500000000\nsignal 8 1 -1\nfault 0\naccess 0\n";
  record += "rtli 2020/01/02 03:04:05\nframes " + std::to_string(frames.Count) + " 0\n";
  // Moves the frames by the same distance as the program's ranges. Those in system libraries move
  // too while their map lines do not, which is harmless because the trace leaves such frames out.
  for (int i = 0; i < frames.Count; ++i)
    record += Format("%jX\n", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(frames.Addresses[i]) + shift));
  record += "maps\n" + maps;
  WriteFileBytes(RecordFile, record);

  TFatalSignalRecord taken;
  ASSERT_TRUE(TakeFatalSignalRecord(RecordFile, taken));
  EXPECT_STREQ(taken.E->ClassName(), "EDivByZero");
  EXPECT_EQ(taken.Date, UnixTimeToDateTime(1700000000, 500000000));
  // The timestamp must be the one in the record, not that of the program that reads it.
  EXPECT_EQ(taken.StackTrace.rfind("RTLI generation timestamp: 2020/01/02 03:04:05\r\n", 0), 0u) << taken.StackTrace;
  const std::string thrower = FrameLine(taken.StackTrace, "crash_trace_test.ThrowFromKnownLine");
  ASSERT_FALSE(thrower.empty()) << taken.StackTrace;
  EXPECT_NE(thrower.find(" crash_trace_test.cpp " + Format("%6d", kThrowLine) + " "), std::string::npos)
      << taken.StackTrace;
  EXPECT_FALSE(TakeFatalSignalRecord(RecordFile, taken)) << "taken once";
}

// Replaces the first occurrence only. When nothing matches, the text comes back unchanged, so a
// damaged case that misses its target stays a good record and fails the test by not raising.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(CrashTraceChildTest, DamagedRecordsRaiseAndAreRemoved) {
  // Must be accepted first: only then does a refusal below come from the one change made to it.
  const std::string good =
      "KV fatal signal record 1\ntime 1700000000 0\nsignal 11 1 1\nfault 10\naccess 20\nrtli -\nframes 1 1\n10\nmaps\n";
  TFatalSignalRecord record;
  WriteFileBytes(RecordFile, good);
  ASSERT_TRUE(TakeFatalSignalRecord(RecordFile, record));
  EXPECT_STREQ(record.E->ClassName(), "EAccessViolation");
  EXPECT_EQ(record.StackTrace, "(NO RTLI AVAILABLE!)\r\n");
  // In order: an empty file, another format number, a missing module map, a count above the limit
  // of 50 frames, fewer addresses than announced, a number that is not hexadecimal, nanoseconds
  // that amount to a full second, and text after an address.
  const std::string damaged[] = {
      "",
      "KV fatal signal record 2\n" + good.substr(good.find('\n') + 1),
      good.substr(0, good.find("maps")),
      Replaced(good, "frames 1 1\n10\n", "frames 51 1\n"),
      Replaced(good, "frames 1 1\n10\n", "frames 2 1\n10\n"),
      Replaced(good, "fault 10", "fault xyz"),
      Replaced(good, "time 1700000000 0", "time 1700000000 1000000000"),
      Replaced(good, "\n10\n", "\n10 junk\n"),
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    WriteFileBytes(RecordFile, text);
    EXPECT_THROW(TakeFatalSignalRecord(RecordFile, record), EInOutError);
    EXPECT_FALSE(FileExists(RecordFile));
  }
  // A missing file is the normal case after a clean run and gives false instead of an exception.
  EXPECT_FALSE(TakeFatalSignalRecord(Folder + "none.signal", record));
}
}  // namespace
