// The transport's start-up: the send period's start values and one probe
// for datagram sockets, made once per process before any socket is opened.
#pragma once

#include <string>

struct TUDPAvailability {
  bool Available = false;
  int Error = 0;          // errno of the failed probe
  std::string ErrorText;  // its text, empty when available
};

// Runs once (later calls answer the first result): sets SendPeriod 0.2 s
// and SendRate 5.0, then opens and closes an IPv4 datagram socket.
const TUDPAvailability& UDPStartup();
// UDPStartup, raising EUDPError "UDP start-up error: " + the error's text
// when datagram sockets are not available.
void RequireUDP();
