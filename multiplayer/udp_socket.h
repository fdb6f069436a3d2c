// The datagram socket behind the transport, as a seam: the transport sends
// and receives through TUDPSocket, so tests put a fake in its place, and
// TPosixUDPSocket is the real one (IPv4, IPPROTO_UDP, non-blocking).
//
// Errors come back as errno values; the callers turn them into EUDPError
// messages with SocketErrorText.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

class TUDPSocket {
 public:
  virtual ~TUDPSocket() = default;
  // Sends one datagram: to `to` on an unconnected socket, to the connected
  // peer when `to` is null. Returns the bytes sent, or -1 with the errno
  // value in err.
  virtual ptrdiff_t SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) = 0;
  // Takes one waiting datagram into buffer without waiting: its size, or
  // -1 with err (EAGAIN when none waits). `from` may be null. A datagram
  // longer than capacity is passed over whole, never handed on cut short.
  virtual ptrdiff_t ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) = 0;
  // Waits at most timeoutMs (0: just looks) for a datagram: 1 when one
  // waits, 0 when none does, -1 with err on failure.
  virtual int WaitReadable(int timeoutMs, int& err) = 0;
};

class TPosixUDPSocket final : public TUDPSocket {
 public:
  // Opens a non-blocking IPv4 datagram socket. Raises EUDPError
  // "TUDPSocket.Create - socket error: " + the error's text.
  TPosixUDPSocket();
  ~TPosixUDPSocket() override;
  TPosixUDPSocket(const TPosixUDPSocket&) = delete;
  TPosixUDPSocket& operator=(const TPosixUDPSocket&) = delete;

  // Raise EUDPError "TUDPSocket.Bind - bind error: " / "TUDPSocket.Connect
  // - connect error: " + the error's text.
  void Bind(const sockaddr_in& address);
  void Connect(const sockaddr_in& address);
  // The address the socket is bound to (its port after binding port 0).
  sockaddr_in LocalAddress() const;
  // Asks for a larger kernel receive buffer (a server with many peers);
  // the kernel may grant less. False when refused.
  bool SetReceiveBuffer(int bytes) noexcept;
  int Handle() const noexcept { return FHandle; }

  ptrdiff_t SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) override;
  ptrdiff_t ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) override;
  int WaitReadable(int timeoutMs, int& err) override;

 private:
  int FHandle = -1;
};

// An IPv4 socket address from a host-order address and port.
sockaddr_in MakeSocketAddress(uint32_t address, uint16_t port) noexcept;
// 127.0.0.1 at a port.
sockaddr_in LoopbackAddress(uint16_t port) noexcept;
// The dotted form of the address ("127.0.0.1").
std::string AddressToText(const sockaddr_in& address);
uint16_t AddressPort(const sockaddr_in& address) noexcept;
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) noexcept;
