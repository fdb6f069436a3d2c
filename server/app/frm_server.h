// The session server's main window: it edits one session on its pages,
// starts and stops the session host, registers the session on the web
// lobby, shows players, match state and chat while the server runs, and
// lives in the notification area where the desktop has one.
//
// Failures of a start (a taken port, a port outside 1024..65535, an
// unresolvable public address) and of the running server (its receive
// thread) are shown in a box and bring the operator back to the settings;
// the program goes on with the edits kept.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/event_pump.h"
#include "multiplayer/transport_clock.h"
#include "platform/vcl/forms.h"

class QSystemTrayIcon;
class TAction;
class TButton;
class TFrameConnection;
class TFrameEnvironment;
class TFrameSession;
class TFrameSessionChat;
class TFrameSessionStart;
class TFrameSessionStatus;
class TLobbyRegistration;
class TMainMenuBar;
class TMultiplayerSession;
class TPanel;
class TPopupMenu;
class TQtHttpClient;
class TServer;
class TSessionServerClient;
class TStatusBar;
class TTimer;
class TUDPSessionHost;
struct TSessionUser;

class TFormOHX1Server : public TForm {
  KV_CLASS(TFormOHX1Server, TForm)
 public:
  // SceneriesFolder: where the installed sceneries are listed from.
  TFormOHX1Server(TComponent* AOwner, const std::string& SceneriesFolder);
  ~TFormOHX1Server() override;

  // Where session files live: the user's multiplayer folder.
  static std::string SessionFolder();

  void OpenSession(const std::string& Name);
  // Asks for the session's name and file (the save window) and writes it
  // there; false when cancelled or the write failed.
  bool SaveSessionIfModified();
  void StartServer();
  void StopServer();
  bool Running() const noexcept { return FServer != nullptr; }
  // False keeps the window open.
  bool FormCloseQuery();
  // The minimise command: hidden when a tray icon stands for the window.
  void Minimised();
  void UpdateCaption();
  void UpdateTexts();
  void UpdateTrayIcon();

  TServer* Server() const noexcept { return FServer.get(); }
  TMultiplayerSession& Session() const noexcept { return *FSession; }
  const std::string& SessionFileName() const noexcept { return FSessionFileName; }
  TLobbyRegistration* Lobby() const noexcept { return FLobby.get(); }
  bool HasTrayIcon() const noexcept { return FTray != nullptr; }
  std::string TrayTip() const;
  // The lobby's script address, for tests.
  TSessionServerClient& LobbyClient() const noexcept { return *FLobbyClient; }

  // Joined users and strangers of one IP address at most, for the next
  // start; 0: the host's own limit (half the places).
  int MaxUsersPerAddress = 0;

  TMainMenuBar* ActionMainMenuBar;
  TAction* ActionFileNew;
  TAction* ActionFileOpen;
  TAction* ActionFileSave;
  TAction* ActionFilePreferences;
  TAction* ActionFileExit;
  TAction* ActionServerStart;
  TAction* ActionServerStop;
  TAction* ActionFormShow;
  TAction* ActionFormHide;
  TPanel* PanelMain;
  TPanel* PanelServerSetup;
  TButton* ButtonServerStart;
  TButton* ButtonServerEnvironment;
  TButton* ButtonServerSession;
  TButton* ButtonServerConnection;
  TPanel* PanelFrameContainer;
  TPanel* PanelServerStatus;
  TButton* ButtonServerStop;
  TButton* ButtonServerSummary;
  TButton* ButtonServerPlayers;
  TButton* ButtonServerChat;
  TStatusBar* StatusBar;
  TTimer* TimerUpdateUserStatus;
  TTimer* TimerUpdateSessionServer;
  TTimer* TimerLobbyQueue;
  TPopupMenu* PopupMenuSystemTray;

  TFrameConnection* FrameConnection;
  TFrameEnvironment* FrameEnvironment;
  TFrameSession* FrameSession;
  TFrameSessionChat* FrameSessionChat;
  TFrameSessionStart* FrameSessionStart;
  TFrameSessionStatus* FrameSessionStatus;

 private:
  class TPump final : public IEventPump {
   public:
    void ProcessPendingEvents() override;
  };

  void BuildControls();
  void ShowPage(TPanel* Page);
  void NewSession();
  void FillPages();
  void UpdateSession(TObject* Sender);
  void SetBusy(bool Busy);
  // Runs a modal window of the File menu with the tray held off.
  bool RunModal(const std::function<bool()>& Dialog);
  // Ends a start that failed: the box, the settings page, the window
  // usable again.
  void StartFailed(const std::string& Text);
  void ServerThreadDone(uint16_t Reason);
  void SetLobbyPanel(bool Connected);

  void ActionFileNewExecute(TObject* Sender);
  void ActionFileOpenExecute(TObject* Sender);
  void ActionFileSaveExecute(TObject* Sender);
  void ActionFilePreferencesExecute(TObject* Sender);
  void ActionFileExitExecute(TObject* Sender);
  void ActionServerStartExecute(TObject* Sender);
  void ActionServerStopExecute(TObject* Sender);
  void ActionFormShowExecute(TObject* Sender);
  void ActionFormHideExecute(TObject* Sender);
  void ButtonServerStartClick(TObject* Sender);
  void ButtonServerEnvironmentClick(TObject* Sender);
  void ButtonServerSessionClick(TObject* Sender);
  void ButtonServerConnectionClick(TObject* Sender);
  void ButtonServerPlayersClick(TObject* Sender);
  void ButtonServerChatClick(TObject* Sender);
  void ButtonServerStopClick(TObject* Sender);
  void TimerUpdateUserStatusTimer(TObject* Sender);
  void TimerUpdateSessionServerTimer(TObject* Sender);
  void TimerLobbyQueueTimer(TObject* Sender);
  void OnUserJoined(TUDPSessionHost& Server, const TSessionUser& User);
  void OnUserChanged(TUDPSessionHost& Server, const TSessionUser& User);
  void OnUserLeft(TUDPSessionHost& Server, const TSessionUser& User);

  std::string FSessionFileName;
  std::unique_ptr<TMultiplayerSession> FSession;
  bool FSessionUpdatesEnabled = true;
  bool FBusy = false;
  bool FModalOpen = false;
  std::vector<TPanel*> FPages;
  TSteadyTransportClock FClock;
  TPump FPump;
  std::unique_ptr<TQtHttpClient> FHttp;
  std::unique_ptr<TSessionServerClient> FLobbyClient;
  std::unique_ptr<TLobbyRegistration> FLobby;
  std::unique_ptr<TSteadyTransportClock> FServerClock;
  std::unique_ptr<TServer> FServer;
  QSystemTrayIcon* FTray = nullptr;
  TAliveToken FAlive = MakeAliveToken();
};
