#include "server/app/frm_session_start.h"

#include "platform/vcl/std_controls.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFrameSessionStart, TPanel)

TFrameSessionStart::TFrameSessionStart(TComponent* AOwner, TNotifyEvent OnStart) : TPanel(AOwner) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  ButtonStartSession = new TButton(this);
  ButtonStartSession->SetName("ButtonStartSession");
  ButtonStartSession->SetParent(this);
  ButtonStartSession->SetBounds(150, 200, 150, 32);
  ButtonStartSession->OnClick = OnStart;
  UpdateTexts();
}

void TFrameSessionStart::SetStartButtonVisible(bool Value) { ButtonStartSession->SetVisible(Value); }

void TFrameSessionStart::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::ServerAndSessionSummary));
  ButtonStartSession->SetCaption(LangText(StrServer::StartSession));
}
