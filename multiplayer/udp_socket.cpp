#include "multiplayer/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "multiplayer/udp_errors.h"

TPosixUDPSocket::TPosixUDPSocket() {
  // The protocol is named directly: minimal systems have no protocol
  // database to look "udp" up in.
  FHandle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (FHandle < 0) throw EUDPError("TUDPSocket.Create - socket error: " + SocketErrorText(errno));
}

TPosixUDPSocket::~TPosixUDPSocket() {
  if (FHandle >= 0) ::close(FHandle);
}

void TPosixUDPSocket::Bind(const sockaddr_in& address) {
  if (::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw EUDPError("TUDPSocket.Bind - bind error: " + SocketErrorText(errno));
}

void TPosixUDPSocket::Connect(const sockaddr_in& address) {
  if (::connect(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw EUDPError("TUDPSocket.Connect - connect error: " + SocketErrorText(errno));
}

sockaddr_in TPosixUDPSocket::LocalAddress() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(FHandle, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw EUDPError("TUDPSocket.LocalAddress - getsockname error: " + SocketErrorText(errno));
  return a;
}

bool TPosixUDPSocket::SetReceiveBuffer(int bytes) noexcept {
  return ::setsockopt(FHandle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

ptrdiff_t TPosixUDPSocket::SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) {
  ssize_t n;
  do {
    n = to ? ::sendto(FHandle, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof *to)
           : ::send(FHandle, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  err = n < 0 ? errno : 0;
  return n;
}

ptrdiff_t TPosixUDPSocket::ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) {
  sockaddr_in sender{};
  socklen_t len = sizeof sender;
  ssize_t n;
  for (;;) {
    len = sizeof sender;
    // With MSG_TRUNC the answer is the datagram's whole length, so that one
    // the buffer cut short is seen and passed over.
    n = ::recvfrom(FHandle, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &len);
    if (n < 0 && errno == EINTR) continue;
    if (n > static_cast<ssize_t>(capacity)) continue;
    break;
  }
  err = n < 0 ? errno : 0;
  if (n >= 0 && from) *from = sender;
  return n;
}

int TPosixUDPSocket::WaitReadable(int timeoutMs, int& err) {
  pollfd p{FHandle, POLLIN, 0};
  const int r = ::poll(&p, 1, timeoutMs);
  if (r < 0) {
    err = errno;
    // A signal ends the wait early; that is "nothing yet", not a failure.
    if (err == EINTR) return 0;
    return -1;
  }
  err = 0;
  return r > 0 ? 1 : 0;
}

sockaddr_in MakeSocketAddress(uint32_t address, uint16_t port) noexcept {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

sockaddr_in LoopbackAddress(uint16_t port) noexcept { return MakeSocketAddress(INADDR_LOOPBACK, port); }

std::string AddressToText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

uint16_t AddressPort(const sockaddr_in& address) noexcept { return ntohs(address.sin_port); }

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) noexcept {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
