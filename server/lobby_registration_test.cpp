/*
 * Checks the lobby registration end to end against a local HTTP test server, comparing the request
 * bodies it received. Tests push replies before the code asks for them: the version answer first,
 * then the registration's, then those for later commands. They register, feed in joins, leaves and
 * keep-alives, and let SendQueued drive Tick until the requests have arrived. One test puts a real
 * session host in front of the registration, and the last checks the parameter texts without a
 * network.
 */
#include "server/lobby_registration.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <locale>

#include "foundation/text_conversions.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/net/testing/qt_event_loop.h"
#include "server/multiplayer_session.h"
#include "server/testing/raw_session_client.h"

namespace {

// Registered during static initialization, so the environment is known before the tests run;
// GoogleTest owns the object and deletes it.
const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreApplicationEnvironment);

// Lets the client's synchronous waits run the Qt event loop; a call spends at most about 10 ms on
// events, so the client soon regains control.
class TQtPump final : public IEventPump {
 public:
  void ProcessPendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }
};

// A decimal comma wherever the C++ library formats numbers.
struct TCommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

const TGUID kProduct = {0x5B2E8F14, 0x6C3D, 0x4A97, {0x8E, 0x0B, 0x2D, 0x71, 0xF9, 0x6C, 0x0A, 0x48}};
const TGUID kScenery = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// ProtocolVersion is left at its default, kLobbyVersion, which is where nv=16777216 in the
// expected body comes from.
TLobbySessionInfo Info() {
  TLobbySessionInfo i;
  i.PublicAddress = 0xC0A8010A;  // 192.168.1.10
  i.PublicPort = 4000;
  i.ProductGUID = kProduct;
  i.ProgramVersion = 16777216;
  i.SceneryGUID = kScenery;
  i.SceneryVersion = 3;
  i.ConnectionType = 2;
  i.MaxPlayers = 4;
  i.SessionName = "Evening race";
  i.SceneryName = "Gull Island";
  return i;
}

TServerUser User(uint8_t id, const std::string& name, double x) {
  TServerUser u;
  u.Ticket.Id = id;
  u.Join.UserName = name;
  u.OwnBoatGUID = kScenery;
  u.OwnBoatVersion = 7;
  u.X = x;
  u.Y = -2.25;
  u.Heading = 1.5f;
  return u;
}

// Member order matters: Client is built from Http, Pump and Clock, and Lobby refers to Client.
// Destruction runs in reverse, so Lobby's destructor can still clear its handlers on a live
// Client.
struct LobbyRegistration : ::testing::Test {
  THttpTestServer Server;
  TQtHttpClient Http;
  TQtPump Pump;
  TSteadyTransportClock Clock;
  TSessionServerClient Client{Http, &Pump, Clock, "Ondrevik Helm 1"};
  TLobbyRegistration Lobby{Client};
  std::vector<std::string> Errors;

  void SetUp() override {
    Client.TotalTimeout = 10;
    Lobby.OnError = [this](const std::string& t) { Errors.push_back(t); };
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> b;
    for (const auto& r : Server.Requests()) b.push_back(r.Body);
    return b;
  }
  // Ticks the queue until `count` requests reached the lobby.
  bool SendQueued(size_t count) {
    // The count includes the two requests of the registration, so the first queued command is
    // request 3. The client must also be idle again, so that the reply has been handled before a
    // test looks at the result.
    return RunUntil(
        [&] {
          Lobby.Tick();
          return Server.Requests().size() >= count && Client.Command() == 0;
        },
        30);
  }
};

}  // namespace

TEST_F(LobbyRegistration, RegistersWithTheExactBodiesOnEitherAddressForm) {
  for (const char* base : {"/lobby", "/lobby/"}) {
    THttpTestServer lobby;
    lobby.Push(THttpTestServer::Text(200, "16777216\n"));
    lobby.Push(THttpTestServer::Text(200, "12\n"));
    TSessionServerClient client(Http, &Pump, Clock, "Ondrevik Helm 1");
    TLobbyRegistration reg(client);
    EXPECT_EQ(reg.Register(lobby.Url(base), Info()), TLobbyRegistration::TStart::Registered);
    EXPECT_TRUE(reg.Connected());
    const auto requests = lobby.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "/lobby/server.php");
    EXPECT_EQ(requests[1].Target, "/lobby/server.php");
    EXPECT_EQ(requests[0].Body, "c=rv&vr=16777216");
    EXPECT_EQ(requests[1].Body,
              "c=as&vr=16777216&ip=-1062731510&pt=4000&pg=%7B5B2E8F14-6C3D-4A97-8E0B-2D71F96C0A48%7D&pv=16777216"
              "&nv=16777216&nt=2&sn=Evening%20race&sc=Gull%20Island&sg=%7B11111111-2222-3333-0404-040404040404%7D"
              "&sv=3&mp=4&st=0&ds=beta%20testing%20only&fl=0&un=&pw=");
  }
}

TEST_F(LobbyRegistration, QueuesJoinsAndLeavesInOrderWithPointDecimals) {
  Server.Push(THttpTestServer::Text(200, "16777216\n"));
  Server.Push(THttpTestServer::Text(200, "0\n"));
  Server.Push(THttpTestServer::Text(200, "1\n"));
  ASSERT_EQ(Lobby.Register(Server.Url("/"), Info()), TLobbyRegistration::TStart::Registered);
  // The global locale changes after the registration, so the positions sent below are formatted
  // while a decimal comma is in force. The new locale owns the facet.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TCommaNumbers));
  // Joined and left before the join went out: neither goes.
  Lobby.UserJoined(User(3, "Anna", 12.5));
  Lobby.UserLeft(User(3, "Anna", 12.5));
  EXPECT_EQ(Lobby.Queued(), 0u);
  // Joined, announced, then left: both go, the join first.
  Lobby.UserJoined(User(3, "Anna", 12.5));
  // Once this returns, the join has left the queue, so the leave that follows finds nothing to
  // take back and is queued itself.
  ASSERT_TRUE(SendQueued(3));
  Lobby.UserLeft(User(3, "Anna", 12.5));
  ASSERT_TRUE(SendQueued(4));
  TKeepAliveList list;
  list.State = 2;
  list.Entries = {{0, 5, 1.25f, -3.5f, 0.5f}};
  Lobby.KeepAlive(list);
  ASSERT_TRUE(SendQueued(5));
  std::locale::global(previous);
  const auto b = Bodies();
  ASSERT_EQ(b.size(), 5u);
  const std::string head = "vr=16777216&ip=-1062731510&pt=4000";
  EXPECT_EQ(b[2], "c=ap&" + head + "&id=0&si=3&nn=Anna&bn=&bg=%7B11111111-2222-3333-0404-040404040404%7D&bv=7"
                                   "&px=12.5000000&py=-2.2500000&rz=1.5000000");
  EXPECT_EQ(b[3], "c=dp&" + head + "&id=0&si=3");
  EXPECT_EQ(b[4], "c=ks&" + head + "&st=2&bc=1&bi1=0&bs1=5&bx1=1.2500000&by1=-3.5000000&bz1=0.5000000");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LobbyRegistration, AKeepAliveRefusedEndsTheUpdatesButStopStillDeletes) {
  Server.Push(THttpTestServer::Text(200, "16777216\n"));
  Server.Push(THttpTestServer::Text(200, "0\n"));
  Server.Push(THttpTestServer::Text(200, "-1\n"));
  ASSERT_EQ(Lobby.Register(Server.Url("/"), Info()), TLobbyRegistration::TStart::Registered);
  // An empty list keeps State at 0, which gives st=0&bc=0 with no entries after it.
  Lobby.KeepAlive({});
  ASSERT_TRUE(SendQueued(3));
  EXPECT_FALSE(Lobby.Connected());
  Lobby.UserJoined(User(1, "Bert", 0));
  EXPECT_EQ(Lobby.Queued(), 0u);
  Server.Push(THttpTestServer::Text(200, "1\n"));
  // The queue object still exists after the refusal, so Unregister sends the deletion with the
  // stored address and port.
  Lobby.Unregister();
  const auto b = Bodies();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[2], "c=ks&vr=16777216&ip=-1062731510&pt=4000&st=0&bc=0");
  EXPECT_EQ(b[3], "c=ds&vr=16777216&ip=-1062731510&pt=4000");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(LobbyRegistration, RunsWithoutEntryWhenTheLobbyFailsOrRefuses) {
  // Requests is 1 when the version step fails and 2 when AddSession is refused, as no step follows
  // a failed one. Error is compared as a prefix because the server's address, with its changing
  // port, can follow it.
  struct TCase {
    const char* Name;
    std::vector<THttpTestServer::TReply> Replies;
    size_t Requests;
    std::string Error;
  } const cases[] = {
      {"another version", {THttpTestServer::Text(200, "2\n")}, 1, "Unsuported version."},
      {"not a number", {THttpTestServer::Text(200, "lobby\n")}, 1, "No session server found on: "},
      {"refused", {THttpTestServer::Text(200, "16777216\n"), THttpTestServer::Text(200, "-10\n")}, 2,
       "Too many sessions."},
      {"unknown refusal", {THttpTestServer::Text(200, "16777216\n"), THttpTestServer::Text(200, "-77\n")}, 2,
       "unknown error: (-77)"},
  };
  for (const TCase& c : cases) {
    THttpTestServer lobby;
    for (const auto& r : c.Replies) lobby.Push(r);
    TSessionServerClient client(Http, &Pump, Clock, "Ondrevik Helm 1");
    TLobbyRegistration reg(client);
    std::vector<std::string> errors;
    reg.OnError = [&](const std::string& t) { errors.push_back(t); };
    EXPECT_EQ(reg.Register(lobby.Url("/"), Info()), TLobbyRegistration::TStart::NotRegistered) << c.Name;
    EXPECT_FALSE(reg.Connected()) << c.Name;
    reg.UserJoined(User(1, "Cleo", 0));
    EXPECT_EQ(reg.Queued(), 0u) << c.Name;
    // Nothing was registered, so this must send nothing; the request count below confirms it.
    reg.Unregister();
    EXPECT_EQ(lobby.Requests().size(), c.Requests) << c.Name;
    ASSERT_EQ(errors.size(), 1u) << c.Name;
    EXPECT_EQ(errors[0].substr(0, c.Error.size()), c.Error) << c.Name;
  }
  // Nobody listening.
  const std::string url = "http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/";
  EXPECT_EQ(Lobby.Register(url, Info()), TLobbyRegistration::TStart::NotRegistered);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "No session server found on: " + url);
}

// The path the program takes: the session server's events, as its window
// passes them on, reach the registration. Anna joins and leaves between
// two rounds of the host (one tick of the window's timer): the lobby hears
// of her neither as joined nor as left. Bert joins in one round and leaves
// in a later one: the lobby gets his join, then his leave.
TEST_F(LobbyRegistration, TheHostReportsAQuickJoinAndLeaveInOrderAndTheLobbyHearsNeither) {
  Server.Push(THttpTestServer::Text(200, "16777216\n"));
  Server.Push(THttpTestServer::Text(200, "0\n"));
  Server.Push(THttpTestServer::Text(200, "1\n"));
  Server.Push(THttpTestServer::Text(200, "1\n"));
  ASSERT_EQ(Lobby.Register(Server.Url("/"), Info()), TLobbyRegistration::TStart::Registered);
  TSharedManualClock clock;
  TMultiplayerSession session(ServerApplicationGUID);
  TSessionHostConfig config;
  config.Rules.ProductGUID = kProduct;
  config.Rules.MaxPlayers = 4;
  config.BindAddress = 0x7F000001;
  TServer host(session, config, clock);
  std::vector<std::string> events;
  // The downcast requires that the host's users are TServerUser objects.
  host.OnUserJoined = [&](TUDPSessionHost&, const TSessionUser& u) {
    events.push_back("joined " + u.Join.UserName);
    Lobby.UserJoined(static_cast<const TServerUser&>(u));
  };
  host.OnUserLeft = [&](TUDPSessionHost&, const TSessionUser& u) {
    events.push_back("left " + u.Join.UserName);
    Lobby.UserLeft(static_cast<const TServerUser&>(u));
  };
  // Returns the second byte of the acknowledgement, used below as the user number, or 255 when no
  // acknowledgement arrives.
  auto join = [&](TRawSessionClient& c, const std::string& name, uint32_t installation) -> uint8_t {
    TClientReqJoin j = TestJoinRequest(kProduct, name, installation);
    j.SceneryGUID = session.SceneryGUID();
    j.SceneryVersion = session.SceneryVersion();
    c.Send(EncodeMessage(j));
    const auto* ack = c.WaitFor(TMessageType::ServerAckJoin, 5.0);
    return ack ? (*ack)[1] : 255;
  };
  // The user count is read before the message goes out, so the wait ends when the host has dropped
  // the user.
  auto leave = [&](TRawSessionClient& c, uint8_t id) {
    const int users = host.GetUserCount();
    c.Send(EncodeMessage(TUserLeft{id, 1, 0}));
    return RunUntil([&] { return host.GetUserCount() < users; }, 5);
  };
  TRawSessionClient anna(0x7F000002, host.Port(), clock), bert(0x7F000003, host.Port(), clock);
  const uint8_t annaId = join(anna, "Anna", 1);
  ASSERT_NE(annaId, 255);
  ASSERT_TRUE(leave(anna, annaId));
  // Anna has joined and left by this round. Her leave finds the join still queued, because no Tick
  // has run in between, and takes it out, so the queue ends empty.
  host.ProcessLocked();
  EXPECT_EQ(events, (std::vector<std::string>{"joined Anna", "left Anna"}));
  EXPECT_EQ(Lobby.Queued(), 0u);
  const uint8_t bertId = join(bert, "Bert", 2);
  ASSERT_NE(bertId, 255);
  host.ProcessLocked();
  // The join must go out before Bert leaves; otherwise his leave would cancel it and request 4
  // would not come.
  ASSERT_TRUE(SendQueued(3));
  ASSERT_TRUE(leave(bert, bertId));
  host.ProcessLocked();
  ASSERT_TRUE(SendQueued(4));
  const auto b = Bodies();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[2].substr(0, 5), "c=ap&");
  EXPECT_NE(b[2].find("&si=" + std::to_string(bertId) + "&nn=Bert&"), std::string::npos) << b[2];
  EXPECT_EQ(b[3], "c=dp&vr=16777216&ip=-1062731510&pt=4000&id=0&si=" + std::to_string(bertId));
  EXPECT_EQ(events, (std::vector<std::string>{"joined Anna", "left Anna", "joined Bert", "left Bert"}));
}

// Join and leave churn: the queue holds at most a leave and a join for
// each user number and one keep-alive, and the keep-alive goes before the
// player records so that the session stays in the lobby.
TEST_F(LobbyRegistration, ChurnKeepsTheQueueBoundedAndTheKeepAliveFirst) {
  Server.Push(THttpTestServer::Text(200, "16777216\n"));
  Server.Push(THttpTestServer::Text(200, "0\n"));
  Server.Push(THttpTestServer::Text(200, "1\n"));
  ASSERT_EQ(Lobby.Register(Server.Url("/"), Info()), TLobbyRegistration::TStart::Registered);
  // 28 000 cycles of joins and leaves that never went out cost nothing.
  for (int i = 0; i < 28000; ++i) {
    const TServerUser u = User(uint8_t(i % 200), "Churn", 0);
    Lobby.UserJoined(u);
    Lobby.UserLeft(u);
  }
  EXPECT_EQ(Lobby.Queued(), 0u);
  // Users whose earlier records are queued: a leave and a join at most
  // each, however often they come and go.
  for (int i = 0; i < 200; ++i) Lobby.UserLeft(User(uint8_t(i), "Old", 0));
  for (int i = 0; i < 28000; ++i) {
    const TServerUser u = User(uint8_t(i % 200), "Churn", 0);
    Lobby.UserJoined(u);
    // The last 200 joins, i from 27800 to 27999, have no leave and cover the numbers 0 to 199 once
    // each. With the 200 older leaves that makes 400 records, below the limit of 514.
    if (i < 27800) Lobby.UserLeft(u);
  }
  EXPECT_EQ(Lobby.Queued(), 400u);
  TKeepAliveList first, newest;
  first.State = 0;
  newest.State = 2;
  Lobby.KeepAlive(first);
  // The second list replaces the first at the front, so the count grows by one and st=2 goes out.
  Lobby.KeepAlive(newest);
  EXPECT_EQ(Lobby.Queued(), 401u);
  ASSERT_TRUE(SendQueued(3));
  const auto b = Bodies();
  ASSERT_GE(b.size(), 3u);
  EXPECT_EQ(b[2], "c=ks&vr=16777216&ip=-1062731510&pt=4000&st=2&bc=0");
  // A fourth request may or may not have arrived by now. If it has, it is a leave, because the old
  // leaves were queued before the remaining joins.
  if (b.size() > 3) EXPECT_EQ(b[3].substr(0, 5), "c=dp&");
}

TEST(LobbyParams, AddressesAndPositionsReadAsTheLobbyExpects) {
  EXPECT_EQ(LobbyAddressParam(0xC0A8010A), "-1062731510");
  // 10 times 2^24 plus 1 is 167772161; the top bit is clear, so the number stays positive.
  EXPECT_EQ(LobbyAddressParam(0x0A000001), "167772161");
  // The value rounds to zero at 7 digits but keeps its sign.
  EXPECT_EQ(LobbyPositionParam(-0.00000004), "-0.0000000");
  EXPECT_EQ(LobbyPositionParam(1234567.125), "1234567.1250000");
  EXPECT_EQ(LobbyPositionParam(std::nan("")), "0.0000000");
  EXPECT_EQ(LobbyScriptURL("http://a/b"), LobbyScriptURL("http://a/b/"));
}
