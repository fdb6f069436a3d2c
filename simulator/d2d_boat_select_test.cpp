// The boat select window over the installed Skiff and Kittiwake on a bare
// overlay desktop: the boats in reverse catalogue order, the styles of the
// selected boat's folder, its picture and its details.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/format_settings.h"
#include "foundation/ini_file.h"
#include "foundation/installed_content.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/units_glue.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"
#include "platform/core/testing/test_folders.h"
#include "boat/boats.h"
#include "simulator/boat_sim.h"
#include "simulator/core_registrations.h"
#include "simulator/d2d_frm_boat_select.h"
#include "simulator/gui_skin.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";

class BoatSelectWindow : public testing::Test {
 protected:
  void SetUp() override {
    KvUnitsInitialize();
    Root = fs::temp_directory_path() / ("kv_boat_select_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    SetMainRegistryKeys("Boat select window test", "1.0");
    fs::create_directories(Root / "program/boats");
    for (const char* boat : {"Skiff", "Kittiwake"})
      fs::copy(fs::path(KV_SOURCE_DIR) / "content/boats" / boat, Root / "program/boats" / boat,
               fs::copy_options::recursive);
    Skiff = Root / "program/boats/Skiff";
    // Each test lays out the Skiff's styles and pictures itself.
    fs::remove_all(Skiff / "styles");
    fs::remove(Skiff / "3DObjects/default.vst");
    fs::remove(Skiff / "Skiff.bmp");
    RegisterSimulatorCoreClasses();
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.02f;
    Desk.StartSimulationTree(Frame);
    ASSERT_TRUE(TryStrToGUID(kSkiffGUID, SkiffGUID));
  }
  void TearDown() override {
    Sim.reset();
    fs::remove_all(Root);
  }
  // The controller is made after the test has laid out the boat folders.
  TD2DFormBoatSelect* Open(const TGUID& Boat, const std::string& StyleName) {
    if (!Sim) {
      TBoatSimFiles files;
      files.BoatsFolder = (Root / "program/boats/").string();
      files.SceneriesFolder = (Root / "program/sceneries/").string();
      Sim = std::make_unique<TBoatSim>(nullptr, 0, nullptr, files);
    }
    auto* f = new TD2DFormBoatSelect(nullptr, nullptr, nullptr, *Sim, Boat, StyleName, Skin);
    f->SetParent(&Desk);
    return f;
  }
  void Close(TD2DFormBoatSelect* f) {
    f->CancelClick(nullptr, 0);
    Desk.SimulateTree(Frame);
  }
  static void Touch(const fs::path& File) {
    fs::create_directories(File.parent_path());
    WriteFileBytes(File.string(), "x");
  }

  fs::path Root, Skiff;
  TGUID SkiffGUID{};
  std::unique_ptr<TBoatSim> Sim;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TSimInfo Frame{};
};

TEST_F(BoatSelectWindow, ListsTheBoatsInReverseCatalogueOrderAndShowsTheDetails) {
  auto* f = Open(SkiffGUID, "");
  TInstalledBoats& boats = Sim->InstalledBoats();
  ASSERT_EQ(boats.GetCount(), 2);
  EXPECT_EQ(f->BoatCombo->Items,
            (std::vector<std::string>{boats.GetItem(1)->Description, boats.GetItem(0)->Description}));
  EXPECT_EQ(f->Caption, "Select Boat");
  EXPECT_TRUE(f->GetSelectedBoatGUID() == SkiffGUID);
  const TInstalledBoat* skiff = f->SelectedBoat();
  ASSERT_NE(skiff, nullptr);
  // Nothing stored: no load, 0.5 m/s shown in knots, the Skiff's screw.
  const TFormatSettings& fs = LocaleFormatSettings();
  EXPECT_EQ(f->ValueLabels[0]->Caption, ": " + VersionToStr(skiff->Version, 2));
  EXPECT_EQ(f->ValueLabels[2]->Caption, ": 0 " + UnitToStr(0x000B800E));
  EXPECT_EQ(f->ValueLabels[3]->Caption,
            ": " + FloatToStrF(kvlib::UnitConvert(0.5, 0x0009800B, 0x00090002), TFloatFormat::ffFixed, 15, 2, fs) +
                " " + UnitToStr(0x00090002));
  TBoatSettings s;
  Sim->ReadBoatSettings(SkiffGUID, s);
  EXPECT_EQ(f->NameLabels[4]->Caption.empty(), s.ScrewDir1 == 0);
  EXPECT_EQ(f->NameLabels[5]->Caption.empty(), s.ScrewDir2 == 0);
  Close(f);
  // A GUID that is not installed selects nothing.
  f = Open(TGUID{1, 2, 3, {4}}, "");
  EXPECT_EQ(f->BoatCombo->ItemIndex(), -1);
  EXPECT_TRUE(f->GetSelectedBoatGUID() == TGUID{});
  EXPECT_EQ(f->GetSelectedStyle(), "");
  Close(f);
}

TEST_F(BoatSelectWindow, StylesComeFromTheBoatsFolderOncePerNameAndMatchIgnoringCase) {
  Touch(Skiff / "3DObjects/default.vst");
  Touch(Skiff / "styles/Red.vst");
  Touch(Skiff / "styles/other/RED.vst");
  Touch(Skiff / "styles/sub/Blue Stripe.vst");
  Touch(Skiff / "styles/readme.txt");
  auto* f = Open(SkiffGUID, "red");
  EXPECT_EQ(f->StyleNames, (std::vector<std::string>{"default", "Red", "Blue Stripe"}));
  EXPECT_EQ(f->StyleCombo->Items, (std::vector<std::string>{"<Default>", "Red", "Blue Stripe"}));
  EXPECT_TRUE(f->StyleCombo->Visible());
  EXPECT_EQ(f->GetSelectedStyle(), "Red");
  f->SelectStyle("BLUE STRIPE");
  EXPECT_EQ(f->GetSelectedStyle(), "Blue Stripe");
  // A style that vanished selects the default one.
  f->SelectStyle("Green");
  EXPECT_EQ(f->GetSelectedStyle(), "default");
  Close(f);
}

TEST_F(BoatSelectWindow, FewStylesHideTheChoiceAndThePictureTakesBmpFirst) {
  // Neither a default nor a styles folder.
  auto* f = Open(SkiffGUID, "default");
  EXPECT_TRUE(f->StyleNames.empty());
  EXPECT_FALSE(f->StyleCombo->Visible());
  EXPECT_FALSE(f->StyleLabel->Visible());
  EXPECT_EQ(f->GetSelectedStyle(), "");
  EXPECT_EQ(f->PictureFile, "");
  Close(f);
  // Only the default: hidden, yet chosen; with no default a stored name
  // that vanished gives no style.
  Touch(Skiff / "3DObjects/default.vst");
  Touch(Skiff / "Skiff.jpg");
  f = Open(SkiffGUID, "gone");
  EXPECT_FALSE(f->StyleCombo->Visible());
  EXPECT_EQ(f->GetSelectedStyle(), "default");
  EXPECT_EQ(fs::path(f->PictureFile).filename(), "Skiff.jpg");
  Close(f);
  Touch(Skiff / "Skiff.bmp");
  EXPECT_EQ(fs::path(BoatPictureFile((Skiff / "Skiff.shp").string())).filename(), "Skiff.bmp");
  fs::remove(Skiff / "3DObjects/default.vst");
  Touch(Skiff / "styles/Red.vst");
  Touch(Skiff / "styles/Blue.vst");
  f = Open(SkiffGUID, "gone");
  EXPECT_TRUE(f->StyleCombo->Visible());
  EXPECT_EQ(f->GetSelectedStyle(), "");
  f->OKClick(nullptr, 0);
  Desk.SimulateTree(Frame);
}

}  // namespace

namespace {

// What the opener does with the window's answer: the controller loads the
// chosen boat with the chosen style in the old one's place.
TEST_F(BoatSelectWindow, TheChosenStyleGivesTheLoadedBoatItsVisualsFolder) {
  // A style folder carries its own visual meshes.
  fs::create_directories(Skiff / "styles/Red");
  for (const auto& e : fs::directory_iterator(Skiff / "3DObjects"))
    fs::copy(e.path(), Skiff / "styles/Red" / e.path().filename());
  Touch(Skiff / "styles/Red/Red.vst");
  Touch(Skiff / "styles/Empty/Empty.vst");
  auto* f = Open(SkiffGUID, "RED");
  ASSERT_EQ(f->GetSelectedStyle(), "Red");
  const TGUID chosen = f->GetSelectedBoatGUID();
  const std::string style = f->GetSelectedStyle();
  f->OKClick(nullptr, 0);
  Desk.SimulateTree(Frame);

  TKorvaalIniFile empty("", true);
  TBoat* first = Sim->LoadBoat(SkiffGUID, "", 10, 20, 0.5, 0, &empty);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->VisualStyle, "");
  const TCoord3DDbl at = first->Position();
  const double heading = first->Rz();
  TBoat* styled = Sim->LoadBoat(chosen, "", 0, 0, 0, 0, nullptr, style);
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(fs::path(styled->VisualStyle), Skiff / "styles/Red/Red.vst");
  std::string folder;
  styled->GetResourcePath(styled, 2, folder);
  EXPECT_EQ(fs::path(folder), Skiff / "styles/Red/");
  EXPECT_NEAR(styled->Position().x, at.x, 1e-9);
  EXPECT_NEAR(styled->Position().y, at.y, 1e-9);
  EXPECT_NEAR(styled->Rz(), heading, 1e-9);

  // A situation's key names the style by its file; a name the boat does
  // not list, or one that would step out of the boat, gives its own visuals.
  struct TCase {
    const char* Key;
    bool Styled;
  } const cases[] = {{"red.vst", true}, {"Green.vst", false}, {"../../Skiff/styles/Red/Red.vst", true},
                     {"", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const std::string file = (Root / "situation.ini").string();
    WriteFileBytes(file, std::string("[Boat]\r\nVisualStyle=") + c.Key + "\r\n");
    TKorvaalIniFile situation(file, true);
    TBoat* b = Sim->LoadBoat(SkiffGUID, "", 1, 2, 0, 0, &situation);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(!b->VisualStyle.empty(), c.Styled);
    if (c.Styled) EXPECT_EQ(fs::path(b->VisualStyle), Skiff / "styles/Red/Red.vst");
  }
  // A style without the boat's meshes does not load, and the boat stays.
  TBoat* before = Sim->OwnBoat();
  EXPECT_ANY_THROW(Sim->LoadBoat(SkiffGUID, "", 0, 0, 0, 0, nullptr, "Empty"));
  EXPECT_EQ(Sim->OwnBoat(), before);
}

}  // namespace
