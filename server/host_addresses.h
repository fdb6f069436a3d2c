// Host names and IPv4 addresses for the server's connection settings: the
// computer's own name and the addresses a name stands for. Addresses are
// in host byte order (127.0.0.1 is 0x7F000001).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The first IPv4 address of a host name or dotted address; false when it
// does not resolve (address unchanged).
bool ResolveHostAddress(const std::string& name, uint32_t& address);
// The computer's host name, or an empty text.
std::string GetLocalHostName();
// Clears the list and adds every IPv4 address of the name as its dotted
// text with the address, each once, in the resolver's order. 0 when the
// name does not resolve, else 1.
int GetHostAddresses(const std::string& name, std::vector<std::pair<std::string, uint32_t>>& list);
