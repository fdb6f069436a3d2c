/*
 * Runs the borderless window in which the player looks for a multiplayer session and joins it. The
 * session comes either from one host, asked directly, or from a session server's list. Both ways
 * fill FRows and the list view in step, so the selected row's index finds its session. FSearching
 * marks a search under way: it turns the find button into a stop button and locks the combo boxes.
 * FindDirect stays inside its call while events are pumped, whereas the server's answers come in
 * through the Lobby callbacks.
 */
#include "simulator/session/frm_find_session.h"

#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "foundation/lang.h"
#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "foundation/text_conversions.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/recent_lists.h"
#include "foundation/vcl/report_list_view.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/std_controls.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/launcher_pictures.h"
#include "simulator/session/frm_join_session.h"
#include "simulator/session/qt_event_pump.h"

KV_IMPLEMENT_CLASS(TFormFindSession, TExtForm)

namespace {

constexpr int WindowWidth = 600, WindowHeight = 400;
const char* const KeyIPs = "Multiplayer\\IPs";
const char* const KeyPorts = "Multiplayer\\Ports";
const char* const KeyServers = "Multiplayer\\SessionServers";
const char* const KeyServer = "Multiplayer\\Server";

// A static inside the function is made on first use, so the hook can be set at any time, even from
// another file's static initialiser. While it is empty, ButtonJoinClick opens the real join
// window.
TFormFindSession::TJoinWindow& JoinWindowHook() {
  static TFormFindSession::TJoinWindow hook;
  return hook;
}

// Without program information the GUID is all zeros, and the searches still run with it.
TGUID ApplicationGUID() { return ProgInfo() ? ProgInfo()->ProductGUID : TGUID{}; }

// Only the highest byte of the version is used: 0x02050100 >> 24 gives 2.
std::string UserAgent() {
  const TProgInfo* info = ProgInfo();
  if (!info) return "Ondrevik Helm";
  return info->ProductName + " " + std::to_string(info->Version >> 24);
}

// For a right-aligned label Left is the right edge: 388 with a width of 200 covers 188 to 388,
// which ends 4 pixels before the combo box at 392. The font is changed in a copy and set again,
// since changing the copy alone would not reach the label.
TLabelEx* MakeLabel(TForm* Form, const char* Name, int Left, int Top, int Width, TAlignment Align) {
  auto* l = new TLabelEx(Form);
  l->SetName(Name);
  l->SetParent(Form);
  l->SetTransparent(true);
  l->SetAlignment(Align);
  TFont font = l->Font();
  font.SetColor(clWhite);
  l->SetFont(font);
  // A right-aligned label ends at Left, as its caption grows leftwards.
  l->SetBounds(Align == taRightJustify ? Left - Width : Left, Top, Width, 17);
  return l;
}

TComboBox* MakeCombo(TForm* Form, const char* Name, int Left, int Top, int Width) {
  auto* c = new TComboBox(Form);
  c->SetName(Name);
  c->SetParent(Form);
  c->SetBounds(Left, Top, Width, 21);
  return c;
}

// Serves two kinds of button, told apart by a width of 20. Wider ones have a pressed picture and
// can be reached with the Tab key; the 12 by 12 minimize and close buttons have neither.
TImageButton* MakeButton(TForm* Form, const char* Name, int Left, int Top, const char* Picture, int Width,
                         int Height) {
  auto* b = new TImageButton(Form);
  b->SetName(Name);
  b->SetParent(Form);
  b->SetBounds(Left, Top, Width, Height);
  const std::string stem = Picture;
  LoadLauncherPicture(b->ImageNormal(), stem + ".png");
  LoadLauncherPicture(b->ImageOver(), stem + "_over.png");
  if (Width > 20) LoadLauncherPicture(b->ImageDown(), stem + "_down.png");
  TFont font = b->Font();
  font.SetColor(clWhite);
  font.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  b->SetFont(font);
  b->SetShadowCaption(true);
  b->SetTabStop(Width > 20);
  return b;
}

// Accepts one to five digits and nothing else, so signs and spaces fail. The limit keeps std::stoi
// from overflowing, as 99999 is the largest value it can get. Port is left alone on failure, and
// the range is checked in PortValid.
bool ParsePort(const std::string& Text, int& Port) {
  if (Text.empty() || Text.size() > 5 || !std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  Port = std::stoi(Text);
  return true;
}

std::string ConnectionText(int Type) {
  switch (Type) {
    case 0: return LangText(StrClient::ConnectionSlowInternet);
    case 1: return LangText(StrClient::ConnectionFastInternet);
    case 2: return LangText(StrClient::ConnectionLAN);
    // Types outside the three known ones give an empty cell, so a value sent by a newer host or
    // server does no harm to the list.
    default: return "";
  }
}

}  // namespace

// Setting an empty function brings the real join window back.
void TFormFindSession::SetJoinWindow(TJoinWindow Window) { JoinWindowHook() = std::move(Window); }

// Puts in exactly one slash: "lobby" and "lobby/" both give "lobby/server.php".
std::string TFormFindSession::LobbyScriptAddress(const std::string& Text) {
  return Text + (!Text.empty() && Text.back() == '/' ? "server.php" : "/server.php");
}

std::string TFormFindSession::DefaultLobbyAddress() {
  std::string url;
  RegReadStringDef(rsMachineProgram, "", "LobbyURL", kDefaultLobbyURL, url);
  // A registry value that exists but is empty counts as missing, so the address is not left blank.
  return url.empty() ? kDefaultLobbyURL : url;
}

TFormFindSession::TFormFindSession(TComponent* AOwner, TClient* Client, const std::string& SceneriesFolder,
                                   const std::string& BoatsFolder)
    : TExtForm(AOwner), FClient(Client), FHttp(std::make_unique<TQtHttpClient>()) {
  FInstalledBoats = std::make_unique<TInstalledBoats>(BoatsFolder);
  FInstalledSceneries = std::make_unique<TInstalledSceneries>(SceneriesFolder);
  // The lobby client works on FHttp and FClock, so both have to exist before it is made.
  Lobby = std::make_unique<TSessionServerClient>(*FHttp, &QtEventPump(), FClock, UserAgent());
  // The callbacks capture this, so the lobby client must not raise events after the form is gone;
  // the destructor therefore drops it first.
  Lobby->OnVersion = [this](TSessionServerClient& s, int32_t v) { LobbyVersion(s, v); };
  Lobby->OnSessionList = [this](TSessionServerClient& s, int i, const TSessionData* r, int n) {
    LobbySession(s, i, r, n);
  };
  Lobby->OnError = [this](TSessionServerClient& s, uint8_t c) { LobbyError(s, c); };
  // The order matters: LoadRecentLists fills the combo boxes and calls CheckBoxClick, which uses
  // the labels and the list view as well, so the controls must all exist by then.
  BuildControls();
  LoadRecentLists();
  UpdateControls();
}

TFormFindSession::~TFormFindSession() {
  // The lobby's request ends quietly before the controls go.
  Lobby.reset();
  // The finder belongs to FindDirect's stack frame, so it is only told to stop and not deleted.
  if (FFinder) FFinder->Cancel();
}

void TFormFindSession::BuildControls() {
  SetName("FormFindSession");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), WindowWidth, WindowHeight);
  SetEraseBackground(false);
  LoadLauncherPicture(Background, "find_session.png");
  SetCaption(LangText(StrClient::FindSession));

  LabelServerIP = MakeLabel(this, "LabelServerIP", 388, 22, 200, taRightJustify);
  LabelServerIP->SetCaption(LangText(StrClient::HostIPAddress) + ":");
  ComboBoxIP = MakeCombo(this, "ComboBoxIP", 392, 18, 150);
  LabelServerPort = MakeLabel(this, "LabelServerPort", 388, 54, 200, taRightJustify);
  LabelServerPort->SetCaption(LangText(StrClient::HostPort) + ":");
  ComboBoxPort = MakeCombo(this, "ComboBoxPort", 392, 50, 150);

  CheckBoxSessionServer = new TCheckBox(this);
  CheckBoxSessionServer->SetName("CheckBoxSessionServer");
  CheckBoxSessionServer->SetParent(this);
  CheckBoxSessionServer->SetBounds(10, 54, 16, 16);
  LabelSessionServer = MakeLabel(this, "LabelSessionServer", 12, 54, 180, taLeftJustify);
  // The leading spaces make room for the check box, which covers 10 to 26 while this label starts
  // at 12.
  LabelSessionServer->SetCaption("     " + LangText(StrClient::UseSessionServer));
  LabelSessionServer->OnClick = MakeDelegate<&TFormFindSession::LabelSessionServerClick>(this);
  LabelSessionServerAdress = MakeLabel(this, "LabelSessionServerAdress", 338, 54, 140, taRightJustify);
  LabelSessionServerAdress->SetCaption(LangText(StrClient::SessionServerAddress) + ":");
  LabelSessionServerAdress->SetVisible(false);
  // This box shares its place with the port box at 50 from the top, so only one of the two groups
  // may show. CheckBoxClick switches between them.
  ComboBoxSessionServerAdress = MakeCombo(this, "ComboBoxSessionServerAdress", 342, 50, 200);
  ComboBoxSessionServerAdress->SetVisible(false);

  ListView = new TReportListView(this);
  ListView->SetName("ListView");
  ListView->SetParent(this);
  ListView->SetBounds(8, 74, 585, 247);
  ListView->SetColumns({LangText(StrClient::SessionName), LangText(StrClient::Players),
                        LangText(StrClient::Scenery), LangText(StrClient::ConnectionType)},
                       {200, 80, 150, 150});
  ListView->OnClick = MakeDelegate<&TFormFindSession::ListClick>(this);
  // A double click takes the same way as the join button, so ButtonJoinClick checks the row
  // itself.
  ListView->OnDblClick = MakeDelegate<&TFormFindSession::ButtonJoinClick>(this);

  LabelStatus = MakeLabel(this, "LabelStatus", 10, 330, 580, taLeftJustify);
  LabelStatus->SetEllipsis(TTextEllipsis::teEnd);

  // Gets no caption here because UpdateControls sets it, changing between find and stop.
  ButtonFindSession = MakeButton(this, "ButtonFindSession", 310, 370, "small_button", 90, 26);
  ButtonFindSession->OnClick = MakeDelegate<&TFormFindSession::ButtonFindSessionClick>(this);
  ButtonJoin = MakeButton(this, "ButtonJoin", 414, 370, "small_button", 90, 26);
  ButtonJoin->SetCaption(LangText(StrClient::Join));
  ButtonJoin->OnClick = MakeDelegate<&TFormFindSession::ButtonJoinClick>(this);
  ButtonCancel = MakeButton(this, "ButtonCancel", 518, 370, "small_button", 76, 26);
  ButtonCancel->SetCaption(LangText(KvStrings::ButtonCancel));
  ButtonCancel->OnClick = MakeDelegate<&TFormFindSession::ButtonCancelClick>(this);
  ButtonSystemMinimize = MakeButton(this, "ButtonSystemMinimize", 564, 3, "minimize", 12, 12);
  ButtonSystemMinimize->OnClick = MakeDelegate<&TFormFindSession::SystemMinimizeClick>(this);
  ButtonSystemExit = MakeButton(this, "ButtonSystemExit", 580, 3, "close", 12, 12);
  ButtonSystemExit->OnClick = MakeDelegate<&TFormFindSession::SystemExitClick>(this);

  // A changed address or port makes the rows found so far stale, so the three boxes share the
  // handler that clears them.
  for (TComboBox* c : {ComboBoxIP, ComboBoxPort, ComboBoxSessionServerAdress})
    c->OnChange = MakeDelegate<&TFormFindSession::ComboChange>(this);
  CheckBoxSessionServer->OnClick = MakeDelegate<&TFormFindSession::CheckBoxClick>(this);
  // The window has no title bar to hold, so it is dragged by its background; NCHitTest tells which
  // points belong to that.
  new TBackgroundDrag(this, [this](TPoint p) { return NCHitTest(p); });
}

void TFormFindSession::LoadRecentLists() {
  LoadRecentComboItems(*ComboBoxIP, KeyIPs);
  // The local host is added whenever the saved list lacks it, while the port and the server get a
  // default only when their list is empty. Each box therefore has at least one item, and selecting
  // item 0 below is valid.
  if (ComboBoxIP->Items().IndexOf("127.0.0.1") < 0) ComboBoxIP->Items().Add("127.0.0.1");
  LoadRecentComboItems(*ComboBoxPort, KeyPorts);
  if (ComboBoxPort->Items().Count() == 0) ComboBoxPort->Items().Add("4000");
  LoadRecentComboItems(*ComboBoxSessionServerAdress, KeyServers);
  if (ComboBoxSessionServerAdress->Items().Count() == 0) ComboBoxSessionServerAdress->Items().Add(DefaultLobbyAddress());
  for (TComboBox* c : {ComboBoxIP, ComboBoxPort, ComboBoxSessionServerAdress}) c->SetItemIndex(0);
  const bool lobby = RegReadBool(rsUserProgram, KeyServer, "UseSessionServer", false);
  CheckBoxSessionServer->SetChecked(lobby);
  // Called by hand so that the right group of controls shows even when SetChecked leaves the box
  // as it was.
  CheckBoxClick(nullptr);
}

void TFormFindSession::SaveRecentLists() {
  // The join goes on when the user's settings cannot be written.
  try {
    // All four writes share one try block, so the first that throws skips the rest. The message
    // goes to stderr and the join carries on.
    AddRecentComboItem(*ComboBoxIP, ComboBoxIP->Text(), KeyIPs);
    AddRecentComboItem(*ComboBoxPort, ComboBoxPort->Text(), KeyPorts);
    AddRecentComboItem(*ComboBoxSessionServerAdress, ComboBoxSessionServerAdress->Text(), KeyServers);
    RegWriteBool(rsUserProgram, KeyServer, "UseSessionServer", CheckBoxSessionServer->Checked());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The recent session hosts could not be saved: %s\n", e.what());
  }
}

// The port is compared only after the text has parsed. "70000" passes the five-digit test in
// ParsePort and is refused here, as is "80", because ports below 1024 are not accepted.
bool TFormFindSession::PortValid() const {
  int port = 0;
  return ParsePort(ComboBoxPort->Text(), port) && port >= 1024 && port <= 65535;
}

void TFormFindSession::UpdateControls() {
  ButtonFindSession->SetCaption(LangText(FSearching ? StrClient::Stop : StrClient::FindSession));
  // During a search the button has to stay enabled whatever the boxes hold, since it is then the
  // way to stop.
  ButtonFindSession->SetEnabled(FSearching || (PortValid() && !ComboBoxIP->Text().empty()));
  // With nothing selected the index is -1, which RowJoinable answers with false, so the button is
  // hidden.
  ButtonJoin->SetVisible(RowJoinable(ListView->ItemIndex()));
  for (TComboBox* c : {ComboBoxIP, ComboBoxPort, ComboBoxSessionServerAdress}) c->SetEnabled(!FSearching);
}

// The pointer leads into FRows and is valid only until a row is added or the list is cleared. Copy
// the session if it has to last longer.
const TSessionInfo* TFormFindSession::SessionOfRow(int Row) const {
  return Row >= 0 && Row < static_cast<int>(FRows.size()) ? &FRows[static_cast<size_t>(Row)].Session : nullptr;
}

bool TFormFindSession::RowJoinable(int Row) const {
  const TSessionInfo* s = SessionOfRow(Row);
  // The null test comes first and guards the index into FRows. Joinable tells whether the session
  // can be reached at all, HasRoom whether a place is free.
  return s && FRows[static_cast<size_t>(Row)].Joinable && s->HasRoom();
}

void TFormFindSession::SetStatus(const std::string& Text) { LabelStatus->SetCaption(Text); }

// Both lists are emptied together; if one kept its rows, a selected index would lead to the wrong
// session.
void TFormFindSession::ClearList() {
  ListView->Clear();
  FRows.clear();
}

void TFormFindSession::AddRow(const TSessionInfo& Session, bool Joinable, const std::string& Players) {
  FRows.push_back({Session, Joinable});
  ListView->AddRow({Session.SessionName, Players, Session.SceneryName, ConnectionText(Session.ConnectionType)});
  // Selects the new row, so during a server search the selection moves on with each session that
  // arrives.
  ListView->SetItemIndex(ListView->RowCount() - 1);
}

void TFormFindSession::ButtonFindSessionClick(TObject*) {
  if (CheckBoxSessionServer->Checked())
    FindThroughLobby();
  else
    FindDirect();
}

void TFormFindSession::FindDirect() {
  // A second click comes in through the event pump while the first call still waits in
  // FindSession. It only cancels; the first call then returns, writes the status and clears
  // FSearching.
  if (FSearching) {
    if (FFinder) FFinder->Cancel();
    return;
  }
  FSearching = true;
  ClearList();
  SetStatus(" " + LangText(StrClient::FindingSession) + "...");
  UpdateControls();
  const std::string host = ComboBoxIP->Text();
  int port = 0;
  // The result is not needed, because UpdateControls enables the button only for a port that
  // PortValid accepts.
  ParsePort(ComboBoxPort->Text(), port);
  std::string status;
  try {
    TSessionFinder finder(ApplicationGUID(), FClock, &QtEventPump());
    // Lets the stop, cancel and close handlers reach the finder while FindSession waits. The
    // finder dies with this try block, so the pointer is cleared both after the call and in the
    // catch.
    FFinder = &finder;
    uint16_t length = 0;
    std::vector<uint8_t> answer(kSessionAnswerSize);
    const int result = finder.FindSession(host, static_cast<uint16_t>(port), length, answer.data(),
                                          SceneryEntriesOf(*FInstalledSceneries), FindTimeout);
    FFinder = nullptr;
    switch (result) {
      case kSessionFound: {
        const TSessionInfo s = TSessionInfo::FromAnswer(host, static_cast<uint16_t>(port), answer.data(), length);
        status = LangText(s.HasRoom() ? StrClient::SessionFound : StrClient::MaximumPlayersReached);
        TSessionInfo shown = s;
        // The replacement text goes into the copy for display only; FRows keeps the session as the
        // host answered it, with its empty scenery name.
        if (shown.SceneryName.empty()) shown.SceneryName = LangText(StrClient::StartNoScenery);
        FRows.push_back({s, true});
        ListView->AddRow({s.SessionName, std::to_string(s.PlayerCount) + " of " + std::to_string(s.MaxPlayers),
                          shown.SceneryName, ConnectionText(s.ConnectionType)});
        ListView->SetItemIndex(ListView->RowCount() - 1);
        break;
      }
      case kSessionHostUnknown: status = LangText(StrClient::HostNotFound); break;
      case kSessionSceneryMissing: status = LangText(StrClient::SceneryNotInstalled); break;
      case kSessionSceneryVersion: {
        uint32_t version = 0;
        // Reads the host's scenery version from bytes 72 to 75, lowest byte first, and only if all
        // four have arrived, hence at least 76. The bytes 00 01 05 02 give 0x02050100. A shorter
        // answer shows version 0.
        if (length >= 76) version = static_cast<uint32_t>(answer[72]) | static_cast<uint32_t>(answer[73]) << 8 |
                                    static_cast<uint32_t>(answer[74]) << 16 | static_cast<uint32_t>(answer[75]) << 24;
        status = LangText(StrClient::InvalidSceneryVersion) + " " + VersionToStr(version, 2) + ".";
        break;
      }
      // Results without a case of their own are shown as no session on this host.
      default: status = LangText(StrClient::NoSessionsOnHost); break;
    }
  } catch (const std::exception& e) {
    // A socket or answer failure: told here, the window stays usable.
    FFinder = nullptr;
    status = e.what();
  }
  SetStatus(" " + status);
  // Has to be cleared before UpdateControls, or the button would keep its stop caption and the
  // boxes would stay locked.
  FSearching = false;
  UpdateControls();
}

void TFormFindSession::FindThroughLobby() {
  if (FSearching) {
    StopSearch();
    return;
  }
  SetStatus(" " + LangText(StrClient::FindingSession) + "...");
  // The version check runs synchronously, so its outcome can be read right after the call. The
  // list request further down runs with Async set again.
  Lobby->Async = false;
  // LobbyVersion only ever sets this to true, so a result left from an earlier search has to be
  // cleared first.
  FLobbyVersionOK = false;
  // The address is kept for the whole search, because the status texts of later callbacks name it.
  FLobbyAddress = LobbyScriptAddress(ComboBoxSessionServerAdress->Text());
  FSearching = true;
  UpdateControls();
  // The window is disabled while the version check waits, and enabled
  // again whatever its outcome.
  SetEnabled(false);
  try {
    Lobby->RequestVersion(kLobbyProtocolVersion, FLobbyAddress);
  } catch (const std::exception& e) {
    // The exception has ended the search, and clearing the flag here also keeps the list request
    // below from being sent.
    FSearching = false;
    SetStatus(" " + std::string(e.what()));
  }
  SetEnabled(true);
  Lobby->Async = true;
  // The list is asked for only after a matching version, and only if the search is still on: an
  // error or a wrong version has cleared FSearching by now.
  if (FLobbyVersionOK && FSearching) {
    ClearList();
    Lobby->RequestSessionList("", "", kLobbyProtocolVersion, ApplicationGUID());
  }
  // Needed after a failed check too, because LobbyVersion changes FSearching without updating the
  // controls.
  UpdateControls();
}

void TFormFindSession::StopSearch() {
  if (FFinder) FFinder->Cancel();
  Lobby->Abort();
  // While a finder runs, FSearching is left to FindDirect, which is still on the stack and clears
  // it on its way out. Clearing it here would allow a new search inside the old one.
  if (!FFinder) FSearching = false;
  UpdateControls();
}

void TFormFindSession::LobbyVersion(TSessionServerClient&, int32_t Version) {
  // The versions must be equal, so a newer server is refused just like an older one.
  if (Version != kLobbyProtocolVersion) {
    SetStatus(LangText(StrClient::UnsupportedSessionServer));
    FSearching = false;
  } else {
    FLobbyVersionOK = true;
  }
}

void TFormFindSession::LobbySession(TSessionServerClient&, int Index, const TSessionData* Record, int Count) {
  // A null record is the server's way of saying that its list is empty; the search ends here
  // because no row will follow.
  if (!Record) {
    SetStatus(LangText(StrClient::NoSessionsFoundOn) + ": " + FLobbyAddress);
    FSearching = false;
    UpdateControls();
    return;
  }
  TSessionInfo s;
  s.Host = DottedAddress(Record->Address);
  // Clamped before the cast so that a large value cannot wrap round to a known type: 256 would
  // become 0, but is stored as 255 and shows no text.
  s.ConnectionType = static_cast<uint8_t>(std::clamp(Record->ConnectionType, 0, 255));
  s.SceneryGUID = Record->SceneryGUID;
  s.SceneryVersion = Record->SceneryVersion;
  s.SceneryName = Record->SceneryName;
  s.MaxPlayers = Record->MaxPlayers;
  s.PlayerCount = Record->Players;
  s.SessionName = Record->SessionName;
  // The range is checked before the cast to 16 bits, where 70000 would turn into 4464. A session
  // without a usable address or port is still listed, but cannot be joined.
  const bool usable = Record->Address != 0 && Record->Port >= 1 && Record->Port <= 65535;
  s.Port = usable ? static_cast<uint16_t>(Record->Port) : 0;
  const std::string of = " " + LangText(StrClient::Of) + " ";
  AddRow(s, usable, std::to_string(s.PlayerCount) + of + std::to_string(s.MaxPlayers));
  SetStatus(std::to_string(Index) + of + std::to_string(Count) + " " + LangText(StrClient::SessionsFoundOn) + ": " +
            FLobbyAddress);
  // Index counts from 1, so the record whose index equals Count is the last one and ends the
  // search.
  if (Index == Count) FSearching = false;
  UpdateControls();
}

void TFormFindSession::LobbyError(TSessionServerClient&, uint8_t Command) {
  // When this comes during the version check, the cleared flag also keeps FindThroughLobby from
  // asking for the list.
  FSearching = false;
  if (Command == kLobbyRequestVersion)
    SetStatus(LangText(StrClient::NoSessionServerFoundOn) + ": " + FLobbyAddress);
  else
    SetStatus("Unecpected error has occurred in the command: " + TSessionServerClient::CommandName(Command));
  UpdateControls();
}

void TFormFindSession::ButtonJoinClick(TObject*) {
  const int row = ListView->ItemIndex();
  // Checked again here, because a double click in the list gets this far even while the join
  // button is hidden.
  if (!RowJoinable(row) || FSearching) return;
  Lobby->Abort();
  SaveRecentLists();
  // A copy, so the join does not depend on FRows staying unchanged while the other window is open.
  const TSessionInfo session = FRows[static_cast<size_t>(row)].Session;
  TPoint position{Left(), Top()};
  SetVisible(false);
  bool joined = false;
  try {
    joined = JoinWindowHook() ? JoinWindowHook()(session, FClient, position, *FInstalledSceneries, *FInstalledBoats)
                              : TFormJoinSession::Execute(session, FClient, position, *FInstalledSceneries,
                                                          *FInstalledBoats);
  } catch (const std::exception& e) {
    // joined is still false here, so the window comes back below with the message in its status
    // line.
    SetStatus(" " + std::string(e.what()));
  }
  if (joined) {
    // The window stays hidden, and mrOk makes Execute answer true.
    SetModalResult(mrOk);
    return;
  }
  SetBounds(position.X, position.Y, Width(), Height());
  SetVisible(true);
}

void TFormFindSession::ButtonCancelClick(TObject*) {
  if (FFinder) FFinder->Cancel();
  Lobby->Abort();
  SetModalResult(mrCancel);
}

void TFormFindSession::SystemExitClick(TObject* Sender) { ButtonCancelClick(Sender); }

void TFormFindSession::SystemMinimizeClick(TObject*) {
  // The handle is tested because it is null as long as no native window exists.
  if (QWidget* w = Handle()) w->showMinimized();
}

void TFormFindSession::ComboChange(TObject*) {
  SetStatus("");
  ClearList();
  UpdateControls();
}

void TFormFindSession::ListClick(TObject*) {
  // Stops a search that is still adding rows; otherwise the next row would take the selection away
  // from the one just clicked.
  if (FSearching) StopSearch();
  UpdateControls();
}

void TFormFindSession::CheckBoxClick(TObject*) {
  // The switch ends a search of the other kind before the list is cleared. Sender is not used,
  // which lets LoadRecentLists call this with null.
  if (FSearching) StopSearch();
  SetStatus("");
  ClearList();
  const bool lobby = CheckBoxSessionServer->Checked();
  LabelSessionServerAdress->SetVisible(lobby);
  ComboBoxSessionServerAdress->SetVisible(lobby);
  for (TControl* c : std::initializer_list<TControl*>{LabelServerIP, ComboBoxIP, LabelServerPort, ComboBoxPort})
    c->SetVisible(!lobby);
  UpdateControls();
}

void TFormFindSession::LabelSessionServerClick(TObject*) {
  CheckBoxSessionServer->SetChecked(!CheckBoxSessionServer->Checked());
}

// A point without a control counts as title bar, which makes it a place to drag the window by. The
// point comes in screen coordinates and has to be converted before the lookup.
int TFormFindSession::NCHitTest(TPoint ScreenPoint) {
  const TPoint p = ScreenToClient(ScreenPoint);
  TControl* c = ControlAtFormPoint(this, p);
  return c ? HTCLIENT : HTCAPTION;
}

void TFormFindSession::PaintWindow(TPaintCanvas& Canvas) {
  if (HasBackground) {
    TExtForm::PaintWindow(Canvas);
  } else {
    // Erasing is turned off in BuildControls, so without a picture this fill has to cover the
    // whole window.
    Canvas.Brush.Color = 0x603010;
    Canvas.FillRect({0, 0, Width(), Height()});
  }
}

bool TFormFindSession::Execute(TClient* Client, const std::string& SceneriesFolder, const std::string& BoatsFolder) {
  TFormFindSession form(nullptr, Client, SceneriesFolder, BoatsFolder);
  // True only when a session was joined; cancel and close both end with mrCancel and give false.
  return form.ShowModal() == mrOk;
}
