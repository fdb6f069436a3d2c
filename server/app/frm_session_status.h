// The "Player and match status" page: the joined users with their match
// progress, the match start and stop, and the removal of a user. Fed from
// the server's callbacks on the window's 250 ms timer; writes panels 1 to 3
// of the window's status bar.
#pragma once

#include <vector>

#include "platform/vcl/panel.h"
#include "server/session_status_rows.h"

class TLabel;
class TReportListView;
class TServer;
struct TServerUser;
class TStatusBar;
class TToolBar;
class TToolButton;

class TFrameSessionStatus : public TPanel {
  KV_CLASS(TFrameSessionStatus, TPanel)
 public:
  TFrameSessionStatus(TComponent* AOwner, TStatusBar* StatusBar);

  // Keeps the server (null: none) and clears the list.
  void SetServer(TServer* Server);
  void UserJoined(TServer& Server, const TServerUser& User);
  void UserChanged(TServer& Server, const TServerUser& User);
  void UserLeft(TServer& Server, const TServerUser& User);
  void UpdateUserMatch(TServer& Server, const TServerUser& User);
  void UpdateMatchState(TServer& Server);
  void UpdateTexts();

  // The row of a user id, or null.
  const TStatusRow* FindNode(uint8_t Id) const;
  const std::vector<TStatusRow>& Rows() const noexcept { return FRows; }
  int Players() const noexcept { return FPlayers; }
  int Spectators() const noexcept { return FSpectators; }

  void ToolButtonMatchStartClick(TObject* Sender);
  void ToolButtonMatchStopClick(TObject* Sender);
  void ToolButtonUserKickClick(TObject* Sender);

  TLabel* LabelHeader;
  TToolBar* ToolBar;
  TToolButton* ToolButtonMatchStart;
  TToolButton* ToolButtonMatchStop;
  TToolButton* ToolButtonUserKick;
  TReportListView* Listview;

 private:
  TStatusRow* Find(uint8_t Id);
  // Sorts and shows the rows, keeping the selected user selected.
  void Refresh();
  void UpdateCountPanels();
  void ListviewChange(TObject* Sender);

  TServer* FServer = nullptr;
  TStatusBar* FStatusBar;
  std::vector<TStatusRow> FRows;
  int FPlayers = 0, FSpectators = 0;
  bool FMatchRunning = false;
};
