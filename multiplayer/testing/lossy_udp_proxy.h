// A seeded lossy relay between two UDP endpoints on loopback, for the
// transport's tests and benchmarks: it drops datagrams (at random and in
// bursts), duplicates, delays and so reorders them, on the time of a
// transport clock, so tests run on a manual clock without sleeping.
//
// Endpoint A sends to FrontAddress(), endpoint B to BackAddress(); the
// proxy forwards A's datagrams to B from its back socket and B's to A from
// its front socket. Header-only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_socket.h"

struct TLossProfile {
  double DropRate = 0;       // chance that a datagram is lost on its own
  double BurstRate = 0;      // chance that a datagram starts a burst of losses
  int BurstLength = 0;       // datagrams lost in a burst, the first included
  double DuplicateRate = 0;  // chance that a datagram arrives twice
  double MinDelay = 0;       // seconds
  double MaxDelay = 0;       // seconds; a spread reorders datagrams
};

class TLossyUDPProxy {
 public:
  TLossyUDPProxy(const TTransportClock& clock, uint64_t seed) : FClock(clock), FRandom(seed) {
    FFront.Bind(LoopbackAddress(0));
    FBack.Bind(LoopbackAddress(0));
  }

  sockaddr_in FrontAddress() const { return FFront.LocalAddress(); }
  sockaddr_in BackAddress() const { return FBack.LocalAddress(); }
  void Connect(const sockaddr_in& a, const sockaddr_in& b) {
    FA = a;
    FB = b;
  }
  // The same profile both ways unless set apart.
  void SetProfile(const TLossProfile& p) { FToB = FToA = p; }
  void SetProfileToB(const TLossProfile& p) { FToB = p; }
  void SetProfileToA(const TLossProfile& p) { FToA = p; }

  // Takes what arrived on both sockets, decides each datagram's fate and
  // forwards those that are due at the clock's time.
  void Pump() {
    Take(FFront, FToB, true);
    Take(FBack, FToA, false);
    const double now = FClock.GetWallTime();
    while (!FPending.empty() && FPending.begin()->first.first <= now) {
      const TPending& p = FPending.begin()->second;
      int err = 0;
      if (p.ToB)
        FBack.SendTo(p.Bytes.data(), p.Bytes.size(), &FB, err);
      else
        FFront.SendTo(p.Bytes.data(), p.Bytes.size(), &FA, err);
      ++Forwarded;
      FPending.erase(FPending.begin());
    }
  }

  bool Idle() const { return FPending.empty(); }

  uint64_t Received = 0, Dropped = 0, Duplicated = 0, Forwarded = 0;

 private:
  struct TPending {
    std::vector<uint8_t> Bytes;
    bool ToB;
  };

  void Take(TPosixUDPSocket& socket, const TLossProfile& p, bool toB) {
    uint8_t buffer[65536];
    int err = 0;
    for (;;) {
      const ptrdiff_t n = socket.ReceiveFrom(buffer, sizeof buffer, nullptr, err);
      if (n < 0) break;
      ++Received;
      if (Lost(p, toB)) {
        ++Dropped;
        continue;
      }
      const int copies = Chance(p.DuplicateRate) ? 2 : 1;
      if (copies == 2) ++Duplicated;
      for (int c = 0; c < copies; ++c) {
        const double delay = p.MinDelay + (p.MaxDelay - p.MinDelay) * Uniform();
        FPending.emplace(std::make_pair(FClock.GetWallTime() + delay, FSerial++),
                         TPending{std::vector<uint8_t>(buffer, buffer + n), toB});
      }
    }
  }

  bool Lost(const TLossProfile& p, bool toB) {
    int& burst = toB ? FBurstToB : FBurstToA;
    if (burst > 0) {
      --burst;
      return true;
    }
    if (p.BurstLength > 0 && Chance(p.BurstRate)) {
      burst = p.BurstLength - 1;
      return true;
    }
    return Chance(p.DropRate);
  }

  double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(FRandom); }
  bool Chance(double rate) { return rate > 0 && Uniform() < rate; }

  const TTransportClock& FClock;
  std::mt19937_64 FRandom;
  TPosixUDPSocket FFront, FBack;
  sockaddr_in FA{}, FB{};
  TLossProfile FToB, FToA;
  int FBurstToB = 0, FBurstToA = 0;
  // Release time, then arrival order.
  std::map<std::pair<double, uint64_t>, TPending> FPending;
  uint64_t FSerial = 0;
};
