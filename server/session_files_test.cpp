// The saved-session list and the free file name: unreadable and
// five-digit files are listed and never reused, other names are left out.
#include "server/session_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/multiplayer_session.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own under the temporary directory; the process id keeps
// parallel runs apart.
struct SessionFiles : ::testing::Test {
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("kv_session_files_" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  // Writes through TMultiplayerSession itself, so the listing reads back a genuine file.
  void Save(const std::string& file, const std::string& name, const std::string& scenery) {
    TMultiplayerSession s(ServerApplicationGUID);
    s.Name = name;
    s.SceneryName = scenery;
    s.SaveToFile((Folder / file).string());
  }
  // The temporary stream closes at the end of the statement, so the text is written before the
  // folder is listed.
  void Junk(const std::string& file) { std::ofstream(Folder / file) << "[header]\r\napplication={0}\r\n"; }
  fs::path Folder;
};

// Entries made in memory, for tests where only the file name matters.
std::vector<TSessionFileEntry> Named(std::initializer_list<const char*> names) {
  std::vector<TSessionFileEntry> v;
  for (const char* n : names) v.push_back({n, 0, "", "", true});
  return v;
}

}  // namespace

TEST_F(SessionFiles, ListsEverySessionFileByItsStoredNamesReadableOrNot) {
  EXPECT_TRUE(ListSessionFiles((Folder / "missing").string()).empty());
  Save("multi0002.mps", "Evening race", "Gull Island");
  Save("multi10000.mps", "Big one", "No Scenery");
  Junk("multi0003.mps");
  Junk("other0001.mps");
  Junk("multi0004.txt");
  // A directory whose name matches, to show that only regular files are listed.
  fs::create_directories(Folder / "multi0005.mps");
  const auto files = ListSessionFiles(Folder.string());
  // Stops the test on a wrong count, since the lines below index three entries.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].FileName, "multi0002.mps");
  EXPECT_EQ(files[0].SessionName, "Evening race");
  EXPECT_EQ(files[0].SceneryName, "Gull Island");
  // Day 40000 falls in July 2009, so this fails if Date keeps its default of 0.
  EXPECT_GT(files[0].Date, 40000);
  EXPECT_EQ(files[1].FileName, "multi0003.mps");
  EXPECT_FALSE(files[1].Readable);
  EXPECT_EQ(files[2].FileName, "multi10000.mps");
  // Neither the unreadable file nor the five-digit one is reused.
  EXPECT_EQ(FreeSessionFileName(files), "multi0001.mps");
  // Compares addresses: the result must be the list's own element, not a copy.
  EXPECT_EQ(FindSessionNamed(files, "EVENING RACE"), &files[0]);
  // The unreadable entry has an empty session name, and must not match an empty search.
  EXPECT_EQ(FindSessionNamed(files, ""), nullptr);
}

TEST(FreeSessionFileName, TakesTheSmallestNumberNoFileCarries) {
  struct TCase {
    std::vector<TSessionFileEntry> Files;
    const char* Free;
  } const cases[] = {
      {Named({}), "multi0001.mps"},
      {Named({"multi0002.mps", "multi0003.mps"}), "multi0001.mps"},
      {Named({"multi0001.mps", "multi0002.mps", "multi0004.mps"}), "multi0003.mps"},
      // Numbers however written; names that carry none are passed over.
      {Named({"multi1.mps", "multi02.mps", "multiABCD.mps", "multi.mps"}), "multi0003.mps"},
  };
  // The expected name is printed on failure to tell which case broke.
  for (const TCase& c : cases) EXPECT_EQ(FreeSessionFileName(c.Files), c.Free) << c.Free;

  std::vector<TSessionFileEntry> full;
  // Pads to four digits as the real names do: 7 gets three zeros, and 10000 gets none.
  for (int i = 1; i <= 10000; ++i) full.push_back({"multi" + std::string(i < 10000 ? 4 - std::to_string(i).size() : 0, '0') + std::to_string(i) + ".mps", 0, "", "", false});
  // Four digits are a minimum width, so numbering goes on past 9999.
  EXPECT_EQ(FreeSessionFileName(full), "multi10001.mps");
}
