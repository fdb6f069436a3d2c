// The peers of one unconnected socket, one per remote address, as the
// session server keeps them: found by the sender address of each datagram,
// made on the first datagram from a new address, freed when the owner
// forgets the address. Every call comes with the owner's lock held.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_host.h"
#include "multiplayer/udp_socket.h"

class TUDPPeerTable {
 public:
  // The peers send through `socket` (shared, not owned) with sendto.
  TUDPPeerTable(TTransportClock& clock, TUDPSocket* socket) : FClock(clock), FSocket(socket) {}

  // The peer of an address, null when there is none.
  TUDPHost* Find(const sockaddr_in& address) const;
  // The peer of an address, made when there is none yet (then `created`
  // is set). Its LastReceive and LastSend start at the wall time, so its
  // silence is counted from its first datagram.
  TUDPHost& Get(const sockaddr_in& address, bool* created = nullptr);
  // Frees the peer of an address and everything queued for it; false when
  // there is none. A pointer to it must not be used afterwards.
  bool Remove(const sockaddr_in& address);
  size_t Count() const noexcept { return FPeers.size(); }

  // The owner's round: resends and keep-alives of every peer.
  void Tick();
  // The addresses of the peers from which nothing arrived for `seconds`
  // of wall time or more, for the owner to drop.
  std::vector<sockaddr_in> Silent(double seconds) const;
  // Every peer, in no particular order.
  std::vector<TUDPHost*> Peers() const;

 private:
  static uint64_t Key(const sockaddr_in& a) noexcept { return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port; }

  TTransportClock& FClock;
  TUDPSocket* FSocket;
  std::unordered_map<uint64_t, std::unique_ptr<TUDPHost>> FPeers;
};
