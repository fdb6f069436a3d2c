/*
 * Runs the client side of a multiplayer session over UDP. Connect opens the socket, starts a
 * receive thread, sends the join request and pumps events until an answer, a cancel or the
 * time-out. The receive thread handles datagrams, resends and time syncs, and stores users, boat
 * states and chat; ProcessLocked, on the main thread, turns these into events and sends the own
 * boat's state. FLock guards what both threads share and is taken again by nested calls, so it
 * must be recursive. A session ends through FDisconnectPending: the thread leaves its loop, posts
 * the end to the window, and Shutdown joins it and frees the rest.
 */
#include "multiplayer/udp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "environment/scene_reach.h"
#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"

namespace {

// The id goes out with PostSessionEnded, so posts from different clients can be told apart.
std::atomic<uint64_t> gNextClientId{1};

// A round trip longer than this is no measurement of the network.
constexpr double kMaxRoundTrip = 2.0;  // s

// The longest a round waits for a datagram before it resends, keeps alive
// and checks the silence; a datagram ends the wait at once.
constexpr int kIdleWaitMs = 5;

void SleepIdle() { std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWaitMs)); }

double StampAt(const uint8_t* message) {
  // The stamp follows the type and id bytes, so the message must hold at least 10 bytes.
  TWireReader r(message + 2, 8);
  return r.F64();
}

}  // namespace

bool ResolveHostIPv4(const std::string& name, in_addr& address) {
  if (name.empty()) return false;
  // A dotted address is taken as it is; only other names go to the resolver, which may block.
  if (inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  // The first entry is used; the hints restrict the list to IPv4, which makes the cast valid.
  address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  freeaddrinfo(list);
  return true;
}

// ---- TUDPClientUser

TUDPClientUser::TUDPClientUser(TUDPClient& client, const uint8_t* message, uint16_t length) : FClient(client) {
  CreationLength = length;
  Id = message[1];
  TWireReader r(message, length);
  // The name starts at byte 35 of a join answer but at byte 2 of a UserInfo record. Only the join
  // answer describes the local user.
  if (message[0] == static_cast<uint8_t>(TMessageType::ServerAckJoin)) {
    r.Seek(35);
    Flags |= kLocal;
  } else {
    r.Seek(2);
  }
  Name = r.StringField(kUserNameField);
}

void TUDPClientUser::BuildState9(TWireWriter& w, const TSimInfo& info) {
  // The header alone keeps a user without a boat active at the server.
  TBoatStateHeader{static_cast<uint8_t>(TMessageType::BoatStateFull), Id, info.Time, 0}.Write(w);
}

void TUDPClientUser::BuildState10(TWireWriter& w, const TSimInfo& info) {
  TBoatStateHeader{static_cast<uint8_t>(TMessageType::BoatStateHull), Id, info.Time, 0}.Write(w);
}

void TUDPClientUser::ApplyState9(const uint8_t*, uint16_t, const TSimInfo&) {}
void TUDPClientUser::ApplyState10(const uint8_t*, uint16_t, const TSimInfo&) {}

// ---- TUDPClient: life cycle

TUDPClient::TUDPClient(IClientWindow* window, IEventPump* pump, const TGUID& productGUID, const TGUID& systemGUID,
                       TSimClock& clock, TTransportClock& transportClock)
    : FWindow(window),
      FPump(pump),
      FProductGUID(productGUID),
      FSystemGUID(systemGUID),
      FClock(clock),
      FTransportClock(transportClock),
      FId(gNextClientId.fetch_add(1)),
      FAlive(MakeAliveToken()) {}

TUDPClient::~TUDPClient() {
  // Cleared first, so that a Connect still waiting further up the stack learns that its object is
  // gone.
  FAlive->store(false);
  Shutdown();
}

// Returns 0 when joined, 1 when cancelled or destroyed while waiting, 2 when no answer came in
// time, and otherwise the code of the refusal or invalid answer. An unknown host or a socket
// failure throws EUDPError.
int TUDPClient::Connect(const std::string& serverName, uint16_t port, float timeout, const std::string& userName) {
  {
    TLockGuard guard(FLock);
    FUserName = userName.substr(0, kUserNameLength);
  }
  in_addr resolved{};
  // The lookup runs without the lock and before a running session is shut down, so an unknown host
  // does not end that session.
  if (!ResolveHostIPv4(serverName, resolved)) throw EUDPError("Server host name not found.");
  {
    TLockGuard guard(FLock);
    FServerName = serverName;
  }
  if (FConnected) Shutdown();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr = resolved;
  Init(address);
  {
    // The receive thread already runs since Init. Holding the lock from the reset to the send
    // makes both one step for it, so no answer is handled between them.
    TLockGuard guard(FLock);
    FCancelled.store(false);
    FJoinAnswered = false;
    FJoinResult = 0;
    uint8_t buffer[kMaxPayload];
    TWireWriter w(buffer, sizeof buffer, "ClientReqJoin");
    BuildJoinRequest(w, FTransportClock.GetCounter());
    SendReliable(buffer, w.Length());
  }
  // A copy on the stack, because the member goes with the object if a handler destroys the client
  // during the wait.
  const TAliveToken alive = FAlive;
  const TWaitResult wait = WaitWhilePumping(FPump, FTransportClock, timeout, alive, [this] {
    TLockGuard guard(FLock);
    return FCancelled.load() || FJoinAnswered;
  });
  // Destroyed by a handler while waiting: nothing of it may be touched.
  if (wait == TWaitResult::Gone) return 1;
  int result;
  {
    TLockGuard guard(FLock);
    // A cancel wins over an answer that arrived as well; with neither, the wait ran out.
    result = FCancelled.load() ? 1 : FJoinAnswered ? FJoinResult : 2;
  }
  if (result != 0) Shutdown();
  return result;
}

// Expects the thread of an earlier session to have been joined. The fields are reset without the
// lock because no receive thread runs yet.
void TUDPClient::Init(const sockaddr_in& address) {
  FConnected = true;
  FErrorClass.clear();
  FErrorMessage.clear();
  FReason = FDetail = 0;
  FNextStateTime = 0;
  FNextTimeSync = 0;
  FLastSyncStamp = 0;
  FStateToggle = 0;
  FThreadEnded.store(false);
  FDisconnectPending = false;
  try {
    try {
      FSocket = std::make_unique<TPosixUDPSocket>();
    } catch (const EUDPError&) {
      throw EUDPError("TUDPClient.Init - socket error: " + SocketErrorText(errno));
    }
    // Connecting a UDP socket sends nothing. It fixes the peer, so sends need no address and
    // datagrams from other senders are not delivered.
    if (::connect(FSocket->Handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int err = errno;
      FSocket.reset();
      if (err != EINVAL && err != EADDRINUSE)
        throw EUDPError("TUDPClient.Init - connect error: " + SocketErrorText(err));
      throw EUDPError("TUDPClient.Init: Connection to socket failed.");
    }
  } catch (...) {
    // With the flag taken back, a later Shutdown returns at once instead of tearing down a session
    // that never started.
    FConnected = false;
    throw;
  }
  // The socket opens non-blocking already.
  FHost = std::make_unique<TUDPHost>(address, FTransportClock, false, FSocket.get());
  // Started last, because the thread uses the socket and the host from its first round.
  FThread = std::thread([this] { ThreadProc(); });
}

void TUDPClient::Quit() {
  {
    // Set before Shutdown, since the receive thread reads the reason for its leave message and its
    // post to the window.
    TLockGuard guard(FLock);
    FReason = static_cast<uint16_t>(TDisconnectReason::UserQuit);
    FDetail = 0;
  }
  Shutdown();
}

void TUDPClient::Shutdown() {
  if (!FConnected) return;
  if (FProcessDepth > 0) {
    // Called by an event handler, with the lock held: waiting for the
    // receive thread here would wait for ever. The thread ends on its own
    // and reports the end; the next Shutdown outside the events finishes.
    TLockGuard guard(FLock);
    FDisconnectPending = true;
    return;
  }
  if (FThread.joinable()) {
    {
      // The lock is released again before the join: the receive thread needs it to see the flag,
      // so joining with it held would never end.
      TLockGuard guard(FLock);
      FDisconnectPending = true;
    }
    // The receive thread never waits for this one (it only posts), so a
    // plain join keeps the window's messages flowing soon enough.
    FThread.join();
  }
  TLockGuard guard(FLock);
  FConnected = false;
  // Points into FUsers, so it is cleared before the users are freed.
  FLocalUser = nullptr;
  FreeUsers();
  // The host was given a plain pointer to the socket, so it goes first.
  FHost.reset();
  FSocket.reset();
  FChat.clear();
  FChatLength = 0;
  FUserName.clear();
  FServerName.clear();
}

void TUDPClient::FreeUsers() noexcept {
  FUsers.clear();
  FLeftUsers.clear();
}

// ---- receive thread

void TUDPClient::ThreadProc() noexcept {
  // An exception that left a thread function would end the program. It is kept as class and
  // message instead, and the session ends with the reason ThreadError.
  try {
    Execute();
  } catch (const Exception& e) {
    TLockGuard guard(FLock);
    FErrorClass = e.ClassName();
    FErrorMessage = e.Message();
    FReason = static_cast<uint16_t>(TDisconnectReason::ThreadError);
    FDetail = 0;
  } catch (const std::exception& e) {
    TLockGuard guard(FLock);
    FErrorClass = "Exception";
    FErrorMessage = e.what();
    FReason = static_cast<uint16_t>(TDisconnectReason::ThreadError);
    FDetail = 0;
  }
  FThreadEnded.store(true);
  Disconnect();
}

void TUDPClient::Execute() {
  {
    TLockGuard guard(FLock);
    // Silence is counted from the start of the thread, so a server gets the full time-out for its
    // first datagram.
    FLastReceive = FTransportClock.GetWallTime();
  }
  std::vector<uint8_t> buffer(kMaxDatagram);
  for (;;) {
    {
      TLockGuard guard(FLock);
      if (FDisconnectPending) break;
    }
    int err = 0;
    // Waiting on the socket rather than looking and then sleeping: a
    // datagram that arrives while the client idles is taken at once, not
    // up to a sleep later.
    const int ready = FSocket->WaitReadable(kIdleWaitMs, err);
    if (ready < 0) throw EUDPError("TUDPClient.Execute - select error: " + SocketErrorText(err));
    if (ready == 0) {
      TLockGuard guard(FLock);
      // Checked only when the wait brought nothing. The flag set here ends the loop at the top of
      // the next round.
      if (FTransportClock.GetWallTime() - FLastReceive >= kServerSilenceTimeout) {
        FDisconnectPending = true;
        FReason = static_cast<uint16_t>(TDisconnectReason::ServerSilent);
        FDetail = 0;
      }
    } else {
      // A refusal left by a port-unreachable (no server there) reads as
      // a failed receive: the silence check ends such a session.
      const ptrdiff_t n = FSocket->ReceiveFrom(buffer.data(), buffer.size(), nullptr, err);
      if (n >= 1) {
        // Read before taking the lock, so time spent waiting for the main thread does not count as
        // travel time.
        const uint64_t now = FTransportClock.GetCounter();
        TLockGuard guard(FLock);
        FLastReceive = FTransportClock.GetWallTime();
        UDPReceiveDispatch(*FHost, buffer.data(), static_cast<size_t>(n), now, *this);
      } else {
        // An empty datagram or a failed receive pauses briefly, so a socket that keeps reporting
        // an error does not spin the thread.
        SleepIdle();
      }
    }
    // Runs after datagrams as well as after idle waits, so steady traffic cannot hold up resends
    // and keep-alives.
    Tick();
  }
}

void TUDPClient::Tick() {
  TLockGuard guard(FLock);
  // The host is shared with sends from the main thread, hence the lock around the whole tick.
  if (!FHost) return;
  FHost->ResendTick();
  const double wall = FTransportClock.GetWallTime();
  if (wall > FNextTimeSync) {
    // From now on, not from the last due time: a thread that fell behind
    // (or a clock already far along) sends one request, not a burst.
    FNextTimeSync = wall + kTimeSyncPeriod;
    SendTimeSync();
  }
  if (FHost->KeepAliveDue()) FHost->SendKeepAlive();
}

void TUDPClient::Disconnect() noexcept {
  uint16_t reason, detail;
  {
    TLockGuard guard(FLock);
    // The leave is a courtesy: a socket that already failed must not end
    // the program from here.
    try {
      SendLeave(FReason, FDetail);
    } catch (...) {
    }
    // Copied under the lock, because the post below happens after it is released.
    reason = FReason;
    detail = FDetail;
    // The host lets go of the socket before either is destroyed. Later sends find no host and do
    // nothing; users and chat stay until Shutdown.
    if (FHost) FHost->SetSocket(nullptr);
    FHost.reset();
    FSocket.reset();
  }
  // Posted without the lock, so the window's code cannot block the main thread's access to the
  // client.
  if (FWindow) {
    try {
      FWindow->PostSessionEnded(FId, reason, detail);
    } catch (...) {
    }
  }
}

// ---- messages

bool TUDPClient::HandleMessage(TUDPHost&, const uint8_t* message, uint16_t length) {
  // The server's datagrams are outside input: a message that does not fit
  // its layout is dropped and counted, the session goes on.
  if (!CheckMessageLength(message, length)) {
    DropMessage();
    return true;
  }
  try {
    HandleSessionMessage(message, length);
  } catch (const EWireFormatError&) {
    DropMessage();
  }
  // The host lives on until the thread ends.
  return FHost != nullptr;
}

// Runs on the receive thread with FLock held by Execute. A reader that runs past its message
// throws, and HandleMessage counts the drop; unknown types are ignored without being counted.
void TUDPClient::HandleSessionMessage(const uint8_t* message, uint16_t length) {
  switch (static_cast<TMessageType>(message[0])) {
    case TMessageType::ServerNackJoin:
      HandleJoinRefusal(message, length);
      break;
    case TMessageType::ServerAckJoin:
      HandleJoinAck(message, length);
      break;
    case TMessageType::ServerStopped:
      // Only marks the end: Execute leaves its loop at the next round, and Disconnect then reports
      // the reason.
      FDisconnectPending = true;
      FReason = static_cast<uint16_t>(TDisconnectReason::ServerStopped);
      FDetail = 0;
      break;
    case TMessageType::ServerTimeSync:
      HandleTimeSync(message, length);
      break;
    case TMessageType::Chat:
      HandleChat(message, length);
      break;
    case TMessageType::BoatStateFull:
      HandleBoatState(message, length, true);
      break;
    case TMessageType::BoatStateHull:
      HandleBoatState(message, length, false);
      break;
    case TMessageType::UserLeft:
      HandleUserLeft(message, length);
      break;
    case TMessageType::UserInfo: {
      TWireReader r(message, length);
      TUserInfo::Read(r);  // the whole record must be sound first
      // Built before the old holder of the id is moved out, so a failure here leaves the user list
      // as it was.
      std::unique_ptr<TUDPClientUser> user = CreateUser(message, length);
      MoveToLeft(message[1]);
      AddUser(std::move(user));
      break;
    }
    default:
      break;
  }
}

void TUDPClient::HandleJoinRefusal(const uint8_t* message, uint16_t length) {
  // Only the first answer counts; a repeated or late one must not change a join already decided.
  if (FJoinAnswered || FLocalUser) {
    DropMessage();
    return;
  }
  TWireReader r(message, length);
  const uint16_t code = TServerNackJoin::Read(r).JoinResult;
  FJoinAnswered = true;
  // Codes up to NoAnswer would be mistaken for Connect's own results, such as 0 for joined, so
  // they are replaced.
  FJoinResult = code <= static_cast<uint16_t>(TJoinResult::NoAnswer) ? kJoinRefusedNoReason : code;
}

void TUDPClient::HandleJoinAck(const uint8_t* message, uint16_t length) {
  if (FJoinAnswered || FLocalUser) {
    DropMessage();
    return;
  }
  TServerAckJoin ack;
  try {
    TWireReader r(message, length);
    ack = TServerAckJoin::Read(r);
  } catch (const EWireFormatError&) {
    // An unreadable answer still ends Connect's wait. The exception goes on to HandleMessage,
    // which counts the message as dropped.
    FJoinAnswered = true;
    FJoinResult = kJoinAnswerInvalid;
    throw;
  }
  // An infinite or NaN time would pass into the session clock and spoil each time computed from
  // it.
  if (!std::isfinite(ack.DateTime) || !std::isfinite(ack.ClockSimTime) || !std::isfinite(ack.ServerSimTime)) {
    FJoinAnswered = true;
    FJoinResult = kJoinAnswerInvalid;
    return;
  }
  const uint64_t now = FTransportClock.GetCounter();
  // The answer returns the counter value of the join request. Half the round trip is added to the
  // server's time: 80 ms there and back puts the clock 0.04 s ahead of ServerSimTime. A stamp from
  // the future or a trip over 2 s counts as 0.
  double roundTrip = ack.Stamp <= now ? static_cast<double>(now - ack.Stamp) * FClock.Rate() : 0.0;
  // Written as a negated comparison so that NaN is replaced as well.
  if (!(roundTrip <= kMaxRoundTrip)) roundTrip = 0.0;
  std::unique_ptr<TUDPClientUser> user = CreateUser(message, length);
  MoveToLeft(ack.UserId);
  FClock.SetClockState(TClockState{ack.ServerSimTime + roundTrip / 2.0, ack.DateTime, ack.ClockSimTime});
  // The three types give 5, 10 and 15 states a second; a higher type leaves the period unchanged.
  static constexpr float kPeriods[] = {0.2f, 0.1f, 1.0f / 15.0f};
  if (ack.ConnectionType < 3) SetSendPeriod(kPeriods[ack.ConnectionType]);
  // Taken before the move, after which user would be null. The object itself stays at the same
  // address.
  FLocalUser = user.get();
  AddUser(std::move(user));
  FNextTimeSync = FTransportClock.GetWallTime() + kTimeSyncPeriod;
  FJoinAnswered = true;
  FJoinResult = 0;
}

void TUDPClient::HandleTimeSync(const uint8_t* message, uint16_t length) {
  TWireReader r(message, length);
  const TServerTimeSync sync = TServerTimeSync::Read(r);
  // 0 means that no request is open. Only the answer to the latest request is taken, so one
  // overtaken by a newer request is dropped.
  if (FLastSyncStamp == 0 || sync.Stamp != FLastSyncStamp) {
    DropMessage();
    return;
  }
  const uint64_t now = FTransportClock.GetCounter();
  // A stamp ahead of the counter would make the unsigned difference below wrap to a huge round
  // trip.
  if (now < sync.Stamp || !std::isfinite(sync.ServerSimTime)) {
    DropMessage();
    return;
  }
  // One answer per request: a duplicate must not correct twice.
  FLastSyncStamp = 0;
  if (FHost) FHost->AddRttSample(now - sync.Stamp);
  FClock.SyncSimTime(TTimeSync{sync.ServerSimTime, static_cast<int64_t>(sync.Stamp), static_cast<int64_t>(now)});
}

void TUDPClient::HandleChat(const uint8_t* message, uint16_t length) {
  TWireReader r(message, length);
  TChatMessage chat = TChatMessage::Read(r);
  // Without a handler nothing is stored. Each entry counts as its text plus 4 bytes, so 20
  // characters take 24 of the buffer; a message that does not fit is discarded.
  if (!OnChat || FChatLength + chat.Text.size() + 4 > kChatBufferSize) return;
  // Counted before the next line moves the text out.
  FChatLength += chat.Text.size() + 4;
  FChat.push_back({chat.SenderId, std::move(chat.Text)});
}

void TUDPClient::HandleBoatState(const uint8_t* message, uint16_t length, bool full) {
  TUDPClientUser* user = FindUser(message[1]);
  if (!user) return;
  // Full and hull states share one last time, so a hull state older than the last full one is
  // discarded too. Equal stamps, as in duplicates, and NaN also fail the comparison.
  const double stamp = StampAt(message);
  // Only states newer than the last are kept, so one stamped ahead of the
  // session's clock would hold the boat until the clock came round.
  if (!StampPlausible(stamp, FClock.GetSimTime()) || !(stamp > user->LastStateTime)) return;
  const size_t n = std::min<size_t>(length, kMaxDatagram);
  // Each kind has one buffer, so a newer state replaces one that the main thread has not yet
  // applied.
  if (full) {
    std::memcpy(user->FullState, message, n);
    user->FullStateLength = static_cast<uint16_t>(n);
    user->Flags |= TUDPClientUser::kFullStateWaits;
  } else {
    std::memcpy(user->HullState, message, n);
    user->HullStateLength = static_cast<uint16_t>(n);
    user->Flags |= TUDPClientUser::kHullStateWaits;
  }
  user->LastStateTime = stamp;
}

void TUDPClient::HandleUserLeft(const uint8_t* message, uint16_t length) {
  TWireReader r(message, length);
  const TUserLeft left = TUserLeft::Read(r);
  // The own id means that the server ended this client's session, and its reason is passed on to
  // the window.
  if (FLocalUser && left.UserId == FLocalUser->Id) {
    FDisconnectPending = true;
    FReason = left.Reason;
    FDetail = left.Detail;
  } else {
    MoveToLeft(left.UserId);
  }
}

std::unique_ptr<TUDPClientUser> TUDPClient::CreateUser(const uint8_t* message, uint16_t length) {
  return std::make_unique<TUDPClientUser>(*this, message, length);
}

void TUDPClient::AddUser(std::unique_ptr<TUDPClientUser> user) { FUsers.insert(FUsers.begin(), std::move(user)); }

void TUDPClient::MoveToLeft(uint8_t id) {
  for (auto it = FUsers.begin(); it != FUsers.end(); ++it) {
    if ((*it)->Id != id) continue;
    // Cleared before the object moves or dies, so that sends stop and no stale pointer remains.
    if (FLocalUser == it->get()) FLocalUser = nullptr;
    // A user whose join the window has not yet seen leaves without a
    // trace, so repeated UserInfo records for one id while the main thread
    // is busy keep nothing. The window has seen at most one user per id,
    // which bounds the list; the cap guards that bound as the chat's byte
    // limit guards the chat.
    if (((*it)->Flags & TUDPClientUser::kJoinPending) == 0 && FLeftUsers.size() < kMaxLeftUsers)
      FLeftUsers.insert(FLeftUsers.begin(), std::move(*it));
    else if (((*it)->Flags & TUDPClientUser::kJoinPending) == 0)
      DropMessage();
    // Removes the slot emptied by the move, or destroys a user that was not kept.
    FUsers.erase(it);
    return;
  }
}

// The caller must hold FLock, and the pointer is good only until the list changes.
TUDPClientUser* TUDPClient::FindUser(uint8_t id) const noexcept {
  for (const auto& u : FUsers)
    if (u->Id == id) return u.get();
  return nullptr;
}

std::string TUDPClient::GetUserName(uint8_t id) {
  // The name is returned as a copy, so it stays valid when the receive thread removes the user.
  TLockGuard guard(FLock);
  const TUDPClientUser* user = FindUser(id);
  return user ? user->Name : std::string();
}

sockaddr_in TUDPClient::LocalAddress() {
  TLockGuard guard(FLock);
  return FSocket ? FSocket->LocalAddress() : sockaddr_in{};
}

// ---- main thread

void TUDPClient::ProcessLocked(const TSimInfo& info) {
  TLockGuard guard(FLock);
  // Tells Shutdown that an event handler may be running under the lock, where joining the receive
  // thread would never end.
  ++FProcessDepth;
  try {
    Process(info);
  } catch (...) {
    // Lowered on an exception too; otherwise each later Shutdown would only mark the end and never
    // finish it.
    --FProcessDepth;
    throw;
  }
  --FProcessDepth;
}

void TUDPClient::Process(const TSimInfo& info) {
  if (!FLeftUsers.empty()) {
    // Taken out first: a handler may run the client's operations.
    std::vector<std::unique_ptr<TUDPClientUser>> left = std::move(FLeftUsers);
    FLeftUsers.clear();
    if (OnUserLeft)
      for (auto& u : left) DoUserLeft(*u);
  }
  for (size_t i = 0; i < FUsers.size(); ++i) {
    TUDPClientUser& user = *FUsers[i];
    if (user.Flags & TUDPClientUser::kJoinPending) {
      // Cleared before the event, so the join is reported once and MoveToLeft from then on keeps
      // the user for a leave event.
      user.Flags &= ~TUDPClientUser::kJoinPending;
      DoUserJoined(user);
    }
    const bool full = user.Flags & TUDPClientUser::kFullStateWaits;
    const bool hull = user.Flags & TUDPClientUser::kHullStateWaits;
    user.Flags &= ~(TUDPClientUser::kFullStateWaits | TUDPClientUser::kHullStateWaits);
    // When both states wait, the older is applied first: a hull state stamped 10.1 goes before a
    // full one stamped 10.2. With equal stamps the full state goes first.
    if (full && hull && StampAt(user.FullState) > StampAt(user.HullState)) {
      user.ApplyState10(user.HullState, user.HullStateLength, info);
      user.ApplyState9(user.FullState, user.FullStateLength, info);
    } else {
      if (full) user.ApplyState9(user.FullState, user.FullStateLength, info);
      if (hull) user.ApplyState10(user.HullState, user.HullStateLength, info);
    }
  }
  if (FLocalUser && info.WallTime > FNextStateTime) {
    const double period = SendPeriod();
    FNextStateTime += period;
    // Keeps an even rhythm without bursts after a delay. With a period of 0.1 s and a state due at
    // 5.00, a call at 5.02 leaves the next at 5.10, but a call at 5.05 would leave only 0.05 s,
    // less than 0.06, so it moves to 5.15.
    if (FNextStateTime - info.WallTime < 0.6 * period) FNextStateTime = info.WallTime + period;
    SendOwnState(info);
  }
  if (OnChat && !FChat.empty()) {
    // Taken out before the handlers run, because a handler that calls SendChat adds to FChat; its
    // entry is reported in the next round.
    std::vector<TChatEntry> chat = std::move(FChat);
    FChat.clear();
    FChatLength = 0;
    for (const TChatEntry& e : chat) OnChat(*this, e.SenderId, e.Text);
  }
}

void TUDPClient::DoUserJoined(TUDPClientUser& user) {
  if (&user == FLocalUser) {
    if (OnLocalJoined) OnLocalJoined(*this, user);
  } else if (OnUserJoined) {
    OnUserJoined(*this, user);
  }
}

void TUDPClient::DoUserLeft(TUDPClientUser& user) {
  if (OnUserLeft) OnUserLeft(*this, user);
}

void TUDPClient::BuildJoinRequest(TWireWriter& w, uint64_t stamp) {
  w.U8(static_cast<uint8_t>(TMessageType::ClientReqJoin));
  w.U32(kProtocolVersion);
  w.GUID(FProductGUID);
  // Comes back in the server's answer, where HandleJoinAck measures the round trip from it.
  w.U64(stamp);
  w.GUID(FSystemGUID);
  w.StringField(FUserName, kUserNameField);
}

void TUDPClient::SendOwnState(const TSimInfo& info) {
  if (!FLocalUser) return;
  TSimInfo stamped = info;
  // Stamped with the session clock at the moment of sending, not with the time of the caller's
  // frame.
  stamped.Time = FClock.GetSimTime();
  uint8_t buffer[kMaxPayload];
  TWireWriter w(buffer, sizeof buffer, "BoatState");
  // The two kinds alternate, so at a period of 0.1 s each is sent every 0.2 s.
  if (FStateToggle == 0) {
    FLocalUser->BuildState9(w, stamped);
    FStateToggle = 1;
  } else {
    FLocalUser->BuildState10(w, stamped);
    FStateToggle = 0;
  }
  SendUnreliable(buffer, w.Length());
}

void TUDPClient::SendChat(const std::string& text) {
  TLockGuard guard(FLock);
  // Empty text, or text sent before the join is answered, is ignored. Longer text is cut to
  // kMaxChatLength.
  if (text.empty() || !FLocalUser) return;
  const TChatMessage chat{FLocalUser->Id, text.substr(0, kMaxChatLength)};
  uint8_t buffer[kMaxChatLength + 8];
  TWireWriter w(buffer, sizeof buffer, "Chat");
  chat.Write(w);
  SendReliable(buffer, w.Length());
  if (OnChat && FChatLength + chat.Text.size() + 9 <= kChatBufferSize) {
    FChatLength += chat.Text.size() + 4;
    // The sender's own text goes into the same queue, so OnChat reports it like the messages of
    // others.
    FChat.push_back({chat.SenderId, chat.Text});
  }
}

void TUDPClient::SendReliable(const uint8_t* payload, size_t length) {
  TLockGuard guard(FLock);
  // Once the session has ended there is no host, and the payload is discarded without an error.
  if (FHost) FHost->SendReliable(payload, length);
}

void TUDPClient::SendUnreliable(const uint8_t* payload, size_t length) {
  TLockGuard guard(FLock);
  if (FHost) FHost->SendUnreliable(payload, length);
}

void TUDPClient::SendTimeSync() {
  if (!FLocalUser || !FHost) return;
  const uint64_t now = FTransportClock.GetCounter();
  const TServerTimeSync request{FLocalUser->Id, now, 0.0};
  uint8_t buffer[32];
  TWireWriter w(buffer, sizeof buffer, "ServerTimeSync");
  request.Write(w);
  // Remembered so that HandleTimeSync accepts the answer to this request alone; a still open
  // earlier request is given up.
  FLastSyncStamp = now;
  ++FTimeSyncRequests;
  FHost->SendUnreliable(buffer, w.Length());
}

void TUDPClient::SendLeave(uint16_t reason, uint16_t detail) {
  if (!FLocalUser || !FHost) return;
  const TUserLeft leave{FLocalUser->Id, reason, detail};
  uint8_t buffer[16];
  TWireWriter w(buffer, sizeof buffer, "UserLeft");
  leave.Write(w);
  // Sent unreliably because Disconnect destroys the host right afterwards, so nothing would be
  // left to resend it.
  FHost->SendUnreliable(buffer, w.Length());
}
