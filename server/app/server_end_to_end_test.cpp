// The session server program as an operator runs it, on the delivered
// content: a fresh home, the machine settings that tools/run.sh writes and
// Qt's offscreen platform. The program block runs as the program runs it; a
// driver on its event loop plays the operator and the simulators: it picks
// Gull Island and the local network, starts the server, lets two headless
// simulators join, sail (exchange boat states) and chat with each other and
// with the operator, lets one leave (the other is told, the status page
// follows) and come back; then, while both sail, a joined raw client sends
// every message kind cut at every length and forges senders, a stranger
// forges one too, and another joined client floods 10 000 datagrams a
// second for 5 s. Both honest simulators stay served (no gap over 1 s
// between the other's states), the drops are counted, and the operator
// stops the server and leaves the program. A second run places a match
// course on Gull Island's chart, saves it with its weather, and after a
// restart reopens, hosts and races it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/vcl/image_viewers.h"
#include "foundation/vcl/report_list_view.h"
#include "platform/net/testing/qt_event_loop.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/memo.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/tool_bar.h"
#include "platform/vcl/track_bar.h"
#include "server/app/frm_connection.h"
#include "server/app/frm_environment.h"
#include "server/app/frm_session_files.h"
#include "server/app/frm_session_start.h"
#include "server/app/frm_server.h"
#include "server/app/frm_session.h"
#include "server/app/frm_session_chat.h"
#include "server/app/frm_session_status.h"
#include "server/app/number_edit.h"
#include "server/app/program_block.h"
#include "server/app/server_dialogs.h"
#include "server/testing/headless_simulator.h"
#include "server/testing/raw_session_client.h"
#include "simulator/testing/sim_testing.h"

// fontconfig keeps a cache it never frees; Qt loads it with the first font.
// Weak: every test file of a program that includes this may define it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

void WriteMachineSettings(const fs::path& Folder) {
  const std::string command =
      "/bin/bash '" + std::string(KV_SOURCE_DIR) + "/tools/machine_settings.sh' '" + Folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool HasText(const std::vector<std::pair<uint8_t, std::string>>& chat, const std::string& part) {
  return std::any_of(chat.begin(), chat.end(), [&](const auto& line) { return line.second.find(part) != std::string::npos; });
}

// A raw client's join on the session's scenery, as a spectator.
Bytes RawJoin(const TMultiplayerSession& session, const std::string& name, uint32_t installation) {
  TClientReqJoin j = TestJoinRequest(ServerApplicationGUID, name, installation);
  j.SceneryGUID = session.SceneryGUID();
  j.SceneryVersion = session.SceneryVersion();
  return EncodeMessage(j);
}

// Every message kind the wire knows, and three it does not.
constexpr TMessageType kKinds[] = {
    TMessageType::ClientReqSessionInfo, TMessageType::ClientReqJoin,   TMessageType::ServerAckSessionInfo,
    TMessageType::ServerNackJoin,       TMessageType::ServerAckJoin,   TMessageType::ServerStopped,
    TMessageType::ServerTimeSync,       TMessageType::Chat,            TMessageType::BoatStateFull,
    TMessageType::BoatStateHull,        TMessageType::UserLeft,        TMessageType::UserInfo,
    TMessageType::BuoyInfo,             TMessageType::UserCommand,     TMessageType::BoatSound,
    TMessageType::RaceFinished,         TMessageType::BuoyPassed,      TMessageType::StartLinePassed,
    TMessageType::MatchStartRequest,    TMessageType::MatchStopRequest, TMessageType::MatchStarted,
    TMessageType::MatchStopped,         TMessageType(0),               TMessageType(13),
    TMessageType(255)};

// Each kind as the sender `id` would send it, to be cut: a real join of
// the same installation, else the kind, the id and a pattern. A leave is
// whole at two bytes, so only its shorter cuts are sent.
std::vector<Bytes> CutMessages(const TMultiplayerSession& session, uint8_t id, uint32_t installation) {
  std::vector<Bytes> cuts;
  for (TMessageType kind : kKinds) {
    Bytes whole = kind == TMessageType::ClientReqJoin ? RawJoin(session, "Rex", installation) : Bytes(96, 0x5A);
    whole[0] = uint8_t(kind);
    if (kind != TMessageType::ClientReqJoin) whole[1] = id;
    const size_t longest = kind == TMessageType::UserLeft ? 1 : kind == TMessageType::ClientReqJoin ? whole.size() - 1
                                                                                                   : whole.size();
    for (size_t n = 1; n <= longest; ++n) cuts.emplace_back(whole.begin(), whole.begin() + ptrdiff_t(n));
  }
  return cuts;
}

// What the driver saw, checked after the program block returned.
struct TRunRecord {
  bool Driven = false;
  int ExitCode = -1;
  std::vector<std::string> Boxes;
};

class TOperator {
 public:
  TOperator(TFormOHX1Server& W, TRunRecord& Record) : w(W), FRecord(Record) {}

  void Play() {
    Setup();
    if (::testing::Test::HasFatalFailure()) return;
    SailAndChat();
    if (::testing::Test::HasFatalFailure()) return;
    LeaveAndComeBack();
    if (::testing::Test::HasFatalFailure()) return;
    Abuse();
  }

  // Always, whatever failed: stop, leave, exit.
  void End() {
    if (w.Running()) w.ActionServerStop->Execute();
    EXPECT_FALSE(w.Running());
    EXPECT_TRUE(RunUntil([&] {
      anna.Frame();
      return !anna.Ended().empty();
    }, 10));
    if (!anna.Ended().empty()) {
      EXPECT_EQ(anna.Ended()[0], uint16_t(TDisconnectReason::ServerStopped));
    }
    anna.Client.Shutdown();
    if (bert) bert->Client.Shutdown();
    w.ActionFileExit->Execute();
  }

 private:
  // Runs the loop while the simulators sail, until Done holds.
  bool Sail(const std::function<bool()>& Done, double Limit = 30) {
    return RunUntil([&] {
      anna.Frame();
      if (bert) bert->Frame();
      return Done();
    }, Limit);
  }

  void Setup() {
    EXPECT_EQ(w.StatusBar->PanelCount(), 0);
    TComboBox* scenery = w.FrameSession->ComboBoxScenery;
    const int gull = scenery->Items().IndexOf("Gull Island");
    ASSERT_GT(gull, 0) << "Gull Island is not offered";
    scenery->SetItemIndex(gull);
    ASSERT_NE(w.Session().SceneryGUID(), TGUID{});
    TComboBox* type = w.FrameConnection->ComboBoxConnectionType;
    type->SetItemIndex(type->Items().IndexOf("Local Area Network (LAN)"));
    ASSERT_EQ(w.FrameConnection->GetConnectionType(), 2);
    w.FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
    w.FrameConnection->EditPlayerCount->SetValue(16);
    w.ActionServerStart->Execute();
    ASSERT_TRUE(w.Running()) << (FRecord.Boxes.empty() ? "" : FRecord.Boxes.back());
    EXPECT_EQ(w.StatusBar->PanelText(1), "State: Idle");
    EXPECT_EQ(w.StatusBar->PanelText(2), "Players: 0");
    Port = w.Server()->Port();
  }

  void JoinBert() {
    bert = std::make_unique<THeadlessSimulator>(TGUID{2, 0, 0, {}}, FClock);
    ASSERT_EQ(bert->Join(Port, w.Session().SceneryGUID(), w.Session().SceneryVersion(), "Bert", 20, 0), 0);
  }

  void SailAndChat() {
    ASSERT_EQ(anna.Join(Port, w.Session().SceneryGUID(), w.Session().SceneryVersion(), "Anna"), 0);
    JoinBert();
    if (::testing::Test::HasFatalFailure()) return;
    TFrameSessionStatus* status = w.FrameSessionStatus;
    ASSERT_TRUE(Sail([&] { return status->Rows().size() == 2; }));
    EXPECT_EQ(w.StatusBar->PanelText(2), "Players: 2");
    AnnaId = anna.OwnId();
    BertId = bert->OwnId();
    // Boat states both ways.
    ASSERT_TRUE(Sail([&] {
      return anna.Boat(BertId) && anna.Boat(BertId)->Received > 5 && bert->Boat(AnnaId) &&
             bert->Boat(AnnaId)->Received > 5;
    }));

    // Chat between the two and with the operator.
    anna.Client.SendChat("hello Bert");
    TMemo* memo = w.FrameSessionChat->MemoChat;
    ASSERT_TRUE(Sail([&] { return HasText(bert->Chat, "hello Bert") && memo->LineCount() >= 1; }));
    EXPECT_EQ(memo->Line(0), "Anna: hello Bert");
    w.FrameSessionChat->EditChatMessage->SetText("welcome aboard");
    w.FrameSessionChat->ButtonSendMessage->Click();
    ASSERT_TRUE(Sail([&] {
      return HasText(anna.Chat, "welcome aboard") && HasText(bert->Chat, "welcome aboard") && memo->LineCount() >= 2;
    }));
    EXPECT_EQ(memo->Line(memo->LineCount() - 1), "Server: welcome aboard");
  }

  void LeaveAndComeBack() {
    TFrameSessionStatus* status = w.FrameSessionStatus;
    bert->Client.Quit();
    ASSERT_TRUE(Sail([&] { return !anna.Left.empty() && status->Rows().size() == 1; }));
    EXPECT_EQ(anna.Left[0], "Bert");
    EXPECT_EQ(status->Listview->Cell(0, 1), "Anna");
    EXPECT_EQ(w.StatusBar->PanelText(2), "Players: 1");
    bert->Client.Shutdown();
    bert.reset();
    JoinBert();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(Sail([&] { return status->Rows().size() == 2; }));
    BertId = bert->OwnId();
    ASSERT_TRUE(Sail([&] { return anna.Boat(BertId) && anna.Boat(BertId)->Received > 2 && bert->Boat(AnnaId); }));
  }

  void Abuse() {
    const TMultiplayerSession& session = w.Session();
    // Rex cuts and forges from a joined address, Flo floods; the stranger
    // and Rex's second installation never join.
    TRawSessionClient rex(0x7F000005, Port, FClock), flo(0x7F000006, Port, FClock), stranger(0x7F000007, Port, FClock);
    rex.Send(RawJoin(session, "Rex", 5));
    flo.Send(RawJoin(session, "Flo", 6));
    const Bytes* rexAck = nullptr;
    const Bytes* floAck = nullptr;
    ASSERT_TRUE(Sail([&] {
      rex.Pump();
      flo.Pump();
      rexAck = rex.WaitFor(TMessageType::ServerAckJoin, 0);
      floAck = flo.WaitFor(TMessageType::ServerAckJoin, 0);
      return rexAck && floAck;
    }));
    const uint8_t rexId = (*rexAck)[1], floId = (*floAck)[1];
    TFrameSessionStatus* status = w.FrameSessionStatus;
    ASSERT_TRUE(Sail([&] { return status->Rows().size() == 4; }));
    const std::vector<Bytes> cuts = CutMessages(session, rexId, 5);

    TServer& server = *w.Server();
    const uint64_t droppedBefore = server.DroppedMessages(), relaysDroppedBefore = server.RelaysDropped();
    anna.Boat(BertId)->RestartGaps();
    bert->Boat(AnnaId)->RestartGaps();
    const uint64_t annaHeard = anna.Boat(BertId)->Received, bertHeard = bert->Boat(AnnaId)->Received;
    (void)annaHeard;
    (void)bertHeard;

    size_t cut = 0;
    uint64_t flooded = 0;
    int forged = 0;
    const Clock::time_point t0 = Clock::now();
    const double floodSeconds = 5.0;
    ASSERT_TRUE(Sail([&] {
      const double t = Seconds(Clock::now() - t0);
      // The flood: 10 000 datagrams a second of states and chat under
      // Flo's own id, nine states to one line.
      for (const uint64_t due = uint64_t(std::min(t, floodSeconds) * 10000); flooded < due; ++flooded) {
        if (flooded % 10 == 9)
          flo.Send(EncodeMessage(TChatMessage{floId, "flood " + std::to_string(flooded)}), false);
        else
          flo.Send(TestBoatState(floId, 1.0 + t, 60), false);
      }
      // The cut messages, a few hundred a second.
      for (int k = 0; k < 8 && cut < cuts.size(); ++k) rex.Send(cuts[cut++], false);
      // The forged senders, once each, half a second in.
      if (forged == 0 && t > 0.5) {
        rex.Send(EncodeMessage(TChatMessage{AnnaId, "forged by Rex"}));
        rex.Send(TestBoatState(AnnaId, 1.0 + t, 60), false);
        stranger.Send(EncodeMessage(TChatMessage{AnnaId, "forged by a stranger"}));
        stranger.Send(TestBoatState(BertId, 1.0 + t, 60), false);
        // A second installation on Rex's address: not a new user, and
        // Rex stays.
        rex.Send(RawJoin(session, "Imposter", 99));
        forged = 4;
      }
      rex.Pump();
      flo.Pump();
      stranger.Pump();
      rex.Tick();
      flo.Tick();
      stranger.Tick();
      return t > floodSeconds + 1.0 && cut == cuts.size();
    }, 60));

    // Both honest simulators were served all along.
    for (const auto& [name, boat] : {std::pair{"Anna hearing Bert", anna.Boat(BertId)},
                                     std::pair{"Bert hearing Anna", bert->Boat(AnnaId)}}) {
      ASSERT_NE(boat, nullptr) << name;
      EXPECT_GT(boat->Received, 30u) << name;
      EXPECT_LT(Seconds(boat->LongestGap), 1.0) << name;
      EXPECT_LT(Seconds(Clock::now() - boat->Last), 1.0) << name;
    }
    anna.Client.SendChat("still here");
    ASSERT_TRUE(Sail([&] { return HasText(bert->Chat, "still here"); }));

    // Nothing forged came through; the imposter is nobody.
    for (auto* sim : {&anna, bert.get()}) {
      EXPECT_FALSE(HasText(sim->Chat, "forged"));
      EXPECT_EQ(std::count(sim->Joined.begin(), sim->Joined.end(), "Imposter"), 0);
    }
    TMemo* memo = w.FrameSessionChat->MemoChat;
    for (int i = 0; i < memo->LineCount(); ++i) EXPECT_EQ(memo->Line(i).find("forged"), std::string::npos) << memo->Line(i);
    EXPECT_EQ(server.GetUserCount(), 4);
    EXPECT_EQ(status->Rows().size(), 4u);
    // The raw clients joined without a boat: spectators.
    EXPECT_EQ(w.StatusBar->PanelText(2), "Players: 2");
    EXPECT_EQ(w.StatusBar->PanelText(3), "Spectators: 2");

    // Every drop counted: the flood beyond its budget (the chat lines at
    // 4 a second, the states at twice the send rate; 9000 states and 1000
    // lines a second came), and the forged and cut messages.
    const uint64_t relaysDropped = server.RelaysDropped() - relaysDroppedBefore;
    const size_t floChat = size_t(std::count_if(anna.Chat.begin(), anna.Chat.end(),
                                                [&](const auto& l) { return l.first == floId; }));
    EXPECT_LE(floChat, size_t(4 * floodSeconds + 10));
    // The kernel drops part of the flood before the server reads it; of
    // what it read, only the budget went on.
    if (const auto* floBoat = anna.Boat(floId)) {
      EXPECT_LE(floBoat->Received, uint64_t(2 * 15 * (floodSeconds + 1) + 60));
    }
    EXPECT_GT(relaysDropped, 500u) << "of " << flooded;
    EXPECT_GE(server.DroppedMessages() - droppedBefore, uint64_t(forged) - 1);
    rex.Send(EncodeMessage(TChatMessage{rexId, "bye"}));
    (void)flo;
  }

  TFormOHX1Server& w;
  TRunRecord& FRecord;
  TSteadyTransportClock FClock;
  THeadlessSimulator anna{TGUID{1, 0, 0, {}}, FClock};
  std::unique_ptr<THeadlessSimulator> bert;
  uint16_t Port = 0;
  uint8_t AnnaId = 255, BertId = 255;
};

// A fresh home of the test's own under the temporary folder, with the
// machine settings and the language chosen before, so that the program
// asks nothing at the start.
fs::path PrepareServerHome(const std::string& Name) {
  const fs::path root = fs::temp_directory_path() / (Name + "_" + std::to_string(::getpid()));
  fs::remove_all(root);
  MakeTestHome(root, {"machine"});
  UseTestHome(root);
  ::setenv("KV_MACHINE_CONFIG", (root / "machine").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteMachineSettings(root / "machine");
  SetMainRegistryKeys("Ondrevik Helm", "1");
  RegWriteString(rsUserProgram, "International", "Language", LanguageName(lngEnglish));
  return root;
}

}  // namespace

TEST(ServerEndToEnd, HostsASessionAndServesHonestSimulatorsWhileOthersAbuseIt) {
  const fs::path root = PrepareServerHome("kv_server_end_to_end");

  TRunRecord record;
  SetServerMessageBox([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    record.Boxes.push_back(text);
    // Keep nothing: the session need not be saved, the server may stop.
    return text.find("save") != std::string::npos || text.find("Save") != std::string::npos ? mrNo : mrYes;
  });
  static char name[] = "ondrevik-helm-server";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  record.ExitCode = RunServerProgramBlock(argc, argv, [&](TFormOHX1Server& w) {
    record.Driven = true;
    TOperator op(w, record);
    op.Play();
    op.End();
  });
  EndServerProgramBlock();
  SetServerMessageBox(nullptr);
  EXPECT_TRUE(record.Driven);
  EXPECT_EQ(record.ExitCode, 0);
  fs::remove_all(root);
}

// ---- The match course and the weather, saved and sailed after a restart.
//
// In a first run the operator picks Gull Island, places two start buoys,
// two finish buoys and a gate with the mouse on its chart, sets 10 m/s of
// wind and user-defined waves, reads them on the summary and saves the
// session. After a restart of the program block the session is reopened
// through Open and started: a headless simulator's join answer carries
// the session's environment block and the course's six buoys, and a match
// started from the status page reaches it.
namespace {

struct TCourseRecord {
  int Runs = 0;
  std::vector<std::string> Boxes;
  std::vector<TServerBuoy> Course;
  std::vector<uint8_t> EnvironmentBytes;
  std::string SessionFile;
};

// Runs Action on the innermost modal window once its loop runs.
void WhenModal(std::function<void(TForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen()->ActiveForm()); });
}

void Press(TForm* Form, int Key) {
  QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
  QApplication::sendEvent(Form->Handle(), &press);
}

std::vector<uint8_t> EnvironmentBytes(const TMultiplayerSession& Session) {
  uint8_t bytes[kEnvironmentBlockMaxBytes];
  const size_t n = WriteEnvironmentBlock(bytes, sizeof bytes, SessionEnvironmentBlock(Session));
  return {bytes, bytes + n};
}

// A left click on the chart, as the mouse gives it.
void ClickChart(TFrameSession& Page, QPoint P) {
  QWidget* widget = Page.ChartViewer->Handle();
  for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                                      std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
    QMouseEvent e(type, QPointF(P), widget->mapToGlobal(QPointF(P)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
  }
}

void SetUpCourseAndWeather(TFormOHX1Server& w, TCourseRecord& Record) {
  w.ButtonServerSession->Click();
  ASSERT_TRUE(w.FrameSession->Visible());
  TFrameSession& page = *w.FrameSession;
  TComboBox* scenery = page.ComboBoxScenery;
  scenery->SetItemIndex(scenery->Items().IndexOf("Gull Island"));
  ASSERT_NE(w.Session().SceneryGUID(), TGUID{});
  page.ChartViewer->UpdateNow();
  const int cw = page.ChartViewer->ClientWidth(), ch = page.ChartViewer->ClientHeight();
  const TPoint o = page.ChartViewer->ImageOffset();
  // Six points spread over the shown part of the chart.
  auto at = [&](int i, int j) { return QPoint(o.X + cw * i / 8, o.Y + ch * j / 4); };
  page.ToolButtonStart->Click();
  ClickChart(page, at(2, 1));
  ClickChart(page, at(4, 1));
  page.ToolButtonFinish->Click();
  ClickChart(page, at(2, 3));
  ClickChart(page, at(4, 3));
  page.ToolButtonBlue->Click();
  ClickChart(page, at(6, 1));
  page.ToolButtonYellow->Click();
  ClickChart(page, at(6, 3));
  ASSERT_EQ(w.Session().BuoyCount(), 6);
  for (int i = 0; i < 6; ++i) Record.Course.push_back(w.Session().Buoy(i));

  w.ButtonServerEnvironment->Click();
  TFrameEnvironment& env = *w.FrameEnvironment;
  // ln(10 + 1) × 10 ≈ 24: the wind slider's step of 10 m/s.
  env.TrackBarWindSpeedDir->SetPosition(24);
  env.RadioButtonWaveUser->SetChecked(true);
  EXPECT_NEAR(w.Session().WindSpeedAvg, 10.0, 0.05);
  EXPECT_EQ(w.Session().WaveMode, 2);
  ASSERT_EQ(w.Session().BuoyCount(), 6) << "the environment keeps the course";

  w.ButtonServerStart->Click();
  std::string wind, waves;
  for (const TSummaryRow& r : w.FrameSessionStart->Rows()) {
    if (r.Caption == "- Wind") wind = r.Value;
    if (r.Caption == "- Waves") waves = r.Value;
  }
  // 10.02 m/s in the default unit, knots.
  EXPECT_EQ(wind.substr(wind.find(" - ") + 3), "19.5 kn (5 bft)") << wind;
  EXPECT_EQ(waves, "User-defined");

  WhenModal([](TForm* f) {
    auto* save = DynamicCast<TFormSessionSave>(f);
    ASSERT_NE(save, nullptr);
    save->EditSessionName->SetText("Gull course");
    Press(save, Qt::Key_Return);
  });
  w.ActionFileSave->Execute();
  EXPECT_FALSE(w.Session().Modified);
  Record.SessionFile = w.SessionFileName();
  Record.EnvironmentBytes = EnvironmentBytes(w.Session());
}

void ReopenStartAndSail(TFormOHX1Server& w, TCourseRecord& Record) {
  w.ActionFileNew->Execute();
  ASSERT_EQ(w.Session().BuoyCount(), 0);
  WhenModal([](TForm* f) {
    auto* load = DynamicCast<TFormSessionLoad>(f);
    ASSERT_NE(load, nullptr);
    for (int i = 0; i < load->ListSessions->RowCount(); ++i)
      if (load->ListSessions->Cell(i, 0) == "Gull course") load->ListSessions->SetItemIndex(i);
    load->ButtonLoad->Click();
  });
  w.ActionFileOpen->Execute();
  ASSERT_EQ(w.SessionFileName(), Record.SessionFile);
  const TMultiplayerSession& s = w.Session();
  EXPECT_EQ(w.FrameSession->GetSceneryName(), "Gull Island");
  ASSERT_EQ(s.BuoyCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.Buoy(i).Kind, Record.Course[size_t(i)].Kind);
    EXPECT_NEAR(s.Buoy(i).X, Record.Course[size_t(i)].X, 1e-6);
    EXPECT_NEAR(s.Buoy(i).Y, Record.Course[size_t(i)].Y, 1e-6);
  }
  EXPECT_EQ(EnvironmentBytes(s), Record.EnvironmentBytes);

  TComboBox* type = w.FrameConnection->ComboBoxConnectionType;
  type->SetItemIndex(type->Items().IndexOf("Local Area Network (LAN)"));
  w.FrameConnection->ComboBoxPort->SetText(std::to_string(FreeUdpPort()));
  w.ActionServerStart->Execute();
  ASSERT_TRUE(w.Running()) << (Record.Boxes.empty() ? "" : Record.Boxes.back());

  TSteadyTransportClock clock;
  THeadlessSimulator cleo(TGUID{3, 0, 0, {}}, clock);
  std::vector<TBuoyInfo> buoys;
  bool matchStarted = false;
  cleo.Client.OnBuoy = [&](TClient&, const TBuoyInfo& b) { buoys.push_back(b); };
  cleo.Client.OnSessionMessage = [&](TClient&, const uint8_t* m, uint16_t) {
    if (m[0] == uint8_t(TMessageType::MatchStarted)) matchStarted = true;
  };
  ASSERT_EQ(cleo.Join(w.Server()->Port(), s.SceneryGUID(), s.SceneryVersion(), "Cleo"), 0);
  auto sail = [&](const std::function<bool()>& done) {
    return RunUntil([&] {
      cleo.Frame();
      return done();
    }, 30);
  };
  EXPECT_TRUE(sail([&] { return buoys.size() >= 6; }));
  ASSERT_EQ(buoys.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(buoys[i].BuoyType, Record.Course[i].Kind);
    EXPECT_NEAR(buoys[i].X, Record.Course[i].X, 0.01);
    EXPECT_NEAR(buoys[i].Y, Record.Course[i].Y, 0.01);
  }
  {
    TLockGuard lock(cleo.Client.Lock());
    auto* own = static_cast<TClientUser*>(cleo.Client.LocalUser());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->EnvironmentBlock, Record.EnvironmentBytes);
  }

  TFrameSessionStatus* status = w.FrameSessionStatus;
  ASSERT_TRUE(sail([&] { return status->Rows().size() == 1; }));
  status->ToolButtonMatchStart->Click();
  EXPECT_TRUE(sail([&] { return matchStarted; }));
  w.ActionServerStop->Execute();
  EXPECT_TRUE(sail([&] { return !cleo.Ended().empty(); }));
  cleo.Client.Shutdown();
}

int RunCourseProgram(TCourseRecord& Record, const std::function<void(TFormOHX1Server&, TCourseRecord&)>& Play) {
  static char name[] = "ondrevik-helm-server";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  const int code = RunServerProgramBlock(argc, argv, [&](TFormOHX1Server& w) {
    ++Record.Runs;
    Play(w, Record);
    if (w.Running()) w.ActionServerStop->Execute();
    w.ActionFileExit->Execute();
  });
  EndServerProgramBlock();
  return code;
}

}  // namespace

TEST(ServerEndToEnd, ACoursePlacedOnTheChartIsSavedReopenedAfterARestartAndSailed) {
  const fs::path root = PrepareServerHome("kv_server_course");

  TCourseRecord record;
  SetServerMessageBox([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    record.Boxes.push_back(text);
    return mrYes;
  });
  EXPECT_EQ(RunCourseProgram(record, SetUpCourseAndWeather), 0);
  ASSERT_EQ(record.Runs, 1);
  ASSERT_EQ(record.Course.size(), 6u);
  ASSERT_FALSE(record.SessionFile.empty());
  EXPECT_EQ(RunCourseProgram(record, ReopenStartAndSail), 0);
  EXPECT_EQ(record.Runs, 2);
  SetServerMessageBox(nullptr);
  for (const std::string& box : record.Boxes) ADD_FAILURE() << "unexpected message: " << box;
  fs::remove_all(root);
}
