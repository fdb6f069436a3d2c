// The updates window against a fake update service on loopback: up to date,
// a newer version with its history (which fetches nothing it names) and its
// download, histories of hostile shapes, an empty history, a status code
// of no message of its own, a download of size 0, a cancelled download and
// a service that cannot be reached.
#include "simulator/launcher/frm_updates.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/progress_bar.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/vcl/html_view.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/vcl_testing.h"

namespace fs = std::filesystem;

namespace {

using TMode = THttpTestServer::TMode;
// The byte that closes the version and history replies the tests push. The download replies and
// the bare status reply go without it.
const std::string kEnd = "\xFF";

// Gives each test a program identity, a registry entry that points at its own fake server, and an
// empty download folder. A test pushes the replies in the order the window will ask for them, runs
// the window through Drive, then checks the boxes shown, the requests received and what is left on
// disk.
class UpdatesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, because the UpdateURL written below has to land under the test's own keys.
    SetMainRegistryKeys("Ondrevik Helm Updates Test", "1");
    TryStrToGUID("{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}", Product);
    Info = std::make_unique<TProgInfo>("Ondrevik Helm", Product, 0x01020304, false, 0);
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process share it, which is why the link below is made only when it is not there
    // yet; creating it twice would throw.
    const fs::path program = fs::temp_directory_path() / ("kv_updates_program_" + std::to_string(::getpid()));
    fs::create_directories(program);
    // The delivered pictures.
    if (!fs::exists(program / "resource")) fs::create_directory_symlink(std::string(KV_SOURCE_DIR) + "/content/resource", program / "resource");
    Info->ProgramFolder = program.string() + "/";
    SetProgInfo(Info.get());
    Application()->SetTitle("Ondrevik Helm");
    RegWriteString(rsMachineProgram, "", "UpdateURL", Server.Url("/pus/pus.php"));
    // Clears what an interrupted run may have left, so that the later checks for a missing folder
    // speak of this test alone.
    fs::remove_all(Downloads());
  }
  // SetProgInfo(nullptr) has to run here, while Info still exists: the fixture owns the object and
  // destroys it after TearDown, and the global pointer must not outlast it.
  void TearDown() override {
    RegWriteString(rsMachineProgram, "", "UpdateURL", "");
    SetProgInfo(nullptr);
    fs::remove_all(Downloads());
  }
  // Must name the same folder as the window's TempFolder, which the first test compares with it.
  // Otherwise the checks that no folder is left would look in the wrong place and pass for
  // nothing.
  static fs::path Downloads() { return fs::path(UserDataFolder()) / "OHX1Update"; }
  // A successful version reply in which only the version varies. The leading 0 is the status, and
  // the product's own GUID follows it.
  std::string VersionReply(const std::string& Version) const {
    return "0\n" + GUIDToStr(Product) + "\n" + Version + "\n2026-11-02 14:30:00\nsetup\n0\n\n\n\n0\n" + kEnd;
  }

  // Shows the window modally; every 10 ms a message box on top of it is
  // read and answered, and Step runs with the window (it may click).
  TModalResult Drive(TFormUpdates& W, std::function<void(TFormUpdates&)> Step = nullptr) {
    // The modal loop keeps serving this timer while ShowModal blocks. It is local, so polling ends
    // when Drive returns, and the references the lambda captures stay valid for as long as it can
    // fire.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      TForm* top = Screen()->ActiveForm();
      // Another form on top means a message box is open. Step is held back until it is gone, so a
      // test's clicks reach the window only when it is the active form or none is.
      if (top && top != &W) {
        // The text is read before the box is answered, so Boxes holds the messages in the order
        // they appeared.
        if (auto* label = DynamicCast<TLabel>(top->FindComponent("Message"))) Boxes.push_back(label->Caption());
        // A form without a button named OK is closed with mrCancel, so that no unexpected box can
        // block the test.
        if (auto* ok = DynamicCast<TButton>(top->FindComponent("OK")))
          static_cast<QPushButton*>(ok->Handle())->click();
        else
          top->SetModalResult(mrCancel);
      } else if (Step) {
        Step(W);
      }
    });
    tick.start(10);
    // A window that never ends fails the test rather than hanging it.
    QTimer::singleShot(60000, W.Handle(), [&] {
      // Server is the fixture's. The tests that loop over cases push to a server of their own,
      // whose requests are not in this count.
      ADD_FAILURE() << "the window did not end: stage " << int(W.Stage) << ", busy " << W.Client->Busy()
                    << ", " << Server.Requests().size() << " requests here, boxes " << Boxes.size();
      // No test expects mrAbort, so the comparison of Drive's result fails as well. The window's
      // handle is the timer's context object: once it is destroyed, Qt drops the call and W is not
      // touched.
      W.SetModalResult(mrAbort);
    });
    return W.ShowModal();
  }

  THttpTestServer Server;
  TGUID Product{};
  std::unique_ptr<TProgInfo> Info;
  // Message box texts in the order shown. Empty at the start of a test, as each test gets a new
  // fixture; a test with several cases has to clear it between them.
  std::vector<std::string> Boxes;
};

TEST_F(UpdatesWindow, AnEqualVersionIsUpToDateAndLeavesNoFolder) {
  // The only reply needed: with no newer version the window asks for neither history nor download,
  // which the request count below confirms.
  Server.Push(THttpTestServer::Text(200, VersionReply("1.2.3.4")));
  {
    // The inner scope destroys the window before the folder is looked for, so clean-up done at its
    // destruction counts too.
    TFormUpdates w(nullptr);
    EXPECT_EQ(w.TempFolder, Downloads().string() + "/");
    // Read before the window is shown, so the constructor must already have set the text.
    EXPECT_EQ(w.LabelMsg->Caption(), "Searching for an update\r\nPlease wait...");
    EXPECT_EQ(Drive(w), mrCancel);
    EXPECT_FALSE(w.Downloaded);
  }
  // Comparing the whole vector also proves that no second box appeared.
  EXPECT_EQ(Boxes, std::vector<std::string>{"Your Ondrevik Helm is up to date."});
  EXPECT_FALSE(fs::exists(Downloads()));
  ASSERT_EQ(Server.Requests().size(), 1u);
  // Compares the first 12 characters only and leaves the rest of the request open.
  EXPECT_EQ(Server.Requests()[0].Body.substr(0, 12), "c=vi&gc=1&g0");
}

TEST_F(UpdatesWindow, ANewerVersionShowsItsHistoryAndDownloadsTheUpdateWhole) {
  // The length must agree with the 5000 announced in the download reply below.
  const std::string data(5000, 'u');
  Server.Push(THttpTestServer::Text(200, VersionReply("1.2.3.9"), TMode::OneByte));
  // The history names a picture, a style sheet and a link on the same
  // server: none of them may be asked for.
  Server.Push(THttpTestServer::Text(
      200, "0\n<h1>Version 1.2.3.9</h1>\n<p>Faster <a href=\"" + Server.Url("/more") + "\">waves</a></p><img src=\"" +
               Server.Url("/p.png") + "\"><link rel=\"stylesheet\" href=\"" + Server.Url("/s.css") + "\">" + kEnd));
  // A download reply is the status, the file name and the size in bytes, one to a line, followed
  // by the raw data.
  Server.Push(THttpTestServer::Text(200, "0\nsetup-1.2.3.9.run\n5000\n" + data, TMode::OneByte));
  std::string historyShown, readyText;
  std::vector<int> progress;
  // Kept alive to the end of the test, because the downloaded file, its folder and the progress
  // bar are examined after Drive has returned.
  TFormUpdates w(nullptr);
  bool clicked = false;
  EXPECT_EQ(Drive(w,
                  [&](TFormUpdates& W) {
                    if (W.Stage == ugDownloading && W.ProgressBar->Position() != (progress.empty() ? -1 : progress.back()))
                      progress.push_back(W.ProgressBar->Position());
                    // Step runs every 10 ms, so this waits for the OK button to appear and lets
                    // the rest run once.
                    if (clicked || !W.ButtonOk->Visible()) return;
                    clicked = true;
                    // The history and the instruction are read before the click, which hides the
                    // one and starts the download.
                    historyShown = W.HTML->PlainText();
                    readyText = W.LabelMsg->Caption();
                    EXPECT_TRUE(W.HTML->Visible());
                    W.ButtonOk->Click();
                    // Checked within the same tick as the click, so the change from history to
                    // progress bar has to happen inside Click, not when data arrives.
                    EXPECT_FALSE(W.ButtonOk->Visible());
                    EXPECT_FALSE(W.HTML->Visible());
                    EXPECT_TRUE(W.ProgressBar->Visible());
                    EXPECT_EQ(W.LabelProgress->Caption(), "Downloading update...");
                  }),
            mrOk);
  // The message after << is evaluated only on failure, when Boxes has a first element.
  EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  EXPECT_EQ(readyText, "Ondrevik Helm v1.2.3.9 is available\r\nClick OK to download the update.");
  EXPECT_NE(historyShown.find("Version 1.2.3.9"), std::string::npos) << historyShown;
  EXPECT_NE(historyShown.find("Faster waves"), std::string::npos) << historyShown;
  // The view lays out its own flat document of the history's text and
  // links, which names no picture or style sheet to ask for.
  EXPECT_EQ(w.HTML->ResourceRequests(), 0);
  // Exactly three: version, history and download. Fatal, because the lines below index the list.
  ASSERT_EQ(Server.Requests().size(), 3u) << "the history's picture, style sheet or link was fetched";
  EXPECT_EQ(Server.Requests()[1].Body.substr(0, 5), "c=vh&");
  EXPECT_EQ(Server.Requests()[2].Body.substr(0, 12), "c=uf&gc=1&g0");
  ASSERT_TRUE(w.Downloaded);
  EXPECT_EQ(w.DownloadedFile, Downloads().string() + "/setup-1.2.3.9.run");
  EXPECT_EQ(w.ProgressBar->Position(), 5000);
  EXPECT_EQ(w.ProgressBar->Max(), 5000);
  std::ifstream in(w.DownloadedFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), data);
  struct stat st {};
  ASSERT_EQ(::stat(w.DownloadedFile.c_str(), &st), 0);
  // Read and write for the owner, nothing for the group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "never executable";
  ASSERT_EQ(::stat(w.TempFolder.c_str(), &st), 0);
  // The folder is closed to everyone but its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A history of any shape the reply cap lets through shows as a flat
// document of its text and links, which no markup can make the window lay
// out for long, and the instruction above it keeps to its own box.
TEST_F(UpdatesWindow, AHistoryOfAnyShapeWithinTheCapShowsAndTheInstructionStaysAboveIt) {
  // Repeats opening tags without closing them, so 400 copies of the table string nest 400 deep.
  // The paragraph is closed, so its 20000 copies of 34 characters follow one another and make
  // about 680000 characters, below the cap.
  const auto repeated = [](const std::string& Part, size_t Times) {
    std::string s;
    for (size_t i = 0; i < Times; ++i) s += Part;
    return s;
  };
  struct TCase {
    const char* Name;
    std::string Body;
    std::vector<std::string> Shown;  // found in the view's text
  } const cases[] = {
      {"400 tables within each other", "<h1>Version 2.0</h1>" + repeated("<table><tr><td>", 400) + "Deep note",
       {"Version 2.0", "Deep note"}},
      {"tables three deep", "<h1>Version 2.0</h1>" + repeated("<table><tr><td>", 3) + "Cell note",
       {"Version 2.0", "Cell note"}},
      {"20000 paragraphs", "<h1>Version 2.0</h1>" + repeated("<p>Better &amp; faster waves.</p>\n", 20000),
       {"Version 2.0", "Better & faster waves."}},
      {"a megabyte less a little of one paragraph", "<p>Version 2.0 " + std::string(kPUSMaxReply - 1000, 'w'),
       {"Version 2.0 www"}},
      {"an ordinary history", "<h1>Version 2.0</h1><ul><li>Harbour</li><li>Gulls</li></ul><table><tr><td>a</td></tr></table>",
       {"Version 2.0", "Harbour", "Gulls"}},
      // Once held the window for 25 s while the toolkit laid it out.
      {"120 rows of a cell spanning 100000 columns",
       "<h1>Version 2.0</h1><table>" + repeated("<tr><td colspan=100000>Wide</td></tr>", 120) + "</table>",
       {"Version 2.0", "Wide"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A server for each case, so a reply one case leaves unasked for cannot answer the next.
    THttpTestServer server;
    RegWriteString(rsMachineProgram, "", "UpdateURL", server.Url("/pus/pus.php"));
    server.Push(THttpTestServer::Text(200, VersionReply("2.0.0.0")));
    server.Push(THttpTestServer::Text(200, "0\n" + c.Body + kEnd));
    std::string shown, ready;
    bool flat = false;
    TRect label, view;
    {
      TFormUpdates w(nullptr);
      EXPECT_EQ(Drive(w,
                      [&](TFormUpdates& W) {
                        // An empty ready also serves as the mark that the view has not been read
                        // yet, so no separate flag is needed.
                        if (!W.ButtonOk->Visible() || !ready.empty()) return;
                        shown = W.HTML->PlainText();
                        // Qt represents a table as a frame of its own, so a root frame without
                        // child frames proves that no table reached the layout.
                        flat = static_cast<QTextBrowser*>(W.HTML->Handle())->document()->rootFrame()->childFrames().isEmpty();
                        ready = W.LabelMsg->Caption();
                        // The rectangles are copied while the window is open, since it is gone
                        // when they are compared.
                        label = W.LabelMsg->BoundsRect();
                        view = W.HTML->BoundsRect();
                        W.ButtonCancel->Click();
                      }),
                mrCancel);
    }
    EXPECT_EQ(ready, "Ondrevik Helm v2.0.0.0 is available\r\nClick OK to download the update.");
    for (const std::string& text : c.Shown) EXPECT_NE(shown.find(text), std::string::npos) << text;
    EXPECT_TRUE(flat) << "no table, frame or span is laid out";
    EXPECT_EQ(label.Width(), 417) << "the message narrowed to its first text";
    EXPECT_LE(label.Bottom, view.Top) << "the instruction runs under the history";
  }
}

// A status line the service may send but whose code has no message of its
// own still tells the user something, with the help desk's address.
TEST_F(UpdatesWindow, AStatusCodeOfNoMessageOfItsOwnIsToldWithTheHelpDesk) {
  // The address must be in place before the window asks. It is blanked again after the run, as
  // TearDown resets only UpdateURL.
  RegWriteString(rsMachineProgram, "", "HelpDeskAddress", "helpdesk@example.com");
  Server.Push(THttpTestServer::Text(200, "7\n"));
  {
    TFormUpdates w(nullptr);
    EXPECT_EQ(Drive(w), mrCancel);
  }
  RegWriteString(rsMachineProgram, "", "HelpDeskAddress", "");
  EXPECT_EQ(Boxes, std::vector<std::string>{"The Program Update Server could not process the request. Please try "
                                            "again later. If the problem persists, contact Korvaal at "
                                            "helpdesk@example.com."});
  EXPECT_FALSE(fs::exists(Downloads()));
}

TEST_F(UpdatesWindow, AnEmptyHistoryStillOffersTheDownloadAndCancelThenSaysNothing) {
  Server.Push(THttpTestServer::Text(200, VersionReply("2.0.0.0")));
  // A successful history reply with nothing between its status line and the end byte.
  Server.Push(THttpTestServer::Text(200, "0\n" + kEnd));
  std::string shown;
  {
    TFormUpdates w(nullptr);
    EXPECT_EQ(Drive(w,
                    [&](TFormUpdates& W) {
                      // The shown text doubles as the mark for having clicked. That works because
                      // the view puts a sentence in place of an empty history.
                      if (!W.ButtonOk->Visible() || !shown.empty()) return;
                      shown = W.HTML->PlainText();
                      W.ButtonCancel->Click();
                    }),
              mrCancel);
    EXPECT_FALSE(w.Downloaded);
  }
  EXPECT_EQ(shown, "No release history available.");
  EXPECT_TRUE(Boxes.empty()) << "Cancel without a command running says nothing";
  EXPECT_FALSE(fs::exists(Downloads()));
}

// Covers three ways for a download to end without a file: a size of 0, 3 bytes where 5000 were
// announced, and a server that stays silent until the user cancels.
TEST_F(UpdatesWindow, AFailedOrCancelledDownloadLeavesNeitherFileNorFolder) {
  struct TCase {
    const char* Name;
    THttpTestServer::TReply Download;
    const char* Box;  // the start of the message shown
  } cases[] = {
      {"a file of size 0", THttpTestServer::Text(200, "0\nsetup.run\n0\n"),
       "The Program Update Server encountered an internal error."},
      {"cut short", THttpTestServer::Text(200, "0\nsetup.run\n5000\nabc"),
       "The Program Update Server encountered an internal error."},
      {"cancelled", THttpTestServer::Silent(), "Downloading of the update has been aborted."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one fixture, so the previous case's message has to go before the count
    // below.
    Boxes.clear();
    THttpTestServer server;
    RegWriteString(rsMachineProgram, "", "UpdateURL", server.Url("/pus/pus.php"));
    server.Push(THttpTestServer::Text(200, VersionReply("2.0.0.0")));
    server.Push(THttpTestServer::Text(200, "0\nhistory" + kEnd));
    server.Push(c.Download);
    {
      TFormUpdates w(nullptr);
      bool clicked = false, cancelled = false;
      EXPECT_EQ(Drive(w,
                      [&](TFormUpdates& W) {
                        // Sets the mark before clicking, so a later tick cannot start the download
                        // again.
                        if (!clicked && W.ButtonOk->Visible()) clicked = true, W.ButtonOk->Click();
                        // Three requests mean that the download request itself has arrived.
                        // Cancelling sooner would test the end of a different command. Only the
                        // silent case is cancelled; the other two fail by themselves.
                        if (clicked && !cancelled && W.Client->Busy() && server.Requests().size() == 3 &&
                            c.Download.Mode == TMode::Silent)
                          // From a timer of its own: the box it opens must
                          // not wait inside this poll.
                          cancelled = true, QTimer::singleShot(0, [&W] { W.ButtonCancel->Click(); });
                      }),
                mrCancel);
      EXPECT_FALSE(w.Downloaded);
    }
    ASSERT_EQ(Boxes.size(), 1u);
    // rfind from position 0 returns 0 only when the text begins with the given words, so the rest
    // of the message is left open.
    EXPECT_EQ(Boxes[0].rfind(c.Box, 0), 0u) << Boxes[0];
    EXPECT_FALSE(fs::exists(Downloads())) << "a file or the folder stayed";
  }
}

TEST_F(UpdatesWindow, AServiceThatCannotBeReachedIsTold) {
  // Replaces the fixture's address with a loopback port on which nothing listens.
  RegWriteString(rsMachineProgram, "", "UpdateURL",
                 "http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/pus/pus.php");
  {
    TFormUpdates w(nullptr);
    EXPECT_EQ(Drive(w), mrCancel);
  }
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].rfind("Could not connect to the Program Update Server.", 0), 0u) << Boxes[0];
  EXPECT_FALSE(fs::exists(Downloads()));
}

}  // namespace
