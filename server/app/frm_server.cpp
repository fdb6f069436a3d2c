/*
 * Runs the main window of the session server: it holds the session being edited, shows one page at
 * a time, and starts and stops the host for the players. Page edits reach FSession through
 * UpdateSession, and FillPages carries a session the other way with updates switched off.
 * StartServer checks the settings, offers to save, creates the host and then registers with the
 * lobby; StopServer takes all that down again. FBusy and FModalOpen hold back commands while a
 * lobby call or a dialog lets events through, and FAlive tells calls that return late whether the
 * window still exists.
 */
#include "server/app/frm_server.h"

#include <QApplication>
#include <cstdio>
#include <utility>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QFont>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/startup.h"
#include "foundation/version_info.h"
#include "multiplayer/session_server_client.h"
#include "platform/core/folders.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/status_bar.h"
#include "platform/vcl/std_controls.h"
#include "platform/vcl/timer.h"
#include "server/app/frm_connection.h"
#include "server/app/frm_environment.h"
#include "server/app/frm_preferences.h"
#include "server/app/frm_session.h"
#include "server/app/frm_session_files.h"
#include "server/app/frm_session_chat.h"
#include "server/app/frm_session_start.h"
#include "server/app/frm_session_status.h"
#include "server/app/server_dialogs.h"
#include "server/host_addresses.h"
#include "server/lobby_registration.h"
#include "server/multiplayer_session.h"
#include "server/server_texts.h"
#include "server/session_server.h"

KV_IMPLEMENT_CLASS(TFormOHX1Server, TForm)

namespace {

// Width of the button column left of the pages; with a page of 450 the window is 560 wide.
constexpr int kPageLeft = 110;

// The window's close box asks first, and the minimise command hides the
// window into the tray.
class TServerWindowEvents : public QObject {
 public:
  // The filter is a child of the window's Qt widget, which deletes it, so the constructor of the
  // form can create it without keeping a pointer.
  explicit TServerWindowEvents(TFormOHX1Server* Form) : QObject(Form->Handle()), FForm(Form) {
    Form->Handle()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Close) {
      // Starts as false, so the window closes only when FormCloseQuery has run to its end and
      // agreed.
      bool close = false;
      Guarded(FForm, [&] { close = FForm->FormCloseQuery(); });
      if (!close) {
        // Returning true keeps the event from the widget, and ignoring it tells Qt that the close
        // was refused.
        Event->ignore();
        return true;
      }
      FForm->SetVisible(false);
      Application()->Terminate();
      return true;
    }
    // This event also comes when a window is restored or maximised, so the state itself is tested.
    // The event is then passed on as usual.
    if (Event->type() == QEvent::WindowStateChange && FForm->Handle()->isMinimized())
      Guarded(FForm, [&] { FForm->Minimised(); });
    return false;
  }

 private:
  TFormOHX1Server* FForm;
};

// A tray picture: the delivered icon, or a drawn disc when it is missing.
QIcon TrayPicture(bool running) {
  const std::string file =
      ProgramFile(running ? "resource\\interface\\server\\MULTIPLAYER_START.png"
                           : "resource\\interface\\server\\MULTIPLAYER_STOP.png");
  // The file is looked up on each call, so a missing picture costs only its looks: the disc, 26
  // pixels wide with a margin of 3 on each side of the 32, still tells running (green) from
  // stopped (red).
  if (FileExists(file)) return QIcon(QString::fromStdString(file));
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(running ? QColor(40, 160, 60) : QColor(180, 40, 40));
  painter.drawEllipse(3, 3, 26, 26);
  return QIcon(p);
}

// Owner and parent are given apart: the form owns the page buttons while a panel shows them, and
// the bounds count from that parent.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int x, int y, int w, int h) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

// A page button's face: its picture from the delivered content (a plain
// face without it) with the caption written across its lower half.
void SetPageFace(TButton* button, const char* name, const std::string& caption) {
  const std::string file = ProgramFile(std::string("resource\\interface\\server\\page_") + name + ".png");
  QPixmap face(96, 58);
  face.fill(Qt::transparent);
  QPainter painter(&face);
  // The picture is centred in the upper part of the face: 23 + 50 + 23 = 96 wide, rows 0 to 29.
  // The caption gets the 28 rows below, which makes 58.
  if (FileExists(file)) painter.drawPixmap(QRect(23, 0, 50, 30), QPixmap(QString::fromStdString(file)));
  QFont font = painter.font();
  font.setPointSizeF(7.5);
  painter.setFont(font);
  painter.setPen(QColor(20, 30, 60));
  painter.drawText(QRect(2, 30, 92, 28), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ToQString(caption));
  // Painting has to end before the pixmap is copied into an icon.
  painter.end();
  auto* b = static_cast<QPushButton*>(button->Handle());
  b->setIcon(QIcon(face));
  b->setIconSize(QSize(96, 58));
  // The caption is already part of the picture; left in place, Qt would write it a second time
  // beside the icon.
  b->setText(QString());
}

// A bare file name: no folder, no way out of the session folder.
bool BareFileName(const std::string& name) {
  // Both kinds of slash are refused on every platform. The names "." and ".." contain neither, so
  // they are tested by themselves, and an empty name is refused too.
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

std::string ServerProductName() { return ProgInfo() ? ProgInfo()->ProductName : std::string(KvProductName); }

uint32_t PackedVersion(const std::string& dotted) {
  uint32_t v = 0, part = 0;
  int parts = 0;
  // The dot added at the end closes the last part, which would otherwise never be shifted in.
  for (char c : dotted + ".") {
    if (c == '.') {
      v = v << 8 | (part & 255);
      part = 0;
      ++parts;
    } else if (c >= '0' && c <= '9') {
      part = part * 10 + uint32_t(c - '0');
    }
  }
  return parts == 4 ? v : 0;
}

}  // namespace

// The lobby client gets this pump, so the window can go on working while a request is under way,
// for up to 10 ms a call. AllEvents lets clicks and timers through as well, so handlers can run in
// the middle of StartServer or StopServer; FBusy is there for that.
void TFormOHX1Server::TPump::ProcessPendingEvents() { QApplication::processEvents(QEventLoop::AllEvents, 10); }

// File names are appended to this directly, so the path has to end in a separator.
std::string TFormOHX1Server::SessionFolder() { return ProgramFile("data\\multiplayer\\"); }

// The order matters: the session comes before the pages, because the environment page is given a
// pointer to it, and BuildControls comes before them too, because the status page takes the status
// bar and every page is placed in PanelFrameContainer. Only then can OpenSession fill the pages.
TFormOHX1Server::TFormOHX1Server(TComponent* AOwner, const std::string& SceneriesFolder) : TForm(AOwner) {
  SetCaption("Create Multiplayer Session");
  SetBorderStyle(bsSingle);
  SetPosition(poScreenCenter);
  // The height is the menu of 24, the pages of 450 and the status bar of 19, 493 together.
  SetBounds(0, 0, kPageLeft + 450, 450 + 24 + 19);

  // The lobby client and its first callbacks.
  FHttp = std::make_unique<TQtHttpClient>();
  FLobbyClient = std::make_unique<TSessionServerClient>(*FHttp, &FPump, FClock, ServerProductName() + " 1");
  FLobbyClient->TotalTimeout = 10;

  // The session.
  FSession = std::make_unique<TMultiplayerSession>(ServerApplicationGUID);
  FSession->SceneryName = LangText(StrServer::NoScenery);

  BuildControls();
  FrameSession = new TFrameSession(this, SceneriesFolder);
  FrameSession->OnChange = MakeDelegate<&TFormOHX1Server::UpdateSession>(this);
  FrameConnection = new TFrameConnection(this);
  FrameEnvironment =
      new TFrameEnvironment(this, MakeDelegate<&TFormOHX1Server::UpdateSession>(this), FSession.get());
  FrameEnvironment->SetName("FrameEnvironment");
  FrameSessionChat = new TFrameSessionChat(this);
  FrameSessionStart = new TFrameSessionStart(this, MakeDelegate<&TFormOHX1Server::ActionServerStartExecute>(this));
  FrameSessionStatus = new TFrameSessionStatus(this, StatusBar);
  // All pages lie on the same spot and start hidden; ShowPage picks the one to be seen.
  FPages = {FrameConnection, FrameEnvironment, FrameSession, FrameSessionChat, FrameSessionStart, FrameSessionStatus};
  for (TPanel* p : FPages) {
    p->SetParent(PanelFrameContainer);
    p->SetBounds(0, 0, 450, 450);
    p->SetVisible(false);
  }

  // The last session, when its file still loads.
  std::string name;
  RegReadStringDef(rsUserProgram, kServerSettingsKey, "SessionFileName", "", name);
  // With no name stored this loads nothing, but it still fills the pages from the new session and
  // shows the summary.
  OpenSession(name);

  UpdateTexts();
  UpdateCaption();
  // Where the desktop has no tray, FTray stays unset, and the methods that use it test for that.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    FTray = new QSystemTrayIcon(Handle());
    FTray->setContextMenu(PopupMenuSystemTray->Handle());
    QObject::connect(FTray, &QSystemTrayIcon::activated, Handle(), [this](QSystemTrayIcon::ActivationReason r) {
      // Disabling the window does not stop the tray icon, so its clicks are refused here by hand.
      if (FBusy || FModalOpen) return;
      if (r == QSystemTrayIcon::DoubleClick) Guarded(this, [&] { ActionFormShow->Execute(); });
    });
    UpdateTrayIcon();
    FTray->show();
  }
  new TServerWindowEvents(this);
  // With no earlier session the user starts at the connection settings instead of the summary that
  // OpenSession has just shown.
  if (FSessionFileName.empty()) ShowPage(FrameConnection);
}

// The token is cleared first, so that a queued call or a lobby call still on the stack sees that
// the window is going. The lobby and the server go next, while the pages that their callbacks
// write to still exist.
TFormOHX1Server::~TFormOHX1Server() {
  FAlive->store(false);
  FLobby.reset();
  FServer.reset();
  if (FTray) FTray->hide();
}

void TFormOHX1Server::BuildControls() {
  auto action = [this](const char* name, TNotifyEvent onExecute) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->OnExecute = onExecute;
    return a;
  };
  ActionFileNew = action("ActionFileNew", MakeDelegate<&TFormOHX1Server::ActionFileNewExecute>(this));
  ActionFileNew->SetShortCut("Ctrl+N");
  ActionFileOpen = action("ActionFileOpen", MakeDelegate<&TFormOHX1Server::ActionFileOpenExecute>(this));
  ActionFileOpen->SetShortCut("Ctrl+O");
  ActionFileSave = action("ActionFileSave", MakeDelegate<&TFormOHX1Server::ActionFileSaveExecute>(this));
  ActionFileSave->SetShortCut("Ctrl+S");
  ActionFilePreferences =
      action("ActionFilePreferences", MakeDelegate<&TFormOHX1Server::ActionFilePreferencesExecute>(this));
  ActionFileExit = action("ActionFileExit", MakeDelegate<&TFormOHX1Server::ActionFileExitExecute>(this));
  ActionServerStart = action("ActionServerStart", MakeDelegate<&TFormOHX1Server::ActionServerStartExecute>(this));
  ActionServerStop = action("ActionServerStop", MakeDelegate<&TFormOHX1Server::ActionServerStopExecute>(this));
  // Start and Stop are opposites: StartServer and StopServer switch one off as they switch the
  // other on.
  ActionServerStop->SetEnabled(false);
  ActionFormShow = action("ActionFormShow", MakeDelegate<&TFormOHX1Server::ActionFormShowExecute>(this));
  ActionFormHide = action("ActionFormHide", MakeDelegate<&TFormOHX1Server::ActionFormHideExecute>(this));

  ActionMainMenuBar = Make<TMainMenuBar>(this, this, "ActionMainMenuBar", 0, 0, Width(), 24);
  ActionMainMenuBar->AddMenu("File", {ActionFileNew, ActionFileOpen, ActionFileSave, nullptr, ActionFilePreferences,
                                      nullptr, ActionFileExit});
  ActionMainMenuBar->AddMenu("Server", {ActionServerStart, ActionServerStop});
  ActionMainMenuBar->SetAlign(alNone);
  ActionMainMenuBar->SetBounds(0, 0, Width(), 24);

  PanelMain = Make<TPanel>(this, this, "PanelMain", 0, 24, Width(), 450);
  // The setup and status panels share one place, and only one of them is visible: setup while no
  // server runs, status while one does. The buttons are 64 high with gaps of 5, hence the steps of
  // 69 from 5 to 74, 143 and 212.
  PanelServerSetup = Make<TPanel>(this, PanelMain, "PanelServerSetup", 0, 0, kPageLeft, 450);
  ButtonServerStart = Make<TButton>(this, PanelServerSetup, "ButtonServerStart", 5, 5, 100, 64);
  ButtonServerEnvironment = Make<TButton>(this, PanelServerSetup, "ButtonServerEnvironment", 5, 74, 100, 64);
  ButtonServerSession = Make<TButton>(this, PanelServerSetup, "ButtonServerSession", 5, 143, 100, 64);
  ButtonServerConnection = Make<TButton>(this, PanelServerSetup, "ButtonServerConnection", 5, 212, 100, 64);
  PanelServerStatus = Make<TPanel>(this, PanelMain, "PanelServerStatus", 0, 0, kPageLeft, 450);
  ButtonServerStop = Make<TButton>(this, PanelServerStatus, "ButtonServerStop", 5, 5, 100, 64);
  ButtonServerSummary = Make<TButton>(this, PanelServerStatus, "ButtonServerSummary", 5, 74, 100, 64);
  ButtonServerPlayers = Make<TButton>(this, PanelServerStatus, "ButtonServerPlayers", 5, 143, 100, 64);
  ButtonServerChat = Make<TButton>(this, PanelServerStatus, "ButtonServerChat", 5, 212, 100, 64);
  PanelServerStatus->SetVisible(false);
  // A page button stays down while its page shows.
  for (TButton* b : {ButtonServerStart, ButtonServerEnvironment, ButtonServerSession, ButtonServerConnection,
                     ButtonServerSummary, ButtonServerPlayers, ButtonServerChat})
    static_cast<QPushButton*>(b->Handle())->setCheckable(true);
  PanelFrameContainer = Make<TPanel>(this, PanelMain, "PanelFrameContainer", kPageLeft, 0, 450, 450);
  ButtonServerStart->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerStartClick>(this);
  ButtonServerEnvironment->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerEnvironmentClick>(this);
  ButtonServerSession->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerSessionClick>(this);
  ButtonServerConnection->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerConnectionClick>(this);
  ButtonServerStop->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerStopClick>(this);
  // The summary button of the status panel opens the same page as the start button of the setup
  // panel, so they share a handler.
  ButtonServerSummary->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerStartClick>(this);
  ButtonServerPlayers->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerPlayersClick>(this);
  ButtonServerChat->OnClick = MakeDelegate<&TFormOHX1Server::ButtonServerChatClick>(this);

  // The bar has no panels until StartServer adds them, and SetLobbyPanel and UpdateTexts take a
  // panel count of zero to mean that no server is shown.
  StatusBar = Make<TStatusBar>(this, this, "StatusBar", 0, 24 + 450, Width(), 19);
  StatusBar->SetAlign(alNone);
  StatusBar->SetBounds(0, 24 + 450, Width(), 19);
  TFont font = StatusBar->Font();
  font.SetName("Tahoma");
  font.SetSize(7);
  StatusBar->SetFont(font);

  // The handlers test for the server or the lobby themselves, so a tick while neither exists does
  // nothing.
  TimerUpdateUserStatus = new TTimer(this);
  TimerUpdateUserStatus->SetInterval(250);
  TimerUpdateUserStatus->OnTimer = MakeDelegate<&TFormOHX1Server::TimerUpdateUserStatusTimer>(this);
  TimerUpdateSessionServer = new TTimer(this);
  TimerUpdateSessionServer->SetInterval(10000);
  TimerUpdateSessionServer->OnTimer = MakeDelegate<&TFormOHX1Server::TimerUpdateSessionServerTimer>(this);
  TimerLobbyQueue = new TTimer(this);
  TimerLobbyQueue->SetInterval(100);
  TimerLobbyQueue->OnTimer = MakeDelegate<&TFormOHX1Server::TimerLobbyQueueTimer>(this);

  PopupMenuSystemTray = new TPopupMenu(this);
  PopupMenuSystemTray->SetItems(
      {ActionFormShow, ActionFormHide, nullptr, ActionServerStart, ActionServerStop, nullptr, ActionFileExit});
}

void TFormOHX1Server::ShowPage(TPanel* Page) {
  // The summary always tells the settings as they are now, connection
  // edits included.
  if (Page == FrameSessionStart) FrameSessionStart->UpdateSummary(*FSession, *FrameConnection);
  for (TPanel* p : FPages) p->SetVisible(p == Page);
  // The buttons follow the page, whichever way it came up (a button, a
  // menu action, the start or stop of the server).
  const std::pair<TButton*, TPanel*> buttons[] = {
      {ButtonServerStart, FrameSessionStart},      {ButtonServerSummary, FrameSessionStart},
      {ButtonServerEnvironment, FrameEnvironment}, {ButtonServerSession, FrameSession},
      {ButtonServerConnection, FrameConnection},   {ButtonServerPlayers, FrameSessionStatus},
      {ButtonServerChat, FrameSessionChat}};
  // A checkable button flips its own state when clicked. Setting the state here puts that right,
  // so a second click on the button of the current page leaves it down.
  for (const auto& [button, page] : buttons) static_cast<QPushButton*>(button->Handle())->setChecked(page == Page);
  // The system clock is followed only while the page shows it.
  FrameEnvironment->SetTimerEnabled(Page == FrameEnvironment && FSession->TimeType == 1);
}

// Shows FSession on the pages. Updates are off meanwhile, because a page that reports a change
// while being filled would make UpdateSession copy half-filled pages back into the session and
// mark it as modified.
void TFormOHX1Server::FillPages() {
  FSessionUpdatesEnabled = false;
  FrameSession->ShowSession(*FSession);
  // Time zone, air pressure and depth belong to the scenery, so they can be read only after
  // ShowSession has chosen it there.
  FSession->TimeZone = FrameSession->GetSceneryTimeZone();
  FrameEnvironment->SetBaseAirPressure(FrameSession->GetSceneryAirPressure());
  FrameEnvironment->SetWaterDepth(FrameSession->GetSceneryDepth());
  FrameEnvironment->SetSession(FSession.get());
  FrameEnvironment->ReadUnits();
  FrameEnvironment->SetVisibility();
  // Comes last, since it shows values that depend on the pressure, the depth, the session and the
  // units set above.
  FrameEnvironment->ShowEnvironment();
  FSessionUpdatesEnabled = true;
  FrameSessionStart->UpdateSummary(*FSession, *FrameConnection);
}

// Loads a session and shows it. An empty name or a file that no longer exists leaves FSession as
// it is without a message; in every case the pages are filled again and the summary comes up.
void TFormOHX1Server::OpenSession(const std::string& Name) {
  if (!Name.empty()) {
    const std::string path = SessionFolder() + Name;
    try {
      // The name can come from the registry, so it is checked before it is joined to the folder
      // for loading; the exception takes the same way out as a file that does not load.
      if (!BareFileName(Name)) throw Exception("\"" + Name + "\" is not the name of a session file.");
      if (FileExists(path)) {
        // Loading goes into a separate object, so a file that fails halfway leaves the current
        // session whole.
        auto loaded = std::make_unique<TMultiplayerSession>(ServerApplicationGUID);
        loaded->LoadFromFile(path);
        FSession = std::move(loaded);
        // The assignment above has freed the old session, and both pages still point to it until
        // they are given the new one.
        FrameSession->SetSession(FSession.get());
        FrameEnvironment->SetSession(FSession.get());
        FrameEnvironment->SetDateTime(FSession->DateTime);
        FSessionFileName = Name;
        RegWriteString(rsUserProgram, kServerSettingsKey, "SessionFileName", Name);
      }
    } catch (const Exception& e) {
      // A session that does not load is reported and forgotten, so that
      // the server starts next time; a new session opens instead.
      RegWriteString(rsUserProgram, kServerSettingsKey, "SessionFileName", "");
      // Without a file name the constructor goes on to the connection page.
      FSessionFileName.clear();
      ServerError("The session " + Name + " could not be opened: " + e.Message());
    }
  }
  FillPages();
  UpdateCaption();
  ShowPage(FrameSessionStart);
}

// Called for a change on the session or environment page. It does not ask which control changed
// but copies every value again, so the session agrees with the pages after each call.
void TFormOHX1Server::UpdateSession(TObject*) {
  if (!FSessionUpdatesEnabled) return;
  FSession->Modified = true;
  FSession->Name = FrameSession->GetSessionName();
  FSession->SceneryName = FrameSession->GetSceneryName();
  FSession->SetSceneryGUID(FrameSession->GetSceneryGUID());
  FSession->SetSceneryVersion(FrameSession->GetSceneryVersion());
  FSession->TimeZone = FrameSession->GetSceneryTimeZone();
  FSession->UserCanStart = FrameSession->GetUserCanStart();
  FSession->CountDownTime = FrameSession->GetCountdownTime();
  FrameEnvironment->StoreEnvironment(*FSession);
  // Another sailing area: its air pressure and depth under the shown values.
  const float pressure = FrameSession->GetSceneryAirPressure(), depth = FrameSession->GetSceneryDepth();
  // An exact comparison of floats will do, because the point is only whether the scenery now gives
  // other values than the page was last given. The page is shown afresh just then, not after every
  // edit.
  if (pressure != FrameEnvironment->BaseAirPressure() || depth != FrameEnvironment->WaterDepth()) {
    FrameEnvironment->SetBaseAirPressure(pressure);
    FrameEnvironment->SetWaterDepth(depth);
    FrameEnvironment->ShowEnvironment();
  }
}

// Asks for a name and saves, whether or not the session is modified; the callers make that test.
// False means the dialog was cancelled or the file could not be written, and callers then drop
// what they were about to do.
bool TFormOHX1Server::SaveSessionIfModified() {
  const std::string folder = SessionFolder();
  std::string name = FrameSession->GetSessionName(), file;
  if (!RunModal([&] { return ExecuteSessionSave(this, folder, name, file); })) return false;
  try {
    ForceDirectories(folder);
    // Set before saving, so that the file holds the name chosen in the dialog.
    FSession->Name = name;
    FSession->SaveToFile(folder + file);
  } catch (const Exception& e) {
    ServerError("The session could not be saved to " + folder + file + ": " + e.Message());
    return false;
  }
  FrameSession->SetSessionName(name);
  // Cleared after the page has taken the name, since a change reported by the page would run
  // UpdateSession and set the flag again.
  FSession->Modified = false;
  FSessionFileName = file;
  RegWriteString(rsUserProgram, kServerSettingsKey, "SessionFileName", file);
  UpdateCaption();
  return true;
}

// Runs a dialog with the tray held back and returns its answer. The flag and the menu are restored
// on an exception too, or the tray would stay dead. Calls must not be nested: the inner one would
// release the tray while the outer dialog is still open.
bool TFormOHX1Server::RunModal(const std::function<bool()>& Dialog) {
  // The tray's menu and clicks wait while the window is open.
  FModalOpen = true;
  PopupMenuSystemTray->Handle()->setEnabled(false);
  bool result = false;
  try {
    result = Dialog();
  } catch (...) {
    FModalOpen = false;
    PopupMenuSystemTray->Handle()->setEnabled(true);
    throw;
  }
  FModalOpen = false;
  PopupMenuSystemTray->Handle()->setEnabled(true);
  return result;
}

void TFormOHX1Server::NewSession() {
  if (FSession->Modified) {
    const TModalResult r =
        ServerMessage(LangText(StrServer::SaveChangesQuestion), mtInformation, TMsgDlgButtons{mbYes, mbNo, mbCancel});
    // No drops the edits and goes on; Cancel, or a save that did not succeed, leaves the current
    // session in place.
    if (r == mrCancel || (r == mrYes && !SaveSessionIfModified())) return;
  }
  FSession = std::make_unique<TMultiplayerSession>(ServerApplicationGUID);
  FSession->SceneryName = LangText(StrServer::NoScenery);
  // The session page gets the new pointer here, the environment page in FillPages.
  FrameSession->SetSession(FSession.get());
  // The name in the registry stays, so the next start opens the last session saved or loaded, not
  // this new one.
  FSessionFileName.clear();
  FillPages();
  UpdateCaption();
}

// These three actions are also in the tray menu, which works even when the window is disabled.
// Only their Qt handles are switched, and the action's own Enabled says what to go back to: with
// no server running, Stop stays off after SetBusy(false).
void TFormOHX1Server::SetBusy(bool Busy) {
  FBusy = Busy;
  for (TAction* a : {ActionServerStart, ActionServerStop, ActionFileExit}) a->Handle()->setEnabled(!Busy && a->Enabled());
  SetEnabled(!Busy);
}

// Undoes a start that got no further than the host. The server goes before the clock, which it was
// given by reference, and the window is released before the message, so that the user can then
// correct the connection settings.
void TFormOHX1Server::StartFailed(const std::string& Text) {
  FServer.reset();
  FServerClock.reset();
  SetBusy(false);
  ServerError(Text);
  ShowPage(FrameConnection);
}

// Goes from checked settings to a running server. Up to SetBusy(true) it can simply return; after
// that, a failure has to go through StartFailed, or the window would stay disabled.
void TFormOHX1Server::StartServer() {
  if (FServer || FBusy) return;
  // Settings first: a bad port is named before anything starts.
  if (!FrameConnection->CheckPort(FrameConnection->ComboBoxPort) ||
      (FrameConnection->GetUseGateway() && !FrameConnection->CheckPort(FrameConnection->ComboBoxGatewayPorts))) {
    ShowPage(FrameConnection);
    return;
  }
  FrameConnection->SaveSettings();
  // Done before Modified is tested, so that a name still in the edit field can count as a change.
  FrameSession->StoreSessionName();
  if (FSession->Modified) {
    const TModalResult r =
        ServerMessage(LangText(StrServer::SaveChangesQuestion), mtInformation, TMsgDlgButtons{mbYes, mbNo, mbCancel});
    // After No the server starts with the edits, although they are not in the file.
    if (r == mrCancel || (r == mrYes && !SaveSessionIfModified())) return;
  }
  SetBusy(true);

  // The session host: its port is bound before the lobby hears of it.
  TSessionHostConfig config;
  config.Rules.ProductGUID = ServerApplicationGUID;
  config.Rules.MaxPlayers = FrameConnection->GetPlayerCount();
  config.ConnectionType = static_cast<uint8_t>(FrameConnection->GetConnectionType());
  config.Port = static_cast<uint16_t>(FrameConnection->GetPort());
  config.MaxPerAddress = MaxUsersPerAddress;
  // Kept as a member and created first, because the server refers to it for as long as it lives.
  FServerClock = std::make_unique<TSteadyTransportClock>();
  try {
    FServer = std::make_unique<TServer>(*FSession, config, *FServerClock);
  } catch (const Exception& e) {
    StartFailed(e.Message());
    return;
  }
  FServer->OnUserJoined = [this](TUDPSessionHost& s, const TSessionUser& u) { OnUserJoined(s, u); };
  FServer->OnUserChanged = [this](TUDPSessionHost& s, const TSessionUser& u) { OnUserChanged(s, u); };
  FServer->OnUserLeft = [this](TUDPSessionHost& s, const TSessionUser& u) { OnUserLeft(s, u); };
  FServer->OnChat = [this](TUDPSessionHost& s, uint8_t id, const std::string& t) {
    FrameSessionChat->AddMessage(s, id, t);
  };
  FServer->OnUserMatchChanged = [this](TServer& s, const TServerUser& u) { FrameSessionStatus->UpdateUserMatch(s, u); };
  FServer->OnMatchChanged = [this](TServer& s) { FrameSessionStatus->UpdateMatchState(s); };
  // The receive thread's end reaches the window as a queued call; a
  // window gone by then drops it.
  QPointer<QWidget> window = Handle();
  // The callback holds its own copy of the token, which can still be read after the window has
  // gone.
  const TAliveToken alive = FAlive;
  FServer->OnThreadDone = [window, alive, this](TUDPSessionHost&, uint16_t reason, uint16_t) {
    // With any other reason the thread's end is not passed on to the window.
    if (reason != 6) return;
    QMetaObject::invokeMethod(
        window.data() ? static_cast<QObject*>(window.data()) : qApp,
        [window, alive, this, reason] {
          if (window && alive->load()) Guarded(this, [&] { ServerThreadDone(reason); });
        },
        Qt::QueuedConnection);
  };

  // The lobby, when asked for.
  bool connected = false;
  if (FrameConnection->GetRegisterSession()) {
    uint32_t address = 0;
    // The host already exists here, so an address that cannot be resolved has to take it down
    // again through StartFailed.
    if (!ResolveHostAddress(FrameConnection->GetGatewayAddress(), address)) {
      StartFailed(LangText(StrServer::GatewayAddressNotCorrect));
      return;
    }
    TLobbySessionInfo info;
    info.PublicAddress = address;
    // Players outside reach the gateway's port when a gateway is used; otherwise the port that the
    // host itself reports is announced.
    info.PublicPort = static_cast<uint16_t>(FrameConnection->GetUseGateway() ? FrameConnection->GetGatewayPort()
                                                                             : FServer->Port());
    info.ProductGUID = ProgInfo() ? ProgInfo()->ProductGUID : TGUID{};
    info.ProgramVersion = PackedVersion(KvFileVersion);
    info.SceneryGUID = FSession->SceneryGUID();
    info.SceneryVersion = FSession->SceneryVersion();
    info.ConnectionType = config.ConnectionType;
    info.MaxPlayers = config.Rules.MaxPlayers;
    info.SessionName = FSession->Name;
    info.SceneryName = FSession->SceneryName;
    FLobby = std::make_unique<TLobbyRegistration>(*FLobbyClient);
    FLobby->OnError = [](const std::string& t) { ServerError(t); };
    // This may be called while Register is still running, before the status bar has panels;
    // SetLobbyPanel then does nothing, and the panel is written further down.
    FLobby->OnConnectedChanged = [this](bool c) { SetLobbyPanel(c); };
    const TAliveToken stillHere = FAlive;
    // Register can let events through, and the window may be destroyed in that time. The local
    // copy of the token is therefore read before any member is touched.
    connected = FLobby->Register(FrameConnection->GetSessionServer(), info) == TLobbyRegistration::TStart::Registered;
    if (!stillHere->load()) return;
    // Without a registration the server runs all the same, only without a lobby. An empty FLobby
    // is what the timers and user callbacks test for.
    if (!FLobby->Registered()) FLobby.reset();
  }

  // Running.
  SetBusy(false);
  ActionServerStart->SetEnabled(false);
  ActionServerStop->SetEnabled(true);
  // New and Open would replace FSession while the server is running with it.
  for (TAction* a : {ActionFileNew, ActionFileOpen, ActionFileSave}) a->SetEnabled(false);
  FrameSessionStart->SetStartButtonVisible(false);
  // Both pages keep a plain pointer to the server; StopServer takes it back before the server is
  // destroyed.
  FrameSessionStatus->SetServer(FServer.get());
  FrameSessionChat->SetServer(FServer.get());
  PanelServerSetup->SetVisible(false);
  PanelServerStatus->SetVisible(true);
  StatusBar->ClearPanels();
  // Panel 0 is for the lobby, 1 for the state, 2 for the players and 3 for the spectators. The 0
  // in the list asks for a fifth panel and is turned into a width of 10.
  for (int w : {200, 150, 100, 100, 0}) StatusBar->AddPanel(w > 0 ? w : 10);
  SetLobbyPanel(connected);
  StatusBar->SetPanelText(1, LangText(StrServer::State) + ": " + LangText(StrServer::Idle));
  StatusBar->SetPanelText(2, LangText(StrServer::Players) + ": 0");
  StatusBar->SetPanelText(3, LangText(StrServer::Spectators) + ": 0");
  TimerUpdateUserStatus->SetEnabled(true);
  TimerUpdateSessionServer->SetEnabled(true);
  // Without a lobby there is no queue to work through.
  TimerLobbyQueue->SetEnabled(FLobby != nullptr);
  // Comes after the panels are written, because the tray's tip quotes the texts of panels 2 and 3.
  UpdateTrayIcon();
  ShowPage(FrameSessionStatus);
}

void TFormOHX1Server::SetLobbyPanel(bool Connected) {
  if (StatusBar->PanelCount() == 0) return;
  StatusBar->SetPanelText(0, LangText(StrServer::SessionServer) + ": " +
                                 LangText(Connected ? StrServer::Connected : StrServer::NotConnected));
}

// Takes down the server and then the lobby registration. The pages let go of the server and the
// timers stop before it is destroyed, so nothing can reach it afterwards.
void TFormOHX1Server::StopServer() {
  if (!FServer || FBusy) return;
  ActionServerStart->SetEnabled(true);
  ActionServerStop->SetEnabled(false);
  for (TAction* a : {ActionFileNew, ActionFileOpen, ActionFileSave}) a->SetEnabled(true);
  FrameSessionStart->SetStartButtonVisible(true);
  FrameSessionStatus->SetServer(nullptr);
  FrameSessionChat->SetServer(nullptr);
  PanelServerSetup->SetVisible(true);
  PanelServerStatus->SetVisible(false);
  // With the panels gone, a change of the lobby connection during Unregister has nothing to write
  // to.
  StatusBar->ClearPanels();
  TimerUpdateUserStatus->SetEnabled(false);
  TimerUpdateSessionServer->SetEnabled(false);
  TimerLobbyQueue->SetEnabled(false);
  FServer.reset();
  FServerClock.reset();
  if (FLobby) {
    // Unregister can let events through. FServer is empty by now, so FBusy is what keeps a new
    // start out until the old registration is gone.
    SetBusy(true);
    const TAliveToken stillHere = FAlive;
    FLobby->Unregister();
    // As in StartServer, the window may have been destroyed during the call, and then no member
    // may be touched.
    if (!stillHere->load()) return;
    FLobby.reset();
    SetBusy(false);
  }
  UpdateTrayIcon();
  ShowPage(FrameSessionStart);
}

void TFormOHX1Server::ServerThreadDone(uint16_t) {
  // The call was queued, so the server may have been stopped by the user before it arrived.
  if (!FServer) return;
  // The text is taken first, because StopServer destroys the server that holds it.
  const std::string text = FServer->FailureClass() + ": " + FServer->FailureMessage();
  StopServer();
  ServerError("The session server stopped: " + text);
  // Replaces the summary page that StopServer has brought up.
  ShowPage(FrameConnection);
}

// Decides whether the window may close. The server is stopped before the question about unsaved
// changes, so Cancel on that second question keeps the window open with the server already
// stopped.
bool TFormOHX1Server::FormCloseQuery() {
  if (FBusy) return false;
  if (FServer) {
    if (ServerMessage(LangText(StrServer::StopServerQuestion), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
      return false;
    StopServer();
  }
  if (FSession->Modified) {
    const TModalResult r =
        ServerMessage(LangText(StrServer::SaveChangesQuestion), mtInformation, TMsgDlgButtons{mbYes, mbNo, mbCancel});
    if (r == mrCancel) return false;
    // A save that was cancelled or failed keeps the window open, so the edits are not lost.
    if (r == mrYes) return SaveSessionIfModified();
  }
  return true;
}

void TFormOHX1Server::Minimised() {
  // Without a tray nothing would bring a hidden window back.
  if (FTray) {
    // The minimised state is taken off before hiding, so that the window does not come back
    // minimised. The state change this causes is no longer a minimised one, so the event filter
    // does not call this again.
    Handle()->setWindowState(Handle()->windowState() & ~Qt::WindowMinimized);
    SetVisible(false);
  }
}

// Sets the product and version as the title and lets the two pages bring their controls up to
// date; it is called after each change of session although the title does not name the session.
void TFormOHX1Server::UpdateCaption() {
  SetCaption(ServerProductName() + " " + KvFileVersion);
  FrameConnection->UpdateControls();
  FrameSession->UpdateControls();
}

std::string TFormOHX1Server::TrayTip() const {
  std::string tip = FServer ? LangText(StrServer::ServerRunning) + ":\r\n - " + StatusBar->PanelText(2) + "\r\n - " +
                                  StatusBar->PanelText(3)
                            : LangText(StrServer::ServerStopped);
  // The tip is kept to 63 characters at most, so long translations are cut at the end.
  return tip.substr(0, 63);
}

void TFormOHX1Server::UpdateTrayIcon() {
  if (!FTray) return;
  FTray->setIcon(TrayPicture(FServer != nullptr));
  FTray->setToolTip(ToQString(TrayTip()));
}

// Writes all texts in the current language, at the start and after the preferences dialog.
// Captions have to come before the button faces, which are drawn from them.
void TFormOHX1Server::UpdateTexts() {
  FrameSessionStatus->UpdateTexts();
  FrameSessionChat->UpdateTexts();
  FrameConnection->UpdateTexts();
  FrameSession->UpdateTexts();
  FrameEnvironment->UpdateTexts();
  FrameSessionStart->UpdateTexts();
  FrameSessionStart->UpdateSummary(*FSession, *FrameConnection);
  // The menus are addressed by position, in the order BuildControls added them: 0 is File and 1 is
  // Server.
  ActionMainMenuBar->SetMenuCaption(0, LangText(StrServer::MenuFile));
  ActionMainMenuBar->SetMenuCaption(1, LangText(StrServer::MenuServer));
  ActionFileOpen->SetCaption(LangText(StrServer::MenuOpen) + "...");
  ActionFileNew->SetCaption(LangText(StrServer::MenuNew));
  ActionFileSave->SetCaption(LangText(StrServer::MenuSave) + "...");
  ActionFilePreferences->SetCaption(LangText(StrServer::MenuPreferences) + "...");
  ActionFileExit->SetCaption(LangText(StrServer::MenuExit));
  ActionServerStart->SetCaption(LangText(StrServer::StartServer));
  ActionServerStop->SetCaption(LangText(StrServer::StopServer));
  ActionFormShow->SetCaption(LangText(StrServer::ShowServer));
  ActionFormHide->SetCaption(LangText(StrServer::HideServer));
  ButtonServerChat->SetCaption(LangText(StrServer::ChatMessages));
  ButtonServerConnection->SetCaption(LangText(StrServer::ConnectionSettings));
  ButtonServerEnvironment->SetCaption(LangText(StrServer::EnvironmentSettings));
  ButtonServerPlayers->SetCaption(LangText(StrServer::PlayerStatus));
  ButtonServerSession->SetCaption(LangText(StrServer::SessionSettings));
  ButtonServerStart->SetCaption(LangText(StrServer::ServerAndSessionSummary));
  ButtonServerSummary->SetCaption(LangText(StrServer::ServerAndSessionSummary));
  ButtonServerStop->SetCaption(LangText(StrServer::StopServer));
  ButtonServerStop->SetHint(LangText(StrServer::StopMultiplayerServer));
  const std::pair<TButton*, const char*> faces[] = {
      {ButtonServerStart, "summary"}, {ButtonServerEnvironment, "environment"}, {ButtonServerSession, "session"},
      {ButtonServerConnection, "connection"}, {ButtonServerStop, "stop"}, {ButtonServerSummary, "summary"},
      {ButtonServerPlayers, "players"}, {ButtonServerChat, "chat"}};
  for (const auto& [button, name] : faces) {
    // Stop keeps the longer hint set above; the other buttons repeat their caption.
    if (button != ButtonServerStop) button->SetHint(button->Caption());
    SetPageFace(button, name, button->Caption());
  }
  if (StatusBar->PanelCount() > 0) SetLobbyPanel(FLobby && FLobby->Connected());
}

// The casts hold because StartServer connects these callbacks to a TServer only. The status page
// comes first and the tray second, since the tip takes its counts from the status bar.
void TFormOHX1Server::OnUserJoined(TUDPSessionHost& Server, const TSessionUser& User) {
  const auto& u = static_cast<const TServerUser&>(User);
  FrameSessionStatus->UserJoined(static_cast<TServer&>(Server), u);
  UpdateTrayIcon();
  if (FLobby) FLobby->UserJoined(u);
}

void TFormOHX1Server::OnUserChanged(TUDPSessionHost& Server, const TSessionUser& User) {
  FrameSessionStatus->UserChanged(static_cast<TServer&>(Server), static_cast<const TServerUser&>(User));
  UpdateTrayIcon();
}

void TFormOHX1Server::OnUserLeft(TUDPSessionHost& Server, const TSessionUser& User) {
  const auto& u = static_cast<const TServerUser&>(User);
  FrameSessionStatus->UserLeft(static_cast<TServer&>(Server), u);
  UpdateTrayIcon();
  if (FLobby) FLobby->UserLeft(u);
}

void TFormOHX1Server::TimerUpdateUserStatusTimer(TObject*) {
  if (FServer) FServer->ProcessLocked();
}

void TFormOHX1Server::TimerUpdateSessionServerTimer(TObject*) {
  // Runs every 10 seconds, and only a connected lobby is sent the list.
  if (FServer && FLobby && FLobby->Connected()) FLobby->KeepAlive(FServer->BuildKeepAliveList());
}

void TFormOHX1Server::TimerLobbyQueueTimer(TObject*) {
  if (FLobby) FLobby->Tick();
}

void TFormOHX1Server::ActionFileNewExecute(TObject*) { NewSession(); }
void TFormOHX1Server::ActionFileOpenExecute(TObject*) {
  // Unsaved edits are offered for saving first, as New does.
  if (FSession->Modified) {
    const TModalResult r =
        ServerMessage(LangText(StrServer::SaveChangesQuestion), mtInformation, TMsgDlgButtons{mbYes, mbNo, mbCancel});
    if (r == mrCancel || (r == mrYes && !SaveSessionIfModified())) return;
  }
  std::string name;
  // An empty name would load nothing and only fill the pages again, so it is not passed on.
  if (RunModal([&] { return ExecuteSessionLoad(this, SessionFolder(), name); }) && !name.empty()) OpenSession(name);
}
void TFormOHX1Server::ActionFileSaveExecute(TObject*) { SaveSessionIfModified(); }

void TFormOHX1Server::ActionFilePreferencesExecute(TObject*) {
  // The dialog tries languages out on the whole program: Cancel goes back
  // to the one before.
  const TLanguage before = GetLanguage();
  TLanguage language = before;
  const bool ok = RunModal([&] { return ExecutePreferences(this, GetLanguages(), language); });
  if (ok) {
    // Units change only with OK, so the environment page reads them again just then.
    FrameEnvironment->ReadUnits();
    FrameEnvironment->SetVisibility();
    FrameEnvironment->ShowEnvironment();
  }
  // Has to come before UpdateTexts. After Cancel the dialog may have left another language in
  // force, so the old one is set again, saved and written to all pages.
  SetLanguage(ok ? language : before);
  SaveLanguageSetting();
  UpdateTexts();
}
// Closes by way of the event filter, so Exit asks the same questions as the close box.
void TFormOHX1Server::ActionFileExitExecute(TObject*) { Handle()->close(); }
void TFormOHX1Server::ActionServerStartExecute(TObject*) { StartServer(); }
void TFormOHX1Server::ActionServerStopExecute(TObject*) { StopServer(); }

// The window may be hidden, minimised or behind others, so it is shown, restored, raised and given
// the focus in turn.
void TFormOHX1Server::ActionFormShowExecute(TObject*) {
  SetVisible(true);
  Handle()->showNormal();
  Handle()->raise();
  Handle()->activateWindow();
}

// Hides the window as the minimise command does, and like it does nothing without a tray.
void TFormOHX1Server::ActionFormHideExecute(TObject*) { Minimised(); }

void TFormOHX1Server::ButtonServerStartClick(TObject*) { ShowPage(FrameSessionStart); }
void TFormOHX1Server::ButtonServerEnvironmentClick(TObject*) { ShowPage(FrameEnvironment); }
void TFormOHX1Server::ButtonServerSessionClick(TObject*) { ShowPage(FrameSession); }
void TFormOHX1Server::ButtonServerConnectionClick(TObject*) { ShowPage(FrameConnection); }
void TFormOHX1Server::ButtonServerPlayersClick(TObject*) { ShowPage(FrameSessionStatus); }
void TFormOHX1Server::ButtonServerChatClick(TObject*) { ShowPage(FrameSessionChat); }

// The button asks before it stops the server; the menu action, called directly, stops it without a
// question.
void TFormOHX1Server::ButtonServerStopClick(TObject*) {
  if (ServerMessage(LangText(StrServer::StopServerQuestion), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
    ActionServerStop->Execute();
}
