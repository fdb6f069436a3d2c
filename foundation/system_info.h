// The identity of a file's content, the paths of modules, version records
// and a description of the operating system.
#pragma once

#include <cstdint>
#include <string>

// Identity key of a file's current content, for caches: the file name
// without its folder, its size in hexadecimal without leading zeros, then
// the high and low 32 bits of its last-write time (100 ns units since
// 1601-01-01 UTC), 8 upper-case hexadecimal digits each. A file that
// cannot be opened raises EConvertError "GetUniqueFileID.Create: Error
// opening \"<name>\"".
std::string GetUniqueFileID(const std::string& fileName);

// Full path of a module: null for the program itself, else a handle that
// dlopen returned. "" when the handle is not a loaded module.
std::string GetModuleFileNameStr(void* module);

// The 52-byte fixed part of a version resource.
struct TFixedFileInfo {
  uint32_t Signature;
  uint32_t StrucVersion;
  uint32_t FileVersionMS;
  uint32_t FileVersionLS;
  uint32_t ProductVersionMS;
  uint32_t ProductVersionLS;
  uint32_t FileFlagsMask;
  uint32_t FileFlags;
  uint32_t FileOS;
  uint32_t FileType;
  uint32_t FileSubtype;
  uint32_t FileDateMS;
  uint32_t FileDateLS;
};
static_assert(sizeof(TFixedFileInfo) == 52);

// Executables on this platform carry no version resource: always false,
// Info untouched.
bool GetFileVersionFixedInfo(const std::string& fileName, TFixedFileInfo& info);

// The operating system's description. On this platform PlatformId is 2,
// the version numbers are the kernel's (6.1.0 for "6.1.0-18-amd64") and
// Text reads "Linux Debian 12 6.1": distribution name (without a trailing
// "GNU/Linux" or "Linux"), its version and the kernel's major.minor.
struct TWindowsVersion {
  uint32_t PlatformId = 0;
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
  std::string CSDVersion;
  uint16_t ServicePackMajor = 0;
  uint16_t ServicePackMinor = 0;
  uint16_t SuiteMask = 0;
  // 0 workstation, 1 domain controller, 2 server.
  uint8_t ProductType = 0;
  std::string Text;
};

// From uname and os-release; never fails (missing parts are left out).
void GetWindowsVersion(TWindowsVersion& v);
// The same from given texts: the content of an os-release file and a
// kernel release such as "6.1.0-18-amd64".
void FillWindowsVersion(const std::string& osRelease, const std::string& kernelRelease, TWindowsVersion& v);

// Switches the keyboard's NumLock on or off through the handler the window
// layer installs (on X11 through XKB); without one, or without a display,
// nothing happens and nothing fails.
void SetNumLock(bool on);
using TNumLockHandler = void (*)(bool on);
// Answers the handler it replaces; null removes it.
TNumLockHandler SetNumLockHandler(TNumLockHandler handler) noexcept;
