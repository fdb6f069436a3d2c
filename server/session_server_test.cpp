// The session logic on loopback with raw clients: the bytes of every
// message the server writes, built here by hand; joins checked against the
// sailing area and the boats; the match course; match races from start to
// stop; the environment block read back as the simulator reads it.
#include "server/session_server.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "environment/scenery.h"
#include "foundation/number_packing.h"
#include "foundation/wire_io.h"
#include "server/coord_precision.h"
#include "server/testing/raw_session_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr TGUID kProduct{0x3C9A71D2, 0x0B4E, 0x4F6A, {0x9D, 0x21, 0x7E, 0x58, 0xC4, 0x0A, 0x1F, 0x93}};
constexpr TGUID kScenery{0x5CE7E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr uint32_t kSceneryVersion = 0x01020304;
constexpr TGUID kDinghy{0xD1, 0, 0, {1}};
constexpr TGUID kKeelboat{0xE2, 0, 0, {2}};
constexpr TGUID kOtherBoat{0x07, 0, 0, {7}};
constexpr double kFarX = 123456.789;  // narrows to 123456.7890625

TClientReqJoin Request(const std::string& name, uint8_t installation, uint8_t own = 0,
                       std::vector<TBoatTableEntry> boats = {{kDinghy, 3}, {kKeelboat, 1}}) {
  TClientReqJoin j;
  j.ProductGUID = kProduct;
  j.Stamp = 0x1122334455667788ull;
  j.SystemGUID.D1 = installation;
  j.UserName = name;
  j.SceneryGUID = kScenery;
  j.SceneryVersion = kSceneryVersion;
  j.StartX = 10.5;
  j.StartY = -20.25;
  j.StartHeading = 1.5f;
  j.BoatName = "Dinghy " + name;
  j.OwnBoatIndex = own;
  j.Boats = std::move(boats);
  return j;
}

// A boat state of the given length with a position and a packed heading.
Bytes State(uint8_t id, double stamp, float x, float y, uint16_t rz) {
  Bytes m(40, 0);
  m[0] = uint8_t(TMessageType::BoatStateFull);
  m[1] = id;
  std::memcpy(&m[2], &stamp, 8);
  std::memcpy(&m[14], &x, 4);
  std::memcpy(&m[18], &y, 4);
  std::memcpy(&m[30], &rz, 2);
  return m;
}

Bytes Race(TMessageType type, uint8_t id, uint8_t number = 0, double time = 0) {
  return TByteBuilder{}.U8(uint8_t(type)).U8(id).U8(number).Put(time).Bytes;
}

struct Course {
  int Start, Finish, Blue, Yellow;
};

std::unique_ptr<TMultiplayerSession> MakeSession(Course c = {2, 2, 1, 1}) {
  auto s = std::make_unique<TMultiplayerSession>(ServerApplicationGUID);
  s->Name = "Harbour cup";
  s->SceneryName = "Inner harbour";
  s->SetSceneryGUID(kScenery);
  s->SetSceneryVersion(kSceneryVersion);
  s->DateTime = 46000.75;
  s->TimeZone = 20;
  s->CountDownTime = 30;
  const std::pair<int, uint8_t> kinds[] = {
      {c.Start, BuoyKindStart}, {c.Finish, BuoyKindFinish}, {c.Blue, BuoyKindBlue}, {c.Yellow, BuoyKindYellow}};
  int n = 0;
  for (auto [count, kind] : kinds)
    for (int i = 0; i < count; ++i) {
      s->NextBuoyKind = kind;
      s->AddBuoy(n == 0 ? kFarX : 100.0 + n, -50.0 - n);
      ++n;
    }
  // Two clouds, three user waves.
  s->CloudLayers[2] = {1500, 4, true};
  s->WaveMode = 2;
  s->UserWaves[3] = {1.0f, 30.0f, 2.0f, true};
  s->WaterDirection = 1.0f;
  s->WaterSpeed = 0.5f;
  return s;
}

struct ServerFixture : ::testing::Test {
  TSharedManualClock clock;
  std::unique_ptr<TMultiplayerSession> session = MakeSession();
  std::unique_ptr<TServer> server;
  std::vector<std::string> events;

  void Start(int maxPlayers = 4) {
    TSessionHostConfig c;
    c.Rules.ProductGUID = kProduct;
    c.Rules.MaxPlayers = maxPlayers;
    c.BindAddress = 0x7F000001;
    c.ConnectionType = 2;
    server = std::make_unique<TServer>(*session, c, clock);
    server->OnUserMatchChanged = [&](TServer&, const TServerUser& u) {
      events.push_back(u.Join.UserName + " progress " + std::to_string(u.Progress) + " state " +
                       std::to_string(u.RaceState));
    };
    server->OnMatchChanged = [&](TServer& s) { events.push_back(s.MatchRunning() ? "running" : "idle"); };
  }
  void SetUp() override { Start(); }

  const Bytes* Join(TRawSessionClient& c, const TClientReqJoin& request) {
    c.Send(EncodeMessage(request));
    return c.WaitFor(TMessageType::ServerAckJoin);
  }
  uint16_t Refusal(TRawSessionClient& c, const Bytes& request) {
    c.Send(request);
    auto* nack = c.WaitFor(TMessageType::ServerNackJoin, 0.5);
    if (!nack) return c.Count(TMessageType::ServerAckJoin) ? 0 : 0xFFFF;
    return uint16_t((*nack)[1] | (*nack)[2] << 8);
  }
  bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Waits until the host has handled Count more messages of Type than
  // Before: what ProcessLocked collects next is then there.
  bool Handled(TMessageType Type, uint64_t Before, uint64_t Count = 1) {
    return WaitUntil([&] { return server->HandledMessages(Type) >= Before + Count; });
  }
  // Anna (0) and Bert (1) joined, each with a state sent, so that each has
  // heard of the other.
  bool JoinAnnaAndBert(TRawSessionClient& a, TRawSessionClient& b) {
    if (!Join(a, Request("Anna", 1)) || !Join(b, Request("Bert", 2))) return false;
    a.Send(State(0, 1.0, 0, 0, 0), false);
    b.Send(State(1, 1.0, 0, 0, 0), false);
    return Receive(a, TMessageType::UserInfo, 1) && Receive(b, TMessageType::UserInfo, 1);
  }
  // The session's clock runs on Seconds, the clients talking all along:
  // each step's keep-alives are taken in before the clock moves on, so
  // that the host never sees a user silent for longer than a step.
  void Pass(double Seconds, std::initializer_list<TRawSessionClient*> Clients) {
    for (double t = 0; t < Seconds; t += 5) {
      clock.Advance(std::min(5.0, Seconds - t));
      const uint64_t before = server->ReceivedKeepAlives();
      for (TRawSessionClient* c : Clients) c->SendKeepAlive(), c->Pump();
      WaitUntil([&] { return server->ReceivedKeepAlives() >= before + Clients.size(); });
    }
  }
  // Pumps the client until it holds n messages of the type.
  bool Receive(TRawSessionClient& c, TMessageType type, size_t n) {
    return WaitUntil([&] {
      c.Pump();
      return c.Count(type) >= n;
    });
  }
  std::vector<Bytes> All(const TRawSessionClient& c, TMessageType type) {
    std::vector<Bytes> out;
    for (auto& m : c.Got)
      if (m[0] == uint8_t(type)) out.push_back(m);
    return out;
  }
};

// The environment block of MakeSession, laid out by hand.
Bytes ExpectedEnvironment(const TMultiplayerSession& s) {
  TByteBuilder b;
  auto f16 = [&](float v) { b.Put(Pack16Float(v)); };
  auto a16 = [&](float v) { b.Put(PackAngle(v)); };
  b.U8(2).Put(1500.0f).U8(4).Put(500.0f).U8(0);  // layers 4..1, visible ones
  a16(1.0f), f16(0.5f), f16(285.16f), f16(0.5f);
  b.U8(3);  // user waves 5..1, active ones
  f16(1.0f), f16(30.0f), a16(2.0f);
  f16(0.25f), f16(20.0f), a16(0.3490658f);
  f16(0.25f), f16(15.0f), a16(0.0f);
  f16(0), f16(288.16f), f16(3000), f16(6.4f), f16(60), f16(0), a16(1.5707964f), f16(60), a16(0);
  EXPECT_EQ(b.Bytes.size(), 1 + 5 * 2 + 9 + 6 * 3 + 18u);
  (void)s;
  return b.Bytes;
}

TEST_F(ServerFixture, JoinAnswerAndCourseBytes) {
  TRawSessionClient a(0x7F000001, server->Port(), clock);
  auto* ack = Join(a, Request("Anna", 1));
  ASSERT_NE(ack, nullptr);
  const double startUtc = 46000.75 - TimeZoneOffset(20) / 24.0;
  TByteBuilder want;
  want.U8(5).U8(0).Put(uint64_t{0x1122334455667788ull}).Put(startUtc).Put(0.0).Put(0.0).U8(2);
  want.Text("Anna", 16).Raw(&kDinghy, 16).Put(10.5).Put(-20.25).Put(1.5f).Text("Dinghy Anna", 32).U8(1);
  const Bytes env = ExpectedEnvironment(*session);
  want.Raw(env.data(), env.size()).U8(0);
  EXPECT_EQ(*ack, want.Bytes);
  EXPECT_EQ(ack->size(), 121 + env.size());

  // The course follows at the window's next collection, in list order,
  // positions narrowed to single precision.
  server->ProcessLocked();
  ASSERT_TRUE(Receive(a, TMessageType::BuoyInfo, 6));
  const auto buoys = All(a, TMessageType::BuoyInfo);
  const uint8_t kinds[] = {0, 0, 1, 1, 2, 3};
  for (size_t i = 0; i < 6; ++i) {
    const float x = i == 0 ? 123456.7890625f : float(100.0 + double(i));
    EXPECT_EQ(buoys[i], TByteBuilder{}.U8(34).U8(0).Put(x).Put(float(-50.0 - double(i))).U8(1).U8(kinds[i]).Bytes)
        << i;
  }
}

TEST_F(ServerFixture, SessionInfoAndUserInfoBytes) {
  TRawSessionClient q(0x7F000009, server->Port(), clock);
  q.Send({uint8_t(TMessageType::ClientReqSessionInfo)}, false);
  auto* info = q.WaitFor(TMessageType::ServerAckSessionInfo);
  ASSERT_NE(info, nullptr);
  TByteBuilder want;
  want.U8(3).Put(uint32_t{0x01000000}).Raw(&kProduct, 16).U8(2).U8(0).U8(4).Text("Harbour cup", 32);
  want.Raw(&kScenery, 16).Put(kSceneryVersion).Text("Inner harbour", 64);
  EXPECT_EQ(*info, want.Bytes);

  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_NE(Join(a, Request("Anna", 1)), nullptr);
  ASSERT_NE(Join(b, Request("Bert", 2, kNoOwnBoat)), nullptr);
  const uint64_t states = server->HandledMessages(TMessageType::BoatStateFull);
  a.Send(State(0, 1.0, 300.5f, -400.25f, PackAngle(0.75f)), false);
  ASSERT_TRUE(Receive(a, TMessageType::BuoyInfo, 0));
  ASSERT_TRUE(Handled(TMessageType::BoatStateFull, states));
  b.Send(State(1, 1.0, 0, 0, 0), false);
  // Bert becomes active after Anna: he is told of her at her join
  // position (her state is not applied before the window collects it)...
  ASSERT_TRUE(Receive(b, TMessageType::UserInfo, 1));
  TByteBuilder anna;
  anna.U8(12).U8(0).Text("Anna", 16).Raw(&kDinghy, 16).Put(10.5).Put(-20.25).Put(1.5f).Text("Dinghy Anna", 32);
  EXPECT_EQ(All(b, TMessageType::UserInfo)[0], anna.Bytes);
  // ...and she of him, a spectator with no boat and no boat name.
  ASSERT_TRUE(Receive(a, TMessageType::UserInfo, 1));
  const TGUID none{};
  TByteBuilder bert;
  bert.U8(12).U8(1).Text("Bert", 16).Raw(&none, 16).Put(10.5).Put(-20.25).Put(1.5f).Text("", 32);
  EXPECT_EQ(All(a, TMessageType::UserInfo)[0], bert.Bytes);

  // A later newcomer sees Anna where her applied state put her.
  server->ProcessLocked();
  TRawSessionClient c(0x7F000003, server->Port(), clock);
  ASSERT_NE(Join(c, Request("Carl", 3)), nullptr);
  c.Send(State(2, 1.0, 0, 0, 0), false);
  ASSERT_TRUE(Receive(c, TMessageType::UserInfo, 2));
  for (const Bytes& m : All(c, TMessageType::UserInfo)) {
    if (m[1] != 0) continue;
    TWireReader r(m.data(), m.size());
    const TUserInfo got = TUserInfo::Read(r);
    EXPECT_EQ(got.StartX, 300.5);
    EXPECT_EQ(got.StartY, -400.25);
    EXPECT_FLOAT_EQ(got.StartHeading, UnpackAngle(PackAngle(0.75f)));
  }
}

TEST_F(ServerFixture, JoinsAreCheckedAgainstTheSailingAreaAndTheBoats) {
  TRawSessionClient a(0x7F000001, server->Port(), clock);
  ASSERT_NE(Join(a, Request("Anna", 1)), nullptr);  // sails the dinghy at version 3
  auto with = [](auto change) {
    TClientReqJoin j = Request("Bert", 2);
    change(j);
    return EncodeMessage(j);
  };
  auto cut = [](Bytes m, size_t n) {
    m.resize(n);
    return m;
  };
  const struct {
    const char* What;
    Bytes Message;
    uint16_t Code;  // 0xFFFF: no answer at all
  } cases[] = {
      {"other scenery", with([](TClientReqJoin& j) { j.SceneryGUID.D1 = 9; }), JoinOtherScenery},
      {"other scenery version", with([](TClientReqJoin& j) { j.SceneryVersion = 1; }), JoinOtherSceneryVersion},
      {"Anna lacks the keelboat", with([](TClientReqJoin& j) { j.Boats = {{kDinghy, 3}, {kOtherBoat, 1}};
                                                                j.OwnBoatIndex = 1; }), JoinUserLacksBoat},
      {"Anna's dinghy is another version", with([](TClientReqJoin& j) { j.Boats = {{kDinghy, 4}}; }),
       JoinUserHasOtherBoatVersion},
      {"newcomer lacks the dinghy", with([](TClientReqJoin& j) { j.Boats = {{kKeelboat, 1}, {kOtherBoat, 1}};
                                                                  j.OwnBoatIndex = 0; }), JoinNewcomerLacksBoat},
      {"own index beyond the table", with([](TClientReqJoin& j) { j.OwnBoatIndex = 2; }), 0xFFFF},
      {"boat table cut short", cut(EncodeMessage(Request("Bert", 2)), 183 + 20), 0xFFFF},
      {"the 61-byte head alone", cut(EncodeMessage(Request("Bert", 2)), 61), 0xFFFF},
  };
  uint32_t address = 0x7F000010;
  for (const auto& c : cases) {
    TRawSessionClient b(address++, server->Port(), clock);
    EXPECT_EQ(Refusal(b, c.Message), c.Code) << c.What;
  }
  // A spectator needs no boat of anyone's.
  TRawSessionClient s(address++, server->Port(), clock);
  EXPECT_EQ(Refusal(s, with([](TClientReqJoin& j) { j.Boats.clear(); j.OwnBoatIndex = kNoOwnBoat; })), 0);
  EXPECT_EQ(server->GetUserCount(), 2);
  // A joined spectator is never asked for the newcomer to have its boat,
  // but it must have the newcomer's boat to show it.
  TRawSessionClient k(address++, server->Port(), clock);
  EXPECT_EQ(Refusal(k, EncodeMessage(Request("Kim", 7))), JoinUserLacksBoat);
  TRawSessionClient w(address++, server->Port(), clock);
  EXPECT_EQ(Refusal(w, with([](TClientReqJoin& j) { j.UserName = "Watcher"; j.SystemGUID.D1 = 8;
                                                   j.OwnBoatIndex = kNoOwnBoat; })), 0);
  {
    std::lock_guard lock(server->Lock());
    ASSERT_EQ(server->JoinedUsers().size(), 3u);
    EXPECT_TRUE(server->JoinedUsers()[2]->Spectator);
    EXPECT_EQ(server->JoinedUsers()[2]->BoatName, "");
  }
}

TEST_F(ServerFixture, AMatchRunsFromStartToFinishAndStopsWhenItsStarterLeaves) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_TRUE(JoinAnnaAndBert(a, b));
  server->ProcessLocked();
  events.clear();

  b.Send(Race(TMessageType::MatchStartRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStarted, 1));
  EXPECT_EQ(All(a, TMessageType::MatchStarted)[0], TByteBuilder{}.U8(82).Put(uint32_t{1}).Put(30.0f).Bytes);
  // A second start while one runs changes nothing.
  a.Send(Race(TMessageType::MatchStartRequest, 0));
  // Anna's finish before she crossed the line is neither relayed nor
  // kept: she is still counting down. A command of hers sent after it
  // reaches Bert once both are handled.
  a.Send(Race(TMessageType::RaceFinished, 0, 9, 1.0));
  a.Send(TByteBuilder{}.U8(38).U8(0).U8(1).Bytes);
  ASSERT_TRUE(Receive(b, TMessageType::UserCommand, 1));
  EXPECT_EQ(b.Count(TMessageType::RaceFinished), 0u);
  server->ProcessLocked();
  // The start line, a buoy and the finish take her through the race, each
  // at its time on the session's clock.
  // Race times count from the gun, 30 s after the announcement; the start
  // line is goal 0.
  Pass(31.5, {&a, &b});
  a.Send(Race(TMessageType::StartLinePassed, 0, 0, 1.5));
  Pass(28.5, {&a, &b});
  a.Send(Race(TMessageType::BuoyPassed, 0, 1, 30.0));
  ASSERT_TRUE(Receive(b, TMessageType::BuoyPassed, 1));
  server->ProcessLocked();
  Pass(35.25, {&a, &b});
  const uint64_t finishes = server->HandledMessages(TMessageType::RaceFinished);
  a.Send(Race(TMessageType::RaceFinished, 0, 2, 65.25));
  // A race message naming another user is neither relayed nor kept.
  a.Send(Race(TMessageType::RaceFinished, 1, 7, 1.0));
  ASSERT_TRUE(Receive(b, TMessageType::RaceFinished, 1));
  ASSERT_TRUE(Handled(TMessageType::RaceFinished, finishes, 2));
  server->ProcessLocked();
  EXPECT_EQ(All(b, TMessageType::StartLinePassed)[0], Race(TMessageType::StartLinePassed, 0, 0, 1.5));
  {
    std::lock_guard lock(server->Lock());
    auto users = server->JoinedUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->RaceState, RaceFinished);
    EXPECT_EQ(users[0]->RaceTime, 65.25);
    EXPECT_EQ(users[1]->RaceState, RaceCountingDown);
    EXPECT_EQ(users[1]->Progress, kProgressStarted);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Anna progress -1 state 1", "Bert progress -1 state 1", "running",
                                              "Anna progress 1 state 2", "Anna progress 2 state 3"}));
  EXPECT_EQ(b.Count(TMessageType::MatchStarted), 1u);

  // Bert, the starter, leaves: Anna hears the match stopped by the server.
  events.clear();
  b.Send(EncodeMessage(TUserLeft{1, 1, 0}));
  ASSERT_TRUE(WaitUntil([&] { return server->GetUserCount() == 1; }));
  server->OnUserLeft = nullptr;  // the match stops without a leave callback too
  server->ProcessLocked();
  ASSERT_TRUE(Receive(a, TMessageType::MatchStopped, 1));
  EXPECT_EQ(All(a, TMessageType::MatchStopped)[0], TByteBuilder{}.U8(84).Put(uint32_t{255}).Put(0.0f).Bytes);
  EXPECT_FALSE(server->MatchRunning());
  server->ProcessLocked();
  EXPECT_EQ(events, (std::vector<std::string>{"Anna progress -2 state 0", "idle"}));
}

TEST_F(ServerFixture, RefusalLeaveChatTimeSyncAndStopBytes) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_NE(Join(a, Request("Anna", 1)), nullptr);
  a.Send(State(0, 1.0, 0, 0, 0), false);
  // Refused for the name: type 4 and the code.
  b.Send(EncodeMessage(Request("ANNA", 2)));
  auto* nack = b.WaitFor(TMessageType::ServerNackJoin);
  ASSERT_NE(nack, nullptr);
  EXPECT_EQ(*nack, (Bytes{4, JoinNameTaken, 0}));
  // The time sync comes back with the server's sim time at offset 10.
  clock.Advance(2.5);
  const Bytes sync = TByteBuilder{}.U8(7).U8(0).Put(uint64_t{42}).Put(-1.0).Bytes;
  a.Send(sync, false);
  auto* echoed = a.WaitFor(TMessageType::ServerTimeSync);
  ASSERT_NE(echoed, nullptr);
  EXPECT_EQ(*echoed, TByteBuilder{}.U8(7).U8(0).Put(uint64_t{42}).Put(2.5).Bytes);
  // The operator's chat: sender 255, the length, the text, one spare byte.
  server->SendChat("Fair winds");
  auto* chat = a.WaitFor(TMessageType::Chat);
  ASSERT_NE(chat, nullptr);
  Bytes want = {8, 255, 10, 0};
  for (char ch : std::string("Fair winds")) want.push_back(uint8_t(ch));
  want.push_back(0);
  EXPECT_EQ(*chat, want);
  // Bert joins; Anna kicked: every active user hears reason 7.
  ASSERT_NE(Join(b, Request("Bert", 2)), nullptr);
  std::vector<TSessionIds::TTicket> tickets;
  server->OnUserJoined = [&](auto&, const TSessionUser& u) { tickets.push_back(u.Ticket); };
  server->ProcessLocked();
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_TRUE(server->KickUser(tickets[0]));
  auto* left = a.WaitFor(TMessageType::UserLeft);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(*left, (Bytes{11, 0, 7, 0, 0, 0}));
  // Bert, joined but not yet active, still hears the server stop.
  server.reset();
  auto* stopped = b.WaitFor(TMessageType::ServerStopped);
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(*stopped, Bytes{6});
}

TEST_F(ServerFixture, CutAndLyingMessagesChangeNothing) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_TRUE(JoinAnnaAndBert(a, b));
  server->ProcessLocked();
  events.clear();
  TRawSessionClient c(0x7F000003, server->Port(), clock);
  const Bytes messages[] = {
      EncodeMessage(Request("Carl", 3)),
      Race(TMessageType::StartLinePassed, 0, 1, 2.0),
      Race(TMessageType::BuoyPassed, 0, 2, 3.0),
      Race(TMessageType::RaceFinished, 0, 3, 4.0),
      Race(TMessageType::MatchStartRequest, 0),
      Race(TMessageType::MatchStopRequest, 0),
      TByteBuilder{}.U8(38).U8(0).U8(1).Bytes,
      TByteBuilder{}.U8(39).U8(0).U8(2).Bytes,
  };
  int sent = 0;
  for (const Bytes& m : messages) {
    TRawSessionClient& from = m[0] == uint8_t(TMessageType::ClientReqJoin) ? c : a;
    for (size_t n = 1; n < m.size(); ++n) {
      from.Send(Bytes(m.begin(), m.begin() + ptrdiff_t(n)));
      if (++sent % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      from.Pump();
    }
  }
  // Lying fields: a boat count beyond the table, an own index beyond the
  // count.
  Bytes join = EncodeMessage(Request("Dora", 4));
  Bytes count = join, index = join;
  count[182] = 192;
  index[181] = 7;
  for (const Bytes* m : {&count, &index}) c.Send(*m);
  // What follows whole still works.
  a.Send(TByteBuilder{}.U8(38).U8(0).U8(5).Bytes);
  ASSERT_TRUE(Receive(b, TMessageType::UserCommand, 1));
  EXPECT_EQ(b.Count(TMessageType::UserCommand), 1u);
  EXPECT_EQ(b.Count(TMessageType::StartLinePassed), 0u);
  EXPECT_EQ(c.Count(TMessageType::ServerAckJoin), 0u);
  EXPECT_EQ(c.Count(TMessageType::ServerNackJoin), 0u);
  EXPECT_FALSE(server->MatchRunning());
  EXPECT_EQ(server->GetUserCount(), 2);
  server->ProcessLocked();
  EXPECT_TRUE(events.empty());
}

TEST_F(ServerFixture, NamesLongerThanTheirFieldsAreCut) {
  TRawSessionClient a(0x7F000001, server->Port(), clock);
  Bytes join = EncodeMessage(Request("Edvard Grieg 18", 1));
  join[45] = 200;   // user name: 15 bytes fit
  join[149] = 255;  // boat name: 31 bytes fit
  a.Send(join);
  auto* ack = a.WaitFor(TMessageType::ServerAckJoin);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(server->GetUserName(0), "Edvard Grieg 18");
  std::lock_guard lock(server->Lock());
  EXPECT_EQ(server->JoinedUsers()[0]->BoatName, std::string("Dinghy Edvard Grieg 18") + std::string(9, '\0'));
}

TEST(SessionServer, MatchRulesOfTheCourseAndTheSession) {
  const struct {
    const char* What;
    Course Buoys;
    bool UserCanStart;
    uint8_t MayStart;
    bool UserStarts, OperatorStarts;
  } cases[] = {
      {"full course", {2, 2, 0, 0}, true, 1, true, true},
      {"one finish buoy", {2, 1, 4, 4}, true, 0, false, false},
      {"users may not start", {2, 2, 1, 1}, false, 0, false, true},
  };
  for (const auto& c : cases) {
    TSharedManualClock clock;
    auto session = MakeSession(c.Buoys);
    session->UserCanStart = c.UserCanStart;
    TSessionHostConfig config;
    config.Rules.ProductGUID = kProduct;
    config.BindAddress = 0x7F000001;
    TServer server(*session, config, clock);
    EXPECT_EQ(server.MayStart(), c.MayStart) << c.What;
    TRawSessionClient a(0x7F000001, server.Port(), clock);
    a.Send(EncodeMessage(Request("Anna", 1)));
    auto* ack = a.WaitFor(TMessageType::ServerAckJoin);
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ((*ack)[119], c.MayStart) << c.What;
    a.Send(State(0, 1.0, 0, 0, 0), false);
    a.Send(Race(TMessageType::MatchStartRequest, 0));
    a.Send(EncodeMessage(TServerTimeSync{0, 1, 0}));
    ASSERT_NE(a.WaitFor(TMessageType::ServerTimeSync), nullptr);
    EXPECT_EQ(server.MatchRunning(), c.UserStarts) << c.What;
    server.StopMatch(kServerUserId);
    server.StartMatch(kServerUserId);
    EXPECT_EQ(server.MatchRunning(), c.OperatorStarts) << c.What;
    // A user does not stop the operator's match.
    a.Send(Race(TMessageType::MatchStopRequest, 0));
    a.Got.clear();
    a.Send(EncodeMessage(TServerTimeSync{0, 2, 0}));
    ASSERT_NE(a.WaitFor(TMessageType::ServerTimeSync), nullptr);
    EXPECT_EQ(server.MatchRunning(), c.OperatorStarts) << c.What;
  }
}

// One client's 2000 start and stop requests gave every other user 1000
// MatchStarted and 1000 MatchStopped, and any user stopped a match another
// had started: requests keep to a budget, and only the starter stops his
// match.
TEST_F(ServerFixture, MatchRequestsKeepToABudgetAndOnlyTheStarterStopsHisMatch) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_TRUE(JoinAnnaAndBert(a, b));
  b.Send(Race(TMessageType::MatchStartRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStarted, 1));
  // Anna's stop of Bert's match changes nothing; a command of hers sent
  // after it comes back to her once both are handled.
  a.Send(Race(TMessageType::MatchStopRequest, 0));
  a.Send(TByteBuilder{}.U8(38).U8(0).U8(1).Bytes);
  ASSERT_TRUE(Receive(b, TMessageType::UserCommand, 1));
  EXPECT_TRUE(server->MatchRunning());
  EXPECT_EQ(b.Count(TMessageType::MatchStopped), 0u);
  // Bert's flood: his first stop is his to make, the rest is over budget.
  for (int i = 0; i < 1000; ++i) {
    b.Send(Race(TMessageType::MatchStopRequest, 1));
    b.Send(Race(TMessageType::MatchStartRequest, 1));
  }
  b.Send(TByteBuilder{}.U8(38).U8(1).U8(2).Bytes);
  ASSERT_TRUE(WaitUntil([&] {
    b.Tick(), b.Pump(), a.Pump();
    return a.Count(TMessageType::UserCommand) >= 1;
  }));
  EXPECT_EQ(a.Count(TMessageType::MatchStopped), 1u);
  EXPECT_EQ(a.Count(TMessageType::MatchStarted), 1u);
  EXPECT_FALSE(server->MatchRunning());
  // A budget filled again starts and stops as before.
  clock.Advance(10);
  b.Send(Race(TMessageType::MatchStartRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStarted, 2));
  b.Send(Race(TMessageType::MatchStopRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStopped, 2));
}

// A third client that sent "start line passed" and "race finished" 1.5 s
// after the start was ranked first on every simulator: the server judges
// each passage against the match, the course's order, the user's last
// passage and its own clock, and keeps and relays only what can be true.
TEST_F(ServerFixture, PassagesThatCannotBeTrueAreNeitherKeptNorRelayed) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_TRUE(JoinAnnaAndBert(a, b));
  // Before any match, a passage is nobody's.
  a.Send(Race(TMessageType::StartLinePassed, 0, 0, 1.5));
  b.Send(Race(TMessageType::MatchStartRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStarted, 1));
  Pass(1.5, {&a, &b});
  size_t commands = 0;
  // Sends M from Anna a little later (within her budget of race
  // messages), then a command that reaches Bert after it.
  const auto sent = [&](const Bytes& M) {
    clock.Advance(0.3);
    a.Send(M);
    a.Send(TByteBuilder{}.U8(38).U8(0).U8(uint8_t(++commands)).Bytes);
    return Receive(b, TMessageType::UserCommand, commands);
  };
  const Bytes early[] = {
      Race(TMessageType::RaceFinished, 0, 2, 0.0),      // the finish straight after the start
      Race(TMessageType::BuoyPassed, 0, 1, 0.0),        // a buoy before the start line
      Race(TMessageType::StartLinePassed, 0, 0, 0.0),   // the line crossed before the gun
      Race(TMessageType::StartLinePassed, 0, 0, 5000),  // a time ahead of the session's clock
      Race(TMessageType::StartLinePassed, 0, 0, 1e300),  // beyond a float's range
      Race(TMessageType::StartLinePassed, 0, 0, -31.5),
      Race(TMessageType::StartLinePassed, 0, 0, std::numeric_limits<double>::quiet_NaN()),
      Race(TMessageType::StartLinePassed, 0, 1, 0.0),   // a goal that is not the line
  };
  for (const Bytes& m : early) ASSERT_TRUE(sent(m));
  Pass(30.5, {&a, &b});
  ASSERT_TRUE(sent(Race(TMessageType::StartLinePassed, 0, 0, 1.5)));
  const Bytes racing[] = {
      Race(TMessageType::StartLinePassed, 0, 0, 1.8),  // the line again
      Race(TMessageType::BuoyPassed, 0, 2, 1.9),       // a buoy skipped
      Race(TMessageType::BuoyPassed, 0, 1, 1.0),       // before her start
      Race(TMessageType::RaceFinished, 0, 1, 1.9),     // the finish in place of the gate
  };
  for (const Bytes& m : racing) ASSERT_TRUE(sent(m));
  Pass(8, {&a, &b});
  ASSERT_TRUE(sent(Race(TMessageType::BuoyPassed, 0, 1, 9.0)));
  EXPECT_EQ(All(b, TMessageType::StartLinePassed), std::vector<Bytes>{Race(TMessageType::StartLinePassed, 0, 0, 1.5)});
  EXPECT_EQ(All(b, TMessageType::BuoyPassed), std::vector<Bytes>{Race(TMessageType::BuoyPassed, 0, 1, 9.0)});
  EXPECT_EQ(b.Count(TMessageType::RaceFinished), 0u);
  EXPECT_EQ(server->PassagesRefused(), 1 + std::size(early) + std::size(racing));
  std::lock_guard lock(server->Lock());
  EXPECT_EQ(server->JoinedUsers()[0]->Progress, 1);
  EXPECT_EQ(server->JoinedUsers()[0]->RaceTime, 9.0);
}

// A course whose gate lies 50 km from the start line: no boat sails that
// leg in a second, and a boat whose state put her 30 km from the line does
// not cross it a moment later. The honest passage of the leg, in its time,
// is kept.
TEST_F(ServerFixture, ALegFasterThanABoatOrABoatFarFromHerLineIsNotTaken) {
  server.reset();
  session = MakeSession({0, 0, 0, 0});
  const std::pair<uint8_t, std::pair<double, double>> buoys[] = {
      {BuoyKindStart, {0, 0}},     {BuoyKindStart, {20, 0}},     {BuoyKindBlue, {5e4, 0}},
      {BuoyKindYellow, {5e4, 20}}, {BuoyKindFinish, {0, 100}}, {BuoyKindFinish, {20, 100}},
  };
  for (const auto& [kind, at] : buoys) {
    session->NextBuoyKind = kind;
    session->AddBuoy(at.first, at.second);
  }
  Start();
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock),
      e(0x7F000003, server->Port(), clock);
  ASSERT_TRUE(JoinAnnaAndBert(a, b));
  ASSERT_NE(Join(e, Request("Eve", 3)), nullptr);
  e.Send(State(2, 1.0, 3e4f, 0, 0), false);
  ASSERT_TRUE(Receive(a, TMessageType::UserInfo, 2));
  b.Send(Race(TMessageType::MatchStartRequest, 1));
  ASSERT_TRUE(Receive(a, TMessageType::MatchStarted, 1));
  Pass(31, {&a, &b, &e});
  a.Send(Race(TMessageType::StartLinePassed, 0, 0, 1.0));
  ASSERT_TRUE(Receive(b, TMessageType::StartLinePassed, 1));
  e.Send(Race(TMessageType::StartLinePassed, 2, 0, 1.0));
  a.Send(Race(TMessageType::BuoyPassed, 0, 1, 2.0));
  ASSERT_TRUE(WaitUntil([&] { return server->PassagesRefused() == 2; })) << server->PassagesRefused();
  Pass(170, {&a, &b, &e});
  a.Send(Race(TMessageType::BuoyPassed, 0, 1, 171.0));
  ASSERT_TRUE(Receive(b, TMessageType::BuoyPassed, 1));
  EXPECT_EQ(All(b, TMessageType::StartLinePassed), std::vector<Bytes>{Race(TMessageType::StartLinePassed, 0, 0, 1.0)});
  EXPECT_EQ(All(b, TMessageType::BuoyPassed), std::vector<Bytes>{Race(TMessageType::BuoyPassed, 0, 1, 171.0)});
  EXPECT_EQ(server->PassagesRefused(), 2u);
}

TEST_F(ServerFixture, KeepAliveListNamesEveryUserNewestFirst) {
  TRawSessionClient a(0x7F000001, server->Port(), clock), b(0x7F000002, server->Port(), clock);
  ASSERT_NE(Join(a, Request("Anna", 1)), nullptr);
  ASSERT_NE(Join(b, Request("Bert", 2)), nullptr);
  const uint64_t states = server->HandledMessages(TMessageType::BoatStateFull),
                 hulls = server->HandledMessages(TMessageType::BoatStateHull);
  a.Send(State(0, 1.0, 7.5f, 8.5f, PackAngle(0.5f)), false);
  // A hull state moves its user just as a full one does.
  Bytes hull = State(1, 1.0, 3.25f, 4.75f, PackAngle(-1.0f));
  hull[0] = uint8_t(TMessageType::BoatStateHull);
  b.Send(hull, false);
  ASSERT_TRUE(Handled(TMessageType::BoatStateFull, states));
  ASSERT_TRUE(Handled(TMessageType::BoatStateHull, hulls));
  server->ProcessLocked();
  server->StartMatch(kServerUserId);
  const TKeepAliveList list = server->BuildKeepAliveList();
  EXPECT_EQ(list.Kind, 3);
  EXPECT_EQ(list.State, 2);
  ASSERT_EQ(list.Entries.size(), 2u);
  EXPECT_EQ(list.Entries[0].UserId, 1u);
  EXPECT_EQ(list.Entries[1].UserId, 0u);
  EXPECT_EQ(list.Entries[1].X, 7.5f);
  EXPECT_EQ(list.Entries[1].Y, 8.5f);
  EXPECT_FLOAT_EQ(list.Entries[1].Heading, UnpackAngle(PackAngle(0.5f)));
  EXPECT_EQ(list.Entries[0].X, 3.25f);
  EXPECT_EQ(list.Entries[0].Y, 4.75f);
  EXPECT_FLOAT_EQ(list.Entries[0].Heading, UnpackAngle(PackAngle(-1.0f)));
  server->StopMatch(kServerUserId);
  EXPECT_EQ(server->BuildKeepAliveList().State, 0);
}

TEST_F(ServerFixture, NonFinitePositionsFromOutsideTravelNoFurther) {
  TRawSessionClient a(0x7F000001, server->Port(), clock);
  TClientReqJoin j = Request("Anna", 1);
  j.StartX = std::nan("");
  j.StartHeading = INFINITY;
  auto* ack = Join(a, j);
  ASSERT_NE(ack, nullptr);
  TWireReader r(ack->data(), ack->size());
  const TServerAckJoin m = TServerAckJoin::Read(r);
  EXPECT_EQ(m.StartX, 0.0);
  EXPECT_EQ(m.StartY, -20.25);
  EXPECT_EQ(m.StartHeading, 0.0f);
  const uint64_t states = server->HandledMessages(TMessageType::BoatStateFull);
  a.Send(State(0, 1.0, NAN, 5.0f, 0), false);
  ASSERT_TRUE(Handled(TMessageType::BoatStateFull, states));
  server->ProcessLocked();
  std::lock_guard lock(server->Lock());
  EXPECT_EQ(server->JoinedUsers()[0]->X, 0.0);
  EXPECT_EQ(server->JoinedUsers()[0]->Y, -20.25);
}

TEST(SessionEnvironmentBlock, ReadsBackAsTheSimulatorReadsItWithinOnePackingStep) {
  auto s = MakeSession();
  s->AirTemperature = 301.5f;
  s->WindSpeedAvg = 12.3f;
  s->WindDirectionVar = 0.2f;
  uint8_t buffer[kEnvironmentBlockMaxBytes];
  const size_t n = WriteEnvironmentBlock(buffer, sizeof buffer, SessionEnvironmentBlock(*s));
  TWireReader r(buffer, n);
  TEnvironmentBlock got;
  ASSERT_EQ(ReadEnvironmentBlock(r, got), n);
  auto near16 = [](float want, float have) { return std::fabs(want - have) <= std::fabs(want) / 512 + 1e-9f; };
  auto nearAngle = [](float want, float have) { return std::fabs(want - have) <= 4 * M_PI / 65535; };
  // The stream holds the visible layers from layer 4 down: slot 0 is layer 3.
  EXPECT_EQ(got.Clouds[0].Altitude, 1500.0f);
  EXPECT_EQ(got.Clouds[0].CloudType, 4);
  EXPECT_EQ(got.Clouds[1].Altitude, 500.0f);
  EXPECT_FALSE(got.Clouds[2].Present);
  EXPECT_EQ(got.Water.WaveMode, wmGiven);
  EXPECT_TRUE(near16(30.0f, got.Water.Waves[0].Length));
  EXPECT_TRUE(nearAngle(2.0f, got.Water.Waves[0].Rz));
  EXPECT_TRUE(near16(15.0f, got.Water.Waves[2].Length));
  EXPECT_TRUE(nearAngle(1.0f, got.Water.CurrentRz));
  EXPECT_TRUE(near16(0.5f, got.Water.CurrentSpeed));
  EXPECT_TRUE(near16(285.16f, got.Water.WaterTemperature));
  EXPECT_TRUE(near16(301.5f, got.Weather.AirTemperature));
  EXPECT_TRUE(near16(3000.0f, got.Weather.AirVisibility));
  EXPECT_TRUE(near16(12.3f, got.Weather.WindSpeed));
  EXPECT_TRUE(nearAngle(1.5707964f, got.Weather.WindRz));
  EXPECT_TRUE(nearAngle(0.2f, got.Weather.WindRzVar));
}

TEST(CoordPrecision, RoundTripToTheNearestSingle) {
  const struct {
    double In;
    float Out;
  } cases[] = {{123456.789, 123456.7890625f}, {-0.1, -0.100000001490116f}, {16777217.0, 16777216.0f}, {0, 0}};
  for (const auto& c : cases) {
    TCoord2D narrow;
    Coord2DFromDbl(TCoord2DDbl{c.In, -c.In}, narrow);
    EXPECT_EQ(narrow.x, c.Out) << c.In;
    EXPECT_EQ(narrow.y, -c.Out) << c.In;
    TCoord2DDbl wide;
    Coord2DToDbl(narrow, wide);
    EXPECT_EQ(wide.x, double(c.Out));
  }
}

}  // namespace
