// The help window of the keys: its rows in their fixed order, the keys
// each row names bound to that row's command, and the window's layout and
// close, on a desktop without a device.
#include "simulator/d2d_frm_help_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_scroll_bar.h"
#include "simulator/gui_skin.h"
#include "simulator/sim_main_menu.h"

namespace {

// The probes use fixed row numbers, so a row inserted in the table shifts the ones after it and
// the numbers here must follow.
TEST(HelpControls, TheRowsStandInTheirOrderWithTheSheetKeysLast) {
  const THelpControlRows rows = HelpControlRows();
  // Fatal checks, because the lines below index up to 37 and would read past the end of a shorter
  // list.
  ASSERT_EQ(rows.Actions.size(), 38u);
  ASSERT_EQ(rows.Keys.size(), 38u);
  // The texts are the English ones; the test selects no language itself.
  const std::vector<std::pair<size_t, std::string>> probes = {
      {0, "Trim engine"},       {1, "Rudder"},          {6, "Use bowscrew"},    {10, "Select symmetric throttle control"},
      {17, "Engine on/off"},    {20, "Hoist engine"},   {31, "Select camera"},  {35, "Toggle Full screen/windowed"},
      {36, "Haul in, ease the main sheet"}, {37, "Haul in, ease the jib sheet"}};
  for (const auto& [i, action] : probes) EXPECT_EQ(rows.Actions[i], action) << i;
  EXPECT_EQ(rows.Keys[6], "F9, F10") << "the bowscrew's bound keys";
  EXPECT_EQ(rows.Keys[36], "Q, A");
  EXPECT_EQ(rows.Keys[37], "I, K");
}

// Ties the help texts to the real bindings: each key text must stand somewhere in the rows, and
// the menu's key for the command must have the code and modifiers that the text stands for.
TEST(HelpControls, EveryMenuKeyARowNamesRunsThatRowsCommand) {
  const THelpControlRows rows = HelpControlRows();
  struct TBound {
    const char* Keys;
    TSimCommand Command;
    uint16_t Code;
    // The same bits as in the rows' table: 2 is Ctrl and 4 is Alt.
    uint8_t Modifiers;
  };
  const TBound bound[] = {
      {"Ctrl+S", TSimCommand::Sound, 0x1F, 2},        {"Ctrl+R", TSimCommand::BoatReset, 0x13, 2},
      {"Ctrl+M", TSimCommand::StartMatch, 0x32, 2},   {"Ctrl+W", TSimCommand::ShowWind, 0x11, 2},
      {"Ctrl+T", TSimCommand::Chat, 0x14, 2},         {"Ctrl+C", TSimCommand::AutoCameras, 0x2E, 2},
      {"P", TSimCommand::Pause, 0x19, 0},             {"Space", TSimCommand::StatusBar, 0x39, 0},
      {"S", TSimCommand::SteeringWheel, 0x1F, 0},     {"Alt+Enter", TSimCommand::FullScreen, 0x1C, 4},
  };
  for (const TBound& b : bound) {
    bool listed = false;
    // Compares the whole text, so "S" is not satisfied by "Ctrl+S".
    for (const std::string& k : rows.Keys) listed = listed || k == b.Keys;
    EXPECT_TRUE(listed) << b.Keys;
    EXPECT_EQ(SimMenuKey(b.Command).Code, b.Code) << b.Keys;
    EXPECT_EQ(SimMenuKey(b.Command).Modifiers, b.Modifiers) << b.Keys;
  }
  // The horn's row uses the same code without a modifier.
  EXPECT_EQ(SimMenuKey(TSimCommand::HelpControls).Code, 0x23) << "Ctrl+H opens this window";
  EXPECT_FALSE(SimMenuKey(TSimCommand::HelpControls).OnPress);
  // Cameras count from 0, so 0 and 11 are the two ends of the row "Select camera".
  EXPECT_EQ(CameraKey(0).Code, 0x3B);
  EXPECT_EQ(CameraKey(11).Code, 0x58) << "Shift+F12, as the row says";
}

TEST(HelpControls, TheWindowListsTheRowsAndOKClosesAndFreesIt) {
  TD2DDesktop desk(nullptr, nullptr, nullptr);
  desk.SetBounds(0, 0, 800, 600);
  TD2DGUIStyle skin;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("/skin/", nullptr, skin, borders);
  const THelpControlRows rows = HelpControlRows();
  // A plain new without a delete: the window is freed by its own close.
  auto* help = new TD2DFormHelpControls(nullptr, nullptr, nullptr, rows.Actions, rows.Keys, skin);
  help->SetParent(&desk);
  EXPECT_EQ(help->Width(), 550);
  EXPECT_EQ(help->Height(), 450);
  EXPECT_EQ(help->Caption, "Help");
  EXPECT_EQ(desk.ModalFormCount(), 1);
  TD2DListView* list = help->List();
  ASSERT_EQ(list->RowCount(), 38);
  EXPECT_EQ(list->ColumnCount(), 2);
  // GetCell takes the column first, then the row, so this is the action of the second row.
  EXPECT_EQ(list->GetCell(0, 1), "Rudder");
  EXPECT_EQ(list->GetCell(1, 1), "Left, Right");
  EXPECT_EQ(list->Left(), 25);
  EXPECT_EQ(list->Top(), 35);
  const TD2DRect m = help->Margins();
  EXPECT_EQ(help->OKButton()->Left(), 550 - m.Right - 76);
  EXPECT_EQ(help->OKButton()->Top(), 450 - m.Bottom);
  int closes = 0;
  int32_t result = -1;
  // The result is read inside the handler, while the window surely still exists.
  help->OnClose = [&](TD2DControl* Sender) {
    ++closes;
    result = static_cast<TD2DForm*>(Sender)->ModalResult();
  };
  help->OKButton()->OnClick(help->OKButton(), 0);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(result, 1);
  // One simulation pass runs before the checks that the window is gone. From here on help, list
  // and the button must not be touched.
  TSimInfo frame{};
  desk.StartSimulationTree(frame);
  desk.SimulateTree(frame);
  EXPECT_EQ(desk.ModalFormCount(), 0);
  // Looks for a child of the window's type instead of comparing with help, which no longer points
  // to a live object.
  for (int32_t i = 0; i < desk.ChildCount(); ++i)
    EXPECT_EQ(dynamic_cast<TD2DFormHelpControls*>(desk.GetChild(i)), nullptr) << "freed";
}

// The list of 38 rows is longer than the window: the mouse wheel over it
// scrolls it, three rows a notch, down and back up, and no further than
// its ends.
TEST(HelpControls, TheWheelScrollsTheListOfKeys) {
  TD2DDesktop desk(nullptr, nullptr, nullptr);
  desk.SetBounds(0, 0, 800, 600);
  TD2DGUIStyle skin;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("/skin/", nullptr, skin, borders);
  const THelpControlRows rows = HelpControlRows();
  auto* help = new TD2DFormHelpControls(nullptr, nullptr, nullptr, rows.Actions, rows.Keys, skin);
  help->SetParent(&desk);
  // Centres the window on the desktop: (800 - 550) / 2 is 125 and (600 - 450) / 2 is 75.
  help->SetBounds(125, 75, help->Width(), help->Height());
  desk.SetActiveForm(help);
  TD2DListView* list = help->List();
  ASSERT_TRUE(list->ScrollBar()->Visible()) << "the rows fit: nothing to scroll";
  // The messages carry desktop positions, so a point well inside the list is converted from the
  // list's own coordinates.
  const TD2DPoint at = list->ClientToScreen({list->Width() / 3, list->Height() / 2});
  // Moves the mouse to the point before turning the wheel there, so the desktop has seen the
  // pointer over the list.
  auto wheel = [&](int16_t Delta) {
    TMessage move{WM_MOUSEMOVE, 0, PointLParam(at.X, at.Y), 0};
    desk.MouseMessage(move);
    // The wheel's turn travels in the high word. Going through uint16_t keeps the sign bits out of
    // the rest: -120 becomes 0xFF88, then 0xFF880000.
    TMessage m{WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(Delta)) << 16), PointLParam(at.X, at.Y), 0};
    desk.MouseMessage(m);
  };
  EXPECT_EQ(list->ScrollBar()->Position(), 0);
  wheel(-120);
  EXPECT_EQ(list->ScrollBar()->Position(), 3) << "a notch towards the user scrolls down";
  // Two notches in one message: 3 + 2 * 3 is 9.
  wheel(-240);
  EXPECT_EQ(list->ScrollBar()->Position(), 9);
  wheel(120);
  EXPECT_EQ(list->ScrollBar()->Position(), 6);
  // Thirty notches ask for 90 rows, more than the list holds, so the position must stop at Max.
  for (int i = 0; i < 30; ++i) wheel(-120);
  EXPECT_EQ(list->ScrollBar()->Position(), list->ScrollBar()->Max());
  for (int i = 0; i < 30; ++i) wheel(120);
  EXPECT_EQ(list->ScrollBar()->Position(), 0);
  help->Close(1);
}

}  // namespace
