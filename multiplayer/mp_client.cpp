/*
 * Ties the session client to the simulation's boats. Outgoing states go from a user to its bound
 * boat, and incoming ones back to that boat with a time by which to reach it. Other simulation
 * messages are checked and copied into a queue by HandleSessionMessage, and Process later drains
 * it and raises the events. SetupSession must store the join data before it connects, because
 * BuildJoinRequest reads it from the members.
 */
#include "multiplayer/mp_client.h"

#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"

namespace {

// Offsets of the boat record in ServerAckJoin (the local user) and
// UserInfo; both carry the same fields in the same order.
constexpr size_t kAckJoinBoatOffset = 51;
constexpr size_t kUserInfoBoatOffset = 18;
constexpr size_t kAckJoinMatchOffset = 119;
constexpr size_t kAckJoinEnvironmentOffset = 120;

// Highest buoy kind: start, finish, port-hand, starboard-hand.
constexpr uint8_t kMaxBuoyType = 3;

// Picks the message types that are put off until Process; the others are left to the base class
// alone.
bool Queued(uint8_t type) noexcept {
  switch (static_cast<TMessageType>(type)) {
    case TMessageType::BuoyInfo:
    case TMessageType::UserCommand:
    case TMessageType::BoatSound:
    case TMessageType::RaceFinished:
    case TMessageType::BuoyPassed:
    case TMessageType::StartLinePassed:
    case TMessageType::MatchStarted:
    case TMessageType::MatchStopped:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Positions in the table equal those in the catalogue, which matters because the join request
// names the own boat by its index.
std::vector<TBoatTableEntry> BoatTableOf(const TInstalledBoats& boats) {
  std::vector<TBoatTableEntry> table;
  for (int32_t i = 0; i < boats.GetCount(); ++i) {
    const TInstalledBoat* b = boats.GetItem(i);
    table.push_back({b->GUID, b->Version});
  }
  return table;
}

// ---- TClientUser

TClientUser::TClientUser(TClient& client, const uint8_t* message, uint16_t length)
    : TUDPClientUser(client, message, length) {
  // The first byte decides the layout: a join acknowledgement describes the local user, and
  // anything else is read as the info of another user, which has no match byte or environment
  // block.
  const bool local = message[0] == static_cast<uint8_t>(TMessageType::ServerAckJoin);
  TWireReader r(message, length);
  r.Seek(local ? kAckJoinBoatOffset : kUserInfoBoatOffset);
  BoatGUID = r.GUID();
  StartX = r.F64();
  StartY = r.F64();
  StartHeading = r.F32();
  BoatName = r.StringField(kBoatNameField);
  if (!local) return;
  r.Seek(kAckJoinMatchOffset);
  MatchAllowed = r.U8();
  // The block runs up to the last byte, which carries nothing.
  const size_t n = length > kAckJoinEnvironmentOffset ? length - kAckJoinEnvironmentOffset - 1 : 0;
  // The reader already stands at byte 120, just past the match byte. A message of 200 bytes gives
  // a block of 200 - 120 - 1 = 79 bytes; one of 121 bytes or fewer gives an empty block.
  const uint8_t* block = r.Bytes(n);
  EnvironmentBlock.assign(block, block + n);
}

// Common to both state types. A user without a boat falls back to the base class, and the
// qualified calls there matter: a plain BuildState9 would be the override below and come straight
// back here.
void TClientUser::BuildState(TWireWriter& w, TMessageType type, const TSimInfo& info) {
  if (Boat)
    WriteBoatStateMessage(w, type, Id, *Boat, info);
  else if (type == TMessageType::BoatStateFull)
    TUDPClientUser::BuildState9(w, info);
  else
    TUDPClientUser::BuildState10(w, info);
}

void TClientUser::BuildState9(TWireWriter& w, const TSimInfo& info) { BuildState(w, TMessageType::BoatStateFull, info); }

void TClientUser::BuildState10(TWireWriter& w, const TSimInfo& info) {
  BuildState(w, TMessageType::BoatStateHull, info);
}

// States for a user without a boat are ignored. The boat gets eight send periods from now to reach
// the received state, so with a period of 0.2 s the target lies 1.6 s ahead. A malformed state is
// counted and does not stop the caller; other kinds of exception pass through.
void TClientUser::ApplyState(const uint8_t* message, uint16_t length, const TSimInfo& info) {
  if (!Boat) return;
  TWireReader r(message, length, "BoatState");
  try {
    ReadBoatStateMessage(r, *Boat, info.Time + 8.0 * SendPeriod());
  } catch (const EWireFormatError&) {
    ++RejectedStates;
  }
}

void TClientUser::ApplyState9(const uint8_t* message, uint16_t length, const TSimInfo& info) {
  ApplyState(message, length, info);
}

void TClientUser::ApplyState10(const uint8_t* message, uint16_t length, const TSimInfo& info) {
  ApplyState(message, length, info);
}

// ---- TClient

TClient::TClient(IClientWindow* window, IEventPump* pump, const TGUID& productGUID, const TGUID& systemGUID,
                 TSimClock& clock, TTransportClock& transportClock)
    : TUDPClient(window, pump, productGUID, systemGUID, clock, transportClock) {}

TClient::~TClient() {
  // The receive thread calls into this class: it must stop before the
  // members below go.
  Shutdown();
}

// Makes each user a TClientUser, which the static_cast in HandleQueued relies on.
std::unique_ptr<TUDPClientUser> TClient::CreateUser(const uint8_t* message, uint16_t length) {
  return std::make_unique<TClientUser>(*this, message, length);
}

int TClient::SetupSession(const std::string& serverName, uint16_t port, const TGUID& sceneryGUID,
                          uint32_t sceneryVersion, const std::vector<TBoatTableEntry>& installedBoats,
                          float startHeading, double startX, double startY, const std::string& boatName,
                          const TGUID& ownBoatGUID, float timeout, const std::string& userName) {
  {
    // The lock covers the stored join data and is released at the end of this block, before
    // Connect runs.
    TLockGuard guard(Lock());
    FBoatName = boatName;
    FStartX = startX;
    FStartY = startY;
    FStartHeading = startHeading;
    FSceneryGUID = sceneryGUID;
    FSceneryVersion = sceneryVersion;
    FOwnBoatIndex = -1;
    if (installedBoats.size() > kMaxJoinBoats) throw EUDPError("Too many boats to create a multiplayer session.");
    FBoatTable = installedBoats;
    // Runs from the last entry to the first without stopping, so the lowest index wins among
    // duplicates: a GUID at 2 and 5 gives 2. With no match the index stays -1.
    for (size_t i = installedBoats.size(); i-- > 0;)
      if (installedBoats[i].Boat == ownBoatGUID) FOwnBoatIndex = static_cast<int>(i);
  }
  return Connect(serverName, port, timeout, userName);
}

void TClient::BuildJoinRequest(TWireWriter& w, uint64_t stamp) {
  TClientReqJoin join;
  join.ProductGUID = ProductGUIDOf();
  join.Stamp = stamp;
  join.SystemGUID = SystemGUIDOf();
  join.UserName = UserName();
  join.SceneryGUID = FSceneryGUID;
  join.SceneryVersion = FSceneryVersion;
  join.StartX = FStartX;
  join.StartY = FStartY;
  join.StartHeading = FStartHeading;
  join.BoatName = FBoatName;
  // The cast keeps the index whole, since SetupSession limits the table to kMaxJoinBoats entries.
  // A negative index becomes the marker for no own boat.
  join.OwnBoatIndex = FOwnBoatIndex < 0 ? kNoOwnBoat : static_cast<uint8_t>(FOwnBoatIndex);
  join.Boats = FBoatTable;
  join.Write(w);
}

// The base class sees each message first. What is to be queued must then pass the length check
// before any field is read, and the queue limit comes last, so malformed messages count as dropped
// and not as overflows.
void TClient::HandleSessionMessage(const uint8_t* message, uint16_t length) {
  TUDPClient::HandleSessionMessage(message, length);
  const uint8_t type = message[0];
  if (!Queued(type)) return;
  // The handlers read fixed offsets: only whole messages go on.
  if (length < MessageMinLength(type)) {
    DropMessage();
    return;
  }
  if (type == static_cast<uint8_t>(TMessageType::BuoyInfo)) {
    TWireReader r(message, length);
    // Kinds 0 to 3 pass; a higher one is dropped here, so OnBuoy handlers do not meet it.
    if (TBuoyInfo::Read(r).BuoyType > kMaxBuoyType) {
      DropMessage();
      return;
    }
  }
  // When the queue is full the new message is lost and those already waiting keep their order.
  if (FMessageQueue.size() >= kMaxQueuedMessages) {
    ++FQueueOverflows;
    return;
  }
  // Copies the bytes, so the entry does not depend on the receive buffer.
  FMessageQueue.emplace_back(message, message + length);
}

void TClient::Process(const TSimInfo& info) {
  TUDPClient::Process(info);
  while (!FMessageQueue.empty()) {
    // The message leaves the queue before its handler runs, so a handler that throws does not get
    // the same message again on the next call.
    const std::vector<uint8_t> message = std::move(FMessageQueue.front());
    FMessageQueue.pop_front();
    HandleQueued(message);
  }
}

// Relies on the length check made before queueing, as bytes 1 and 2 are read without another.
// Events with no handler are skipped, because calling an empty std::function throws.
void TClient::HandleQueued(const std::vector<uint8_t>& message) {
  const uint8_t type = message[0];
  const uint16_t length = static_cast<uint16_t>(message.size());
  if (type == static_cast<uint8_t>(TMessageType::BuoyInfo)) {
    if (!OnBuoy) return;
    TWireReader r(message.data(), message.size());
    OnBuoy(*this, TBuoyInfo::Read(r));
  } else if (type == static_cast<uint8_t>(TMessageType::UserCommand) ||
             type == static_cast<uint8_t>(TMessageType::BoatSound)) {
    const TBoatByteEvent& event = type == static_cast<uint8_t>(TMessageType::UserCommand) ? OnCommand : OnSound;
    // The user is looked up now and not at arrival; if it is gone or has no boat by this time, the
    // event is lost.
    TUDPClientUser* user = FindUser(message[1]);
    if (event && user && user->Boat) event(*this, *user->Boat, message[2]);
  } else if (type >= 64 && type <= 79) {
    // Types 64 to 79 are passed on with the user they name, while 80 to 95 go to the session
    // handler without a lookup.
    auto* user = static_cast<TClientUser*>(FindUser(message[1]));
    if (OnUserMessage && user) OnUserMessage(*this, *user, message.data(), length);
  } else if (type >= 80 && type <= 95) {
    if (OnSessionMessage) OnSessionMessage(*this, message.data(), length);
  }
}

// Does nothing while there is no local user. The lock is held from that check to the send, so the
// user's id stays valid in between.
void TClient::SendByteMessage(TMessageType type, uint8_t value) {
  TLockGuard guard(Lock());
  if (!LocalUser()) return;
  uint8_t buffer[8];
  TWireWriter w(buffer, sizeof buffer);
  TUserByteMessage{static_cast<uint8_t>(type), LocalUser()->Id, value}.Write(w);
  SendReliable(buffer, w.Length());
}

void TClient::SendRaceMessage(TMessageType type, uint8_t number, double time) {
  TLockGuard guard(Lock());
  if (!LocalUser()) return;
  uint8_t buffer[16];
  TWireWriter w(buffer, sizeof buffer);
  TRaceMessage{static_cast<uint8_t>(type), LocalUser()->Id, number, time}.Write(w);
  SendReliable(buffer, w.Length());
}

void TClient::SendCommand(uint8_t command) { SendByteMessage(TMessageType::UserCommand, command); }
void TClient::SendSoundEvent(uint8_t kind) { SendByteMessage(TMessageType::BoatSound, kind); }
void TClient::SendFinished(uint8_t number, float time) { SendRaceMessage(TMessageType::RaceFinished, number, time); }
void TClient::SendBuoyPassed(uint8_t number, float time) { SendRaceMessage(TMessageType::BuoyPassed, number, time); }
void TClient::SendStartLinePassed(uint8_t number, float time) {
  SendRaceMessage(TMessageType::StartLinePassed, number, time);
}
// Start and stop requests share the race message layout, so number and time are filled with zeros.
void TClient::SendStartRequest() { SendRaceMessage(TMessageType::MatchStartRequest, 0, 0.0); }
void TClient::SendStopRequest() { SendRaceMessage(TMessageType::MatchStopRequest, 0, 0.0); }
