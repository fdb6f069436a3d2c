/*
 * Carries a program from its first call to the point where its main work can begin, or stops it
 * with an exit code. ProgInit runs the steps in a fixed order, and a step that ends the start-up
 * leaves its code in a file-level variable for StartupExitCode. Steps that depend on the window
 * system go through a table of replaceable functions, filled with window-less defaults on first
 * use. SetProgramVersionInfo must be called before ProgInit, which raises an error otherwise. A
 * file lock decides which instance is first; a socket thread carries requests to raise its window.
 */
#include "foundation/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "foundation/crash_trace.h"
#include "foundation/registry_settings.h"
#include "foundation/startup_services.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_kv.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "platform/core/clocks.h"
#include "platform/core/folders.h"
#include "platform/core/object.h"
#include "platform/core/text.h"

namespace {

// ---- services ----------------------------------------------------------

std::vector<std::string> CommandLineArguments() {
  // The kernel ends each argument with a zero byte, so "sim\0-v\0" splits into "sim" and "-v", and
  // two zero bytes in a row give an empty argument that keeps its place.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::string ProgramFile() {
  char buffer[4096];
  // readlink writes no ending zero, so the text is built from the returned length; a failure gives
  // -1 and an empty path.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The monotonic clock must resolve at least a microsecond: the simulation
// step is measured with it.
bool MonotonicClockIsFine() {
  timespec res{};
  // The limit of 1000 ns lets a resolution of 1 ns pass and 4,000,000 ns fail. The seconds are
  // tested too, because a resolution of exactly 1 s has tv_nsec 0.
  int64_t frequency = 0;
  return QueryPerformanceFrequency(frequency) && frequency > 0 && clock_getres(CLOCK_MONOTONIC, &res) == 0 &&
         res.tv_sec == 0 && res.tv_nsec <= 1000;
}

TModalResult MessageOnStandardError(const std::string& msg, TMsgDlgType, TMsgDlgButtons buttons) {
  std::fprintf(stderr, "%s\n", Cp1252ToUtf8(msg).c_str());
  // Nobody can press a button here, so the answer comes from the buttons offered: OK if present,
  // else No, else Cancel.
  return buttons.Contains(mbOK) ? mrOk : buttons.Contains(mbNo) ? mrNo : mrCancel;
}

TStartupServices DefaultServices() {
  TStartupServices s;
  s.Arguments = &CommandLineArguments;
  s.ProgramFileName = &ProgramFile;
  s.HighResTimerAvailable = &MonotonicClockIsFine;
  // Without a window system nothing is drawn: nothing to check.
  s.GraphicsAvailable = [] { return true; };
  s.ScreenColorDepth = [] { return 32; };
  s.MessageBox = &MessageOnStandardError;
  s.ChooseLanguage = [](TLanguages, TLanguage&) { return false; };
  s.RaiseWindow = [](const std::string&) {};
  s.InstallExceptionHandler = [](TProgInfo*) {};
  s.RemoveExceptionHandler = [](TProgInfo*) {};
  s.StopIdleProcessing = [] {};
  s.Terminate = [] {};
  s.ShowError = [](const TErrorWindowData& data) {
    std::fprintf(stderr, "%s", Cp1252ToUtf8(data.ReportText).c_str());
  };
  return s;
}

TStartupServices& Services() {
  // The listener thread reads RaiseWindow from here without a lock, so change that member before
  // CheckSingleInstance starts the thread.
  static TStartupServices services = DefaultServices();
  return services;
}

// ---- version information -----------------------------------------------

bool gHaveVersionInfo = false;
std::string gFileVersion;
std::string gProductName;
int gExitCode = 0;

// ---- single instance ---------------------------------------------------

// The first instance holds an flock on the lock file for its whole run
// and listens on a socket beside it; a second start finds the lock taken
// and sends "RAISE <window class>\n" there. Both live in the user's private
// runtime folder (mode 0700), and the listener also checks that the peer
// runs as the same user.
class TInstanceLock {
 public:
  ~TInstanceLock() { Release(); }

  // True: this process holds the lock now.
  bool Acquire(const std::string& name) {
    std::string folder = GetRuntimeFolder();
    std::string lockFile = folder + name + ".lock";
    FSocketPath = folder + name + ".sock";
    FLockFd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLockFd < 0) throw EProgInitError("Error creating mutex.");
    if (flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, since close may change errno.
      int error = errno;
      close(FLockFd);
      FLockFd = -1;
      if (error == EWOULDBLOCK || error == EAGAIN) return false;
      throw EProgInitError("Error waiting for mutex.");
    }
    FOwner = getpid();
    // Comes after the lock is won: Listen removes the socket file, which only the lock holder may
    // do.
    Listen();
    return true;
  }

  // A child made by fork inherits the object but not the instance.
  bool OwnedHere() const noexcept { return FLockFd >= 0 && FOwner == getpid(); }

  void Release() {
    // fork copies only the calling thread, so a child has no listener to join. Setting FListenFd
    // to -1 also makes it skip the next block, whose shutdown and unlink would hit the parent's
    // socket.
    if (FListenFd >= 0 && FOwner != getpid()) {
      // Only the owner stops the listener; a child just lets go.
      if (FListener.joinable()) FListener.detach();
      close(FListenFd);
      FListenFd = -1;
    }
    if (FListenFd >= 0) {
      // Set before shutdown, which makes the blocked accept4 fail: Serve then finds the flag and
      // returns. The join comes before close so that the thread cannot use a descriptor number
      // that has been handed out again.
      FStopping = true;
      shutdown(FListenFd, SHUT_RDWR);
      if (FListener.joinable()) FListener.join();
      close(FListenFd);
      FListenFd = -1;
      // Done while the lock is still held; later, a new instance could already have its own socket
      // at this path.
      unlink(FSocketPath.c_str());
    }
    if (FLockFd >= 0) {
      // Closing drops the flock, but in a forked child the parent's copy of the descriptor keeps
      // it. The lock file stays on disk: if it were deleted, one process could hold the old file
      // and another a new one of the same name.
      close(FLockFd);
      FLockFd = -1;
    }
  }

  // Asks the running instance to bring its window forward; false when it
  // cannot be reached.
  static bool AskToRaise(const std::string& socketPath, const std::string& windowClassName) {
    sockaddr_un address{};
    if (!SocketAddress(socketPath, address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::string request = "RAISE " + windowClassName + "\n";
      // True says that the whole request was handed to the socket, not that a window moved.
      sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    }
    close(fd);
    return sent;
  }

  static std::string SocketPathFor(const std::string& name) { return GetRuntimeFolder() + name + ".sock"; }

 private:
  static bool SocketAddress(const std::string& path, sockaddr_un& address) {
    // The terminating zero must fit too: Linux has 108 bytes here, so 107 characters pass and 108
    // do not.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
  }

  void Listen() {
    sockaddr_un address{};
    // A path too long for a socket only loses the raising of the window.
    if (!SocketAddress(FSocketPath, address)) return;
    // A socket left by a crashed instance: the lock says nobody uses it.
    unlink(FSocketPath.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
      close(fd);
      return;
    }
    FListenFd = fd;
    FStopping = false;
    FListener = std::thread([this] { Serve(); });
  }

  void Serve() {
    for (;;) {
      int client = accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (FStopping) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::string windowClass;
      if (ReadRequest(client, windowClass))
        if (auto& raise = Services().RaiseWindow) raise(windowClass);
      close(client);
    }
  }

  // One line "RAISE <class>" of at most 600 bytes, from the same user,
  // within a second.
  static bool ReadRequest(int client, std::string& windowClass) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) return false;
    timeval timeout{1, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string line;
    char buffer[128];
    // The longest valid request is 6 + 511 + 1 = 518 bytes. The size is tested before each recv,
    // so 599 bytes may still grow by 128 to 727.
    while (line.size() < 600 && line.find('\n') == std::string::npos) {
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    size_t end = line.find('\n');
    if (end == std::string::npos || line.compare(0, 6, "RAISE ") != 0) return false;
    // For "RAISE TFormLauncher\n" end is 19 and 13 characters are taken. "RAISE \n" gives an empty
    // name, as sent when ProgInit has no launcher class.
    windowClass = line.substr(6, end - 6);
    // Class names are at most 511 characters.
    return windowClass.size() <= 511;
  }

  int FLockFd = -1;
  int FListenFd = -1;
  pid_t FOwner = 0;
  std::atomic<bool> FStopping{false};
  std::thread FListener;
  std::string FSocketPath;
};

TInstanceLock* gInstanceLock = nullptr;

// A crash of the last run goes into the error log now; a crash of this
// one is recorded beside it.
void StartFatalSignalRecords(TProgInfo& info) {
  info.ReportFatalSignalRecord();
  const std::string recordFile = info.FatalSignalRecordFile();
  if (recordFile.empty()) return;
  try {
    const std::string folder = ExtractFilePath(recordFile);
    if (!folder.empty()) ForceDirectories(folder);
    SetFatalSignalRecordFile(recordFile);
  } catch (const Exception& e) {
    // The program runs on; a crash is then told on standard error only.
    SetFatalSignalRecordFile("");
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
  }
}

bool Fail(int exitCode) {
  gExitCode = exitCode;
  return false;
}

}  // namespace

TStartupServices& StartupServices() { return Services(); }

void ResetStartupServices() { Services() = DefaultServices(); }

void SetProgramVersionInfo(const char* fileVersion, const char* productName) {
  gHaveVersionInfo = true;
  gFileVersion = fileVersion ? fileVersion : "";
  gProductName = productName ? productName : "";
}

void ClearProgramVersionInfo() {
  gHaveVersionInfo = false;
  gFileVersion.clear();
  gProductName.clear();
}

void GetProgramVersionInfo(uint32_t& version, std::string& productName) {
  if (!gHaveVersionInfo) throw EProgInitError("File version info is not included in application.");
  if (gFileVersion.empty())
    throw EProgInitError("File version info is not included in application, problably language not correct.");
  if (gProductName.empty())
    throw EProgInitError("Product name info is not included in application, problably language not correct.");
  if (Trim(gProductName).empty())
    throw EProgInitError(
        "Product name is not valid. Set KV_PRODUCT_NAME, the product name of the version information, in the "
        "program's build settings.");
  // Both outputs are set after the last check, and a bad version text raises before either is
  // written.
  version = StrToVersion(gFileVersion);
  productName = gProductName;
}

bool CheckVersionSwitch(const std::vector<std::string>& arguments, uint32_t version, FILE* out) {
  if (arguments.empty()) return true;
  if (!SameText(arguments[0], "-d") && !SameText(arguments[0], "-v")) return true;
  if (out) {
    std::fprintf(out, "%s %u\n", VersionToStr(version, 4).c_str(), version);
    std::fflush(out);
  }
  gExitCode = 0;
  return false;
}

std::string SingleInstanceName(const TGUID& productGUID, uint32_t version) {
  return UpperCase(GUIDToStr(productGUID)) + VersionToStr(version, 4);
}

bool CheckSingleInstance(const std::string& windowClassName, const TGUID& productGUID, uint32_t version) {
  const std::string name = SingleInstanceName(productGUID, version);
  // flock treats a second open of the file as another owner, so a repeated call in this process
  // would be refused by its own lock. A forked child fails OwnedHere and has to compete for the
  // lock.
  if (gInstanceLock && gInstanceLock->OwnedHere()) return true;
  auto lock = std::make_unique<TInstanceLock>();
  if (lock->Acquire(name)) {
    gInstanceLock = lock.release();
    return true;
  }
  // The result is not used: a running instance that cannot be reached still means no.
  TInstanceLock::AskToRaise(TInstanceLock::SocketPathFor(name), windowClassName);
  return false;
}

void ReleaseSingleInstance() {
  delete gInstanceLock;
  gInstanceLock = nullptr;
}

bool HighResTimerAvailable() {
  auto& probe = Services().HighResTimerAvailable;
  return probe ? probe() : MonotonicClockIsFine();
}

bool IsDirect3D8Available() {
  auto& probe = Services().GraphicsAvailable;
  return probe ? probe() : true;
}

bool IsColorDepthTooLow() {
  auto& probe = Services().ScreenColorDepth;
  return probe && probe() < 9;
}

bool ChooseLanguage(TLanguages languages, TLanguage& language) {
  auto& dialog = Services().ChooseLanguage;
  // The dialog works on a copy, so a cancelled one cannot change the caller's language.
  TLanguage chosen = language;
  if (!dialog || !dialog(languages, chosen)) return false;
  language = chosen;
  return true;
}

void SaveLanguageSetting() {
  RegWriteString(rsUserProgram, "International", "Language", LanguageName(GetLanguage()));
}

int StartupExitCode() noexcept { return gExitCode; }

bool ProgInit(TLanguages languages, TLanguage defaultLanguage, const TGUID& productGUID,
              const std::string& productName, const std::string& versionKey, bool exeFolder, bool useSystemGUID,
              TProgInitChecks checks, uint16_t releaseDay, uint16_t releaseMonth, uint16_t releaseYear,
              const TClassInfo* launcherClass) {
  gExitCode = 0;
  InstallKvRTLI();
  // Stands before the version switch, so the units table exists even when the start-up ends there.
  KvUnitsInitialize();

  uint32_t version = 0;
  std::string versionProductName;
  GetProgramVersionInfo(version, versionProductName);

  std::vector<std::string> arguments;
  if (auto& args = Services().Arguments) arguments = args();
  // Comes before the instance check, so asking for the version works while the program runs and
  // does not raise its window.
  if (!CheckVersionSwitch(arguments, version)) return Fail(0);

  // A lock won here is kept when a later step fails, until ReleaseSingleInstance or the end of the
  // process.
  if ((checks & pcSingleInstance) &&
      !CheckSingleInstance(launcherClass ? launcherClass->Name : "", productGUID, version))
    return Fail(0);

  SetMainRegistryKeys(productName, versionKey);
  SetLanguages(languages);

  kvlib::TDateTime releaseDate = 0;
  if (!kvlib::TryEncodeDate(releaseYear, releaseMonth, releaseDay, releaseDate))
    throw EConvertError("Invalid argument to date encode");

  if (TProgInfo* old = ProgInfo()) {
    // Cleared first, so that the global pointer does not lead to an object being deleted.
    SetProgInfo(nullptr);
    delete old;
  }
  SetProgInfo(new TProgInfo(versionProductName, productGUID, version, useSystemGUID, releaseDate));

  // A cancelled language dialog ends here; that is the user's choice, so the code is 0.
  if (!ProgInfo()->Initialize(defaultLanguage, exeFolder)) return Fail(0);
  StartFatalSignalRecords(*ProgInfo());

  auto message = [](const std::string& text, TMsgDlgButtons buttons) {
    auto& box = Services().MessageBox;
    return box ? box(text, mtError, buttons) : mrOk;
  };
  // The timer check has no flag in checks and runs whenever this point is reached. The first
  // failing test ends the start-up, so at most one message is shown.
  if (!HighResTimerAvailable()) {
    message("High resolution timer not available.", TMsgDlgButtons{mbOK});
    return Fail(1);
  }
  if ((checks & pcDirectX8) && !IsDirect3D8Available()) {
    message(LangText(KvStrings::StartUpDirectXRequired) + GraphicsDownloadAddress, TMsgDlgButtons{mbOK});
    return Fail(1);
  }
  if ((checks & pcColorDepth) && IsColorDepthTooLow()) {
    // The desktop's display settings cannot be opened from here: Yes and
    // No both end the start-up.
    message(LangText(KvStrings::StartUpColorDepth), mbYesNo);
    return Fail(1);
  }
  return true;
}
