/*
 * Tests reading and replacing of whole files in a fresh folder per test. Contents, modes and errno
 * results are checked, and the folder's entries are counted to show that no temporary file stays
 * behind.
 */
#include "platform/core/file_contents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

class FileContents : public testing::Test {
 protected:
  void SetUp() override { FFolder = FreshTestFolder("file_contents_"); }
  void TearDown() override { fs::remove_all(FFolder); }
  mode_t ModeOf(const std::string& path) {
    // Zeroed first, so a failed stat gives mode 0 besides the recorded failure.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Nothing but the named files: no temporary file was left behind.
  size_t FileCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(FFolder)) ++n;
    return n;
  }
  std::string FFolder;
};

TEST_F(FileContents, ReadsEveryByteOrTellsWhyNot) {
  // Six bytes with a NUL, a CR LF pair and a byte above 0x7F: none may end, shorten or translate
  // the data.
  const std::string bytes("a\0b\r\n\xFF", 6);
  // The read buffer holds 65536 bytes, so this takes at least four reads (three give 196608).
  const std::string big(200000, 'x');  // more than one read
  WriteFileBytes(FFolder + "small", bytes);
  WriteFileBytes(FFolder + "big", big);
  std::string data = "old";
  EXPECT_EQ(ReadFileContents(FFolder + "small", data), 0);
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(ReadFileContents(FFolder + "big", data), 0);
  EXPECT_EQ(data, big);
  // A failed read must leave the caller's string alone, which is checked after both failures.
  data = "kept";
  EXPECT_EQ(ReadFileContents(FFolder + "missing", data), ENOENT);
  EXPECT_EQ(ReadFileContents(FFolder, data), EISDIR);
  EXPECT_EQ(data, "kept");
  // A file without a size of its own.
  EXPECT_EQ(ReadFileContents("/proc/self/status", data), 0);
  EXPECT_NE(data.find("Name:"), std::string::npos);
}

TEST_F(FileContents, ReplacesWholeKeepingTheModeOrGivingTheNewOne) {
  const std::string file = FFolder + "f.txt";
  struct stat written {};
  ASSERT_EQ(ReplaceFileContents(file, "first", 0600, &written), 0);
  EXPECT_EQ(ReadFileBytes(file), "first");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(written.st_size, 5);
  // Differs from the 0600 passed below, so the test can tell a kept mode from a newly given one.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(ReplaceFileContents(file, std::string("second\0", 7), 0600), 0);
  EXPECT_EQ(ReadFileBytes(file), std::string("second\0", 7));
  EXPECT_EQ(ModeOf(file), 0640u);
  ASSERT_EQ(ReplaceFileContents(file, "", 0600), 0);
  EXPECT_EQ(ReadFileBytes(file), "");
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileContents, AFailedReplaceLeavesTheOldFile) {
  const std::string file = FFolder + "f.txt";
  WriteFileBytes(file, "old");
  // A folder in the way of the rename.
  fs::create_directories(FFolder + "busy/inside");
  // The temporary file is written in full here and the failure comes at the rename, so its removal
  // is tested too.
  EXPECT_NE(ReplaceFileContents(FFolder + "busy", "new", 0600), 0);
  EXPECT_TRUE(fs::is_directory(FFolder + "busy"));
  // The missing parent folder already stops the creation of the temporary file.
  EXPECT_EQ(ReplaceFileContents(FFolder + "no/such/f.txt", "new", 0600), ENOENT);
  EXPECT_EQ(ReadFileBytes(file), "old");
  // The two entries are f.txt and busy.
  EXPECT_EQ(FileCount(), 2u);
}

TEST(DefaultNewFileModeTest, IsWhatOpenGives) {
  // 0666 less 027 is 0640. The mask belongs to the whole process, so it is put back below.
  const mode_t saved = ::umask(027);
  EXPECT_EQ(DefaultNewFileMode(), 0640u);
  ::umask(saved);
}

}  // namespace
