// The session server's side of the transport: one unconnected UDP socket,
// a receive thread that runs the transport for every remote address and
// handles the session messages under one lock, relaying states, chat and
// leave notices between the joined users as they arrive.
//
// Whatever the window must see (joins, changes, leaves, the newest states,
// chat lines) waits under the lock until the main thread calls
// ProcessLocked; the callbacks run there, with the lock held.
//
// Every datagram is outside input: each message is checked against its
// minimum length before it is read, strangers (addresses without a joined
// user) are capped in all and per IP address and hold no more than a join
// request ahead of order, joined users are capped per IP address too, joins
// accepted are rate-limited per IP address and session queries per source,
// every kind of message relayed from a user to the others (states, chat
// lines, commands, sounds, race progress) is held to a budget of rate and
// size of its kind and the rest is counted dropped, and nothing one
// datagram raises ends the thread. What is kept for a user is bounded too:
// a user is dropped as silent when it sends nothing for UserSilence, and
// also when it leaves a reliable message unacknowledged that long (a
// client that only sends keep-alives) or lets its send queue reach
// kUserSendQueueBytes.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/session_messages.h"
#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_dispatch.h"
#include "multiplayer/udp_peer_table.h"
#include "multiplayer/udp_socket.h"
#include "server/chat_buffer.h"
#include "server/join_admission.h"
#include "environment/scene_reach.h"
#include "foundation/rate_budget.h"
#include "server/source_rate_limit.h"
#include "server/stranger_hosts.h"

// User flags.
enum : uint8_t {
  SessionUserNew = 2,
  SessionUserChanged = 4,
  SessionUserFullPending = 8,
  SessionUserHullPending = 16,
  SessionUserActive = 32,
};

// A joined user as the host keeps it; the session logic derives its own
// user record from it (CreateUser).
struct TSessionUser {
  virtual ~TSessionUser() = default;
  TSessionIds::TTicket Ticket{};
  sockaddr_in Address{};
  double LastReceived = 0;
  uint8_t Flags = SessionUserNew;
  std::vector<uint8_t> FullState, HullState;
  double NewestStateTime = -1e300;
  // When the newest was kept, on the session's clock; older states in a
  // row since; the jumps her resets may still make.
  double NewestStateAt = 0;
  uint16_t StaleStates = 0;
  TRateBudget ResetJumps{kResetJumpRate, kResetJumpBurst};
  TClientReqJoin Join;
  // The join answer's packet number and when it went; whether the client
  // has acknowledged it (one that never does may not hold a place).
  uint32_t JoinAnswerSeq = 0;
  double JoinedAt = 0;
  bool JoinAnswered = false;
  // What of this user's traffic may still be relayed now.
  TRateBudget StateRelay, ChatRelay, CommandRelay, SoundRelay, ProgressRelay, MatchRequests;
  uint8_t Id() const noexcept { return Ticket.Id; }
  // The boat's x and y in the newest kept state; false with none kept.
  bool NewestPosition(double& X, double& Y) const;
};

// The most one joined user's reliable send queue holds (payloads and
// record overhead): many seconds of a full session's chat and events for a
// user that reads, while one that does not acknowledge is dropped before
// it costs more.
inline constexpr size_t kUserSendQueueBytes = 2 * 1024 * 1024;

struct TSessionHostConfig {
  TJoinRules Rules;
  double StartDateTime = 0;  // UTC day count
  std::string SessionName;   // at most 31 characters travel
  std::string SceneryName;   // at most 63 characters travel
  uint8_t ConnectionType = 2;
  uint16_t Port = 0;                     // 0: any free port
  uint32_t BindAddress = INADDR_ANY;     // host order
  size_t MaxStrangers = 1024;
  // Joined users, and strangers, of one IP address at most: several users
  // behind one router still join, one machine cannot take every place.
  // 0: half the session's places, at least 1.
  int MaxPerAddress = 0;
  // Relays per second of one user's boat states (0: twice the send rate of
  // the connection type) and of its chat lines; the rest is dropped.
  double StateRelayRate = 0;
  double ChatRelayRate = 4;
  // Relays per second of one user's commands (light switches), sounds
  // (horn on and off, collisions) and race progress (start line, buoys,
  // finish), each with a second's worth at once: a simulator sends one per
  // key press or event, a few a second at the most.
  double CommandRelayRate = 8;
  double SoundRelayRate = 8;
  double ProgressRelayRate = 4;
  // Match start and stop requests per second of one user, two at once (a
  // start and its stop): each one sends every user a reliable message.
  double MatchRequestRate = 0.2;
  // Joins accepted per second from one IP address, with this many at once
  // (0: as many as the address may hold users); further requests that
  // would be accepted are dropped unanswered.
  double JoinRate = 2;
  double JoinBurst = 0;
  double SessionInfoInterval = 1.0;      // s between answers to one source
  double UserSilence = 20.0;
  // A stranger that has not asked for the session or to join for this
  // long is forgotten; keep-alives do not keep it.
  double StrangerSilence = 5.0;
  // Datagrams per second of one stranger source, as many at once: a
  // client resends its join a few times a second until it is answered.
  double StrangerRequestRate = 10;
  // A join answer not acknowledged in this long frees its place; such
  // joins hold at most half the places at once.
  double JoinAnswerWait = 5.0;
};

class TUDPSessionHost : protected TUDPMessageHandler {
 public:
  using TUserEvent = std::function<void(TUDPSessionHost&, const TSessionUser&)>;
  using TChatEvent = std::function<void(TUDPSessionHost&, uint8_t senderId, const std::string& text)>;
  using TThreadDoneEvent = std::function<void(TUDPSessionHost&, uint16_t reason, uint16_t detail)>;

  // Binds the socket and starts the receive thread. Raises EUDPError
  // "TUDPServer.Initialize: Bind to port failed." when the port is taken.
  TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock);
  // The same on a socket of the caller's (a test double, or one opened
  // elsewhere); the port reported is the config's.
  TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock, std::unique_ptr<TUDPSocket> socket);
  // Stops and joins the thread; every joined user gets ServerStopped.
  virtual ~TUDPSessionHost();
  TUDPSessionHost(const TUDPSessionHost&) = delete;
  TUDPSessionHost& operator=(const TUDPSessionHost&) = delete;

  // Set before the first ProcessLocked.
  TUserEvent OnUserJoined, OnUserChanged, OnUserLeft;
  TChatEvent OnChat;
  // Runs on the receive thread as it ends, outside the lock.
  TThreadDoneEvent OnThreadDone;

  uint16_t Port() const noexcept { return FPort; }
  void ProcessLocked();
  // False when no user holds that ticket any more.
  bool KickUser(const TSessionIds::TTicket& ticket);
  void SendChat(const std::string& text);
  std::string GetUserName(uint8_t id);
  bool SendToUser(const uint8_t* message, size_t length, uint8_t id);
  int GetUserCount();
  size_t StrangerCount();
  // Peers kept: one per joined user and per stranger under the cap.
  size_t HostCount();
  uint64_t DroppedMessages() const noexcept { return FDropped.load(); }
  // Messages of joined users not relayed for their kind's budget (rate
  // or size).
  uint64_t RelaysDropped() const noexcept { return FRelaysDropped.load(); }
  // Messages of one type the receive thread has handled, whatever came of
  // them, counted once each is done with.
  uint64_t HandledMessages(TMessageType Type) const noexcept { return FHandled[static_cast<uint8_t>(Type)].load(); }
  // Sweeps for silent users and unanswered joins done so far, each counted
  // once it is over.
  uint64_t Sweeps() const noexcept { return FSweeps.load(); }
  // Keep-alives of joined users the receive thread has taken in, each
  // counted once it is done with.
  uint64_t ReceivedKeepAlives() const noexcept { return FKeepAlives.load(); }
  // The most joined users and strangers of one IP address.
  int MaxPerAddress() const noexcept;
  // After the thread ended with reason 6: the failure's class and message,
  // for the window's error report.
  const std::string& FailureClass() const noexcept { return FFailureClass; }
  const std::string& FailureMessage() const noexcept { return FFailureMessage; }
  // Stops the thread now (the destructor does it too).
  void Stop();

 protected:
  // For a derived session logic whose hooks must be in place before the
  // first datagram is handled: binds, but the derived constructor calls
  // Start at its end (and its destructor Stop at its beginning).
  struct TDeferStart {};
  TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock, std::unique_ptr<TUDPSocket> socket,
                  TDeferStart);
  void Start();

  // The budget of a user's command (38), sound (39) or race progress
  // (65-67) relayed to the others: true and one relay taken when it is of
  // its kind's size and within its rate; otherwise counted as dropped.
  bool TakeRelay(TSessionUser& user, const uint8_t* message, uint16_t length);

  // Hooks of the session logic, all called with the lock held.
  // The user record for an accepted join request.
  virtual std::unique_ptr<TSessionUser> CreateUser(const TClientReqJoin& /*request*/) {
    return std::make_unique<TSessionUser>();
  }
  // False drops a join request whose layout the session logic cannot use;
  // the base takes the 61-byte head alone.
  virtual bool AcceptsJoinLayout(const uint8_t* /*message*/, uint16_t /*length*/) { return true; }
  virtual void BuildJoinAck(TWireWriter& w, const TSessionUser& user, uint64_t stamp);
  virtual void BuildUserInfo(TWireWriter& w, const TSessionUser& user);
  virtual void ApplyState(TSessionUser& /*user*/, const uint8_t* /*message*/, size_t /*length*/, bool /*full*/) {}
  virtual void HandleOtherMessage(TSessionUser& /*user*/, const uint8_t* /*message*/, uint16_t /*length*/) {}
  // Main thread, inside ProcessLocked. Process reports the left users, then
  // the joined and changed ones, applies the newest states and hands on
  // the chat; the Do hooks call the callbacks when they are set.
  virtual void Process();
  virtual void DoUserJoined(TSessionUser& user);
  virtual void DoUserChanged(TSessionUser& user);
  virtual void DoUserLeft(TSessionUser& user);

  TSessionUser* FindUser(uint8_t id);
  // Joined users, newest last.
  const std::vector<std::unique_ptr<TSessionUser>>& Users() const noexcept { return FUsers; }

  void SendToAll(const uint8_t* message, size_t length, bool reliable);
  void SendToOthers(const uint8_t* message, size_t length, bool reliable, const TSessionUser* except);
  void SendLeave(const TSessionUser& user, uint16_t reason, uint16_t detail);
  double SimTime() const;

  std::recursive_mutex FLock;
  TTransportClock& FClock;

 private:
  bool HandleMessage(TUDPHost& host, const uint8_t* message, uint16_t length) final;
  bool HandleOneMessage(TUDPHost& host, const uint8_t* message, uint16_t length);
  void Execute();
  void ReceiveDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  // False when the request was dropped for the join budget and the host
  // of a stranger is to go.
  bool HandleJoin(TUDPHost& host, TSessionUser* existing, const uint8_t* message, uint16_t length);
  void TakeUpJoinNumbering(TUDPHost& host, const uint8_t* data, size_t size);
  void ExchangeUserInfo(TSessionUser& user);
  void MoveUserToLeft(TSessionUser* user);
  void RoundTick();
  void SweepTimeouts();
  // Silent for UserSilence, or holding a reliable message unacknowledged
  // that long, or a full send queue.
  bool Unresponsive(const TSessionUser& user, double now);
  void ThreadDone() noexcept;
  void Failed(const char* className, const std::string& message) noexcept;
  TSessionUser* UserAt(const sockaddr_in& address);
  static uint64_t SourceKey(const sockaddr_in& a) noexcept {
    return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port;
  }
  static sockaddr_in SourceAddress(uint64_t key) noexcept {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = static_cast<uint32_t>(key >> 16);
    a.sin_port = static_cast<uint16_t>(key & 0xFFFF);
    return a;
  }
  // Whether a datagram from a source with no joined user is heard at all:
  // a session query or a join request within its source's rate, or an
  // acknowledgement of what it was sent; it then holds a stranger's place.
  bool TakeStranger(const uint8_t* data, size_t size, const sockaddr_in& from, double now);
  // Whether the user's client has acknowledged its join answer.
  bool JoinAnswered(TSessionUser& user);

  TSessionHostConfig FConfig;
  std::unique_ptr<TUDPSocket> FSocket;
  uint16_t FPort = 0;
  double FStartWall = 0;
  TUDPPeerTable FPeers;
  TStrangerHosts FStrangers;
  TSourceRateLimit FInfoLimit;
  TSourceBudget FJoinLimit;
  TSourceBudget FStrangerRate;
  TSessionIds FIds;
  std::vector<std::unique_ptr<TSessionUser>> FUsers;  // newest last
  std::vector<std::unique_ptr<TSessionUser>> FLeft;
  TChatBuffer FChat;
  double FLastSweep = 0;
  std::atomic<bool> FTerminate{false};
  std::atomic<bool> FThreadEnded{false};
  std::atomic<uint64_t> FDropped{0};
  std::atomic<uint64_t> FRelaysDropped{0};
  std::atomic<uint64_t> FSweeps{0};
  std::array<std::atomic<uint64_t>, 256> FHandled{};
  std::atomic<uint64_t> FKeepAlives{0};
  uint16_t FEndReason = 0;
  std::string FFailureClass, FFailureMessage;
  std::thread FThread;
};
