// Test helpers for the session server: a wall clock that moves only when
// the test says so, and a raw client made of the transport's own peer and
// dispatch that sends chosen payloads and keeps every payload it receives.
// Header-only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/session_messages.h"
#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_host.h"
#include "multiplayer/udp_socket.h"

// A join request for `product` from the installation numbered
// `installation`.
inline TClientReqJoin TestJoinRequest(const TGUID& product, const std::string& name, uint32_t installation) {
  TClientReqJoin j;
  j.ProductGUID = product;
  j.SystemGUID.D1 = installation;
  j.UserName = name;
  return j;
}

// A full boat state of `length` bytes from user `id`, stamped `time`.
inline std::vector<uint8_t> TestBoatState(uint8_t id, double time, size_t length) {
  std::vector<uint8_t> m(length, 0);
  m[0] = uint8_t(TMessageType::BoatStateFull);
  m[1] = id;
  std::memcpy(&m[2], &time, 8);
  return m;
}

// Read from the server's thread and the test's.
class TSharedManualClock final : public TTransportClock {
 public:
  double GetWallTime() const override { return static_cast<double>(FNanos.load()) / 1e9; }
  uint64_t GetCounter() const override { return FNanos.load() + 1000; }
  uint64_t CounterFrequency() const override { return 1000000000; }
  void Advance(double s) { FNanos += static_cast<uint64_t>(s * 1e9); }

 private:
  std::atomic<uint64_t> FNanos{0};
};

class TRawSessionClient : public TUDPMessageHandler {
 public:
  // Bound to a loopback address of its own (127.0.0.x), any port.
  TRawSessionClient(uint32_t local, uint16_t serverPort, TTransportClock& clock)
      : FHost(LoopbackAddress(serverPort), clock, true, &FSocket), FClock(clock) {
    FSocket.Bind(MakeSocketAddress(local, 0));
  }
  bool HandleMessage(TUDPHost&, const uint8_t* m, uint16_t n) override {
    Got.emplace_back(m, m + n);
    return true;
  }
  void Pump() {
    std::array<uint8_t, kMaxDatagram> buf;
    int err = 0;
    for (;;) {
      ptrdiff_t n = FSocket.ReceiveFrom(buf.data(), buf.size(), nullptr, err);
      if (n <= 0) break;
      UDPReceiveDispatch(FHost, buf.data(), size_t(n), FClock.GetCounter(), *this);
    }
  }
  // The first message of a type received so far or within `seconds`.
  const std::vector<uint8_t>* WaitFor(TMessageType type, double seconds = 2.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
      Pump();
      for (auto& m : Got)
        if (!m.empty() && m[0] == uint8_t(type)) return &m;
      if (std::chrono::steady_clock::now() > until) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  size_t Count(TMessageType type) const {
    size_t n = 0;
    for (auto& m : Got) n += !m.empty() && m[0] == uint8_t(type);
    return n;
  }
  void Send(const std::vector<uint8_t>& m, bool reliable = true) {
    if (reliable)
      FHost.SendReliable(m.data(), m.size());
    else
      FHost.SendUnreliable(m.data(), m.size());
  }
  void Tick() { FHost.Tick(); }
  // A 1-byte keep-alive, as a client sends between its messages.
  void SendKeepAlive() { FHost.SendKeepAlive(); }
  // Reliable messages of this client not acknowledged yet.
  size_t Unacknowledged() { return FHost.OutQueue().Count(); }
  // The socket's descriptor, for a caller that waits on several clients.
  int Handle() const noexcept { return FSocket.Handle(); }
  std::vector<std::vector<uint8_t>> Got;

 private:
  TPosixUDPSocket FSocket;
  TUDPHost FHost;
  TTransportClock& FClock;
};

template <class T>
std::vector<uint8_t> EncodeMessage(const T& m) {
  std::vector<uint8_t> out(kMaxPayload);
  TWireWriter w(out.data(), out.size());
  m.Write(w);
  out.resize(w.Length());
  return out;
}

// Little-endian bytes built by hand, to compare wire layouts with.
struct TByteBuilder {
  std::vector<uint8_t> Bytes;
  template <class T>
  TByteBuilder& Put(T v) {
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    Bytes.insert(Bytes.end(), b, b + sizeof v);
    return *this;
  }
  TByteBuilder& U8(uint8_t v) { return Put(v); }
  // One length byte, then `field - 1` bytes, zero-padded.
  TByteBuilder& Text(const std::string& s, size_t field) {
    Bytes.push_back(static_cast<uint8_t>(s.size()));
    for (size_t i = 0; i + 1 < field; ++i) Bytes.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  TByteBuilder& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
    return *this;
  }
};
