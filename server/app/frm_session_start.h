// The "Server and session summary" page: a read-only two-column table of
// the connection, session and environment settings about to be used, and
// the "Start session" button. The main window rebuilds it whenever a
// session is created or opened, after the preferences and when the
// language changes, and hides the button while a session runs.
#pragma once

#include <vector>

#include "platform/vcl/panel.h"
#include "server/session_summary.h"

class TButton;
class TFrameConnection;
class TLabel;
class TMultiplayerSession;
class TReportListView;

class TFrameSessionStart : public TPanel {
  KV_CLASS(TFrameSessionStart, TPanel)
 public:
  TFrameSessionStart(TComponent* AOwner, TNotifyEvent OnStart);

  // Takes the texts from the session, the connection page and the user's
  // display units, then shows them.
  void UpdateSummary(const TMultiplayerSession& Session, const TFrameConnection& Connection);
  void SetStartButtonVisible(bool Value);
  void UpdateTexts();

  const std::vector<TSummaryRow>& Rows() const noexcept { return FRows; }

  TLabel* LabelHeader;
  TReportListView* ListViewSummary;
  TButton* ButtonStartSession;

 private:
  void ShowSummary();
  std::vector<TSummaryRow> FRows;
};
