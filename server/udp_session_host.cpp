#include "server/udp_session_host.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include "environment/scene_reach.h"
#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"

namespace {

constexpr size_t kTimeSyncLength = 18;
constexpr size_t kStateHeadLength = 10;
// A state that carries a position; shorter ones (a spectator's head alone)
// are relayed but not kept.
constexpr size_t kStatePositionLength = 32;
constexpr double kSweepPeriod = 0.25;
// Bytes 14 to 25 of a state: the boat's position x, y, z (f32).
constexpr size_t kStateBoatPositionOffset = 14;
// The parts' offset after the position and the three angles.
constexpr size_t kStatePartsOffset = 18;
constexpr uint32_t kStateBoatReset = 0x20000;

float StateF32(const uint8_t* P) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(P[i]) << (8 * i);
  return std::bit_cast<float>(u);
}

// Older states in a row after which a user's clock is taken to have gone
// back: her states are kept again from there.
constexpr uint16_t kStaleStateRun = 20;

double StateStamp(const uint8_t* Message) {
  double stamp;
  std::memcpy(&stamp, Message + 2, sizeof stamp);
  return stamp;
}

// A peer's state is relayed only with a stamp the session's clock Now has
// reached, its boat where a scenery reaches and no farther from its newest
// kept state than a boat could have gone in the time that passed here: one
// such state would move the boat on every other simulator of the session.
// A reset (the boat placed anew) may jump back to the user's start at any
// time, elsewhere within the budget of her reset jumps.
bool StatePlausible(TSessionUser& User, const uint8_t* Message, size_t Length, double Now) {
  const double stamp = StateStamp(Message);
  if (!StampPlausible(stamp, Now)) return false;
  if (Length < kStateBoatPositionOffset + 12) return true;
  const uint8_t* p = Message + kStateBoatPositionOffset;
  const double x = StateF32(p), y = StateF32(p + 4), z = StateF32(p + 8);
  if (!WithinSceneReach(x, y, z)) return false;
  // The offset of the boat's parts from her origin, three 16-bit floats:
  // never more than the largest boat's size (a 4e9 m one put a peer's
  // whole visible boat 4 million km from her position).
  if (Length >= kStateBoatPositionOffset + kStatePartsOffset + 6) {
    const uint8_t* o = p + kStatePartsOffset;
    const auto half = [](const uint8_t* b) { return Unpack16Float(uint16_t(b[0] | b[1] << 8)); };
    if (!WithinBoatSize(half(o), half(o + 2), half(o + 4))) return false;
  }
  for (const std::vector<uint8_t>* kept : {&User.FullState, &User.HullState}) {
    if (kept->size() < kStateBoatPositionOffset + 12) continue;
    const double keptStamp = StateStamp(kept->data());
    if (keptStamp != User.NewestStateTime) continue;
    const uint8_t* q = kept->data() + kStateBoatPositionOffset;
    if (WithinBoatSpeed(StateF32(q), StateF32(q + 4), StateF32(q + 8), x, y, z,
                        StateInterval(keptStamp, stamp, User.NewestStateAt, Now)))
      return true;
    uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) flags |= uint32_t(Message[10 + i]) << (8 * i);
    if (!(flags & kStateBoatReset)) return false;
    if (std::hypot(x - User.Join.StartX, y - User.Join.StartY) <= kMaxBoatSize) return true;
    return User.ResetJumps.Take(Now);
  }
  return true;
}

}  // namespace

bool TSessionUser::NewestPosition(double& X, double& Y) const {
  for (const std::vector<uint8_t>* kept : {&FullState, &HullState}) {
    if (kept->size() < kStateBoatPositionOffset + 12 || StateStamp(kept->data()) != NewestStateTime) continue;
    X = StateF32(kept->data() + kStateBoatPositionOffset);
    Y = StateF32(kept->data() + kStateBoatPositionOffset + 4);
    return true;
  }
  return false;
}

namespace {

// Type, protocol, product, stamp, installation and user name.
constexpr size_t kBaseJoinLength = 61;
constexpr size_t kJoinUserNameOffset = 45;
constexpr size_t kJoinBoatNameOffset = 149;
// A stranger holds no more ahead of order than one join request.
constexpr size_t kStrangerHoldBytes = kMaxPayload + kHeldRecordOverhead;
// Refusals a stranger may leave unacknowledged: one that keeps asking
// without acknowledging makes no more queued here.
constexpr size_t kStrangerUnacknowledged = 4;
// Own states per second of each connection type (0 slow internet, 1 fast
// internet, 2 local network).
constexpr double kSendRates[] = {5.0, 10.0, 15.0};

uint32_t LoadU32(const uint8_t* p) noexcept {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int PerAddressLimit(const TSessionHostConfig& c) {
  return c.MaxPerAddress > 0 ? c.MaxPerAddress : std::max(1, c.Rules.MaxPlayers / 2);
}

constexpr uint8_t Byte(TMessageType t) noexcept { return static_cast<uint8_t>(t); }
constexpr uint16_t Byte(TDisconnectReason r) noexcept { return static_cast<uint16_t>(r); }

std::unique_ptr<TUDPSocket> OpenSocket(const TSessionHostConfig& config) {
  auto socket = std::make_unique<TPosixUDPSocket>();
  try {
    socket->Bind(MakeSocketAddress(config.BindAddress, config.Port));
  } catch (const EUDPError&) {
    throw EUDPError("TUDPServer.Initialize: Bind to port failed.");
  }
  socket->SetReceiveBuffer(1 << 20);
  return socket;
}

}  // namespace

TUDPSessionHost::TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock)
    : TUDPSessionHost(config, clock, OpenSocket(config)) {}

TUDPSessionHost::TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock,
                                 std::unique_ptr<TUDPSocket> socket)
    : TUDPSessionHost(config, clock, std::move(socket), TDeferStart{}) {
  Start();
}

TUDPSessionHost::TUDPSessionHost(const TSessionHostConfig& config, TTransportClock& clock,
                                 std::unique_ptr<TUDPSocket> socket, TDeferStart)
    : FClock(clock),
      FConfig(config),
      FSocket(socket ? std::move(socket) : OpenSocket(config)),
      FPeers(clock, FSocket.get()),
      FStrangers(std::max<size_t>(1, config.MaxStrangers), config.StrangerSilence,
                 static_cast<size_t>(PerAddressLimit(config))),
      FInfoLimit(config.SessionInfoInterval, std::max<size_t>(1, config.MaxStrangers)),
      FJoinLimit(config.JoinRate, config.JoinBurst > 0 ? config.JoinBurst : PerAddressLimit(config),
                 std::max<size_t>(1, config.MaxStrangers)),
      FStrangerRate(config.StrangerRequestRate, std::max(1.0, config.StrangerRequestRate),
                    4 * std::max<size_t>(1, config.MaxStrangers)) {
  const auto* posix = dynamic_cast<const TPosixUDPSocket*>(FSocket.get());
  FPort = posix ? AddressPort(posix->LocalAddress()) : config.Port;
  FStartWall = clock.GetWallTime();
  FLastSweep = FStartWall;
}

void TUDPSessionHost::Start() {
  if (FThread.joinable() || FThreadEnded.load()) return;
  FThread = std::thread([this] {
    try {
      Execute();
    } catch (const Exception& e) {
      Failed(e.ClassName(), e.Message());
    } catch (const std::exception& e) {
      Failed("Exception", e.what());
    } catch (...) {
      Failed("Exception", "Unknown failure.");
    }
    ThreadDone();
  });
}

TUDPSessionHost::~TUDPSessionHost() { Stop(); }

void TUDPSessionHost::Stop() {
  FTerminate.store(true);
  if (FThread.joinable()) FThread.join();
  FThreadEnded.store(true);
}

int TUDPSessionHost::MaxPerAddress() const noexcept { return PerAddressLimit(FConfig); }

double TUDPSessionHost::SimTime() const { return FClock.GetWallTime() - FStartWall; }

void TUDPSessionHost::Execute() {
  std::array<uint8_t, kMaxDatagram> buffer;
  while (!FTerminate.load()) {
    int err = 0;
    int ready = FSocket->WaitReadable(5, err);
    if (ready < 0 && err != EINTR) {
      // A failing wait must not spin the loop; the sweeps and resends go on.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (ready > 0) {
      // Drain what waits, a bounded batch per round.
      for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        ptrdiff_t n = FSocket->ReceiveFrom(buffer.data(), buffer.size(), &from, err);
        if (n <= 0) break;
        ReceiveDatagram(buffer.data(), static_cast<size_t>(n), from);
      }
    }
    std::lock_guard lock(FLock);
    if (FClock.GetWallTime() - FLastSweep >= kSweepPeriod) SweepTimeouts();
    RoundTick();
  }
}

TSessionUser* TUDPSessionHost::UserAt(const sockaddr_in& address) {
  for (auto& u : FUsers)
    if (SameAddress(u->Address, address)) return u.get();
  return nullptr;
}

TSessionUser* TUDPSessionHost::FindUser(uint8_t id) {
  for (auto& u : FUsers)
    if (u->Id() == id) return u.get();
  return nullptr;
}

void TUDPSessionHost::ReceiveDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  if (from.sin_addr.s_addr == 0 || size == 0) return;
  std::lock_guard lock(FLock);
  try {
    TSessionUser* user = UserAt(from);
    double now = FClock.GetWallTime();
    if (!user && !TakeStranger(data, size, from, now)) {
      ++FDropped;  // not even a host is made, nothing acknowledged
      return;
    }
    if (user) user->LastReceived = now;
    bool created = false;
    TUDPHost& host = FPeers.Get(from, &created);
    if (created) {
      // One client's own stream, at most a state per period.
      host.SetUnreliableRate(kUserUnreliableRate);
      if (!user) host.InQueue().SetHoldLimit(kStrangerHoldBytes);
    }
    if (!user) TakeUpJoinNumbering(host, data, size);
    UDPReceiveDispatch(host, data, size, FClock.GetCounter(), *this);
    if (user && PacketKind(data[0]) == uint8_t(TPacketKind::KeepAlive)) ++FKeepAlives;
  } catch (const std::exception&) {
    // One bad datagram or one failed send never ends the thread.
    ++FDropped;
  }
}

bool TUDPSessionHost::TakeStranger(const uint8_t* data, size_t size, const sockaddr_in& from, double now) {
  // A stranger may ask for the session or to join, and acknowledge what it
  // was answered; anything else (a keep-alive, a command, another
  // product's traffic) costs no host, no acknowledgement and no place.
  const uint8_t kind = PacketKind(data[0]);
  if (kind == uint8_t(TPacketKind::CumulativeAck) || kind == uint8_t(TPacketKind::SelectiveAck))
    return FPeers.Find(from) != nullptr;
  if (kind != uint8_t(TPacketKind::Reliable) && kind != uint8_t(TPacketKind::Unreliable)) return false;
  if (size <= kPacketHeaderSize) return false;
  const uint8_t type = data[kPacketHeaderSize];
  if (type != Byte(TMessageType::ClientReqSessionInfo) && type != Byte(TMessageType::ClientReqJoin)) return false;
  // Each source is held to a rate of requests (its resends included).
  if (!FStrangerRate.Take(SourceKey(from), now)) return false;
  uint64_t evicted = 0;
  if (!FStrangers.Touch(SourceKey(from), now, &evicted)) return false;
  if (evicted != 0) {
    const sockaddr_in a = SourceAddress(evicted);
    if (!UserAt(a)) FPeers.Remove(a);
  }
  return true;
}

bool TUDPSessionHost::HandleMessage(TUDPHost& host, const uint8_t* message, uint16_t length) {
  if (length == 0) return true;
  const uint8_t type = message[0];
  const bool keep = HandleOneMessage(host, message, length);
  ++FHandled[type];
  return keep;
}

bool TUDPSessionHost::HandleOneMessage(TUDPHost& host, const uint8_t* message, uint16_t length) {
  const uint8_t type = message[0];
  const sockaddr_in address = host.Address();
  TSessionUser* user = UserAt(address);
  size_t min = MessageMinLength(type);
  if (type == Byte(TMessageType::ServerTimeSync)) min = kTimeSyncLength;
  if (type == Byte(TMessageType::ClientReqJoin)) min = kBaseJoinLength;
  if (type == Byte(TMessageType::BoatStateFull) || type == Byte(TMessageType::BoatStateHull)) min = kStateHeadLength;
  if (length < min) {
    ++FDropped;
    return true;
  }
  if (!user && type != Byte(TMessageType::ClientReqSessionInfo) && type != Byte(TMessageType::ClientReqJoin)) {
    ++FDropped;
    FStrangers.Forget(SourceKey(address));
    FPeers.Remove(address);
    return false;
  }
  switch (static_cast<TMessageType>(type)) {
    case TMessageType::ClientReqSessionInfo: {
      // A query's host is freed once answered, and also when the answer is
      // held back: a source asking too often keeps nothing here.
      const bool answer = FInfoLimit.Allow(SourceKey(address), FClock.GetWallTime());
      if (!answer) ++FDropped;
      if (!answer && !user) {
        FStrangers.Forget(SourceKey(address));
        FPeers.Remove(address);
        return false;
      }
      if (!answer) return true;
      TServerAckSessionInfo info;
      info.ProductGUID = FConfig.Rules.ProductGUID;
      info.ConnectionType = FConfig.ConnectionType;
      info.UserCount = static_cast<uint8_t>(FUsers.size());
      info.MaxPlayers = static_cast<uint8_t>(std::clamp(FConfig.Rules.MaxPlayers, 0, 255));
      info.SessionName = FConfig.SessionName.substr(0, kSessionNameField - 1);
      info.SceneryName = FConfig.SceneryName.substr(0, kSceneryNameField - 1);
      info.SceneryGUID = FConfig.Rules.SceneryGUID;
      info.SceneryVersion = FConfig.Rules.SceneryVersion;
      uint8_t out[512];
      TWireWriter w(out, sizeof out);
      info.Write(w);
      host.SendUnreliable(out, w.Length());
      if (!user) {
        FStrangers.Forget(SourceKey(address));
        FPeers.Remove(address);
        return false;
      }
      return true;
    }
    case TMessageType::ClientReqJoin:
      if (!HandleJoin(host, user, message, length)) {
        // Dropped for the join budget: a stranger so refused keeps nothing.
        FStrangers.Forget(SourceKey(address));
        FPeers.Remove(address);
        return false;
      }
      return FPeers.Find(address) == &host;
    case TMessageType::ServerTimeSync: {
      std::array<uint8_t, kMaxPayload> out;
      std::memcpy(out.data(), message, length);
      TWireWriter w(out.data(), length);
      w.Seek(kTimeSyncServerTimeOffset);
      w.F64(SimTime());
      host.SendUnreliable(out.data(), length);
      return true;
    }
    case TMessageType::Chat: {
      if (!CheckMessageLength(message, length) || message[1] != user->Id()) {
        ++FDropped;
        return true;
      }
      if (!user->ChatRelay.Take(FClock.GetWallTime())) {
        ++FRelaysDropped;
        return true;
      }
      TWireReader r(message, length);
      TChatMessage chat = TChatMessage::Read(r);
      // Relayed as written here, its text and no more: bytes a sender put
      // after the text (up to a whole payload) go no further.
      uint8_t out[kMaxChatLength + 8];
      TWireWriter w(out, sizeof out, "Chat");
      chat.Write(w);
      SendToOthers(out, w.Length(), true, user);
      FChat.AppendReceived(user->Id(), chat.Text);
      return true;
    }
    case TMessageType::BoatStateFull:
    case TMessageType::BoatStateHull: {
      if (message[1] != user->Id() || length > kMaxBoatStateLength) {
        ++FDropped;
        return true;
      }
      const double now = SimTime();
      if (!StatePlausible(*user, message, length, now)) {
        ++FDropped;
        return true;
      }
      if (!(user->Flags & SessionUserActive)) {
        ExchangeUserInfo(*user);
        user->Flags |= SessionUserActive | SessionUserChanged;
      }
      if (user->StateRelay.Take(FClock.GetWallTime()))
        SendToOthers(message, length, false, user);
      else
        ++FRelaysDropped;
      if (length >= kStatePositionLength) {
        // The newest by its stamp is kept, unless a long run of older
        // ones says her clock went back.
        const double stamp = StateStamp(message);
        const bool newer = stamp > user->NewestStateTime;
        user->StaleStates = newer ? 0 : uint16_t(user->StaleStates + 1);
        if (newer || user->StaleStates >= kStaleStateRun) {
          user->StaleStates = 0;
          user->NewestStateAt = now;
          const bool full = type == Byte(TMessageType::BoatStateFull);
          auto& buf = full ? user->FullState : user->HullState;
          buf.assign(message, message + length);
          user->Flags |= full ? SessionUserFullPending : SessionUserHullPending;
          user->NewestStateTime = stamp;
        }
      }
      return true;
    }
    case TMessageType::UserLeft: {
      if (message[1] != user->Id()) {
        ++FDropped;
        return true;
      }
      SendToOthers(message, length, true, user);
      MoveUserToLeft(user);
      return false;
    }
    default:
      HandleOtherMessage(*user, message, length);
      return FPeers.Find(address) == &host;
  }
}

void TUDPSessionHost::TakeUpJoinNumbering(TUDPHost& host, const uint8_t* data, size_t size) {
  // A client that comes back on the socket it was dropped from numbers on
  // from where it was, while a stranger's peer expects 0: its join request
  // would wait for ever. A stranger that has taken no reliable packet yet
  // starts from its join request's number instead; what it held goes.
  if (size <= kPacketHeaderSize || PacketKind(data[0]) != uint8_t(TPacketKind::Reliable)) return;
  if (((data[0] | size_t(data[1]) << 8) >> 4) != size - kPacketHeaderSize) return;
  if (data[kPacketHeaderSize] != Byte(TMessageType::ClientReqJoin) || host.InQueue().Next() != 0) return;
  const uint32_t seq = LoadU32(data + 2);
  if (seq != 0) host.InQueue().Restart(seq);
}

bool TUDPSessionHost::HandleJoin(TUDPHost& host, TSessionUser* existing, const uint8_t* message, uint16_t length) {
  if (length < kBaseJoinLength) {
    ++FDropped;
    return true;
  }
  if (!AcceptsJoinLayout(message, length)) {
    ++FDropped;
    return true;
  }
  // Counted strings longer than their fields are cut to the field, as the
  // names are then read, rather than refusing the join.
  std::array<uint8_t, kMaxPayload> copy;
  std::memcpy(copy.data(), message, length);
  copy[kJoinUserNameOffset] = std::min<uint8_t>(copy[kJoinUserNameOffset], kUserNameField - 1);
  if (length > kJoinBoatNameOffset)
    copy[kJoinBoatNameOffset] = std::min<uint8_t>(copy[kJoinBoatNameOffset], kBoatNameField - 1);
  message = copy.data();
  TWireReader r(message, length);
  TClientReqJoin request;
  if (CheckMessageLength(message, length)) {
    request = TClientReqJoin::Read(r);
  } else {
    // The head alone (a client without scenery or boats): the session
    // fields, the rest left at their defaults.
    r.U8();
    request.ProtocolVersion = r.U32();
    request.ProductGUID = r.GUID();
    request.Stamp = r.U64();
    request.SystemGUID = r.GUID();
    request.UserName = r.StringField(kUserNameField);
  }
  // One joined user per address: a second installation behind the same
  // address and port would share its host with the first.
  if (existing && !(existing->Join.SystemGUID == request.SystemGUID)) {
    ++FDropped;
    return true;
  }
  // A user who holds a place and asks again (her answer was lost, or she
  // keeps asking) is answered with that place, unchanged: replaced, she
  // would leave and join again on every other simulator each time.
  if (existing) {
    std::array<uint8_t, kMaxPayload> out;
    TWireWriter w(out.data(), out.size());
    BuildJoinAck(w, *existing, request.Stamp);
    host.SendReliable(out.data(), w.Length());
    return true;
  }
  std::vector<const TClientReqJoin*> joined;
  for (auto it = FUsers.rbegin(); it != FUsers.rend(); ++it) joined.push_back(&(*it)->Join);
  uint16_t code = ValidateJoin(request, joined, FConfig.Rules);
  const sockaddr_in address = host.Address();
  if (code == JoinAccepted) {
    // The user this request replaces does not count against its address.
    int sameAddress = 0;
    for (const auto& u : FUsers)
      sameAddress += u->Address.sin_addr.s_addr == address.sin_addr.s_addr && !(u->Join.SystemGUID == request.SystemGUID);
    if (sameAddress >= MaxPerAddress()) code = JoinSessionFull;
  }
  // Every user that joins costs the window and the lobby a record as it
  // comes and as it goes: one machine that joins and leaves in a loop is
  // held to a few joins a second (as many at once as it may hold places).
  // The rest goes unanswered; refusals cost little and are bounded below.
  if (code == JoinAccepted && !FJoinLimit.Take(address.sin_addr.s_addr, FClock.GetWallTime())) {
    ++FDropped;
    return existing != nullptr;
  }
  if (code != JoinAccepted) {
    if (!existing && host.OutQueue().Count() >= kStrangerUnacknowledged) {
      ++FDropped;
      return true;
    }
    TServerNackJoin nack{code};
    uint8_t out[8];
    TWireWriter w(out, sizeof out);
    nack.Write(w);
    host.SendReliable(out, w.Length());
    return true;
  }
  // Accepted: an earlier user of the same installation is replaced now,
  // and only now, so that a refused request evicts no one.
  for (size_t i = 0; i < FUsers.size(); ++i) {
    if (FUsers[i]->Join.SystemGUID == request.SystemGUID) {
      TSessionUser* old = FUsers[i].get();
      const bool sameHost = SameAddress(old->Address, address);
      if (old->Flags & SessionUserActive) SendLeave(*old, Byte(TDisconnectReason::UserQuit), 0);
      FIds.Release(old->Id());
      if (!sameHost) FPeers.Remove(old->Address);
      FLeft.push_back(std::move(FUsers[i]));
      FUsers.erase(FUsers.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  // Joins whose answers nobody acknowledged yet (a forged source address,
  // a client that never reads) hold at most half the places: the one
  // waiting longest makes room for this one, which waits too.
  std::vector<TSessionUser*> unanswered;
  for (const auto& u : FUsers)
    if (!JoinAnswered(*u)) unanswered.push_back(u.get());
  if (!unanswered.empty() && int(unanswered.size()) >= std::max(1, FConfig.Rules.MaxPlayers / 2)) {
    TSessionUser* oldest = unanswered.front();
    if (oldest->Flags & SessionUserActive) SendLeave(*oldest, Byte(TDisconnectReason::DroppedSilent), 0);
    MoveUserToLeft(oldest);
  }
  auto ticket = FIds.Acquire();
  if (!ticket) return true;
  std::unique_ptr<TSessionUser> user = CreateUser(request);
  user->Ticket = *ticket;
  user->Address = address;
  user->LastReceived = FClock.GetWallTime();
  user->Join = std::move(request);
  const double sendRate = kSendRates[std::min<size_t>(FConfig.ConnectionType, std::size(kSendRates) - 1)];
  const double stateRate = FConfig.StateRelayRate > 0 ? FConfig.StateRelayRate : 2 * sendRate;
  // Half a second of either passes at once: a client's jitter, a few
  // lines pasted.
  user->StateRelay = TRateBudget(stateRate, stateRate / 2);
  user->ChatRelay = TRateBudget(FConfig.ChatRelayRate, std::max(FConfig.ChatRelayRate, 1.0));
  user->CommandRelay = TRateBudget(FConfig.CommandRelayRate, std::max(FConfig.CommandRelayRate, 1.0));
  user->SoundRelay = TRateBudget(FConfig.SoundRelayRate, std::max(FConfig.SoundRelayRate, 1.0));
  user->ProgressRelay = TRateBudget(FConfig.ProgressRelayRate, std::max(FConfig.ProgressRelayRate, 1.0));
  user->MatchRequests = TRateBudget(FConfig.MatchRequestRate, 2);
  FStrangers.Forget(SourceKey(address));
  host.InQueue().SetHoldLimit(kDefaultHoldBytes);
  host.SetSendQueueLimit(kUserSendQueueBytes);
  host.SendQueueFull = false;
  std::array<uint8_t, kMaxPayload> out;
  TWireWriter w(out.data(), out.size());
  BuildJoinAck(w, *user, user->Join.Stamp);
  user->JoinAnswerSeq = host.OutQueue().Next();
  user->JoinedAt = FClock.GetWallTime();
  FUsers.push_back(std::move(user));
  host.SendReliable(out.data(), w.Length());
  return true;
}

bool TUDPSessionHost::JoinAnswered(TSessionUser& user) {
  if (user.JoinAnswered) return true;
  TUDPHost* host = FPeers.Find(user.Address);
  // Acknowledged once the oldest packet still waiting is a later one.
  if (host && int32_t(host->OutQueue().OldestSeq() - user.JoinAnswerSeq) > 0) user.JoinAnswered = true;
  return user.JoinAnswered;
}

void TUDPSessionHost::BuildJoinAck(TWireWriter& w, const TSessionUser& user, uint64_t stamp) {
  TServerAckJoin ack;
  ack.UserId = user.Id();
  ack.Stamp = stamp;
  ack.DateTime = FConfig.StartDateTime;
  ack.ClockSimTime = 0;
  ack.ServerSimTime = SimTime();
  ack.ConnectionType = FConfig.ConnectionType;
  ack.UserName = user.Join.UserName;
  ack.StartX = user.Join.StartX;
  ack.StartY = user.Join.StartY;
  ack.StartHeading = user.Join.StartHeading;
  ack.BoatName = user.Join.BoatName;
  ack.Write(w);
}

void TUDPSessionHost::BuildUserInfo(TWireWriter& w, const TSessionUser& u) {
  TUserInfo info;
  info.UserId = u.Id();
  info.UserName = u.Join.UserName;
  if (u.Join.OwnBoatIndex < u.Join.Boats.size()) info.BoatGUID = u.Join.Boats[u.Join.OwnBoatIndex].Boat;
  info.StartX = u.Join.StartX;
  info.StartY = u.Join.StartY;
  info.StartHeading = u.Join.StartHeading;
  info.BoatName = u.Join.BoatName;
  info.Write(w);
}

void TUDPSessionHost::ExchangeUserInfo(TSessionUser& user) {
  TUDPHost* host = FPeers.Find(user.Address);
  uint8_t out[256];
  auto info = [&](const TSessionUser& u) {
    TWireWriter w(out, sizeof out);
    BuildUserInfo(w, u);
    return w.Length();
  };
  for (auto& other : FUsers) {
    if (other.get() == &user || !(other->Flags & SessionUserActive)) continue;
    if (host) host->SendReliable(out, info(*other));
  }
  SendToOthers(out, info(user), true, &user);
}

void TUDPSessionHost::SendToOthers(const uint8_t* message, size_t length, bool reliable, const TSessionUser* except) {
  for (auto& u : FUsers) {
    if (u.get() == except || !(u->Flags & SessionUserActive)) continue;
    TUDPHost* host = FPeers.Find(u->Address);
    if (!host) continue;
    try {
      if (reliable)
        host->SendReliable(message, length);
      else
        host->SendUnreliable(message, length);
    } catch (const std::exception&) {
      // A failed send to one address must not cost the others theirs.
      ++FDropped;
    }
  }
}

void TUDPSessionHost::SendToAll(const uint8_t* message, size_t length, bool reliable) {
  SendToOthers(message, length, reliable, nullptr);
}

void TUDPSessionHost::SendLeave(const TSessionUser& user, uint16_t reason, uint16_t detail) {
  TUserLeft leave{user.Id(), reason, detail};
  uint8_t out[16];
  TWireWriter w(out, sizeof out);
  leave.Write(w);
  SendToAll(out, w.Length(), true);
}

void TUDPSessionHost::MoveUserToLeft(TSessionUser* user) {
  for (size_t i = 0; i < FUsers.size(); ++i) {
    if (FUsers[i].get() != user) continue;
    FIds.Release(user->Id());
    FPeers.Remove(user->Address);
    FLeft.push_back(std::move(FUsers[i]));
    FUsers.erase(FUsers.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

void TUDPSessionHost::RoundTick() {
  for (auto& u : FUsers) {
    TUDPHost* host = FPeers.Find(u->Address);
    if (!host) continue;
    try {
      host->Tick();
    } catch (const std::exception&) {
      ++FDropped;
    }
  }
}

bool TUDPSessionHost::TakeRelay(TSessionUser& user, const uint8_t* message, uint16_t length) {
  if (length == 0) return false;
  TRateBudget* budget = nullptr;
  switch (static_cast<TMessageType>(message[0])) {
    case TMessageType::UserCommand: budget = &user.CommandRelay; break;
    case TMessageType::BoatSound: budget = &user.SoundRelay; break;
    case TMessageType::RaceFinished:
    case TMessageType::BuoyPassed:
    case TMessageType::StartLinePassed: budget = &user.ProgressRelay; break;
    case TMessageType::MatchStartRequest:
    case TMessageType::MatchStopRequest: budget = &user.MatchRequests; break;
    default: break;
  }
  // Each of these kinds has one size; anything longer carries nothing a
  // receiver reads and would only cost every other user its bytes.
  if (!budget || length > MessageMinLength(message[0]) || !budget->Take(FClock.GetWallTime())) {
    ++FRelaysDropped;
    return false;
  }
  return true;
}

bool TUDPSessionHost::Unresponsive(const TSessionUser& user, double now) {
  if (now - user.LastReceived >= FConfig.UserSilence) return true;
  // Keep-alives alone do not keep a user that acknowledges nothing: every
  // reliable message sent to it would be kept for as long as it stays.
  TUDPHost* host = FPeers.Find(user.Address);
  if (!host) return false;
  if (host->SendQueueFull) return true;
  const uint64_t oldest = host->OutQueue().OldestSendTime();
  if (oldest == 0) return false;
  const uint64_t counter = FClock.GetCounter();
  const double frequency = static_cast<double>(FClock.CounterFrequency());
  return counter > oldest && static_cast<double>(counter - oldest) >= FConfig.UserSilence * frequency;
}

void TUDPSessionHost::SweepTimeouts() {
  const double now = FClock.GetWallTime();
  FLastSweep = now;
  for (size_t i = 0; i < FUsers.size();) {
    TSessionUser* u = FUsers[i].get();
    if (!JoinAnswered(*u) && now - u->JoinedAt >= FConfig.JoinAnswerWait) {
      // Never acknowledged: the place goes back; the others heard of the
      // user only if she sent a state.
      if (u->Flags & SessionUserActive) SendLeave(*u, Byte(TDisconnectReason::DroppedSilent), 0);
      MoveUserToLeft(u);
    } else if (Unresponsive(*u, now)) {
      SendLeave(*u, Byte(TDisconnectReason::DroppedSilent), 0);
      MoveUserToLeft(u);
    } else {
      ++i;
    }
  }
  for (uint64_t key : FStrangers.Sweep(now)) {
    const sockaddr_in a = SourceAddress(key);
    if (!UserAt(a)) FPeers.Remove(a);
  }
  ++FSweeps;
}

void TUDPSessionHost::Failed(const char* className, const std::string& message) noexcept {
  try {
    FFailureClass = className;
    FFailureMessage = message;
  } catch (...) {
  }
  FEndReason = static_cast<uint16_t>(TDisconnectReason::ThreadError);
}

void TUDPSessionHost::ThreadDone() noexcept {
  FThreadEnded.store(true);
  try {
    std::lock_guard lock(FLock);
    uint8_t stopped = Byte(TMessageType::ServerStopped);
    for (auto& u : FUsers) {
      TUDPHost* host = FPeers.Find(u->Address);
      if (!host) continue;
      try {
        host->SendUnreliable(&stopped, 1);
      } catch (...) {
      }
    }
  } catch (...) {
  }
  if (OnThreadDone) {
    try {
      OnThreadDone(*this, FEndReason, 0);
    } catch (...) {
    }
  }
}

void TUDPSessionHost::ProcessLocked() {
  std::lock_guard lock(FLock);
  Process();
}

void TUDPSessionHost::Process() {
  auto left = std::move(FLeft);
  FLeft.clear();
  // A user who joined and left since the last round is reported as both,
  // in that order: nobody hears of a leave of someone they never saw join.
  for (auto& u : left) {
    if (u->Flags & SessionUserNew) {
      u->Flags &= ~SessionUserNew;
      DoUserJoined(*u);
    }
    DoUserLeft(*u);
  }
  // By index: a callback may kick a user, which shortens the list.
  for (size_t i = 0; i < FUsers.size(); ++i) {
    TSessionUser* u = FUsers[i].get();
    auto gone = [&] { return i >= FUsers.size() || FUsers[i].get() != u; };
    if (u->Flags & SessionUserNew) {
      u->Flags &= ~SessionUserNew;
      DoUserJoined(*u);
      if (gone()) continue;
    }
    if (u->Flags & SessionUserChanged) {
      u->Flags &= ~SessionUserChanged;
      DoUserChanged(*u);
      if (gone()) continue;
    }
    const bool full = u->Flags & SessionUserFullPending, hull = u->Flags & SessionUserHullPending;
    if (full && hull) {
      double tf, th;
      std::memcpy(&tf, u->FullState.data() + 2, 8);
      std::memcpy(&th, u->HullState.data() + 2, 8);
      if (th < tf) {
        ApplyState(*u, u->HullState.data(), u->HullState.size(), false);
        ApplyState(*u, u->FullState.data(), u->FullState.size(), true);
      } else {
        ApplyState(*u, u->FullState.data(), u->FullState.size(), true);
        ApplyState(*u, u->HullState.data(), u->HullState.size(), false);
      }
    } else if (full) {
      ApplyState(*u, u->FullState.data(), u->FullState.size(), true);
    } else if (hull) {
      ApplyState(*u, u->HullState.data(), u->HullState.size(), false);
    }
    u->Flags &= ~(SessionUserFullPending | SessionUserHullPending);
  }
  if (OnChat) FChat.Drain([&](uint8_t sender, const std::string& text) { OnChat(*this, sender, text); });
}

void TUDPSessionHost::DoUserJoined(TSessionUser& user) {
  if (OnUserJoined) OnUserJoined(*this, user);
}

void TUDPSessionHost::DoUserChanged(TSessionUser& user) {
  if (OnUserChanged) OnUserChanged(*this, user);
}

void TUDPSessionHost::DoUserLeft(TSessionUser& user) {
  if (OnUserLeft) OnUserLeft(*this, user);
}

bool TUDPSessionHost::KickUser(const TSessionIds::TTicket& ticket) {
  std::lock_guard lock(FLock);
  if (!FIds.IsCurrent(ticket)) return false;
  TSessionUser* u = FindUser(ticket.Id);
  if (!u || u->Ticket.Generation != ticket.Generation) return false;
  SendLeave(*u, Byte(TDisconnectReason::Kicked), 0);
  MoveUserToLeft(u);
  return true;
}

void TUDPSessionHost::SendChat(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard lock(FLock);
  TChatMessage chat{kServerUserId, text.substr(0, kMaxChatLength)};
  std::array<uint8_t, kMaxChatLength + 16> out;
  TWireWriter w(out.data(), out.size());
  chat.Write(w);
  SendToAll(out.data(), w.Length(), true);
  if (OnChat) FChat.AppendOwn(chat.Text);
}

std::string TUDPSessionHost::GetUserName(uint8_t id) {
  std::lock_guard lock(FLock);
  TSessionUser* u = FindUser(id);
  return u ? u->Join.UserName : std::string();
}

bool TUDPSessionHost::SendToUser(const uint8_t* message, size_t length, uint8_t id) {
  std::lock_guard lock(FLock);
  TSessionUser* u = FindUser(id);
  TUDPHost* host = u ? FPeers.Find(u->Address) : nullptr;
  if (!host) return false;
  try {
    host->SendReliable(message, length);
  } catch (const EUDPError&) {
    // A full send queue: the user is dropped at the next sweep.
    ++FDropped;
    return false;
  }
  return true;
}

int TUDPSessionHost::GetUserCount() {
  std::lock_guard lock(FLock);
  return static_cast<int>(FUsers.size());
}

size_t TUDPSessionHost::StrangerCount() {
  std::lock_guard lock(FLock);
  return FStrangers.Count();
}

size_t TUDPSessionHost::HostCount() {
  std::lock_guard lock(FLock);
  return FPeers.Count();
}
