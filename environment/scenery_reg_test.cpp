/*
 * Checks scenery identification twice: directly through ReadObjectFile, and through the installed
 * list that uses the factory. Both tests work on a temporary folder holding one good scenery,
 * copied from the content tree, and one broken one. The log, factory and language are
 * process-wide, so TearDown puts them back for the next test.
 */
#include "environment/scenery_reg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine3d/formats/object_files.h"
#include "foundation/installed_content.h"
#include "foundation/lang.h"
#include "foundation/text_conversions.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gSkipped;
void RecordSkipped(const std::string& Line) { gSkipped.push_back(Line); }

class SceneryRegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectFileFormats();
    // The process id keeps test processes running at the same time out of each other's folder.
    Root = fs::temp_directory_path() / ("scenery_reg_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "Broken");
    fs::copy(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay", Root / "Testbay", fs::copy_options::recursive);
    // The header stops after a GUID that is not one and never closes its object, so opening
    // succeeds and parsing fails.
    std::ofstream(Root / "Broken/scenery.scn") << "KORVAAL RTTIFile001A\r\nobject TRTTIFileHeader\r\n  GUIDStr = 'no'";
    gSkipped.clear();
    SetInstalledContentLog(&RecordSkipped);
  }
  void TearDown() override {
    SetInstalledContentLog(nullptr);
    SetSceneryRegFactory(nullptr);
    SetLanguage(lngEnglish);
    fs::remove_all(Root);
  }
  fs::path Root;
};

TEST_F(SceneryRegTest, ReadsTheIdentityOfASceneryFolder) {
  TSceneryReg reg(false);
  EXPECT_EQ(reg.GetFileName(), "scenery.scn");
  EXPECT_EQ(reg.GetRegistryKey(), "Sceneries");
  TGUID guid{};
  uint32_t version = 0;
  TDateTime date = 0;
  std::string description = "stale";
  // The folder is accepted with and without its trailing delimiter.
  for (const std::string folder : {(Root / "Testbay").string(), (Root / "Testbay").string() + "/"}) {
    ASSERT_TRUE(reg.ReadObjectFile(folder, guid, version, date, description)) << folder;
    EXPECT_EQ(GUIDToStr(guid), "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}");
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(description, "Test bay");
    EXPECT_GT(date, 40000.0);  // a date of this century
  }
  // The same catalogue object now answers in Dutch, because the description is chosen at each
  // read.
  SetLanguage(lngDutch);
  ASSERT_TRUE(reg.ReadObjectFile((Root / "Testbay").string(), guid, version, date, description));
  EXPECT_EQ(description, "Testbaai");
  // Broken fails in the header, Missing already at opening the file; both must replace the stale
  // text with an empty one.
  for (const fs::path folder : {Root / "Broken", Root / "Missing"}) {
    description = "stale";
    EXPECT_FALSE(reg.ReadObjectFile(folder.string(), guid, version, date, description)) << folder;
    EXPECT_EQ(description, "");
  }
}

TEST_F(SceneryRegTest, TheCatalogueListsTheFixtureAndSkipsABrokenEntry) {
  InstallSceneryRegistrations();
  TInstalledSceneries sceneries(Root.string());
  // Of the two folders under Root, Testbay is listed and Broken ends up in Skipped.
  ASSERT_EQ(sceneries.GetCount(), 1);
  EXPECT_EQ(sceneries.GetItem(0)->Description, "Test bay");
  EXPECT_NE(sceneries.GetItem(0)->FileName.find("Testbay"), std::string::npos);
  ASSERT_EQ(sceneries.Skipped().size(), 1u);
  EXPECT_NE(sceneries.Skipped()[0].find("Broken"), std::string::npos);
}

}  // namespace
