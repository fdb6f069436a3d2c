// The session search against a small answering server on loopback.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/wire_io.h"
#include "multiplayer/session_finder.h"
#include "multiplayer/session_messages.h"
#include "multiplayer/udp_errors.h"
#include "multiplayer/udp_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;

const TGUID kProduct = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
const TGUID kOther = {0x99, 0x22, 0x33, {1}};
const TGUID kScenery = {0x5C, 1, 2, {3}};

// Writes the payload with the program's own writer. The fixed layout comes to 140 bytes, so 200
// are enough and the buffer is then cut to what was written; the default of 8 users fills the
// session.
Bytes AnswerPayload(const TGUID& product, const TGUID& scenery, uint32_t version, uint8_t users = 8) {
  TServerAckSessionInfo a;
  a.ProductGUID = product;
  a.ConnectionType = 1;
  a.UserCount = users;
  a.MaxPlayers = 8;
  a.SessionName = "Regatta";
  a.SceneryGUID = scenery;
  a.SceneryVersion = version;
  a.SceneryName = "Server's name";
  Bytes b(200);
  TWireWriter w(b.data(), b.size());
  a.Write(w);
  b.resize(w.Length());
  return b;
}

// An unreliable packet around a payload.
void AppendPacket(Bytes& datagram, const Bytes& payload) {
  // The header holds the payload size above the low four bits and goes out low byte first: 140
  // bytes give 140 * 16 + 4 = 2244 = 0x08C4, sent as C4 08. Twelve bits are left for the size, so
  // a payload may not exceed 4095 bytes.
  const uint16_t header = static_cast<uint16_t>(payload.size() << 4 | 4);
  datagram.push_back(static_cast<uint8_t>(header));
  datagram.push_back(static_cast<uint8_t>(header >> 8));
  for (int i = 0; i < 4; ++i) datagram.push_back(0);
  datagram.insert(datagram.end(), payload.begin(), payload.end());
}

// Answers every request with the datagram the test chose.
class TAnswerer final : public IEventPump {
 public:
  TPosixUDPSocket Socket;
  Bytes Reply;
  int Requests = 0;
  Bytes LastRequest;

  TAnswerer() { Socket.Bind(LoopbackAddress(0)); }
  uint16_t Port() const { return AddressPort(Socket.LocalAddress()); }

  // The finder calls this from inside its wait, so client and server share one thread without
  // locks. Requests are read until ReceiveFrom returns a negative value; with an empty Reply they
  // are counted but not answered.
  void ProcessPendingEvents() override {
    uint8_t buffer[4096];
    sockaddr_in from{};
    int err = 0;
    for (;;) {
      const ptrdiff_t n = Socket.ReceiveFrom(buffer, sizeof buffer, &from, err);
      if (n < 0) break;
      ++Requests;
      LastRequest.assign(buffer, buffer + n);
      if (!Reply.empty()) Socket.SendTo(Reply.data(), Reply.size(), &from, err);
    }
  }
};

class FinderTest : public ::testing::Test {
 protected:
  // Clock and Server stand before Finder, which keeps a reference to one and a pointer to the
  // other; members are built in this order and destroyed in reverse.
  TSteadyTransportClock Clock;
  TAnswerer Server;
  TSessionFinder Finder{kProduct, Clock, &Server};
  uint8_t Answer[kSessionAnswerSize] = {};
  uint16_t Length = 0;
};

TEST_F(FinderTest, AnswerAfterAStrayPacketInTheSameDatagramIsFound) {
  Bytes d;
  AppendPacket(d, AnswerPayload(kOther, kScenery, 1));      // another product
  AppendPacket(d, Bytes{3, 1, 2});                          // too short for an answer
  AppendPacket(d, AnswerPayload(kProduct, TGUID{}, 0, 8));  // ours, no scenery
  Server.Reply = d;
  ASSERT_EQ(Finder.FindSession("127.0.0.1", Server.Port(), Length, Answer, {}, 2.0f), kSessionFound);
  const TSessionInfo info = TSessionInfo::FromAnswer("127.0.0.1", Server.Port(), Answer, Length);
  EXPECT_EQ(info.SessionName, "Regatta");
  EXPECT_EQ(info.MaxPlayers, 8);
  EXPECT_FALSE(info.HasRoom());  // a full session is still found
  // 0x14 is 1 * 16 + 4, a one-byte payload; four zero bytes follow, then type 1,
  // ClientReqSessionInfo.
  EXPECT_EQ(Server.LastRequest, (Bytes{0x14, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Finder.RequestCounter(), 1u);
}

TEST_F(FinderTest, AFloodFromTheServersAddressDoesNotHideItsAnswer) {
  // Stray datagrams on every round, far more than one a round, and the
  // answer from the second request on: read one a round, it would sit
  // behind a queue that only grows (or be dropped with a full buffer).
  struct TFlooder final : IEventPump {
    TPosixUDPSocket Socket;
    Bytes Answer;
    int Requests = 0;
    sockaddr_in Client{};
    bool Known = false;
    TFlooder() { Socket.Bind(LoopbackAddress(0)); }
    void ProcessPendingEvents() override {
      uint8_t buffer[512];
      sockaddr_in from{};
      int err = 0;
      bool answer = false;
      while (Socket.ReceiveFrom(buffer, sizeof buffer, &from, err) >= 0) {
        // The address outlives this call so that strays also go out on rounds without a new
        // request, while `answer` starts as false each time.
        Client = from, Known = true;
        answer |= ++Requests >= 2;
      }
      if (!Known) return;
      Bytes stray;
      AppendPacket(stray, AnswerPayload(kOther, kScenery, 1));
      for (int i = 0; i < 20; ++i) Socket.SendTo(stray.data(), stray.size(), &Client, err);
      // The answer queues behind the 20 strays of its round, so the search must read past them to
      // reach it.
      if (answer) Socket.SendTo(Answer.data(), Answer.size(), &Client, err);
    }
  } flooder;
  AppendPacket(flooder.Answer, AnswerPayload(kProduct, kScenery, 1));
  TUDPSessionFinder finder(kProduct, Clock, &flooder);
  EXPECT_EQ(finder.FindSession("127.0.0.1", AddressPort(flooder.Socket.LocalAddress()), Length, Answer, 10.0f),
            kSessionFound);
  EXPECT_GE(flooder.Requests, 2);
}

TEST_F(FinderTest, SceneryCheck) {
  const struct {
    std::vector<TSceneryEntry> Installed;
    uint32_t Version;
    int Expected;
    const char* Name;
  } cases[] = {
      {{}, 3, kSessionSceneryMissing, "Server's name"},
      {{{kScenery, 3, "Home waters"}}, 3, kSessionFound, "Home waters"},
      {{{kScenery, 2, "Home waters"}}, 3, kSessionSceneryVersion, "Home waters"},
  };
  for (const auto& c : cases) {
    // AppendPacket adds to the end, so without this the previous case's answer would stand first
    // in the datagram.
    Server.Reply.clear();
    AppendPacket(Server.Reply, AnswerPayload(kProduct, kScenery, c.Version));
    EXPECT_EQ(Finder.FindSession("127.0.0.1", Server.Port(), Length, Answer, c.Installed, 2.0f), c.Expected);
    // The answer is decoded for the failing cases too: a version mismatch already carries the
    // installed name, while a missing scenery keeps the server's.
    EXPECT_EQ(TSessionInfo::FromAnswer("h", 1, Answer, Length).SceneryName, c.Name);
  }
}

TEST_F(FinderTest, NoServerGivesNoSessionAfterResendingEveryHalfSecond) {
  Server.Reply.clear();
  EXPECT_EQ(Finder.TUDPSessionFinder::FindSession("127.0.0.1", Server.Port(), Length, Answer, 1.2f),
            kSessionNoAnswer);
  // Requests at 0, 0.5 and 1.0 s fit into the 1.2 s window; the next would be due at 1.5 s.
  EXPECT_EQ(Server.Requests, 3);
  // A closed port refuses: still no session, not an error.
  uint16_t closed;
  {
    // Binding finds a free port number; the inner scope ends before the search starts, so that
    // nothing listens there any more.
    TPosixUDPSocket s;
    s.Bind(LoopbackAddress(0));
    closed = AddressPort(s.LocalAddress());
  }
  EXPECT_EQ(Finder.TUDPSessionFinder::FindSession("127.0.0.1", closed, Length, Answer, 1.2f), kSessionNoAnswer);
  EXPECT_EQ(Finder.TUDPSessionFinder::FindSession("no-such-host.invalid", 1, Length, Answer, 1.0f),
            kSessionHostUnknown);
}

TEST_F(FinderTest, CancelEndsTheSearch) {
  struct TCancelPump final : IEventPump {
    TUDPSessionFinder* Finder = nullptr;
    void ProcessPendingEvents() override { Finder->Cancel(); }
  } pump;
  TUDPSessionFinder finder(kProduct, Clock, &pump);
  pump.Finder = &finder;
  EXPECT_EQ(finder.FindSession("127.0.0.1", Server.Port(), Length, Answer, 5.0f), kSessionNoAnswer);
  // One request has gone out by the time the pump cancels, and the search ends before the
  // half-second resend.
  EXPECT_EQ(finder.RequestsSent(), 1u);
}

TEST_F(FinderTest, ASecondWaitFromInsideAWaitIsRefused) {
  struct TNestingPump final : IEventPump {
    TUDPSessionFinder* Finder = nullptr;
    std::string Error;
    void ProcessPendingEvents() override {
      uint8_t a[kSessionAnswerSize];
      uint16_t n;
      // The nested search has to raise: if it returned, Error would stay empty and the last check
      // would fail. Catching the exception here keeps it from unwinding the outer search, which
      // Cancel then ends.
      try {
        Finder->FindSession("127.0.0.1", 9, n, a, 1.0f);
      } catch (const EUDPError& e) {
        Error = e.Message();
      }
      Finder->Cancel();
    }
  } pump;
  TUDPSessionFinder finder(kProduct, Clock, &pump);
  pump.Finder = &finder;
  EXPECT_EQ(finder.FindSession("127.0.0.1", Server.Port(), Length, Answer, 5.0f), kSessionNoAnswer);
  EXPECT_EQ(pump.Error, "A wait for a network answer is already running.");
}

}  // namespace
