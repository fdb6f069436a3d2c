#include "server/app/frm_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "environment/ext_scene.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "foundation/installed_content.h"
#include "foundation/registry_settings.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/std_controls.h"
#include "server/app/frm_connection.h"
#include "server/app/number_edit.h"
#include "server/app/server_dialogs.h"
#include "server/multiplayer_session.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFrameSession, TPanel)

TFrameSession::TFrameSession(TComponent* AOwner, const std::string& SceneriesFolder)
    : TPanel(AOwner), FSceneries(std::make_unique<TInstalledSceneries>(SceneriesFolder)) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetName("LabelHeader");
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  LabelSessionName = new TLabel(this);
  LabelSessionName->SetParent(this);
  LabelSessionName->SetBounds(16, 44, 160, 17);
  EditSessionName = new TEdit(this);
  EditSessionName->SetName("EditSessionName");
  EditSessionName->SetParent(this);
  EditSessionName->SetBounds(190, 40, 240, 25);
  EditSessionName->SetMaxLength(31);
  LabelScenery = new TLabel(this);
  LabelScenery->SetParent(this);
  LabelScenery->SetBounds(16, 76, 160, 17);
  ComboBoxScenery = new TComboBox(this);
  ComboBoxScenery->SetName("ComboBoxScenery");
  ComboBoxScenery->SetParent(this);
  ComboBoxScenery->SetBounds(190, 72, 240, 24);
  ComboBoxScenery->SetDropDownList(true);
  LabelCountDownTime = new TLabel(this);
  LabelCountDownTime->SetParent(this);
  LabelCountDownTime->SetBounds(16, 108, 170, 17);
  EditCountdown = new TNumberEdit(this);
  EditCountdown->SetName("EditCountdown");
  EditCountdown->SetParent(this);
  EditCountdown->SetBounds(190, 104, 70, 25);
  EditCountdown->SetEditType(etIntDecimal);
  EditCountdown->SetMin(10);
  EditCountdown->SetMax(3600);
  EditCountdown->SetAlignment(taRightJustify);
  EditCountdown->SetValue(120);
  LabelCountDownTimeValue = new TLabel(this);
  LabelCountDownTimeValue->SetParent(this);
  LabelCountDownTimeValue->SetBounds(268, 108, 60, 17);
  LabelStartRace = new TLabel(this);
  LabelStartRace->SetParent(this);
  LabelStartRace->SetBounds(16, 140, 420, 34);
  LabelStartRace->SetWordWrap(true);
  CheckBoxUserCanStart = new TCheckBox(this);
  CheckBoxUserCanStart->SetName("CheckBoxUserCanStart");
  CheckBoxUserCanStart->SetParent(this);
  CheckBoxUserCanStart->SetBounds(16, 178, 300, 20);
  CheckBoxUserCanStart->SetChecked(true);
  EditSessionName->OnChange = MakeDelegate<&TFrameSession::Changed>(this);
  ComboBoxScenery->OnChange = MakeDelegate<&TFrameSession::Changed>(this);
  EditCountdown->OnExit = MakeDelegate<&TFrameSession::Changed>(this);
  CheckBoxUserCanStart->OnClick = MakeDelegate<&TFrameSession::Changed>(this);
  UpdateTexts();
}

TFrameSession::~TFrameSession() = default;

void TFrameSession::Changed(TObject* Sender) {
  if (Sender == ComboBoxScenery) LoadChosenScenery();
  if (!FFilling && OnChange) OnChange(this);
}

void TFrameSession::LoadChosenScenery() {
  const int32_t entry = ComboBoxScenery->ItemIndex() - 1;
  if (entry == FSceneryEntry && (FScenery || entry < 0)) return;
  FSceneryEntry = entry;
  FScenery.reset();
  if (entry < 0 || entry >= FSceneries->GetCount()) return;
  const std::string file = FSceneries->GetItem(entry)->FileName;
  try {
    // The scenery's chart calibration needs the datums.
    if (!GeodeticsInitialised()) GeodeticsInit();
    FScenery = std::make_unique<TScenery>(nullptr, file);
  } catch (const std::exception& e) {
    // The session keeps the scenery's name and GUID; its values are those
    // of no scenery.
    // The operator is told in the window, not only on standard error.
    ServerMessage("The scenery " + file + " could not be read: " + e.what(), TMsgDlgType::mtError,
                  TMsgDlgButtons{mbOK});
  }
}

uint8_t TFrameSession::GetSceneryTimeZone() const {
  const int32_t zone = FScenery ? FScenery->TimeZone() : tzGMT;
  return uint8_t(zone >= 0 && zone < kTimeZoneCount ? zone : tzGMT);
}

float TFrameSession::GetSceneryAirPressure() const {
  const float p = FScenery ? FScenery->AirPressure() : 101325.0f;
  return std::isfinite(p) && p > 0 ? p : 101325.0f;
}

float TFrameSession::GetSceneryDepth() const {
  const float d = FScenery ? FScenery->GetMeanDepth() : 25.0f;
  return std::isfinite(d) && d > 0 ? d : 25.0f;
}

void TFrameSession::ShowSession(const TMultiplayerSession& Session) {
  FFilling = true;
  EditSessionName->SetText(Session.Name);
  SetUserCanStart(Session.UserCanStart);
  SetCountdownTime(Session.CountDownTime);
  SelectScenery(Session.SceneryGUID());
  FFilling = false;
}

void TFrameSession::SelectScenery(const TGUID& GUID) {
  int32_t index = -1;
  const bool found = GUID != TGUID{} && FSceneries->IndexOfGUID(GUID, index);
  const bool filling = FFilling;
  FFilling = true;
  ComboBoxScenery->SetItemIndex(found ? index + 1 : 0);
  LoadChosenScenery();
  FFilling = filling;
}

void TFrameSession::SetSessionName(const std::string& Name) {
  const bool filling = FFilling;
  FFilling = true;
  EditSessionName->SetText(Name);
  FFilling = filling;
}

bool TFrameSession::GetUserCanStart() const { return CheckBoxUserCanStart->Checked(); }

uint32_t TFrameSession::GetCountdownTime() const {
  return static_cast<uint32_t>(std::clamp<int64_t>(std::llround(EditCountdown->Value()), 10, 3600));
}

void TFrameSession::SetUserCanStart(bool Value) {
  const bool filling = FFilling;
  FFilling = true;
  CheckBoxUserCanStart->SetChecked(Value);
  FFilling = filling;
}

void TFrameSession::SetCountdownTime(uint32_t Seconds) { EditCountdown->SetValue(Seconds); }

void TFrameSession::StoreSessionName() {
  RegWriteString(rsUserProgram, kServerSettingsKey, "SessionName", GetSessionName());
}

std::string TFrameSession::GetSessionName() const { return EditSessionName->Text(); }

std::string TFrameSession::GetSceneryName() const {
  const int i = ComboBoxScenery->ItemIndex();
  if (i <= 0 || i > FSceneries->GetCount()) return LangText(StrServer::NoScenery);
  return FSceneries->GetItem(i - 1)->Description;
}

TGUID TFrameSession::GetSceneryGUID() const {
  const int i = ComboBoxScenery->ItemIndex();
  return i <= 0 || i > FSceneries->GetCount() ? TGUID{} : FSceneries->GetItem(i - 1)->GUID;
}

uint32_t TFrameSession::GetSceneryVersion() const {
  const int i = ComboBoxScenery->ItemIndex();
  return i <= 0 || i > FSceneries->GetCount() ? 0 : FSceneries->GetItem(i - 1)->Version;
}

void TFrameSession::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::SessionSettings));
  LabelSessionName->SetCaption(LangText(StrServer::SessionName) + ":");
  LabelScenery->SetCaption(LangText(StrServer::Scenery) + ":");
  LabelCountDownTime->SetCaption(LangText(StrServer::CountdownTime) + ":");
  LabelCountDownTimeValue->SetCaption(LangText(StrServer::Seconds));
  LabelStartRace->SetCaption(LangText(StrServer::UsersCanStartMatchInfo));
  CheckBoxUserCanStart->SetCaption(LangText(StrServer::UsersCanStartMatch));
  const bool filling = FFilling;
  FFilling = true;
  const int index = ComboBoxScenery->ItemIndex();
  ComboBoxScenery->Items().Clear();
  ComboBoxScenery->Items().Add(LangText(StrServer::NoScenery));
  for (int i = 0; i < FSceneries->GetCount(); ++i) ComboBoxScenery->Items().Add(FSceneries->GetItem(i)->Description);
  ComboBoxScenery->SetItemIndex(index < 0 ? 0 : index);
  FFilling = filling;
}
