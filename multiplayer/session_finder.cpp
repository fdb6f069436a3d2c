/*
 * Looks for a session by sending a small request to one host again and again and polling for the
 * answer. FindSession runs both steps inside WaitWhilePumping, so the window stays alive and its
 * handlers may cancel the search or destroy the finder. PollAnswer and FindAnswerIn take the
 * datagrams apart until a payload fits this protocol version and product. TSessionFinder then
 * compares the answer's scenery with the installed ones, and TSessionInfo turns the raw answer
 * into fields.
 */
#include "multiplayer/session_finder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "foundation/wire_io.h"
#include "multiplayer/session_messages.h"
#include "multiplayer/udp_client.h"
#include "multiplayer/udp_errors.h"

namespace {

// Two bytes of packet header, four of counter and one of payload.
constexpr size_t kRequestSize = 7;
// The GUID fills bytes 56 to 71 and the version 72 to 75, so both are read after a single seek.
constexpr size_t kAnswerSceneryOffset = 56;
constexpr size_t kAnswerVersionOffset = 72;
constexpr size_t kAnswerSceneryNameOffset = 76;

// The finder's socket, closed when the search ends whatever its result.
class TFinderSocket {
 public:
  // Connecting a UDP socket makes the kernel pass on datagrams from this address alone and report
  // a refusal by the host as an error.
  explicit TFinderSocket(const sockaddr_in& address) {
    FHandle = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (FHandle < 0) throw EUDPError("TUDPSessionFinder.Init - socket error: " + SocketErrorText(errno));
    if (::connect(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // Saved first, because close may change errno. The handle is closed by hand since the
      // destructor does not run when a constructor throws.
      const int err = errno;
      ::close(FHandle);
      if (err != EINVAL && err != EADDRINUSE)
        throw EUDPError("TUDPSessionFinder.Init - connect error: " + SocketErrorText(err));
      throw EUDPError("TUDPSessionFinder.Init: Connection to socket failed.");
    }
  }
  ~TFinderSocket() { ::close(FHandle); }
  TFinderSocket(const TFinderSocket&) = delete;
  TFinderSocket& operator=(const TFinderSocket&) = delete;
  int Handle() const noexcept { return FHandle; }

 private:
  int FHandle = -1;
};

// The length check comes first, as the 20 bytes after the type, a 4-byte version and a 16-byte
// GUID, are read next. The version must also be compared before the GUID, because each call moves
// the reader on.
bool IsAnswer(const uint8_t* payload, size_t length, const TGUID& product) {
  if (!CheckMessageLength(payload, length) || payload[0] != static_cast<uint8_t>(TMessageType::ServerAckSessionInfo))
    return false;
  TWireReader r(payload + 1, 20);
  return r.U32() == kProtocolVersion && r.GUID() == product;
}

}  // namespace

TUDPSessionFinder::TUDPSessionFinder(const TGUID& productGUID, TTransportClock& clock, IEventPump* pump)
    : FProductGUID(productGUID), FClock(clock), FPump(pump), FAlive(MakeAliveToken()) {}

// Tells a search still running further up the stack, when a handler destroys the finder, to return
// without using it.
TUDPSessionFinder::~TUDPSessionFinder() { FAlive->store(false); }

// The caller's buffer needs at most kSessionAnswerSize bytes, the size of the receive buffer that
// the answer is copied from. answerLength stays 0 unless an answer is found.
int TUDPSessionFinder::FindSession(const std::string& serverName, uint16_t port, uint16_t& answerLength,
                                   uint8_t* answer, float timeout) {
  // Resets the flag, so a cancel made before the search starts has no effect on it.
  FCancelled.store(false);
  FRequestsSent = 0;
  answerLength = 0;
  uint8_t request[kRequestSize];
  TWireWriter w(request, sizeof request, "ClientReqSessionInfo");
  w.U8(0x14);  // an unreliable packet of a 1-byte payload: (1 << 4) | 4
  w.U8(0x00);
  // The packet is built once, so all repeats within a search carry the same number; the next
  // search takes the next one.
  w.U32(FRequestCounter);
  w.U8(static_cast<uint8_t>(TMessageType::ClientReqSessionInfo));
  ++FRequestCounter;

  in_addr resolved{};
  if (!ResolveHostIPv4(serverName, resolved)) return kSessionHostUnknown;
  FServerName = serverName;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr = resolved;
  TFinderSocket socket(address);

  // Far in the past, so the first round sends at once.
  double nextSend = -1e300;
  bool found = false;
  const TAliveToken alive = FAlive;
  const TWaitResult wait = WaitWhilePumping(FPump, FClock, timeout, alive, [&] {
    // A cancel ends the wait as if it were done, but found is still false, so the result is no
    // answer.
    if (FCancelled.load()) return true;
    const double now = FClock.GetWallTime();
    if (now > nextSend) {
      nextSend = now + kSessionRequestInterval;
      SendRequest(socket.Handle(), request, sizeof request);
    }
    found = PollAnswer(socket.Handle(), answerLength, answer);
    return found;
  });
  // The finder may already be destroyed here, so from this point just locals are used.
  if (wait == TWaitResult::Gone) return kSessionNoAnswer;
  return found ? kSessionFound : kSessionNoAnswer;
}

// Failures that may pass are ignored and do not count as sent; the next try follows after the
// usual interval. Other errors end the search with an exception.
void TUDPSessionFinder::SendRequest(int socket, const uint8_t* request, size_t size) {
  const ssize_t n = ::send(socket, request, size, MSG_NOSIGNAL);
  if (n < 0) {
    const int err = errno;
    // A refusal is what a host without a server leaves on a connected
    // socket: the search goes on until its deadline.
    if (err == EAGAIN || err == EWOULDBLOCK || err == ECONNREFUSED || err == EINTR) return;
    throw EUDPError("TUDPSessionFinder.FindSession: " + SocketErrorText(err));
  }
  ++FRequestsSent;
  if (static_cast<size_t>(n) < size)
    throw EUDPError("TUDPSessionFinder.FindSession: Sent %zd of %zu bytes.", n, size);
}

bool TUDPSessionFinder::PollAnswer(int socket, uint16_t& answerLength, uint8_t* answer) {
  pollfd p{socket, POLLIN, 0};
  // A zero time-out makes this a mere look, leaving the waiting to the loop that also runs the
  // pump.
  const int ready = ::poll(&p, 1, 0);
  if (ready < 0) {
    if (errno == EINTR) return false;
    throw EUDPError("TUDPSessionFinder.FindSession: " + SocketErrorText(errno));
  }
  if (ready == 0) return false;
  // Every datagram waiting, not one a round: more than one per round from
  // the server's address would otherwise hide its answer behind them. A
  // flood that never lets up still gives the pump its turn.
  for (int i = 0; i < kMaxDatagramsPerRound; ++i) {
    // A longer datagram is cut to this size by recv, and a packet that then reaches past the end
    // is rejected in FindAnswerIn.
    uint8_t datagram[kSessionAnswerSize];
    const ssize_t n = ::recv(socket, datagram, sizeof datagram, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more waits, or the host refused (no server there).
    if (n < 0) return false;
    if (n > 0 && FindAnswerIn(datagram, static_cast<size_t>(n), answerLength, answer)) return true;
  }
  return false;
}

// Walks the packets packed into one datagram, each with a 2-byte little-endian header, a 4-byte
// counter and its payload. The low four bits of the header are the kind and the upper twelve the
// payload length: 0x0014 is kind 4 with 1 byte, so the next packet starts 7 bytes on.
bool TUDPSessionFinder::FindAnswerIn(const uint8_t* datagram, size_t size, uint16_t& answerLength,
                                     uint8_t* answer) const {
  size_t at = 0;
  while (at + 6 <= size) {
    const uint16_t header = static_cast<uint16_t>(datagram[at] | datagram[at + 1] << 8);
    // A packet of another kind ends the walk, and whatever follows it in the datagram is not
    // looked at.
    if ((header & 0x0F) != 4) break;
    const size_t payload = header >> 4;
    const size_t start = at + 6;
    // The subtraction cannot wrap, because the loop condition ensures that start is within size.
    if (payload > size - start) break;
    if (IsAnswer(datagram + start, payload, FProductGUID)) {
      std::memcpy(answer, datagram + start, payload);
      answerLength = static_cast<uint16_t>(payload);
      return true;
    }
    at = start + payload;
  }
  return false;
}

std::vector<TSceneryEntry> SceneryEntriesOf(const TInstalledSceneries& sceneries) {
  std::vector<TSceneryEntry> entries;
  for (int32_t i = 0; i < sceneries.GetCount(); ++i) {
    const TInstalledScenery* s = sceneries.GetItem(i);
    entries.push_back({s->GUID, s->Version, s->Description});
  }
  return entries;
}

// Adds the scenery check to a successful search; other results pass through unchanged.
int TSessionFinder::FindSession(const std::string& serverName, uint16_t port, uint16_t& answerLength,
                                uint8_t* answer, const std::vector<TSceneryEntry>& installedSceneries,
                                float timeout) {
  const int result = TUDPSessionFinder::FindSession(serverName, port, answerLength, answer, timeout);
  if (result != kSessionFound) return result;
  TWireReader r(answer, answerLength, "ServerAckSessionInfo");
  r.Seek(kAnswerSceneryOffset);
  const TGUID scenery = r.GUID();
  const uint32_t version = r.U32();
  // The catalogue is searched from its last entry, as everywhere else.
  for (size_t i = installedSceneries.size(); i-- > 0;) {
    const TSceneryEntry& e = installedSceneries[i];
    if (!(e.GUID == scenery)) continue;
    // Writes into the caller's answer in place, so a later FromAnswer shows the local description
    // instead of the server's name. This happens even when the versions differ.
    TWireWriter w(answer, answerLength, "ServerAckSessionInfo");
    w.Seek(kAnswerSceneryNameOffset);
    // The text is cut to one byte less than the field.
    w.StringField(e.Description.substr(0, kSceneryNameField - 1), kSceneryNameField);
    return e.Version == version ? kSessionFound : kSessionSceneryVersion;
  }
  // With no installed match, a scenery GUID equal to a default TGUID still counts as found; any
  // other is reported as missing.
  return scenery == TGUID{} ? kSessionFound : kSessionSceneryMissing;
}

// Host and port are the caller's, since the answer does not supply them here; the other fields are
// decoded from the message.
TSessionInfo TSessionInfo::FromAnswer(const std::string& host, uint16_t port, const uint8_t* answer, size_t length) {
  TWireReader r(answer, length, "ServerAckSessionInfo");
  const TServerAckSessionInfo a = TServerAckSessionInfo::Read(r);
  TSessionInfo info;
  info.ConnectionType = a.ConnectionType;
  info.Host = host;
  info.SessionName = a.SessionName;
  info.PlayerCount = a.UserCount;
  info.MaxPlayers = a.MaxPlayers;
  info.Port = port;
  info.SceneryName = a.SceneryName;
  info.SceneryGUID = a.SceneryGUID;
  info.SceneryVersion = a.SceneryVersion;
  return info;
}
