// The exports the setup program calls. Each takes the call record, answers
// through its variables and returns 0; nothing ever escapes to the caller.
#include <sys/utsname.h>

#include <array>
#include <string>

#include "installtools/file_types.h"
#include "installtools/folder_access.h"
#include "installtools/install_record.h"
#include "installtools/installer_variables.h"
#include "installtools/machine_settings.h"
#include "installtools/program_versions.h"

namespace installtools {

namespace {

constexpr const char* kBoatsKey = "Software\\Korvaal\\Korvaal Shared\\Boats";
constexpr const char* kSceneriesKey = "Software\\Korvaal\\Korvaal Shared\\Sceneries";
constexpr const char* kSimulatorKey = "Software\\Korvaal\\Ondrevik Helm\\1";
constexpr const char* kSailingKey = "Software\\Korvaal\\Vellomar Craft\\4.0";
constexpr const char* kSceneryKitKey = "Software\\Korvaal\\Terravane Kit\\1.0";

// Builds of the sailing product that answer no version switch. None are
// known to this system, so every build is asked.
constexpr std::array<TKnownBuild, 0> kKnownSailingBuilds{};

// Runs an export's body behind a barrier: a null record skips the body, and an exception is
// dropped. Variables set before the exception keep their new values and later ones are not set, so
// a body that must report failure has to catch it itself.
template <class F>
int32_t Guarded(TInstallRecord* record, F body) noexcept {
  if (!record) return 0;
  try {
    body(*record);
  } catch (...) {
  }
  return 0;
}

void Set(TInstallRecord& r, const char* name, const std::string& value) {
  SetInstallerVariable(r, name, value);
}
void Set(TInstallRecord& r, const char* name, uint64_t value) {
  SetInstallerVariable(r, name, std::to_string(value));
}

// Index 0 is the lowest byte: for 0x01020304, index 3 gives 1 and index 0 gives 4.
uint32_t Byte(uint32_t packed, int index) { return (packed >> (8 * index)) & 0xFF; }

// Leading decimal numbers of a kernel release such as "6.1.0-18-amd64".
std::array<uint32_t, 3> ReleaseNumbers(const char* release) {
  // Parts that are absent stay 0. "6.1.0-18-amd64" gives 6, 1, 0 and stops at the '-'; "6.1" gives
  // the same three numbers.
  std::array<uint32_t, 3> n{0, 0, 0};
  size_t part = 0;
  for (const char* p = release; *p && part < 3; ++p) {
    if (*p >= '0' && *p <= '9') {
      n[part] = n[part] * 10 + static_cast<uint32_t>(*p - '0');
      // The cap keeps the next round within 32 bits: 0xFFFFFF * 10 + 9 is 167772159.
      if (n[part] > 0xFFFFFF) n[part] = 0xFFFFFF;
    } else if (*p == '.') {
      ++part;
    } else {
      break;
    }
  }
  return n;
}

// Writes all six variables on each call, so a failure replaces old numbers with zeros. A packed
// 0x01020304 gives major 1, minor 2, build 3 and extra 4, with the whole number in OHXVERSION in
// decimal.
void SetSimulatorVersion(TInstallRecord& r, uint32_t packed, TVersionError error) {
  Set(r, "OHXVERSION", packed);
  Set(r, "OHXMAJOR", Byte(packed, 3));
  Set(r, "OHXMINOR", Byte(packed, 2));
  Set(r, "OHXBUILD", Byte(packed, 1));
  Set(r, "OHXEXTRA", Byte(packed, 0));
  Set(r, "OHXERROR", static_cast<uint64_t>(error));
}

void SetSailingVersion(TInstallRecord& r, uint32_t major, uint32_t minor, uint32_t build,
                       uint32_t extra, TVersionError error) {
  Set(r, "VELMMAJOR", major);
  Set(r, "VELMMINOR", minor);
  Set(r, "VELMBUILD", build);
  Set(r, "VELMEXTRA", extra);
  Set(r, "VELMERROR", static_cast<uint64_t>(error));
}

// Works from cheap to costly: find the program file, compare its checksum and size with the known
// builds, and only then ask the program itself for its version.
void SailingVersion(TInstallRecord& r) {
  std::string program = FindInstalledProgram(ReadMachineText(kSailingKey, "RootDir"),
                                             "Velm40\\velm40.exe");
  uint32_t xorValue = 0;
  uint64_t size = 0;
  if (program.empty() || !FileXorAndSize(program, xorValue, size))
    return SetSailingVersion(r, 0, 0, 0, 0, veNotFound);
  switch (IdentifyBuild(xorValue, size, kKnownSailingBuilds)) {
    case bmFirst: return SetSailingVersion(r, 4, 0, 0, 0, veNone);
    case bmSecond: return SetSailingVersion(r, 0, 0, 0, 0, veNone);
    // The one outcome that sets no VELM variable at all, VELMERROR included; they keep what the
    // record held before.
    case bmSecondXorOnly: return;
    case bmUnknown: break;
  }
  TVersionAnswer answer = QueryProgramVersion(program);
  if (answer.Error != veNone) return SetSailingVersion(r, 0, 0, 0, 0, answer.Error);
  // The first release of version 4 answered 1000 for 4.0.0.1.
  if (answer.Packed == 1000) return SetSailingVersion(r, 4, 0, 0, 1, veNone);
  uint32_t p = answer.Packed;
  SetSailingVersion(r, Byte(p, 3), Byte(p, 2), Byte(p, 1), Byte(p, 0), veNone);
}

// The folder part of a path: up to and including the last '\', '/' or ':'.
std::string FolderPart(const std::string& path) {
  // Keeps the separator: "C:\Kit\help.txt" gives "C:\Kit\", and a name without a separator gives
  // an empty string.
  size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

}  // namespace

}  // namespace installtools

using namespace installtools;

extern "C" {

int32_t CountBoatsAndSceneries(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    int boats = 0, sceneries = 0;
    // Caught here and not in Guarded so that both variables are still set. If only the second
    // count throws, the boat count is kept and the sceneries stay 0.
    try {
      boats = CountMachineSubKeys(kBoatsKey);
      sceneries = CountMachineSubKeys(kSceneriesKey);
    } catch (...) {
      // An unreadable store counts nothing.
    }
    Set(r, "BOATCOUNT", static_cast<uint64_t>(boats));
    Set(r, "SCENERYCOUNT", static_cast<uint64_t>(sceneries));
  });
}

int32_t GetWindowsVersionInfo(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    utsname names{};
    std::array<uint32_t, 3> n{0, 0, 0};
    // If uname fails, the three numbers stay 0 and are still reported.
    if (::uname(&names) == 0) n = ReleaseNumbers(names.release);
    // Platform 2: the family whose build number is used whole.
    Set(r, "WINPLATFORMID", 2);
    Set(r, "WINMAJORVER", n[0]);
    Set(r, "WINMINORVER", n[1]);
    Set(r, "WINBUILDNR", n[2]);
  });
}

int32_t GetVelMareVersion(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) { SailingVersion(r); });
}

int32_t GetOHXVersion(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    std::string program;
    // A failed lookup leaves the path empty and so ends as veNotFound below. Left to Guarded, it
    // would end the call with OHXERROR unset.
    try {
      program = FindInstalledProgram(ReadMachineText(kSimulatorKey, "RootDir"), "OHX1Client.exe");
    } catch (...) {
    }
    if (program.empty()) return SetSimulatorVersion(r, 0, veNotFound);
    TVersionAnswer answer = QueryProgramVersion(program);
    // The packed number counts only when the query reports no error; otherwise zeros go out with
    // the error code.
    SetSimulatorVersion(r, answer.Error == veNone ? answer.Packed : 0, answer.Error);
  });
}

int32_t GetRootDir(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    std::string program = GetInstallerVariable(r, "PROGNAME");
    // Set before anything else can fail, this is the answer for every program name but "TVK10",
    // and it also stays when reading the settings throws. A Help value without a separator
    // replaces it with an empty string.
    Set(r, "ROOTDIR", std::string("niks"));
    if (program != "TVK10") return;
    Set(r, "ROOTDIR", FolderPart(ReadMachineText(kSceneryKitKey, "Help")));
  });
}

int32_t Register3DOFileTypes(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    // A failure ends in Guarded and no variable tells the setup program of it.
    RegisterObjectEditorTypes(GetInstallerVariable(r, "MAINDIR"), FileTypeDataFolder());
  });
}

int32_t RegisterTVKFileTypes(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    RegisterSceneryToolTypes(GetInstallerVariable(r, "MAINDIR"), FileTypeDataFolder());
  });
}

int32_t SetFolderXS4All(TInstallRecord* record) {
  return Guarded(record, [](TInstallRecord& r) {
    // "0" stands for success, and the message of a caught exception replaces it. The catch must
    // sit here because Guarded would drop the message. Something thrown that is not a
    // std::exception passes on to Guarded and leaves XS4ALLERROR unset.
    std::string error = "0";
    try {
      OpenFolderToAccounts(GetInstallerVariable(r, "FOLDERNAME"),
                           GetInstallerVariable(r, "RECURSE"),
                           GetInstallerVariable(r, "INCLUDEFILES"));
    } catch (const std::exception& e) {
      error = e.what();
    }
    Set(r, "XS4ALLERROR", error);
  });
}

}  // extern "C"
