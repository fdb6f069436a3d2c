/*
 * Asks the system's resolver for IPv4 addresses and the system for its own host name. One lookup
 * feeds both public address functions, so they agree on order and on what counts as unresolved;
 * one takes the first result, the other formats them all.
 */
#include "server/host_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Every IPv4 address of the name in host byte order; empty when it does
// not resolve.
std::vector<uint32_t> Lookup(const std::string& name) {
  std::vector<uint32_t> out;
  if (name.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing the socket type keeps the resolver from repeating an address for each type.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return out;
  // Frees the whole chain on return, even if growing the vector throws.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const uint32_t v = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  }
  return out;
}

}  // namespace

bool ResolveHostAddress(const std::string& name, uint32_t& address) {
  const std::vector<uint32_t> found = Lookup(name);
  if (found.empty()) return false;
  address = found.front();
  return true;
}

std::string GetLocalHostName() {
  char buffer[256] = {};
  // The last byte stays zero, so a name cut to fit still ends properly.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
  return buffer;
}

int GetHostAddresses(const std::string& name, std::vector<std::pair<std::string, uint32_t>>& list) {
  list.clear();
  const std::vector<uint32_t> found = Lookup(name);
  if (found.empty()) return 0;
  for (uint32_t v : found) {
    // inet_ntop reads network byte order, so the value is swapped back.
    in_addr a{htonl(v)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    list.emplace_back(text, v);
  }
  return 1;
}
