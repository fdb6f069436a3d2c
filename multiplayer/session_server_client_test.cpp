/*
 * Drives TSessionServerClient against a local HTTP test server and checks the form it posts, the
 * replies it accepts and the events it raises. Each fixture test queues a reply on the server,
 * starts a command and compares what the callbacks stored in Seen. Synchronous commands turn the
 * Qt event loop through TQtPump until they finish, so results can be checked right after the call;
 * asynchronous ones need RunUntil or RunFor. The later tests abort or destroy the client while a
 * command or an event handler is still running.
 */
#include "multiplayer/session_server_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "foundation/text_conversions.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/net/testing/http_test_server.h"
#include "platform/net/testing/qt_event_loop.h"

namespace {

using TMode = THttpTestServer::TMode;

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object.
const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreApplicationEnvironment);

// OnRound runs before the Qt events of each round, which lets a test act in the middle of a
// synchronous wait.
class TQtPump final : public IEventPump {
 public:
  void ProcessPendingEvents() override {
    ++Rounds;
    if (OnRound) OnRound();
    // The 10 ms limit bounds one round, so the waiting command gets control back to check its own
    // state.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  int Rounds = 0;
  std::function<void()> OnRound;
};


const TGUID kProduct = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// What the events of one command reported.
struct TSeen {
  std::vector<int> Versions;
  std::vector<int> Errors;
  struct TEntry {
    int Index, Count;
    bool HasRecord;
    TSessionData Record;
  };
  std::vector<TEntry> Sessions;
  std::vector<int> Values;
};

struct Lobby : ::testing::Test {
  THttpTestServer Server;
  TQtHttpClient Http;
  TQtPump Pump;
  TSteadyTransportClock Clock;
  // Declared after the HTTP client, pump and clock it is built with, so it is destroyed before
  // them.
  std::unique_ptr<TSessionServerClient> Client =
      std::make_unique<TSessionServerClient>(Http, &Pump, Clock, "Ondrevik Helm 1");
  TSeen Seen;

  void SetUp() override {
    Client->OnVersion = [this](TSessionServerClient&, int v) { Seen.Versions.push_back(v); };
    Client->OnError = [this](TSessionServerClient& c, uint8_t command) {
      // The command must already be cleared when the error event runs; the failed one arrives as
      // the argument instead.
      EXPECT_EQ(c.Command(), 0);
      Seen.Errors.push_back(command);
    };
    Client->OnSessionList = [this](TSessionServerClient&, int index, const TSessionData* r, int count) {
      // The record is copied because it is checked only after the event has returned. A null
      // record is stored as a default one with HasRecord false.
      Seen.Sessions.push_back({index, count, r != nullptr, r ? *r : TSessionData{}});
    };
    Client->OnAddSession = [this](TSessionServerClient&, int v) { Seen.Values.push_back(v); };
  }
  std::string Address() const { return Server.Url("/lobby/server.php"); }
  // A synchronous session list against the reply.
  bool List(const THttpTestServer::TReply& reply) {
    Server.Push(reply);
    Client->Url = Address();
    Client->RequestSessionList("", "", 16777216, kProduct);
    return !Client->Failed();
  }
};

// One session entry of 11 lines.
std::string Entry(const std::string& address, const std::string& name, const std::string& port = "4000") {
  // The fixed lines are read back as connection type 2, scenery version 16777216 and 3 of at most
  // 8 players. The address is a signed decimal number, not dotted text.
  return address + "\n" + port + "\n2\n" + name + "\nGull Island\n{00112233-4455-6677-8899-AABBCCDDEEFF}\n" +
         "16777216\n3\n8\n0\n0\n";
}

TEST_F(Lobby, TheVersionCheckPostsItsFormAndReadsOneNumber) {
  struct TCase {
    std::string Reply;
    TMode Mode;
    bool Ok;
    int Version;
  };
  // Only the first line counts, and a carriage return before its end spoils the number.
  // 99999999999 does not fit a 32-bit int. A byte 0xFF ends the text: in front of the digits it
  // leaves nothing to read, behind them the number stands.
  const TCase cases[] = {
      {"16777216", TMode::Whole, true, 16777216},
      {"16777216\n", TMode::OneByte, true, 16777216},
      {"16777215\nrest", TMode::Whole, true, 16777215},
      {"16777216\r\n", TMode::Whole, false, 0},
      {"", TMode::Whole, false, 0},
      {"version", TMode::Whole, false, 0},
      {"99999999999", TMode::Whole, false, 0},
      {"\xFF" "16777216\n", TMode::Whole, false, 0},
      {"16777216\xFFgarbage", TMode::Whole, true, 16777216},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reply);
    // The same client serves every case, so events of the previous one must not be counted again.
    Seen = {};
    Server.Push(THttpTestServer::Text(200, c.Reply, c.Mode));
    Client->RequestVersion(16777216, Address());
    EXPECT_EQ(Client->Failed(), !c.Ok);
    EXPECT_EQ(Client->Command(), 0);
    if (c.Ok) {
      EXPECT_EQ(Seen.Versions, std::vector<int>{c.Version});
      EXPECT_TRUE(Seen.Errors.empty());
    } else {
      EXPECT_TRUE(Seen.Versions.empty());
      EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestVersion});
    }
  }
  // The server keeps its requests in order; the cases all send the same form, so the first stands
  // for them.
  const auto request = Server.Requests().at(0);
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/lobby/server.php");
  EXPECT_EQ(request.Body, "c=rv&vr=16777216");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("User-Agent"), "Ondrevik Helm 1");
}

TEST_F(Lobby, TransportFailuresAreFailedCommands) {
  struct TCase {
    const char* Name;
    THttpTestServer::TReply Reply;
  };
  // The replies with status 500 and 404 carry a valid version, so only the status can make them
  // fail. The redirect must count as a failure too.
  const TCase cases[] = {
      {"error status", THttpTestServer::Text(500, "16777216\n")},
      {"not found", THttpTestServer::Text(404, "16777216\n")},
      {"redirect", {TMode::Whole, "HTTP/1.1 302 Found\r\nLocation: http://example.invalid/\r\nContent-Length: 0\r\n\r\n"}},
      {"over the cap", THttpTestServer::Text(200, std::string(2000, '1'))},
      {"closed", THttpTestServer::Close()},
  };
  // Low enough that the body of 2000 digits exceeds it, while the short bodies of the other cases
  // stay far below.
  Client->ReplyCap = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Seen = {};
    Server.Push(c.Reply);
    Client->RequestVersion(16777216, Address());
    EXPECT_TRUE(Client->Failed());
    EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestVersion});
    EXPECT_TRUE(Seen.Versions.empty());
  }
}

TEST_F(Lobby, ASilentServerTimesOutAndAClosedPortFails) {
  Client->TotalTimeout = 1.0;
  Server.Push(THttpTestServer::Silent());
  QElapsedTimer clock;
  clock.start();
  Client->RequestVersion(16777216, Address());
  // The lower bound leaves 100 ms of slack under the one-second limit; the upper one is wide so
  // that a slow machine does not fail the test.
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 6000);
  EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestVersion});

  Seen = {};
  Client->RequestVersion(16777216, "http://127.0.0.1:" + std::to_string(THttpTestServer::UnusedPort()) + "/server.php");
  EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestVersion});
  Seen = {};
  // A scheme other than HTTP must end in the same error event as a failed connection.
  Client->RequestVersion(16777216, "ftp://127.0.0.1/server.php");
  EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestVersion});
}

TEST_F(Lobby, SessionListsAreReadRecordByRecord) {
  ASSERT_TRUE(List(THttpTestServer::Text(
      200, "3\n" + Entry("-1062731510", "One") + Entry("16777343", "Two") + Entry("0", "Three", "70000"),
      TMode::OneByte)));
  ASSERT_EQ(Seen.Sessions.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Seen.Sessions[i].Index, i + 1);
    EXPECT_EQ(Seen.Sessions[i].Count, 3);
  }
  const TSessionData& one = Seen.Sessions[0].Record;
  // -1062731510 is 0xC0A8010A read as a signed 32-bit number, and the highest byte is printed
  // first: 192.168.1.10. In the same way 16777343, or 0x0100007F, gives 1.0.0.127.
  EXPECT_EQ(DottedAddress(one.Address), "192.168.1.10");
  EXPECT_EQ(one.Port, 4000);
  EXPECT_EQ(one.ConnectionType, 2);
  EXPECT_EQ(one.SessionName, "One");
  EXPECT_EQ(one.SceneryName, "Gull Island");
  EXPECT_EQ(GUIDToStr(one.SceneryGUID), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(one.SceneryVersion, 16777216u);
  EXPECT_EQ(one.Players, 3);
  EXPECT_EQ(one.MaxPlayers, 8);
  EXPECT_EQ(DottedAddress(Seen.Sessions[1].Record.Address), "1.0.0.127");
  // The port is kept as sent, even above 65535.
  EXPECT_EQ(Seen.Sessions[2].Record.Port, 70000);
  EXPECT_EQ(Client->Result(), 1);
  EXPECT_TRUE(Seen.Errors.empty());

  const auto body = Server.Requests().at(0).Body;
  // Empty user and password fields are still sent, and the braces of the GUID are encoded as %7B
  // and %7D.
  EXPECT_EQ(body, "c=rs&vr=0&un=&pw=&pg=%7B12345678-9ABC-DEF0-0102-030405060708%7D&pv=16777216");
}

TEST_F(Lobby, MalformedListsFailWithoutAnyListEvent) {
  struct TCase {
    const char* Name;
    std::string Reply;
    int Result;
  };
  // Unlike the version number, the last line of a list must end in a line feed.
  std::string noLastLF = "1\n" + Entry("1", "A");
  noLastLF.pop_back();
  // The replies -5 and -6 are handed on through Result, and -5 also where a record's address is
  // expected; other failures, -1 included, leave 0. 3232235786 is refused because addresses must
  // fit a signed 32-bit number.
  const TCase cases[] = {
      {"two announced, one given", "2\n" + Entry("1", "A"), 0},
      {"minus five", "-5\n", -5},
      {"minus six", "-6\n", -6},
      {"a record that reads minus five", "1\n-5\n" + Entry("1", "A").substr(2), -5},
      {"count with CR", "1\r\n" + Entry("1", "A"), 0},
      {"port not a number", "1\n" + Entry("1", "A", "x"), 0},
      {"address over 32 bits signed", "1\n" + Entry("3232235786", "A"), 0},
      {"bad GUID", "1\n1\n4000\n2\nA\nB\n{nope}\n1\n1\n8\n0\n0\n", 0},
      {"a cut record", "1\n1\n4000\n2\n", 0},
      {"last line without line feed", noLastLF, 0},
      {"negative count", "-1\n", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Seen = {};
    EXPECT_FALSE(List(THttpTestServer::Text(200, c.Reply)));
    // Holds even when the first of two announced records is sound, so the whole list has to be
    // read before the first event is raised.
    EXPECT_TRUE(Seen.Sessions.empty());
    EXPECT_EQ(Seen.Errors, std::vector<int>{kLobbyRequestSessionList});
    EXPECT_EQ(Client->Result(), c.Result);
  }
}

TEST_F(Lobby, AnEmptyListIsOneEventWithoutARecord) {
  ASSERT_TRUE(List(THttpTestServer::Text(200, "0\n")));
  ASSERT_EQ(Seen.Sessions.size(), 1u);
  EXPECT_EQ(Seen.Sessions[0].Index, 0);
  EXPECT_EQ(Seen.Sessions[0].Count, 0);
  EXPECT_FALSE(Seen.Sessions[0].HasRecord);
  // Text after a byte 0xFF is not read.
  Seen = {};
  // The literal is split after \xFF because the digit 5 would otherwise continue the hex escape.
  ASSERT_TRUE(List(THttpTestServer::Text(200, "0\n\xFF" "5\nrubbish")));
  EXPECT_EQ(Seen.Sessions.size(), 1u);
}

TEST_F(Lobby, AsynchronousCommandsReportThroughTheLoop) {
  Client->Async = true;
  Server.Push(THttpTestServer::Text(200, "1\n" + Entry("1", "A")));
  Client->Url = Address();
  Client->RequestSessionList("", "", 16777216, kProduct);
  // The request has only been started here: the command stays set and no event comes before the
  // loop runs.
  EXPECT_EQ(Client->Command(), kLobbyRequestSessionList);
  EXPECT_TRUE(Seen.Sessions.empty());
  ASSERT_TRUE(RunUntil([&] { return !Seen.Sessions.empty(); }));
  EXPECT_EQ(Client->Command(), 0);

  // The server's registration commands go the same way.
  Server.Push(THttpTestServer::Text(200, "42\n"));
  // A command can also be built by hand. It goes to the Url set above, and AddParam's value
  // arrives encoded, with a space as %20 and an ampersand as %26.
  Client->BeginCommand(kLobbyAddSession);
  Client->AddParam("sn", "My session & more");
  EXPECT_TRUE(Client->Execute());
  ASSERT_TRUE(RunUntil([&] { return !Seen.Values.empty(); }));
  EXPECT_EQ(Seen.Values, std::vector<int>{42});
  EXPECT_EQ(Client->Result(), 42);
  EXPECT_EQ(Server.Requests().at(1).Body, "c=as&sn=My%20session%20%26%20more");
}

TEST_F(Lobby, StopJoinOrCancelDuringARequestRaisesNothing) {
  // Stop: an abort of the running asynchronous list.
  Client->Async = true;
  Server.Push(THttpTestServer::Silent());
  Client->Url = Address();
  Client->RequestSessionList("", "", 16777216, kProduct);
  // Waits until the server has the request, so that Abort meets a command that is really under
  // way.
  ASSERT_TRUE(RunUntil([&] { return Server.Requests().size() >= 1; }));
  Client->Abort();
  EXPECT_EQ(Client->Command(), 0);
  // Gives a late event 200 ms to show itself before its absence is checked.
  RunFor(200);
  EXPECT_TRUE(Seen.Errors.empty());
  EXPECT_TRUE(Seen.Sessions.empty());

  // Cancel: the window and its client go while the request runs.
  Client->RequestSessionList("", "", 16777216, kProduct);
  ASSERT_TRUE(RunUntil([&] { return Server.Requests().size() >= 2; }));
  Client.reset();
  RunFor(200);
  EXPECT_TRUE(Seen.Errors.empty());
  // Http outlives the client, so this shows that destroying the client also ended its request
  // there.
  EXPECT_EQ(Http.Running(), 0u);
}

TEST_F(Lobby, TheClientMayGoWhileASynchronousCommandWaits) {
  Server.Push(THttpTestServer::Silent());
  // The hook runs inside RequestVersion's own wait and destroys the client there once the request
  // has arrived. The call must then return without touching its object and without raising an
  // event.
  Pump.OnRound = [&] {
    if (Server.Requests().size() == 1) Client.reset();
  };
  Client->RequestVersion(16777216, Address());
  EXPECT_EQ(Client, nullptr);
  EXPECT_TRUE(Seen.Errors.empty());
}

TEST_F(Lobby, AnEventHandlerMayDestroyTheClientMidList) {
  Client->OnSessionList = [this](TSessionServerClient&, int index, const TSessionData*, int) {
    Seen.Sessions.push_back({index, 0, true, {}});
    Client.reset();
  };
  Server.Push(THttpTestServer::Text(200, "2\n" + Entry("1", "A") + Entry("2", "B")));
  // The handler empties Client during the call, so raw only starts the command and must not be
  // used afterwards.
  TSessionServerClient* raw = Client.get();
  raw->Url = Address();
  raw->RequestSessionList("", "", 16777216, kProduct);
  // Two records were sent, but the list must stop after the event that destroyed the client.
  EXPECT_EQ(Seen.Sessions.size(), 1u);
}

TEST(LobbyNames, CommandNamesAndEncoding) {
  EXPECT_EQ(TSessionServerClient::CommandName(1), "RequestVersion");
  EXPECT_EQ(TSessionServerClient::CommandName(9), "RequestSessionList");
  // 138 still names a command, while 0 and 11 have no name and give an empty string.
  EXPECT_EQ(TSessionServerClient::CommandName(128 + 10), "RequestPlayerList");
  EXPECT_EQ(TSessionServerClient::CommandName(0), "");
  EXPECT_EQ(TSessionServerClient::CommandName(11), "");
  // Encoding works byte by byte: 0xE9 becomes %E9 and the slash %2F, while the tilde stays as it
  // is.
  EXPECT_EQ(TSessionServerClient::UrlEncode("a b&c=d/\xE9~"), "a%20b%26c%3Dd%2F%E9~");
  EXPECT_EQ(DottedAddress(0xC0A8010A), "192.168.1.10");
}

}  // namespace
