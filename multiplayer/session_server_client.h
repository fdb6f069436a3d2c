// The web lobby's client: every command is one HTTP POST of a form-encoded
// body to the lobby's address, and every reply is plain text, one item per
// line. The simulator asks for the version and the session list; the
// session server sends its registration commands through the same class.
//
// All calls and events run on the main thread. With Async false, Execute
// waits for the reply while the window's events are processed (the caller
// disables the window); with Async true it returns at once and the events
// come through the event loop. An aborted command raises no event, and an
// event handler may abort, start the next command or destroy the client.
//
// Lobby replies are outside input: a failed transfer, a status other than
// 2xx, an empty or malformed reply or one over the reply cap are failed
// commands that raise OnError, never an exception out of an event. Reply
// bodies, user names and passwords are never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "multiplayer/event_pump.h"
#include "multiplayer/transport_clock.h"
#include "platform/net/http_client.h"

// Command codes.
inline constexpr uint8_t kLobbyRequestVersion = 1;
inline constexpr uint8_t kLobbyValidateUser = 2;
inline constexpr uint8_t kLobbyRequestUserList = 3;
inline constexpr uint8_t kLobbyAddSession = 4;
inline constexpr uint8_t kLobbyDeleteSession = 5;
inline constexpr uint8_t kLobbyAddPlayer = 6;
inline constexpr uint8_t kLobbyDeletePlayer = 7;
inline constexpr uint8_t kLobbyKeepAliveSession = 8;
inline constexpr uint8_t kLobbyRequestSessionList = 9;
inline constexpr uint8_t kLobbyRequestPlayerList = 10;

// One session of the lobby's list.
struct TSessionData {
  // IPv4 address in host byte order; the lobby writes it as a signed
  // 32-bit number (192.168.1.10 as -1062731510). 0: none given.
  uint32_t Address = 0;
  // As the lobby wrote it; a usable port is 1..65535.
  int32_t Port = 0;
  int32_t ConnectionType = 0;
  std::string SessionName;
  std::string SceneryName;
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;
  int32_t Players = 0;
  int32_t MaxPlayers = 0;
  // Two further numbers the simulator does not use.
  int32_t Extra1 = 0, Extra2 = 0;
};
struct TUserData {
  int32_t Number = 0;
  std::string Text1, Text2;
};
struct TPlayerData {
  std::string Text1, Text2, Text3;
};

// "a.b.c.d" of an address in host byte order.
std::string DottedAddress(uint32_t address);

class TSessionServerClient {
 public:
  using TValueEvent = std::function<void(TSessionServerClient&, int32_t value)>;
  using TErrorEvent = std::function<void(TSessionServerClient&, uint8_t command)>;
  // Index from 1 and the count; for an empty list once with (0, null, 0).
  template <class TRecord>
  using TListEvent = std::function<void(TSessionServerClient&, int index, const TRecord* record, int count)>;

  // `userAgent`: the program's product name, a blank and its major
  // version. `pump` serves the synchronous commands (may be null only when
  // Async stays true). The HTTP client and the clock must outlive this.
  TSessionServerClient(IHttpClient& http, IEventPump* pump, const TTransportClock& clock, std::string userAgent);
  // Aborts a running command; no event follows.
  ~TSessionServerClient();
  TSessionServerClient(const TSessionServerClient&) = delete;
  TSessionServerClient& operator=(const TSessionServerClient&) = delete;

  void BeginCommand(uint8_t code);
  void AddParam(const std::string& name, const std::string& value);
  // Posts the body to Url. Synchronous: true when the reply was used.
  // Asynchronous: true once the request is on its way.
  bool Execute();
  void RequestVersion(int32_t version, const std::string& address);
  void RequestSessionList(const std::string& userName, const std::string& password, int32_t protocolVersion,
                          const TGUID& productGUID);
  // Ends the running command without any event.
  void Abort();
  // The long name of a code (taken modulo 128); "" for others.
  static std::string CommandName(uint8_t code);
  // A value form-encoded as the body carries it.
  static std::string UrlEncode(const std::string& value);

  uint8_t Command() const noexcept { return FCommand; }
  bool Failed() const noexcept { return FFailed; }
  int32_t Result() const noexcept { return FResult; }
  const std::string& Body() const noexcept { return FBody; }

  bool Async = false;
  // The lobby's address ("…/server.php").
  std::string Url;
  // Sent as vr with the session list; never set in the simulator.
  uint32_t LobbyVersion = 0;
  // Per request: seconds to connect and for the whole exchange, and the
  // most reply bytes accepted.
  double ConnectTimeout = 5.0;
  double TotalTimeout = 15.0;
  std::size_t ReplyCap = 1024 * 1024;

  TValueEvent OnAddPlayer, OnAddSession, OnDeletePlayer, OnDeleteSession, OnKeepAliveSession, OnValidateUser;
  TValueEvent OnVersion;
  TErrorEvent OnError;
  TListEvent<TPlayerData> OnPlayerList;
  TListEvent<TSessionData> OnSessionList;
  TListEvent<TUserData> OnUserList;

  // The reply handling on its own (what a finished request runs).
  void HandleReply(const THttpResult& result);

 private:
  void Fail(uint8_t command);
  bool HandleNumber(uint8_t command, const std::string& text);
  bool HandleList(uint8_t command, const std::string& text);

  IHttpClient& FHttp;
  IEventPump* FPump;
  const TTransportClock& FClock;
  std::string FUserAgent;
  uint8_t FCommand = 0;
  bool FFailed = false;
  int32_t FResult = 0;
  std::string FBody;
  THttpRequestId FRequest = 0;
  TAliveToken FAlive = MakeAliveToken();
};
