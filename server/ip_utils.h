// The computer's network adapters and their IPv4 addresses, for the
// connection settings page: which addresses the server can be reached at,
// and which one to offer as the session's public address.
//
// The system's adapter list (getifaddrs: IPv4, up, not loopback; gateways
// from the kernel's routing table) sits behind a seam, so that the page's
// choice can be shown on adapters of a test's making.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TAdapterInfo {
  std::string Name;          // at most 260 characters
  std::string Description;   // at most 132 characters
  std::vector<uint8_t> HardwareAddress;
  uint32_t Index = 0;
  uint32_t Type = 0;
  bool DHCPEnabled = false;
  // Dotted texts; "0.0.0.0" where the adapter has none.
  std::vector<std::string> IPAddresses, SubnetMasks, Gateways;
};
using TDynAdapterInfoArray = std::vector<TAdapterInfo>;

// The system's adapters in its order; empty when it tells none.
TDynAdapterInfoArray GetAdapterInfoList();
// Replaces the system's list (tests); empty: the system's again.
void SetAdapterInfoSource(std::function<TDynAdapterInfoArray()> Source);

// The lines of the address list and the address to offer.
struct TLocalAddresses {
  std::vector<std::string> Lines;
  std::string LocalAddress;
};
// Every address other than "0.0.0.0" of every adapter as "- a.b.c.d";
// the first of them is offered, unless an adapter with a gateway has a
// first address, which is offered then (the last such adapter wins).
// Without adapters: the addresses the computer's host name resolves to,
// the first offered.
TLocalAddresses ChooseLocalAddresses(const TDynAdapterInfoArray& Adapters);

// Gateways (host byte order) by interface name from the text of the
// kernel's IPv4 routing table (/proc/net/route): the default routes'.
std::vector<std::pair<std::string, uint32_t>> ParseRouteGateways(const std::string& RouteTable);
