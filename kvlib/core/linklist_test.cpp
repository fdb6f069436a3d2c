/*
 * Tests the link list in two groups. The first works in memory: the exact bytes of the stream
 * form, the errors for bad streams, and when the modified flag changes. The second uses a fixture
 * that builds a small folder tree on disk, to show which files a removal may delete and what
 * remains when a deletion fails. Delete callbacks are plain function pointers, so those tests
 * share data with them through globals that each test sets before use.
 */
#include "kvlib/core/linklist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

std::string Bytes(CMemoryStream& s) {
  // The length is passed because the data holds zero bytes, at which a C string would end.
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

TEST(LinkList, SavesTheDocumentedBytes) {
  TLinkList list;
  list.Add(TLinkEntry::ltLink, CStr("a"), CStr("b"));
  EXPECT_TRUE(list.Modified());
  CMemoryStream s;
  list.SaveToStream(s);
  EXPECT_FALSE(list.Modified());
  // Count 1 in four bytes, type 1, then length 1 and the letter for name and target: 4 + 1 + 5 + 5
  // = 15 bytes.
  EXPECT_EQ(Bytes(s), std::string("\x01\x00\x00\x00\x01\x01\x00\x00\x00\x61\x01\x00\x00\x00\x62", 15));
  s.Seek(0, soFromBeginning);
  TLinkList loaded;
  // This entry must be gone after the load, which replaces the entries and does not append.
  loaded.Add(0, CStr("old"), CStr(""));
  loaded.LoadFromStream(s);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_TRUE(TLinkList::IsEqual(loaded[0], list[0]));
  EXPECT_FALSE(loaded.Modified());
}

TEST(LinkList, BadStreamsRaiseAndKeepTheEntries) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string("\x01\x00\x00\x00\x02", 5), "TLinkList.LoadFromStream: 2 is not a valid linktype."},
      {std::string("\x01\x00\x00\x00\xFF", 5), "TLinkList.LoadFromStream: 255 is not a valid linktype."},
      {std::string("\xFF\xFF\xFF\xFF", 4), "TLinkList.LoadFromStream: -1 is not a valid count."},
  };
  // The first two streams end right after the type byte, so the type must be rejected before the
  // name is read; 255 also shows that the byte is taken as unsigned.
  for (const Case& c : cases) {
    TLinkList list;
    list.Add(0, CStr("keep.png"), CStr(""));
    CMemoryStream s;
    s.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
    s.Seek(0, soFromBeginning);
    try {
      list.LoadFromStream(s);
      FAIL() << c.message;
    } catch (const ELinkListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Name.ToString(), "keep.png");
  }
  // A truncated entry is the stream's own error.
  TLinkList list;
  CMemoryStream s;
  // Count 2, type 0 and a name length of 1, but no name: the data ends after 4 + 1 + 4 = 9 bytes.
  s.Write("\x02\x00\x00\x00\x00\x01\x00\x00\x00", 9);
  s.Seek(0, soFromBeginning);
  EXPECT_THROW(list.LoadFromStream(s), EStreamError);
  EXPECT_EQ(list.Count(), 0);
}

TEST(LinkList, AddMissingContainsAndSetters) {
  TLinkList a, b;
  a.Add(0, CStr("x"), CStr("1"));
  b.Add(0, CStr("x"), CStr("2"));
  b.Add(1, CStr("y"), CStr("3"));
  // Name x is already present, so its target stays 1 and only y is appended.
  a.AddMissing(b);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a[0].Target.ToString(), "1");
  EXPECT_TRUE(a.Contains(CStr("y")));
  EXPECT_FALSE(a.Contains(CStr("z")));
  a.SetModified(false);
  a.SetName(a[0], CStr("x"));
  EXPECT_FALSE(a.Modified());  // unchanged value
  a.SetTarget(a[0], CStr("9"));
  EXPECT_TRUE(a.Modified());
  const TLinkList copy(a);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_TRUE(TLinkList::IsEqual(copy[0], a[0]));
  EXPECT_EQ(copy.GetMemorySize(false), a.GetMemorySize(false));
  // base folder "" (1) + "x" "9" (2 + 2) + "y" "3" (2 + 2) + two entries.
  EXPECT_EQ(a.GetMemorySize(false), 1 + 8 + 2 * static_cast<int>(sizeof(TLinkEntry)));
}

class LinkListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders;
    // the removal below clears what an earlier run with the same id may have left.
    FRoot = std::filesystem::temp_directory_path() / ("kvlib_linklist_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(FRoot);
    std::filesystem::create_directories(FRoot / "chart");
    // Each temporary stream closes at the end of its statement, so the files are complete before a
    // test starts.
    for (const char* name : {"chart/tile.png", "chart/other.png", "outside.txt"}) std::ofstream(FRoot / name) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(FRoot); }
  bool Exists(const char* name) const { return std::filesystem::exists(FRoot / name); }
  std::filesystem::path FRoot;
};

std::vector<std::string> gDeleted;
void RecordDelete(const CStr&, const TLinkEntry& entry) { gDeleted.push_back(entry.Name.ToString()); }

TEST_F(LinkListFiles, ClearDeletesOnlyFilesInsideTheBaseFolder) {
  TLinkList list;
  list.SetBaseFolder(CStr((FRoot / "chart").string()));
  list.SetDeleteCallback(RecordDelete);
  // The global outlives a single test, so it is emptied before use.
  gDeleted.clear();
  list.Add(0, CStr("tile.png"), CStr(""));
  list.Add(1, CStr("other.png"), CStr("other.png"));  // a link: its file stays
  list.Add(0, CStr("..\\outside.txt"), CStr(""));      // refused: leaves the folder
  list.Add(0, CStr("../outside.txt"), CStr(""));
  // Its file does not exist, so the callback is not called and the name is missing from gDeleted,
  // yet the entry is removed without an error.
  list.Add(0, CStr("missing.png"), CStr(""));
  list.Clear(true);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(Exists("chart/tile.png"));
  EXPECT_TRUE(Exists("chart/other.png"));
  EXPECT_TRUE(Exists("outside.txt"));
  EXPECT_EQ(gDeleted, std::vector<std::string>{"tile.png"});
}

// Puts a folder with something in it where the entry's file was, so that
// unlinking it fails whatever the user's rights.
std::filesystem::path gBlockedFolder;
// The list calls this after it has found the file and before it unlinks it, the one moment at
// which the swap makes the deletion fail.
void BlockDelete(const CStr&, const TLinkEntry& entry) {
  const std::filesystem::path path = gBlockedFolder / entry.Name.ToString();
  std::filesystem::remove(path);
  std::filesystem::create_directories(path / "inside");
}

TEST_F(LinkListFiles, AFileThatCannotBeDeletedKeepsItsEntry) {
  gBlockedFolder = FRoot / "chart";
  TLinkList list;
  list.SetBaseFolder(CStr(gBlockedFolder.string()));
  list.Add(0, CStr("other.png"), CStr(""));
  list.Add(0, CStr("tile.png"), CStr(""));
  list.SetModified(false);
  list.SetDeleteCallback(BlockDelete);
  try {
    list.Delete(1, true);
    ADD_FAILURE() << "no error";
  } catch (const ELinkListError& e) {
    EXPECT_EQ(e.Message().rfind("TLinkList.Delete: Cannot delete file \"" + (gBlockedFolder / "tile.png").string() +
                                    "\". ",
                                0),
              0u)
        << e.Message();
  }
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1].Name, CStr("tile.png"));
  // The error came before Delete could set the flag.
  EXPECT_FALSE(list.Modified());
  // Clear starts at the back. tile.png is a folder by now and is not taken for an existing file,
  // so its entry goes quietly; other.png is then blocked in the same way and throws, which leaves
  // one entry.
  EXPECT_THROW(list.Clear(true), ELinkListError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].Name, CStr("other.png"));
}

TEST_F(LinkListFiles, DeleteWithoutTheFlagKeepsTheFile) {
  TLinkList list;
  // The folder ends in a slash here, so the path is joined without adding another.
  list.SetBaseFolder(CStr((FRoot / "chart").string() + "/"));
  TLinkEntry* tile = list.Add(0, CStr("tile.png"), CStr(""));
  list.Add(0, CStr("other.png"), CStr(""));
  list.Remove(tile, false);
  EXPECT_TRUE(Exists("chart/tile.png"));
  // After the removal of tile.png the entry for other.png has moved to index 0.
  list.Delete(0, true);
  EXPECT_FALSE(Exists("chart/other.png"));
  list.Delete(5, true);  // outside the list: nothing
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kvlib
