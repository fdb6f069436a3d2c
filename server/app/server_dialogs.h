// The message boxes of the server's windows, behind one seam so that tests
// can answer them without a modal loop.
#pragma once

#include <functional>
#include <string>

#include "foundation/message_dlg.h"
#include "platform/vcl/modal_results.h"

using TServerMessageBox = std::function<TModalResult(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)>;

// Shows the box (the foundation's message box unless replaced).
TModalResult ServerMessage(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
inline void ServerError(const std::string& Text) { ServerMessage(Text, mtError, TMsgDlgButtons{mbOK}); }
// Replaces the boxes (tests); empty: the real ones again.
void SetServerMessageBox(TServerMessageBox Box);
