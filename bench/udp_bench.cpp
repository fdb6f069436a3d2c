// The UDP transport on loopback (127.0.0.1 only).
//
// BM_StatesIntoOneSocket: 8 or 32 client peers, each on its own socket,
// send a boat state 15 times a second into one receiving socket that keeps
// one peer per sender address, as the session server does; two seconds of
// real time. Reports delivered datagrams per second, the p50 and p99 time
// from send to hand-over by the dispatch, and the receiver's time per
// datagram.
//
// BM_ReliableChatsUnderLoss: 1000 chats sent reliably at once through a
// seeded lossy proxy (10 % or 30 % of datagrams lost, some in bursts,
// duplicated and reordered, 1 to 15 ms of delay) on a manual clock with a
// 1 ms loop round. Reports the session time until the last one was
// acknowledged, the resends, and the data datagrams sent per message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "multiplayer/testing/lossy_udp_proxy.h"
#include "multiplayer/testing/transport_fakes.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_host.h"
#include "multiplayer/udp_peer_table.h"

namespace {

// A boat state's size on the wire: header and a hull record.
constexpr size_t kStateSize = 60;

// The receiving side: one socket, one peer per sender address.
struct TReceiver final : TUDPMessageHandler {
  TTransportClock& Clock;
  TPosixUDPSocket Socket;
  TUDPPeerTable Peers{Clock, &Socket};
  std::vector<uint64_t> Latencies;  // ticks
  uint64_t BusyTicks = 0;

  explicit TReceiver(TTransportClock& clock) : Clock(clock) {
    Socket.Bind(LoopbackAddress(0));
    Socket.SetReceiveBuffer(1 << 20);
  }

  bool HandleMessage(TUDPHost&, const uint8_t* message, uint16_t length) override {
    if (length >= 10) {
      uint64_t sent;
      std::memcpy(&sent, message + 2, sizeof sent);
      Latencies.push_back(Clock.GetCounter() - sent);
    }
    return true;
  }

  void Run(const std::atomic<bool>& stop) {
    uint8_t buffer[kMaxDatagram];
    while (!stop.load(std::memory_order_relaxed)) {
      int err = 0;
      if (Socket.WaitReadable(5, err) <= 0) continue;
      const uint64_t start = Clock.GetCounter();
      for (;;) {
        sockaddr_in from{};
        const ptrdiff_t n = Socket.ReceiveFrom(buffer, sizeof buffer, &from, err);
        if (n < 0) break;
        const uint64_t now = Clock.GetCounter();
        UDPReceiveDispatch(Peers.Get(from), buffer, static_cast<size_t>(n), now, *this);
      }
      Peers.Tick();
      BusyTicks += Clock.GetCounter() - start;
    }
  }
};

struct TSender {
  TPosixUDPSocket Socket;
  std::unique_ptr<TUDPHost> Host;
};

uint64_t Percentile(std::vector<uint64_t> v, double p) {
  if (v.empty()) return 0;
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

void BM_StatesIntoOneSocket(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  constexpr double kRate = 15.0, kSeconds = 2.0;
  for (auto _ : state) {
    TSteadyTransportClock clock;
    TReceiver receiver(clock);
    const sockaddr_in server = receiver.Socket.LocalAddress();
    std::vector<std::unique_ptr<TSender>> senders;
    for (int i = 0; i < clients; ++i) {
      auto s = std::make_unique<TSender>();
      s->Socket.Connect(server);
      s->Host = std::make_unique<TUDPHost>(server, clock, false, &s->Socket);
      senders.push_back(std::move(s));
    }
    std::atomic<bool> stop{false};
    std::thread thread([&] { receiver.Run(stop); });

    // Each client sends on its own schedule, spread over one period.
    uint8_t payload[kStateSize] = {9};
    const auto t0 = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double>(1.0 / kRate);
    const int rounds = static_cast<int>(kRate * kSeconds);
    uint64_t sent = 0;
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < clients; ++i) {
        std::this_thread::sleep_until(t0 + period * (round + double(i) / clients));
        const uint64_t now = clock.GetCounter();
        payload[1] = static_cast<uint8_t>(i);
        std::memcpy(payload + 2, &now, sizeof now);
        senders[static_cast<size_t>(i)]->Host->SendUnreliable(payload, sizeof payload);
        ++sent;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    thread.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const double us = 1e6 / static_cast<double>(clock.CounterFrequency());
    state.counters["datagrams_per_s"] = static_cast<double>(receiver.Latencies.size()) / elapsed;
    state.counters["delivered_pct"] = 100.0 * static_cast<double>(receiver.Latencies.size()) / static_cast<double>(sent);
    state.counters["p50_us"] = static_cast<double>(Percentile(receiver.Latencies, 0.50)) * us;
    state.counters["p99_us"] = static_cast<double>(Percentile(receiver.Latencies, 0.99)) * us;
    state.counters["busy_us_per_datagram"] =
        receiver.Latencies.empty() ? 0 : static_cast<double>(receiver.BusyTicks) * us / static_cast<double>(receiver.Latencies.size());
    state.counters["peers"] = static_cast<double>(receiver.Peers.Count());
  }
}
BENCHMARK(BM_StatesIntoOneSocket)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct TChatEnd final : TUDPMessageHandler {
  TPosixUDPSocket Socket;
  std::unique_ptr<TUDPHost> Host;
  uint64_t Received = 0;

  TChatEnd() { Socket.Bind(LoopbackAddress(0)); }
  void Poll() {
    uint8_t buffer[kMaxDatagram];
    int err = 0;
    for (;;) {
      const ptrdiff_t n = Socket.ReceiveFrom(buffer, sizeof buffer, nullptr, err);
      if (n < 0) break;
      UDPReceiveDispatch(*Host, buffer, static_cast<size_t>(n), Host->Clock().GetCounter(), *this);
    }
  }
  bool HandleMessage(TUDPHost&, const uint8_t*, uint16_t) override {
    ++Received;
    return true;
  }
};

void BM_ReliableChatsUnderLoss(benchmark::State& state) {
  const double loss = static_cast<double>(state.range(0)) / 100.0;
  constexpr int kChats = 1000;
  for (auto _ : state) {
    TManualClock clock;
    TLossyUDPProxy proxy(clock, 42);
    // About a sixth of the losses come in bursts of five.
    proxy.SetProfile({loss * 5 / 6, loss / 30, 5, 0.02, 0.001, 0.015});
    TChatEnd client, server;
    proxy.Connect(client.Socket.LocalAddress(), server.Socket.LocalAddress());
    client.Socket.Connect(proxy.FrontAddress());
    client.Host = std::make_unique<TUDPHost>(proxy.FrontAddress(), clock, false, &client.Socket);
    server.Host = std::make_unique<TUDPHost>(proxy.BackAddress(), clock, true, &server.Socket);

    uint8_t chat[40] = {8, 1, 35, 0};
    for (int i = 0; i < kChats; ++i) {
      client.Host->SendReliable(chat, sizeof chat);
      if (i % 64 == 63) proxy.Pump();
    }
    int ms = 0;
    while (ms < 600000 && (client.Host->OutQueue().Count() > 0 || server.Received < kChats)) {
      clock.Advance(0.001);
      ++ms;
      proxy.Pump();
      client.Poll();
      server.Poll();
      client.Host->Tick();
      server.Host->Tick();
      proxy.Pump();
    }
    state.counters["completion_s"] = ms / 1000.0;
    state.counters["delivered"] = static_cast<double>(server.Received);
    state.counters["resends"] = static_cast<double>(client.Host->ResendCount);
    state.counters["datagrams_per_message"] = static_cast<double>(kChats + client.Host->ResendCount) / kChats;
    state.counters["datagrams_lost"] = static_cast<double>(proxy.Dropped);
  }
}
BENCHMARK(BM_ReliableChatsUnderLoss)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
