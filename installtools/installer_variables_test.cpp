// The setup program's variables in the call record, and the version line
// of the installed programs.
#include "installtools/installer_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "installtools/machine_settings.h"
#include "installtools/program_versions.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>

namespace {

using namespace installtools;

// Owns the arrays behind a TInstallRecord. Both are 16 bytes longer than the slots need and filled
// with 0x7F, so a write past the last slot shows and an unwritten slot has no terminator. R points
// into the two vectors, so a copy of a Record would still refer to the source's arrays.
struct Record {
  Record(uint32_t capacity, uint32_t nameSize, uint32_t valueSize)
      : Names(capacity * nameSize + 16, '\x7F'), Values(capacity * valueSize + 16, '\x7F') {
    R = {};
    R.Capacity = capacity;
    R.NameSlotSize = nameSize;
    R.ValueSlotSize = valueSize;
    R.Names = Names.data();
    R.Values = Values.data();
  }
  // Use it only on a slot that has been written: the text is built up to its terminator first and
  // cut to the slot size afterwards.
  std::string Name(int i) const { return std::string(R.Names + i * R.NameSlotSize).substr(0, R.NameSlotSize); }
  // Looks at the spare bytes behind both arrays. With capacity 2 and slots of 12 and 5 bytes,
  // these are bytes 24 to 39 of Names and 10 to 25 of Values.
  bool TailIntact() const {
    for (size_t i = R.Capacity * R.NameSlotSize; i < Names.size(); ++i)
      if (Names[i] != '\x7F') return false;
    for (size_t i = R.Capacity * R.ValueSlotSize; i < Values.size(); ++i)
      if (Values[i] != '\x7F') return false;
    return true;
  }
  std::vector<char> Names, Values;
  TInstallRecord R;
};

TEST(InstallerVariables, AppendThenOverwrite) {
  Record rec(4, 16, 16);
  EXPECT_TRUE(SetInstallerVariable(rec.R, "MAINDIR", "/opt/a"));
  EXPECT_EQ(rec.R.Count, 1);
  EXPECT_EQ(rec.Name(0), "%MAINDIR%");
  EXPECT_TRUE(SetInstallerVariable(rec.R, "MAINDIR", "/opt/b"));
  EXPECT_EQ(rec.R.Count, 1);
  EXPECT_EQ(GetInstallerVariable(rec.R, "MAINDIR"), "/opt/b");
  // Case matters: another variable.
  EXPECT_EQ(GetInstallerVariable(rec.R, "MainDir"), "");
  EXPECT_TRUE(SetInstallerVariable(rec.R, "MainDir", "x"));
  EXPECT_EQ(rec.R.Count, 2);
  EXPECT_EQ(GetInstallerVariable(rec.R, "MAINDIR"), "/opt/b");
}

TEST(InstallerVariables, SlotsBoundEveryReadAndWrite) {
  Record rec(2, 12, 5);
  EXPECT_TRUE(SetInstallerVariable(rec.R, "A", "123456789"));
  // Four characters and the terminator fill the 5-byte slot, so the tail of the text is lost while
  // the call still succeeds.
  EXPECT_EQ(GetInstallerVariable(rec.R, "A"), "1234");
  EXPECT_TRUE(SetInstallerVariable(rec.R, "B", "xy"));
  EXPECT_FALSE(SetInstallerVariable(rec.R, "C", "full"));  // capacity 2
  EXPECT_FALSE(SetInstallerVariable(rec.R, "NAMETOOLONG", "v"));  // "%NAMETOOLONG%" needs 14
  EXPECT_EQ(rec.R.Count, 2);
  EXPECT_TRUE(rec.TailIntact());
  // A slot without a terminator is read up to its size only.
  std::memset(rec.R.Values, 'z', 5);
  // A was stored first, so the memset hit its slot and took its terminator; five bytes come back
  // and not the following ones.
  EXPECT_EQ(GetInstallerVariable(rec.R, "A"), "zzzzz");
}

TEST(InstallerVariables, NoArraysOrNegativeCountMeanNoVariables) {
  Record rec(2, 16, 16);
  rec.R.Count = -3;
  EXPECT_EQ(GetInstallerVariable(rec.R, "A"), "");
  EXPECT_TRUE(SetInstallerVariable(rec.R, "A", "1"));
  // The count of -3 is taken as 0: the variable lands in slot 0 and the count becomes 1, not -2.
  EXPECT_EQ(rec.R.Count, 1);
  // One missing array is enough to make the record unusable, although Names and Count still
  // describe a variable.
  rec.R.Values = nullptr;
  EXPECT_EQ(GetInstallerVariable(rec.R, "A"), "");
  EXPECT_FALSE(SetInstallerVariable(rec.R, "A", "2"));
  EXPECT_EQ(rec.R.Count, 1);
}

// 16909060 is 1 * 2^24 + 2 * 2^16 + 3 * 2^8 + 4. The line with 66051 carries the right packing of
// 1.2.3 (65536 + 512 + 3), so only its missing fourth part can fail it.
TEST(VersionLine, AcceptsOnlyConsistentLines) {
  struct Case {
    const char* Output;
    bool Ok;
    uint32_t Packed;
  } cases[] = {
      {"1.2.3.4 16909060\n", true, 16909060},
      {"1.2.3.4 16909060\r\nmore\n", true, 16909060},
      {"255.255.255.255 4294967295", true, 4294967295u},
      {"0.0.0.0 0\n", true, 0},
      {"1.2.3.4 16909061\n", false, 0},
      {"1.2.3 66051\n", false, 0},
      {"1.2.3.4.5 16909060\n", false, 0},
      {"256.0.0.0 0\n", false, 0},
      {"1.2.3.4  16909060\n", false, 0},
      {"1.2.3.4 +16909060\n", false, 0},
      {"1.2.3.4 99999999999\n", false, 0},
      {"\n1.2.3.4 16909060\n", false, 0},
      {"", false, 0},
      {"Welcome aboard", false, 0},
  };
  for (const Case& c : cases) {
    // A start value that is no row's answer, so an accepted line that left packed unwritten would
    // fail below.
    uint32_t packed = 12345;
    EXPECT_EQ(ParseVersionLine(c.Output, packed), c.Ok) << c.Output;
    if (c.Ok) {
      EXPECT_EQ(packed, c.Packed) << c.Output;
    }
  }
}

TEST(KnownBuilds, XorSizeMatching) {
  const TKnownBuild known[] = {{0x11111111, 100}, {0x22222222, 200}};
  EXPECT_EQ(IdentifyBuild(0x11111111, 100, known), bmFirst);
  EXPECT_EQ(IdentifyBuild(0x11111111, 101, known), bmUnknown);
  EXPECT_EQ(IdentifyBuild(0x22222222, 200, known), bmSecond);
  EXPECT_EQ(IdentifyBuild(0x22222222, 201, known), bmSecondXorOnly);
  EXPECT_EQ(IdentifyBuild(0x33333333, 200, known), bmUnknown);
  EXPECT_EQ(IdentifyBuild(0, 0, {}), bmUnknown);
}

// The ten bytes make two whole words, 0x04030201 and 0x40302010; 0xFF and 0xEE fill no third word
// and count only towards the size.
TEST(KnownBuilds, FileXorIgnoresTrailingBytes) {
  std::string path = ::testing::TempDir() + "/xor_probe.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xEE};
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  uint32_t x = 0;
  uint64_t size = 0;
  ASSERT_TRUE(FileXorAndSize(path, x, size));
  EXPECT_EQ(x, 0x04030201u ^ 0x40302010u);
  EXPECT_EQ(size, 10u);
  EXPECT_FALSE(FileXorAndSize(path + ".missing", x, size));
  std::remove(path.c_str());
}

// The library finds the machine store beside its own file (here the test
// program, which holds the code), unless KV_MACHINE_CONFIG names a folder.
TEST(MachineSettings, BesideTheLibraryOrNamed) {
  ::unsetenv("KV_MACHINE_CONFIG");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string folder = self.substr(0, self.rfind('/'));
  EXPECT_EQ(MachineSettingsFile(), folder + "/etc/settings.txt");

  std::string dir = ::testing::TempDir() + "/kv_machine_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ::setenv("KV_MACHINE_CONFIG", dir.c_str(), 1);
  EXPECT_EQ(MachineSettingsFile(), dir + "/settings.txt");
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the first read.
  std::ofstream(dir + "/settings.txt") << "[Software\\A]\n\"RootDir\"=integer:5\n\"Help\"=string:\"C:\\x\"\n"
                                       << "[Software\\A\\B1]\n[Software\\A\\B2]\n";
  EXPECT_EQ(ReadMachineText("Software\\A", "RootDir"), "");  // not a text
  EXPECT_EQ(ReadMachineText("Software\\A", "Help"), "C:\\x");
  EXPECT_EQ(ReadMachineText("Software\\None", "Help"), "");
  EXPECT_EQ(CountMachineSubKeys("Software\\A"), 2);
  EXPECT_EQ(CountMachineSubKeys("Software\\None"), 0);
  ::unsetenv("KV_MACHINE_CONFIG");
  std::filesystem::remove_all(dir);
}

}  // namespace
