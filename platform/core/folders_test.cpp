/*
 * Checks the path helpers against fixed strings and the folder functions against a real directory
 * tree. The fixture gives its tests a scratch folder and records environment changes, which it
 * undoes afterwards, so tests can redirect the folder lookups freely. Removal of the temporary
 * folder happens at process exit, so that test runs the code in a forked child and inspects the
 * result from the parent.
 */
#include "platform/core/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

TEST(Folders, NameHelpersAcceptBothSeparators) {
  // The odd rows fix the edge cases: a trailing separator gives an empty name, the root keeps its
  // "/", and a name that starts with its only dot is all extension.
  struct {
    const char* Path;
    const char* FilePath;
    const char* FileDir;
    const char* FileName;
    const char* FileExt;
  } cases[] = {
      {"data\\situations\\default.ini", "data\\situations\\", "data\\situations", "default.ini", ".ini"},
      {"/opt/sim/boats/x.boat", "/opt/sim/boats/", "/opt/sim/boats", "x.boat", ".boat"},
      {"mixed/dir\\file.tar.gz", "mixed/dir\\", "mixed/dir", "file.tar.gz", ".gz"},
      {"noext", "", "", "noext", ""},
      {"dir.v2\\noext", "dir.v2\\", "dir.v2", "noext", ""},
      {"folder/", "folder/", "folder", "", ""},
      {"/file", "/", "/", "file", ""},
      {".bashrc", "", "", ".bashrc", ".bashrc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.Path), c.FilePath) << c.Path;
    EXPECT_EQ(ExtractFileDir(c.Path), c.FileDir) << c.Path;
    EXPECT_EQ(ExtractFileName(c.Path), c.FileName) << c.Path;
    EXPECT_EQ(ExtractFileExt(c.Path), c.FileExt) << c.Path;
  }
  EXPECT_EQ(ChangeFileExt("a\\b.scn", ".bak"), "a\\b.bak");
  EXPECT_EQ(ChangeFileExt("a.d\\b", ".txt"), "a.d\\b.txt");
  // Only the last extension goes, so "b.tar.gz" keeps ".tar".
  EXPECT_EQ(ChangeFileExt("b.tar.gz", ""), "b.tar");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  // One separator is removed per call, not the whole run.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a//"), "a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(ToNativePath("a\\b/c"), "a/b/c");
}

// Sets environment variables for one test and restores them.
class EnvFixture : public testing::Test {
 protected:
  void SetEnv(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied because setenv may invalidate the pointer from getenv. nullopt
    // records a variable that was unset, as distinct from one that was empty.
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  void SetUp() override {
    // The pid keeps test processes that run at the same time out of each other's folders.
    FRoot = testing::TempDir() + "folders_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(FRoot);
  }
  void TearDown() override {
    // Undone newest first, since a variable may be set twice: XDG_CONFIG_HOME below goes back to
    // "/etc/xdgconf" first and then to its value from before the test.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
    std::filesystem::remove_all(FRoot);
  }
  std::string FRoot;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

using XdgFolders = EnvFixture;

TEST_F(XdgFolders, VariablesAndDefaults) {
  SetEnv("HOME", "/home/tester");
  SetEnv("XDG_CONFIG_HOME", "/etc/xdgconf");
  SetEnv("XDG_CACHE_HOME", "relative/is/ignored");
  SetEnv("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(GetHomeFolder(), "/home/tester/");
  EXPECT_EQ(GetConfigFolder(), "/etc/xdgconf/");
  EXPECT_EQ(GetCacheFolder(), "/home/tester/.cache/");
  EXPECT_EQ(GetDataFolder(), "/home/tester/.local/share/");
  // An empty value has no leading '/', so it takes the default just like an unset one.
  SetEnv("XDG_CONFIG_HOME", "");
  EXPECT_EQ(GetConfigFolder(), "/home/tester/.config/");
  SetEnv("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(GetRuntimeFolder(), "/run/user/1234/");
}

TEST_F(XdgFolders, RuntimeFallbackIsPrivate) {
  SetEnv("XDG_RUNTIME_DIR", nullptr);
  SetEnv("XDG_CACHE_HOME", (FRoot + "cache").c_str());
  const std::string expected = FRoot + "cache/runtime-" + std::to_string(::geteuid()) + "/";
  // An existing folder that others may read is tightened.
  std::filesystem::create_directories(expected);
  ::chmod(expected.c_str(), 0755);
  EXPECT_EQ(GetRuntimeFolder(), expected);
  struct stat st;
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // 0755 has group and other bits set, so the call had to tighten the existing folder to 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A file in the way is an error, not a silent fallback.
  SetEnv("XDG_CACHE_HOME", (FRoot + "blocked").c_str());
  std::filesystem::create_directories(FRoot + "blocked");
  // mkdir fails with EEXIST on this file, and the directory check that follows then throws.
  std::ofstream(FRoot + "blocked/runtime-" + std::to_string(::geteuid())) << "x";
  EXPECT_THROW(GetRuntimeFolder(), EInOutError);
}

TEST_F(XdgFolders, TempFolderIsPrivateAndGoesWithItsProcess) {
  SetEnv("XDG_RUNTIME_DIR", FRoot.c_str());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The parent has to outlive the process that owns the temporary folder in order to see it gone.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string t = GetTempFolder();
    bool ok = t.rfind(FRoot + "tmp-", 0) == 0 && GetTempFolder() == t && DirectoryExists(t);
    struct stat st;
    ok = ok && ::stat(t.c_str(), &st) == 0 && (st.st_mode & 0777) == 0700;
    std::ofstream(t + "file") << "data";
    // The message is one result digit followed by the folder's path, which the parent takes apart
    // below.
    std::string msg = (ok ? "1" : "0") + t;
    (void)!::write(fds[1], msg.data(), msg.size());
    // exit does not unwind the stack, so TearDown does not run in the child and FRoot stays for
    // the parent.
    std::exit(0);  // runs the static destructors that remove the folder
  }
  ::close(fds[1]);
  char buf[4096];
  // The parent's write end is closed by now, so a child that dies without writing gives 0 here
  // instead of blocking the read.
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 1);
  std::string msg(buf, static_cast<size_t>(n));
  EXPECT_EQ(msg[0], '1') << msg;
  // The child has been waited for, so its exit-time removal is over before this check.
  EXPECT_FALSE(DirectoryExists(msg.substr(1))) << msg;
}

TEST_F(XdgFolders, ProgramFolderHoldsTheProgram) {
  const std::string folder = GetProgramFolder();
  ASSERT_EQ(folder.back(), '/');
  char self[4096] = {};
  // readlink adds no terminator; the zeroed buffer with one byte held back supplies it.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(folder + std::filesystem::path(self).filename().string(), self);
}

TEST_F(XdgFolders, ForceDirectoriesAndExistence) {
  // Mixed separators must give three nested folders, not one with a backslash in its name.
  const std::string deep = FRoot + "a\\b/c";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(FRoot + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep + "/"));  // already there
  std::ofstream(FRoot + "a/file.txt") << "x";
  EXPECT_TRUE(FileExists(FRoot + "a\\file.txt"));
  EXPECT_FALSE(DirectoryExists(FRoot + "a/file.txt"));
  EXPECT_FALSE(FileExists(FRoot + "a/b"));
  EXPECT_FALSE(FileExists(FRoot + "missing"));
  // The recursion reaches "a/file.txt", where mkdir reports EEXIST but no directory is found, so
  // false travels back up and "sub" is not tried.
  EXPECT_FALSE(ForceDirectories(FRoot + "a/file.txt/sub"));  // a file in the way
  EXPECT_FALSE(ForceDirectories(""));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
