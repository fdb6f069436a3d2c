/*
 * Tests the file key, the version text, module paths and the NumLock handler. The key is checked
 * on a temporary file with a fixed size and write time, and the version text on a table of
 * os-release and kernel strings. What depends on the machine is checked only loosely or against
 * the system's own answer.
 */
#include "foundation/system_info.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/exceptions.h"

namespace {

TEST(SystemInfo, UniqueFileID) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::string folder = testing::TempDir() + "sysinfo_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "a.wrl";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(1234, 'x');
  }
  // 2001-09-09 01:46:40 UTC: 1e9 s after 1970, so 100 ns units since 1601
  // are 116444736000000000 + 1e16 = 0x01C138D1_44FF8000.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets access and write time alike; without a fixed write time the key would differ on each run.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const uint64_t fileTime = 116444736000000000ull + 1000000000ull * 10000000ull;
  char expected[64];
  std::snprintf(expected, sizeof expected, "a.wrl4D2%08X%08X", static_cast<unsigned>(fileTime >> 32),
                static_cast<unsigned>(fileTime & 0xFFFFFFFF));
  EXPECT_EQ(GetUniqueFileID(file), expected);
  // Pins the literal key as well, so that a mistake in the computed expectation above shows up:
  // 1234 bytes is 4D2, followed by the two halves of the time.
  EXPECT_EQ(std::string(expected), "a.wrl4D201C138D144FF8000");
  try {
    GetUniqueFileID(folder + "missing.wrl");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "GetUniqueFileID.Create: Error opening \"" + folder + "missing.wrl\"");
  }
  std::filesystem::remove_all(folder);
}

// The cases cover double, single and no quotes, both name suffixes, a missing VERSION_ID, an empty
// os-release text and an empty kernel release.
TEST(SystemInfo, VersionTextFromOsRelease) {
  struct Case {
    const char* OsRelease;
    const char* Kernel;
    const char* Text;
    uint32_t Major, Minor, Build;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
       "6.1.0-18-amd64", "Linux Debian 12 6.1", 6, 1, 0},
      {"NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n", "5.15.0-91-generic", "Linux Ubuntu 22.04 5.15", 5, 15, 0},
      {"NAME=\"Arch Linux\"\nID=arch\n", "6.7.4-arch1-1", "Linux Arch 6.7", 6, 7, 4},
      {"NAME='Fedora Linux'\nVERSION_ID=39\n", "6.6.13-200.fc39.x86_64", "Linux Fedora 39 6.6", 6, 6, 13},
      {"", "4.19.0", "Linux 4.19", 4, 19, 0},
      {"NAME=Linux\n", "", "Linux", 0, 0, 0},
  };
  for (const Case& c : cases) {
    TWindowsVersion v;
    v.ProductType = 3;  // kept: the platform reports none
    FillWindowsVersion(c.OsRelease, c.Kernel, v);
    EXPECT_EQ(v.Text, c.Text);
    EXPECT_EQ(v.PlatformId, 2u);
    EXPECT_EQ(v.MajorVersion, c.Major) << c.Kernel;
    EXPECT_EQ(v.MinorVersion, c.Minor) << c.Kernel;
    EXPECT_EQ(v.BuildNumber, c.Build) << c.Kernel;
    EXPECT_EQ(v.ProductType, 3);
  }
  TWindowsVersion live;
  GetWindowsVersion(live);
  // The distribution and kernel vary by machine, so only the fixed start of the text is compared.
  EXPECT_EQ(live.Text.rfind("Linux", 0), 0u);
}

TEST(SystemInfo, ModulesAndVersionResources) {
  std::string self = GetModuleFileNameStr(nullptr);
  char exe[4096] = {};
  // One byte less than the buffer, so the zero fill still terminates the path.
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(self, exe);
  TFixedFileInfo info{};
  EXPECT_FALSE(GetFileVersionFixedInfo(self, info));
  SetNumLock(true);  // no handler: no effect and no failure
}

// Global because the handler is a plain function pointer: a lambda converts to one only when it
// captures nothing.
std::vector<bool> GNumLockCalls;

TEST(SystemInfo, NumLockGoesToTheInstalledHandlerUntilItIsRemoved) {
  const TNumLockHandler before = SetNumLockHandler([](bool on) { GNumLockCalls.push_back(on); });
  EXPECT_EQ(before, nullptr);
  SetNumLock(true);
  SetNumLock(false);
  // Removing the handler must answer the lambda installed above, and leaves none behind for other
  // tests.
  EXPECT_NE(SetNumLockHandler(nullptr), nullptr);
  // Must not reach the list, which therefore still holds just the two earlier calls.
  SetNumLock(true);
  EXPECT_EQ(GNumLockCalls, (std::vector<bool>{true, false}));
}

}  // namespace
