#include "multiplayer/udp_peer_table.h"

TUDPHost* TUDPPeerTable::Find(const sockaddr_in& address) const {
  const auto it = FPeers.find(Key(address));
  return it == FPeers.end() ? nullptr : it->second.get();
}

TUDPHost& TUDPPeerTable::Get(const sockaddr_in& address, bool* created) {
  std::unique_ptr<TUDPHost>& peer = FPeers[Key(address)];
  if (created) *created = !peer;
  if (!peer) {
    peer = std::make_unique<TUDPHost>(address, FClock, true, FSocket);
    peer->LastReceive = peer->LastSend = FClock.GetWallTime();
  }
  return *peer;
}

bool TUDPPeerTable::Remove(const sockaddr_in& address) { return FPeers.erase(Key(address)) > 0; }

void TUDPPeerTable::Tick() {
  for (auto& [key, peer] : FPeers) peer->Tick();
}

std::vector<sockaddr_in> TUDPPeerTable::Silent(double seconds) const {
  std::vector<sockaddr_in> out;
  const double now = FClock.GetWallTime();
  for (const auto& [key, peer] : FPeers)
    if (now - peer->LastReceive >= seconds) out.push_back(peer->Address());
  return out;
}

std::vector<TUDPHost*> TUDPPeerTable::Peers() const {
  std::vector<TUDPHost*> out;
  out.reserve(FPeers.size());
  for (const auto& [key, peer] : FPeers) out.push_back(peer.get());
  return out;
}
