/*
 * Builds the chat page from labels, a read-only memo and an edit with a send button, and links
 * them to a session host. Outgoing text goes from the edit through ButtonSendMessageClick to the
 * host's SendChat; lines to show come in through AddMessage. Both directions do nothing until
 * SetServer has supplied a host, so the page can exist without one.
 */
#include "server/app/frm_session_chat.h"

#include "platform/vcl/edit.h"
#include "platform/vcl/memo.h"
#include "platform/vcl/std_controls.h"
#include "server/server_texts.h"
#include "server/session_status_rows.h"
#include "server/udp_session_host.h"

KV_IMPLEMENT_CLASS(TFrameSessionChat, TPanel)

TFrameSessionChat::TFrameSessionChat(TComponent* AOwner) : TPanel(AOwner) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetName("LabelHeader");
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  MemoChat = new TMemo(this);
  MemoChat->SetName("MemoChat");
  MemoChat->SetParent(this);
  MemoChat->SetBounds(8, 32, 434, 360);
  MemoChat->SetReadOnly(true);
  MemoChat->SetMaxLines(kMaxLines);
  LabelChatMessage = new TLabel(this);
  LabelChatMessage->SetName("LabelChatMessage");
  LabelChatMessage->SetParent(this);
  LabelChatMessage->SetBounds(8, 402, 100, 17);
  EditChatMessage = new TEdit(this);
  EditChatMessage->SetName("EditChatMessage");
  EditChatMessage->SetParent(this);
  EditChatMessage->SetBounds(110, 398, 240, 25);
  ButtonSendMessage = new TButton(this);
  ButtonSendMessage->SetName("ButtonSendMessage");
  ButtonSendMessage->SetParent(this);
  ButtonSendMessage->SetBounds(358, 397, 84, 27);
  ButtonSendMessage->SetDefault(true);
  ButtonSendMessage->OnClick = MakeDelegate<&TFrameSessionChat::ButtonSendMessageClick>(this);
  // The page sits in the main window, which has no default button of its
  // own: Return in the line sends it, as in the simulator's chat line.
  EditChatMessage->OnKeyPress = MakeDelegate<&TFrameSessionChat::EditChatMessageKeyPress>(this);
  // Has to follow the creation of the labels and the button, whose pointers hold nothing usable
  // before that.
  UpdateTexts();
}

void TFrameSessionChat::EditChatMessageKeyPress(TObject*, char& Key) {
  if (Key != 13) return;
  // Zeroing the key consumes Return, so the edit does not handle it as well.
  Key = 0;
  ButtonSendMessageClick(ButtonSendMessage);
}

void TFrameSessionChat::AddMessage(TUDPSessionHost& Server, uint8_t SenderId, const std::string& Text) {
  if (!FServer) return;
  const std::string name = SenderId == kServerUserId ? LangText(StrServer::ChatSender) : Server.GetUserName(SenderId);
  MemoChat->AddLine(ShowableText(name) + ": " + ShowableText(Text));
  while (MemoChat->LineCount() > kMaxLines) MemoChat->DeleteLine(0);
}

void TFrameSessionChat::ButtonSendMessageClick(TObject*) {
  // Without a host the typed text stays in the edit.
  if (!FServer) return;
  const std::string text = EditChatMessage->Text();
  // The text is copied before the edit is cleared. Nothing is added to the memo here; a sent line
  // shows only once AddMessage is called for it.
  EditChatMessage->SetText("");
  if (!text.empty()) FServer->SendChat(text);
}

void TFrameSessionChat::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::ChatMessages));
  LabelChatMessage->SetCaption(LangText(StrServer::ChatMessage) + ":");
  ButtonSendMessage->SetCaption(LangText(StrServer::Send));
}
