/*
 * Tests the catalogues with small text files in place of real object files. The fixture installs a
 * fake header reader and a recording log before each test and removes them afterwards, because
 * both are process-wide. Each test writes its files first and then constructs the catalogue, which
 * does all its reading in the constructor. The checks cover which file wins for a GUID, how a
 * description is chosen and that a failing file costs only its own entry.
 */
#include "foundation/installed_content.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <new>

#include "foundation/registry_settings.h"
#include "platform/core/streams.h"

namespace {

// A stand-in header format: "<d1>|<version>|<desc slot 0>|...|<desc slot 7>";
// anything else is a broken header.
// "ALLOC" stands for a header too large to hold; a number field that is no
// number fails in the standard library's conversion.
void FakeHeaderReader(TStream& Stream, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  std::string text(static_cast<size_t>(Stream.Size()), '\0');
  if (!text.empty()) Stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (text == "ALLOC") throw std::bad_alloc();
  std::vector<std::string> parts;
  size_t start = 0;
  // Cuts at each bar and leaves the last piece for the line after the loop, so nine bars give ten
  // parts.
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(text.substr(start, bar - start));
  parts.push_back(text.substr(start));
  if (parts.size() != 10) throw EStreamError("RTTIReadHeader: Unknown file type.");
  GUID = TGUID{static_cast<uint32_t>(std::stoul(parts[0])), 0, 0, {}};
  Version = static_cast<uint32_t>(std::stoul(parts[1]));
  for (int i = 0; i < 8; ++i) Desc.Texts[static_cast<size_t>(i)] = parts[static_cast<size_t>(i) + 2];
}

std::string Header(uint32_t id, uint32_t version, const std::string& english, const std::string& dutch = "",
                   const std::string& swedish = "") {
  // Six bars follow the Dutch text, leaving slots 2 to 6 empty and putting the Swedish text in
  // slot 7.
  return std::to_string(id) + "|" + std::to_string(version) + "|" + english + "|" + dutch + "||||||" + swedish;
}

// A catalogue of registered sceneries filled by hand.
class TTestSceneryReg : public TObjectReg {
 public:
  std::string GetFileName() override { return "scenery.scn"; }
  std::string GetRegistryKey() override { return "Sceneries"; }
  bool ReadObjectFile(const std::string&, TGUID&, uint32_t&, TDateTime&, std::string&) override { return false; }
};
// A global because the factory is a plain function pointer and cannot capture a test's variables.
std::string gRegisteredFolder;
std::unique_ptr<TObjectReg> MakeTestSceneryReg() {
  auto reg = std::make_unique<TTestSceneryReg>();
  // Shares GUID 1 with the file in the scenery test but has another version, description and
  // folder, so a wrong winner would be visible.
  reg->AddObject(TGUID{1, 0, 0, {}}, 7, 100.0, "Registered copy", "/elsewhere/One", 0);
  reg->AddObject(TGUID{9, 0, 0, {}}, 3, 200.0, "Lake", gRegisteredFolder, 0);
  return reg;
}

std::vector<std::string> gLog;
void RecordLog(const std::string& line) { gLog.push_back(line); }

class InstalledContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetObjectHeaderReader(&FakeHeaderReader);
    SetInstalledContentLog(&RecordLog);
    gLog.clear();
    static int n = 0;
    // The counter gives each test of a run its own folder, so files of one test do not show up in
    // the next.
    Folder = GetTempDirectory() + "content" + std::to_string(++n) + "/";
    ForceDirectoryPath(Folder + "sub");
  }
  void TearDown() override {
    SetObjectHeaderReader(nullptr);
    SetSceneryRegFactory(nullptr);
    // Null brings back the default log, so no later catalogue writes to the recorder.
    SetInstalledContentLog(nullptr);
    SetLanguage(lngEnglish);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a catalogue opens it.
  void Write(const std::string& name, const std::string& data) { std::ofstream(Folder + name) << data; }
  std::string Folder;
};

TEST_F(InstalledContentTest, EmptyFolderGivesNoEntries) {
  TInstalledBoats boats(Folder);
  EXPECT_EQ(boats.GetCount(), 0);
  // Starts at 5 to show that a failed search really sets the index to -1.
  int32_t index = 5;
  EXPECT_FALSE(boats.IndexOfGUID(TGUID{1, 0, 0, {}}, index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(boats.Items, nullptr);
  EXPECT_THROW(boats.GetItem(0), EListError);
}

TEST_F(InstalledContentTest, BoatsBelowTheFolderLaterFileWinsBrokenOnesSkipped) {
  Write("a.shp", Header(1, 0x01000000, "Sloop"));
  Write("sub/b.SHP", Header(1, 0x02000000, "Sloop v2"));
  // Only the Swedish text is filled, so the description has to come from the last slot of the
  // fallback.
  Write("c.shp", Header(2, 5, "", "", "Segelbat"));
  Write("broken.shp", "not an object file");
  // A valid header under another extension: only the mask keeps it out. The upper-case ".SHP"
  // above must match all the same.
  Write("ignored.txt", Header(3, 1, "Text"));
  TInstalledBoats boats(Folder);
  ASSERT_EQ(boats.GetCount(), 2);
  int32_t index;
  ASSERT_TRUE(boats.IndexOfGUID(TGUID{1, 0, 0, {}}, index));
  // Files are listed by name, subfolders after the folder's own files, and
  // walked from the last: sub/b.SHP is met first and wins.
  EXPECT_EQ(boats.GetItem(index)->FileName, Folder + "sub/b.SHP");
  EXPECT_EQ(boats.GetItem(index)->Version, 0x02000000u);
  EXPECT_EQ(boats.GetItem(index)->Description, "Sloop v2");
  EXPECT_GT(boats.GetItem(index)->Date, 36526.0);  // after the year 2000
  ASSERT_TRUE(boats.IndexOfGUID(TGUID{2, 0, 0, {}}, index));
  EXPECT_EQ(boats.GetItem(index)->Description, "Segelbat");
  ASSERT_EQ(boats.Skipped().size(), 1u);
  EXPECT_EQ(boats.Skipped()[0], Folder + "broken.shp: RTTIReadHeader: Unknown file type.");
  // The log and the list must agree line by line, order included.
  EXPECT_EQ(gLog, boats.Skipped());
}

TEST_F(InstalledContentTest, DescriptionChoice) {
  struct Case {
    TLanguage Language;
    std::string English, Dutch, Swedish;
    std::string Expected;
  } cases[] = {
      {lngDutch, "Boat", "Boot", "Bat", "Boot"},
      {lngSwedish, "Boat", "Boot", "", "Boat"},
      {lngSwedish, "", "Boot", "", "Boot"},
      {lngGerman, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SetLanguages(AllLanguages);
    SetLanguage(c.Language);
    TLangText d;
    d.Texts[0] = c.English;
    d.Texts[1] = c.Dutch;
    d.Texts[7] = c.Swedish;
    EXPECT_EQ(ChooseDescription(d), c.Expected);
  }
}

TEST_F(InstalledContentTest, RegisteredSceneriesAddOnlyUnknownGUIDs) {
  Write("scenery.scn", Header(1, 4, "Harbour"));
  gRegisteredFolder = "/srv/lake";
  SetSceneryRegFactory(&MakeTestSceneryReg);
  TInstalledSceneries sceneries(Folder);
  // One file and two registrations give two entries, since the registration with GUID 1 is already
  // known from the file. The file comes first because files are added before registrations.
  ASSERT_EQ(sceneries.GetCount(), 2);
  EXPECT_EQ(sceneries.GetItem(0)->FileName, Folder + "scenery.scn");
  EXPECT_EQ(sceneries.GetItem(0)->Description, "Harbour");
  // The registered folder has no closing separator; one is added before the file name.
  EXPECT_EQ(sceneries.GetItem(1)->FileName, "/srv/lake/scenery.scn");
  EXPECT_EQ(sceneries.GetItem(1)->Description, "Lake");
  EXPECT_EQ(sceneries.GetItem(1)->Version, 3u);
  EXPECT_EQ(sceneries.GetItem(1)->Date, 200.0);
}

TEST_F(InstalledContentTest, WithoutAHeaderReaderEveryFileIsSkipped) {
  // Undoes the fixture's reader, so even a well-formed header cannot be read.
  SetObjectHeaderReader(nullptr);
  Write("a.shp", Header(1, 1, "Sloop"));
  TInstalledBoats boats(Folder);
  EXPECT_EQ(boats.GetCount(), 0);
  EXPECT_EQ(boats.Skipped().size(), 1u);
}

TEST_F(InstalledContentTest, AnyFailureOfOneEntrySkipsOnlyThatEntry) {
  // Good files stand on both sides of the bad ones, so the loop has to carry on after each failure
  // to reach a.shp, which comes last.
  Write("a.shp", Header(1, 1, "Sloop"));
  Write("b.shp", "ALLOC");
  Write("c.shp", "x|1|||||||||");
  Write("d.shp", Header(2, 1, "Ketch"));
  TInstalledBoats boats(Folder);
  EXPECT_EQ(boats.GetCount(), 2);
  ASSERT_EQ(boats.Skipped().size(), 2u);
  // Files are walked from d to a, so c.shp is reported before b.shp. Only the start of its line is
  // compared, leaving the wording of the error open.
  EXPECT_EQ(boats.Skipped()[0].rfind(Folder + "c.shp: ", 0), 0u) << boats.Skipped()[0];
  EXPECT_EQ(boats.Skipped()[1], Folder + "b.shp: Out of memory");
  EXPECT_EQ(gLog, boats.Skipped());
}

}  // namespace
