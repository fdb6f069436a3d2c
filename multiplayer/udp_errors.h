// The transport's exception class and its error texts.
//
// Socket calls report errno values; messages name them with the numbers
// and texts of the socket error table that peers and logs have always
// shown ("Operation would block", "Connection refused", ...).
#pragma once

#include <string>

#include "platform/core/exceptions.h"

// The exception of the multiplayer subsystem; the message is all it carries.
KV_EXCEPTION(EUDPError, Exception)
// The socket error code (10004 to 11004) for an errno value of a socket
// call, or 0 when the value has no such code.
int SocketErrorCode(int err) noexcept;
// The text of a socket error code; "Not a WinSock error" for any other.
std::string WinSockErrorText(int code);
// The text for an errno value: the table's text where it has a code,
// otherwise the C library's description.
std::string SocketErrorText(int err);
