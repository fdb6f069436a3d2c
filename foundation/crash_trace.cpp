#include "foundation/crash_trace.h"

#include <cxxabi.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/file_helpers.h"
#include "platform/core/file_contents.h"
#include "platform/core/hex_digits.h"

namespace {

// Trivially constructible, so reading it in a signal handler needs no
// thread-local initialisation call.
struct TThreadTrace {
  TTraceFrames Frames;
  bool Capturing;
};
thread_local TThreadTrace tTrace;

std::atomic<bool> gInstalled{false};
std::atomic<bool> gCaptureOnThrow{false};
bool gRTLIAvailable = false;
std::string gRTLITimestamp;

// What the signal handler needs, made beforehand: it may only call
// async-signal-safe functions, so it allocates nothing, builds no
// exception and looks nothing up. The folder of the record file is held
// open, and the file is made through it (openat) when a signal comes.
struct TRecordTarget {
  int Folder = -1;
  char Name[256] = {};
  // The record's fixed line about the line information, made at install.
  char Rtli[96] = {};
};
TRecordTarget gRecord;
std::atomic<bool> gRecordSet{false};
std::mutex gRecordLock;

constexpr const char kRecordMagic[] = "KV fatal signal record 1";

constexpr int kFatalSignals[] = {SIGSEGV, SIGFPE, SIGBUS};
struct sigaction gPreviousActions[3];
// Room for the unwinder and the record writer, with the sanitizers' frames.
constexpr size_t kAltStackSize = 256 * 1024;
void* gAltStack = nullptr;
stack_t gPreviousAltStack;
bool gAltStackSet = false;

const char* const kLineBreak = "\r\n";

// ---- capture ---------------------------------------------------------------

struct TUnwindState {
  TTraceFrames* Frames;
  // Frames up to and including the one whose address is this are the
  // tracer's own (or the signal delivery's) and are dropped.
  const void* Skip;
  bool Skipping;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<TUnwindState*>(arg);
  int beforeInstruction = 0;
  auto ip = reinterpret_cast<void*>(_Unwind_GetIPInfo(context, &beforeInstruction));
  if (!ip) return _URC_END_OF_STACK;
  if (state->Skipping) {
    if (ip != state->Skip) return _URC_NO_REASON;
    state->Skipping = false;
  }
  TTraceFrames& f = *state->Frames;
  if (f.Count >= kMaxTraceFrames) return _URC_END_OF_STACK;
  f.Addresses[f.Count++] = ip;
  return _URC_NO_REASON;
}

// firstFrame: the frame at which the trace starts (a return address of the
// tracer's caller); fault: the faulting instruction of a signal. The walk
// uses the unwinder's tables rather than frame pointers, which optimised
// code does not keep.
void Capture(const void* firstFrame, void* fault) {
  TThreadTrace& t = tTrace;
  if (t.Capturing) return;
  t.Capturing = true;
  t.Frames.Count = 0;
  t.Frames.FirstIsFault = fault != nullptr;
  TUnwindState state{&t.Frames, fault ? fault : firstFrame, true};
  _Unwind_Backtrace(&CollectFrame, &state);
  if (state.Skipping) {
    // The start frame was not met (an unwinder without the signal frame,
    // say): keep the whole walk, with the fault in front.
    t.Frames.Count = 0;
    if (fault) t.Frames.Addresses[t.Frames.Count++] = fault;
    TUnwindState all{&t.Frames, nullptr, false};
    _Unwind_Backtrace(&CollectFrame, &all);
  }
  t.Capturing = false;
}

// ---- signals ---------------------------------------------------------------

void* ProgramCounter(const ucontext_t* uc) {
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

int AccessWasWrite(const ucontext_t* uc) {
#if defined(__x86_64__)
  // Bit 1 of the page-fault error code: the access was a write.
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#else
  (void)uc;
  return -1;
#endif
}

// Text built in a fixed buffer without the C library's formatting, which
// is not async-signal-safe.
class TSignalText {
 public:
  void Add(const char* text) noexcept {
    while (*text && FLength < sizeof FBuffer) FBuffer[FLength++] = *text++;
  }
  void AddDecimal(long long value) noexcept {
    char digits[24];
    int n = 0;
    unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) digits[n++] = '-';
    while (n > 0 && FLength < sizeof FBuffer) FBuffer[FLength++] = digits[--n];
  }
  void AddHex(uintptr_t value) noexcept {
    for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4)
      if (FLength < sizeof FBuffer) FBuffer[FLength++] = kHexDigits[(value >> shift) & 15];
  }
  const char* Data() const noexcept { return FBuffer; }
  size_t Length() const noexcept { return FLength; }

 private:
  // 50 frames of 17 bytes and the head lines fit with room to spare.
  char FBuffer[4096];
  size_t FLength = 0;
};

bool WriteAll(int fd, const char* data, size_t length) noexcept {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The record of a fatal signal: what the exception and the trace are made
// from on the next start, with the process's module map so that the
// addresses can be looked up after this process has gone.
void WriteSignalRecord(int signal, const siginfo_t* info, void* pc, int write) noexcept {
  if (!gRecordSet.load(std::memory_order_acquire)) return;
  const int fd = ::openat(gRecord.Folder, gRecord.Name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static TSignalText text;  // one fatal signal ends the process: no second user
  text = TSignalText();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const TTraceFrames& frames = tTrace.Frames;
  text.Add(kRecordMagic);
  text.Add("\ntime ");
  text.AddDecimal(now.tv_sec);
  text.Add(" ");
  text.AddDecimal(now.tv_nsec);
  text.Add("\nsignal ");
  text.AddDecimal(signal);
  text.Add(" ");
  text.AddDecimal(info ? info->si_code : 0);
  text.Add(" ");
  text.AddDecimal(write);
  text.Add("\nfault ");
  text.AddHex(reinterpret_cast<uintptr_t>(pc));
  text.Add("\naccess ");
  text.AddHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
  text.Add("\nrtli ");
  text.Add(gRecord.Rtli);
  text.Add("\nframes ");
  text.AddDecimal(frames.Count);
  text.Add(frames.FirstIsFault ? " 1\n" : " 0\n");
  for (int i = 0; i < frames.Count && i < kMaxTraceFrames; ++i) {
    text.AddHex(reinterpret_cast<uintptr_t>(frames.Addresses[i]));
    text.Add("\n");
  }
  text.Add("maps\n");
  bool ok = WriteAll(fd, text.Data(), text.Length());
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char chunk[4096];
    for (ssize_t n; ok && (n = ::read(maps, chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      ok = WriteAll(fd, chunk, static_cast<size_t>(n));
    }
    ::close(maps);
  }
  ::fsync(fd);
  ::close(fd);
}

void TellStandardError(int signal) noexcept {
  TSignalText text;
  text.Add("Fatal signal ");
  text.AddDecimal(signal);
  text.Add(gRecordSet.load() ? ": the error report is written at the next start.\n" : ".\n");
  WriteAll(STDERR_FILENO, text.Data(), text.Length());
}

// Async-signal-safe: the frames go into the thread's own record (the
// unwinder's tables were loaded at install), the record through
// descriptors, and nothing is allocated, so that a fault inside the
// allocator or while another thread holds its lock still ends the process.
void FatalSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  auto* uc = static_cast<ucontext_t*>(context);
  void* pc = uc ? ProgramCounter(uc) : nullptr;
  if (!pc && info) pc = info->si_addr;
  Capture(nullptr, pc);
  WriteSignalRecord(signal, info, pc, signal == SIGSEGV && uc ? AccessWasWrite(uc) : -1);
  TellStandardError(signal);
  errno = savedErrno;
  // The handler was installed with SA_RESETHAND: the default action is in
  // place again, and the signal ends the process as it would have without
  // the tracer (a hardware fault repeats when the handler returns).
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// ---- line information ------------------------------------------------------

// Only the program file's own DWARF data is used: looking for separate
// debug files could reach out to a network debug server from inside a
// crash handler.
int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**) {
  return -1;
}

char* gDebugInfoPath = nullptr;
const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    NoSeparateDebugInfo,
    nullptr,
    &gDebugInfoPath,
};

// The modules of this process, reported afresh for every trace so that
// libraries loaded later are found too.
// With a module map (the text of /proc/<pid>/maps) the modules are those
// of the process that map was taken from, which may have ended.
class TProcessModules {
 public:
  explicit TProcessModules(const std::string* maps = nullptr) : FDwfl(dwfl_begin(&kProcessCallbacks)) {
    if (!FDwfl) return;
    dwfl_report_begin(FDwfl);
    int failed = 1;
    if (!maps) {
      failed = dwfl_linux_proc_report(FDwfl, getpid());
    } else if (FILE* f = fmemopen(const_cast<char*>(maps->data()), maps->size(), "r")) {
      failed = maps->empty() ? 1 : dwfl_linux_proc_maps_report(FDwfl, f);
      std::fclose(f);
    }
    if (failed != 0 || dwfl_report_end(FDwfl, nullptr, nullptr) != 0) {
      dwfl_end(FDwfl);
      FDwfl = nullptr;
    }
  }
  ~TProcessModules() {
    if (FDwfl) dwfl_end(FDwfl);
  }
  TProcessModules(const TProcessModules&) = delete;
  TProcessModules& operator=(const TProcessModules&) = delete;
  Dwfl* Session() const noexcept { return FDwfl; }

 private:
  Dwfl* FDwfl;
};

std::string_view FileNamePart(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view WithoutExtension(std::string_view name) {
  size_t dot = name.find('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The system's own libraries are not the program's code; everything else
// (the program file and the libraries shipped with it) is.
bool IsSystemModule(std::string_view path) {
  if (path.empty() || path.front() == '[') return true;
  for (std::string_view prefix : {"/lib/", "/lib32/", "/lib64/", "/libx32/", "/usr/lib/", "/usr/lib32/",
                                  "/usr/lib64/", "/usr/libx32/", "/usr/libexec/"})
    if (path.starts_with(prefix)) return true;
  return false;
}

// "ns::Class::Method(int) const" gives "ns::Class::Method": the parameter
// list is the bracket group that closes last.
std::string WithoutParameters(std::string name) {
  size_t close = name.rfind(')');
  if (close == std::string::npos) return name;
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (name[i] == ')') ++depth;
    else if (name[i] == '(' && --depth == 0) {
      if (i > 0) name.erase(i);
      return name;
    }
  }
  return name;
}

std::string Demangled(const char* symbol) {
  int status = 0;
  char* plain = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  if (status != 0 || !plain) return symbol;
  std::string out(plain);
  std::free(plain);
  return WithoutParameters(std::move(out));
}

// The unit whose code covers the address (at, in the module's addresses),
// or null. The address ranges table answers the nearest unit also for
// code that has no unit of its own (start-up files), and a compiler may
// leave a unit's code out of it (Clang writes entries only for some of a
// unit's sections): only a unit that covers the address counts, and
// without one in the table the units are walked.
Dwarf_Die* UnitAt(Dwfl_Module* module, Dwarf_Addr at, Dwarf_Addr& bias) {
  Dwarf_Die* cu = dwfl_module_addrdie(module, at, &bias);
  if (cu && dwarf_haspc(cu, at - bias) == 1) return cu;
  for (cu = dwfl_module_nextcu(module, nullptr, &bias); cu; cu = dwfl_module_nextcu(module, cu, &bias))
    if (dwarf_haspc(cu, at - bias) == 1) return cu;
  return nullptr;
}

bool Lookup(Dwfl* dwfl, void* address, bool exact, TTraceLocation& location) {
  if (!dwfl) return false;
  auto raw = static_cast<Dwarf_Addr>(reinterpret_cast<uintptr_t>(address));
  if (raw == 0) return false;
  // A return address points after the call; one byte back lies inside it.
  Dwarf_Addr at = exact ? raw : raw - 1;
  Dwfl_Module* module = dwfl_addrmodule(dwfl, at);
  if (!module) return false;
  Dwarf_Addr low = 0;
  const char* mainFile = nullptr;
  const char* name = dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr, &mainFile, nullptr);
  std::string_view modulePath = mainFile ? mainFile : (name ? name : "");
  location = TTraceLocation();
  location.Logical = raw - low;
  location.OwnCode = !IsSystemModule(modulePath);
  const char* symbol = dwfl_module_addrname(module, at);
  if (!symbol || !*symbol) return false;

  std::string unit;
  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = UnitAt(module, at, bias);
  if (cu)
    if (const char* cuName = dwarf_diename(cu)) unit = WithoutExtension(FileNamePart(cuName));
  if (unit.empty()) unit = WithoutExtension(FileNamePart(modulePath));
  location.Routine = unit + "." + Demangled(symbol);

  if (Dwarf_Line* line = cu ? dwarf_getsrc_die(cu, at - bias) : nullptr) {
    int lineNr = 0;
    const char* source = dwarf_linesrc(line, nullptr, nullptr);
    if (source && dwarf_lineno(line, &lineNr) == 0) {
      location.File = FileNamePart(source);
      location.Line = lineNr;
    }
  }
  return true;
}

std::string FileTimestamp(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return std::string();
  std::tm local{};
  time_t seconds = st.st_mtime;
  if (!localtime_r(&seconds, &local)) return std::string();
  return Format("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
}

// The line information counts as present when the module that holds the
// tracer (the program file, where the foundation is linked) has DWARF
// line tables. Its "generation timestamp" is that file's modification
// time, which is when the linker wrote it.
void FindLineInformation() {
  TProcessModules modules;
  gRTLIAvailable = false;
  if (!modules.Session()) return;
  auto here = static_cast<Dwarf_Addr>(reinterpret_cast<uintptr_t>(&FindLineInformation));
  Dwfl_Module* module = dwfl_addrmodule(modules.Session(), here);
  if (!module) return;
  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = UnitAt(module, here, bias);
  Dwarf_Lines* lines = nullptr;
  size_t count = 0;
  if (!cu || dwarf_getsrclines(cu, &lines, &count) != 0 || count == 0) return;
  const char* mainFile = nullptr;
  const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, nullptr);
  gRTLITimestamp = FileTimestamp(mainFile ? mainFile : name ? name : "/proc/self/exe");
  gRTLIAvailable = true;
}

void InstallSignalStack() {
  gAltStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (gAltStack == MAP_FAILED) {
    gAltStack = nullptr;
    return;
  }
  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  gAltStackSet = sigaltstack(&ss, &gPreviousAltStack) == 0;
  if (!gAltStackSet) {
    munmap(gAltStack, kAltStackSize);
    gAltStack = nullptr;
  }
}

void RemoveSignalStack() {
  if (!gAltStackSet) return;
  stack_t current{};
  // Only when this thread still runs on the stack set at installation.
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == gAltStack) {
    if (gPreviousAltStack.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    } else {
      sigaltstack(&gPreviousAltStack, nullptr);
    }
    munmap(gAltStack, kAltStackSize);
  }
  gAltStack = nullptr;
  gAltStackSet = false;
}

}  // namespace

bool KvThrowHookLinked();

// Called by the throw hook (crash_trace_hook.cpp) before every throw.
void KvCaptureOnThrow(const void* thrower) {
  if (gCaptureOnThrow.load(std::memory_order_relaxed)) Capture(thrower, nullptr);
}

// ---- public ----------------------------------------------------------------

void InstallKvRTLI() {
  if (gInstalled.exchange(true)) return;
  if (!KvThrowHookLinked()) return;
  FindLineInformation();
  // The first unwind loads the unwinder's tables; doing it now keeps that
  // work out of the signal handler.
  CaptureStackFrames();
  tTrace.Frames.Count = 0;
  InstallSignalStack();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction action{};
    action.sa_sigaction = &FatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
  }
  gCaptureOnThrow.store(true);
}

void UninstallKvRTLI() {
  if (!gInstalled.exchange(false)) return;
  gCaptureOnThrow.store(false);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  RemoveSignalStack();
}

bool KvRTLIInstalled() noexcept { return gInstalled.load(); }

bool RTLIAvailable() { return gRTLIAvailable; }

__attribute__((noinline)) void CaptureStackFrames(void* faultAddress) {
  Capture(__builtin_return_address(0), faultAddress);
}

const TTraceFrames& LastTraceFrames() noexcept { return tTrace.Frames; }

bool LookupTraceAddress(void* address, bool exact, TTraceLocation& location) {
  TProcessModules modules;
  return Lookup(modules.Session(), address, exact, location);
}

namespace {

std::string TraceText(const TTraceFrames& frames, const std::string* maps, const std::string& timestamp) {
  std::vector<TTraceLocation> resolved;
  {
    TProcessModules modules(maps);
    int count = frames.Count < 0 ? 0 : frames.Count > kMaxTraceFrames ? kMaxTraceFrames : frames.Count;
    for (int i = 0; i < count; ++i) {
      TTraceLocation location;
      bool exact = i == 0 && frames.FirstIsFault;
      if (Lookup(modules.Session(), frames.Addresses[i], exact, location) && location.OwnCode)
        resolved.push_back(std::move(location));
    }
  }
  int width = 0;
  for (const TTraceLocation& l : resolved) width = std::max(width, static_cast<int>(l.File.size()));

  std::string text = "RTLI generation timestamp: " + timestamp + kLineBreak + kLineBreak;
  text += "Stack trace:";
  text += kLineBreak;
  text += Format("%8s %*s %6s %s", "Logical", width, "File", "LineNr", "Routine") + kLineBreak;
  for (const TTraceLocation& l : resolved) {
    auto logical = static_cast<unsigned>(l.Logical & 0xFFFFFFFFu);
    if (l.File.empty())
      text += Format("%8.8X %*s %6s %s", logical, width, "", "", l.Routine);
    else
      text += Format("%8.8X %*s %6d %s", logical, width, l.File, l.Line, l.Routine);
    text += kLineBreak;
  }
  text += kLineBreak;
  return text;
}

}  // namespace

std::string StackTraceText(const TTraceFrames& frames) { return TraceText(frames, nullptr, gRTLITimestamp); }

std::string GetStackTraceText() {
  if (!RTLIAvailable()) return std::string("(NO RTLI AVAILABLE!)") + kLineBreak;
  // Copied first: the lookup itself may throw and catch inside libraries,
  // which would capture over the frames being printed.
  TTraceFrames frames = tTrace.Frames;
  return StackTraceText(frames);
}

void SetFatalSignalRecordFile(const std::string& fileName) {
  std::lock_guard<std::mutex> guard(gRecordLock);
  // The handler stops using the old folder before it is closed.
  gRecordSet.store(false);
  if (gRecord.Folder >= 0) ::close(gRecord.Folder);
  gRecord = TRecordTarget();
  if (fileName.empty()) return;
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (name.empty() || name.size() >= sizeof gRecord.Name)
    throw EInOutError("Cannot use \"" + fileName + "\" for the fatal-signal record");
  gRecord.Folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gRecord.Folder < 0)
    throw EInOutError("Cannot use \"" + fileName + "\" for the fatal-signal record: " + std::strerror(errno));
  std::memcpy(gRecord.Name, name.data(), name.size());
  const std::string rtli = gRTLIAvailable ? gRTLITimestamp : std::string("-");
  std::memcpy(gRecord.Rtli, rtli.data(), std::min(rtli.size(), sizeof gRecord.Rtli - 1));
  gRecordSet.store(true, std::memory_order_release);
}

namespace {

// One "key value" line of a record; false at the end or on another key.
bool RecordLine(std::string_view& rest, std::string_view key, std::string_view& value) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = rest.substr(0, end);
  if (!line.starts_with(key) || (line.size() > key.size() && line[key.size()] != ' ')) return false;
  value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view();
  rest.remove_prefix(end + 1);
  return true;
}

template <class T>
bool Number(std::string_view& text, T& out, int base = 10) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto r = std::from_chars(text.data(), text.data() + text.size(), out, base);
  if (r.ec != std::errc() || r.ptr == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
  return true;
}

}  // namespace

bool TakeFatalSignalRecord(const std::string& fileName, TFatalSignalRecord& record) {
  std::string data;
  if (const int error = ReadFileContents(fileName, data)) {
    if (error == ENOENT) return false;
    throw EInOutError("Cannot read the fatal-signal record \"" + fileName + "\": " + std::strerror(error));
  }
  // Taken once, even when it cannot be read: a damaged record must not
  // stop every later start.
  ::unlink(fileName.c_str());
  std::string_view rest(data), v;
  long long seconds = 0, nanoseconds = 0;
  int signal = 0, code = 0, write = 0, count = 0, firstIsFault = 0;
  uintptr_t fault = 0, access = 0;
  std::string_view rtli;
  TTraceFrames frames{};
  bool ok = RecordLine(rest, kRecordMagic, v) && v.empty() && RecordLine(rest, "time", v) &&
            Number(v, seconds) && Number(v, nanoseconds) && RecordLine(rest, "signal", v) && Number(v, signal) &&
            Number(v, code) && Number(v, write) && RecordLine(rest, "fault", v) && Number(v, fault, 16) &&
            RecordLine(rest, "access", v) && Number(v, access, 16) && RecordLine(rest, "rtli", rtli) &&
            RecordLine(rest, "frames", v) && Number(v, count) && Number(v, firstIsFault) && count >= 0 &&
            count <= kMaxTraceFrames && nanoseconds >= 0 && nanoseconds < 1000000000;
  for (int i = 0; ok && i < count; ++i) {
    uintptr_t address = 0;
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    ok = end != std::string_view::npos && Number(line, address, 16) && line.empty();
    if (ok) {
      frames.Addresses[i] = reinterpret_cast<void*>(address);
      rest.remove_prefix(end + 1);
    }
  }
  ok = ok && RecordLine(rest, "maps", v) && v.empty();
  if (!ok) throw EInOutError("The fatal-signal record \"" + fileName + "\" is damaged");
  frames.Count = count;
  frames.FirstIsFault = firstIsFault != 0;
  const std::string maps(rest);
  record.E = SignalException(signal, code, reinterpret_cast<void*>(fault), reinterpret_cast<void*>(access), write);
  record.StackTrace = rtli == "-" ? std::string("(NO RTLI AVAILABLE!)") + kLineBreak
                                  : TraceText(frames, &maps, std::string(rtli));
  record.Date = UnixTimeToDateTime(seconds, static_cast<int32_t>(nanoseconds));
  return true;
}

std::unique_ptr<Exception> SignalException(int signal, int code, const void* faultAddress,
                                           const void* accessAddress, int write) {
  auto pc = static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(faultAddress));
  auto target = static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(accessAddress));
  switch (signal) {
    case SIGSEGV: {
      const char* access = write == 1 ? "Write" : write == 0 ? "Read" : "Access";
      return std::make_unique<EAccessViolation>("Access violation at address %016jX. %s of address %016jX", pc,
                                                access, target);
    }
    case SIGBUS:
      return std::make_unique<EAccessViolation>("Bus error at address %016jX. Access of address %016jX", pc,
                                                target);
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return std::make_unique<EDivByZero>(RtlConsts::SDivByZero);
        case FPE_INTOVF: return std::make_unique<EIntOverflow>(RtlConsts::SIntOverflow);
        case FPE_FLTDIV: return std::make_unique<EZeroDivide>(RtlConsts::SZeroDivide);
        case FPE_FLTOVF: return std::make_unique<EOverflow>(RtlConsts::SOverflow);
        case FPE_FLTUND: return std::make_unique<EUnderflow>(RtlConsts::SUnderflow);
        default: return std::make_unique<EInvalidOp>(RtlConsts::SInvalidOp);
      }
    default:
      return std::make_unique<EExternal>("External exception: signal %d at address %016jX", signal, pc);
  }
}
