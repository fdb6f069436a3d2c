/*
 * Checks the file helpers against real files and folders on disk. Each test gets an empty folder
 * of its own from the fixture, fills it with Touch or std::filesystem and compares exact paths,
 * texts and error messages. The temporary-folder tests work outside that folder, in the process's
 * private one, so what they create there they must remove themselves. Mask matching and size
 * formatting run from tables of cases and need no files.
 */
#include "foundation/file_helpers.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/folders.h"
#include "platform/core/stringlist.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder in FFolder, stored without a trailing '/', so tests append
// "/name" or "\\name" themselves.
class FileHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side from sharing a folder.
    FFolder = testing::TempDir() + "filehelpers_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(FFolder);
    fs::create_directories(FFolder);
  }
  void TearDown() override { fs::remove_all(FFolder); }
  // Makes the missing parent folders first, since ofstream creates only the file, and writes one
  // byte into it.
  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(FFolder + "/" + relative).parent_path());
    std::ofstream(FFolder + "/" + relative) << "x";
  }
  std::string FFolder;
};

TEST_F(FileHelpers, ForceDirectoryPath) {
  EXPECT_TRUE(ForceDirectoryPath(FFolder + "\\a\\b\\c\\"));
  EXPECT_TRUE(DirectoryExists(FFolder + "/a/b/c"));
  EXPECT_TRUE(ForceDirectoryPath(FFolder + "/a/b"));  // already there
  Touch("file");
  // The path runs through a file: mkdir reports EEXIST for "file", but no folder is there, so the
  // call gives up before "sub".
  EXPECT_FALSE(ForceDirectoryPath(FFolder + "/file/sub"));
  EXPECT_FALSE(ForceDirectoryPath(""));
}

TEST_F(FileHelpers, TempDirectoryIsPrivate) {
  std::string temp = GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  struct stat st {};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  // The mask strips the file type bits, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(FileHelpers, KvCreateTempDirNumbersTakenNames) {
  const std::string prefix = "kvtemp_" + std::to_string(::getpid());
  const std::string temp = GetTempDirectory();
  // Occupies the plain name and the first number, so creation has to pass over both and settle on
  // " (2)".
  fs::create_directory(temp + prefix);
  fs::create_directory(temp + prefix + " (1)");
  std::string dir;
  KvCreateTempDir(prefix, dir);
  EXPECT_EQ(dir, temp + prefix + " (2)/");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The empty name, the parent folder and both kinds of separator are refused before anything is
  // created.
  for (const char* bad : {"", "..", "a/b", "a\\b"}) EXPECT_THROW(KvCreateTempDir(bad, dir), EInOutError) << bad;
  try {
    KvCreateTempDir("x/y", dir);
  } catch (const EInOutError& e) {
    // The message shows the full path as first tried, without a number.
    EXPECT_EQ(e.Message(), "KvCreateTempDir: Cannot create directory (" + temp + "x/y)");
  }
  // These folders lie outside FFolder, so TearDown would not remove them.
  fs::remove_all(temp + prefix);
  fs::remove_all(temp + prefix + " (1)");
  fs::remove_all(temp + prefix + " (2)");
}

TEST_F(FileHelpers, MasksIgnoreCase) {
  // Each row runs one name against one mask. "boat.wrl.gz" fails "*.wrl" because the mask must
  // cover the name to its end, and "file12.txt" fails "file?.txt" because '?' takes exactly one
  // character.
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  } cases[] = {
      {"Boat.WRL", "*.wrl", true}, {"boat.wrl", "*.WRL", true}, {"boat.wrl.gz", "*.wrl", false},
      {"a.b", "*.*", true},        {"noext", "*.*", true},      {"noext", "*", true},
      {"file1.txt", "file?.txt", true}, {"file12.txt", "file?.txt", false},
      {"\xC9t\xE9.ini", "\xE9T\xC9.INI", true},  // Windows-1252 letters fold too
      {"abc", "a*c*", true},       {"abc", "b*", false},        {"", "*", true},
      // '*' and '?' in a name are plain characters; in the mask, wildcards.
      {"a*b", "a*", true},         {"a*b", "a*b", true},        {"axb", "a*b", true},
      {"a*", "a?", true},          {"a?b", "a*", true},         {"*", "?", true},
      {"ab", "a*b*c", false},      {"a*bc", "*b?", true},       {"a?", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Match) << c.Name << " " << c.Mask;
}

TEST_F(FileHelpers, FindFiles) {
  for (const char* f : {"b.wrl", "A.WRL", "c.txt", "sub/d.wrl", "sub/deeper/e.WRL", "sub2/f.txt"}) Touch(f);
  fs::create_directory(FFolder + "/folder.wrl");  // a folder that matches is no file
  // The link leads back to the top folder, so a search that entered it would list the same files
  // again under longer paths.
  fs::create_directory_symlink(FFolder, FFolder + "/sub2/loop");
  TStringList files;
  // This entry must vanish, which shows that FindFiles clears the list.
  files.Add("stale");
  // The trailing '/' must not turn up doubled in the results.
  FindFiles(FFolder + "/", "*.wrl;*.txt", false, false, &files);
  const std::string f = FFolder;
  EXPECT_EQ(files.Count(), 3);
  ASSERT_EQ(files.Text(), f + "/A.WRL\r\n" + f + "/b.wrl\r\n" + f + "/c.txt\r\n");
  // The folder's own files come first, then sub, then sub/deeper.
  FindFiles(FFolder, "*.wrl", true, false, &files);
  EXPECT_EQ(files.Text(), f + "/A.WRL\r\n" + f + "/b.wrl\r\n" + f + "/sub/d.wrl\r\n" + f + "/sub/deeper/e.WRL\r\n");
  // A file matching two masks is listed twice; the handler runs per folder.
  int calls = 0;
  SetProcessMessagesHandler([&] { ++calls; });
  FindFiles(FFolder, "b.*;*.wrl", true, true, &files);
  // The handler refers to the local variable calls, so it is removed before that goes out of
  // scope.
  SetProcessMessagesHandler(nullptr);
  // "b.*" is the first mask, which puts b.wrl ahead of A.WRL.
  EXPECT_EQ(files.IndexOf(f + "/b.wrl"), 0);
  // One match for "b.*" plus four for "*.wrl"; the folder folder.wrl does not count.
  EXPECT_EQ(files.Count(), 5);
  EXPECT_EQ(calls, 5);  // the folder, folder.wrl, sub, sub/deeper, sub2 (the link is not entered)
  FindFiles(FFolder, "*", false, false, nullptr);  // nothing happens
}

TEST_F(FileHelpers, FormatByteSize) {
  TFormatSettings comma = InvariantFormatSettings();
  comma.DecimalSeparator = ',';
  const TFormatSettings& dot = InvariantFormatSettings();
  // The sizes lie at the edges of units: 1023 stays in bytes and 1048577 just reaches MB. With MB
  // and bytes allowed, 1000 falls back to bytes, while 5 GB with KB as the largest unit becomes 5
  // * 1048576 = 5242880 KB.
  struct Case {
    TByteSizeUnits Units;
    int Decimals;
    bool KeepNonZero;
    int64_t Size;
    const TFormatSettings* Fs;
    const char* Text;
  } cases[] = {
      {0, 2, true, 1536, &dot, "1.50 KB"},
      {0, 2, true, 1, &dot, "1 bytes"},
      {0, 2, true, 5 * (int64_t{1} << 40), &dot, "5.00 TB"},
      {0, 2, true, 1048577, &dot, "1.00 MB"},
      {0, 2, true, 1023, &dot, "1023 bytes"},
      {0, 1, false, 1536, &comma, "1,5 KB"},
      {0, 0, true, -5, &dot, "-5 bytes"},
      {bsMB, 2, true, 1024, &dot, "0.01 MB"},     // kept non-zero
      {bsMB, 2, false, 1024, &dot, "0.00 MB"},
      {bsKB | bsBytes, 0, false, 5 * (int64_t{1} << 30), &dot, "5242880 KB"},
      {bsMB | bsBytes, 2, false, 1000, &dot, "1000 bytes"},
  };
  for (const Case& c : cases) {
    std::string s;
    FormatByteSize(c.Units, c.Decimals, c.KeepNonZero, c.Size, s, *c.Fs);
    EXPECT_EQ(s, c.Text) << c.Size;
  }
}

TEST_F(FileHelpers, FileDateTime) {
  Touch("dated");
  const std::string file = FFolder + "/dated";
  // The first entry is the access time, the second the modification time that is read back.
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01 00:00 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  time_t t = 946684800;
  // The offset valid at that moment goes into the expected value, so the test holds in any time
  // zone.
  struct tm local {};
  ::localtime_r(&t, &local);
  // 36526 is 2000-01-01 as a serial date.
  EXPECT_NEAR(GetFileDateTime(file), 36526.0 + local.tm_gmtoff / 86400.0, 1e-9);
  EXPECT_THROW(GetFileDateTime(FFolder + "/missing"), EFOpenError);
}

TEST_F(FileHelpers, DeleteFileOrFail) {
  Touch("gone");
  ::chmod((FFolder + "/gone").c_str(), 0444);
  // Removing a name needs write permission on the folder, not on the file, so the read-only file
  // goes too.
  DeleteFileOrFail(FFolder + "\\gone");
  EXPECT_FALSE(FileExists(FFolder + "/gone"));
  try {
    DeleteFileOrFail(FFolder + "/gone");
    // Reached only if the second deletion raised nothing.
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Error deleting " + FFolder + "/gone");
  }
  EXPECT_THROW(DeleteFileOrFail(FFolder), EInOutError);  // a folder is no file
  EXPECT_FALSE(IsRemovableDrive('E'));
}

}  // namespace
