// The simulator's end of a session: one connected UDP socket to the
// server, a receive thread that drives the transport, the join, the clock
// kept in step with the server's, the users of the session with the newest
// boat state of each, and buffered chat.
//
// Threads: the receive thread dispatches datagrams, handles messages,
// ticks the transport and checks for silence; the main thread connects,
// runs ProcessLocked once per frame (every event is raised there, with the
// client's lock held), sends, and shuts the session down. One re-entrant
// lock guards everything; the lock order is client, packet queue, clock.
//
// The end of a session reaches the window as a queued notification that
// carries the client's id and copies of the reason and detail, never a
// pointer into the client: the window may have freed it by then.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/scenegraph/siminfo.h"
#include "environment/sim_clock.h"
#include "foundation/interfaces.h"
#include "foundation/wire_io.h"
#include "multiplayer/boat_net_state.h"
#include "multiplayer/event_pump.h"
#include "multiplayer/session_messages.h"
#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_host.h"
#include "multiplayer/udp_socket.h"
#include "platform/core/locks.h"

// The window message id under which the end of a session is reported.
inline constexpr uint32_t kSessionEndedMessage = 0x2402;
// Join results the client makes itself. A refusal that names no reason (a
// code of 0, 1 or 2, which stand for success, cancelled and no answer) and
// an acknowledgement that cannot be used (malformed, or times that are not
// finite) are refusals all the same.
inline constexpr uint16_t kJoinRefusedNoReason = 13;
inline constexpr uint16_t kJoinAnswerInvalid = 14;
// Silence after which the server counts as gone, and the time-sync period.
inline constexpr double kServerSilenceTimeout = 15.0;  // s
inline constexpr double kTimeSyncPeriod = 21.0;        // s
// Chat bytes waiting for the main thread, as the wire counts them.
inline constexpr size_t kChatBufferSize = 4096;
// Users who left, waiting for the main thread: one per user id at most.
inline constexpr size_t kMaxLeftUsers = 256;
inline constexpr size_t kUserNameLength = 15;

// Receives the end of a session. Must only queue: it is called on the
// receive thread.
class IClientWindow {
 public:
  virtual void PostSessionEnded(uint64_t clientId, uint16_t reason, uint16_t detail) = 0;

 protected:
  ~IClientWindow() = default;
};

class TUDPClient;

// One user of the session as the client sees it.
class TUDPClientUser {
 public:
  // Flags.
  static constexpr uint8_t kLocal = 1;
  static constexpr uint8_t kJoinPending = 2;
  static constexpr uint8_t kFullStateWaits = 8;
  static constexpr uint8_t kHullStateWaits = 16;

  // From a ServerAckJoin (the local user) or a UserInfo; `message` has
  // passed CheckMessageLength.
  TUDPClientUser(TUDPClient& client, const uint8_t* message, uint16_t length);
  virtual ~TUDPClientUser() = default;
  TUDPClientUser(const TUDPClientUser&) = delete;
  TUDPClientUser& operator=(const TUDPClientUser&) = delete;

  // Own boat states: write the message into w, from offset 0. The base
  // writes the header only, with the sim time as stamp.
  virtual void BuildState9(TWireWriter& w, const TSimInfo& info);
  virtual void BuildState10(TWireWriter& w, const TSimInfo& info);
  // A received state of this user; the base does nothing.
  virtual void ApplyState9(const uint8_t* message, uint16_t length, const TSimInfo& info);
  virtual void ApplyState10(const uint8_t* message, uint16_t length, const TSimInfo& info);

  TUDPClient& Client() const noexcept { return FClient; }

  uint16_t CreationLength = 0;
  // The application's boat of this user; not owned, null until set.
  IBoatNetState* Boat = nullptr;
  uint8_t Flags = kJoinPending;
  // The newest message 9 and 10 of this user, as received. A datagram is
  // at most kMaxDatagram bytes, so a payload always fits.
  uint8_t FullState[kMaxDatagram];
  uint16_t FullStateLength = 0;
  uint8_t HullState[kMaxDatagram];
  uint16_t HullStateLength = 0;
  // Stamp of the newest state kept, sim time (s).
  double LastStateTime = -1e300;
  uint8_t Id = 0;
  std::string Name;

 private:
  TUDPClient& FClient;
};

class TUDPClient : protected TUDPMessageHandler {
 public:
  using TUserEvent = std::function<void(TUDPClient&, TUDPClientUser&)>;
  using TChatEvent = std::function<void(TUDPClient&, uint8_t senderId, const std::string& text)>;

  // No socket yet. `window` and `pump` may be null; all references must
  // outlive the client. The transport clock and the sim clock must count
  // the same counter (the platform's performance counter in the programs).
  TUDPClient(IClientWindow* window, IEventPump* pump, const TGUID& productGUID, const TGUID& systemGUID,
             TSimClock& clock, TTransportClock& transportClock);
  virtual ~TUDPClient();
  TUDPClient(const TUDPClient&) = delete;
  TUDPClient& operator=(const TUDPClient&) = delete;

  // Joins the session at serverName (a host name or dotted address) and
  // port; waits at most timeout seconds while the window stays alive.
  // Returns 0 when joined, 1 cancelled, 2 no answer, otherwise the
  // server's refusal code (or kJoinRefusedNoReason, kJoinAnswerInvalid);
  // every result but 0 shuts the client down. Raises EUDPError "Server
  // host name not found." and the socket errors of Init.
  int Connect(const std::string& serverName, uint16_t port, float timeout, const std::string& userName);
  // Abandons a running Connect at its next round (any thread).
  void Cancel() noexcept { FCancelled.store(true); }
  // Ends the session as the user's choice (reason 1).
  void Quit();
  void ProcessLocked(const TSimInfo& info);
  void SendChat(const std::string& text);
  void SendReliable(const uint8_t* payload, size_t length);
  void SendUnreliable(const uint8_t* payload, size_t length);
  std::string GetUserName(uint8_t id);
  // The caller holds the lock.
  TUDPClientUser* FindUser(uint8_t id) const noexcept;
  // Back to the created state: stops the receive thread, frees the users
  // and the server peer. From an event handler it only asks the receive
  // thread to end; the window's end notification follows.
  void Shutdown();

  TCriticalSection& Lock() noexcept { return FLock; }
  // The id that the window notifications carry; unique in the process.
  uint64_t Id() const noexcept { return FId; }
  TSimClock& Clock() const noexcept { return FClock; }
  TTransportClock& TransportClock() const noexcept { return FTransportClock; }
  const TGUID& ProductGUIDOf() const noexcept { return FProductGUID; }
  const TGUID& SystemGUIDOf() const noexcept { return FSystemGUID; }

  // ---- read under the lock
  bool Connected() const noexcept { return FConnected; }
  TUDPClientUser* LocalUser() const noexcept { return FLocalUser; }
  const std::vector<std::unique_ptr<TUDPClientUser>>& Users() const noexcept { return FUsers; }
  uint16_t Reason() const noexcept { return FReason; }
  uint16_t Detail() const noexcept { return FDetail; }
  int JoinResult() const noexcept { return FJoinResult; }
  const std::string& ErrorClass() const noexcept { return FErrorClass; }
  const std::string& ErrorMessage() const noexcept { return FErrorMessage; }
  const std::string& UserName() const noexcept { return FUserName; }
  const std::string& ServerName() const noexcept { return FServerName; }
  TUDPHost* Host() const noexcept { return FHost.get(); }
  // The address of the client's socket; all zero without one.
  sockaddr_in LocalAddress();
  // Messages from the server that were malformed or out of place, dropped.
  uint64_t DroppedMessages() const noexcept { return FDroppedMessages; }
  uint64_t TimeSyncRequests() const noexcept { return FTimeSyncRequests; }
  bool ThreadEnded() const noexcept { return FThreadEnded.load(); }

  TUserEvent OnLocalJoined, OnUserJoined, OnUserLeft;
  TChatEvent OnChat;

 protected:
  // The join request into w from offset 0; the stamp goes at its bytes
  // 21..28. The base writes the 61 bytes common to every product.
  virtual void BuildJoinRequest(TWireWriter& w, uint64_t stamp);
  // A message of the server, in order, lock held (receive thread).
  virtual void HandleSessionMessage(const uint8_t* message, uint16_t length);
  // Main thread, lock held.
  virtual void Process(const TSimInfo& info);
  virtual void DoUserJoined(TUDPClientUser& user);
  virtual void DoUserLeft(TUDPClientUser& user);
  // The user class of this client, from a message that passed
  // CheckMessageLength; may raise EWireFormatError.
  virtual std::unique_ptr<TUDPClientUser> CreateUser(const uint8_t* message, uint16_t length);

  // Counts a dropped message (lock held).
  void DropMessage() noexcept { ++FDroppedMessages; }

 private:
  friend class TUDPClientUser;

  bool HandleMessage(TUDPHost& host, const uint8_t* message, uint16_t length) final;
  void Init(const sockaddr_in& address);
  void ThreadProc() noexcept;
  void Execute();
  void Tick();
  void Disconnect() noexcept;
  void SendOwnState(const TSimInfo& info);
  void SendTimeSync();
  void SendLeave(uint16_t reason, uint16_t detail);
  void MoveToLeft(uint8_t id);
  void AddUser(std::unique_ptr<TUDPClientUser> user);
  void HandleJoinAck(const uint8_t* message, uint16_t length);
  void HandleJoinRefusal(const uint8_t* message, uint16_t length);
  void HandleTimeSync(const uint8_t* message, uint16_t length);
  void HandleChat(const uint8_t* message, uint16_t length);
  void HandleBoatState(const uint8_t* message, uint16_t length, bool full);
  void HandleUserLeft(const uint8_t* message, uint16_t length);
  void FreeUsers() noexcept;

  struct TChatEntry {
    uint8_t SenderId;
    std::string Text;
  };

  IClientWindow* FWindow;
  IEventPump* FPump;
  TGUID FProductGUID;
  TGUID FSystemGUID;
  TSimClock& FClock;
  TTransportClock& FTransportClock;
  uint64_t FId;
  TAliveToken FAlive;

  TCriticalSection FLock;
  std::atomic<bool> FCancelled{false};
  std::vector<TChatEntry> FChat;
  size_t FChatLength = 0;  // bytes the entries take in the wire's layout
  std::string FErrorClass, FErrorMessage;
  std::vector<std::unique_ptr<TUDPClientUser>> FLeftUsers;
  std::vector<std::unique_ptr<TUDPClientUser>> FUsers;  // newest first
  std::unique_ptr<TPosixUDPSocket> FSocket;
  std::unique_ptr<TUDPHost> FHost;
  bool FConnected = false;
  int FJoinResult = 0;
  double FLastReceive = 0;
  uint64_t FLastSyncStamp = 0;
  TUDPClientUser* FLocalUser = nullptr;
  uint16_t FReason = 0, FDetail = 0;
  bool FJoinAnswered = false;
  int FStateToggle = 0;
  std::string FServerName;
  double FNextStateTime = 0;
  std::atomic<bool> FThreadEnded{false};
  bool FDisconnectPending = false;
  std::thread FThread;
  double FNextTimeSync = 0;
  std::string FUserName;
  uint64_t FDroppedMessages = 0;
  uint64_t FTimeSyncRequests = 0;
  // Main thread: inside ProcessLocked, where the events run.
  int FProcessDepth = 0;
};

// The IPv4 address of a host name or dotted address; false when it does
// not resolve.
bool ResolveHostIPv4(const std::string& name, in_addr& address);
