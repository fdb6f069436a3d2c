/*
 * Gathers the computer's IPv4 adapters and picks the address to offer from them. The system's list
 * joins two sources by interface name: getifaddrs gives addresses and masks, the routing table
 * gives gateways. A replaceable source, guarded by a mutex, can stand in for that list. The choice
 * itself works on the list it is given and turns to the host name only when that list is empty.
 */
#include "server/ip_utils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "multiplayer/session_server_client.h"
#include "server/host_addresses.h"

namespace {

std::mutex GSourceLock;
std::function<TDynAdapterInfoArray()> GSource;

TDynAdapterInfoArray SystemAdapters() {
  std::string routes;
  {
    // If the file cannot be read the text stays empty, and the adapters are listed without
    // gateways.
    std::ifstream f("/proc/net/route");
    std::stringstream ss;
    ss << f.rdbuf();
    routes = ss.str();
  }
  const auto gateways = ParseRouteGateways(routes);
  TDynAdapterInfoArray list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (const ifaddrs* i = all; i; i = i->ifa_next) {
    // getifaddrs can report an interface with no address at all, so the pointer is tested before
    // the family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const std::string name = i->ifa_name ? std::string(i->ifa_name).substr(0, 260) : std::string();
    TAdapterInfo* a = nullptr;
    // getifaddrs gives one entry per address, so entries with the same name are gathered into one
    // adapter.
    for (auto& e : list)
      if (e.Name == name) a = &e;
    if (!a) {
      list.emplace_back();
      a = &list.back();
      a->Name = name;
      a->Index = if_nametoindex(name.c_str());
      for (const auto& [gwName, gw] : gateways)
        if (gwName == name) a->Gateways.push_back(DottedAddress(gw));
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    a->IPAddresses.push_back(DottedAddress(ntohl(in->sin_addr.s_addr)));
    const auto* mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
    // Pushed even without a mask, so that SubnetMasks stays in step with IPAddresses index by
    // index.
    a->SubnetMasks.push_back(mask ? DottedAddress(ntohl(mask->sin_addr.s_addr)) : "0.0.0.0");
  }
  freeifaddrs(all);
  return list;
}

}  // namespace

TDynAdapterInfoArray GetAdapterInfoList() {
  std::function<TDynAdapterInfoArray()> source;
  {
    std::lock_guard<std::mutex> lock(GSourceLock);
    // The source is copied under the lock and called after it is released, so a source that itself
    // calls SetAdapterInfoSource does not deadlock.
    source = GSource;
  }
  return source ? source() : SystemAdapters();
}

void SetAdapterInfoSource(std::function<TDynAdapterInfoArray()> Source) {
  std::lock_guard<std::mutex> lock(GSourceLock);
  GSource = std::move(Source);
}

TLocalAddresses ChooseLocalAddresses(const TDynAdapterInfoArray& Adapters) {
  TLocalAddresses out;
  if (Adapters.empty()) {
    std::vector<std::pair<std::string, uint32_t>> resolved;
    GetHostAddresses(GetLocalHostName(), resolved);
    for (const auto& r : resolved) out.Lines.push_back(r.first);
    if (!resolved.empty()) out.LocalAddress = resolved.front().first;
    return out;
  }
  for (const TAdapterInfo& a : Adapters) {
    for (const std::string& ip : a.IPAddresses) {
      if (ip == "0.0.0.0") continue;
      out.Lines.push_back("- " + ip);
      if (out.LocalAddress.empty()) out.LocalAddress = ip;
    }
    bool gateway = false;
    for (const std::string& g : a.Gateways) gateway = gateway || !g.empty();
    if (!a.IPAddresses.empty() && a.IPAddresses.front() != "0.0.0.0" && gateway)
      out.LocalAddress = a.IPAddresses.front();
  }
  return out;
}

std::vector<std::pair<std::string, uint32_t>> ParseRouteGateways(const std::string& RouteTable) {
  // Columns: Iface Destination Gateway Flags ...; addresses as 8 hex
  // digits in network byte order; flag 2 (RTF_GATEWAY).
  std::vector<std::pair<std::string, uint32_t>> out;
  std::istringstream lines(RouteTable);
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string name, dest, gw, flags;
    if (!(f >> name >> dest >> gw >> flags)) continue;
    if (dest.size() != 8 || gw.size() != 8) continue;
    uint32_t d = 0, g = 0, fl = 0;
    // stoul throws on text that does not start with a number; such a row is skipped and the rest
    // are still read.
    try {
      d = static_cast<uint32_t>(std::stoul(dest, nullptr, 16));
      g = static_cast<uint32_t>(std::stoul(gw, nullptr, 16));
      fl = static_cast<uint32_t>(std::stoul(flags, nullptr, 16));
    } catch (const std::exception&) {
      continue;
    }
    // Destination 0 marks a default route; routes to particular networks are passed over.
    if (d != 0 || g == 0 || !(fl & 2)) continue;
    // The kernel prints the address as a machine word: on a little-endian machine 0101A8C0 becomes
    // 0xC0A80101, which is 192.168.1.1.
    out.emplace_back(name, ntohl(g));
  }
  return out;
}
