// Finding the session at a named host and port: the finder sends
// ClientReqSessionInfo from a socket of its own every half second and
// waits for the server's ServerAckSessionInfo while the window stays
// alive. There is no broadcast; the user names the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/installed_content.h"
#include "foundation/interfaces.h"
#include "multiplayer/event_pump.h"
#include "multiplayer/transport_clock.h"

// Results of FindSession.
inline constexpr int kSessionFound = 0;
inline constexpr int kSessionHostUnknown = 1;
inline constexpr int kSessionNoAnswer = 2;  // also when cancelled
inline constexpr int kSessionSceneryMissing = 4;
inline constexpr int kSessionSceneryVersion = 5;
// The answer buffer that FindSession fills.
inline constexpr size_t kSessionAnswerSize = 4096;
inline constexpr double kSessionRequestInterval = 0.5;  // s

class TUDPSessionFinder {
 public:
  // `pump` may be null; the clock must outlive the finder.
  TUDPSessionFinder(const TGUID& productGUID, TTransportClock& clock, IEventPump* pump = nullptr);
  virtual ~TUDPSessionFinder();
  TUDPSessionFinder(const TUDPSessionFinder&) = delete;
  TUDPSessionFinder& operator=(const TUDPSessionFinder&) = delete;

  // Ends a running search at its next round (from an event handler).
  void Cancel() noexcept { FCancelled.store(true); }
  // 0 found (the answer's payload in `answer`, kSessionAnswerSize bytes,
  // and its length), 1 the host does not resolve, 2 no answer before the
  // time-out or cancelled. Socket failures raise EUDPError.
  virtual int FindSession(const std::string& serverName, uint16_t port, uint16_t& answerLength, uint8_t* answer,
                          float timeout);

  const std::string& ServerName() const noexcept { return FServerName; }
  uint32_t RequestCounter() const noexcept { return FRequestCounter; }
  // Requests sent by the last search.
  uint32_t RequestsSent() const noexcept { return FRequestsSent; }

 private:
  // Datagrams read in one round at most.
  static constexpr int kMaxDatagramsPerRound = 4096;
  bool PollAnswer(int socket, uint16_t& answerLength, uint8_t* answer);
  // The first answer of our product among the datagram's packets.
  bool FindAnswerIn(const uint8_t* datagram, size_t size, uint16_t& answerLength, uint8_t* answer) const;
  void SendRequest(int socket, const uint8_t* request, size_t size);

  std::atomic<bool> FCancelled{false};
  TGUID FProductGUID;
  std::string FServerName;
  uint32_t FRequestCounter = 0;
  uint32_t FRequestsSent = 0;
  TTransportClock& FClock;
  IEventPump* FPump;
  TAliveToken FAlive;
};

// One installed scenery as the check needs it.
struct TSceneryEntry {
  TGUID GUID{};
  uint32_t Version = 0;
  std::string Description;
};
std::vector<TSceneryEntry> SceneryEntriesOf(const TInstalledSceneries& sceneries);

class TSessionFinder : public TUDPSessionFinder {
 public:
  using TUDPSessionFinder::TUDPSessionFinder;
  using TUDPSessionFinder::FindSession;

  // The search, then the scenery check: 4 when the session's scenery is
  // not installed (an all-zero GUID, a session without scenery, passes),
  // 5 when it is installed in another version. When installed, the
  // answer's scenery name becomes the installed description.
  int FindSession(const std::string& serverName, uint16_t port, uint16_t& answerLength, uint8_t* answer,
                  const std::vector<TSceneryEntry>& installedSceneries, float timeout);
};

// One found session, from a finder's answer or the web lobby's list.
struct TSessionInfo {
  uint8_t ConnectionType = 0;  // 0 slow internet, 1 fast internet, 2 local network
  std::string Host;            // host name or dotted address
  std::string SessionName;
  int PlayerCount = 0;
  int MaxPlayers = 0;
  uint16_t Port = 0;
  std::string SceneryName;
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;

  bool HasRoom() const noexcept { return PlayerCount < MaxPlayers; }
  // From a ServerAckSessionInfo payload; raises EWireFormatError.
  static TSessionInfo FromAnswer(const std::string& host, uint16_t port, const uint8_t* answer, size_t length);
};
