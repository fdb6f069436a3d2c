/*
 * Builds a cache key from a file's name, size and write time, finds module paths, and describes
 * the running system. GetWindowsVersion reads the os-release text and the kernel release from the
 * machine and hands both to FillWindowsVersion, which does the parsing on plain strings and so
 * works on given texts too. The NumLock functions share one handler pointer, which is null until a
 * handler is installed.
 */
#include "foundation/system_info.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/core/exceptions.h"
#include "platform/core/file_contents.h"
#include "platform/core/folders.h"
#include "platform/core/numbers.h"
#include "platform/core/text.h"

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// One value of an os-release file: unquoted, or in single or double
// quotes with backslash escapes.
std::string OsReleaseValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    // The '=' must follow the key directly, so "ID" does not match a line such as
    // "ID_LIKE=debian". The length test comes first because it keeps line[key.size()] in range.
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
    std::string raw = Trim(line.substr(key.size() + 1));
    std::string value;
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
      char quote = raw[0];
      for (size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // Steps over the backslash and takes the next character as it is, so an escaped quote does
        // not end the value.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = raw;
    }
    // No early return: when a key is repeated, its last line wins.
    found = value;
  }
  return found;
}

// The file's text; empty when it cannot be read.
std::string ReadWholeFile(const char* name) {
  std::string text;
  return ReadFileContents(name, text) == 0 ? text : std::string();
}

// The leading decimal number of s from pos on; pos moves past it and one
// following '.'.
uint32_t NextNumber(const std::string& s, size_t& pos) {
  uint64_t v = 0;
  bool any = false;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + static_cast<uint64_t>(s[pos] - '0');
    // Clamping after each digit keeps the next v * 10 + 9 far inside 64 bits, so a long run of
    // digits ends at 4294967295 instead of wrapping.
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    ++pos;
    any = true;
  }
  if (any && pos < s.size() && s[pos] == '.') ++pos;
  return static_cast<uint32_t>(v);
}

std::string DistributionName(const std::string& osRelease) {
  std::string name = OsReleaseValue(osRelease, "NAME");
  if (name.empty()) name = OsReleaseValue(osRelease, "ID");
  // The suffixes start with a space, so "Arch Linux" becomes "Arch" while a bare "Linux" is left
  // for the test below.
  for (std::string_view suffix : {" GNU/Linux", " Linux"}) {
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.erase(name.size() - suffix.size());
      break;
    }
  }
  // FillWindowsVersion already starts its text with "Linux"; a name kept here would give "Linux
  // Linux".
  if (name == "Linux" || name == "GNU/Linux") name.clear();
  return Utf8ToCp1252(Trim(name));
}

}  // namespace

std::string GetUniqueFileID(const std::string& fileName) {
  int fd = ::open(ToNativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    throw EConvertError("GetUniqueFileID.Create: Error opening \"" + fileName + "\"");
  }
  ::close(fd);
  // Signed arithmetic, so a time before 1970 is negative and lowers the 1970 offset below.
  int64_t unixNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  uint64_t fileTime = static_cast<uint64_t>(static_cast<int64_t>(kFileTimeOf1970) + unixNs / 100);
  // Only the size varies in length; both halves of the time are padded to 8 digits. A size of 1234
  // gives "4D2".
  return ExtractFileName(fileName) + IntToHex(static_cast<uint64_t>(st.st_size), 1) +
         IntToHex(fileTime >> 32, 8) + IntToHex(fileTime & 0xFFFFFFFFu, 8);
}

std::string GetModuleFileNameStr(void* module) {
  if (!module) {
    std::string folder = GetProgramFolder();
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return folder;
  }
  struct link_map* map = nullptr;
  if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  return map->l_name;
}

bool GetFileVersionFixedInfo(const std::string&, TFixedFileInfo&) { return false; }

void FillWindowsVersion(const std::string& osRelease, const std::string& kernelRelease, TWindowsVersion& v) {
  size_t pos = 0;
  v.PlatformId = 2;
  // The three calls share pos and must stay in this order. "6.1.0-18-amd64" gives 6, 1 and 0;
  // parsing then stands at '-', where a further call would give 0 without moving.
  v.MajorVersion = NextNumber(kernelRelease, pos);
  v.MinorVersion = NextNumber(kernelRelease, pos);
  v.BuildNumber = NextNumber(kernelRelease, pos);
  v.CSDVersion.clear();
  std::string text = "Linux";
  std::string name = DistributionName(osRelease);
  std::string version = Utf8ToCp1252(Trim(OsReleaseValue(osRelease, "VERSION_ID")));
  if (!name.empty()) text += " " + name;
  if (!version.empty()) text += " " + version;
  // The numbers are 0 when there is no kernel release, so the text leaves them out rather than
  // ending in "0.0".
  if (!kernelRelease.empty()) text += " " + IntToStr(v.MajorVersion) + "." + IntToStr(v.MinorVersion);
  v.Text = text;
}

void GetWindowsVersion(TWindowsVersion& v) {
  std::string osRelease = ReadWholeFile("/etc/os-release");
  // An empty first file counts as a missing one.
  if (osRelease.empty()) osRelease = ReadWholeFile("/usr/lib/os-release");
  struct utsname un {};
  std::string kernel = ::uname(&un) == 0 ? un.release : "";
  FillWindowsVersion(osRelease, kernel, v);
}

namespace {
TNumLockHandler GNumLockHandler = nullptr;
}  // namespace

void SetNumLock(bool on) {
  if (GNumLockHandler) GNumLockHandler(on);
}

// A caller can pass the returned handler back in later to restore it.
TNumLockHandler SetNumLockHandler(TNumLockHandler handler) noexcept {
  const TNumLockHandler previous = GNumLockHandler;
  GNumLockHandler = handler;
  return previous;
}
