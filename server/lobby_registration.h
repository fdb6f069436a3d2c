// The server's side of the web lobby: the five commands that announce a
// running session (add and delete session, add and delete player, keep
// alive), the queue that sends the asynchronous ones one at a time, and the
// registration the main window runs when a session starts and stops.
//
// Everything runs on the main thread. The version request, the
// registration and the deletion wait for their replies while the window's
// events are processed (the client's synchronous mode, under its time-out);
// the window keeps start, stop, exit and the tray menu disabled meanwhile.
// Lobby replies are outside input: only an accepted registration counts as
// connected, and a failed or refused command never stops the session.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "foundation/interfaces.h"
#include "multiplayer/session_server_client.h"
#include "server/session_server.h"

inline constexpr int32_t kLobbyVersion = 16777216;

// "ip": a.b.c.d (host byte order) as the signed 32-bit a·2^24 + … + d.
std::string LobbyAddressParam(uint32_t Address);
// "px", "py", "rz", "bx" …: fixed point, 7 digits after a ".", whatever
// the user's number format.
std::string LobbyPositionParam(double Value);
// The lobby script's address for the session server text: "server.php"
// after a trailing "/", else "/server.php".
std::string LobbyScriptURL(const std::string& SessionServer);
// The error box text of a refused registration.
std::string AddSessionRefusalText(int32_t Code);

// What a registration announces.
struct TLobbySessionInfo {
  uint32_t PublicAddress = 0;  // host byte order
  uint16_t PublicPort = 0;
  TGUID ProductGUID{};
  uint32_t ProgramVersion = 0;  // packed a.b.c.d
  uint32_t ProtocolVersion = kLobbyVersion;
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;
  uint8_t ConnectionType = 0;
  int MaxPlayers = 0;
  std::string SessionName, SceneryName;
};

// One queued command.
struct TLobbyCommand {
  enum TKind : uint8_t { AddPlayer = 0, DeletePlayer = 1, DeleteSession = 2, KeepAliveSession = 3 };
  TKind Kind = AddPlayer;
  uint32_t UserId = 0;
  std::string UserName;  // at most 15 characters
  TGUID BoatGUID{};
  uint32_t BoatVersion = 0;
  float X = 0, Y = 0, Heading = 0;  // m, m, rad
  TKeepAliveList KeepAliveList;
};

// The commands of a registered session, every one with the address, port
// and version of the registration.
class TLobbyCommands {
 public:
  explicit TLobbyCommands(TSessionServerClient& Client) : FClient(Client) {}
  void AddSession(const TLobbySessionInfo& Info);
  void DeleteSession();
  void AddPlayer(uint32_t SessionId, const std::string& UserName, const TGUID& BoatGUID, uint32_t BoatVersion,
                 float X, float Y, float Heading);
  void DeletePlayer(uint32_t SessionId);
  void KeepAliveSession(const TKeepAliveList& List);
  void Send(const TLobbyCommand& Command);

 private:
  void Begin(uint8_t Code);
  TSessionServerClient& FClient;
  uint32_t FAddress = 0;
  uint16_t FPort = 0;
};

// Queued commands, sent one per Tick (the window's 100 ms timer) while the
// client has no command running; the first queued goes first, except that
// a keep-alive goes ahead of every player record (and replaces one still
// queued: only the newest list matters), so that the session stays in the
// lobby while users come and go. A leave whose player's join is still
// queued takes the join out and is dropped with it: the lobby never heard
// of that player. So the queue holds at most a leave and a join for each
// user number and one keep-alive; kMaxQueuedCommands bounds it besides, the
// newest player record beyond it being dropped.
class TSSClientCmdQueue {
 public:
  static constexpr size_t kMaxQueuedCommands = 2 * 256 + 2;

  TSSClientCmdQueue(TSessionServerClient& Client, TLobbyCommands& Commands) : FClient(Client), FCommands(Commands) {}
  void Add(const TLobbyCommand& Command);
  void Tick();
  size_t Count() const noexcept { return FPending.size(); }
  // Player records dropped for the bound.
  uint64_t Dropped() const noexcept { return FDropped; }

 private:
  TSessionServerClient& FClient;
  TLobbyCommands& FCommands;
  std::deque<TLobbyCommand> FPending;
  uint64_t FDropped = 0;
};

// The registration of one running session.
class TLobbyRegistration {
 public:
  using TMessageEvent = std::function<void(const std::string& Text)>;
  // Shows an error box (the window's); may be empty.
  TMessageEvent OnError;
  // Runs when the connected state changes (status panel 0).
  std::function<void(bool Connected)> OnConnectedChanged;

  explicit TLobbyRegistration(TSessionServerClient& Client);
  ~TLobbyRegistration();

  enum class TStart : uint8_t {
    Registered,     // accepted: connected
    NotRegistered,  // no lobby, another version, or refused: the session runs without entry
  };
  // The version request, then AddSession; synchronous. Run after the
  // session's port is bound.
  TStart Register(const std::string& SessionServer, const TLobbySessionInfo& Info);
  // Queues nothing unless connected.
  void UserJoined(const TServerUser& User);
  void UserLeft(const TServerUser& User);
  void KeepAlive(const TKeepAliveList& List);
  // The queue's 100 ms step.
  void Tick();
  // When a registration was made: drops the queue, aborts the command in
  // flight and deletes the session, synchronously.
  void Unregister();

  bool Connected() const noexcept { return FConnected; }
  bool Registered() const noexcept { return FQueue != nullptr; }
  size_t Queued() const noexcept { return FQueue ? FQueue->Count() : 0; }

 private:
  void SetConnected(bool Value);
  void Error(const std::string& Text);

  TSessionServerClient& FClient;
  TLobbyCommands FCommands;
  std::unique_ptr<TSSClientCmdQueue> FQueue;
  std::string FSessionServer;
  bool FVersionAccepted = false;
  bool FSessionAccepted = false;
  bool FConnected = false;
};
