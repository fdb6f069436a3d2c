// The session load and save windows on Qt's offscreen platform, and the
// main window's Open and Save through them: the empty list, unnamed and
// unreadable sessions, deleting, the free number beside an unreadable
// multi0003.mps and a multi10000.mps, overwriting a session of the same
// name, and a saved session whose environment block the server core reads
// back unchanged.
#include "server/app/frm_session_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "environment/environment_block.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/vcl/report_list_view.h"
#include "platform/core/testing/test_folders.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/custom_control.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/vcl_testing.h"
#include "server/app/frm_server.h"
#include "server/app/frm_session.h"
#include "server/app/server_dialogs.h"
#include "server/multiplayer_session.h"
#include "server/session_server.h"
#include "server/testing/server_window_fixture.h"

namespace fs = std::filesystem;

namespace {

struct SessionWindows : TServerWindowFixture {
  SessionWindows() : TServerWindowFixture("session_windows", "Session Windows") {}
  std::string Sessions;

  void SetUp() override {
    TServerWindowFixture::SetUp();
    Sessions = TFormOHX1Server::SessionFolder();
    fs::create_directories(Sessions);
  }
  void Save(const std::string& file, const std::string& name) {
    TMultiplayerSession s(ServerApplicationGUID);
    s.Name = name;
    s.SceneryName = "Gull Island";
    s.SaveToFile(Sessions + file);
  }
  void Junk(const std::string& file) { std::ofstream(Sessions + file) << "[header]\r\napplication={0}\r\n"; }
};

}  // namespace

TEST_F(SessionWindows, TheLoadWindowListsPicksAndDeletes) {
  {
    // Nothing saved: one row that says so; choosing it closes nothing.
    TFormSessionLoad load(nullptr, Sessions);
    ASSERT_EQ(load.ListSessions->RowCount(), 1);
    EXPECT_EQ(load.ListSessions->Cell(0, 0), "<no sessions available>");
    EXPECT_FALSE(load.ButtonLoad->Enabled());
    load.ListSessions->SetItemIndex(0);
    EXPECT_TRUE(load.ButtonLoad->Enabled());
    EXPECT_TRUE(load.ButtonDelete->Enabled());
    load.ListSessions->OnDblClick(load.ListSessions);
    EXPECT_EQ(load.ModalResult(), mrNone);
    EXPECT_EQ(load.FileName(), "");
  }
  Save("multi0001.mps", "");
  Save("multi0002.mps", "Evening race");
  Junk("multi0003.mps");
  TFormSessionLoad load(nullptr, Sessions);
  ASSERT_EQ(load.ListSessions->RowCount(), 3);
  EXPECT_EQ(load.ListSessions->Cell(0, 0), "<no sessions available>");
  EXPECT_EQ(load.ListSessions->Cell(1, 0), "Evening race");
  EXPECT_EQ(load.ListSessions->Cell(1, 1), "Gull Island");
  EXPECT_FALSE(load.ListSessions->Cell(1, 2).empty());
  EXPECT_EQ(load.ListSessions->Cell(2, 0), "<unreadable>");
  EXPECT_EQ(load.ListSessions->RowColor(1), TColor(0xF0F0F0));
  // The unnamed session still loads.
  load.ListSessions->SetItemIndex(0);
  EXPECT_EQ(load.FileName(), "multi0001.mps");

  // The unreadable one is deleted by the Delete key after the question;
  // No keeps a file.
  load.ListSessions->SetItemIndex(2);
  uint16_t key = VK_DELETE;
  load.ListSessions->KeyDown(key);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "Are you sure you want to delete '<unreadable>'?");
  EXPECT_FALSE(fs::exists(Sessions + "multi0003.mps"));
  EXPECT_EQ(load.ListSessions->RowCount(), 2);
  Answer = mrNo;
  load.ListSessions->SetItemIndex(1);
  load.ButtonDelete->Click();
  EXPECT_EQ(Boxes.back(), "Are you sure you want to delete 'Evening race'?");
  EXPECT_TRUE(fs::exists(Sessions + "multi0002.mps"));

  // A double click on a session closes with it.
  load.ListSessions->SetItemIndex(1);
  load.ListSessions->OnDblClick(load.ListSessions);
  EXPECT_EQ(load.ModalResult(), mrOk);
  EXPECT_EQ(load.FileName(), "multi0002.mps");
}

TEST_F(SessionWindows, TheSaveWindowTakesAFreeNumberOrOverwritesAfterAsking) {
  Save("multi0002.mps", "Evening race");
  Junk("multi0003.mps");
  Save("multi10000.mps", "Big one");
  {
    TFormSessionSave save(nullptr, Sessions, "Morning race");
    EXPECT_EQ(save.EditSessionName->Text(), "Morning race");
    EXPECT_EQ(save.ListSessions->RowCount(), 3);
    EXPECT_EQ(save.FileName(), "multi0001.mps");
    save.ButtonSave->Click();
    EXPECT_EQ(save.ModalResult(), mrOk);
    EXPECT_TRUE(Boxes.empty());
  }
  {
    // The same name in other letters: asked; No keeps the window open.
    TFormSessionSave save(nullptr, Sessions, "Morning race");
    save.EditSessionName->SetText("");
    for (char c : std::string("EVENING RACE")) save.EditSessionName->TypeKey(c);
    Answer = mrNo;
    save.ButtonSave->Click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "This session already exists. Do you wish to overwrite the existing session?");
    EXPECT_EQ(save.ModalResult(), mrNone);
    EXPECT_EQ(save.FileName(), "multi0001.mps");
    Answer = mrYes;
    save.ButtonSave->Click();
    EXPECT_EQ(save.ModalResult(), mrOk);
    EXPECT_EQ(save.FileName(), "multi0002.mps");
    EXPECT_EQ(save.SessionName(), "EVENING RACE");
  }
  {
    // Picking a row copies its name; the unreadable row does not.
    TFormSessionSave save(nullptr, Sessions, "x");
    save.ListSessions->SetItemIndex(2);
    EXPECT_EQ(save.EditSessionName->Text(), "Big one");
    save.ListSessions->SetItemIndex(1);
    EXPECT_EQ(save.EditSessionName->Text(), "Big one");
  }
}

TEST_F(SessionWindows, TheWindowSavesListsReopensAndDeletesItsSessions) {
  Junk("multi0003.mps");
  Save("multi10000.mps", "Big one");
  const auto junkSize = fs::file_size(Sessions + "multi0003.mps");
  TEnvironmentBlock saved;
  {
    auto w = std::make_unique<TFormOHX1Server>(nullptr, Folder + "sceneries");
    TMultiplayerSession& s = w->Session();
    s.WindSpeedAvg = 10;
    s.WaveMode = 2;
    s.UserWaves[0] = {0.75f, 22, 0.5f, true};
    s.CloudLayers[1] = {1200, 3, true};
    w->FrameSession->EditSessionName->SetText("Windy");
    WhenModal([](TForm* f) {
      auto* save = DynamicCast<TFormSessionSave>(f);
      ASSERT_NE(save, nullptr);
      // Enter in the name edit takes the typed name.
      save->EditSessionName->SetText("Windy day");
      Press(save, Qt::Key_Return);
    });
    ASSERT_TRUE(w->SaveSessionIfModified());
    EXPECT_EQ(w->SessionFileName(), "multi0001.mps");
    EXPECT_EQ(w->Session().Name, "Windy day");
    EXPECT_FALSE(w->Session().Modified);
    saved = SessionEnvironmentBlock(w->Session());
  }
  // Neither the unreadable file nor the five-digit one was touched.
  EXPECT_EQ(fs::file_size(Sessions + "multi0003.mps"), junkSize);
  TMultiplayerSession big(ServerApplicationGUID);
  big.LoadFromFile(Sessions + "multi10000.mps");
  EXPECT_EQ(big.Name, "Big one");

  // The server core reads the same environment from the file.
  TMultiplayerSession core(ServerApplicationGUID);
  core.LoadFromFile(Sessions + "multi0001.mps");
  const TEnvironmentBlock loaded = SessionEnvironmentBlock(core);
  uint8_t a[kEnvironmentBlockMaxBytes], b[kEnvironmentBlockMaxBytes];
  const size_t na = WriteEnvironmentBlock(a, sizeof a, saved), nb = WriteEnvironmentBlock(b, sizeof b, loaded);
  ASSERT_EQ(na, nb);
  EXPECT_EQ(std::memcmp(a, b, na), 0);

  // Open lists it and reopens it; then it is deleted from the list.
  auto w = std::make_unique<TFormOHX1Server>(nullptr, Folder + "sceneries");
  w->ActionFileNew->Execute();
  EXPECT_TRUE(w->SessionFileName().empty());
  WhenModal([](TForm* f) {
    auto* load = DynamicCast<TFormSessionLoad>(f);
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->ListSessions->RowCount(), 3);
    EXPECT_EQ(load->ListSessions->Cell(0, 0), "Windy day");
    load->ListSessions->SetItemIndex(0);
    load->ButtonLoad->Click();
  });
  w->ActionFileOpen->Execute();
  EXPECT_EQ(w->SessionFileName(), "multi0001.mps");
  EXPECT_EQ(w->Session().Name, "Windy day");
  EXPECT_FLOAT_EQ(w->Session().WindSpeedAvg, 10);
  EXPECT_EQ(w->FrameSession->GetSessionName(), "Windy day");
  WhenModal([](TForm* f) {
    auto* load = DynamicCast<TFormSessionLoad>(f);
    ASSERT_NE(load, nullptr);
    load->ListSessions->SetItemIndex(0);
    load->ButtonDelete->Click();
    EXPECT_EQ(load->ListSessions->RowCount(), 2);
    load->ButtonCancel->Click();
  });
  w->ActionFileOpen->Execute();
  EXPECT_FALSE(fs::exists(Sessions + "multi0001.mps"));
  EXPECT_EQ(w->SessionFileName(), "multi0001.mps");
}
