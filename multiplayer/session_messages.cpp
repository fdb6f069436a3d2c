/*
 * Turns the session messages between simulator and server into bytes and back, and checks payloads
 * against a catalogue of types and minimum lengths. Each record's Write puts out the type byte and
 * then the fields in a fixed order, and its Read takes them back in that same order, so the two
 * must change together, along with the catalogue length. CheckMessageLength is meant to run before
 * Read, which itself raises EWireFormatError for a wrong type. DescribeMessage builds its
 * diagnostic text with the same reader. The records share no state.
 */
#include "multiplayer/session_messages.h"

#include "multiplayer/udp_errors.h"

namespace {

struct TCatalogueEntry {
  uint8_t Type;
  const char* Name;
  size_t MinLength;
};

// MinLength counts the payload from its type byte with the variable parts empty:
// ServerAckSessionInfo is 1 + 4 + 16 + 3 + 32 + 16 + 4 + 64 = 140. An entry must be at least 1,
// because MessageMinLength returns 0 for an unknown type.
constexpr TCatalogueEntry kCatalogue[] = {
    {1, "ClientReqSessionInfo", 1},
    {2, "ClientReqJoin", 183},
    {3, "ServerAckSessionInfo", 140},
    {4, "ServerNackJoin", 3},
    {5, "ServerAckJoin", 121},
    {6, "ServerStopped", 1},
    {7, "ServerTimeSync", 18},
    {8, "Chat", 5},
    {9, "BoatStateFull", kBoatStateHeaderSize},
    {10, "BoatStateHull", kBoatStateHeaderSize},
    {11, "UserLeft", 6},
    {12, "UserInfo", 86},
    {34, "BuoyInfo", 12},
    {38, "UserCommand", 3},
    {39, "BoatSound", 3},
    {65, "RaceFinished", 11},
    {66, "BuoyPassed", 11},
    {67, "StartLinePassed", 11},
    {68, "MatchStartRequest", 11},
    {69, "MatchStopRequest", 11},
    {82, "MatchStarted", 9},
    {84, "MatchStopped", 9},
};

const TCatalogueEntry* FindEntry(uint8_t type) noexcept {
  for (const TCatalogueEntry& e : kCatalogue)
    if (e.Type == type) return &e;
  return nullptr;
}

constexpr uint8_t Byte(TMessageType t) noexcept { return static_cast<uint8_t>(t); }

// Reads the type byte and checks it against the one or two types that the
// record stands for.
uint8_t ReadType(TWireReader& r, const char* record, TMessageType a, TMessageType b) {
  const uint8_t type = r.U8();
  if (type != Byte(a) && type != Byte(b))
    throw EWireFormatError("%s: message type %u is not %u.", record, unsigned(type), unsigned(Byte(a)));
  // Returned so that a record serving two types can store which one arrived.
  return type;
}

uint8_t ReadType(TWireReader& r, const char* record, TMessageType a) { return ReadType(r, record, a, a); }

// For writers that take their type from a field. They call it before the first byte goes out, so a
// bad type leaves the output untouched.
void CheckType(uint8_t type, const char* record, TMessageType a, TMessageType b) {
  if (type != Byte(a) && type != Byte(b))
    throw EWireFormatError("%s: message type %u is not %u.", record, unsigned(type), unsigned(Byte(a)));
}

}  // namespace

size_t MessageMinLength(uint8_t type) noexcept {
  const TCatalogueEntry* e = FindEntry(type);
  return e ? e->MinLength : 0;
}

const char* MessageTypeName(uint8_t type) noexcept {
  const TCatalogueEntry* e = FindEntry(type);
  return e ? e->Name : "";
}

bool CheckMessageLength(const uint8_t* payload, size_t length) noexcept {
  if (length == 0) return false;
  const size_t min = MessageMinLength(payload[0]);
  if (min == 0 || length < min) return false;
  switch (static_cast<TMessageType>(payload[0])) {
    case TMessageType::ClientReqJoin: {
      // Offset 182 holds the boat count and lies within the 183 bytes already checked. Each boat
      // takes 20 bytes, a GUID and a version, so 2 boats need 223 bytes. Extra bytes at the end
      // are accepted.
      const size_t n = payload[182];
      return n <= kMaxJoinBoats && length >= 183 + 20 * n;
    }
    case TMessageType::Chat: {
      // The text length is stored low byte first at offsets 2 and 3. Type, sender, length and the
      // closing byte add five bytes, so "hello" needs 10.
      const size_t n = payload[2] | (size_t(payload[3]) << 8);
      return n <= kMaxChatLength && length >= n + 5;
    }
    default:
      return true;
  }
}

std::string DescribeMessage(const uint8_t* payload, size_t length) {
  if (length == 0) return std::string();
  const uint8_t type = payload[0];
  try {
    switch (static_cast<TMessageType>(type)) {
      case TMessageType::ClientReqSessionInfo:
      case TMessageType::ServerAckSessionInfo:
      case TMessageType::ServerNackJoin:
      case TMessageType::ServerAckJoin:
      case TMessageType::ServerTimeSync:
        return std::string(MessageTypeName(type)) + "()";
      case TMessageType::ClientReqJoin: {
        TWireReader r(payload, length, "ClientReqJoin");
        // Passes type (1), version (4), product (16), stamp (8) and system GUID (16), 45 bytes in
        // all, to reach the user name. The rest is not read, so a message cut off after the name
        // is still described.
        r.Seek(45);
        return "ClientReqJoin('" + r.StringField(kUserNameField) + "')";
      }
      case TMessageType::Chat: {
        TWireReader r(payload, length, "Chat");
        return "Chat('" + TChatMessage::Read(r).Text + "')";
      }
      default:
        return std::string();
    }
  } catch (const EWireFormatError&) {
    // Format errors from the readers end here, so a bad payload can be described without an
    // exception reaching the caller.
    return std::string(MessageTypeName(type)) + "(malformed)";
  }
}

void WriteTypeOnly(TWireWriter& w, TMessageType type) { w.U8(Byte(type)); }

void TClientReqJoin::Write(TWireWriter& w) const {
  // Checked before anything is written. The limit also keeps the count within its single byte.
  if (Boats.size() > kMaxJoinBoats)
    throw EWireFormatError("ClientReqJoin: %zu boats in the table, at most %zu fit.", Boats.size(),
                           kMaxJoinBoats);
  w.U8(Byte(TMessageType::ClientReqJoin));
  w.U32(ProtocolVersion);
  w.GUID(ProductGUID);
  w.U64(Stamp);
  w.GUID(SystemGUID);
  w.StringField(UserName, kUserNameField);
  // Read skips the same 48 bytes; without them the scenery GUID would not start at offset 109.
  w.Zeros(48);
  w.GUID(SceneryGUID);
  w.U32(SceneryVersion);
  w.F64(StartX);
  w.F64(StartY);
  w.F32(StartHeading);
  w.StringField(BoatName, kBoatNameField);
  w.U8(OwnBoatIndex);
  w.U8(static_cast<uint8_t>(Boats.size()));
  for (const TBoatTableEntry& b : Boats) {
    w.GUID(b.Boat);
    w.U32(b.Version);
  }
}

TClientReqJoin TClientReqJoin::Read(TWireReader& r) {
  TClientReqJoin m;
  ReadType(r, "ClientReqJoin", TMessageType::ClientReqJoin);
  m.ProtocolVersion = r.U32();
  m.ProductGUID = r.GUID();
  m.Stamp = r.U64();
  m.SystemGUID = r.GUID();
  m.UserName = r.StringField(kUserNameField);
  r.Skip(48);
  m.SceneryGUID = r.GUID();
  m.SceneryVersion = r.U32();
  m.StartX = r.F64();
  m.StartY = r.F64();
  m.StartHeading = r.F32();
  m.BoatName = r.StringField(kBoatNameField);
  m.OwnBoatIndex = r.U8();
  const size_t n = r.U8();
  // Checked before the table is sized: a count byte of 200 raises here instead of 200 entries
  // being read.
  if (n > kMaxJoinBoats)
    throw EWireFormatError("ClientReqJoin: %zu boats in the table, at most %zu fit.", n, kMaxJoinBoats);
  m.Boats.resize(n);
  for (TBoatTableEntry& b : m.Boats) {
    b.Boat = r.GUID();
    b.Version = r.U32();
  }
  return m;
}

void TServerAckSessionInfo::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::ServerAckSessionInfo));
  w.U32(ProtocolVersion);
  w.GUID(ProductGUID);
  w.U8(ConnectionType);
  w.U8(UserCount);
  w.U8(MaxPlayers);
  w.StringField(SessionName, kSessionNameField);
  w.GUID(SceneryGUID);
  w.U32(SceneryVersion);
  w.StringField(SceneryName, kSceneryNameField);
}

TServerAckSessionInfo TServerAckSessionInfo::Read(TWireReader& r) {
  TServerAckSessionInfo m;
  ReadType(r, "ServerAckSessionInfo", TMessageType::ServerAckSessionInfo);
  m.ProtocolVersion = r.U32();
  m.ProductGUID = r.GUID();
  m.ConnectionType = r.U8();
  m.UserCount = r.U8();
  m.MaxPlayers = r.U8();
  m.SessionName = r.StringField(kSessionNameField);
  m.SceneryGUID = r.GUID();
  m.SceneryVersion = r.U32();
  m.SceneryName = r.StringField(kSceneryNameField);
  return m;
}

void TServerNackJoin::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::ServerNackJoin));
  w.U16(JoinResult);
}

TServerNackJoin TServerNackJoin::Read(TWireReader& r) {
  ReadType(r, "ServerNackJoin", TMessageType::ServerNackJoin);
  return TServerNackJoin{r.U16()};
}

void TServerAckJoin::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::ServerAckJoin));
  w.U8(UserId);
  w.U64(Stamp);
  w.F64(DateTime);
  w.F64(ClockSimTime);
  w.F64(ServerSimTime);
  w.U8(ConnectionType);
  w.StringField(UserName, kUserNameField);
  w.GUID(BoatGUID);
  w.F64(StartX);
  w.F64(StartY);
  w.F32(StartHeading);
  w.StringField(BoatName, kBoatNameField);
  w.U8(MatchAllowed);
  // The block has no length field of its own; the reader works it out from the payload size.
  // Nothing variable may therefore be added after it, and the zero byte below must stay last.
  w.Bytes(EnvironmentBlock.data(), EnvironmentBlock.size());
  w.U8(0);
}

TServerAckJoin TServerAckJoin::Read(TWireReader& r) {
  TServerAckJoin m;
  ReadType(r, "ServerAckJoin", TMessageType::ServerAckJoin);
  m.UserId = r.U8();
  m.Stamp = r.U64();
  m.DateTime = r.F64();
  m.ClockSimTime = r.F64();
  m.ServerSimTime = r.F64();
  m.ConnectionType = r.U8();
  m.UserName = r.StringField(kUserNameField);
  m.BoatGUID = r.GUID();
  m.StartX = r.F64();
  m.StartY = r.F64();
  m.StartHeading = r.F32();
  m.BoatName = r.StringField(kBoatNameField);
  m.MatchAllowed = r.U8();
  // The block runs up to the last byte, which carries nothing.
  const size_t L = r.Remaining() > 0 ? r.Remaining() - 1 : 0;
  // The fields before the block fill 120 bytes, so a payload of 130 leaves 10 and L is 9. With
  // nothing left L is 0, and the Skip below reports the missing byte.
  const uint8_t* block = r.Bytes(L);
  m.EnvironmentBlock.assign(block, block + L);
  r.Skip(1);  // raises for a message that lacks it
  return m;
}

void TServerTimeSync::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::ServerTimeSync));
  w.U8(UserId);
  w.U64(Stamp);
  // Lies at offset 10, after type, user id and stamp, the place that kTimeSyncServerTimeOffset
  // names for patching.
  w.F64(ServerSimTime);
}

TServerTimeSync TServerTimeSync::Read(TWireReader& r) {
  TServerTimeSync m;
  ReadType(r, "ServerTimeSync", TMessageType::ServerTimeSync);
  m.UserId = r.U8();
  m.Stamp = r.U64();
  m.ServerSimTime = r.F64();
  return m;
}

void TChatMessage::Write(TWireWriter& w) const {
  // A longer text is cut without an error, whereas Read refuses one: 1500 characters go out as
  // 1024, in a payload of 1029 bytes.
  const size_t n = Text.size() < kMaxChatLength ? Text.size() : kMaxChatLength;
  w.U8(Byte(TMessageType::Chat));
  w.U8(SenderId);
  w.U16(static_cast<uint16_t>(n));
  w.Bytes(Text.data(), n);
  w.U8(0);
}

TChatMessage TChatMessage::Read(TWireReader& r) {
  TChatMessage m;
  ReadType(r, "Chat", TMessageType::Chat);
  m.SenderId = r.U8();
  const size_t n = r.U16();
  if (n > kMaxChatLength)
    throw EWireFormatError("Chat: a text of %zu characters, at most %zu are sent.", n, kMaxChatLength);
  const uint8_t* text = r.Bytes(n);
  m.Text.assign(reinterpret_cast<const char*>(text), n);
  r.Skip(1);
  return m;
}

void TBoatStateHeader::Write(TWireWriter& w) const {
  CheckType(Type, "BoatState", TMessageType::BoatStateFull, TMessageType::BoatStateHull);
  w.U8(Type);
  w.U8(UserId);
  w.F64(Time);
  w.U32(Flags);
}

// Stops after the header and leaves the reader at offset 14 for the boat's own state, so bytes
// that remain are no error here.
TBoatStateHeader TBoatStateHeader::Read(TWireReader& r) {
  TBoatStateHeader m;
  m.Type = ReadType(r, "BoatState", TMessageType::BoatStateFull, TMessageType::BoatStateHull);
  m.UserId = r.U8();
  m.Time = r.F64();
  m.Flags = r.U32();
  return m;
}

void TUserLeft::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::UserLeft));
  w.U8(UserId);
  w.U16(Reason);
  w.U16(Detail);
}

TUserLeft TUserLeft::Read(TWireReader& r) {
  TUserLeft m;
  ReadType(r, "UserLeft", TMessageType::UserLeft);
  m.UserId = r.U8();
  m.Reason = r.U16();
  m.Detail = r.U16();
  return m;
}

// From the user name to the boat name the layout is the same 84 bytes as in TServerAckJoin; type
// and user id make it 86.
void TUserInfo::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::UserInfo));
  w.U8(UserId);
  w.StringField(UserName, kUserNameField);
  w.GUID(BoatGUID);
  w.F64(StartX);
  w.F64(StartY);
  w.F32(StartHeading);
  w.StringField(BoatName, kBoatNameField);
}

TUserInfo TUserInfo::Read(TWireReader& r) {
  TUserInfo m;
  ReadType(r, "UserInfo", TMessageType::UserInfo);
  m.UserId = r.U8();
  m.UserName = r.StringField(kUserNameField);
  m.BoatGUID = r.GUID();
  m.StartX = r.F64();
  m.StartY = r.F64();
  m.StartHeading = r.F32();
  m.BoatName = r.StringField(kBoatNameField);
  return m;
}

void TBuoyInfo::Write(TWireWriter& w) const {
  w.U8(Byte(TMessageType::BuoyInfo));
  w.U8(UserId);
  w.F32(X);
  w.F32(Y);
  // A constant byte at offset 10 that Read steps over without checking.
  w.U8(1);
  w.U8(BuoyType);
}

TBuoyInfo TBuoyInfo::Read(TWireReader& r) {
  TBuoyInfo m;
  ReadType(r, "BuoyInfo", TMessageType::BuoyInfo);
  m.UserId = r.U8();
  m.X = r.F32();
  m.Y = r.F32();
  r.Skip(1);
  m.BuoyType = r.U8();
  return m;
}

void TUserByteMessage::Write(TWireWriter& w) const {
  CheckType(Type, "UserCommand", TMessageType::UserCommand, TMessageType::BoatSound);
  w.U8(Type);
  w.U8(SenderId);
  w.U8(Value);
}

TUserByteMessage TUserByteMessage::Read(TWireReader& r) {
  TUserByteMessage m;
  m.Type = ReadType(r, "UserCommand", TMessageType::UserCommand, TMessageType::BoatSound);
  m.SenderId = r.U8();
  m.Value = r.U8();
  return m;
}

void TRaceMessage::Write(TWireWriter& w) const {
  if (Type < Byte(TMessageType::RaceFinished) || Type > Byte(TMessageType::MatchStopRequest))
    throw EWireFormatError("RaceMessage: message type %u is not 65 to 69.", unsigned(Type));
  w.U8(Type);
  w.U8(SenderId);
  // The start and stop requests carry no number or time. Nine zeros fill the place of both (1 +
  // 8), so all five types are 11 bytes long.
  if (Type >= Byte(TMessageType::MatchStartRequest)) {
    w.Zeros(9);
    return;
  }
  w.U8(Number);
  w.F64(RaceTime);
}

TRaceMessage TRaceMessage::Read(TWireReader& r) {
  TRaceMessage m;
  m.Type = r.U8();
  if (m.Type < Byte(TMessageType::RaceFinished) || m.Type > Byte(TMessageType::MatchStopRequest))
    throw EWireFormatError("RaceMessage: message type %u is not 65 to 69.", unsigned(m.Type));
  m.SenderId = r.U8();
  // Read for every type, so that a short request raises too and the reader ends at offset 11; the
  // values are kept for 65 to 67 only.
  const uint8_t number = r.U8();
  const double time = r.F64();
  if (m.Type < Byte(TMessageType::MatchStartRequest)) {
    m.Number = number;
    m.RaceTime = time;
  }
  return m;
}

void TMatchAnnouncement::Write(TWireWriter& w) const {
  // 82 and 84 are not adjacent, so the two are compared one by one; a range check would let 83
  // through.
  CheckType(Type, "MatchAnnouncement", TMessageType::MatchStarted, TMessageType::MatchStopped);
  w.U8(Type);
  // Four bytes wide here, although user ids take one byte in the other messages.
  w.U32(RequestedBy);
  w.F32(Countdown);
}

TMatchAnnouncement TMatchAnnouncement::Read(TWireReader& r) {
  TMatchAnnouncement m;
  m.Type = ReadType(r, "MatchAnnouncement", TMessageType::MatchStarted, TMessageType::MatchStopped);
  m.RequestedBy = r.U32();
  m.Countdown = r.F32();
  return m;
}
