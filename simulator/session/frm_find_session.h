// The find-session window, the first window of a multiplayer run: the user
// names a host and port, or asks the web lobby for its sessions, picks one
// and goes on to the join-session window. It remembers the hosts, ports
// and lobby addresses typed before.
//
// A direct search runs the session finder (which keeps the window alive
// while it waits); a lobby search checks the lobby's version with the
// window disabled, then lists the sessions asynchronously. Every outcome,
// transport and lobby errors included, is shown on the status line and
// leaves the window usable.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/installed_content.h"
#include "foundation/vcl/ext_form.h"
#include "multiplayer/session_finder.h"
#include "multiplayer/session_server_client.h"
#include "multiplayer/transport_clock.h"

class TCheckBox;
class TClient;
class TComboBox;
class TImageButton;
class TLabelEx;
class TQtHttpClient;
class TReportListView;

// The lobby's protocol version and the one the simulator speaks.
inline constexpr int32_t kLobbyProtocolVersion = 16777216;
// The lobby address when none was typed before and the machine names none.
inline constexpr const char* kDefaultLobbyURL = "http://localhost/lobby/";

class TFormFindSession : public TExtForm {
  KV_CLASS(TFormFindSession, TExtForm)
 public:
  // Shows the join-session window for a session at the screen point
  // (in and out); true when it joined.
  using TJoinWindow = std::function<bool(const TSessionInfo& Session, TClient* Client, TPoint& Position,
                                         const TInstalledSceneries& Sceneries, const TInstalledBoats& Boats)>;

  TFormFindSession(TComponent* AOwner, TClient* Client, const std::string& SceneriesFolder,
                   const std::string& BoatsFolder);
  ~TFormFindSession() override;

  // Creates the window, shows it modally and frees it: true when the user
  // joined a session.
  static bool Execute(TClient* Client, const std::string& SceneriesFolder, const std::string& BoatsFolder);
  // Replaces the join-session window (tests); empty: the real one.
  static void SetJoinWindow(TJoinWindow Window);

  // The lobby's script address for the text of its combo box.
  static std::string LobbyScriptAddress(const std::string& Text);
  // The default lobby address: the machine setting "LobbyURL".
  static std::string DefaultLobbyAddress();

  bool Searching() const noexcept { return FSearching; }
  // The session of a list row, null outside the rows.
  const TSessionInfo* SessionOfRow(int Row) const;
  // The row's session can be joined (room, a usable address and port).
  bool RowJoinable(int Row) const;
  int NCHitTest(TPoint ScreenPoint);
  void PaintWindow(TPaintCanvas& Canvas) override;

  // Seconds of a direct search.
  float FindTimeout = 10.0f;

  TLabelEx* LabelServerIP;
  TComboBox* ComboBoxIP;
  TLabelEx* LabelServerPort;
  TComboBox* ComboBoxPort;
  TCheckBox* CheckBoxSessionServer;
  TLabelEx* LabelSessionServer;
  TLabelEx* LabelSessionServerAdress;
  TComboBox* ComboBoxSessionServerAdress;
  TReportListView* ListView;
  TLabelEx* LabelStatus;
  TImageButton* ButtonFindSession;
  TImageButton* ButtonJoin;
  TImageButton* ButtonCancel;
  TImageButton* ButtonSystemMinimize;
  TImageButton* ButtonSystemExit;
  std::unique_ptr<TSessionServerClient> Lobby;

  void ButtonFindSessionClick(TObject* Sender);
  void ButtonJoinClick(TObject* Sender);
  void ButtonCancelClick(TObject* Sender);
  void UpdateControls();

 private:
  struct TRow {
    TSessionInfo Session;
    bool Joinable = false;
  };

  void BuildControls();
  void LoadRecentLists();
  void SaveRecentLists();
  void FindDirect();
  void FindThroughLobby();
  void StopSearch();
  void ClearList();
  void AddRow(const TSessionInfo& Session, bool Joinable, const std::string& Players);
  void SetStatus(const std::string& Text);
  void ComboChange(TObject* Sender);
  void CheckBoxClick(TObject* Sender);
  void LabelSessionServerClick(TObject* Sender);
  void ListClick(TObject* Sender);
  void SystemExitClick(TObject* Sender);
  void SystemMinimizeClick(TObject* Sender);
  void LobbyVersion(TSessionServerClient& Sender, int32_t Version);
  void LobbySession(TSessionServerClient& Sender, int Index, const TSessionData* Record, int Count);
  void LobbyError(TSessionServerClient& Sender, uint8_t Command);
  bool PortValid() const;

  TClient* FClient;
  TSessionFinder* FFinder = nullptr;
  bool FSearching = false;
  std::unique_ptr<TInstalledBoats> FInstalledBoats;
  std::unique_ptr<TInstalledSceneries> FInstalledSceneries;
  bool FLobbyVersionOK = false;
  std::string FLobbyAddress;
  std::vector<TRow> FRows;
  TSteadyTransportClock FClock;
  std::unique_ptr<TQtHttpClient> FHttp;
};
