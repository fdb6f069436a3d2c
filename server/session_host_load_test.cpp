// The session host under load and faults: a full room at the fastest send
// rate, a flood from unknown addresses, sends that fail for one address
// while the others are still served, and a socket that fails outright.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include "multiplayer/testing/transport_fakes.h"
#include "platform/core/testing/heap_bytes.h"
#include "server/testing/raw_session_client.h"
#include "server/udp_session_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr TGUID kProduct{0x77, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};

TClientReqJoin JoinHead(const std::string& name, uint32_t installation) {
  return TestJoinRequest(kProduct, name, installation);
}

Bytes State(uint8_t id, double time) { return TestBoatState(id, time, 40); }

TEST(SessionHostLoad, SixteenUsersAtFifteenHertzAndTheSeventeenthRefused) {
  TSharedManualClock clock;
  TSessionHostConfig c;
  c.Rules.ProductGUID = kProduct;
  c.Rules.MaxPlayers = 16;
  c.ConnectionType = 2;
  c.BindAddress = 0x7F000001;
  TUDPSessionHost server(c, clock);
  std::vector<std::unique_ptr<TRawSessionClient>> clients;
  for (uint32_t i = 0; i < 17; ++i)
    clients.push_back(std::make_unique<TRawSessionClient>(0x7F000002 + i, server.Port(), clock));
  std::vector<uint8_t> ids;
  for (uint32_t i = 0; i < 16; ++i) {
    clients[i]->Send(EncodeMessage(JoinHead("Sailor " + std::to_string(i), i + 1)));
    auto* ack = clients[i]->WaitFor(TMessageType::ServerAckJoin);
    ASSERT_NE(ack, nullptr) << i;
    ids.push_back((*ack)[1]);
    EXPECT_EQ(ids.back(), i);
  }
  clients[16]->Send(EncodeMessage(JoinHead("Latecomer", 99)));
  auto* nack = clients[16]->WaitFor(TMessageType::ServerNackJoin);
  ASSERT_NE(nack, nullptr);
  EXPECT_EQ((*nack)[1], JoinSessionFull);

  // One second at 15 states per second from everyone.
  constexpr int kRounds = 15;
  for (int round = 0; round < kRounds; ++round) {
    const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(1000000 / 15);
    for (uint32_t i = 0; i < 16; ++i) clients[i]->Send(State(ids[i], 1.0 + round / 15.0), false);
    for (uint32_t i = 0; i < 16; ++i) clients[i]->Pump();
    std::this_thread::sleep_until(next);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (uint32_t i = 0; i < 16; ++i) {
    clients[i]->Pump();
    std::map<uint8_t, int> from;
    for (const Bytes& m : clients[i]->Got)
      if (m[0] == uint8_t(TMessageType::BoatStateFull)) ++from[m[1]];
    EXPECT_EQ(from.count(ids[i]), 0u) << "own states are not sent back";
    // States whose sender was not yet introduced still count: every one of
    // the other fifteen is heard nearly every round.
    for (uint32_t j = 0; j < 16; ++j) {
      if (j == i) continue;
      EXPECT_GE(from[ids[j]], kRounds - 2) << "client " << i << " from " << j;
    }
  }
  EXPECT_EQ(server.GetUserCount(), 16);
}

// A socket fed by the test: datagrams with their source addresses in, every
// send recorded by destination; sends to one address fail on demand. Used
// from the server's thread and the test's.
class TQueueSocket final : public TUDPSocket {
 public:
  void Push(const sockaddr_in& from, Bytes datagram) {
    std::lock_guard g(FMutex);
    FIncoming.emplace_back(from, std::move(datagram));
  }
  size_t Waiting() {
    std::lock_guard g(FMutex);
    return FIncoming.size();
  }
  // The datagrams sent to an address since the last call.
  std::vector<Bytes> TakeSent(const sockaddr_in& to) {
    std::lock_guard g(FMutex);
    std::vector<Bytes> out;
    auto it = FSent.find(Key(to));
    if (it != FSent.end()) out = std::move(it->second), FSent.erase(it);
    return out;
  }
  void FailSendsTo(const sockaddr_in& to, int err) {
    std::lock_guard g(FMutex);
    FFailKey = Key(to);
    FFailErr = err;
  }
  size_t FailedSends() {
    std::lock_guard g(FMutex);
    return FFailed;
  }
  std::atomic<bool> FThrowOnWait{false};
  void DropSentToStrangers(bool drop) {
    std::lock_guard g(FMutex);
    FDropStrangers = drop;
  }

  ptrdiff_t SendTo(const void* data, size_t size, const sockaddr_in* to, int& err) override {
    std::lock_guard g(FMutex);
    if (!to) {
      err = EDESTADDRREQ;
      return -1;
    }
    if (FFailErr && Key(*to) == FFailKey) {
      ++FFailed;
      err = FFailErr;
      return -1;
    }
    // Flood sources never read their answers: keep no record of them.
    if (!FDropStrangers || (ntohl(to->sin_addr.s_addr) >> 24) == 127) {
      const auto* p = static_cast<const uint8_t*>(data);
      FSent[Key(*to)].emplace_back(p, p + size);
    }
    err = 0;
    return static_cast<ptrdiff_t>(size);
  }
  ptrdiff_t ReceiveFrom(void* buffer, size_t capacity, sockaddr_in* from, int& err) override {
    std::lock_guard g(FMutex);
    if (FIncoming.empty()) {
      err = EAGAIN;
      return -1;
    }
    auto [source, d] = std::move(FIncoming.front());
    FIncoming.pop_front();
    const size_t n = std::min(d.size(), capacity);
    std::memcpy(buffer, d.data(), n);
    if (from) *from = source;
    err = 0;
    return static_cast<ptrdiff_t>(n);
  }
  int WaitReadable(int timeoutMs, int& err) override {
    err = 0;
    if (FThrowOnWait.load()) throw std::runtime_error("The socket is gone.");
    if (Waiting()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 1)));
    return Waiting() ? 1 : 0;
  }

 private:
  static uint64_t Key(const sockaddr_in& a) { return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port; }
  std::mutex FMutex;
  std::deque<std::pair<sockaddr_in, Bytes>> FIncoming;
  std::map<uint64_t, std::vector<Bytes>> FSent;
  uint64_t FFailKey = 0;
  int FFailErr = 0;
  size_t FFailed = 0;
  bool FDropStrangers = false;
};

// A client whose transport peer writes into a recording socket; its
// datagrams are handed to the server's queue with its own address.
class TQueuedClient : public TUDPMessageHandler {
 public:
  TQueuedClient(uint32_t address, TQueueSocket& server, TTransportClock& clock, uint16_t port = 5000)
      : Address(MakeSocketAddress(address, port)),
        FServer(server),
        FClock(clock),
        FHost(MakeSocketAddress(0x7F000001, 4000), clock, true, &FOut) {}
  void Send(const Bytes& m, bool reliable = true) {
    if (reliable)
      FHost.SendReliable(m.data(), m.size());
    else
      FHost.SendUnreliable(m.data(), m.size());
    Flush();
  }
  void Flush() {
    for (auto& d : FOut.Sent) FServer.Push(Address, std::move(d.Bytes));
    FOut.Sent.clear();
  }
  // Takes what the server sent here; acknowledgements go back at once.
  void Pump() {
    for (const Bytes& d : FServer.TakeSent(Address)) UDPReceiveDispatch(FHost, d.data(), d.size(), FClock.GetCounter(), *this);
    Flush();
  }
  bool HandleMessage(TUDPHost&, const uint8_t* m, uint16_t n) override {
    Got.emplace_back(m, m + n);
    return true;
  }
  size_t Count(TMessageType type) const {
    size_t k = 0;
    for (auto& m : Got) k += m[0] == uint8_t(type);
    return k;
  }
  bool WaitFor(TMessageType type, size_t n) {
    for (int i = 0; i < 1000; ++i) {
      Pump();
      if (Count(type) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  const sockaddr_in Address;
  std::vector<Bytes> Got;

 private:
  TQueueSocket& FServer;
  TTransportClock& FClock;
  TFakeUDPSocket FOut;
  TUDPHost FHost;
};

struct QueueFixture : ::testing::Test {
  TSharedManualClock clock;
  TQueueSocket* socket = nullptr;
  std::unique_ptr<TUDPSessionHost> server;
  void SetUp() override {
    TSessionHostConfig c;
    c.Rules.ProductGUID = kProduct;
    c.Port = 4000;
    c.MaxStrangers = 256;
    auto s = std::make_unique<TQueueSocket>();
    socket = s.get();
    server = std::make_unique<TUDPSessionHost>(c, clock, std::move(s));
  }
  void Join(TQueuedClient& client, const std::string& name, uint32_t installation) {
    client.Send(EncodeMessage(JoinHead(name, installation)));
    ASSERT_TRUE(client.WaitFor(TMessageType::ServerAckJoin, 1)) << name;
    client.Send(State(client.Got[0][1], 1.0), false);
  }
  bool Drained() {
    for (int i = 0; i < 2000 && socket->Waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return socket->Waiting() == 0;
  }
};

TEST_F(QueueFixture, AFloodFromUnknownAddressesLeavesMemoryFlat) {
  socket->DropSentToStrangers(true);
  TQueuedClient anna(0x7F000002, *socket, clock), bert(0x7F000003, *socket, clock);
  Join(anna, "Anna", 1);
  Join(bert, "Bert", 2);
  // Queries, keep-alives, stray states and junk from 10 000 addresses.
  auto flood = [&](uint32_t base) {
    // An unreliable packet: kind 4 and the payload length in the first 16
    // bits, a 32-bit sequence number, the payload.
    auto unreliable = [](Bytes payload) {
      const uint16_t head = uint16_t(4 | payload.size() << 4);
      Bytes d = {uint8_t(head), uint8_t(head >> 8), 0, 0, 0, 0};
      d.insert(d.end(), payload.begin(), payload.end());
      return d;
    };
    const Bytes kinds[] = {
        unreliable({uint8_t(TMessageType::ClientReqSessionInfo)}),
        {0x05},  // a keep-alive
        unreliable(State(0, 1.0)),  // a boat state from nobody
        {0xFF, 0xFF, 0xFF},         // junk
    };
    for (uint32_t i = 0; i < 10000; ++i) {
      socket->Push(MakeSocketAddress(base + i, uint16_t(1024 + i % 50000)), kinds[i % 4]);
      if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Drained();
  };
  ASSERT_TRUE(flood(0x0A000000));
  const size_t afterFirst = HeapBytes();
  const size_t hostsAfterFirst = server->HostCount();
  ASSERT_TRUE(flood(0x0B000000));
  const size_t afterSecond = HeapBytes();
  EXPECT_LE(server->StrangerCount(), 256u);
  EXPECT_LE(server->HostCount(), 256u + 2);
  EXPECT_EQ(server->HostCount(), hostsAfterFirst);
  // Another 10 000 addresses cost no more than a few pages of noise.
  EXPECT_LT(afterSecond, afterFirst + 128 * 1024) << afterFirst << " -> " << afterSecond;
  // The joined users were served all along.
  const size_t before = bert.Count(TMessageType::BoatStateFull);
  anna.Send(State(0, 2.0), false);
  ASSERT_TRUE(bert.WaitFor(TMessageType::BoatStateFull, before + 1));
  EXPECT_EQ(server->GetUserCount(), 2);
}

TEST_F(QueueFixture, AFailingSendToOneAddressCostsTheOthersNothing) {
  const struct {
    const char* What;
    int Error;
  } cases[] = {{"unreachable, counted as dropped", EHOSTUNREACH}, {"an I/O error, raised by the peer", EIO}};
  uint32_t address = 0x7F000010;
  uint32_t installation = 10;
  for (const auto& c : cases) {
    TQueuedClient anna(address++, *socket, clock), bert(address++, *socket, clock), carl(address++, *socket, clock);
    Join(anna, "Anna" + std::to_string(installation), installation + 1);
    Join(bert, "Bert" + std::to_string(installation), installation + 2);
    Join(carl, "Carl" + std::to_string(installation), installation + 3);
    installation += 10;
    ASSERT_TRUE(Drained());
    bert.Pump();
    socket->FailSendsTo(bert.Address, c.Error);
    const size_t before = carl.Count(TMessageType::BoatStateFull);
    anna.Send(State(anna.Got[0][1], 1.0), false);
    anna.Send(EncodeMessage(TChatMessage{anna.Got[0][1], "to all"}));
    EXPECT_TRUE(carl.WaitFor(TMessageType::BoatStateFull, before + 1)) << c.What;
    EXPECT_TRUE(carl.WaitFor(TMessageType::Chat, 1)) << c.What;
    EXPECT_GT(socket->FailedSends(), 0u) << c.What;
    // The sender is served too, and nobody was dropped.
    anna.Send(EncodeMessage(TServerTimeSync{anna.Got[0][1], 1, 0}), false);
    EXPECT_TRUE(anna.WaitFor(TMessageType::ServerTimeSync, 1)) << c.What;
    EXPECT_EQ(server->GetUserCount(), 3) << c.What;
    socket->FailSendsTo(bert.Address, 0);
    // Leave for the next case.
    for (TQueuedClient* u : {&anna, &bert, &carl}) u->Send(EncodeMessage(TUserLeft{u->Got[0][1], 1, 0}));
    ASSERT_TRUE(Drained());
    for (int i = 0; i < 200 && server->GetUserCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server->GetUserCount(), 0);
  }
}

TEST_F(QueueFixture, AFailureThatEndsTheThreadIsReportedWithItsText) {
  std::atomic<int> reason{-1};
  server->OnThreadDone = [&](auto&, uint16_t r, uint16_t) { reason = r; };
  TQueuedClient anna(0x7F000002, *socket, clock);
  Join(anna, "Anna", 1);
  socket->FThrowOnWait = true;
  for (int i = 0; i < 500 && reason.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(reason.load(), int(TDisconnectReason::ThreadError));
  EXPECT_EQ(server->FailureClass(), "Exception");
  EXPECT_EQ(server->FailureMessage(), "The socket is gone.");
  // The joined user was told on the way out.
  anna.Pump();
  EXPECT_EQ(anna.Count(TMessageType::ServerStopped), 1u);
}

// ---- Hostile peers

// A reliable datagram built by hand: kind 3 and the payload length in the
// first 16 bits, the sequence number, the payload.
Bytes ReliableDatagram(uint32_t seq, const Bytes& payload) {
  const uint16_t head = uint16_t(3 | payload.size() << 4);
  Bytes d = {uint8_t(head), uint8_t(head >> 8), uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24)};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

TEST_F(QueueFixture, StrangersAndUsersHoldLittleAheadOfOrder) {
  socket->DropSentToStrangers(true);
  TQueuedClient anna(0x7F000002, *socket, clock);
  Join(anna, "Anna", 1);
  ASSERT_TRUE(Drained());
  Bytes big(4000, 0x2A);
  big[0] = uint8_t(TMessageType::ClientReqJoin);
  const size_t before = HeapBytes();
  // 64 strangers, each sending a window of 4 KB join requests ahead of the
  // number it should start with: 64 MB held if nothing bounds it.
  for (uint32_t seq = 1; seq <= kHoldWindow; ++seq) {
    for (uint32_t a = 0; a < 64; ++a) socket->Push(MakeSocketAddress(0x0A000000 + a, 7000), ReliableDatagram(seq, big));
    if (seq % 16 == 0) ASSERT_TRUE(Drained());
  }
  ASSERT_TRUE(Drained());
  const size_t afterStrangers = HeapBytes();
  EXPECT_EQ(server->StrangerCount(), 64u);
  EXPECT_LT(afterStrangers, before + 4 * 1024 * 1024) << before << " -> " << afterStrangers;
  // A joined user's window of 4 KB packets ahead of order: 1 MB unbounded.
  for (uint32_t seq = 2; seq < 2 + kHoldWindow; ++seq) socket->Push(anna.Address, ReliableDatagram(seq, big));
  ASSERT_TRUE(Drained());
  const size_t afterUser = HeapBytes();
  EXPECT_LT(afterUser, afterStrangers + kDefaultHoldBytes + 128 * 1024) << afterStrangers << " -> " << afterUser;
  EXPECT_EQ(server->GetUserCount(), 1);
}

TEST_F(QueueFixture, OneMachineTakesAtMostHalfThePlaces) {
  ASSERT_EQ(server->MaxPerAddress(), 8);
  std::vector<std::unique_ptr<TQueuedClient>> twins;
  for (uint16_t i = 0; i < 10; ++i) {
    twins.push_back(std::make_unique<TQueuedClient>(0x7F000009, *socket, clock, uint16_t(6000 + i)));
    twins.back()->Send(EncodeMessage(JoinHead("Twin " + std::to_string(i), 100u + i)));
  }
  for (size_t i = 0; i < twins.size(); ++i) {
    const TMessageType answer = i < 8 ? TMessageType::ServerAckJoin : TMessageType::ServerNackJoin;
    ASSERT_TRUE(twins[i]->WaitFor(answer, 1)) << i;
    if (answer == TMessageType::ServerNackJoin) EXPECT_EQ(twins[i]->Got.back()[1], JoinSessionFull) << i;
  }
  // Another machine still joins.
  TQueuedClient other(0x7F00000A, *socket, clock);
  Join(other, "Other", 200);
  EXPECT_EQ(server->GetUserCount(), 9);
  // Strangers of one address are capped alike: the two refused twins and
  // eight of twenty sources of another machine, each refused as another
  // product's.
  for (uint16_t port = 0; port < 20; ++port) {
    TClientReqJoin foreign = JoinHead("Stranger", 300u + port);
    foreign.ProductGUID.D1 ^= 1;
    socket->Push(MakeSocketAddress(0x0C000001, uint16_t(8000 + port)), ReliableDatagram(0, EncodeMessage(foreign)));
  }
  ASSERT_TRUE(Drained());
  EXPECT_EQ(server->StrangerCount(), 2u + 8u);
}

TEST_F(QueueFixture, AClientDroppedForSilenceIsAdmittedAgainOnItsOldSocket) {
  TQueuedClient anna(0x7F000002, *socket, clock);
  Join(anna, "Anna", 1);
  const uint8_t id = anna.Got[0][1];
  for (int i = 0; i < 3; ++i) anna.Send(EncodeMessage(TChatMessage{id, "still here"}));
  ASSERT_TRUE(Drained());
  clock.Advance(21.0);
  for (int i = 0; i < 1000 && server->GetUserCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(server->GetUserCount(), 0);
  socket->TakeSent(anna.Address);
  // Its numbering goes on at 4; the server's new peer takes it up there.
  anna.Send(EncodeMessage(JoinHead("Anna", 1)));
  bool acknowledged = false;
  for (int i = 0; i < 1000 && !acknowledged; ++i) {
    for (const Bytes& d : socket->TakeSent(anna.Address))
      acknowledged |= d.size() > 6 && (d[0] & 0x0F) == 3 && d[6] == uint8_t(TMessageType::ServerAckJoin);
    if (!acknowledged) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(server->GetUserCount(), 1);
}

TEST_F(QueueFixture, EachUsersRelaysAreHeldToABudget) {
  TQueuedClient anna(0x7F000002, *socket, clock), bert(0x7F000003, *socket, clock);
  Join(anna, "Anna", 1);
  Join(bert, "Bert", 2);
  const uint8_t id = anna.Got[0][1];
  ASSERT_TRUE(Drained());
  bert.Pump();
  const size_t states = bert.Count(TMessageType::BoatStateFull);
  // 100 states and 10 chat lines at once: the clock stands still.
  for (int i = 0; i < 100; ++i) anna.Send(State(id, 1.0 + 0.01 * i), false);
  for (int i = 0; i < 10; ++i) anna.Send(EncodeMessage(TChatMessage{id, "line " + std::to_string(i)}));
  ASSERT_TRUE(Drained());
  ASSERT_TRUE(bert.WaitFor(TMessageType::Chat, 4));
  bert.Pump();
  // Half a second of twice 15 Hz at once, less the state that made Anna
  // active; 4 lines.
  const size_t relayed = bert.Count(TMessageType::BoatStateFull) - states;
  EXPECT_GE(relayed, 10u);
  EXPECT_LE(relayed, 15u);
  EXPECT_EQ(bert.Count(TMessageType::Chat), 4u);
  EXPECT_GE(server->RelaysDropped(), 100 - relayed + 6);
  // A second later there is room again.
  clock.Advance(1.0);
  anna.Send(State(id, 2.5), false);
  anna.Send(EncodeMessage(TChatMessage{id, "later"}));
  EXPECT_TRUE(bert.WaitFor(TMessageType::BoatStateFull, states + relayed + 1));
  EXPECT_TRUE(bert.WaitFor(TMessageType::Chat, 5));
}

}  // namespace
