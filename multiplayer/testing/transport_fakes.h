// Test doubles of the transport's seams: a manual clock and a socket that
// records what is sent and fails on demand. Header-only, for the tests of
// the transport and of the client and server built on it.
#pragma once

#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_socket.h"

// Time moves only when the test says so. Counter ticks are nanoseconds, as
// on the platform.
class TManualClock final : public TTransportClock {
 public:
  static constexpr uint64_t kFrequency = 1000000000;

  double GetWallTime() const override { return static_cast<double>(FTicks) / kFrequency; }
  uint64_t GetCounter() const override { return FTicks + kCounterBase; }
  uint64_t CounterFrequency() const override { return kFrequency; }

  void Advance(double seconds) { FTicks += static_cast<uint64_t>(seconds * kFrequency + 0.5); }
  void AdvanceTicks(uint64_t ticks) { FTicks += ticks; }

 private:
  // Counter readings do not start at 0 on a real machine either.
  static constexpr uint64_t kCounterBase = 123456789;
  uint64_t FTicks = 0;
};

struct TSentDatagram {
  std::vector<uint8_t> Bytes;
  bool Connected;  // sent with no address
  sockaddr_in To;
};

// Records every datagram; fails sends to chosen addresses (or all sends)
// with a chosen errno, or sends fewer bytes than asked. Receives hand out
// the datagrams that the test queued.
class TFakeUDPSocket final : public TUDPSocket {
 public:
  std::vector<TSentDatagram> Sent;
  // errno for every send, 0 for none.
  int FailAll = 0;
  // errno for sends to FailAddress, 0 for none.
  int FailAddressError = 0;
  sockaddr_in FailAddress{};
  // When non-negative, a send reports this many bytes sent.
  ptrdiff_t ShortSend = -1;
  std::deque<std::vector<uint8_t>> Incoming;

  ptrdiff_t SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) override {
    if (FailAll) {
      err = FailAll;
      return -1;
    }
    if (to && FailAddressError && SameAddress(*to, FailAddress)) {
      err = FailAddressError;
      return -1;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    Sent.push_back({std::vector<uint8_t>(p, p + size), to == nullptr, to ? *to : sockaddr_in{}});
    err = 0;
    return ShortSend >= 0 ? ShortSend : static_cast<ptrdiff_t>(size);
  }

  ptrdiff_t ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) override {
    if (Incoming.empty()) {
      err = EAGAIN;
      return -1;
    }
    std::vector<uint8_t> d = std::move(Incoming.front());
    Incoming.pop_front();
    const size_t n = d.size() < capacity ? d.size() : capacity;
    std::memcpy(buffer, d.data(), n);
    if (from) *from = sockaddr_in{};
    err = 0;
    return static_cast<ptrdiff_t>(n);
  }

  int WaitReadable(int, int& err) override {
    err = 0;
    return Incoming.empty() ? 0 : 1;
  }
};
