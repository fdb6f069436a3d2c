/*
 * Drives the launcher and the start-situation window as real forms, with their surroundings
 * replaced by recorders and fakes. A fixture builds a program folder of its own and sets the
 * process-wide program information and graphics factory, which its destructor takes back. Tests
 * then call click handlers or send events and compare captions, visibility and the recorded calls.
 * Modal windows block the call that opens them, so the code that answers them is armed before that
 * call. The start-situation tests write small content files first and build a catalogue from them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <functional>

#include "engine3d/device/d3d_enum.h"
#include "foundation/file_helpers.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/vcl/browse.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "multiplayer/udp_startup.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/graphics/recording_device.h"
#include "platform/vcl/picture.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/testing/run_events.h"
#include "platform/vcl/vcl_testing.h"
#include "simulator/installed_situations.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/frm_ohx1_launch.h"
#include "simulator/launcher/frm_start_situation.h"
#include "simulator/launcher/launcher_pictures.h"
#include "simulator/launcher/launcher_services.h"
#include "foundation/vcl/report_list_view.h"
#include "simulator/testing/content_fixtures.h"

namespace {

// ---------------------------------------------------------------- shared set-up

// A program folder with the English help page, a program information
// object naming it (version 1.2.3.4) and a fake graphics system with one
// adapter.
class TProgramFixture {
 public:
  TProgramFixture() {
    // The counter gives each fixture in the process its own folder, so files written by one test
    // are not found by the next.
    static int n = 0;
    Folder = GetTempDirectory() + "launcher" + std::to_string(++n) + "/";
    ForceDirectoryPath(Folder + "Help");
    std::ofstream(Folder + "Help/ohx1en.html") << "<html></html>";
    // The delivered pictures.
    EXPECT_EQ(symlink((std::string(KV_SOURCE_DIR) + "/content/resource").c_str(), (Folder + "resource").c_str()), 0);
    SetMainRegistryKeys("Ondrevik Helm Test", "1");
    // The version packs one part into each byte: 0x01020304 is shown as 1.2.3.4.
    Info = new TProgInfo("Ondrevik Helm", TGUID{}, 0x01020304, false, 0);
    Info->ProgramFolder = Folder;
    SetProgInfo(Info);
    SetGraphicsSystemFactory([] { return std::make_unique<TRecordingSystem>(); });
  }
  ~TProgramFixture() {
    // The global pointer is cleared before the object is deleted, so that nothing can reach it
    // through ProgInfo() afterwards.
    SetProgInfo(nullptr);
    delete Info;
    ReleaseDirect3D8Instance();
    SetGraphicsSystemFactory(nullptr);
    // The language is process-wide and the help test switches it to German; without this, later
    // tests would compare English texts with German ones.
    SetLanguage(lngEnglish);
  }
  std::string Folder;
  TProgInfo* Info = nullptr;
};

// The text of the message box on screen, then its OK button.
std::string CloseMessageBox(TForm* box) {
  // Without a box the caller gets a text that matches no expected message, so its comparison fails
  // readably instead of crashing here.
  if (!box) return "(no box)";
  std::string text;
  if (auto* label = DynamicCast<TLabel>(box->FindComponent("Message"))) text = label->Caption();
  // Clicks the real Qt button, so the box closes the way a user closes it. A box without an OK
  // button is ended with mrCancel, because otherwise the modal call under test would not return.
  if (auto* ok = DynamicCast<TButton>(box->FindComponent("OK")))
    static_cast<QPushButton*>(ok->Handle())->click();
  else
    box->SetModalResult(mrCancel);
  return text;
}

// Shared by the whole file, so a test clears it before it starts recording.
std::vector<std::string> gHelpOpened;
// Answering true counts as the page having been opened, so no message box follows. The help test
// puts in an opener that answers false to get the box.
bool RecordHelp(const std::string& Path, const std::string&) {
  gHelpOpened.push_back(Path);
  return true;
}

// ---------------------------------------------------------------- the launcher

struct TRunCall {
  uint8_t Mode;
  std::string FileName;
  // Kept for comparing addresses with the launcher's own list; the recorder does not own it.
  TD3DDeviceList* DeviceList;
  // Taken while the run is going on, since the launcher is visible again by the time the click
  // returns.
  bool LauncherVisible;
};

// Gives each test a shown launcher whose three services are recorders. NextExitCode, ChooseAnswer
// and ThrowFromRun are read at the moment of the call, so a test can change them between two
// clicks.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Launcher = std::make_unique<TFormOHX1Launch>(nullptr);
    Launcher->ShowWindow();
    LauncherServices().RunSimulator = [this](uint8_t Mode, const std::string& FileName, TD3DDeviceList* List) {
      // The call is recorded before a possible throw, so a run that fails still appears in Runs.
      Runs.push_back({Mode, FileName, List, Launcher->Visible()});
      if (ThrowFromRun) throw EInvalidOperation("the run failed");
      return NextExitCode;
    };
    LauncherServices().ChooseSituation = [this](uint8_t Mode, std::string& FileName) {
      Chosen.push_back(Mode);
      // The name is filled in even when the answer is false, so a refused choice shows that the
      // launcher goes by the answer and not by the name.
      FileName = "/situations/chosen.ini";
      return ChooseAnswer;
    };
    LauncherServices().StartProgram = [this](const std::string& Path) {
      Started.push_back(Path);
      return true;
    };
  }
  void TearDown() override {
    // The launcher goes first, while the services it may call still exist. The reset then drops
    // the lambdas, which hold this fixture's pointer and would dangle in the process-wide services
    // after the test.
    Launcher.reset();
    ResetLauncherServices();
    SetHelpDocumentOpener(nullptr);
    Application()->SetHelpFile("");
  }

  // Lists the six main-page buttons first and the three multiplayer ones after them, so the main
  // page reads as six times true, then three times false.
  std::vector<bool> Visibility() const {
    std::vector<bool> v;
    for (TImageButton* b : {L()->ButtonMainStart, L()->ButtonMainMultiplayer, L()->ButtonMainDemo,
                            L()->ButtonMainConfigure, L()->ButtonMainHelp, L()->ButtonMainExit,
                            L()->ButtonMultiplayerServer, L()->ButtonMultiplayerJoin, L()->ButtonMultiplayerBack})
      v.push_back(b->Visible());
    return v;
  }
  TFormOHX1Launch* L() const { return Launcher.get(); }
  // Turns a point of the launcher's client area into screen pixels: with the origin at (100, 80),
  // (250, 100) becomes (350, 180). Inside the fixture this name hides the global Screen(), which
  // therefore needs its leading colons.
  TPoint Screen(int x, int y) const {
    const TPoint o = L()->ClientOrigin();
    return {o.X + x, o.Y + y};
  }

  // Declared before Launcher so that the folder, the program information and the graphics factory
  // are in place first and go away last.
  TProgramFixture Program;
  std::unique_ptr<TFormOHX1Launch> Launcher;
  std::vector<TRunCall> Runs;
  std::vector<uint8_t> Chosen;
  std::vector<std::string> Started;
  int NextExitCode = 0;
  bool ChooseAnswer = true;
  bool ThrowFromRun = false;
};

TEST_F(LauncherTest, StartsWithTheMainPageTextsAndADeviceList) {
  EXPECT_EQ(L()->Width(), 500);
  EXPECT_EQ(L()->Height(), 480);
  EXPECT_EQ(L()->BorderStyle(), bsNone);
  // Stops the test here on a null list, as the next line dereferences it.
  ASSERT_NE(L()->DeviceList, nullptr);
  EXPECT_GE(L()->DeviceList->GetCount(), 1);
  EXPECT_EQ(Visibility(), (std::vector<bool>{true, true, true, true, true, true, false, false, false}));
  EXPECT_EQ(L()->LabelVersion->Caption(), "Version: 1.2.3.4");
  EXPECT_EQ(L()->ButtonMainExit->Caption(), "Exit");
  EXPECT_EQ(L()->ButtonMainHelp->Caption(), "Help");
  EXPECT_EQ(L()->ButtonMultiplayerServer->Caption(), "Start a multiplayer session");
  EXPECT_EQ(L()->ButtonMultiplayerJoin->Caption(), "Join multiplayer session");
  EXPECT_EQ(Program.Info->ErrorLogFile, UserDataFolder() + "errorlog.txt");
  // Multiplayer follows the datagram probe; Configure is offered; the
  // update check shows while it runs.
  EXPECT_EQ(L()->ButtonMainMultiplayer->Enabled(), UDPStartup().Available);
  EXPECT_TRUE(L()->ButtonMainConfigure->Enabled());
  EXPECT_TRUE(L()->ButtonMultiplayerJoin->Enabled());
  EXPECT_TRUE(L()->LabelUpdate->Visible());
  EXPECT_TRUE(L()->ImageUpdates->Visible());
  EXPECT_EQ(Application()->HelpFile(), Program.Folder + "Help/ohx1en.html");
}

TEST_F(LauncherTest, MultiplayerAndBackSwitchThePages) {
  const std::vector<bool> main{true, true, true, true, true, true, false, false, false};
  const std::vector<bool> multiplayer{false, false, false, false, false, false, true, true, true};
  L()->ButtonMainMultiplayerClick(nullptr);
  EXPECT_EQ(Visibility(), multiplayer);
  // The focus has to move along with the page, since the button that had it may just have been
  // hidden.
  EXPECT_EQ(L()->ActiveControl(), L()->ButtonMultiplayerServer);
  L()->ButtonMultiplayerBackClick(nullptr);
  EXPECT_EQ(Visibility(), main);
  EXPECT_EQ(L()->ActiveControl(), L()->ButtonMainStart);
  // Through the buttons as the user clicks them.
  L()->ButtonMainMultiplayer->Click();
  EXPECT_EQ(Visibility(), multiplayer);
  L()->ButtonMultiplayerBack->Click();
  EXPECT_EQ(Visibility(), main);
}

TEST_F(LauncherTest, StartAndDemoHideTheLauncherAroundTheRun) {
  struct Case {
    // A pointer to the handler lets one loop body serve both buttons; the null argument stands in
    // for the sender.
    void (TFormOHX1Launch::*Click)(TObject*);
    bool Chooses;
    uint8_t SituationMode;
    size_t Runs;
    uint8_t RunMode;
  } cases[] = {
      {&TFormOHX1Launch::ButtonMainStartClick, true, smSituation, 1, rmSingleUser},
      {&TFormOHX1Launch::ButtonMainDemoClick, true, smDemonstration, 1, rmDemonstration},
      {&TFormOHX1Launch::ButtonMainStartClick, false, smSituation, 0, 0},
  };
  for (const Case& c : cases) {
    // Both records are emptied for each case, so the sizes checked below count this click alone.
    Runs.clear();
    Chosen.clear();
    ChooseAnswer = c.Chooses;
    (L()->*c.Click)(nullptr);
    ASSERT_EQ(Chosen.size(), 1u);
    EXPECT_EQ(Chosen[0], c.SituationMode);
    ASSERT_EQ(Runs.size(), c.Runs);
    if (c.Runs) {
      EXPECT_EQ(Runs[0].Mode, c.RunMode);
      EXPECT_EQ(Runs[0].FileName, "/situations/chosen.ini");
      // The run gets the launcher's own list, not a second one.
      EXPECT_EQ(Runs[0].DeviceList, L()->DeviceList.get());
      EXPECT_FALSE(Runs[0].LauncherVisible);
    }
    // Checked for the refused choice as well, where there was no run to come back from.
    EXPECT_TRUE(L()->Visible());
  }
}

// Runs Join once for each exit code. Codes 0 and 1 pass silently, 2 to 5 have texts of their own,
// and 6 shares its text with a code outside the range such as 200.
TEST_F(LauncherTest, JoinShowsTheMessageOfTheExitCodeAndAlwaysTheLauncherAgain) {
  struct Case {
    int ExitCode;
    const char* Message;  // "" for none
  } cases[] = {
      {0, ""},
      {1, ""},
      {2, "Client not responding."},
      {3, "The session was terminated by the server."},
      {4, "The server does not respond."},
      {5, "The server has removed you from the session."},
      {6, "An unknown error has occured."},
      {200, "An unknown error has occured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ExitCode);
    EXPECT_EQ(ExitCodeMessage(c.ExitCode), c.Message);
    Runs.clear();
    NextExitCode = c.ExitCode;
    std::string shown;
    // Armed only when a text is expected, and before the click, because the click does not return
    // until the box is closed. For a silent code shown stays empty and equals the empty Message.
    if (*c.Message) WhenModal([&](TForm* box) { shown = CloseMessageBox(box); });
    L()->ButtonMultiplayerJoinClick(nullptr);
    EXPECT_EQ(shown, c.Message);
    ASSERT_EQ(Runs.size(), 1u);
    EXPECT_EQ(Runs[0].Mode, rmMultiplayer);
    EXPECT_EQ(Runs[0].FileName, UserDataFolder() + "situations/multiplayer.ini");
    EXPECT_FALSE(Runs[0].LauncherVisible);
    EXPECT_TRUE(L()->Visible());
  }
  // A run that fails still brings the launcher back.
  ThrowFromRun = true;
  // The exception has to reach the caller after the launcher is shown again. ThrowFromRun stays
  // set, so Start below goes through the same path.
  EXPECT_THROW(L()->ButtonMultiplayerJoinClick(nullptr), EInvalidOperation);
  EXPECT_TRUE(L()->Visible());
  EXPECT_THROW(L()->ButtonMainStartClick(nullptr), EInvalidOperation);
  EXPECT_TRUE(L()->Visible());
}

TEST_F(LauncherTest, ServerStartsBesideTheProgramOrTellsItIsMissing) {
  EXPECT_EQ(L()->ServerProgramFile, GetProgramFolder() + ServerProgramName);
  // Points into the test's own folder, where no such file has been written, so the click ends in
  // the message and never reaches StartProgram.
  L()->ServerProgramFile = Program.Folder + "no-such-server";
  std::string shown;
  WhenModal([&](TForm* box) { shown = CloseMessageBox(box); });
  L()->ButtonMultiplayerServerClick(nullptr);
  EXPECT_EQ(shown, "Multiplayer server cannot be started because the server doesn't exist.");
  EXPECT_TRUE(Started.empty());
  EXPECT_TRUE(L()->Visible());

  L()->ServerProgramFile = Program.Folder + "server";
  // It is enough that the file exists. The recorder takes the place of SpawnProgram, so this
  // script is not run.
  std::ofstream(L()->ServerProgramFile) << "#!/bin/sh\n";
  L()->ButtonMultiplayerServerClick(nullptr);
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0], Program.Folder + "server");
  EXPECT_TRUE(L()->Visible());
}

// Calls SpawnProgram itself, not the recorder. The empty and the relative path are refused before
// a spawn is tried, the third fails in posix_spawn, and the last really starts a short program
// that the detached thread reaps.
TEST_F(LauncherTest, OnlyAbsoluteProgramPathsAreSpawned) {
  EXPECT_FALSE(SpawnProgram(""));
  EXPECT_FALSE(SpawnProgram("relative/server"));
  EXPECT_FALSE(SpawnProgram("/no/such/program"));
  EXPECT_TRUE(SpawnProgram("/bin/true"));
}

std::vector<std::string> gUrlsOpened;
bool RecordUrl(const std::string& Url) {
  gUrlsOpened.push_back(Url);
  return true;
}

TEST_F(LauncherTest, WebsiteOpensOnlyWebAddressesFromTheSetting) {
  gUrlsOpened.clear();
  // The opener is process-wide, so the earlier one is kept and put back before the result is
  // checked.
  const TUrlOpener previous = SetUrlOpener(&RecordUrl);
  EXPECT_EQ(L()->WebsiteURL, "");  // no setting: nothing to open
  EXPECT_FALSE(L()->ButtonWebsite->Visible()) << "a tab that does nothing is not shown";
  // Five values are tried, and the two with an http or https scheme are expected to reach the
  // opener, in this order. Setting the field directly skips the reading of the setting.
  for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "https://boats.example/", "http://x.example"}) {
    L()->WebsiteURL = url;
    L()->ButtonWebsiteClick(nullptr);
  }
  SetUrlOpener(previous);
  EXPECT_EQ(gUrlsOpened, (std::vector<std::string>{"https://boats.example/", "http://x.example"}));
}

TEST_F(LauncherTest, ButtonsAndShadowedLabelsTakeTheMouseAndTheRestDrags) {
  // The label's visibility depends on the update state, so it is fixed here to make the hit test
  // independent of how far the check has come.
  L()->LabelUpdate->SetVisible(true);
  // The website strip of a launcher with a web address to open.
  L()->ButtonWebsite->SetVisible(true);
  // HTCLIENT leaves the mouse to the control under it; HTCAPTION makes the spot act as a title
  // bar, which this borderless window lacks.
  struct Case {
    int X, Y, Expected;
    const char* What;
  } cases[] = {
      {110, 258, HTCLIENT, "Start"},
      {390, 430, HTCAPTION, "below Exit"},
      {5, 260, HTCLIENT, "website strip"},
      {470, 8, HTCLIENT, "minimise"},
      {486, 8, HTCLIENT, "close"},
      {45, 448, HTCLIENT, "update text"},
      {5, 4, HTCAPTION, "version label"},
      {250, 100, HTCAPTION, "background"},
      {30, 448, HTCAPTION, "the hidden update icon"},
  };
  for (const Case& c : cases) EXPECT_EQ(L()->NCHitTest(Screen(c.X, c.Y)), c.Expected) << c.What;
  // Hidden buttons do not count: the update text hidden again drags.
  L()->LabelUpdate->SetVisible(false);
  EXPECT_EQ(L()->NCHitTest(Screen(45, 448)), HTCAPTION);
}

// A left press, a move and a release on the form's window, in screen
// pixels, as the window system delivers them.
void DragOnWindow(TForm* form, TPoint from, TPoint to) {
  QWidget* w = form->Handle();
  // Gives Qt the position twice, on the screen and within the widget. The local one is worked out
  // at each send, as the window may have moved since the press.
  auto send = [w](QEvent::Type type, TPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF global(at.X, at.Y);
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so a caller can read the new position
    // right after the drag.
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // A move is caused by no button, while the held left button is still listed; a drag is told from
  // a plain move by that.
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST_F(LauncherTest, DraggingTheBackgroundMovesTheWindow) {
  // Sets a known starting place, so the expected results are plain sums.
  L()->SetBounds(100, 80, L()->Width(), L()->Height());
  // The mouse goes 30 to the right and 20 down, so the window ends at 100 + 30 = 130 and 80 + 20 =
  // 100.
  DragOnWindow(L(), Screen(250, 100), Screen(280, 120));
  EXPECT_EQ(L()->Left(), 130);
  EXPECT_EQ(L()->Top(), 100);
  // A press that the window hit-tests as a control does not drag.
  L()->SetBounds(100, 80, L()->Width(), L()->Height());
  L()->LabelUpdate->SetVisible(true);
  // The press lands on the update text. Had it dragged, the window would stand at (145, 102).
  DragOnWindow(L(), Screen(45, 448), Screen(90, 470));
  EXPECT_EQ(L()->Left(), 100);
  EXPECT_EQ(L()->Top(), 80);
}

// First checks the choice of page as a plain function of folder and language, then the Help button
// that opens it, and last the two messages for a page that cannot be shown.
TEST_F(LauncherTest, HelpOpensTheLanguagesPageWithEnglishForTheRest) {
  std::ofstream(Program.Folder + "Help/ohx1de.html") << "<html></html>";
  struct Case {
    TLanguage Language;
    const char* Page;
  } cases[] = {
      {lngEnglish, "ohx1en"}, {lngDutch, "ohx1en"},  // no Dutch page installed
      {lngGerman, "ohx1de"},  {lngFrench, "ohx1en"}, {lngSpanish, "ohx1en"},
      {lngItalian, "ohx1en"}, {lngDanish, "ohx1en"}, {lngSwedish, "ohx1en"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpFileForLanguage(Program.Folder, c.Language), Program.Folder + "Help/" + c.Page + ".html")
        << int(c.Language);
  // Every language of its own once its page is there; never for Spanish,
  // Danish and Swedish.
  for (const char* code : {"nl", "fr", "it", "es", "da", "sv"})
    std::ofstream(Program.Folder + "Help/ohx1" + code + ".html") << "<html></html>";
  for (auto [language, page] : {std::pair{lngDutch, "ohx1nl"}, {lngFrench, "ohx1fr"}, {lngItalian, "ohx1it"},
                                {lngSpanish, "ohx1en"}, {lngDanish, "ohx1en"}, {lngSwedish, "ohx1en"}})
    EXPECT_EQ(HelpFileForLanguage(Program.Folder, language), Program.Folder + "Help/" + page + ".html");

  gHelpOpened.clear();
  SetHelpDocumentOpener(&RecordHelp);
  SetLanguage(lngGerman);
  // Applies the new language to the launcher that already exists; the Help button is then expected
  // to open the German page.
  L()->ApplyTexts();
  L()->ButtonMainHelpClick(nullptr);
  ASSERT_EQ(gHelpOpened.size(), 1u);
  EXPECT_EQ(gHelpOpened[0], Program.Folder + "Help/ohx1de.html");

  // No program opens the page, or the page is gone: the user is told.
  SetHelpDocumentOpener([](const std::string&, const std::string&) { return false; });
  std::string told;
  WhenModal([&](TForm* Box) { told = CloseMessageBox(Box); });
  L()->ButtonMainHelpClick(nullptr);
  EXPECT_EQ(told, "The help page " + Program.Folder + "Help/ohx1de.html could not be shown: no program to show it "
                  "was found.");
  // The opener that answers false is still in place, so getting the other text shows that a
  // missing page is told apart from a missing program.
  Application()->SetHelpFile(Program.Folder + "Help/gone.html");
  // Emptied so that the earlier message cannot pass for this one if no box appears.
  told.clear();
  WhenModal([&](TForm* Box) { told = CloseMessageBox(Box); });
  L()->ButtonMainHelpClick(nullptr);
  EXPECT_EQ(told, "The help page " + Program.Folder + "Help/gone.html is missing.");
}

// The update check runs in the background of the event loop: while a
// silent service holds it, a 10 ms timer keeps running and Start opens at
// once, giving the check up; the text then offers a new check, and a click
// on it asks again. A service that answers moves the text on.
TEST_F(LauncherTest, TheUpdateCheckNeverHoldsTheLauncher) {
  THttpTestServer server;
  // A silent answer accepts the request and leaves it open, which keeps the check waiting for as
  // long as the test needs.
  server.Push(THttpTestServer::Silent());
  RegWriteString(rsMachineProgram, "", "UpdateURL", server.Url("/pus/pus.php"));
  // Built again so that it starts with the address just written. The recorders reach the launcher
  // through the fixture's member and so see the new one.
  Launcher = std::make_unique<TFormOHX1Launch>(nullptr);
  Launcher->ShowWindow();
  EXPECT_EQ(L()->UpdateState, usSearching);
  EXPECT_EQ(L()->LabelUpdate->Caption(), "Searching for an update...");
  // Waits until the request has arrived. From then on the check is known to hang on the service
  // and not to be merely on its way.
  RunEvents([&] { return server.Requests().size() == 1; }, 30000);
  ASSERT_EQ(server.Requests().size(), 1u);
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, gap = 0;
  QTimer tick;
  // Keeps the longest pause between two ticks: ticks at 10, 20 and 530 ms give a gap of 510, which
  // would break the bound below.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    gap = std::max(gap, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(10);
  RunEvents([&] { return clock.elapsed() > 1000; }, 5000);
  // A check that blocked would stall the loop for its whole time-out
  // (seconds); the bound leaves room for a busy machine.
  EXPECT_LT(gap, 500);
  EXPECT_EQ(L()->UpdateState, usSearching);
  // The choice opens while the service is still silent, and the state changes to usCheckFailed
  // without waiting for the time-out.
  L()->ButtonMainStartClick(nullptr);
  EXPECT_EQ(Chosen.size(), 1u);
  EXPECT_EQ(L()->UpdateState, usCheckFailed);
  EXPECT_EQ(L()->LabelUpdate->Caption(), "Click here to check for a program update");

  // Asked again, the service answers with a newer version.
  const std::string guid = GUIDToStr(Program.Info->ProductGUID);
  server.Push(THttpTestServer::Text(
      200, "0\n" + guid + "\n1.2.3.9\n2026-11-02 14:30:00\nsetup\n0\n\n\n\n0\n\xFF"));
  L()->CheckForUpdate();
  EXPECT_EQ(L()->UpdateState, usSearching);
  RunEvents([&] { return L()->UpdateState != usSearching; }, 30000);
  EXPECT_EQ(L()->LabelUpdate->Caption(), "Click here to download OHX v1.2.3.9");

  // A click opens the updates window in place of the launcher; a service
  // that cannot be reached is told there, and the launcher comes back.
  RegWriteString(rsMachineProgram, "", "UpdateURL",
                 "http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/pus/pus.php");
  std::string told;
  // Starts as true, so the check below also fails if the poll never met a message box.
  bool launcherShown = true;
  // The windows shown, by their titles: a refusal that comes at once hides
  // the updates window within a poll of its showing.
  struct TShownWindows : QObject {
    std::vector<std::string> Titles;
    // Installed on the application, it sees the events of its objects; isWindow keeps child
    // widgets out of the list. Answering false lets each event go on to its receiver.
    bool eventFilter(QObject* O, QEvent* E) override {
      if (E->type() == QEvent::Show)
        if (auto* w = qobject_cast<QWidget*>(O); w && w->isWindow()) Titles.push_back(w->windowTitle().toStdString());
      return false;
    }
  } shown;
  qApp->installEventFilter(&shown);
  QTimer poll;
  // Polls instead of using WhenModal because the updates window comes up before the message box.
  // Ticks are skipped while there is no active form, while it is the launcher, or while it has no
  // Message label.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TForm* top = ::Screen()->ActiveForm();
    if (!top || top == L() || !top->FindComponent("Message")) return;
    launcherShown = L()->Visible();
    told = CloseMessageBox(top);
  });
  poll.start(10);
  // Returns after the updates window has closed; until then the poll timer, started before it, is
  // what answers the box.
  L()->LabelUpdateClick(nullptr);
  poll.stop();
  qApp->removeEventFilter(&shown);
  EXPECT_NE(std::find(shown.Titles.begin(), shown.Titles.end(), "Check for updates"), shown.Titles.end());
  EXPECT_FALSE(launcherShown);
  // rfind with position 0 tests for a beginning, since the message may go on with details.
  EXPECT_EQ(told.rfind("Could not connect to the Program Update Server.", 0), 0u) << told;
  EXPECT_TRUE(L()->Visible());
  // Leaves no address behind for launchers built later.
  RegWriteString(rsMachineProgram, "", "UpdateURL", "");
}

// Feeds versions straight in, without a service. The same and an older version both count as up to
// date. 0x02000000 is newer than 0x01020304 although its lower bytes are smaller, because the
// packed number compares from its highest part down.
TEST_F(LauncherTest, UpdateStatesAndTheVersionComparison) {
  struct Case {
    uint32_t Offered;
    uint8_t State;
    bool Clickable;
    const char* Text;
  } cases[] = {
      {0x01020304, usUpToDate, false, "You are already using the latest version"},
      {0x01020303, usUpToDate, false, "You are already using the latest version"},
      {0x01020305, usNewerVersion, true, "Click here to download OHX v1.2.3.5"},
      {0x02000000, usNewerVersion, true, "Click here to download OHX v2.0.0.0"},
  };
  for (const Case& c : cases) {
    L()->NewestVersionReceived(c.Offered);
    EXPECT_EQ(L()->UpdateState, c.State) << c.Text;
    EXPECT_EQ(L()->Clickable, c.Clickable) << c.Text;
    EXPECT_EQ(L()->LabelUpdate->Caption(), c.Text);
  }
  L()->SetUpdateState(usCheckFailed);
  EXPECT_TRUE(L()->Clickable);
  EXPECT_EQ(L()->LabelUpdate->Caption(), "Click here to check for a program update");
  L()->SetUpdateState(usSearching);
  EXPECT_FALSE(L()->Clickable);
  EXPECT_EQ(L()->LabelUpdate->Caption(), "Searching for an update...");

  // The mouse underlines the text only while it is a link.
  const auto underlined = [this] { return (L()->LabelUpdate->Font().Style() & 4) != 0; };
  L()->LabelUpdate->MouseEnter();
  EXPECT_FALSE(underlined());
  L()->SetUpdateState(usCheckFailed);
  // The earlier MouseEnter came while the text was no link, so the mouse has to enter again for
  // the underline to appear.
  L()->LabelUpdate->MouseEnter();
  EXPECT_TRUE(underlined());
  L()->LabelUpdate->MouseLeave();
  EXPECT_FALSE(underlined());
}

TEST(LauncherPicturesTest, EveryDeliveredPictureLoadsAtItsSize) {
  // Needed although not used by name: picture paths start at the program folder, and its resource
  // link leads to the delivered pictures.
  TProgramFixture program;
  struct Case {
    const char* Name;
    int Width, Height;
  } cases[] = {
      {"launcher.png", 500, 480},         {"start_situation.png", 450, 400}, {"button.png", 288, 26},
      {"button_over.png", 288, 26},       {"button_down.png", 288, 26},      {"button_disabled.png", 288, 26},
      {"small_button.png", 90, 26},       {"small_button_over.png", 90, 26}, {"small_button_down.png", 90, 26},
      {"minimize.png", 12, 12},           {"minimize_over.png", 12, 12},     {"close.png", 12, 12},
      {"close_over.png", 12, 12},         {"website.png", 20, 215},          {"website_over.png", 20, 215},
      {"update.png", 16, 16},             {"configure.png", 450, 400},
  };
  for (const Case& c : cases) {
    TPicture picture;
    // Stops at a picture that fails to load, as its size would mean nothing.
    ASSERT_TRUE(LoadLauncherPicture(picture, c.Name)) << c.Name;
    EXPECT_EQ(picture.Width(), c.Width) << c.Name;
    EXPECT_EQ(picture.Height(), c.Height) << c.Name;
  }
  TPicture missing;
  EXPECT_FALSE(LoadLauncherPicture(missing, "no-such-picture.png"));
  // A failed load leaves the picture as it was, here empty.
  EXPECT_TRUE(missing.Empty());
  // The delivered help page is where the launcher looks for it.
  EXPECT_TRUE(FileExists(HelpFileForLanguage(std::string(KV_SOURCE_DIR) + "/content/", lngEnglish)));
}

TEST(LauncherTextTest, AcceleratorMarksAreRemoved) {
  // A single mark disappears wherever it stands, a doubled one becomes one real ampersand, and a
  // mark with nothing after it leaves an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"&Exit", "Exit"}, {"Save && Exit", "Save & Exit"}, {"&Help", "Help"}, {"N&o to All", "No to All"}, {"&", ""}};
  for (auto [in, out] : cases) EXPECT_EQ(StripAccelChars(in), out) << in;
}

// ---------------------------------------------------------------- the start-situation window

class StartSituationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The boats and sceneries written below are short texts instead of real object files, so the
    // reader of their headers is replaced too. TearDown takes both hooks back, as they are
    // process-wide.
    SetObjectHeaderReader(&FakeHeaderReader);
    SetInstalledContentLog([](const std::string&) {});
    Root = Program.Folder;
    for (const char* folder : {"boats", "sceneries/Bay", "demos", "data/predefined"})
      ForceDirectoryPath(Root + folder);
    // The file holds the boat's identifier, a bar and the name that later shows up in the rows.
    Write("boats/motor.shp", std::string(Motorboat) + "|Motor boat");
    Write("sceneries/Bay/scenery.scn", std::string(Bay) + "|Test bay");
  }
  void TearDown() override {
    SetObjectHeaderReader(nullptr);
    SetInstalledContentLog(nullptr);
  }
  // Binary mode keeps the line ends exactly as the caller wrote them.
  void Write(const std::string& name, const std::string& text) { std::ofstream(Root + name, std::ios::binary) << text; }
  // Writes a situation with the given description; boat and scenery default to the two that SetUp
  // installs, so a test names them only to differ.
  void Situation(const std::string& name, const std::string& description, const std::string& boat = Motorboat,
                 const std::string& scenery = Bay) {
    Write(name, "[Boat]\r\nGUID=" + boat + "\r\n\r\n[Scenery]\r\nGUID=" + scenery +
                    "\r\n\r\n[Description]\r\nEnglish=" + description + "\r\n");
  }
  // Makes a new catalogue at each call, so files written or removed in between are taken into
  // account. The last situation is a path of its own: default.ini does not match the pattern for
  // saved ones, while save0001.ini does.
  std::unique_ptr<TInstalledSituations> Catalogue() {
    return std::make_unique<TInstalledSituations>(Root + "data/default.ini", Root + "sceneries/", Root + "boats/",
                                                  TSituationSource{Root + "demos/", "*.ini"},
                                                  TSituationSource{Root + "data/", "save????.ini"},
                                                  TSituationSource{Root + "data/predefined", "*.ini"});
  }
  static std::vector<std::string> Captions(const std::vector<TStartSituationRow>& rows) {
    std::vector<std::string> v;
    for (const auto& r : rows) v.push_back(r.Caption);
    return v;
  }

  TProgramFixture Program;
  std::string Root;
};

// The groups keep a fixed order and are sorted inside without regard to case, so anchored comes
// before Beach. The last situation leads under a fixed caption, although its description zzz would
// sort to the end.
TEST_F(StartSituationTest, SituationRowsGroupLastPredefinedAndSavedEachSorted) {
  Situation("data/default.ini", "zzz where I stopped");
  Situation("data/predefined/a.ini", "storm");
  Situation("data/predefined/b.ini", "Calm morning");
  Situation("data/predefined/c.ini", "calm morning");  // equal ignoring case: keeps catalogue order
  Situation("data/save0001.ini", "Harbour", Zero, Bay);
  Situation("data/save0002.ini", "anchored", Motorboat, Zero);
  Situation("data/save0003.ini", "Beach");

  const auto rows = BuildStartSituationRows(*Catalogue(), smSituation);
  EXPECT_EQ(Captions(rows), (std::vector<std::string>{
                                " ---  Last situation  ---",
                                " calm morning",
                                " Calm morning",
                                " storm",
                                " anchored <Motor boat, No scenery>",
                                " Beach <Motor boat, Test bay>",
                                " Harbour <No boat, Test bay>",
                            }));
  // The catalogue reads files last to first, so c.ini arrives before b.ini.
  EXPECT_EQ(rows[0].FileName, Root + "data/default.ini");
  EXPECT_EQ(rows[1].FileName, Root + "data/predefined/c.ini");
  EXPECT_EQ(rows[2].FileName, Root + "data/predefined/b.ini");

  // Without a last situation the predefined rows lead.
  std::remove((Root + "data/default.ini").c_str());
  // The first row is now from c.ini, which precedes its equal from b.ini as above.
  EXPECT_EQ(BuildStartSituationRows(*Catalogue(), smSituation).front().Caption, " calm morning");
}

// Demonstrations are named by boat and scenery, so their descriptions do not appear, and neither
// does the saved situation from the data folder. The row without a boat keeps its comma and sorts
// first, as a comma comes before letters.
TEST_F(StartSituationTest, DemonstrationRowsNameBoatAndScenery) {
  Situation("demos/one.ini", "ignored");
  Situation("demos/two.ini", "ignored", Zero, Bay);
  Situation("data/save0001.ini", "not a demo");
  EXPECT_EQ(Captions(BuildStartSituationRows(*Catalogue(), smDemonstration)),
            (std::vector<std::string>{" , Test bay", " Motor boat, Test bay"}));
}

TEST_F(StartSituationTest, WindowListsTheRowsAndAnswersTheSelection) {
  Situation("data/predefined/a.ini", "Storm");
  Situation("data/predefined/b.ini", "Calm");
  // Built after both files are written, and declared before the forms that take it by reference,
  // so it outlives them.
  auto catalogue = Catalogue();
  TFormStartSituation form(nullptr, smSituation, *catalogue);
  EXPECT_EQ(form.Width(), 450);
  EXPECT_EQ(form.Height(), 400);
  EXPECT_EQ(form.LabelCaption->Caption(), " Choose start situation");
  // Stops the test if rows are missing, since Rows()[0] is read below.
  ASSERT_EQ(form.ListViewSituations->RowCount(), 2);
  EXPECT_EQ(form.ListViewSituations->Cell(0, 0), " Calm");
  EXPECT_EQ(form.ListViewSituations->Cell(0, 1), LocaleDateTimeText(form.Rows()[0].Date));
  EXPECT_FALSE(form.ListViewSituations->Cell(0, 1).empty());
  EXPECT_EQ(form.ListViewSituations->Cell(0, 2), Root + "data/predefined/b.ini");
  // The first row is selected from the start, so OK has an answer without a click in the list.
  EXPECT_EQ(form.ListViewSituations->ItemIndex(), 0);

  form.ListViewSituations->SetItemIndex(1);
  // The cast is sound because the modal window is the form shown on the next line. Row 1 is Storm
  // from a.ini, as Calm from b.ini sorts before it.
  WhenModal([](TForm* f) { static_cast<TFormStartSituation*>(f)->ButtonOk->Click(); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.SelectedFileName(), Root + "data/predefined/a.ini");

  // The same form is shown a second time and left by the key, which has to count as Cancel.
  WhenModal([](TForm* f) { Press(f, Qt::Key_Escape); });
  EXPECT_EQ(form.ShowModal(), mrCancel);

  TFormStartSituation demo(nullptr, smDemonstration, *catalogue);
  EXPECT_EQ(demo.LabelCaption->Caption(), " Select demo");
  // The catalogue holds two predefined situations, but none of them is a demonstration.
  EXPECT_EQ(demo.ListViewSituations->RowCount(), 0);
}

TEST_F(StartSituationTest, OkOnAnEmptyListAnswersNoFile) {
  // The program's own places, with a user data folder of this test's own:
  // nothing there.
  ProgInfo()->ProgramFolder = Root;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // Copied at once, because setenv below may invalidate the pointer that getenv gave.
  const std::string savedDataHome = dataHome ? dataHome : "";
  setenv("XDG_DATA_HOME", (Root + "userdata").c_str(), 1);
  // Its destructor puts the variable back even when an ASSERT leaves the test early. An empty
  // value is treated as not set.
  struct TRestore {
    std::string Value;
    ~TRestore() { Value.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", Value.c_str(), 1); }
  } restore{savedDataHome};
  // A value that is neither empty nor a path, so the check after OK shows that Execute really
  // wrote to it.
  std::string fileName = "unchanged";
  // The demonstration in the folder needs a boat that is not installed: the
  // user is told it is left out before the list opens.
  std::vector<std::string> told;
  // Answers two modal windows in a row: the notice is closed first, then the handler for the list
  // is armed from inside the first one. Then is captured by value, as the inner handler runs after
  // the outer one has returned.
  const auto afterTheNotice = [&](std::function<void(TFormStartSituation*)> Then) {
    WhenModal([&told, Then](TForm* f) {
      told.push_back(CloseMessageBox(f));
      WhenModal([Then](TForm* g) {
        auto* form = DynamicCast<TFormStartSituation>(g);
        // Leaves just this handler when the window is of another kind, so Then is not called with
        // null.
        ASSERT_NE(form, nullptr);
        Then(form);
      });
    });
  };
  afterTheNotice([](TFormStartSituation* form) {
    EXPECT_EQ(form->ListViewSituations->RowCount(), 0);
    EXPECT_EQ(form->ListViewSituations->ItemIndex(), -1);
    form->ButtonOk->Click();
  });
  // OK with nothing selected still answers true, with an empty name; a caller has to look at both.
  EXPECT_TRUE(TFormStartSituation::Execute(smSituation, fileName));
  EXPECT_EQ(fileName, "");
  afterTheNotice([](TFormStartSituation* form) { form->ButtonCancel->Click(); });
  EXPECT_FALSE(TFormStartSituation::Execute(smDemonstration, fileName));
  // One notice for each Execute, so it comes in both modes. The size is asserted before told[0] is
  // read.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].rfind("These situations could not be read and are left out of the list:\n", 0), 0u) << told[0];
  EXPECT_NE(told[0].find("Gull Island tour.ini: boat {8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258} is not installed"),
            std::string::npos)
      << told[0];
}

TEST_F(StartSituationTest, ButtonsAndLabelsTakeTheMouseAndTheRestDrags) {
  auto catalogue = Catalogue();
  TFormStartSituation form(nullptr, smSituation, *catalogue);
  // Shown first, so that the origin read next is that of the window on the screen.
  form.ShowWindow();
  const TPoint o = form.ClientOrigin();
  struct Case {
    int X, Y, Expected;
  } cases[] = {{250, 360, HTCLIENT}, {20, 16, HTCLIENT}, {5, 390, HTCAPTION}, {200, 385, HTCAPTION}};
  // The points are client coordinates, moved by the origin because NCHitTest takes screen pixels:
  // with an origin of (10, 20), the first case asks for (260, 380).
  for (const Case& c : cases) EXPECT_EQ(form.NCHitTest({o.X + c.X, o.Y + c.Y}), c.Expected) << c.X << "," << c.Y;
}

}  // namespace
