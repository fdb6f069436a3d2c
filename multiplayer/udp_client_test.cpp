// The session client against a server double on loopback, built from the
// transport: join and refusals, clock sync, environment and buoys, boat
// states and chat both ways, the ends of a session, lossy links, hostile
// datagrams; and the session search.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "foundation/number_packing.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/session_finder.h"
#include "multiplayer/testing/jump_clock.h"
#include "multiplayer/testing/lossy_udp_proxy.h"
#include "multiplayer/testing/transport_fakes.h"
#include "multiplayer/udp_errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One end notification as the window received it. The values are copied, so a test can still
// compare them after the client that reported them has shut down.
struct TEnded {
  uint64_t Id;
  uint16_t Reason, Detail;
};

// Stands in for the application's window. The client's receive thread posts into it while the test
// thread polls it, so both methods take the mutex and the post does nothing but append.
class TFakeWindow final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t id, uint16_t reason, uint16_t detail) override {
    std::lock_guard<std::mutex> g(FMutex);
    FEnded.push_back({id, reason, detail});
  }
  // Returns a copy made under the mutex. A reference would let the receive thread grow the vector
  // while the caller reads it.
  std::vector<TEnded> Ended() {
    std::lock_guard<std::mutex> g(FMutex);
    return FEnded;
  }

 private:
  std::mutex FMutex;
  std::vector<TEnded> FEnded;
};

class TFunctionPump final : public IEventPump {
 public:
  // Runs inside Connect's waiting rounds. Connect blocks the test thread, so during a join this is
  // the only place where the server double can read the request and answer it. An empty function
  // does nothing.
  std::function<void()> Body;
  void ProcessPendingEvents() override {
    if (Body) Body();
  }
};

const TGUID kProduct = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
const TGUID kSystem = {0x44, 0x55, 0x66, {8, 7, 6, 5, 4, 3, 2, 1}};
const TGUID kBoatA = {0xA, 1, 1, {1}};
const TGUID kBoatB = {0xB, 2, 2, {2}};

template <class TRecord>
Bytes Encode(const TRecord& m) {
  // Written into the largest payload the transport takes, then cut to the writer's length, so the
  // result holds exactly the bytes of the record.
  Bytes b(kMaxPayload);
  TWireWriter w(b.data(), b.size());
  m.Write(w);
  b.resize(w.Length());
  return b;
}

// The server's side: one peer, the client, learnt from its first datagram.
class TServerDouble final : public TUDPMessageHandler {
 public:
  // Port 0 lets the system pick a free port, which Port() reads back. Servers of successive
  // sessions therefore need no agreed number.
  explicit TServerDouble(TTransportClock& clock) : FClock(clock) { Socket.Bind(LoopbackAddress(0)); }

  uint16_t Port() const { return AddressPort(Socket.LocalAddress()); }

  // What the server answers to a join: 0 accepts, anything else refuses.
  int Refusal = 0;
  // When false, the request is still recorded in Messages but gets no reply, which leaves Connect
  // waiting.
  bool Answer = true;
  double ServerSimTime = 100.0;
  uint8_t ConnectionType = 2;
  Bytes Environment = {1, 2, 3, 4, 5};
  // The last kind, 7, is one the client has to filter out before it raises OnBuoy.
  std::vector<uint8_t> BuoyTypes = {0, 1, 2, 3, 7};
  bool AnswerTimeSync = true;
  // Kept apart from ServerSimTime, so a test can give the sync answer a value the join could not
  // have produced.
  double TimeSyncAnswer = 100.0;
  std::vector<Bytes> Messages;
  // Null until the first datagram arrives, so SendReliable may be called only after the client has
  // been heard.
  std::unique_ptr<TUDPHost> Host;
  TPosixUDPSocket Socket;

  // The double has no thread of its own: it reads and answers only while a test calls this. It
  // drains the socket until a receive reports nothing more, handing each datagram to the
  // transport, which calls HandleMessage for the messages in it, and then ticks the transport
  // once.
  void Pump() {
    uint8_t buffer[kMaxDatagram];
    for (;;) {
      sockaddr_in from{};
      int err = 0;
      const ptrdiff_t n = Socket.ReceiveFrom(buffer, sizeof buffer, &from, err);
      if (n < 0) break;
      // The peer's address is fixed by the first datagram. A client that connects again comes from
      // a new socket, so a test that wants a second session answered makes a new double.
      if (!Host) Host = std::make_unique<TUDPHost>(from, FClock, true, &Socket);
      UDPReceiveDispatch(*Host, buffer, static_cast<size_t>(n), FClock.GetCounter(), *this);
    }
    if (Host) Host->Tick();
  }

  void SendReliable(const Bytes& b) { Host->SendReliable(b.data(), b.size()); }

  size_t Count(TMessageType t) const {
    size_t n = 0;
    for (const Bytes& m : Messages) n += m[0] == static_cast<uint8_t>(t);
    return n;
  }
  // Searches from the newest message back and returns null if there is none of that type. The
  // pointer goes into Messages, so it holds only until the next Pump records another message.
  const Bytes* Last(TMessageType t) const {
    for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
      if ((*it)[0] == static_cast<uint8_t>(t)) return &*it;
    return nullptr;
  }

  // Called by the dispatch inside Pump. The message is recorded before it is answered, so Count
  // and Last also see requests that are deliberately left unanswered. AnswerJoin receives a
  // reference into Messages and so must not add to that vector.
  bool HandleMessage(TUDPHost&, const uint8_t* m, uint16_t length) override {
    Messages.emplace_back(m, m + length);
    if (m[0] == static_cast<uint8_t>(TMessageType::ClientReqJoin) && Answer) AnswerJoin(Messages.back());
    if (m[0] == static_cast<uint8_t>(TMessageType::ServerTimeSync) && AnswerTimeSync) {
      TWireReader r(m, length);
      TServerTimeSync s = TServerTimeSync::Read(r);
      // Only the server time is replaced. The other fields go back as they came, including the
      // stamp of the request.
      s.ServerSimTime = TimeSyncAnswer;
      const Bytes b = Encode(s);
      Host->SendUnreliable(b.data(), b.size());
    }
    return true;
  }

 private:
  void AnswerJoin(const Bytes& request) {
    if (Refusal != 0) {
      // A Refusal of 0 means accept here, so -1 is the way to ask for a refusal whose code on the
      // wire is 0.
      SendReliable(Encode(TServerNackJoin{static_cast<uint16_t>(Refusal == -1 ? 0 : Refusal)}));
      return;
    }
    TWireReader r(request.data(), request.size());
    const TClientReqJoin join = TClientReqJoin::Read(r);
    TServerAckJoin ack;
    ack.UserId = 3;
    ack.Stamp = join.Stamp;
    ack.DateTime = 46000.25;
    ack.ClockSimTime = 50.0;
    ack.ServerSimTime = ServerSimTime;
    ack.ConnectionType = ConnectionType;
    // The name goes back as it was read from the request, so the client ends up with the shortened
    // form that crossed the wire.
    ack.UserName = join.UserName;
    ack.BoatGUID = kBoatA;
    ack.StartX = 10;
    ack.StartY = 20;
    ack.StartHeading = 1.5f;
    ack.BoatName = "Own";
    ack.MatchAllowed = 1;
    ack.EnvironmentBlock = Environment;
    SendReliable(Encode(ack));
    // Sent after the acknowledgement on the same ordered stream, so the client already has its
    // local user when the buoys arrive.
    for (uint8_t type : BuoyTypes) SendReliable(Encode(TBuoyInfo{3, 1.0f, 2.0f, type}));
  }

  TTransportClock& FClock;
};

// A boat whose state is one 32-bit number after the header.
class TCounterBoat final : public IBoatNetState {
 public:
  uint32_t Value = 0;
  std::vector<double> Stamps;
  void WriteNetState(TWireWriter& w, uint32_t&, const TSimInfo&) override { w.U32(Value); }
  // Value shows the newest state applied, while Stamps keeps one entry per call. A state that was
  // wrongly applied and then overwritten would still show up there.
  void ReadNetState(TWireReader& r, const TNetStateStamp& s) override {
    Value = r.U32();
    Stamps.push_back(s.TimeStamp);
  }
};

class ClientTest : public ::testing::Test {
 protected:
  // One clock feeds both the transport and, through Source, the simulation, so a single Jump moves
  // the two together as the client requires. The declaration order matters: members are destroyed
  // in reverse, so the client goes first, while the clocks, window and pump it refers to still
  // exist.
  TJumpClock Clock;
  TJumpClockSource Source{Clock};
  TSimClock Sim{Source};
  TFakeWindow Window;
  TFunctionPump Pump;
  std::unique_ptr<TServerDouble> Server = std::make_unique<TServerDouble>(Clock);
  std::unique_ptr<TClient> Client = std::make_unique<TClient>(&Window, &Pump, kProduct, kSystem, Sim, Clock);
  TSimInfo Info;

  void SetUp() override {
    // A value the join does not produce, so the later check for 1/15 s cannot pass on what an
    // earlier test left behind.
    SetSendPeriod(0.2f);
    // Tests may destroy the server or replace it, so it is looked up on each call.
    Pump.Body = [this] {
      if (Server) Server->Pump();
    };
  }

  // Blocks in the client's join for at most 3 s while Pump.Body serves the other end, and returns
  // the join result. Port 0 stands for the current server's port. The default table holds the own
  // boat, kBoatA, at positions 1 and 2, and the user name is longer than the 15 characters that
  // are kept.
  int Join(const std::vector<TBoatTableEntry>& boats = {{kBoatB, 1}, {kBoatA, 7}, {kBoatA, 8}},
           uint16_t port = 0) {
    return Client->SetupSession("127.0.0.1", port ? port : Server->Port(), TGUID{}, 0, boats, 0.5f, 1.0, 2.0,
                                "Boaty", kBoatA, 3.0f, "a user name longer than fifteen");
  }

  // Runs the server and the client's frames until `done` or 5 s pass.
  bool RunUntil(const std::function<bool()>& done) {
    // Measured in real time and not with Clock, because a test that jumps Clock forward would
    // otherwise use up the limit at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (Server) Server->Pump();
      Info.WallTime = Clock.GetWallTime();
      Info.Time = Sim.GetSimTime();
      // Events are raised inside this call, on the test thread. That is why the predicates can
      // read variables filled by event handlers without taking a lock.
      Client->ProcessLocked(Info);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Moves the clock on by `seconds` as a live session passes them: in steps
  // shorter than the server's silence time-out, each closed by a line the
  // server sends and the client takes in. One jump over the time-out would
  // read as a silent server whenever the client's thread looked at the clock
  // before the server's next datagram reached it.
  void LiveThrough(double seconds) {
    std::atomic<int> heard{0};
    {
      // The receive thread checks whether a chat handler is set, so it is changed under the
      // client's lock. The handler put here replaces whatever the test had installed.
      TLockGuard g(Client->Lock());
      Client->OnChat = [&](TUDPClient&, uint8_t, const std::string&) { ++heard; };
    }
    for (double passed = 0; passed < seconds;) {
      // Half the time-out is 7.5 s. For 21.5 s the steps are 7.5, 7.5 and 6.5, each well under the
      // 15 s of silence that end a session.
      const double step = std::min(kServerSilenceTimeout / 2, seconds - passed);
      Clock.Jump(step);
      passed += step;
      const int want = heard + 1;
      Server->SendReliable(Encode(TChatMessage{kServerUserId, "still here"}));
      // A fatal assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
      // to stop the test as well.
      ASSERT_TRUE(RunUntil([&] { return heard >= want; }));
    }
    TLockGuard g(Client->Lock());
    // The handler refers to the local counter, so it has to go before this function returns.
    Client->OnChat = nullptr;
  }

  // Looks only at the newest notification. The id has to match as well, because the window knows a
  // client by that number alone.
  bool Ended(uint16_t reason) {
    return RunUntil([&] {
      const auto e = Window.Ended();
      return !e.empty() && e.back().Reason == reason && e.back().Id == Client->Id();
    });
  }
};

TEST_F(ClientTest, JoinSetsTheClockCopiesTheEnvironmentAndQueuesValidBuoys) {
  std::vector<uint8_t> buoys;
  int localJoined = 0;
  // Set before the join, because the buoys follow directly on the acknowledgement and may be
  // waiting by the first frame.
  Client->OnBuoy = [&](TClient&, const TBuoyInfo& b) { buoys.push_back(b.BuoyType); };
  Client->OnLocalJoined = [&](TUDPClient&, TUDPClientUser&) { ++localJoined; };
  ASSERT_EQ(Join(), 0);
  ASSERT_TRUE(RunUntil([&] { return buoys.size() >= 4; }));
  EXPECT_EQ(buoys, (std::vector<uint8_t>{0, 1, 2, 3}));  // kind 7 is no buoy
  EXPECT_EQ(localJoined, 1);
  TLockGuard g(Client->Lock());
  auto* local = static_cast<TClientUser*>(Client->LocalUser());
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Id, 3);
  EXPECT_EQ(local->Name, "a user name lon");
  EXPECT_EQ(local->EnvironmentBlock, Server->Environment);
  EXPECT_EQ(local->BoatName, "Own");
  EXPECT_EQ(local->MatchAllowed, 1);
  // The acknowledgement carries 50 s as ClockSimTime and 100 s as ServerSimTime; the clock must
  // follow the second. The tolerance covers the round trip and the real time spent since.
  EXPECT_NEAR(Sim.GetSimTime(), 100.0, 1.0);
  EXPECT_FLOAT_EQ(SendPeriod(), 1.0f / 15.0f);
  // The join request: duplicates of the own boat give the lowest index.
  const Bytes* req = Server->Last(TMessageType::ClientReqJoin);
  ASSERT_NE(req, nullptr);
  TWireReader r(req->data(), req->size());
  const TClientReqJoin join = TClientReqJoin::Read(r);
  EXPECT_EQ(join.OwnBoatIndex, 1);
  EXPECT_EQ(join.Boats.size(), 3u);
  EXPECT_EQ(join.UserName, "a user name lon");
  EXPECT_EQ(join.ProductGUID, kProduct);
  EXPECT_EQ(join.SystemGUID, kSystem);
}

TEST_F(ClientTest, OwnBoatNotInstalledIsSentAs255AndTooManyBoatsAreRefused) {
  // The table lists only kBoatB while the own boat is kBoatA, so the search finds no index and the
  // request carries kNoOwnBoat.
  ASSERT_EQ(Join({{kBoatB, 1}}), 0);
  TWireReader r(Server->Last(TMessageType::ClientReqJoin)->data(), Server->Last(TMessageType::ClientReqJoin)->size());
  EXPECT_EQ(TClientReqJoin::Read(r).OwnBoatIndex, kNoOwnBoat);
  Client->Quit();
  std::vector<TBoatTableEntry> many(193);
  // A table that is too long raises an exception instead of giving a join result, so it cannot be
  // taken for an answer of the server.
  EXPECT_THROW(Join(many), EUDPError);
}

TEST_F(ClientTest, RefusalsGiveTheirCodeAndNeverPoseAsSuccessCancelOrNoAnswer) {
  // Codes 0, 1 and 2 would read as joined, cancelled and no answer if Connect returned them
  // unchanged, so they come back as kJoinRefusedNoReason. From 3 on, the codes tried here pass
  // through.
  const struct {
    int Sent;
    int Expected;
  } cases[] = {{-1, kJoinRefusedNoReason}, {1, kJoinRefusedNoReason}, {2, kJoinRefusedNoReason},
               {3, 3},  {5, 5}, {9, 9}, {12, 12}};
  for (const auto& c : cases) {
    Server = std::make_unique<TServerDouble>(Clock);
    Server->Refusal = c.Sent;
    EXPECT_EQ(Join(), c.Expected) << c.Sent;
    TLockGuard g(Client->Lock());
    EXPECT_FALSE(Client->Connected());
    EXPECT_EQ(Client->LocalUser(), nullptr);
  }
}

TEST_F(ClientTest, NoAnswerCancelAndUnknownHost) {
  Server->Answer = false;
  EXPECT_EQ(Client->Connect("127.0.0.1", Server->Port(), 0.3f, "me"), 2);
  Pump.Body = [this] {
    Server->Pump();
    // Cancel is called from within Connect's own wait, so Connect sees the flag in one of its next
    // rounds and returns 1 long before the 3 s are over.
    Client->Cancel();
  };
  EXPECT_EQ(Client->Connect("127.0.0.1", Server->Port(), 3.0f, "me"), 1);
  try {
    // The top-level domain "invalid" is reserved and does not resolve, so this fails at the name
    // lookup, before any exchange with a server.
    Client->Connect("no-such-host.invalid", 1, 0.1f, "me");
    FAIL();
  } catch (const EUDPError& e) {
    EXPECT_EQ(e.Message(), "Server host name not found.");
  }
  EXPECT_FALSE(Client->Connected());
}

TEST_F(ClientTest, AcknowledgementWithNonFiniteTimesIsRefused) {
  // The server does accept, but a time that is not a number would spoil the simulation clock, so
  // the client has to turn the acknowledgement itself into a refusal.
  Server->ServerSimTime = std::nan("");
  EXPECT_EQ(Join(), kJoinAnswerInvalid);
}

TEST_F(ClientTest, DestroyingTheClientWhileConnectWaitsIsNoticed) {
  Server->Answer = false;
  // The pump destroys the client while its Connect is still on the stack, and the reset empties
  // the smart pointer too. Connect must notice after the pump returns and give 1 without touching
  // its members again.
  TClient* raw = Client.get();
  Pump.Body = [this] { Client.reset(); };
  EXPECT_EQ(raw->Connect("127.0.0.1", Server->Port(), 3.0f, "me"), 1);
  EXPECT_EQ(Client, nullptr);
}

TEST_F(ClientTest, ADatagramIsTakenAtOnceWhileTheClientIdles) {
  ASSERT_EQ(Join(), 0);
  // Waits until the join's reliable messages have been acknowledged. Otherwise the queue count
  // below would time those and not the chat message.
  ASSERT_TRUE(RunUntil([&] { return Server->Host && Server->Host->OutQueue().Count() == 0; }));
  // The receive thread acknowledges a reliable message as it takes it, so
  // the time to the acknowledgement is how long the message waited there.
  // Sent at random moments of the client's idle rounds; a round that
  // looked and then slept for 5 ms made the median wait 2.5 ms.
  std::mt19937 random(7);
  const Bytes chat = Encode(TChatMessage{3, "ping"});
  std::vector<double> waits;
  for (int i = 0; i < 41; ++i) {
    // The random pause spreads the sends over the client's waiting rounds, so the samples do not
    // all fall at the same favourable moment.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random)));
    Server->Pump();
    const auto start = std::chrono::steady_clock::now();
    Server->SendReliable(chat);
    while (Server->Host->OutQueue().Count() > 0 && std::chrono::steady_clock::now() < start + std::chrono::seconds(2)) {
      int err = 0;
      // Wakes as soon as the acknowledgement arrives, so the test's own polling adds little to the
      // measured time.
      Server->Socket.WaitReadable(1, err);
      Server->Pump();
    }
    waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(waits.begin(), waits.end());
  // Of 41 sorted samples, index 20 is the middle one. A few rounds delayed by the scheduler
  // therefore cannot fail the test, as they could with a mean or a maximum.
  EXPECT_LT(waits[waits.size() / 2], 1.5) << "median wait in ms";
}

TEST_F(ClientTest, ChatBoatStatesAndUsersBothWays) {
  std::vector<std::pair<uint8_t, std::string>> chat;
  std::vector<uint8_t> joined, left;
  Client->OnChat = [&](TUDPClient&, uint8_t id, const std::string& t) { chat.emplace_back(id, t); };
  Client->OnUserJoined = [&](TUDPClient&, TUDPClientUser& u) { joined.push_back(u.Id); };
  Client->OnUserLeft = [&](TUDPClient&, TUDPClientUser& u) { left.push_back(u.Id); };
  ASSERT_EQ(Join(), 0);
  TCounterBoat own, remote;
  own.Value = 77;
  {
    // The receive thread adds and removes users, so a user is looked up and changed under the
    // lock. The boats stay owned by the test; the client only keeps the pointers.
    TLockGuard g(Client->Lock());
    Client->LocalUser()->Boat = &own;
  }
  TUserInfo info;
  info.UserId = 9;
  info.UserName = "Other";
  Server->SendReliable(Encode(info));
  // User 9 exists only once its record has been handled. Without this wait FindUser could return
  // null below.
  ASSERT_TRUE(RunUntil([&] { return !joined.empty(); }));
  {
    TLockGuard g(Client->Lock());
    Client->FindUser(9)->Boat = &remote;
  }
  EXPECT_EQ(Client->GetUserName(9), "Other");
  // A remote state, then an older one that must not win.
  for (const auto& [t, v] : std::vector<std::pair<double, uint32_t>>{{5.0, 41}, {4.0, 40}}) {
    Bytes b(kBoatStateHeaderSize + 4);
    TWireWriter w(b.data(), b.size());
    // Type 9 (a full state), user 9, the stamp, no flags. The state stamped 5.0 arrives first, so
    // the one stamped 4.0 is older than what is kept and must be dropped although it arrives
    // later.
    TBoatStateHeader{9, 9, t, 0}.Write(w);
    w.U32(v);
    Server->SendReliable(b);
  }
  Server->SendReliable(Encode(TChatMessage{9, "hello"}));
  ASSERT_TRUE(RunUntil([&] { return remote.Value == 41 && !chat.empty(); }));
  Client->SendChat("ahoy");
  // The double does not relay chat, so the second entry is the client's own line, which it reports
  // locally under its own id, 3.
  ASSERT_TRUE(RunUntil([&] { return Server->Count(TMessageType::Chat) == 1 && chat.size() == 2; }));
  EXPECT_EQ(chat[0], std::make_pair(uint8_t{9}, std::string("hello")));
  EXPECT_EQ(chat[1], std::make_pair(uint8_t{3}, std::string("ahoy")));
  // Own states go out alternating full and hull, carrying the boat's record.
  ASSERT_TRUE(RunUntil([&] {
    return Server->Count(TMessageType::BoatStateFull) >= 2 && Server->Count(TMessageType::BoatStateHull) >= 2;
  }));
  const Bytes* full = Server->Last(TMessageType::BoatStateFull);
  ASSERT_EQ(full->size(), kBoatStateHeaderSize + 4);
  EXPECT_EQ((*full)[1], 3);
  // The boat's number starts right after the header with its low byte first, so 77 shows up in the
  // first byte.
  EXPECT_EQ((*full)[kBoatStateHeaderSize], 77);
  Server->SendReliable(Encode(TUserLeft{9, 1, 0}));
  ASSERT_TRUE(RunUntil([&] { return !left.empty(); }));
  EXPECT_EQ(left, (std::vector<uint8_t>{9}));
  EXPECT_EQ(Client->GetUserName(9), "");
  // A single stamp proves that the older state was not applied even for a moment, which the final
  // Value alone would not show.
  EXPECT_EQ(remote.Stamps, (std::vector<double>{5.0}));
}

TEST_F(ClientTest, RepeatedUserInfoWhileTheMainThreadIsBusyKeepsNothingBehind) {
  std::vector<std::string> joined;
  int left = 0;
  Client->OnUserJoined = [&](TUDPClient&, TUDPClientUser& u) { joined.push_back(u.Name); };
  Client->OnUserLeft = [&](TUDPClient&, TUDPClientUser&) { ++left; };
  ASSERT_EQ(Join(), 0);
  ASSERT_TRUE(RunUntil([&] { return Client->LocalUser() != nullptr; }));
  // The records arrive while no frame runs: each replaces the one before,
  // whose join the window never saw.
  constexpr int kRecords = 300;
  // 300 records are more than the 256 places for users who left. A client that queued each
  // replaced record there would run over the limit or report departures of users whose arrival was
  // not announced.
  for (int i = 0; i < kRecords; ++i) {
    TUserInfo info;
    info.UserId = 9;
    info.UserName = "Other" + std::to_string(i);
    Server->SendReliable(Encode(info));
  }
  const std::string last = "Other" + std::to_string(kRecords - 1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Only the server is pumped here, not the client's frames, so the receive thread has to replace
  // the records while no event can be raised.
  while (Client->GetUserName(9) != last && std::chrono::steady_clock::now() < end) {
    Server->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Client->GetUserName(9), last);
  ASSERT_TRUE(RunUntil([&] { return !joined.empty(); }));
  // One event, with the last name: the 299 replaced records leave no trace for the application.
  EXPECT_EQ(joined, std::vector<std::string>{last});
  EXPECT_EQ(left, 0);
  // An announced user who leaves is still reported.
  Server->SendReliable(Encode(TUserLeft{9, 1, 0}));
  ASSERT_TRUE(RunUntil([&] { return left == 1; }));
}

TEST_F(ClientTest, SimulationMessagesReachTheirEvents) {
  int commands = 0, sessionMessages = 0, userMessages = 0;
  Client->OnCommand = [&](TClient&, IBoatNetState&, uint8_t) { ++commands; };
  Client->OnSessionMessage = [&](TClient&, const uint8_t*, uint16_t) { ++sessionMessages; };
  Client->OnUserMessage = [&](TClient&, TClientUser& u, const uint8_t*, uint16_t) { userMessages += u.Id == 9; };
  ASSERT_EQ(Join(), 0);
  TUserInfo info;
  info.UserId = 9;
  Server->SendReliable(Encode(info));
  Server->SendReliable(Encode(TUserByteMessage{38, 9, 1}));  // no boat yet: dropped
  Server->SendReliable(Encode(TRaceMessage{65, 9, 1, 12.5}));
  Server->SendReliable(Encode(TMatchAnnouncement{82, 255, 10.0f}));
  Server->SendReliable(Bytes{84, 0, 0});  // too short for its layout
  ASSERT_TRUE(RunUntil([&] { return sessionMessages == 1 && userMessages == 1; }));
  // The stream is ordered, so the command for the user without a boat was handled before the two
  // messages awaited above. Zero here means dropped, not merely late.
  EXPECT_EQ(commands, 0);
  TCounterBoat boat;
  {
    TLockGuard g(Client->Lock());
    Client->FindUser(9)->Boat = &boat;
  }
  Server->SendReliable(Encode(TUserByteMessage{38, 9, 1}));
  ASSERT_TRUE(RunUntil([&] { return commands == 1; }));
  Client->SendCommand(5);
  Client->SendFinished(2, 30.5f);
  // The finish message is sent after the command, so once it has arrived the command can be looked
  // up in Messages.
  ASSERT_TRUE(RunUntil([&] { return Server->Count(TMessageType::RaceFinished) == 1; }));
  EXPECT_EQ(*Server->Last(TMessageType::UserCommand), (Bytes{38, 3, 5}));
}

TEST_F(ClientTest, SessionEndsAreReportedWithTheirReason) {
  ASSERT_EQ(Join(), 0);
  // A message of nothing but its type byte, 6, ends the session with reason 4.
  Server->SendReliable(Bytes{6});
  ASSERT_TRUE(Ended(4));
  Client->Shutdown();

  // A client connects again after a shutdown, from a new socket.
  Server = std::make_unique<TServerDouble>(Clock);
  ASSERT_EQ(Join(), 0);
  // User 3 is the client itself. A departure under its own id ends the session, and the reason and
  // detail from the message are passed on to the window.
  Server->SendReliable(Encode(TUserLeft{3, 7, 42}));
  ASSERT_TRUE(Ended(7));
  EXPECT_EQ(Window.Ended().back().Detail, 42);
  Client->Shutdown();

  Server = std::make_unique<TServerDouble>(Clock);
  ASSERT_EQ(Join(), 0);
  Client->Quit();
  ASSERT_TRUE(RunUntil([&] { return Server->Count(TMessageType::UserLeft) == 1; }));
  EXPECT_EQ(Window.Ended().back().Reason, 1);
  // The bytes are type, user id, then the reason with its low byte first, so the server too learns
  // that the user chose to leave.
  EXPECT_EQ((*Server->Last(TMessageType::UserLeft))[2], 1);
}

TEST_F(ClientTest, QuitFromAnEventHandlerEndsTheSessionWithoutWaitingForItself) {
  ASSERT_EQ(Join(), 0);
  // Events run with the client's lock held. Waiting here for the receive thread, which needs that
  // lock, could block both for good, so Quit only asks the thread to end; the Shutdown after the
  // notification completes the work.
  Client->OnChat = [](TUDPClient& c, uint8_t, const std::string&) { c.Quit(); };
  Server->SendReliable(Encode(TChatMessage{9, "/quit"}));
  ASSERT_TRUE(Ended(1));
  Client->Shutdown();
  EXPECT_FALSE(Client->Connected());
}

TEST_F(ClientTest, SilenceAndAVanishedServerEndTheSession) {
  ASSERT_EQ(Join(), 0);
  Server.reset();  // gone without a word: sends to it are refused
  Client->SendChat("anyone?");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // One jump of 16 s over the 15 s limit makes the silence at once; this is the jump that
  // LiveThrough avoids.
  Clock.Jump(kServerSilenceTimeout + 1);
  ASSERT_TRUE(Ended(5));
  TLockGuard g(Client->Lock());
  // Refused sends must not count as a socket failure. The session ends through the silence check,
  // with reason 5 and no error text.
  EXPECT_TRUE(Client->ErrorMessage().empty());
}

TEST_F(ClientTest, ClockAlreadyAnHourOnSendsOneSyncPerPeriodAfterTheJoin) {
  // The sync schedule has to start at the join. If it counted from zero, an hour at one request
  // per 21 s would leave about 171 overdue.
  Clock.Jump(3600);
  ASSERT_EQ(Join(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    TLockGuard g(Client->Lock());
    EXPECT_EQ(Client->TimeSyncRequests(), 0u);
  }
  // Without a sync the clock would stand near 121.5 s after the wait below, so a reading near 500
  // can only come from this answer.
  Server->TimeSyncAnswer = 500.0;
  ASSERT_NO_FATAL_FAILURE(LiveThrough(kTimeSyncPeriod + 0.5));
  ASSERT_TRUE(RunUntil([&] { return Server->Count(TMessageType::ServerTimeSync) == 1; }));
  // The answer moves the clock to the server's time plus half the round trip.
  ASSERT_TRUE(RunUntil([&] { return std::fabs(Sim.GetSimTime() - 500.0) < 0.5; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TLockGuard g(Client->Lock());
  EXPECT_EQ(Client->TimeSyncRequests(), 1u);
}

TEST_F(ClientTest, NonFiniteTimeSyncAnswerIsIgnored) {
  ASSERT_EQ(Join(), 0);
  Server->TimeSyncAnswer = std::numeric_limits<double>::infinity();
  ASSERT_NO_FATAL_FAILURE(LiveThrough(kTimeSyncPeriod + 0.5));
  ASSERT_TRUE(RunUntil([&] { return Server->Count(TMessageType::ServerTimeSync) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(std::isfinite(Sim.GetSimTime()));
  // The clock must simply run on from the join's 100 s to about 121.5 s; the bound is wide because
  // only a jump matters.
  EXPECT_LT(Sim.GetSimTime(), 1000.0);
}

TEST_F(ClientTest, HostileAndTruncatedServerMessagesAreDroppedAtEveryLength) {
  ASSERT_EQ(Join(), 0);
  TUserInfo info;
  info.UserId = 9;
  TServerAckJoin ack;
  ack.UserId = 9;
  std::vector<Bytes> samples = {Encode(info),          Encode(ack),  Encode(TChatMessage{9, "text"}),
                                Encode(TUserLeft{9, 0, 0}), Encode(TServerTimeSync{3, 1, 2}),
                                Encode(TBuoyInfo{3, 1, 2, 1}), Bytes(kBoatStateHeaderSize, 9)};
  size_t sent = 0;
  // Cuts each sample to every length from one byte to one short of complete, so each field
  // boundary is tried as the end of a message.
  for (const Bytes& s : samples)
    for (size_t n = 1; n < s.size(); ++n) {
      Server->SendReliable(Bytes(s.begin(), s.begin() + static_cast<ptrdiff_t>(n)));
      ++sent;
    }
  // A chat whose count runs past its datagram.
  Server->SendReliable(Bytes{8, 9, 0xFF, 0x0F, 'x', 0});
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    Bytes junk(1 + random() % 300);
    for (auto& b : junk) b = static_cast<uint8_t>(random());
    int err = 0;
    // Goes out through the bare socket and not through the host, so the junk meets the client's
    // datagram parsing instead of arriving as well-framed messages. The fixed seed repeats the
    // same bytes on every run.
    Server->Socket.SendTo(junk.data(), junk.size(), &Server->Host->Address(), err);
  }
  // The handler is in place before the line can arrive: a client keeps
  // chat only while someone listens.
  std::string last;
  {
    TLockGuard g(Client->Lock());
    Client->OnChat = [&](TUDPClient&, uint8_t, const std::string& t) { last = t; };
  }
  Server->SendReliable(Encode(TChatMessage{9, "still here"}));
  ASSERT_TRUE(RunUntil([&] { return last == "still here"; }));
  TLockGuard g(Client->Lock());
  EXPECT_TRUE(Client->Connected());
  // Only the truncated samples are counted in sent. Half of them is a loose lower bound, as a
  // shortened message may still be complete enough to be accepted.
  EXPECT_GE(Client->DroppedMessages(), sent / 2);
  EXPECT_NE(Client->LocalUser(), nullptr);
}

TEST_F(ClientTest, AckWithoutEnvironmentGivesAnEmptyBlock) {
  Server->Environment.clear();
  ASSERT_EQ(Join(), 0);
  TLockGuard g(Client->Lock());
  auto* local = static_cast<TClientUser*>(Client->LocalUser());
  // With no environment bytes, the acknowledgement is exactly as long as its fixed part, the
  // shortest length the client accepts for that type.
  EXPECT_EQ(local->CreationLength, MessageMinLength(static_cast<uint8_t>(TMessageType::ServerAckJoin)));
  EXPECT_TRUE(local->EnvironmentBlock.empty());
}

// Messages fed straight to the handler, without a socket.
class TFeedClient final : public TClient {
 public:
  using TClient::TClient;
  // Takes the lock first, because HandleSessionMessage expects its caller to hold it, as the
  // receive thread does.
  void Feed(const Bytes& m) {
    TLockGuard g(Lock());
    HandleSessionMessage(m.data(), static_cast<uint16_t>(m.size()));
  }
};

class TOrderBoat final : public IBoatNetState {
 public:
  std::vector<uint8_t> Kinds;
  void WriteNetState(TWireWriter&, uint32_t&, const TSimInfo&) override {}
  // The test sends full states with a flag set and hull states with none, so the flags tell which
  // kind was applied.
  void ReadNetState(TWireReader&, const TNetStateStamp& s) override { Kinds.push_back(s.Flags ? 9 : 10); }
};

TEST(ClientStates, WaitingFullAndHullStatesAreAppliedOlderFirst) {
  // In the first case the full state at 1.0 is fed first and the hull state at 1.1 is newer, so
  // both are kept and applied as 9, 10. With the times swapped the order is 10, 9. With equal
  // stamps the hull state is not newer than the full one and is dropped.
  const struct {
    double Full, Hull;
    std::vector<uint8_t> Order;
  } cases[] = {
      {1.0, 1.1, {9, 10}},
      {1.1, 1.0, {10, 9}},
      {1.0, 1.0, {9}},
      // A stamp ahead of the session's clock (0 s here) by more than a
      // round trip is not kept: kept, it would hold back every later
      // state of that boat until the clock came round.
      {1.0, 3000.0, {9}},
      {1e300, 1.0, {10}},
  };
  for (const auto& c : cases) {
    TManualClock transport;
    TJumpClockSource source(transport);
    TSimClock sim(source);
    TFeedClient client(nullptr, nullptr, kProduct, kSystem, sim, transport);
    TUserInfo info;
    info.UserId = 4;
    client.Feed(Encode(info));
    TOrderBoat boat;
    {
      TLockGuard g(client.Lock());
      client.FindUser(4)->Boat = &boat;
    }
    // The second state only counts when it is newer than the first.
    const bool fullFirst = c.Full <= c.Hull;
    for (int k = 0; k < 2; ++k) {
      // With fullFirst true, round 0 gives the full state and round 1 the hull state; with it
      // false, the two change places.
      const bool full = (k == 0) == fullFirst;
      client.Feed(Encode(TBoatStateHeader{static_cast<uint8_t>(full ? 9 : 10), 4, full ? c.Full : c.Hull,
                                          full ? kBoatStatePartsFollow : 0u}));
    }
    // Received states only wait in the user. This one frame hands both to the boat, and that is
    // where their order is decided.
    client.ProcessLocked(TSimInfo{});
    EXPECT_EQ(boat.Kinds, c.Order) << c.Full << " " << c.Hull;
  }
}

class LossyClientTest : public ClientTest, public ::testing::WithParamInterface<double> {};

TEST_P(LossyClientTest, JoinAndChatSurviveLoss) {
  TLossyUDPProxy proxy(Clock, 42);
  proxy.SetProfile(TLossProfile{GetParam(), 0, 0, 0.05, 0.0, 0.01});
  bool learnt = false;
  Pump.Body = [&] {
    // The client's port exists once Connect has opened its socket.
    if (!learnt) {
      // The proxy must know the client's address before it can forward anything, and that address
      // is all zero until the socket is open. The first waiting round of Connect is thus the
      // earliest moment to read it.
      proxy.Connect(Client->LocalAddress(), LoopbackAddress(Server->Port()));
      learnt = true;
    }
    // The proxy runs on both sides of the server: the first call brings the client's datagrams to
    // it, the second can pick up its replies in the same round.
    proxy.Pump();
    Server->Pump();
    proxy.Pump();
  };
  std::vector<std::string> chat;
  Client->OnChat = [&](TUDPClient&, uint8_t id, const std::string& t) {
    if (id == 9) chat.push_back(t);
  };
  // The client is given the proxy's port, not the server's. It gets 10 s instead of 3, since lost
  // join datagrams have to be sent again.
  ASSERT_EQ(Client->SetupSession("127.0.0.1", AddressPort(proxy.FrontAddress()), TGUID{}, 0, {}, 0, 0, 0, "b",
                                 kBoatA, 10.0f, "me"),
            0);
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    expected.push_back("line " + std::to_string(i));
    Server->SendReliable(Encode(TChatMessage{9, expected.back()}));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // RunUntil will not do here: it pumps the server but not the proxy, and stops after 5 s.
  while (chat.size() < expected.size() && std::chrono::steady_clock::now() < end) {
    Pump.Body();
    Info.WallTime = Clock.GetWallTime();
    Client->ProcessLocked(Info);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Comparing whole lists checks more than arrival: each line must come once and in the order
  // sent, despite the losses.
  EXPECT_EQ(chat, expected);
  // Guards the test itself: if the proxy had dropped nothing, the run would say nothing about
  // loss.
  EXPECT_GT(proxy.Dropped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Loss, LossyClientTest, ::testing::Values(0.10, 0.30));

}  // namespace
