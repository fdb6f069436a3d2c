// The server window on Qt's offscreen platform: a fresh user's settings,
// a session hosted on a free port with two headless simulators (rows,
// chat both ways, a match started and stopped, a kick, the stop), a port
// held by another program, a bad stored session, saving, and minimising
// without a tray.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "environment/ext_scene.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "environment/scenery_reg.h"
#include "environment/sim_clock.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"
#include "platform/core/folders.h"
#include "platform/core/testing/test_folders.h"
#include "platform/net/testing/qt_event_loop.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/memo.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/tool_bar.h"
#include "platform/vcl/vcl_testing.h"
#include "foundation/vcl/report_list_view.h"
#include "server/app/frm_connection.h"
#include "server/app/frm_environment.h"
#include "server/app/frm_server.h"
#include "server/app/frm_session.h"
#include "server/app/frm_session_chat.h"
#include "server/app/frm_session_files.h"
#include "server/app/frm_session_start.h"
#include "server/app/frm_session_status.h"
#include "server/app/number_edit.h"
#include "server/app/server_dialogs.h"
#include "server/multiplayer_session.h"
#include "server/session_server.h"
#include "server/testing/headless_simulator.h"
#include "server/testing/server_window_fixture.h"

namespace {

// The fixture of the window tests. The names Folder, Boxes, Answer, WhenModal and RunUntil come
// with its base and surroundings: the test code sets up files and settings under Folder, drives
// the window through its controls and reads in Boxes the texts the program would have shown the
// operator.
struct ServerWindow : TServerWindowFixture {
  ServerWindow() : TServerWindowFixture("server_window", "Server") {}
  // Builds a new window at each call. The constructor already lists the sceneries and opens the
  // stored session, so whatever it should find must be on disk or in the settings before this
  // call. The owner is null, which leaves the unique_ptr as the one to destroy the window; a test
  // can thus end one window and open the next on the same settings.
  std::unique_ptr<TFormOHX1Server> Window() {
    return std::make_unique<TFormOHX1Server>(nullptr, Folder + "sceneries");
  }
};

bool Shown(TControl* c) { return c->Visible(); }

}  // namespace

// Nothing is stored before the window is built, so these values are the program's own defaults.
// The empty Boxes at the end shows that a missing session file name is a normal start and not a
// failure to report.
TEST_F(ServerWindow, AFreshUserGetsTheDefaultSettings) {
  auto w = Window();
  TFrameConnection* c = w->FrameConnection;
  EXPECT_EQ(c->ComboBoxPort->Text(), "4000");
  EXPECT_EQ(c->GetConnectionType(), 0);
  EXPECT_EQ(c->ComboBoxConnectionType->Text(), "Slow internet");
  EXPECT_EQ(c->GetPlayerCount(), 4);
  EXPECT_EQ(c->EditBandwidth->Text(), "29.9 kBits/s");
  EXPECT_FALSE(c->GetRegisterSession());
  EXPECT_FALSE(Shown(c->PanelGateway));
  EXPECT_TRUE(Shown(c));
  EXPECT_EQ(w->FrameSession->ComboBoxScenery->Text(), "No Scenery");
  EXPECT_TRUE(w->SessionFileName().empty());
  EXPECT_TRUE(w->ActionFileOpen->Enabled());
  EXPECT_FALSE(w->ActionServerStop->Enabled());
  EXPECT_TRUE(Boxes.empty());
}

// Runs one session from start to stop over real UDP sockets. The steps build on each other: the
// chat needs both players joined, the kick needs two rows to choose from, and the stop must still
// find Anna connected so that her reason for ending can be compared with Bert's.
TEST_F(ServerWindow, HostsTwoSimulatorsChatsRunsAMatchKicksAndStops) {
  auto w = Window();
  TMultiplayerSession& session = w->Session();
  // AddBuoy takes only a position; the kind comes from NextBuoyKind, which is therefore set before
  // each call. Two start and two finish buoys are what a match needs, or the start button further
  // down would bring a box instead of a match.
  for (uint8_t kind : {BuoyKindStart, BuoyKindStart, BuoyKindFinish, BuoyKindFinish}) {
    session.NextBuoyKind = kind;
    session.AddBuoy(10.0 * kind, 5.0);
  }
  // Counts the session as unchanged from here on, so that nothing has a reason to bring up the
  // save window, which this test does not answer.
  session.Modified = false;
  // A port that is free on this machine replaces the default 4000, which another program or a
  // parallel test might hold. The clients later ask the server for its port instead of repeating
  // the number.
  w->FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
  w->FrameConnection->ComboBoxConnectionType->SetItemIndex(2);
  w->ActionServerStart->Execute();
  // The start is over when Execute returns, so the state can be asserted at once. If it failed,
  // the first box says why and becomes the assertion's message; the test for an empty Boxes keeps
  // the index valid.
  ASSERT_TRUE(w->Running()) << (Boxes.empty() ? "" : Boxes[0]);
  EXPECT_EQ(w->StatusBar->PanelText(0), "Session server: not connected");
  EXPECT_EQ(w->StatusBar->PanelText(1), "State: Idle");
  EXPECT_EQ(w->StatusBar->PanelText(2), "Players: 0");
  EXPECT_TRUE(Shown(w->FrameSessionStatus));
  EXPECT_FALSE(w->ActionFileNew->Enabled());

  // Declared before the simulators so that it outlives them, since both are built on it.
  TSteadyTransportClock clock;
  THeadlessSimulator anna(TGUID{1, 0, 0, {}}, clock), bert(TGUID{2, 0, 0, {}}, clock);
  const uint16_t port = w->Server()->Port();
  ASSERT_EQ(anna.Join(port, TGUID{}, 0, "Anna", 1, 2), 0);
  ASSERT_EQ(bert.Join(port, TGUID{}, 0, "Bert", 3, 4), 0);
  // The simulators have no loop of their own: they move on when Frame is called. Calling both
  // before each look at the condition lets an answer from either arrive; with a bare RunUntil they
  // would stand still and the conditions below would not come true.
  auto run = [&](const std::function<bool()>& done) {
    return RunUntil([&] {
      anna.Frame();
      bert.Frame();
      return done();
    });
  };
  TFrameSessionStatus* status = w->FrameSessionStatus;
  // A Join that returned 0 does not yet put a row in the window. The rows follow while the loop
  // runs, so they are awaited before any cell is read.
  ASSERT_TRUE(run([&] { return status->Rows().size() == 2; }));
  EXPECT_EQ(w->StatusBar->PanelText(2), "Players: 2");
  EXPECT_EQ(status->Listview->Cell(0, 1), "Anna");
  EXPECT_EQ(status->Listview->Cell(1, 0), "2");

  // Chat both ways, with a forged line break shown as a blank.
  bert.Client.SendChat("ahoy\r\nServer: forged");
  TMemo* memo = w->FrameSessionChat->MemoChat;
  ASSERT_TRUE(run([&] { return memo->LineCount() == 1; }));
  // The line break is two characters and each becomes one blank, hence the two blanks after
  // "ahoy". The memo stays at one line, so a player cannot make text look like a line of the
  // server's.
  EXPECT_EQ(memo->Line(0), "Bert: ahoy  Server: forged");
  w->FrameSessionChat->EditChatMessage->SetText("welcome");
  w->FrameSessionChat->ButtonSendMessage->Click();
  // Anna holds two messages by now: Bert's at index 0, passed on by the server, and the operator's
  // at index 1. The memo shows the operator's own line too, so both places are awaited.
  ASSERT_TRUE(run([&] { return anna.Chat.size() == 2 && memo->LineCount() == 2; }));
  EXPECT_EQ(anna.Chat[1], std::make_pair(kServerUserId, std::string("welcome")));
  EXPECT_EQ(memo->Line(1), "Server: welcome");

  // A match from the operator's buttons.
  status->ToolButtonMatchStart->Click();
  ASSERT_TRUE(run([&] { return w->StatusBar->PanelText(1) == "State: Match"; }));
  EXPECT_TRUE(status->ToolButtonMatchStop->Enabled());
  status->ToolButtonMatchStop->Click();
  ASSERT_TRUE(run([&] { return w->StatusBar->PanelText(1) == "State: Idle"; }));

  // Bert is kicked after the question.
  int bertRow = status->Listview->Cell(0, 1) == "Bert" ? 0 : 1;
  // The row is looked up by name and not assumed, so the order of the list does not matter. It
  // must be selected before the click, because the kick goes to the selected player.
  status->Listview->SetItemIndex(bertRow);
  Boxes.clear();
  // The answer has to be in place before the click, as the question is asked and answered inside
  // it. Clearing Boxes just before makes the count of one belong to this question alone.
  Answer = mrYes;
  status->ToolButtonUserKick->Click();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], "Are you sure you want to kick Bert?");
  // The kick has two ends that need not come together: Bert's client learns its reason, and the
  // window drops his row. Waiting for one alone could leave the other check too early.
  ASSERT_TRUE(run([&] { return !bert.Ended().empty() && status->Rows().size() == 1; }));
  EXPECT_EQ(bert.Ended()[0], uint16_t(TDisconnectReason::Kicked));
  EXPECT_EQ(w->StatusBar->PanelText(2), "Players: 1");

  w->ActionServerStop->Execute();
  EXPECT_FALSE(w->Running());
  EXPECT_EQ(w->StatusBar->PanelCount(), 0);
  EXPECT_TRUE(w->ActionServerStart->Enabled());
  // The server is already gone when this wait begins. Anna learns of the stop from her own frames,
  // so the loop has to go on after Running() has turned false.
  ASSERT_TRUE(run([&] { return !anna.Ended().empty(); }));
  EXPECT_EQ(anna.Ended()[0], uint16_t(TDisconnectReason::ServerStopped));
  anna.Client.Shutdown();
  bert.Client.Shutdown();
}

// Follows the lit page buttons through the settings pages and then through the pages of a running
// server. Two buttons lead to the summary page, one among the settings buttons and one among the
// status buttons, so both light up when it shows.
TEST_F(ServerWindow, ThePageButtonsFollowThePageShown) {
  auto w = Window();
  auto down = [](TButton* b) { return static_cast<QPushButton*>(b->Handle())->isChecked(); };
  TButton* const all[] = {w->ButtonServerStart,   w->ButtonServerEnvironment, w->ButtonServerSession,
                          w->ButtonServerConnection, w->ButtonServerStop,    w->ButtonServerSummary,
                          w->ButtonServerPlayers, w->ButtonServerChat};
  // Collects names in the order of the array above, not in the order of clicks. An expected list
  // must keep that order: ButtonServerStart comes before ButtonServerSummary whichever of the two
  // was clicked.
  auto lit = [&] {
    std::vector<std::string> names;
    for (TButton* b : all)
      if (down(b)) names.push_back(b->Name());
    return names;
  };
  using TNames = std::vector<std::string>;
  // A fresh user starts on the connection page.
  EXPECT_EQ(lit(), TNames{"ButtonServerConnection"});
  w->ButtonServerSession->Click();
  EXPECT_EQ(lit(), TNames{"ButtonServerSession"});
  w->ButtonServerEnvironment->Click();
  EXPECT_EQ(lit(), TNames{"ButtonServerEnvironment"});
  w->ButtonServerStart->Click();
  EXPECT_EQ(lit(), (TNames{"ButtonServerStart", "ButtonServerSummary"}));
  w->ButtonServerConnection->Click();
  EXPECT_EQ(lit(), TNames{"ButtonServerConnection"});
  // The connection page's label, spelt right.
  EXPECT_EQ(w->FrameConnection->LabelRequiredBandwidth->Caption(), "Required bandwidth:");
  // Starting the server shows the players; the status buttons follow.
  w->FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
  w->ActionServerStart->Execute();
  ASSERT_TRUE(w->Running()) << (Boxes.empty() ? "" : Boxes[0]);
  EXPECT_EQ(lit(), TNames{"ButtonServerPlayers"});
  w->ButtonServerChat->Click();
  EXPECT_EQ(lit(), TNames{"ButtonServerChat"});
  w->ButtonServerSummary->Click();
  EXPECT_EQ(lit(), (TNames{"ButtonServerStart", "ButtonServerSummary"}));
  w->ActionServerStop->Execute();
  EXPECT_FALSE(w->Running());
}

TEST_F(ServerWindow, AMatchWithoutItsLineBuoysSaysWhyAndReturnSendsTheChatLine) {
  auto w = Window();
  // Two start buoys and one finish buoy: a line short.
  TMultiplayerSession& session = w->Session();
  for (uint8_t kind : {BuoyKindStart, BuoyKindStart, BuoyKindFinish}) {
    session.NextBuoyKind = kind;
    session.AddBuoy(10.0 * kind, 5.0);
  }
  session.Modified = false;
  w->FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
  w->ActionServerStart->Execute();
  ASSERT_TRUE(w->Running()) << (Boxes.empty() ? "" : Boxes[0]);
  TSteadyTransportClock clock;
  THeadlessSimulator anna(TGUID{1, 0, 0, {}}, clock);
  ASSERT_EQ(anna.Join(w->Server()->Port(), TGUID{}, 0, "Anna", 1, 2), 0);
  auto run = [&](const std::function<bool()>& done) {
    return RunUntil([&] {
      anna.Frame();
      return done();
    });
  };
  TFrameSessionStatus* status = w->FrameSessionStatus;
  ASSERT_TRUE(run([&] { return status->Rows().size() == 1; }));

  // The refusal is decided inside the click, so the box and the unchanged state are checked
  // straight after it, without running the loop.
  Boxes.clear();
  status->ToolButtonMatchStart->Click();
  EXPECT_EQ(Boxes, std::vector<std::string>{"The match course needs two start and two finish buoys."});
  EXPECT_FALSE(w->Server()->MatchRunning());
  EXPECT_EQ(w->StatusBar->PanelText(1), "State: Idle");

  // Return in the chat line sends it, as the button does, and empties it.
  TEdit* edit = w->FrameSessionChat->EditChatMessage;
  edit->SetText("welcome");
  // sendEvent hands the key straight to the edit's widget and returns after it was handled, so
  // neither focus nor the event loop is needed and the emptied text can be checked on the next
  // line. It does not take ownership, which is why the event may live on the stack.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(edit->Handle(), &press);
  EXPECT_EQ(edit->Text(), "");
  ASSERT_TRUE(run([&] { return !anna.Chat.empty(); }));
  EXPECT_EQ(anna.Chat[0], std::make_pair(kServerUserId, std::string("welcome")));
  // An empty line sends nothing.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(edit->Handle(), &again);
  // That nothing was sent cannot be waited for. The test stops the server instead and waits until
  // Anna has heard of it; a chat line sent before the stop has had its time to arrive by then, and
  // her count must still be one.
  w->ActionServerStop->Execute();
  ASSERT_TRUE(run([&] { return !anna.Ended().empty(); }));
  EXPECT_EQ(anna.Chat.size(), 1u);
  anna.Client.Shutdown();
}

TEST_F(ServerWindow, AStartThatCannotBeginShowsWhyAndReturnsToTheSettings) {
  // A port held by another program.
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed address has port 0, which lets the system choose a free port on any local address;
  // getsockname then reads the choice back. The socket stays open until the end of the test, so
  // the server's own bind to that port must fail.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(held, reinterpret_cast<sockaddr*>(&a), &len);
  // One failing start: what is entered on the connection page and the one box it must bring. Each
  // case has a single cause: the first three do not register, so the gateway cannot stop them, and
  // the last has a free port. 70000 also shows that the range is tested on the full number: cut to
  // 16 bits it would be 4464, which lies within the range.
  struct TCase {
    std::string Port;
    bool Register;
    std::string Gateway;
    std::string Box;
  } const cases[] = {
      {std::to_string(ntohs(a.sin_port)), false, "", "TUDPServer.Initialize: Bind to port failed."},
      {"80", false, "", "Port must be between 1024 and 65535"},
      {"70000", false, "", "Port must be between 1024 and 65535"},
      {std::to_string(FreeUdpPort()), true, "", "Gateway address not correct"},
  };
  // One window serves all the cases, so each later start also shows that the failure before it
  // left the window usable.
  auto w = Window();
  for (const TCase& c : cases) {
    Boxes.clear();
    // Leaves the connection page first. Without this step the page could still be showing from
    // before, and the check below would not prove that the failure brought it back.
    w->ButtonServerSession->Click();
    w->FrameConnection->ComboBoxPort->SetText(c.Port);
    w->FrameConnection->CheckBoxRegisterSession->SetChecked(c.Register);
    w->FrameConnection->ComboBoxGatewayAddresses->SetText(c.Gateway);
    w->ActionServerStart->Execute();
    EXPECT_FALSE(w->Running()) << c.Port;
    ASSERT_EQ(Boxes.size(), 1u) << c.Port;
    EXPECT_EQ(Boxes[0], c.Box);
    EXPECT_TRUE(Shown(w->FrameConnection)) << c.Port;
    EXPECT_TRUE(w->ActionServerStart->Enabled());
    EXPECT_TRUE(w->Enabled());
  }
  close(held);
}

TEST_F(ServerWindow, AStoredSessionThatDoesNotOpenIsReportedAndForgotten) {
  // The first name leads out of the session folder, the second names a file inside it that is no
  // complete session. Both must end alike: one box with the name in it, no session file open, and
  // the stored name emptied so that the next start does not meet it again.
  for (const char* name : {"../outside.mps", "broken.mps"}) {
    ForceDirectories(TFormOHX1Server::SessionFolder());
    WriteFileBytes(TFormOHX1Server::SessionFolder() + "broken.mps", "[header]\r\napplication={0}\r\n");
    RegWriteString(rsUserProgram, kServerSettingsKey, "SessionFileName", name);
    Boxes.clear();
    auto w = Window();
    ASSERT_EQ(Boxes.size(), 1u) << name;
    EXPECT_NE(Boxes[0].find(name), std::string::npos) << Boxes[0];
    EXPECT_TRUE(w->SessionFileName().empty());
    // The mark differs from the expected result, so the comparison can only succeed if the read
    // has really assigned the variable.
    std::string stored = "?";
    RegReadStringDef(rsUserProgram, kServerSettingsKey, "SessionFileName", "", stored);
    EXPECT_EQ(stored, "");
  }
}

TEST_F(ServerWindow, SavesToTheFirstFreeNumberAndOpensItNextTime) {
  {
    // The inner block ends the first window before the second is built, so the second can know the
    // file only from what was stored.
    auto w = Window();
    // A typed key goes the way of an operator's edit and marks the session as modified, without
    // which there would be nothing to save.
    w->FrameSession->EditSessionName->TypeKey('X');
    EXPECT_TRUE(w->Session().Modified);
    // Must be set up before the save is asked for: the save window is modal, and
    // SaveSessionIfModified does not return until it has been answered.
    WhenModal([](TForm* f) { DynamicCast<TFormSessionSave>(f)->ButtonSave->Click(); });
    ASSERT_TRUE(w->SaveSessionIfModified());
    EXPECT_EQ(w->SessionFileName(), "multi0001.mps");
    EXPECT_TRUE(FileExists(TFormOHX1Server::SessionFolder() + "multi0001.mps"));
  }
  auto again = Window();
  EXPECT_EQ(again->SessionFileName(), "multi0001.mps");
  EXPECT_EQ(again->Session().Name, again->FrameSession->GetSessionName());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(ServerWindow, MinimisingWithoutATrayKeepsTheWindow) {
  auto w = Window();
  w->ShowWindow();
  ASSERT_FALSE(w->HasTrayIcon());
  // Minimises the underlying Qt widget and gives Qt a moment to carry it out before the window's
  // own handler is called. Without a tray icon a hidden window could not be brought back, so it
  // has to stay visible. The tip is available even then.
  w->Handle()->showMinimized();
  RunFor(50);
  w->Minimised();
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->TrayTip(), "Server stopped");
}

TEST_F(ServerWindow, TheNumberEditsReadTypedTextInTheirLocale) {
  TFormatSettings comma = InvariantFormatSettings();
  comma.DecimalSeparator = ',';
  TForm form(nullptr);
  // The keys typed into an empty box and the text that must stand there afterwards with two
  // decimals. Either sign is taken as the box's own decimal sign: "1,5" becomes 1.50 with a point,
  // "1.5" becomes 1,50 with a comma. Other characters are dropped, so "2x,2" reads as 2,2 and
  // shows as 2,20.
  struct TCase {
    const TFormatSettings* Format;
    const char* Keys;
    const char* Shown;  // after leaving the box
  } const cases[] = {{&InvariantFormatSettings(), "1,5", "1.50"}, {&comma, "1.5", "1,50"}, {&comma, "2x,2", "2,20"}};
  for (const TCase& c : cases) {
    TNumberEdit edit(&form, *c.Format);
    edit.SetParent(&form);
    edit.SetEditType(etFloatFixed);
    edit.SetDigits(2);
    edit.SetMax(10);
    edit.SetText("");
    for (const char* k = c.Keys; *k; ++k) edit.TypeKey(*k);
    edit.OnExit = nullptr;
    // Leaving the box rewrites the text from the value.
    edit.SetValue(edit.Value());
    EXPECT_EQ(edit.Text(), c.Shown) << c.Keys;
  }
  // The player count box clamps what is typed.
  auto w = Window();
  TNumberEdit* players = w->FrameConnection->EditPlayerCount;
  players->SetText("");
  // The second 9 would make 99; the value is held at 16, the highest player count.
  for (char k : std::string("99")) players->TypeKey(k);
  EXPECT_EQ(players->Value(), 16);
}

TEST_F(ServerWindow, TheSummaryTellsTheSettingsAsTheyAreWhenShown) {
  auto w = Window();
  TFrameSessionStart* summary = w->FrameSessionStart;
  w->ButtonServerStart->Click();
  ASSERT_EQ(summary->Rows().size(), 16u);
  EXPECT_EQ(summary->ListViewSummary->RowCount(), 16);
  EXPECT_EQ(summary->ListViewSummary->Cell(1, 0), "- Host");
  EXPECT_EQ(summary->ListViewSummary->RowColor(0), TColor(0xF0F0F0));
  EXPECT_EQ(summary->ListViewSummary->RowColor(1), clWhite);
  // The rows share the table's 350 pixels below its header: every one,
  // "Visibility" the last, shows and no scroll bar does.
  TReportListView* table = summary->ListViewSummary;
  // Also true for a table without rows, so the row count is checked separately.
  auto allShown = [&] {
    for (int r = 0; r < table->RowCount(); ++r)
      if (!table->RowShown(r)) return false;
    return true;
  };
  // The height is shared out in whole pixels, rounded down after one pixel is set aside, so the
  // rows together never pass the area. If the area were 330, 16 rows would get 329 / 16 = 20
  // pixels each, 320 in all, and 17 rows would get 19 each, 323 in all.
  const int area = table->RowAreaHeight();
  EXPECT_LT(area, 350);
  EXPECT_EQ(table->RowHeight(), (area - 1) / 16);
  EXPECT_EQ(table->Cell(15, 0), "- Visibility");
  EXPECT_TRUE(allShown());
  EXPECT_FALSE(table->ScrollBarShown());
  // The lobby adds the gateway row; every row gets a little shorter.
  w->FrameConnection->CheckBoxRegisterSession->SetChecked(true);
  // The rows are gathered when the page is shown, so the click is needed again after the box was
  // ticked, even though the summary is already in front.
  w->ButtonServerStart->Click();
  EXPECT_EQ(table->RowCount(), 17);
  EXPECT_EQ(table->RowHeight(), (area - 1) / 17);
  EXPECT_EQ(table->Cell(5, 0), "- Use Gateway");
  EXPECT_TRUE(allShown());
  // Without the start button the table is taller.
  summary->SetStartButtonVisible(false);
  EXPECT_EQ(table->RowHeight(), (table->RowAreaHeight() - 1) / 17);
  // The table gains the 35 pixels the start button took up. In the example of 330 this gives 365,
  // and 364 / 17 makes rows of 21 pixels.
  EXPECT_EQ(table->RowAreaHeight(), area + 35);
  EXPECT_TRUE(allShown());
  EXPECT_FALSE(table->ScrollBarShown());
}

TEST_F(ServerWindow, TheSessionPageTakesTheCountdownAndTheStartRule) {
  auto w = Window();
  TFrameSession* page = w->FrameSession;
  EXPECT_EQ(page->GetCountdownTime(), 120u);
  EXPECT_TRUE(page->GetUserCanStart());
  // Cleared so that the flag found further down can only come from the countdown edit.
  w->Session().Modified = false;
  // A countdown below 10 s is taken as 10 when the box is left.
  page->EditCountdown->SetText("");
  page->EditCountdown->TypeKey('5');
  // The lower limit is applied on leaving the box and not at each key, since a typed 5 may be the
  // beginning of 50. The event plays the operator tabbing away.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(page->EditCountdown->Handle(), &out);
  EXPECT_EQ(page->GetCountdownTime(), 10u);
  EXPECT_EQ(w->Session().CountDownTime, 10u);
  EXPECT_TRUE(w->Session().Modified);
  page->CheckBoxUserCanStart->SetChecked(false);
  EXPECT_FALSE(w->Session().UserCanStart);
  // Showing a session sets both without a change.
  w->Session().Modified = false;
  // These setters fill the page from a session, which is no edit by the operator; if they marked
  // it as modified, merely opening a session would lead to a question about saving.
  page->SetCountdownTime(300);
  page->SetUserCanStart(true);
  EXPECT_FALSE(w->Session().Modified);
  EXPECT_EQ(page->GetCountdownTime(), 300u);
}

TEST_F(ServerWindow, TheChosenSceneryGivesTheSessionItsTimeZoneAndTheEnvironmentItsAirPressureAndDepth) {
  // The file formats and scenery classes must be registered before a scenery is read, and the
  // folder must be in place before the window is built, because the list of sceneries is made
  // then.
  RegisterObjectFileFormats();
  RegisterEngineFileFormats();
  InstallSceneryRegistrations();
  std::filesystem::copy(std::string(KV_SOURCE_DIR) + "/content/sceneries/GullIsland", Folder + "sceneries/GullIsland",
                        std::filesystem::copy_options::recursive);
  auto w = Window();
  TFrameSession* page = w->FrameSession;
  // No scenery: GMT, the standard atmosphere and 25 m.
  EXPECT_EQ(page->GetSceneryTimeZone(), tzGMT);
  EXPECT_FLOAT_EQ(page->GetSceneryAirPressure(), 101325);
  EXPECT_FLOAT_EQ(page->GetSceneryDepth(), 25);
  EXPECT_EQ(w->Session().TimeZone, tzGMT) << "a new session sails in GMT, not zone 0";

  // The geodetics are shared by the whole process and another test may have set them up already,
  // hence the question first. The test then loads the scenery itself and takes the expected values
  // from it, so no number has to be kept in step with the content.
  if (!GeodeticsInitialised()) GeodeticsInit();
  const TScenery gull(nullptr, Folder + "sceneries/GullIsland/scenery.scn");
  TComboBox* scenery = page->ComboBoxScenery;
  const int index = scenery->Items().IndexOf("Gull Island");
  // Index 0 is "No Scenery" and a name that is not found gives -1, so only an index above 0 is the
  // scenery itself.
  ASSERT_GT(index, 0);
  scenery->SetItemIndex(index);
  EXPECT_EQ(w->Session().TimeZone, uint8_t(const_cast<TScenery&>(gull).TimeZone()));
  EXPECT_FLOAT_EQ(page->GetSceneryAirPressure(), const_cast<TScenery&>(gull).AirPressure());
  const float depth = const_cast<TScenery&>(gull).GetMeanDepth();
  // A mean depth of 0 would point to a scenery without usable depths, and the comparison that
  // follows would then prove little.
  ASSERT_GT(depth, 0);
  EXPECT_FLOAT_EQ(w->FrameEnvironment->WaterDepth(), depth);
  EXPECT_FLOAT_EQ(w->FrameEnvironment->BaseAirPressure(), const_cast<TScenery&>(gull).AirPressure());

  // Back to no scenery: the defaults again.
  scenery->SetItemIndex(0);
  EXPECT_FLOAT_EQ(w->FrameEnvironment->WaterDepth(), 25);
  EXPECT_EQ(w->Session().TimeZone, tzGMT);
}

TEST_F(ServerWindow, AnUnreadableSceneryIsReportedInTheWindowAndTheSessionSailsOnItsDefaults) {
  RegisterObjectFileFormats();
  RegisterEngineFileFormats();
  InstallSceneryRegistrations();
  std::filesystem::copy(std::string(KV_SOURCE_DIR) + "/content/sceneries/GullIsland", Folder + "sceneries/GullIsland",
                        std::filesystem::copy_options::recursive);
  auto w = Window();
  TComboBox* scenery = w->FrameSession->ComboBoxScenery;
  const int index = scenery->Items().IndexOf("Gull Island");
  ASSERT_GT(index, 0);
  // Listed while it was sound, broken before it is chosen.
  std::ofstream(Folder + "sceneries/GullIsland/scenery.scn", std::ios::trunc) << "not a scenery";
  // The stream above is a temporary that closes at the end of its statement, so the broken text is
  // on disk before the choice. The list still holds the name from when the window was built; the
  // failure therefore comes from reading the file at the moment of choosing.
  Boxes.clear();
  scenery->SetItemIndex(index);
  // The failed read ends in one box and not in an exception out of SetItemIndex, and the session
  // and the environment page hold the same values as with no scenery: GMT and 25 m.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find("could not be read"), std::string::npos) << Boxes[0];
  EXPECT_EQ(w->Session().TimeZone, tzGMT);
  EXPECT_FLOAT_EQ(w->FrameEnvironment->WaterDepth(), 25);
}
