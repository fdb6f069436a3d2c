/*
 * Passes each message to the replacement held in GBox, or to the foundation's MsgBox while GBox is
 * empty.
 */
#include "server/app/server_dialogs.h"

#include "foundation/vcl/message_box.h"

namespace {
TServerMessageBox GBox;
}

TModalResult ServerMessage(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  if (GBox) return GBox(Text, Type, Buttons);
  return MsgBox(Text, Type, Buttons);
}

void SetServerMessageBox(TServerMessageBox Box) { GBox = std::move(Box); }
