/*
 * Runs the shell helpers against a real directory tree that is built for one test and removed
 * after it. The fixture points HOME and the XDG variables into that tree, so the user's folders
 * and the trash are looked up there and data/Trash can be inspected like ordinary files. A test
 * creates its sources, passes lists of full paths to the operation, then checks both the boolean
 * answer and what is left on disk. Steps within a test build on each other: a folder made by one
 * copy is the existing target of the next.
 */
#include "foundation/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/stringlist.h"
#include "platform/core/testing/test_folders.h"

namespace {

namespace fs = std::filesystem;

// Full paths below a base folder.
struct TPaths : TStringList {
  // The parts are joined by plain concatenation, so base must end with '/': "/t/" and "a" give
  // "/t/a", while "/t" would give "/ta".
  TPaths(const std::string& base, std::initializer_list<std::string> relative) {
    for (const std::string& r : relative) Add(base + r);
  }
};

class Shell : public testing::Test {
 protected:
  // The environment belongs to the whole process, so the variables are overwritten before each
  // test; otherwise they would still name the previous test's removed folder. Only home is created
  // here, a test that needs config makes it itself.
  void SetUp() override {
    FFolder = FreshTestFolder("shell_");
    fs::create_directories(FFolder + "home");
    ::setenv("HOME", (FFolder + "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FFolder + "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (FFolder + "config").c_str(), 1);
  }
  // This also removes whatever a test moved to the trash, because XDG_DATA_HOME lies below
  // FFolder.
  void TearDown() override { fs::remove_all(FFolder); }
  // Parent folders come first because ofstream does not create them. The temporary stream closes
  // at the end of its statement, so the content is complete before the next call; an existing file
  // is overwritten.
  void Touch(const std::string& relative, const std::string& content = "x") {
    fs::create_directories(fs::path(FFolder + relative).parent_path());
    std::ofstream(FFolder + relative) << content;
  }
  std::string Read(const std::string& relative) { return ReadFileBytes(FFolder + relative); }
  // Ends with '/', which the concatenations throughout the fixture and the tests rely on.
  std::string FFolder;
};

// XDG_DATA_DIRS is not among the variables SetUp resets, so this test unsets it at its end to keep
// it from reaching later tests.
TEST_F(Shell, SpecialFolders) {
  fs::create_directories(FFolder + "config");
  std::ofstream(FFolder + "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                                      "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n";
  ::setenv("XDG_DATA_DIRS", "relative:/opt/share:/usr/share", 1);
  const std::string home = FFolder + "home";
  // The expected paths pin the parsing rules: $HOME is expanded, the trailing '/' of "/srv/docs/"
  // is dropped, and the shared documents fall back to home/Public because the file has no entry
  // for them. Of the data folders the relative entry is skipped, leaving /opt/share as the first
  // usable one. Bureau is never created, so a folder need not exist to be answered.
  struct Case {
    int Id;
    bool Ok;
    std::string Path;
  } cases[] = {
      {sfDesktopDirectory, true, home + "/Bureau"},
      {sfPersonalDocuments, true, "/srv/docs"},
      {sfCommonDocuments, true, home + "/Public"},
      {sfAppData, true, FFolder + "data"},
      {sfCommonAppData, true, "/opt/share"},
      {sfFavorites, false, ""},
      {12345, false, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the cases without a counterpart prove that path is cleared, not
    // merely left alone.
    std::string path = "stale";
    EXPECT_EQ(GetSpecialFolder(c.Id, path), c.Ok) << c.Id;
    EXPECT_EQ(path, c.Path) << c.Id;
  }
  std::string programs;
  // The location depends on the system, so only a non-empty answer is required.
  EXPECT_TRUE(GetSpecialFolder(sfProgramFiles, programs));
  EXPECT_FALSE(programs.empty());
  ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(Shell, DisplayNamesAndLists) {
  EXPECT_EQ(GetShellDisplayName("/a/b/Long Name.txt"), "Long Name.txt");
  // Backslashes count as separators too, and a trailing one does not produce an empty name.
  EXPECT_EQ(GetShellDisplayName("C:\\Temp\\folder\\"), "folder");
  EXPECT_EQ(GetShellDisplayName("/"), "");
  EXPECT_EQ(GetDisplayPath(FFolder), FFolder);
  EXPECT_EQ(GetDisplayPath("C:\\DOCUME~1\\x\\"), "C:/DOCUME~1/x/");
  TStringList l;
  l.Add("a");
  l.Add("bc");
  // The length is passed explicitly because a plain literal would end at its first zero byte: a,
  // 0, b, c, 0, 0 makes 6.
  EXPECT_EQ(StringsToDoubleZeroList(l), std::string("a\0bc\0\0", 6));
  // With no strings only the closing zero remains.
  EXPECT_EQ(StringsToDoubleZeroList(TStringList()), std::string("\0", 1));
}

TEST_F(Shell, OperationFlags) {
  TPaths three(FFolder, {"a", "b", "c"}), one(FFolder, {"a"});
  // The flag depends on the number of destinations: three set it, while one or a null list does
  // not.
  EXPECT_TRUE(ShellOperationFlags(&three, false, false, false, false, true) & ofMultipleDestinations);
  EXPECT_FALSE(ShellOperationFlags(&one, false, false, false, false, true) & ofMultipleDestinations);
  EXPECT_FALSE(ShellOperationFlags(nullptr, false, false, false, false, true) & ofMultipleDestinations);
  uint32_t f = ShellOperationFlags(nullptr, true, false, false, true, false);
  // Undo and rename set their flags when true; confirm, showProgress and includeFolders set theirs
  // when false. Together with the constant ofNoConfirmFolderCreation this gives 0x2DC.
  EXPECT_EQ(f, uint32_t{ofAllowUndo | ofNoConfirmation | ofNoProgress | ofRenameOnCollision | ofFilesOnly |
                        ofNoConfirmFolderCreation});
  EXPECT_EQ(ShellOperationFlags(nullptr, false, true, true, false, true), uint32_t{ofNoConfirmFolderCreation});
}

TEST_F(Shell, CopyToSeveralDestinations) {
  Touch("src/a.txt", "A");
  Touch("src/b.txt", "B");
  Touch("src/sub/c.txt", "C");
  TPaths sources(FFolder, {"src/a.txt", "src/b.txt", "src/sub/c.txt"});
  // Paired destinations are complete target names, not folders to copy into: b.txt arrives as
  // b2.txt, and the missing dst/x is created on the way.
  TPaths dests(FFolder, {"dst/a.txt", "dst/x/b2.txt", "dst/sub/c.txt"});
  EXPECT_TRUE(ShellFileOperation(foCopy, sources, &dests, false, false, false, false, true));
  EXPECT_EQ(Read("dst/a.txt"), "A");
  EXPECT_EQ(Read("dst/x/b2.txt"), "B");
  EXPECT_EQ(Read("dst/sub/c.txt"), "C");
  EXPECT_TRUE(fs::exists(FFolder + "src/a.txt"));
  // Counts that do not pair fail and copy nothing.
  TPaths two(FFolder, {"dst2/a", "dst2/b"});
  EXPECT_FALSE(ShellFileOperation(foCopy, sources, &two, false, false, false, false, true));
  // The missing folder shows that the counts, 3 against 2, are compared before anything is
  // created.
  EXPECT_FALSE(fs::exists(FFolder + "dst2"));
}

TEST_F(Shell, CopyMoveIntoOneFolder) {
  Touch("src/a.txt", "A");
  Touch("src/b.dat", "B");
  Touch("src/dir/c.txt", "C");
  TPaths wildcard(FFolder, {"src/*.txt"});
  TPaths dest(FFolder, {"out"});
  // The target does not exist yet, but a wildcard source still makes it a folder: the match lands
  // in out/a.txt and is not renamed to out.
  EXPECT_TRUE(ShellFileOperation(foCopy, wildcard, &dest, false, false, false, false, false));
  EXPECT_EQ(Read("out/a.txt"), "A");
  EXPECT_FALSE(fs::exists(FFolder + "out/b.dat"));
  // A second copy with rename on collision keeps both.
  EXPECT_TRUE(ShellFileOperation(foCopy, wildcard, &dest, false, false, false, true, false));
  EXPECT_EQ(Read("out/a (2).txt"), "A");
  // A single source to a name that is no folder is copied as that name.
  TPaths single(FFolder, {"src/dir"});
  TPaths newName(FFolder, {"copy of dir"});
  EXPECT_TRUE(ShellFileOperation(foCopy, single, &newName, false, false, false, false, true));
  EXPECT_EQ(Read("copy of dir/c.txt"), "C");
  // Moving.
  TPaths moving(FFolder, {"src/b.dat", "src/dir"});
  // By now out exists, so both the file and the folder are moved into it under their own names.
  EXPECT_TRUE(ShellFileOperation(foMove, moving, &dest, false, false, false, false, true));
  EXPECT_EQ(Read("out/b.dat"), "B");
  EXPECT_EQ(Read("out/dir/c.txt"), "C");
  EXPECT_FALSE(fs::exists(FFolder + "src/dir"));
  // A folder into itself, a missing source and no destination fail.
  TPaths self(FFolder, {"out"});
  TPaths inside(FFolder, {"out/inner"});
  EXPECT_FALSE(ShellFileOperation(foCopy, self, &inside, false, false, false, false, true));
  TPaths missing(FFolder, {"nothing"});
  EXPECT_FALSE(ShellFileOperation(foCopy, missing, &dest, false, false, false, false, true));
  EXPECT_FALSE(ShellFileOperation(foCopy, self, nullptr, false, false, false, false, true));
  // Operation 7 lies outside TShellOperation (0 to 3) and has to be refused.
  EXPECT_FALSE(ShellFileOperation(7, self, &dest, false, false, false, false, true));
}

TEST_F(Shell, DeleteWithUndoUsesTheTrash) {
  Touch("content/scenery.scn", "S");
  Touch("again/content/scenery.scn", "T");
  TPaths first(FFolder, {"content"});
  EXPECT_TRUE(ShellFileOperation(foDelete, first, nullptr, true, false, false, false, true));
  EXPECT_FALSE(fs::exists(FFolder + "content"));
  const std::string trash = FFolder + "data/Trash/";
  // The record carries the trashed item's name plus ".trashinfo"; its lines are read in the fixed
  // order header, path, date.
  std::ifstream info(trash + "info/content.trashinfo");
  std::string header, path, date;
  std::getline(info, header);
  std::getline(info, path);
  std::getline(info, date);
  EXPECT_EQ(header, "[Trash Info]");
  EXPECT_EQ(path, "Path=" + FFolder + "content");
  EXPECT_EQ(date.rfind("DeletionDate=", 0), 0u);
  // "DeletionDate=" has 13 characters and a time such as 2001-02-03T04:05:06 has 19.
  EXPECT_EQ(date.size(), 13u + 19u);
  EXPECT_EQ(Read("data/Trash/files/content/scenery.scn"), "S");
  // A second item of the same name gets a name of its own.
  TPaths second(FFolder, {"again/content"});
  EXPECT_TRUE(ShellFileOperation(foDelete, second, nullptr, true, false, false, false, true));
  // The number is added to the stored item and its record alike, since the shared name is what
  // ties the two together.
  EXPECT_EQ(Read("data/Trash/files/content.2/scenery.scn"), "T");
  EXPECT_TRUE(fs::exists(trash + "info/content.2.trashinfo"));
  // Without undo the folder is removed.
  Touch("gone/x");
  TPaths gone(FFolder, {"gone"});
  EXPECT_TRUE(ShellFileOperation(foDelete, gone, nullptr, false, false, false, false, true));
  EXPECT_FALSE(fs::exists(FFolder + "gone"));
  // The folder is already gone, so even a delete with undo must report failure.
  EXPECT_FALSE(ShellFileOperation(foDelete, gone, nullptr, true, false, false, false, true));
}

TEST_F(Shell, MemoryStatus) {
  TMemoryStatusEx status{};
  // An arbitrary value that shows the call leaves the caller's Length alone.
  status.Length = 12345;
  ASSERT_TRUE(GetMemoryStatusEx(status));
  EXPECT_EQ(status.Length, 12345u);
  EXPECT_GT(status.TotalPhys, 0u);
  EXPECT_LE(status.AvailPhys, status.TotalPhys);
  EXPECT_GE(status.TotalPageFile, status.TotalPhys);
  EXPECT_LE(status.MemoryLoad, 100u);
  // Strictly less, because the running process already occupies part of its address space.
  EXPECT_LT(status.AvailVirtual, status.TotalVirtual);
  EXPECT_EQ(status.AvailExtendedVirtual, 0u);
}

}  // namespace
