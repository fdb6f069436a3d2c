/*
 * Keeps a row per joined user in FRows and redraws the list from it when the server reports a
 * change. Joining and leaving also adjust the player and spectator counts shown in the status bar.
 * After a Refresh the list and FRows have the same order, which lets the kick button turn a list
 * index into a user. The buttons send requests to FServer and change no rows themselves; the
 * callbacks bring the results back.
 */
#include "server/app/frm_session_status.h"

#include "foundation/texts_kv.h"
#include "foundation/vcl/report_list_view.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/tool_bar.h"
#include "server/app/server_dialogs.h"
#include "server/server_texts.h"
#include "server/session_server.h"

KV_IMPLEMENT_CLASS(TFrameSessionStatus, TPanel)

TFrameSessionStatus::TFrameSessionStatus(TComponent* AOwner, TStatusBar* StatusBar)
    : TPanel(AOwner), FStatusBar(StatusBar) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetName("LabelHeader");
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  ToolBar = new TToolBar(this);
  ToolBar->SetName("ToolBar");
  ToolBar->SetParent(this);
  ToolBar->SetAlign(alNone);
  ToolBar->SetBounds(0, 32, 450, 30);
  ToolButtonMatchStart = new TToolButton(this, ToolBar);
  ToolButtonMatchStart->SetName("ToolButtonMatchStart");
  ToolButtonMatchStop = new TToolButton(this, ToolBar);
  ToolButtonMatchStop->SetName("ToolButtonMatchStop");
  ToolBar->AddSeparator();
  ToolButtonUserKick = new TToolButton(this, ToolBar);
  ToolButtonUserKick->SetName("ToolButtonUserKick");
  ToolBar->SetButtonWidth(115);
  // No match is running and nobody is selected yet. UpdateMatchState and the list selection enable
  // these two later.
  ToolButtonMatchStop->SetEnabled(false);
  ToolButtonUserKick->SetEnabled(false);
  ToolButtonMatchStart->OnClick = MakeDelegate<&TFrameSessionStatus::ToolButtonMatchStartClick>(this);
  ToolButtonMatchStop->OnClick = MakeDelegate<&TFrameSessionStatus::ToolButtonMatchStopClick>(this);
  ToolButtonUserKick->OnClick = MakeDelegate<&TFrameSessionStatus::ToolButtonUserKickClick>(this);
  Listview = new TReportListView(this);
  Listview->SetName("Listview");
  Listview->SetParent(this);
  Listview->SetBounds(8, 68, 434, 374);
  Listview->OnClick = MakeDelegate<&TFrameSessionStatus::ListviewChange>(this);
  UpdateTexts();
}

void TFrameSessionStatus::SetServer(TServer* Server) {
  // The pointer is borrowed and the buttons use it later, so it must be replaced or set to null
  // before the server is destroyed.
  FServer = Server;
  FRows.clear();
  FPlayers = FSpectators = 0;
  FMatchRunning = false;
  Refresh();
}

// The pointer leads into FRows and holds only until a row is added or erased or Refresh sorts
// them, so callers finish with it before calling Refresh.
TStatusRow* TFrameSessionStatus::Find(uint8_t Id) {
  for (TStatusRow& r : FRows)
    if (r.Id == Id) return &r;
  return nullptr;
}

const TStatusRow* TFrameSessionStatus::FindNode(uint8_t Id) const {
  for (const TStatusRow& r : FRows)
    if (r.Id == Id) return &r;
  return nullptr;
}

void TFrameSessionStatus::UserJoined(TServer&, const TServerUser& User) {
  // A second report of the same id is ignored, which keeps the user from being listed and counted
  // twice.
  if (Find(User.Id())) return;
  TStatusRow r;
  r.Id = User.Id();
  // Kept for the kick button: the id alone could by then belong to somebody else.
  r.Generation = User.Ticket.Generation;
  r.Name = ShowableText(User.Join.UserName);
  r.StateText = LangText(StrServer::LoggingIn);
  r.Spectator = User.Spectator;
  FRows.push_back(r);
  ++(User.Spectator ? FSpectators : FPlayers);
  UpdateCountPanels();
  Refresh();
}

void TFrameSessionStatus::UserChanged(TServer&, const TServerUser& User) {
  // An id without a row changes nothing, but the list is still redrawn.
  if (TStatusRow* r = Find(User.Id())) r->StateText = LangText(StrServer::Idle);
  Refresh();
}

void TFrameSessionStatus::UserLeft(TServer&, const TServerUser& User) {
  for (auto it = FRows.begin(); it != FRows.end(); ++it)
    if (it->Id == User.Id()) {
      // Goes by the flag stored at joining, so the counter that was raised is the one lowered. It
      // has to happen before the erase, which destroys the row and invalidates the iterator; the
      // break ends the loop for the same reason.
      --(it->Spectator ? FSpectators : FPlayers);
      FRows.erase(it);
      break;
    }
  UpdateCountPanels();
  Refresh();
}

void TFrameSessionStatus::UpdateUserMatch(TServer&, const TServerUser& User) {
  TStatusRow* r = Find(User.Id());
  if (!r) return;
  // The text and the numbers behind it are stored together before Refresh sorts the rows.
  r->StateText = MatchStateText(User.RaceState, User.Progress, User.RaceTime);
  r->RaceTime = User.RaceTime;
  r->Progress = User.Progress;
  Refresh();
}

void TFrameSessionStatus::UpdateMatchState(TServer& Server) {
  // Cached so that UpdateTexts can rewrite the state panel without asking the server.
  FMatchRunning = Server.MatchRunning();
  ToolButtonMatchStart->SetEnabled(!FMatchRunning);
  ToolButtonMatchStop->SetEnabled(FMatchRunning);
  FStatusBar->SetPanelText(
      1, LangText(StrServer::State) + ": " + LangText(FMatchRunning ? StrServer::Match : StrServer::Idle));
}

// Writes panels 2 and 3, so the status bar needs at least four panels by the time users join or
// leave.
void TFrameSessionStatus::UpdateCountPanels() {
  FStatusBar->SetPanelText(2, LangText(StrServer::Players) + ": " + std::to_string(FPlayers));
  FStatusBar->SetPanelText(3, LangText(StrServer::Spectators) + ": " + std::to_string(FSpectators));
}

void TFrameSessionStatus::Refresh() {
  const int selected = Listview->ItemIndex();
  // Sorting can move a row, so the selection is carried across it as a user id. If id 7 stands at
  // index 2 and sorts to 0, index 0 is selected afterwards. The -1 for no selection matches no
  // row, since ids are unsigned bytes.
  const int selectedId = selected >= 0 && selected < static_cast<int>(FRows.size()) ? FRows[selected].Id : -1;
  SortStatusRows(FRows);
  Listview->Clear();
  int place = 0;
  for (const TStatusRow& r : FRows) {
    ++place;
    // The place is the row's position after sorting. A spectator advances the count too but shows
    // a dash.
    Listview->AddRow({r.Spectator ? "-" : std::to_string(place), r.Name, r.Spectator ? "---" : r.StateText});
  }
  int index = -1;
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Id == selectedId) index = static_cast<int>(i);
  Listview->SetItemIndex(index);
  // Set here as well as in ListviewChange, so the button is right whether or not SetItemIndex
  // raises the click event.
  ToolButtonUserKick->SetEnabled(index >= 0);
}

void TFrameSessionStatus::ListviewChange(TObject*) { ToolButtonUserKick->SetEnabled(Listview->ItemIndex() >= 0); }

void TFrameSessionStatus::ToolButtonMatchStartClick(TObject*) {
  if (!FServer) return;
  // The course is the session's and cannot change while the server runs:
  // the operator is told what it lacks instead of a start that does not
  // come.
  if (!FServer->HasMatchCourse()) {
    ServerMessage(LangText(StrServer::MatchCourseIncomplete), mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  FServer->StartMatch(kServerUserId);
}

void TFrameSessionStatus::ToolButtonMatchStopClick(TObject*) {
  if (FServer) FServer->StopMatch(kServerUserId);
}

void TFrameSessionStatus::ToolButtonUserKickClick(TObject*) {
  const int i = Listview->ItemIndex();
  if (!FServer || i < 0 || i >= static_cast<int>(FRows.size())) return;
  // A copy, because callbacks may alter FRows while the question is open and a reference could
  // then dangle.
  const TStatusRow row = FRows[static_cast<size_t>(i)];
  std::string question = LangText(StrServer::KickUserQuestion);
  // A plain replacement of the first placeholder, so percent signs in a user's name have no
  // effect. A text without the placeholder is shown as it is.
  if (const auto at = question.find("%s"); at != std::string::npos) question.replace(at, 2, row.Name);
  if (ServerMessage(question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return;
  // The user may have left while the question was open: the ticket then
  // names nobody, or a newcomer's id with another generation.
  if (FServer) FServer->KickUser({row.Id, row.Generation});
}

// Captions are fetched anew, but a row's StateText stays in the language it was stored in until a
// callback sets it again.
void TFrameSessionStatus::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::PlayerAndMatchStatus));
  Listview->SetColumns({"", LangText(KvStrings::LabelName), LangText(StrServer::MatchStatus)}, {40, 180, 210});
  ToolButtonMatchStart->SetCaption(LangText(StrServer::StartMatch));
  ToolButtonMatchStop->SetCaption(LangText(StrServer::StopMatch));
  ToolButtonUserKick->SetCaption(LangText(StrServer::KickSelectedUser));
  // Panel 3 is the highest one written, so with fewer than four panels the status bar is left
  // alone.
  if (FStatusBar->PanelCount() > 3) {
    if (FServer)
      FStatusBar->SetPanelText(
          1, LangText(StrServer::State) + ": " + LangText(FMatchRunning ? StrServer::Match : StrServer::Idle));
    UpdateCountPanels();
  }
  Refresh();
}
