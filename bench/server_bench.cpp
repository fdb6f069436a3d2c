// The session host's relaying cost, in process: the host runs its receive
// thread on an in-memory socket, so that thousands of distinct source
// addresses cost nothing to make and the figures are the host's own work.
//
// BM_RelayedStates/<clients>/<strangers>: 2, 8 or 16 joined clients each
// send one boat state per round; with strangers, 200 datagrams per round
// (session queries, keep-alives, stray states, junk) come from 1000 or
// 10 000 distinct addresses in turn. A round ends when every state has been
// relayed to the other clients. Reports relayed states per second, the p50
// and p99 time from a state's arrival in the socket to its relay leaving
// it, and the hosts kept (the stranger cap bounds them, so the cost per
// relayed state stays flat as strangers grow).
//
// BM_StrangerFlood/<kind>: 16 users at 15 Hz for a quiet second, then a
// second in which one stranger socket floods the host (kind 0: reliable
// user commands, 10 000 a round, about 150 000 a second; kind 1: another
// product's join requests, as many). Reports for each phase the share of
// the users' states relayed to every other user and the p50 time from a
// state's arrival to its relay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "multiplayer/testing/transport_fakes.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_host.h"
#include "server/testing/raw_session_client.h"
#include "server/udp_session_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr TGUID kProduct{0xBE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr size_t kStateSize = 60;
// Bytes 40..47 of a benchmark state (past the position, angles and parts
// offset, which stay 0): the counter when it was queued.
constexpr size_t kSentOffset = 40;
constexpr size_t kPacketHeader = 6;
constexpr int kStrangerDatagramsPerRound = 200;

// In-memory socket: datagrams in with their source, relays of states to
// the clients timed as they leave, everything else counted and dropped.
class TBenchSocket final : public TUDPSocket {
 public:
  explicit TBenchSocket(const TTransportClock& clock) : FClock(clock) {}

  void Push(const sockaddr_in& from, const Bytes& d) {
    Bytes copy = d;
    if (d.size() > kPacketHeader + kSentOffset + 8 && d[kPacketHeader] == uint8_t(TMessageType::BoatStateFull)) {
      const uint64_t now = FClock.GetCounter();
      std::memcpy(copy.data() + kPacketHeader + kSentOffset, &now, sizeof now);
    }
    std::lock_guard g(FMutex);
    FIncoming.emplace_back(from, std::move(copy));
  }
  // Datagrams to a client, for its acknowledgements (setup only).
  std::vector<Bytes> TakeSent(const sockaddr_in& to) {
    std::lock_guard g(FMutex);
    std::vector<Bytes> out;
    for (auto it = FSent.begin(); it != FSent.end();)
      if (SameAddress(it->first, to)) out.push_back(std::move(it->second)), it = FSent.erase(it);
      else ++it;
    return out;
  }
  void KeepSends(bool keep) {
    std::lock_guard g(FMutex);
    FKeep = keep;
  }
  uint64_t Relayed() const { return FRelayed.load(); }
  std::vector<uint64_t> TakeLatencies() {
    std::lock_guard g(FMutex);
    return std::move(FLatencies);
  }

  ptrdiff_t SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) override {
    err = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    std::lock_guard g(FMutex);
    if (size >= kPacketHeader + kSentOffset + 8 && p[kPacketHeader] == uint8_t(TMessageType::BoatStateFull)) {
      uint64_t sent;
      std::memcpy(&sent, p + kPacketHeader + kSentOffset, sizeof sent);
      FLatencies.push_back(FClock.GetCounter() - sent);
      FRelayed.fetch_add(1);
    } else if (FKeep && to) {
      FSent.emplace_back(*to, Bytes(p, p + size));
    }
    return static_cast<ptrdiff_t>(size);
  }
  ptrdiff_t ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) override {
    std::lock_guard g(FMutex);
    if (FIncoming.empty()) {
      err = EAGAIN;
      return -1;
    }
    auto& [source, d] = FIncoming.front();
    const size_t n = std::min(d.size(), capacity);
    std::memcpy(buffer, d.data(), n);
    if (from) *from = source;
    FIncoming.pop_front();
    err = 0;
    return static_cast<ptrdiff_t>(n);
  }
  int WaitReadable(int, int& err) override {
    err = 0;
    {
      std::lock_guard g(FMutex);
      if (!FIncoming.empty()) return 1;
    }
    std::this_thread::yield();
    return 0;
  }

 private:
  const TTransportClock& FClock;
  std::mutex FMutex;
  std::deque<std::pair<sockaddr_in, Bytes>> FIncoming;
  std::vector<std::pair<sockaddr_in, Bytes>> FSent;
  std::vector<uint64_t> FLatencies;
  std::atomic<uint64_t> FRelayed{0};
  bool FKeep = true;
};

// A client's transport peer, writing into a recording socket whose
// datagrams the benchmark hands to the host's socket.
struct TBenchClient final : TUDPMessageHandler {
  TBenchClient(uint32_t address, TTransportClock& clock, TBenchSocket& server)
      : Address(MakeSocketAddress(address, 5000)), Clock(clock), Server(server),
        Host(MakeSocketAddress(0x7F000001, 4000), clock, true, &Out) {}
  void Send(const Bytes& m, bool reliable) {
    if (reliable)
      Host.SendReliable(m.data(), m.size());
    else
      Host.SendUnreliable(m.data(), m.size());
    Flush();
  }
  void Flush() {
    for (auto& d : Out.Sent) Server.Push(Address, d.Bytes);
    Out.Sent.clear();
  }
  void Pump() {
    for (const Bytes& d : Server.TakeSent(Address))
      UDPReceiveDispatch(Host, d.data(), d.size(), Clock.GetCounter(), *this);
    Flush();
  }
  bool HandleMessage(TUDPHost&, const uint8_t* m, uint16_t n) override {
    if (n >= 2 && m[0] == uint8_t(TMessageType::ServerAckJoin)) Id = m[1];
    return true;
  }
  sockaddr_in Address;
  TTransportClock& Clock;
  TBenchSocket& Server;
  TFakeUDPSocket Out;
  TUDPHost Host;
  int Id = -1;
};

Bytes State(uint8_t id, double stamp) {
  Bytes m(kStateSize, 0);
  m[0] = uint8_t(TMessageType::BoatStateFull);
  m[1] = id;
  std::memcpy(&m[2], &stamp, sizeof stamp);
  return m;
}

Bytes Unreliable(const Bytes& payload) {
  const uint16_t head = uint16_t(4 | payload.size() << 4);
  Bytes d = {uint8_t(head), uint8_t(head >> 8), 0, 0, 0, 0};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

void WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

// A session of up to MaxPlayers users on the local network's rate.
TSessionHostConfig BenchConfig(int MaxPlayers) {
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.Rules.MaxPlayers = MaxPlayers;
  config.ConnectionType = 2;
  config.Port = 4000;
  return config;
}

TClientReqJoin JoinOf(int i) {
  TClientReqJoin join;
  join.ProductGUID = kProduct;
  join.SystemGUID.D1 = uint32_t(i + 1);
  join.UserName = "Sailor " + std::to_string(i);
  return join;
}

// Joins `clients` users, activates them, takes in the introductions, and
// then stops keeping the host's sends.
std::vector<std::unique_ptr<TBenchClient>> JoinUsers(int clients, TTransportClock& clock, TBenchSocket& socket) {
  std::vector<std::unique_ptr<TBenchClient>> users;
  for (int i = 0; i < clients; ++i) {
    users.push_back(std::make_unique<TBenchClient>(0x7F000002 + uint32_t(i), clock, socket));
    users.back()->Send(EncodeMessage(JoinOf(i)), true);
    WaitUntil([&] {
      users.back()->Pump();
      return users.back()->Id >= 0;
    });
  }
  for (auto& u : users) u->Send(State(uint8_t(u->Id), 0.5), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& u : users) u->Pump();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  socket.KeepSends(false);
  socket.TakeLatencies();
  return users;
}

Bytes Reliable(uint32_t seq, const Bytes& payload) {
  const uint16_t head = uint16_t(3 | payload.size() << 4);
  Bytes d = {uint8_t(head), uint8_t(head >> 8), uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

double Percentile(std::vector<uint64_t> lat, double p, const TTransportClock& clock) {
  if (lat.empty()) return 0;
  std::sort(lat.begin(), lat.end());
  return double(lat[size_t(p * double(lat.size() - 1))]) * 1e6 / double(clock.CounterFrequency());
}

void BM_RelayedStates(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const uint32_t strangers = static_cast<uint32_t>(state.range(1));
  TSteadyTransportClock clock;
  TSessionHostConfig config = BenchConfig(16);
  // The figures are the cost of relaying: no budget holds states back.
  config.StateRelayRate = 1e12;
  auto owned = std::make_unique<TBenchSocket>(clock);
  TBenchSocket& socket = *owned;
  TUDPSessionHost host(config, clock, std::move(owned));
  // States are stamped on the session's clock, which starts with the host.
  const double start = clock.GetWallTime();

  std::vector<std::unique_ptr<TBenchClient>> users = JoinUsers(clients, clock, socket);
  const Bytes noise[] = {Unreliable({uint8_t(TMessageType::ClientReqSessionInfo)}), Bytes{0x05},
                         Unreliable(State(0, 1.0)), Bytes{0xFF, 0xFF, 0xFF}};
  uint32_t nextStranger = 0;
  uint64_t relayed = 0;
  const uint64_t perRound = uint64_t(clients) * uint64_t(clients - 1);
  for (auto _ : state) {
    const uint64_t target = socket.Relayed() + perRound;
    if (strangers) {
      for (int k = 0; k < kStrangerDatagramsPerRound; ++k, ++nextStranger) {
        const uint32_t a = nextStranger % strangers;
        socket.Push(MakeSocketAddress(0x0A000000 + a, uint16_t(1024 + a % 60000)), noise[nextStranger % 4]);
      }
    }
    const double stamp = clock.GetWallTime() - start;
    for (auto& u : users) u->Send(State(uint8_t(u->Id), stamp), false);
    WaitUntil([&] { return socket.Relayed() >= target; });
    relayed += perRound;
  }
  const std::vector<uint64_t> lat = socket.TakeLatencies();
  state.counters["relayed/s"] = benchmark::Counter(double(relayed), benchmark::Counter::kIsRate);
  state.counters["p50_us"] = Percentile(lat, 0.50, clock);
  state.counters["p99_us"] = Percentile(lat, 0.99, clock);
  state.counters["hosts"] = double(host.HostCount());
}

BENCHMARK(BM_RelayedStates)
    ->ArgsProduct({{2, 8, 16}, {0, 1000, 10000}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

void BM_StrangerFlood(benchmark::State& state) {
  constexpr int kUsers = 16, kRate = 15, kFloodPerRound = 10000;
  const int kind = static_cast<int>(state.range(0));
  TSteadyTransportClock clock;
  const TSessionHostConfig config = BenchConfig(kUsers);
  auto owned = std::make_unique<TBenchSocket>(clock);
  TBenchSocket& socket = *owned;
  TUDPSessionHost host(config, clock, std::move(owned));
  const double start = clock.GetWallTime();
  std::vector<std::unique_ptr<TBenchClient>> users = JoinUsers(kUsers, clock, socket);
  const sockaddr_in stranger = MakeSocketAddress(0x0B000001, 7777);
  TClientReqJoin foreign = JoinOf(99);
  foreign.ProductGUID.D1 ^= 1;
  const Bytes command = {uint8_t(TMessageType::UserCommand), 0, 1}, join = EncodeMessage(foreign);
  uint32_t seq = 0;
  // One second of rounds at the users' rate, flooded or not: the share of
  // states relayed and their p50.
  const auto phase = [&](bool flood, double& share, double& p50) {
    const uint64_t before = socket.Relayed();
    auto next = std::chrono::steady_clock::now();
    for (int round = 0; round < kRate; ++round) {
      next += std::chrono::microseconds(1000000 / kRate);
      if (flood)
        for (int k = 0; k < kFloodPerRound; ++k) socket.Push(stranger, Reliable(seq++, kind == 0 ? command : join));
      const double stamp = clock.GetWallTime() - start;
      for (auto& u : users) u->Send(State(uint8_t(u->Id), stamp), false);
      std::this_thread::sleep_until(next);
    }
    const uint64_t expected = uint64_t(kRate) * kUsers * (kUsers - 1);
    WaitUntil([&] { return socket.Relayed() - before >= expected; });
    share = double(socket.Relayed() - before) / double(expected);
    p50 = Percentile(socket.TakeLatencies(), 0.50, clock);
  };
  double quietShare = 0, quietP50 = 0, floodShare = 0, floodP50 = 0;
  for (auto _ : state) {
    phase(false, quietShare, quietP50);
    phase(true, floodShare, floodP50);
  }
  state.counters["quiet_share"] = quietShare;
  state.counters["quiet_p50_us"] = quietP50;
  state.counters["flood_share"] = floodShare;
  state.counters["flood_p50_us"] = floodP50;
  state.counters["hosts"] = double(host.HostCount());
}

BENCHMARK(BM_StrangerFlood)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
