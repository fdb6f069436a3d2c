// The "Chat messages" page: the session's chat, and a line the operator
// sends to every user as "Server".
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/panel.h"

class TButton;
class TEdit;
class TLabel;
class TMemo;
class TUDPSessionHost;

class TFrameSessionChat : public TPanel {
  KV_CLASS(TFrameSessionChat, TPanel)
 public:
  static constexpr int kMaxLines = 100;

  explicit TFrameSessionChat(TComponent* AOwner);
  void SetServer(TUDPSessionHost* Server) noexcept { FServer = Server; }
  // The server's OnChat: "name: text", the oldest line dropped beyond 100;
  // control characters show as blanks.
  void AddMessage(TUDPSessionHost& Server, uint8_t SenderId, const std::string& Text);
  void UpdateTexts();
  void ButtonSendMessageClick(TObject* Sender);
  // Return sends the line.
  void EditChatMessageKeyPress(TObject* Sender, char& Key);

  TLabel* LabelHeader;
  TMemo* MemoChat;
  TLabel* LabelChatMessage;
  TEdit* EditChatMessage;
  TButton* ButtonSendMessage;

 private:
  TUDPSessionHost* FServer = nullptr;
};
