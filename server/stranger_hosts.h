// Peers that have sent datagrams but carry no joined user (session queries,
// refused or pending joins). Their number is capped, in all and per IP
// address, so that a flood from many addresses cannot grow memory and one
// machine cannot take every place; a full table makes room for a new
// source by freeing the one silent longest, so that a source that asks is
// always heard; the silent ones are swept in time order, so that a sweep
// costs only the peers it frees however many are kept. A source is an IPv4
// address (upper 32 bits of 48) and a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <deque>
#include <unordered_map>
#include <vector>

class TStrangerHosts {
 public:
  // silence: s without a request after which a stranger is freed;
  // capacity > 0; perAddress > 0: sources of one IP address.
  TStrangerHosts(size_t capacity, double silence = 5.0, size_t perAddress = SIZE_MAX);

  // True when the source is kept (known, or newly taken), its last time
  // then being now (s, monotonic); a new source of a full table takes the
  // place of the one silent longest, which goes to *evicted (when given).
  // False, with nothing changed, for a new source whose address holds its
  // share: the datagram is to be dropped.
  bool Touch(uint64_t source, double now, uint64_t* evicted = nullptr);
  // The source joined or was freed otherwise.
  void Forget(uint64_t source);
  bool Contains(uint64_t source) const { return FLast.count(source) != 0; }
  size_t Count() const noexcept { return FLast.size(); }
  // Removes and returns the sources silent for `silence` or more.
  std::vector<uint64_t> Sweep(double now);

 private:
  static uint32_t AddressOf(uint64_t source) noexcept { return static_cast<uint32_t>(source >> 16); }
  void Erase(std::unordered_map<uint64_t, double>::iterator it);

  size_t FCapacity;
  double FSilence;
  size_t FPerAddress;
  std::unordered_map<uint32_t, size_t> FPerAddressCount;
  double FNewest = 0;
  std::unordered_map<uint64_t, double> FLast;
  // (source, time) in time order; entries older than their source's last
  // time are stale and skipped.
  std::deque<std::pair<uint64_t, double>> FOrder;
};
