// The scenery selection window on a bare overlay desktop over a copy of
// the delivered test bay: the list, the GUID it hands back, and where its
// preview comes from (a picture beside the scenery file, else the
// scenery's thumbnail, kept in the user's cache folder).
#include "simulator/d2d_frm_scenery_select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "environment/scenery.h"
#include "foundation/installed_content.h"
#include "foundation/text_conversions.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_msg_box.h"
#include "simulator/core_registrations.h"
#include "simulator/gui_skin.h"

namespace fs = std::filesystem;

namespace {

// The GUID of the test bay with its braces, which is also how the names of its cached previews
// begin.
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";

// Binary mode keeps the bytes as they are, so that pictures can be compared. A file that cannot be
// opened gives an empty string.
std::string Read(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream is closed at the end of the statement, so the file is complete before a
// test sets its time or reads it.
void Write(const fs::path& File, const std::string& Text) { std::ofstream(File, std::ios::binary) << Text; }

// Gives each test its own copy of the scenery and its own cache folder, so tests can damage both.
// Open and Close take a window through its life, and the outcome is recorded as it closes.
class ScenerySelectWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running side by side apart. A folder left by an
    // earlier run with the same number is removed first.
    Root = fs::temp_directory_path() / ("kv_scenery_select_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "sceneries");
    fs::copy(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay", Root / "sceneries/Testbay",
             fs::copy_options::recursive);
    Scenery = Root / "sceneries/Testbay/scenery.scn";
    // Only named here, not created; one test puts a plain file in its place. The variable below
    // makes it the user's cache folder for the code under test.
    Cache = Root / "cache";
    ::setenv("XDG_CACHE_HOME", Cache.c_str(), 1);
    RegisterSimulatorCoreClasses();
    ASSERT_TRUE(TryStrToGUID(kTestbayGUID, Testbay));
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.02f;
    Desk.StartSimulationTree(Frame);
  }
  void TearDown() override {
    Sceneries.reset();
    fs::remove_all(Root);
  }
  // Reads the catalogue anew, so changes made to the scenery files since the last window are seen.
  // An earlier window has to be closed first, because its Entries point into the catalogue
  // replaced here.
  TD2DFormScenerySelect* Open(const TGUID& Current) {
    Sceneries = std::make_unique<TInstalledSceneries>((Root / "sceneries").string() + "/");
    auto* f = new TD2DFormScenerySelect(nullptr, nullptr, nullptr, Current, *Sceneries, Skin);
    f->SetParent(&Desk);
    // The constructor made its preview before the window had a desktop, so a failure is still
    // waiting to be shown.
    f->ReportPreviewError();
    // Result and GUID are copied at this moment because the window frees itself after closing and
    // cannot be asked later.
    f->OnClose = [this](TD2DControl* Sender) {
      auto* form = static_cast<TD2DFormScenerySelect*>(Sender);
      Results.push_back(form->ModalResult());
      Chosen.push_back(form->GetSelectedGUID());
    };
    return f;
  }
  // The simulation pass completes the close and frees the window, so f must not be used
  // afterwards.
  void Close(TD2DFormScenerySelect* f) {
    f->CancelClick(nullptr, 0);
    Desk.SimulateTree(Frame);
  }
  // The previews in the cache (reading a scenery caches its height maps
  // there too).
  std::vector<fs::path> CacheFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // A cache folder that does not exist gives an empty list through ec. Searching backwards from
    // position 0 can match only at the start, so the test below is for names beginning with the
    // GUID's brace.
    for (const fs::directory_entry& e : fs::directory_iterator(Cache, ec))
      if (e.path().filename().string().rfind("{", 0) == 0) files.push_back(e.path());
    return files;
  }
  // Returns the last visible message box in the desktop's order of children, or null when none is
  // open.
  TD2DMsgBox* Box() {
    for (int32_t i = Desk.ChildCount() - 1; i >= 0; --i)
      if (auto* box = dynamic_cast<TD2DMsgBox*>(Desk.GetChild(i)); box && box->Visible()) return box;
    return nullptr;
  }

  fs::path Root, Scenery, Cache;
  TGUID Testbay{};
  // Owned by the fixture because the windows only borrow its entries.
  std::unique_ptr<TInstalledSceneries> Sceneries;
  // Members are destroyed in reverse order, so the desktop and its windows go before the skin and
  // the borders.
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TSimInfo Frame{};
  // Results and Chosen grow together, one entry for each window from Open that closes.
  std::vector<int32_t> Results;
  std::vector<TGUID> Chosen;
};

TEST_F(ScenerySelectWindow, ListsNoSceneryFirstAndHandsBackTheGUIDChosen) {
  auto* f = Open(Testbay);
  EXPECT_EQ(f->Caption, "Select Scenery");
  EXPECT_EQ(f->SceneryLabel->Caption, "Scenery");
  EXPECT_EQ(f->SceneryCombo->Items, (std::vector<std::string>{"No scenery", "Test bay"}));
  EXPECT_EQ(f->SceneryCombo->ItemIndex(), 1);
  EXPECT_TRUE(f->GetSelectedGUID() == Testbay);
  // Setting the index runs the combo box's handler, so ShowPreview has updated PictureFile by the
  // next line.
  f->SceneryCombo->SetItemIndex(0);
  EXPECT_TRUE(f->PictureFile.empty()) << "No scenery shows no picture";
  f->OkClick(nullptr, 0);
  Desk.SimulateTree(Frame);
  ASSERT_EQ(Results, std::vector<int32_t>{1});
  EXPECT_TRUE(Chosen[0] == TGUID{}) << "No scenery gives the null GUID";

  // A GUID that is not installed selects nothing, and nothing is chosen.
  f = Open(TGUID{1, 2, 3, {4}});
  EXPECT_EQ(f->SceneryCombo->ItemIndex(), -1);
  // The GUID alone does not tell this case from "No scenery"; only the item index of -1 does.
  EXPECT_TRUE(f->GetSelectedGUID() == TGUID{});
  EXPECT_TRUE(f->PictureFile.empty());
  Close(f);
}

TEST_F(ScenerySelectWindow, APictureBesideTheSceneryFileIsShownAndNothingIsCached) {
  // Letter case aside: "scenery.DDS" beside "scenery.scn".
  Write(Root / "sceneries/Testbay/scenery.DDS", "DDS picture");
  auto* f = Open(Testbay);
  EXPECT_EQ(fs::path(f->PictureFile), Root / "sceneries/Testbay/scenery.DDS");
  EXPECT_TRUE(CacheFiles().empty());
  Close(f);
}

TEST_F(ScenerySelectWindow, TheThumbnailIsCachedOnceAndAgainAfterTheSceneryChanges) {
  // The reference bytes, loaded without the window; the cached file must equal them.
  const std::vector<uint8_t> thumbnail = LoadSceneryThumbnail(Scenery.parent_path().string());
  ASSERT_FALSE(thumbnail.empty());
  auto* f = Open(Testbay);
  ASSERT_EQ(CacheFiles().size(), 1u);
  const fs::path cached = CacheFiles()[0];
  EXPECT_EQ(f->PictureFile, cached.string());
  EXPECT_EQ(cached.filename().string().rfind(std::string(kTestbayGUID) + "-", 0), 0u) << cached;
  EXPECT_EQ(cached.extension(), ".bmp");
  EXPECT_EQ(Read(cached), std::string(thumbnail.begin(), thumbnail.end()));
  Close(f);

  // The second showing takes the cache: the scenery file, whose body is
  // broken now but whose time is kept, is not read.
  const std::string original = Read(Scenery);
  const fs::file_time_type time = fs::last_write_time(Scenery);
  // The text before the object stays whole, because Open reads the catalogue again and must still
  // find the test bay. Loading the thumbnail would now fail and open a message box, so the absence
  // of a box shows that the cache was used.
  Write(Scenery, original.substr(0, original.find("object Scenery1")) + "object Scenery1: TScenery\n  Broken");
  // Writing gave the file a new time; the old one has to return, or the cached picture's name
  // would no longer match.
  fs::last_write_time(Scenery, time);
  f = Open(Testbay);
  EXPECT_EQ(Box(), nullptr) << "the scenery file was read";
  EXPECT_EQ(f->PictureFile, cached.string());
  Close(f);

  // A newer scenery file gets a picture of its own.
  Write(Scenery, original);
  // The cached name resolves whole seconds, so a step of less than one second could give the same
  // name and the old picture.
  fs::last_write_time(Scenery, time + std::chrono::seconds(5));
  f = Open(Testbay);
  ASSERT_EQ(CacheFiles().size(), 2u);
  EXPECT_NE(f->PictureFile, cached.string());
  EXPECT_TRUE(fs::exists(f->PictureFile));
  Close(f);
}

TEST_F(ScenerySelectWindow, ASceneryWithoutThumbnailShowsNothingAndWritesNothing) {
  std::string text = Read(Scenery);
  const size_t from = text.find("  Thumbnail.Data = {");
  ASSERT_NE(from, std::string::npos);
  const size_t to = text.find('}', from);
  ASSERT_NE(to, std::string::npos);
  // Erases from the property's indent through the line break after its closing brace, leaving the
  // neighbouring lines whole. With from at 100 and the break at 180, 180 + 1 - 100 = 81 characters
  // go.
  text.erase(from, text.find('\n', to) + 1 - from);
  Write(Scenery, text);
  auto* f = Open(Testbay);
  EXPECT_EQ(Box(), nullptr);
  EXPECT_TRUE(f->PictureFile.empty());
  EXPECT_TRUE(CacheFiles().empty());
  Close(f);
}

TEST_F(ScenerySelectWindow, AnUnreadableSceneryOrCacheIsReportedAndTheWindowStays) {
  // The catalogue read the header; the body breaks off afterwards.
  auto* f = [&] {
    // Open is not used, because it would read the catalogue from the file after it was cut.
    Sceneries = std::make_unique<TInstalledSceneries>((Root / "sceneries").string() + "/");
    std::string text = Read(Scenery);
    Write(Scenery, text.substr(0, text.find("  Thumbnail.Data")));
    // Starting on "No scenery" lets the constructor succeed, so the failure comes from the
    // selection made below, when the window can report it at once.
    auto* w = new TD2DFormScenerySelect(nullptr, nullptr, nullptr, TGUID{}, *Sceneries, Skin);
    w->SetParent(&Desk);
    return w;
  }();
  f->SceneryCombo->SetItemIndex(1);
  ASSERT_NE(Box(), nullptr);
  EXPECT_FALSE(Box()->TextLabel()->Caption.empty());
  EXPECT_TRUE(f->PictureFile.empty());
  EXPECT_TRUE(CacheFiles().empty());
  // This box has to go first, or Box() could find it again in the second half of the test.
  Box()->Close(1);
  Desk.SimulateTree(Frame);
  EXPECT_NE(Desk.FindControl(f->Handle()), nullptr);

  // A file where the cache folder should be.
  fs::copy(fs::path(KV_SOURCE_DIR) / "content/sceneries/Testbay/scenery.scn", Scenery,
           fs::copy_options::overwrite_existing);
  Write(Cache, "not a folder");
  // Leaving item 1 and coming back makes the choice a real change, which runs ShowPreview again.
  f->SceneryCombo->SetItemIndex(0);
  f->SceneryCombo->SetItemIndex(1);
  ASSERT_NE(Box(), nullptr);
  EXPECT_NE(Box()->TextLabel()->Caption.find("cache"), std::string::npos) << Box()->TextLabel()->Caption;
  EXPECT_TRUE(f->PictureFile.empty());
}

}  // namespace
