// The crash tracer: the return addresses of the last exception raised on
// each thread, and of the last fatal signal, turned into a stack trace with
// routine, source file and line number from the program's DWARF data.
//
// Capture runs on every C++ throw (the tracer interposes the runtime's
// throw entry point) and on SIGSEGV, SIGFPE and SIGBUS. Each thread keeps
// its own frames, so a trace always describes the last raise on the thread
// that asks: a single process-wide list would let another thread's throw
// overwrite the frames between a raise and its report.
//
// A fatal signal is recorded by an async-signal-safe handler: the frames,
// the signal and the process's module map go into a record file through a
// descriptor made beforehand, with no allocation, so that a fault inside
// the allocator or while another thread holds its lock still ends the
// process. The record is turned into the exception of the runtime's
// classes (EAccessViolation, EDivByZero, EZeroDivide, EInvalidOp, ...) and
// a stack trace later, outside any signal: on the next start. The process
// ends by the signal, as it would have without the tracer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/exceptions.h"

// At most this many frames are kept per capture.
inline constexpr int kMaxTraceFrames = 50;

// The frames of one capture, innermost first. Addresses are return
// addresses, except the first when FirstIsFault: then it is the address of
// the instruction that faulted.
struct TTraceFrames {
  void* Addresses[kMaxTraceFrames];
  int Count;
  bool FirstIsFault;
};

// Installs the signal handlers (on an alternate signal stack for the
// installing thread, so that a stack overflow can still be reported),
// starts capturing on throws and looks for the line information. Called
// once when the program starts; a second call does nothing.
void InstallKvRTLI();
// Puts the previous signal handlers and signal stack back and stops
// capturing.
void UninstallKvRTLI();
bool KvRTLIInstalled() noexcept;

// True when the program file carries DWARF line information (found when
// the tracer was installed).
bool RTLIAvailable();

// Records the calling thread's stack now, as a throw does; faultAddress,
// when given, becomes the first frame. A capture that starts while one is
// running on the same thread is ignored.
void CaptureStackFrames(void* faultAddress = nullptr);
// The calling thread's last capture.
const TTraceFrames& LastTraceFrames() noexcept;

// The trace text of the calling thread's last capture; "(NO RTLI
// AVAILABLE!)" and a line break without line information.
std::string GetStackTraceText();
// The trace text of given frames. Frames outside the program's own code
// (the system's libraries) and frames without a routine are left out.
std::string StackTraceText(const TTraceFrames& frames);

// One frame looked up in the line information.
struct TTraceLocation {
  // Address minus the start of the module that holds it.
  uint64_t Logical = 0;
  // The source file without its folder; empty when unknown.
  std::string File;
  int Line = 0;
  // Unit (the compilation unit's file name without folder and extension)
  // + "." + routine (demangled, without its parameter list).
  std::string Routine;
  // The module lies outside the system's library folders.
  bool OwnCode = false;
};
// False when no module or no routine is known for the address. exact is
// false for return addresses, which are looked up one byte back so that
// the line is that of the call.
bool LookupTraceAddress(void* address, bool exact, TTraceLocation& location);

// Where the fatal-signal handler writes its record; "" for nowhere (the
// handler then only tells standard error). The folder is opened now and
// must exist. Raises EInOutError when it cannot be opened.
void SetFatalSignalRecordFile(const std::string& fileName);

// What a fatal-signal record tells, ready for the error report.
struct TFatalSignalRecord {
  // As SignalException makes it.
  std::unique_ptr<Exception> E;
  // As StackTraceText writes it, the frames looked up in the modules that
  // the ended process had loaded, where they were loaded.
  std::string StackTrace;
  // Local date-time of the signal (days since 1899-12-30).
  double Date = 0;
};
// Reads the record a fatal signal left in fileName and removes the file.
// False when there is none. Raises EInOutError for a record that cannot be
// read or is damaged (removed all the same).
bool TakeFatalSignalRecord(const std::string& fileName, TFatalSignalRecord& record);

// The exception that stands for a fatal signal: from the signal number,
// its si_code, the faulting instruction, the accessed address and, for
// SIGSEGV, whether the access was a write (1), a read (0) or unknown (-1).
std::unique_ptr<Exception> SignalException(int signal, int code, const void* faultAddress,
                                           const void* accessAddress, int write);
