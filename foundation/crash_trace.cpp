#include "foundation/crash_trace.h"

#include <cxxabi.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

// Trivially constructible, so reading it in a signal handler needs no
// thread-local initialisation call.
struct TThreadTrace {
  TTraceFrames Frames;
  bool Capturing;
};
thread_local TThreadTrace tTrace;
thread_local bool tInFatalSignal;

std::atomic<bool> gInstalled{false};
std::atomic<bool> gCaptureOnThrow{false};
std::atomic<TFatalSignalHandler> gFatalHandler{nullptr};
bool gRTLIAvailable = false;
std::string gRTLITimestamp;

constexpr int kFatalSignals[] = {SIGSEGV, SIGFPE, SIGBUS};
struct sigaction gPreviousActions[3];
// Big enough for the report path (DWARF lookup, file writing) to run on it.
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

void FatalSignal(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  void* pc = uc ? ProgramCounter(uc) : nullptr;
  if (!pc && info) pc = info->si_addr;
  Capture(nullptr, pc);
  if (TFatalSignalHandler handler = gFatalHandler.load()) {
    tInFatalSignal = true;
    try {
      auto e = SignalException(signal, info ? info->si_code : 0, pc, info ? info->si_addr : nullptr,
                               signal == SIGSEGV && uc ? AccessWasWrite(uc) : -1);
      handler(*e);
    } catch (...) {
      // The process ends below whatever the report did.
    }
    tInFatalSignal = false;
  }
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
class TProcessModules {
 public:
  TProcessModules() : FDwfl(dwfl_begin(&kProcessCallbacks)) {
    if (!FDwfl) return;
    dwfl_report_begin(FDwfl);
    if (dwfl_linux_proc_report(FDwfl, getpid()) != 0 || dwfl_report_end(FDwfl, nullptr, nullptr) != 0) {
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
  // The nearest unit is answered also for code that has no unit of its
  // own (start-up files): only a unit that covers the address counts.
  Dwarf_Die* cu = dwfl_module_addrdie(module, at, &bias);
  if (cu && dwarf_haspc(cu, at - bias) == 1)
    if (const char* cuName = dwarf_diename(cu)) unit = WithoutExtension(FileNamePart(cuName));
  if (unit.empty()) unit = WithoutExtension(FileNamePart(modulePath));
  location.Routine = unit + "." + Demangled(symbol);

  if (Dwfl_Line* line = dwfl_module_getsrc(module, at)) {
    int lineNr = 0;
    if (const char* source = dwfl_lineinfo(line, nullptr, &lineNr, nullptr, nullptr, nullptr)) {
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
  Dwarf_Die* cu = dwfl_module_addrdie(module, here, &bias);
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

std::string StackTraceText(const TTraceFrames& frames) {
  std::vector<TTraceLocation> resolved;
  {
    TProcessModules modules;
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

  std::string text = "RTLI generation timestamp: " + gRTLITimestamp + kLineBreak + kLineBreak;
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

std::string GetStackTraceText() {
  if (!RTLIAvailable()) return std::string("(NO RTLI AVAILABLE!)") + kLineBreak;
  // Copied first: the lookup itself may throw and catch inside libraries,
  // which would capture over the frames being printed.
  TTraceFrames frames = tTrace.Frames;
  return StackTraceText(frames);
}

void SetFatalSignalHandler(TFatalSignalHandler handler) noexcept { gFatalHandler.store(handler); }

bool InFatalSignalHandler() noexcept { return tInFatalSignal; }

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
