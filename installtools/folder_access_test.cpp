// Folder access opened on a temporary tree and read back as ACLs.
#include "installtools/folder_access.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

using namespace installtools;
namespace fs = std::filesystem;

// The ACL of a path in short text form ("user::rwx,..."), or "(none)".
std::string AclText(const fs::path& p, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_get_file(p.c_str(), type);
  if (!acl) return "(none)";
  // A folder without a default ACL yields a list of no entries, told apart here from a failed
  // read.
  if (acl_entries(acl) == 0) {
    acl_free(acl);
    return "(empty)";
  }
  // The abbreviated form writes u, g, m and o. Effective rights are not asked for, so an expected
  // text shows the raw entries even where the mask cuts them.
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
  std::string r = text ? text : "(none)";
  acl_free(text);
  acl_free(acl);
  return r;
}

// The ASSERT macros return from this helper only; the caller goes on after a failure.
void SetAcl(const fs::path& p, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  ASSERT_EQ(acl_set_file(p.c_str(), type, acl), 0) << p << " " << text;
  acl_free(acl);
}

// Sets the mode after creation, so the umask cannot take bits away from it.
void Touch(const fs::path& p, mode_t mode) {
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
}

// Builds an installation tree and, beside it, an outside folder that links in the tree point to.
// The access lists of the outside folder and its file are kept, so tests can show that nothing
// reached them.
class FolderAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    Base = fs::path(::testing::TempDir()) / ("kv_acl_" + std::to_string(::getpid()));
    fs::remove_all(Base);
    Root = Base / "install";
    fs::create_directories(Root / "sub" / "deeper");
    fs::create_directories(Base / "outside");
    // 0640 and 0750 differ in their execute bits, which decide whether a file may gain execute.
    Touch(Root / "readme.txt", 0640);
    Touch(Root / "tool.sh", 0750);
    Touch(Root / "sub" / "deeper" / "data.bin", 0600);
    Touch(Base / "outside" / "secret", 0600);
    fs::create_directory_symlink(Base / "outside", Root / "link");
    fs::create_symlink(Base / "outside" / "secret", Root / "filelink");
    // A named account already listed on the top folder.
    SetAcl(Root, "u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::---");
    ::chmod((Root / "sub").c_str(), 0750);
    ::chmod((Root / "sub" / "deeper").c_str(), 0700);
    ::chmod((Base / "outside").c_str(), 0700);
    OutsideBefore = AclText(Base / "outside");
    SecretBefore = AclText(Base / "outside" / "secret");
  }
  void TearDown() override { fs::remove_all(Base); }

  fs::path Base, Root;
  std::string OutsideBefore, SecretBefore;
};

TEST_F(FolderAccess, RecursiveWithFiles) {
  OpenFolderToAccounts(Root.string(), "1", "1");
  // The named account and the group rise from r-x to rwx and the mask follows, while "other" keeps
  // ---.
  EXPECT_EQ(AclText(Root), "u::rwx,u:nobody:rwx,g::rwx,m::rwx,o::---");
  EXPECT_EQ(AclText(Root, ACL_TYPE_DEFAULT), "u::rwx,u:nobody:rwx,g::rwx,m::rwx,o::---");
  // Mode 0700 gains group rights but no mask, since the folder had no named entry.
  EXPECT_EQ(AclText(Root / "sub" / "deeper"), "u::rwx,g::rwx,o::---");
  EXPECT_EQ(AclText(Root / "sub" / "deeper", ACL_TYPE_DEFAULT), "u::rwx,g::rwx,o::---");
  EXPECT_EQ(AclText(Root / "readme.txt"), "u::rw-,g::rw-,o::---");
  EXPECT_EQ(AclText(Root / "tool.sh"), "u::rwx,g::rwx,o::---");
  EXPECT_EQ(AclText(Root / "sub" / "deeper" / "data.bin"), "u::rw-,g::rw-,o::---");
  // Links out of the tree lead nowhere.
  EXPECT_EQ(AclText(Base / "outside"), OutsideBefore);
  EXPECT_EQ(AclText(Base / "outside", ACL_TYPE_DEFAULT), "(empty)");
  EXPECT_EQ(AclText(Base / "outside" / "secret"), SecretBefore);
  EXPECT_TRUE(fs::is_symlink(Root / "link"));

  // A file created afterwards inherits the folder's default list.
  int fd = ::open((Root / "later.txt").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Created with mode 0666, the file takes over the default list and the umask is not applied. The
  // mode narrows the owner entry, the mask and "other" only, so nobody and the group keep rwx in
  // the list but have rw- in effect.
  EXPECT_EQ(AclText(Root / "later.txt"), "u::rw-,u:nobody:rwx,g::rwx,m::rw-,o::---");
}

TEST_F(FolderAccess, RecursiveWithoutFilesChangesFoldersOnly) {
  const std::string fileBefore = AclText(Root / "sub" / "deeper" / "data.bin");
  OpenFolderToAccounts(Root.string(), "1", "0");
  EXPECT_EQ(AclText(Root / "sub" / "deeper"), "u::rwx,g::rwx,o::---");
  EXPECT_EQ(AclText(Root / "sub" / "deeper" / "data.bin"), fileBefore);
  // Still the mode 0640 from SetUp.
  EXPECT_EQ(AclText(Root / "readme.txt"), "u::rw-,g::r--,o::---");
}

TEST_F(FolderAccess, NotRecursiveLeavesSubFolders) {
  OpenFolderToAccounts(Root.string(), "0", "0");
  EXPECT_EQ(AclText(Root), "u::rwx,u:nobody:rwx,g::rwx,m::rwx,o::---");
  EXPECT_EQ(AclText(Root / "sub"), "u::rwx,g::r-x,o::---");
}

TEST_F(FolderAccess, RefusedBeforeAnyChange) {
  const std::string before = AclText(Root);
  // Each case has one bad argument: no digits, a word, a digit followed by a letter, and no
  // folder. The folder is a real one in the first three, so a change made too early would show.
  struct Case {
    std::string Folder, Recurse, Files;
  } cases[] = {
      {Root.string(), "", "1"},
      {Root.string(), "1", "yes"},
      {Root.string(), "1x", "0"},
      {"", "1", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(OpenFolderToAccounts(c.Folder, c.Recurse, c.Files), EFolderAccessError)
        << c.Folder << " " << c.Recurse << " " << c.Files;
    EXPECT_EQ(AclText(Root), before);
  }
}

TEST_F(FolderAccess, MissingFolderIsLeftAloneALinkAnywhereInThePathRefused) {
  EXPECT_NO_THROW(OpenFolderToAccounts((Root / "nothing").string(), "1", "1"));
  // The link as the last level, followed by ".", and earlier in the path.
  fs::create_directories(Base / "outside" / "inner");
  ::chmod((Base / "outside" / "inner").c_str(), 0700);
  const std::string innerBefore = AclText(Base / "outside" / "inner");
  // The last path ends in "..", which must not cancel the link before it as text: the levels are
  // opened one by one, so "link" is refused before "inner" or ".." is looked at.
  for (const fs::path& p : {Root / "link", Root / "link" / ".", Root / "link" / "inner", Root / "link" / "inner" / ".."}) {
    try {
      OpenFolderToAccounts(p.string(), "1", "1");
      ADD_FAILURE() << p << ": no refusal";
    } catch (const EFolderAccessError& e) {
      EXPECT_NE(std::string(e.what()).find("is a symbolic link"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(AclText(Base / "outside"), OutsideBefore);
  EXPECT_EQ(AclText(Base / "outside" / "inner"), innerBefore);
  // Backslashes separate as well.
  std::string windowsStyle = (Root / "sub").string();
  // Exchanges the last slash only, so the path mixes both separators.
  windowsStyle.replace(windowsStyle.rfind('/'), 1, "\\");
  OpenFolderToAccounts(windowsStyle, "0", "0");
  EXPECT_EQ(AclText(Root / "sub"), "u::rwx,g::rwx,o::---");
}

TEST_F(FolderAccess, HardLinkedFilesAndTooDeepFoldersAreLeftAndNamed) {
  // A second name inside the tree of a file outside it.
  fs::create_hard_link(Base / "outside" / "secret", Root / "sub" / "shared");
  // 258 levels below the top: the last ones lie past the limit.
  fs::path deep = Root / "sub";
  for (int i = 0; i < 258; ++i) deep /= "d";
  fs::create_directories(deep);
  ::chmod(deep.c_str(), 0700);
  try {
    OpenFolderToAccounts(Root.string(), "1", "1");
    ADD_FAILURE() << "no error";
  } catch (const EFolderAccessError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("sub/shared: it has more than one link"), std::string::npos) << m;
    EXPECT_NE(m.find("lie deeper than 256 levels"), std::string::npos) << m;
  }
  // Both names share one inode, so widening sub/shared would show here.
  EXPECT_EQ(AclText(Base / "outside" / "secret"), SecretBefore);
  EXPECT_EQ(AclText(deep), "u::rwx,g::---,o::---");
  // The rest was done.
  EXPECT_EQ(AclText(Root / "readme.txt"), "u::rw-,g::rw-,o::---");
  // The top is depth 0 and sub depth 1, so the 255th "d" lies at depth 256 and is the last one
  // changed. deep is the 258th: three parents up is that 255th, and two up is the 256th, already
  // past the limit.
  EXPECT_NE(AclText(deep.parent_path().parent_path().parent_path()).find("g::rwx"), std::string::npos);
  EXPECT_EQ(AclText(deep.parent_path().parent_path()).find("g::rwx"), std::string::npos);
}

// sysfs keeps no access control lists: a probe of its default list (a read)
// says so, and then the call must refuse before changing anything.
TEST(FolderAccessSupport, FileSystemWithoutAclsIsRefused) {
  acl_t probe = acl_get_file("/sys/kernel", ACL_TYPE_DEFAULT);
  // errno is read before acl_free, which could change it.
  const bool unsupported = !probe && (errno == ENOTSUP || errno == EOPNOTSUPP);
  if (probe) acl_free(probe);
  // Where the path is missing or does have ACLs the test would prove nothing, so it is skipped
  // instead of passed.
  if (!unsupported) GTEST_SKIP() << "no file system without ACLs at /sys/kernel";
  try {
    OpenFolderToAccounts("/sys/kernel", "0", "0");
    ADD_FAILURE() << "no refusal";
  } catch (const EFolderAccessError& e) {
    EXPECT_NE(std::string(e.what()).find("has no access control lists; nothing was changed"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
