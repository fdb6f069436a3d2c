// File types registered into a private data folder, twice, next to
// another program's entries.
#include "installtools/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace installtools;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The value of key in a desktop entry, or "" when absent.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream in(entry);
  // The key must start the line and be followed by "=": asking for Exec passes over a "TryExec="
  // line, as rfind with position 0 tests the line's start alone.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  // A marker, so that a missing key stays distinct from a key with nothing after its "=".
  return "(absent)";
}

// Collects paths relative to root, subfolders included. The sorted set makes comparisons
// independent of the order in which a directory lists its entries.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
  return names;
}

// Gives each test a private data folder already holding another program's handler and MIME
// package, so a test can check both what was added and what was left alone.
class FileTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; the removal after it
    // clears what an interrupted run with the same id left.
    Data = fs::path(::testing::TempDir()) / ("kv_filetypes_" + std::to_string(::getpid()));
    fs::remove_all(Data);
    WriteAll(Data / "applications" / "vrmlview.desktop", kForeignHandler);
    WriteAll(Data / "mime" / "packages" / "vrmlview.xml", kForeignPackage);
  }
  void TearDown() override { fs::remove_all(Data); }

  static constexpr const char* kForeignHandler =
      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=vrmlview %f\nMimeType=model/vrml;\n";
  // Declares a type of its own with a *.vsc pattern, so a rebuilt MIME cache can be checked for a
  // package the library did not write.
  static constexpr const char* kForeignPackage =
      "<?xml version=\"1.0\"?>\n<mime-info "
      "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "<mime-type type=\"application/x-viewer-scene\"><glob pattern=\"*.vsc\"/></mime-type>\n"
      "</mime-info>\n";
  fs::path Data;
};

TEST_F(FileTypes, ObjectEditorTwiceLeavesOneSetAndForeignEntries) {
  RegisterObjectEditorTypes("/opt/Korvaal Tools", Data.string());
  const auto first = FilesUnder(Data / "mime" / "packages");
  const std::string entry = ReadAll(Data / "applications" / "korvaal-shapewright.desktop");
  RegisterObjectEditorTypes("/opt/Korvaal Tools", Data.string());
  EXPECT_EQ(FilesUnder(Data / "mime" / "packages"), first);
  EXPECT_EQ(first, (std::set<std::string>{"korvaal-buo.xml", "korvaal-k3d.xml", "vrmlview.xml"}));
  EXPECT_EQ(FilesUnder(Data / "applications"),
            (std::set<std::string>{"korvaal-shapewright.desktop", "vrmlview.desktop"}));
  EXPECT_EQ(ReadAll(Data / "applications" / "korvaal-shapewright.desktop"), entry);
  EXPECT_EQ(ReadAll(Data / "applications" / "vrmlview.desktop"), kForeignHandler);
  EXPECT_EQ(ReadAll(Data / "mime" / "packages" / "vrmlview.xml"), kForeignPackage);

  // model/vrml is listed as a type the editor opens, though neither korvaal package may define it;
  // the *.wrl check on the cache below holds the other half of that rule.
  EXPECT_EQ(EntryValue(entry, "MimeType"), "application/x-korvaal-buo;application/x-korvaal-k3d;model/vrml;");
  // Exec is a command line, so the path with its space is quoted and %f stands for the file to
  // open; TryExec and Icon hold the bare path.
  EXPECT_EQ(EntryValue(entry, "Exec"), "\"/opt/Korvaal Tools/Shapewright.exe\" %f");
  EXPECT_EQ(EntryValue(entry, "TryExec"), "/opt/Korvaal Tools/Shapewright.exe");
  EXPECT_EQ(EntryValue(entry, "Icon"), "/opt/Korvaal Tools/Shapewright.exe");

  const std::string buo = ReadAll(Data / "mime" / "packages" / "korvaal-buo.xml");
  EXPECT_NE(buo.find("type=\"application/x-korvaal-buo\""), std::string::npos) << buo;
  EXPECT_NE(buo.find("<comment>Korvaal Buoy</comment>"), std::string::npos);
  EXPECT_NE(buo.find("<glob pattern=\"*.buo\"/>"), std::string::npos);
  // The MIME cache was rebuilt and knows our types and the foreign one.
  if (fs::exists("/usr/bin/update-mime-database")) {
    // Lines of globs2 read weight:type:pattern, so the searches leave the weight out and match
    // from the type on.
    const std::string globs = ReadAll(Data / "mime" / "globs2");
    EXPECT_NE(globs.find("application/x-korvaal-buo:*.buo"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-viewer-scene:*.vsc"), std::string::npos) << globs;
    EXPECT_EQ(globs.find("*.wrl"), std::string::npos) << globs;  // not ours to define
  }
}

TEST_F(FileTypes, SceneryToolsAndTheIconOnlyType) {
  RegisterSceneryToolTypes("/srv/kit", Data.string());
  EXPECT_TRUE(fs::exists(Data / "mime" / "packages" / "korvaal-ksp.xml"));
  const std::string scenery = ReadAll(Data / "applications" / "korvaal-scenery.desktop");
  EXPECT_EQ(EntryValue(scenery, "MimeType"), "application/x-korvaal-scenery;");
  EXPECT_EQ(EntryValue(scenery, "Exec"), "\"/srv/kit/Scapeloom/Scenery.exe\" %f");
  const std::string dem = ReadAll(Data / "applications" / "korvaal-dem.desktop");
  EXPECT_EQ(EntryValue(dem, "MimeType"), "application/x-korvaal-ktd;");
  EXPECT_EQ(EntryValue(dem, "Comment"), "Open with Heightsmith");
}

TEST_F(FileTypes, PlantedLinksAreNeverWrittenThrough) {
  // Another user's link at the old temporary name, at a final name, and
  // in place of a folder of the chain: the file they name stays as it was.
  const fs::path outside = Data.string() + "_outside";
  // This folder lies beside Data, not in it, so TearDown does not remove it; the test clears it at
  // both ends itself.
  fs::remove_all(outside);
  fs::create_directories(outside);
  WriteAll(outside / "victim", "precious");
  const fs::path packages = Data / "mime" / "packages";
  fs::create_symlink(outside / "victim", packages / "korvaal-buo.xml.new");
  fs::create_symlink(outside / "victim", packages / "korvaal-k3d.xml");
  RegisterObjectEditorTypes("/opt/kit", Data.string());
  EXPECT_EQ(ReadAll(outside / "victim"), "precious");
  // The planted link has given way to a regular file, which is why the pattern is found there
  // while the victim kept its text.
  EXPECT_FALSE(fs::is_symlink(packages / "korvaal-k3d.xml"));
  EXPECT_NE(ReadAll(packages / "korvaal-k3d.xml").find("*.k3d"), std::string::npos);
  EXPECT_NE(ReadAll(packages / "korvaal-buo.xml").find("*.buo"), std::string::npos);

  // A link in the folder chain is refused before anything goes through it.
  fs::remove_all(Data / "applications");
  fs::create_symlink(outside, Data / "applications");
  EXPECT_THROW(RegisterSceneryToolTypes("/opt/kit", Data.string()), EFileTypeError);
  fs::remove(Data / "applications");
  // The applications link is gone and mime now holds nothing but a linked packages folder, so the
  // second refusal is about that link.
  fs::remove_all(Data / "mime");
  fs::create_directories(Data / "mime");
  fs::create_symlink(outside, Data / "mime" / "packages");
  EXPECT_THROW(RegisterSceneryToolTypes("/opt/kit", Data.string()), EFileTypeError);
  EXPECT_EQ(FilesUnder(outside), std::set<std::string>{"victim"});
  EXPECT_EQ(ReadAll(outside / "victim"), "precious");
  fs::remove_all(outside);
}

TEST_F(FileTypes, ABadMainDirChangesNothingOnDisk) {
  const auto before = FilesUnder(Data);
  // A control character in the folder, here a line feed and then a tab, is refused before a first
  // file is added: the names on disk are still those taken at the start.
  EXPECT_THROW(RegisterObjectEditorTypes("/opt/new\nline", Data.string()), EFileTypeError);
  EXPECT_THROW(RegisterSceneryToolTypes("/opt/tab\there", Data.string()), EFileTypeError);
  EXPECT_EQ(FilesUnder(Data), before);
}

TEST_F(FileTypes, EmptyMainDirStillRegisters) {
  RegisterObjectEditorTypes("", Data.string());
  const std::string entry = ReadAll(Data / "applications" / "korvaal-shapewright.desktop");
  EXPECT_EQ(EntryValue(entry, "TryExec"), "/Shapewright.exe");
}

// Two layers of escaping apply. Inside the quotes a double quote, backtick, dollar sign or
// backslash gets a backslash, and the entry file's own string rule then doubles each backslash. So
// a quote comes out with two backslashes before it, and a single backslash ends as four. A percent
// sign is doubled because %f and its like are field codes, while ' ; & | < > need nothing inside
// the quotes.
TEST(DesktopExec, QuotedByTheDesktopEntryRules) {
  struct Case {
    const char* Path;
    const char* Exec;  // as it stands in the file
  } cases[] = {
      {"/opt/a b/S.exe", R"("/opt/a b/S.exe" %f)"},
      {"/opt/x\"y/S", R"("/opt/x\\"y/S" %f)"},
      {"/opt/$HOME/S", R"("/opt/\\$HOME/S" %f)"},
      {"/opt/`id`/S", R"("/opt/\\`id\\`/S" %f)"},
      {"/opt/50%/S", R"("/opt/50%%/S" %f)"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash" %f)"},
      {"/opt/it's;&|<>/S", R"("/opt/it's;&|<>/S" %f)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecLine(c.Path, ""), c.Exec) << c.Path;
  EXPECT_THROW(DesktopExecLine("/opt/new\nline", ""), EFileTypeError);
}

TEST(FileTypeValidation, FirstMissingFieldIsNamed) {
  // Builds a type that passes Validate, so an error in a case comes from what that case spoils.
  auto valid = [] {
    TFileType t;
    t.Key = "Korvaal.BUO";
    t.Extension = ".buo";
    t.Description = "Korvaal Buoy";
    t.IconApp = "/opt/S.exe";
    t.AddAction("open", "/opt/S.exe", "", "Open");
    return t;
  };
  struct Case {
    void (*Spoil)(TFileType&);
    const char* Message;
  } cases[] = {
      {[](TFileType& t) { t.Description.clear(); t.Key.clear(); }, "TFileType.Description: Value not set"},
      {[](TFileType& t) { t.Extension.clear(); }, "TFileType.Extension: Value not set"},
      {[](TFileType& t) { t.IconApp.clear(); }, "TFileType.IconApp: Value not set"},
      {[](TFileType& t) { t.Key.clear(); }, "TFileType.Key: Value not set"},
      {[](TFileType& t) { t.AddAction("", "/x", "", ""); }, "TFileType.ActionList[1].Action: Value not set"},
      {[](TFileType& t) { t.ActionList[0].Application.clear(); },
       "TFileType.ActionList[0].Application: Value not set"},
  };
  for (const Case& c : cases) {
    // A fresh copy keeps one case's damage out of the next. The first case clears Description and
    // Key together and expects Description, which fixes the order of those checks; the added
    // action without a name is reported as index 1 because valid() already holds one at index 0.
    TFileType t = valid();
    c.Spoil(t);
    try {
      t.Validate();
      ADD_FAILURE() << c.Message;
    } catch (const EFileTypeError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  EXPECT_NO_THROW(valid().Validate());
}

}  // namespace
