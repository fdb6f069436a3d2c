/*
 * Builds the server's page of connection settings and keeps its values in the registry. The
 * controls themselves hold the state: the getters parse them, SaveSettings writes them out and
 * LoadSettings fills them. The constructor places the controls, hooks up their events and finds
 * the local address before it loads the settings, because loading offers that address as a
 * gateway. After that it works out which controls are enabled, shows the bandwidth and sets the
 * captions. Leaving a port box checks its number, and a change of connection type or player count
 * renews the bandwidth.
 */
#include "server/app/frm_connection.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "foundation/registry_settings.h"
#include "foundation/vcl/recent_lists.h"
#include "platform/core/numbers.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/memo.h"
#include "platform/vcl/std_controls.h"
#include "server/app/number_edit.h"
#include "server/app/server_dialogs.h"
#include "server/bandwidth_text.h"
#include "server/ip_utils.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFrameConnection, TPanel)

namespace {

// These four keys each hold the recent entries of one combo box, read by LoadSettings and added to
// by SaveSettings.
constexpr const char* kPortsKey = "Multiplayer\\Server\\Ports";
constexpr const char* kSessionServersKey = "Multiplayer\\Server\\SessionServers";
constexpr const char* kGatewayAddressesKey = "Multiplayer\\Server\\GatewayAddresses";
constexpr const char* kGatewayPortsKey = "Multiplayer\\Server\\GatewayPorts";
constexpr const char* kDefaultLobby = "http://localhost/lobby/";
// State messages per second and user by connection type.
constexpr int kRates[3] = {5, 10, 15};

// Runs the port check when a port box loses the focus.
class TPortExitFilter : public QObject {
 public:
  // The box's widget is the Qt parent, so the filter is deleted together with it.
  TPortExitFilter(TFrameConnection* Frame, TComboBox* Box) : QObject(Box->Handle()), FFrame(Frame), FBox(Box) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The error box takes the focus itself: no second check while it shows.
    static bool checking = false;
    // The flag is static and so shared by both port boxes: focus that moves between them while
    // CheckPort runs starts no second check either.
    if (Event->type() == QEvent::FocusOut && !checking) {
      checking = true;
      Guarded(FFrame, [&] { FFrame->CheckPort(FBox); });
      checking = false;
    }
    // The event is only watched, not consumed, so the line edit still handles its own loss of
    // focus.
    return QObject::eventFilter(Watched, Event);
  }

 private:
  TFrameConnection* FFrame;
  TComboBox* FBox;
};

// Digits only; Backspace and Delete still edit.
void MakePortBox(TFrameConnection* frame, TComboBox* box) {
  auto* combo = static_cast<QComboBox*>(box->Handle());
  // A QComboBox has a line edit only while it is editable; without one there is nothing to
  // validate or to watch.
  if (QLineEdit* line = combo->lineEdit()) {
    // The line edit owns the validator. The pattern also matches empty text, so the box can be
    // cleared; whether the number is in range is left to CheckPort.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
    line->installEventFilter(new TPortExitFilter(frame, box));
  }
  // Five digits are enough for 65535. Larger numbers such as 99999 can still be typed and are
  // turned down by CheckPort.
  box->SetMaxLength(5);
}

// A machine-wide setting comes first; the built-in address stands in both when the value is absent
// and when it is stored empty.
std::string DefaultLobbyHost() {
  std::string url;
  RegReadStringDef(rsMachineProgram, "", "LobbyURL", kDefaultLobby, url);
  return url.empty() ? kDefaultLobby : url;
}

// The frame owns each control, while the parent decides where it shows and what its coordinates
// count from. A label at y = 76 in PanelGateway, itself at 326, therefore lies at 402 in the
// frame.
template <class T>
T* Place(TFrameConnection* owner, TWinControl* parent, int x, int y, int w, int h, const char* name) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

// Text that is no number, the empty one included, counts as port 0, which lies below the range
// CheckPort accepts.
int TextAsPort(const std::string& text) {
  int32_t v = 0;
  return TryStrToInt(text, v) ? v : 0;
}

}  // namespace

TFrameConnection::TFrameConnection(TComponent* AOwner) : TPanel(AOwner) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = Place<TLabel>(this, this, 8, 8, 300, 20, "LabelHeader");
  LabelServerPort = Place<TLabel>(this, this, 16, 44, 160, 17, "LabelServerPort");
  ComboBoxPort = Place<TComboBox>(this, this, 190, 40, 100, 24, "ComboBoxPort");
  LabelTypeOfConnection = Place<TLabel>(this, this, 16, 76, 160, 17, "LabelTypeOfConnection");
  ComboBoxConnectionType = Place<TComboBox>(this, this, 190, 72, 240, 24, "ComboBoxConnectionType");
  LabelPlayerCount = Place<TLabel>(this, this, 16, 108, 160, 17, "LabelPlayerCount");
  EditPlayerCount = Place<TNumberEdit>(this, this, 190, 104, 60, 24, "EditPlayerCount");
  LabelRequiredBandwidth = Place<TLabel>(this, this, 16, 140, 160, 17, "LabelRequiredBandwidth");
  EditBandwidth = Place<TEdit>(this, this, 190, 136, 120, 24, "EditBandwidth");
  LabelAvailableIPAddresses = Place<TLabel>(this, this, 16, 172, 160, 17, "LabelAvailableIPAddresses");
  MemoIP = Place<TMemo>(this, this, 190, 168, 240, 48, "MemoIP");
  CheckBoxRegisterSession = Place<TCheckBox>(this, this, 16, 224, 400, 20, "CheckBoxRegisterSession");
  LabelSessionServerInfo = Place<TLabel>(this, this, 36, 246, 400, 46, "LabelSessionServerInfo");
  LabelSessionServer = Place<TLabel>(this, this, 36, 300, 150, 17, "LabelSessionServer");
  ComboBoxSessionServer = Place<TComboBox>(this, this, 190, 296, 240, 24, "ComboBoxSessionServer");
  PanelGateway = Place<TPanel>(this, this, 0, 326, 450, 124, "PanelGateway");
  CheckBoxGateway = Place<TCheckBox>(this, PanelGateway, 16, 0, 400, 20, "CheckBoxGateway");
  LabelGatewayInfo = Place<TLabel>(this, PanelGateway, 36, 22, 400, 46, "LabelGatewayInfo");
  LabelGateWayAddress = Place<TLabel>(this, PanelGateway, 36, 76, 150, 17, "LabelGateWayAddress");
  ComboBoxGatewayAddresses = Place<TComboBox>(this, PanelGateway, 190, 72, 240, 24, "ComboBoxGatewayAddresses");
  LabelGatewayPort = Place<TLabel>(this, PanelGateway, 36, 104, 150, 17, "LabelGatewayPort");
  ComboBoxGatewayPorts = Place<TComboBox>(this, PanelGateway, 190, 100, 100, 24, "ComboBoxGatewayPorts");
  for (TLabel* l : {LabelSessionServerInfo, LabelGatewayInfo}) {
    // Keeps the two explanations at their given 400 by 46 pixels and breaks their text into lines
    // inside that box.
    l->SetAutoSize(false);
    l->SetWordWrap(true);
  }

  ComboBoxConnectionType->SetDropDownList(true);
  // LoadSettings needs three entries to select from, so they are added here already; UpdateTexts
  // later swaps in the translated names in the same order.
  ComboBoxConnectionType->Items().Add("Slow Internet");
  ComboBoxConnectionType->Items().Add("Fast Internet");
  ComboBoxConnectionType->Items().Add("Local Network");
  EditPlayerCount->SetMax(16);
  EditPlayerCount->SetMin(2);
  EditPlayerCount->SetValue(4);
  EditBandwidth->SetReadOnly(true);
  MemoIP->SetReadOnly(true);
  MakePortBox(this, ComboBoxPort);
  MakePortBox(this, ComboBoxGatewayPorts);

  CheckBoxRegisterSession->OnClick = MakeDelegate<&TFrameConnection::CheckBoxConnectionClick>(this);
  CheckBoxGateway->OnClick = MakeDelegate<&TFrameConnection::CheckBoxConnectionClick>(this);
  ComboBoxConnectionType->OnChange = MakeDelegate<&TFrameConnection::ComboBoxConnectionTypeChange>(this);
  EditPlayerCount->OnExit = MakeDelegate<&TFrameConnection::EditPlayerCountExit>(this);
  // The same handler serves typing and leaving the box, so the bandwidth follows each change and
  // also a value settled on exit.
  EditPlayerCount->OnChange = MakeDelegate<&TFrameConnection::EditPlayerCountExit>(this);

  // The computer's addresses.
  const TLocalAddresses addresses = ChooseLocalAddresses(GetAdapterInfoList());
  for (const std::string& line : addresses.Lines) MemoIP->AddLine(line);
  // Must be set before LoadSettings, which puts it among the gateway addresses.
  FLocalAddress = addresses.LocalAddress;

  LoadSettings();
  UpdateControls();
  UpdateTexts();
}

void TFrameConnection::LoadSettings() {
  LoadRecentComboItems(*ComboBoxPort, kPortsKey);
  if (ComboBoxPort->Items().Count() == 0) ComboBoxPort->Items().Add("4000");
  ComboBoxPort->SetItemIndex(0);

  int type = RegReadInteger(rsUserProgram, kServerSettingsKey, "ConnectionType", 0);
  // The number selects a list entry and an element of kRates, so a stored value outside 0 to 2
  // falls back to the first type.
  if (type < 0 || type > 2) type = 0;
  ComboBoxConnectionType->SetItemIndex(type);
  EditPlayerCount->SetValue(RegReadInteger(rsUserProgram, kServerSettingsKey, "PlayerCount", 4));

  LoadRecentComboItems(*ComboBoxSessionServer, kSessionServersKey);
  if (ComboBoxSessionServer->Items().Count() == 0) ComboBoxSessionServer->Items().Add(DefaultLobbyHost());
  ComboBoxSessionServer->SetItemIndex(0);

  // Both check boxes are set before the gateway boxes are filled, because GetUseGateway reads them
  // further down.
  CheckBoxRegisterSession->SetChecked(RegReadBool(rsUserProgram, kServerSettingsKey, "RegisterSession", false));
  CheckBoxGateway->SetChecked(RegReadBool(rsUserProgram, kServerSettingsKey, "UseGatewayAddress", false));

  const bool haveLocal = !FLocalAddress.empty() && FLocalAddress != "0.0.0.0";
  LoadRecentComboItems(*ComboBoxGatewayAddresses, kGatewayAddressesKey);
  if (ComboBoxGatewayAddresses->Items().Count() == 0 && haveLocal) ComboBoxGatewayAddresses->Items().Add(FLocalAddress);
  ComboBoxGatewayAddresses->SetItemIndex(0);
  // While no gateway is in use, the box shows this computer's own address, added at the end if the
  // recent list lacks it: with two recent entries and a new address, index 2 is selected. With a
  // gateway in use, the first recent entry stays.
  if (haveLocal && !GetUseGateway()) {
    const int at = ComboBoxGatewayAddresses->Items().IndexOf(FLocalAddress);
    if (at >= 0) {
      ComboBoxGatewayAddresses->SetItemIndex(at);
    } else {
      ComboBoxGatewayAddresses->Items().Add(FLocalAddress);
      ComboBoxGatewayAddresses->SetItemIndex(ComboBoxGatewayAddresses->Items().Count() - 1);
    }
  }

  LoadRecentComboItems(*ComboBoxGatewayPorts, kGatewayPortsKey);
  // The gateway port starts out equal to the server port, so ComboBoxPort has to be loaded by now.
  if (ComboBoxGatewayPorts->Items().Count() == 0) ComboBoxGatewayPorts->Items().Add(ComboBoxPort->Text());
  ComboBoxGatewayPorts->SetItemIndex(0);
  // As with the address: without a gateway in use, the server's own port is selected, and added
  // first if need be.
  if (!GetUseGateway()) {
    const int at = ComboBoxGatewayPorts->Items().IndexOf(ComboBoxPort->Text());
    if (at >= 0) {
      ComboBoxGatewayPorts->SetItemIndex(at);
    } else {
      ComboBoxGatewayPorts->Items().Add(ComboBoxPort->Text());
      ComboBoxGatewayPorts->SetItemIndex(ComboBoxGatewayPorts->Items().Count() - 1);
    }
  }
}

void TFrameConnection::SaveSettings() {
  // The text is saved rather than the index, so an entry typed by hand joins the recent ones too.
  AddRecentComboItem(*ComboBoxPort, ComboBoxPort->Text(), kPortsKey);
  RegWriteInteger(rsUserProgram, kServerSettingsKey, "ConnectionType", GetConnectionType());
  RegWriteInteger(rsUserProgram, kServerSettingsKey, "PlayerCount", GetPlayerCount());
  AddRecentComboItem(*ComboBoxSessionServer, ComboBoxSessionServer->Text(), kSessionServersKey);
  RegWriteBool(rsUserProgram, kServerSettingsKey, "RegisterSession", GetRegisterSession());
  // Saves the box itself and not GetUseGateway, which is false while registration is off; the tick
  // thus survives until registration is turned on again.
  RegWriteBool(rsUserProgram, kServerSettingsKey, "UseGatewayAddress", CheckBoxGateway->Checked());
  AddRecentComboItem(*ComboBoxGatewayAddresses, ComboBoxGatewayAddresses->Text(), kGatewayAddressesKey);
  AddRecentComboItem(*ComboBoxGatewayPorts, ComboBoxGatewayPorts->Text(), kGatewayPortsKey);
}

int TFrameConnection::GetPort() const { return TextAsPort(ComboBoxPort->Text()); }
int TFrameConnection::GetConnectionType() const {
  // The index is -1 while nothing is selected, for instance when UpdateTexts has just cleared the
  // list. Mapping it to 0 keeps the lookup in kRates within its three elements.
  const int i = ComboBoxConnectionType->ItemIndex();
  return i < 0 || i > 2 ? 0 : i;
}
int TFrameConnection::GetPlayerCount() const { return static_cast<int>(EditPlayerCount->AsInteger()); }
bool TFrameConnection::GetRegisterSession() const { return CheckBoxRegisterSession->Checked(); }
// A gateway counts only for a registered session, so a tick left in the hidden panel has no
// effect.
bool TFrameConnection::GetUseGateway() const { return GetRegisterSession() && CheckBoxGateway->Checked(); }
std::string TFrameConnection::GetSessionServer() const { return ComboBoxSessionServer->Text(); }
std::string TFrameConnection::GetGatewayAddress() const { return ComboBoxGatewayAddresses->Text(); }
int TFrameConnection::GetGatewayPort() const { return TextAsPort(ComboBoxGatewayPorts->Text()); }

void TFrameConnection::UpdateControls() {
  UpdateGatewayControls();
  UpdateBandwidth();
}

// Run after each click on either check box. Registration decides on the session server and the
// whole gateway panel; the address and port inside it need the gateway tick as well.
void TFrameConnection::UpdateGatewayControls() {
  const bool reg = GetRegisterSession();
  const bool gw = GetUseGateway();
  PanelGateway->SetVisible(reg);
  for (TControl* c : std::initializer_list<TControl*>{ComboBoxSessionServer, LabelSessionServer, CheckBoxGateway})
    c->SetEnabled(reg);
  for (TControl* c : std::initializer_list<TControl*>{ComboBoxGatewayAddresses, LabelGateWayAddress,
                                                       ComboBoxGatewayPorts, LabelGatewayPort})
    c->SetEnabled(gw);
}

// Both terms together come to Rate * 85 * (Players - 1) squared, so the load grows with the square
// of the player count. For rate 5 and 4 players: 5 * 85 * 3 = 1275, plus 3 * (5 * 85 * 2) = 2550,
// makes 3825. A single player gives 0.
float TFrameConnection::BandwidthEstimate(int Rate, int Players) {
  const float r = static_cast<float>(Rate), n = static_cast<float>(Players);
  return r * 85 * (n - 1) + (n - 1) * (r * 85 * (n - 2));
}

void TFrameConnection::UpdateBandwidth() {
  EditBandwidth->SetText(BandwidthText(BandwidthEstimate(kRates[GetConnectionType()], GetPlayerCount())));
}

bool TFrameConnection::CheckPort(TComboBox* Box) {
  const int port = TextAsPort(Box->Text());
  if (port >= 1024 && port <= 65535) return true;
  // The focus goes back before the message appears, so the user can correct the number as soon as
  // it is closed.
  Box->SetFocus();
  ServerError("Port must be between 1024 and 65535");
  return false;
}

void TFrameConnection::CheckBoxConnectionClick(TObject*) { UpdateGatewayControls(); }
void TFrameConnection::ComboBoxConnectionTypeChange(TObject*) { UpdateBandwidth(); }
void TFrameConnection::EditPlayerCountExit(TObject*) { UpdateBandwidth(); }

// Can be called again after a change of language. The colons are added here, so the texts
// themselves must come without them.
void TFrameConnection::UpdateTexts() {
  CheckBoxRegisterSession->SetCaption(LangText(StrServer::RegisterSession));
  CheckBoxGateway->SetCaption(LangText(StrServer::UseGateway));
  LabelAvailableIPAddresses->SetCaption(LangText(StrServer::AvailableIPAddresses) + ":");
  LabelGateWayAddress->SetCaption(LangText(StrServer::GatewayAddress) + ":");
  LabelGatewayInfo->SetCaption(LangText(StrServer::GatewayInfo));
  LabelGatewayPort->SetCaption(LangText(StrServer::GatewayPort) + ":");
  LabelHeader->SetCaption(LangText(StrServer::ConnectionSettings));
  LabelPlayerCount->SetCaption(LangText(StrServer::PlayerCount) + ":");
  LabelRequiredBandwidth->SetCaption(LangText(StrServer::RequiredBandwidth) + ":");
  LabelServerPort->SetCaption(LangText(StrServer::ServerPort) + ":");
  LabelSessionServerInfo->SetCaption(LangText(StrServer::SessionServerInfo));
  LabelSessionServer->SetCaption(LangText(StrServer::SessionServer) + ":");
  LabelTypeOfConnection->SetCaption(LangText(StrServer::TypeOfConnection) + ":");
  // Clearing the list loses the selection, so the index is kept and set again afterwards. The
  // order of the entries must match kRates and the saved ConnectionType numbers.
  const int index = ComboBoxConnectionType->ItemIndex();
  ComboBoxConnectionType->Items().Clear();
  ComboBoxConnectionType->Items().Add(LangText(StrServer::SlowInternet));
  ComboBoxConnectionType->Items().Add(LangText(StrServer::FastInternet));
  ComboBoxConnectionType->Items().Add(LangText(StrServer::LocalAreaNetwork));
  ComboBoxConnectionType->SetItemIndex(index);
}
