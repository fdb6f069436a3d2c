#include "multiplayer/udp_startup.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"

namespace {

TUDPAvailability Probe() {
  ResetSendTiming();
  TUDPAvailability a;
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) {
    a.Error = errno;
    a.ErrorText = SocketErrorText(a.Error);
    return a;
  }
  ::close(s);
  a.Available = true;
  return a;
}

}  // namespace

const TUDPAvailability& UDPStartup() {
  static const TUDPAvailability availability = Probe();
  return availability;
}

void RequireUDP() {
  const TUDPAvailability& a = UDPStartup();
  if (!a.Available) throw EUDPError("UDP start-up error: " + a.ErrorText);
}
