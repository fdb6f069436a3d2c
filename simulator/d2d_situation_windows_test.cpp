// The situation load and save windows on a bare overlay desktop over a
// folder of fake boats, sceneries and situation files: the rows they list,
// the file a save goes to, the questions they ask and what Delete removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/file_helpers.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_msg_box.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/d2d_frm_situation_load.h"
#include "simulator/d2d_frm_situation_save.h"
#include "simulator/gui_skin.h"
#include "simulator/testing/content_fixtures.h"

namespace fs = std::filesystem;

namespace {

// The Windows virtual-key code of the Delete key.
constexpr uint16_t kDeleteKey = 46;

// Gives a test its own content folders under Root, a skin and a running desktop. Windows opened
// through Show report their modal result into Results, and message boxes are found on the desktop
// by Box and closed by Answer. Step runs one simulation frame of the desktop.
class SituationWindows : public testing::Test {
 protected:
  void SetUp() override {
    // The reader and the log are set for the whole process, not for this fixture, so TearDown has
    // to reset both.
    SetObjectHeaderReader(&FakeHeaderReader);
    SetInstalledContentLog([](const std::string&) {});
    static int n = 0;
    // The counter gives tests in one process different folders; remove_all clears what an earlier,
    // interrupted run may have left under the same name.
    Root = fs::path(GetTempDirectory()) / ("situation_windows" + std::to_string(++n));
    fs::remove_all(Root);
    for (const char* folder : {"boats/Motor", "sceneries/Bay", "predefined", "situations"})
      fs::create_directories(Root / folder);
    Write("boats/Motor/motor.shp", std::string(Motorboat) + "|Motor boat");
    Write("sceneries/Bay/scenery.scn", std::string(Bay) + "|Test bay");
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.02f;
    Desk.StartSimulationTree(Frame);
  }
  // This runs before the fixture's members are destroyed, so the desktop still exists while the
  // folders are already gone.
  void TearDown() override {
    SetObjectHeaderReader(nullptr);
    SetInstalledContentLog(nullptr);
    fs::remove_all(Root);
  }

  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Root / Name, std::ios::binary) << Text;
  }
  static std::string Read(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A situation of a boat and the bay with an English description.
  void Situation(const std::string& Name, const std::string& Boat, const std::string& Description) {
    // The description stands under the English key, and the scenery is Bay throughout, so tests
    // vary just the boat and the name.
    Write(Name, "[Boat]\r\nGUID=" + Boat + "\r\n\r\n[Scenery]\r\nGUID=" + std::string(Bay) +
                    "\r\n\r\n[Description]\r\nEnglish=" + Description + "\r\n\r\n");
  }
  // The trailing slash is added here because Root / Name ends without one.
  std::string Folder(const char* Name) const { return (Root / Name).string() + "/"; }

  template <class T>
  T* Show(T* Window) {
    Window->SetParent(&Desk);
    // The result is read while the window is closing and kept in Results, so a test can check it
    // without asking the window afterwards.
    Window->OnClose = [this](TD2DControl* Sender) { Results.push_back(static_cast<TD2DForm*>(Sender)->ModalResult()); };
    return Window;
  }
  TD2DFormSituationSave* OpenSave() {
    return Show(new TD2DFormSituationSave(nullptr, nullptr, nullptr, Folder("situations"), Folder("boats"),
                                          Folder("sceneries"), Skin));
  }
  TD2DFormSituationLoad* OpenLoad() {
    return Show(new TD2DFormSituationLoad(nullptr, nullptr, nullptr, Folder("predefined"), Folder("situations"),
                                          Folder("boats"), Folder("sceneries"), Skin));
  }
  // The newest message box on the desktop, or null.
  TD2DMsgBox* Box() {
    // Children are searched from the last one back, so with two boxes open the later one is found.
    // Hidden boxes are passed over.
    for (int32_t i = Desk.ChildCount() - 1; i >= 0; --i)
      if (auto* box = dynamic_cast<TD2DMsgBox*>(Desk.GetChild(i)); box && box->Visible()) return box;
    return nullptr;
  }
  std::string BoxText() {
    TD2DMsgBox* box = Box();
    return box && box->TextLabel() ? box->TextLabel()->Caption : std::string();
  }
  void Answer(int32_t Result) {
    // A failed ASSERT leaves just this helper, not the test that called it; it keeps Close from
    // being called on a null box.
    ASSERT_NE(Box(), nullptr);
    // The results are the Windows dialog codes: 1 OK, 2 Cancel, 6 Yes, 7 No. The frame after Close
    // lets the desktop deal with the closed box before the test goes on.
    Box()->Close(Result);
    Step();
  }
  static std::vector<std::string> Texts(const TD2DListView& List) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < List.RowCount(); ++r) rows.push_back(List.GetCell(0, r));
    return rows;
  }
  static void PressDelete(TD2DListView& List) {
    uint16_t key = kDeleteKey;
    List.KeyDown(key, 0);
  }
  void Step() { Desk.SimulateTree(Frame); }
  // The handle is read from the window itself, so the window object must still exist when this is
  // called.
  bool Open(TD2DForm* Window) const { return Desk.FindControl(Window->Handle()) != nullptr; }

  fs::path Root;
  // Members are destroyed in reverse order, so Desk goes before the Skin and Borders declared
  // above it. Keep them in this order.
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TSimInfo Frame{};
  std::vector<int32_t> Results;
};

// ---------------------------------------------------------------- saving

TEST_F(SituationWindows, ANewNameGoesToTheFirstNumberNoFileOfTheFolderCarries) {
  // A fresh data folder: the situations folder does not exist yet.
  fs::remove_all(Root / "situations");
  auto* f = OpenSave();
  EXPECT_EQ(f->Caption, "Save Situation");
  EXPECT_EQ(f->NameLabel->Caption, "Situation:");
  EXPECT_EQ(f->ListView->RowCount(), 0);
  f->NameEdit->SetText("Harbour");
  f->OkClick(nullptr, 0);
  EXPECT_EQ(Results, std::vector<int32_t>{1});
  // Comparing as fs::path goes by path elements, so a doubled separator in FileName makes no
  // difference.
  EXPECT_EQ(fs::path(f->FileName), Root / "situations" / "Save0001.ini");
  EXPECT_TRUE(f->NewFile);
  Step();
  EXPECT_TRUE(fs::exists(Root / "situations" / "Save0001.ini")) << "the new file is made at once";

  // Saves 1 and 3 listed: 3 is taken, so 4.
  fs::remove(Root / "situations" / "Save0001.ini");
  // Number 2 is left free on purpose: the result 4 shows that the search does not go back to fill
  // the gap.
  Situation("situations/Save0001.ini", Motorboat, "One");
  Situation("situations/Save0003.ini", Motorboat, "Three");
  f = OpenSave();
  EXPECT_EQ(f->ListView->RowCount(), 2);
  f->NameEdit->SetText("Four");
  f->OkClick(nullptr, 0);
  EXPECT_EQ(fs::path(f->FileName), Root / "situations" / "Save0004.ini");
  Step();

  // A save whose boat is not installed is not listed, and one in capitals
  // is another file of the same name: neither is written over.
  fs::remove_all(Root / "situations");
  fs::create_directories(Root / "situations");
  Situation("situations/Save0001.ini", Motorboat, "One");
  Situation("situations/Save0002.ini", Unknown, "Foreign boat");
  Situation("situations/SAVE0003.INI", Unknown, "Shouting");
  // The contents are read before the save so that they can be compared with the files afterwards;
  // that the files still exist would not show that they were left alone.
  const std::string two = Read(Root / "situations" / "Save0002.ini"), three = Read(Root / "situations" / "SAVE0003.INI");
  f = OpenSave();
  // Three files are in the folder but one row is listed, so the numbers of the other two can be
  // known just from the folder itself.
  ASSERT_EQ(f->ListView->RowCount(), 1);
  f->NameEdit->SetText("Next");
  f->OkClick(nullptr, 0);
  EXPECT_EQ(fs::path(f->FileName), Root / "situations" / "Save0004.ini");
  Step();
  EXPECT_EQ(Read(Root / "situations" / "Save0002.ini"), two);
  EXPECT_EQ(Read(Root / "situations" / "SAVE0003.INI"), three);
  // Results gathers over the three rounds of this test, hence three entries.
  EXPECT_EQ(Results, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(SituationWindows, ANameThatMatchesAListedSaveAsksBeforeItIsReplaced) {
  Situation("situations/Save0001.ini", Motorboat, "Harbour");
  Situation("situations/Save0002.ini", Motorboat, "Open sea");
  auto* f = OpenSave();
  EXPECT_EQ(Texts(*f->ListView), (std::vector<std::string>{" Harbour", " Open sea"}));
  // Nothing is selected at first in the save window, whereas the load window starts on row 0.
  EXPECT_EQ(f->ListView->SelectedRow(), -1);
  // A picked row gives its name without the list's blank.
  f->ListView->SetSelectedRow(1);
  EXPECT_EQ(f->NameEdit->Text(), "Open sea");

  // Other letter case and outer blanks: the same situation.
  f->NameEdit->SetText("  harbour ");
  f->OkClick(nullptr, 0);
  EXPECT_EQ(BoxText(), "This situation already exists. Do you want to replace it?");
  Answer(7);
  EXPECT_TRUE(Open(f)) << "No keeps the window open";
  EXPECT_TRUE(Results.empty());
  // After No the name is still in the edit box, so a second OK asks again.
  f->OkClick(nullptr, 0);
  // FileName and NewFile are checked while the question is still open: they are set before the
  // answer is given.
  EXPECT_EQ(fs::path(f->FileName), Root / "situations" / "Save0001.ini");
  EXPECT_FALSE(f->NewFile);
  // The description loses its outer blanks but keeps the letter case that was typed, "harbour" and
  // not the listed "Harbour".
  EXPECT_EQ(f->GetDescription(), "harbour");
  Answer(6);
  EXPECT_EQ(Results, std::vector<int32_t>{1});
  EXPECT_FALSE(fs::exists(Root / "situations" / "Save0003.ini")) << "no new file for a replaced save";
}

TEST_F(SituationWindows, AnEmptyNameIsRefusedAndWritesNothing) {
  auto* f = OpenSave();
  // A name of blanks counts as empty, the same as no text.
  for (const char* name : {"", "   "}) {
    f->NameEdit->SetText(name);
    f->OkClick(nullptr, 0);
    EXPECT_EQ(BoxText(), "Invalid filename.") << '"' << name << '"';
    Answer(1);
    EXPECT_TRUE(Open(f));
  }
  EXPECT_TRUE(Results.empty());
  EXPECT_TRUE(fs::is_empty(Root / "situations"));
}

TEST_F(SituationWindows, AFolderThatCannotBeMadeIsReportedAndTheWindowStays) {
  // A file stands where the situations folder should be.
  fs::remove_all(Root / "situations");
  // A plain file of that name keeps the directory from being created, whatever rights the test
  // runs with.
  Write("situations", "not a folder");
  auto* f = OpenSave();
  f->NameEdit->SetText("Harbour");
  f->OkClick(nullptr, 0);
  // Root is called "situation_windows" plus a number, which does not contain "situations", so the
  // match comes from the folder's own name.
  EXPECT_NE(BoxText().find("situations"), std::string::npos) << BoxText();
  Answer(1);
  EXPECT_TRUE(Open(f));
  EXPECT_TRUE(Results.empty());
}

// ---------------------------------------------------------------- loading

TEST_F(SituationWindows, TheLoadListShowsThePredefinedSituationsSortedThenTheSaves) {
  Situation("predefined/storm.ini", Motorboat, "storm");
  Situation("predefined/calm.ini", Motorboat, "Calm morning");
  Situation("predefined/foreign.ini", Unknown, "Not installed");
  Situation("situations/Save0001.ini", Motorboat, "Zebra");
  Situation("situations/Save0002.ini", Zero, "Anchor");
  auto* f = OpenLoad();
  EXPECT_EQ(f->Caption, "Load Situation");
  // The two groups are sorted apart: " Anchor" would come first in one common order, yet stands
  // third behind the predefined rows. The situation with the unknown boat is left out.
  EXPECT_EQ(Texts(*f->ListView), (std::vector<std::string>{" Calm morning", " storm",
                                                           " Anchor <No boat, Test bay>",
                                                           " Zebra <Motor boat, Test bay>"}));
  EXPECT_EQ(f->ListView->GetCell(1, 0),
            ShortDateLongTimeText(GetFileDateTime((Root / "predefined/calm.ini").string())));
  EXPECT_EQ(f->SelectedIndex, 0);
  EXPECT_EQ(f->ListView->SelectedRow(), 0);
  // Row 3 is Zebra, which was saved as Save0001.ini, so row order and file order differ here and a
  // mix-up would show in SelectedFile.
  f->ListView->SetSelectedRow(3);
  f->OkClick(nullptr, 0);
  EXPECT_EQ(Results, std::vector<int32_t>{1});
  EXPECT_EQ(fs::path(f->SelectedFile), Root / "situations" / "Save0001.ini");
  Step();
}

TEST_F(SituationWindows, DeleteRemovesOnlyTheUsersSavesAndSaysTheirNamesAsTheyAre) {
  Situation("predefined/calm.ini", Motorboat, "Calm");
  // The description holds format directives, which would garble the question if the text were ever
  // used as a format string.
  Situation("situations/Save0001.ini", Motorboat, "100% %s %n sure");
  auto* f = OpenLoad();
  ASSERT_EQ(f->ListView->RowCount(), 2);

  // A predefined situation: no question, the file and the row stay.
  PressDelete(*f->ListView);
  EXPECT_EQ(Box(), nullptr);
  EXPECT_TRUE(fs::exists(Root / "predefined/calm.ini"));

  // The save: asked by its row's text, kept on No, gone on Yes.
  f->ListView->SetSelectedRow(1);
  PressDelete(*f->ListView);
  // The leading blank of the row's text is gone, while the %s inside the name is not replaced a
  // second time.
  EXPECT_EQ(BoxText(), "Do you want to delete 100% %s %n sure <Motor boat, Test bay>?");
  Answer(7);
  EXPECT_TRUE(fs::exists(Root / "situations/Save0001.ini"));
  PressDelete(*f->ListView);
  Answer(6);
  EXPECT_FALSE(fs::exists(Root / "situations/Save0001.ini"));
  EXPECT_EQ(Texts(*f->ListView), std::vector<std::string>{" Calm"});
  EXPECT_TRUE(Open(f));
}

TEST_F(SituationWindows, DeletingTheOnlyRowEmptiesTheListAndOkThenCancels) {
  Situation("situations/Save0001.ini", Motorboat, "Only");
  auto* f = OpenLoad();
  // No row has to be picked first, since the load window starts on row 0.
  PressDelete(*f->ListView);
  Answer(6);
  EXPECT_EQ(f->ListView->RowCount(), 0);
  EXPECT_EQ(f->SelectedIndex, -1);
  // With no row left, SelectedIndex is -1 and OK closes the window with 2, the Cancel result.
  f->OkClick(nullptr, 0);
  Step();
  EXPECT_EQ(Results, std::vector<int32_t>{2});

  // The save window deletes its rows the same way.
  Situation("situations/Save0002.ini", Motorboat, "Other");
  auto* s = OpenSave();
  s->ListView->SetSelectedRow(0);
  PressDelete(*s->ListView);
  // The save window's rows carry no boat and scenery, so the question names just the description.
  EXPECT_EQ(BoxText(), "Do you want to delete Other?");
  Answer(6);
  EXPECT_FALSE(fs::exists(Root / "situations/Save0002.ini"));
  EXPECT_EQ(s->ListView->RowCount(), 0);
}

TEST_F(SituationWindows, AFileGoneBeforeItsDeleteIsReportedAndTheWindowGoesOn) {
  Situation("situations/Save0001.ini", Motorboat, "Gone");
  Situation("situations/Save0002.ini", Motorboat, "Kept");
  auto* f = OpenLoad();
  ASSERT_EQ(f->ListView->RowCount(), 2);
  // The file goes after the list was filled, so its row is still there to be deleted.
  fs::remove(Root / "situations/Save0001.ini");
  PressDelete(*f->ListView);
  Answer(6);
  // Answering Yes brings up a second box that names the file; Box finds this newer one.
  EXPECT_NE(BoxText().find("Save0001.ini"), std::string::npos) << BoxText();
  Answer(1);
  EXPECT_TRUE(Open(f));
  // The row is dropped although the removal failed, because its file no longer exists.
  EXPECT_EQ(Texts(*f->ListView), std::vector<std::string>{" Kept <Motor boat, Test bay>"});
}

}  // namespace
