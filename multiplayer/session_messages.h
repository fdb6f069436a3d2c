// The session messages: the payloads inside the transport's packets
// between the simulator and the session server.
//
// The first payload byte is the message type. Each message is a plain
// record with Write (through TWireWriter, from offset 0 of the payload) and
// Read (through TWireReader, checking the type byte and every length).
// Texts are Windows-1252 bytes. Offsets and sizes are fixed by the wire
// format; the constants below name the ones that callers patch or check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/interfaces.h"
#include "foundation/wire_io.h"

enum class TMessageType : uint8_t {
  ClientReqSessionInfo = 1,
  ClientReqJoin = 2,
  ServerAckSessionInfo = 3,
  ServerNackJoin = 4,
  ServerAckJoin = 5,
  ServerStopped = 6,
  ServerTimeSync = 7,
  Chat = 8,
  BoatStateFull = 9,
  BoatStateHull = 10,
  UserLeft = 11,
  UserInfo = 12,
  BuoyInfo = 34,
  UserCommand = 38,
  BoatSound = 39,
  RaceFinished = 65,
  BuoyPassed = 66,
  StartLinePassed = 67,
  MatchStartRequest = 68,
  MatchStopRequest = 69,
  MatchStarted = 82,
  MatchStopped = 84,
};

// `ProtocolVersion` of the join request and the session answer: 1.0.0.0.
inline constexpr uint32_t kProtocolVersion = 0x01000000;
// Id of the server as a chat sender or match requester.
inline constexpr uint8_t kServerUserId = 255;
// Own boat index of a join request whose own boat is not in its table.
inline constexpr uint8_t kNoOwnBoat = 255;
inline constexpr size_t kMaxJoinBoats = 192;
inline constexpr size_t kMaxChatLength = 1024;
// The longest boat state an honest simulator sends: the state header and
// the boat's record with every part's state and her crew. The shipped
// boats' full states with their crews are 52 to 68 bytes (checked by a
// test); the bound leaves room for boats of many more engines, hulls and
// crew. The session server relays no longer one.
inline constexpr size_t kMaxBoatStateLength = 512;
// A match course is the start line, a gate for each pair of the i-th blue
// and the i-th yellow buoy, and the finish line. Courses beyond this many
// gates are cut: every gate is scanned for each buoy that arrives, and a
// session may send any number.
inline constexpr int32_t kMaxMatchGates = 100;
// Field sizes of the string fields (length byte included).
inline constexpr size_t kUserNameField = 16;
inline constexpr size_t kBoatNameField = 32;
inline constexpr size_t kSessionNameField = 32;
inline constexpr size_t kSceneryNameField = 64;
// Offsets that senders patch after building a message.
inline constexpr size_t kJoinStampOffset = 21;  // ClientReqJoin: counter when sent
inline constexpr size_t kTimeSyncServerTimeOffset = 10;  // ServerTimeSync: server sim time
// BoatStateFull and BoatStateHull: type, user id, time stamp, flags.
inline constexpr size_t kBoatStateHeaderSize = 14;
inline constexpr uint32_t kBoatStatePartsFollow = 0x10;

// `JoinResult` codes of ServerNackJoin (0 is an accepted join).
enum class TJoinResult : uint16_t {
  Accepted = 0,
  Cancelled = 1,
  NoAnswer = 2,
  ProtocolMismatch = 3,
  SessionFull = 4,
  UserNameInUse = 5,
  WrongScenery = 7,
  SceneryVersion = 8,
  BoatMissingAtUser = 9,
  BoatVersionAtUser = 10,
  UserBoatMissing = 11,
  UserBoatVersion = 12,
};

// `DisconnectReason` values of UserLeft and of the client's end of session.
enum class TDisconnectReason : uint16_t {
  None = 0,
  UserQuit = 1,
  DroppedSilent = 2,
  ServerStopped = 4,
  ServerSilent = 5,
  ThreadError = 6,
  Kicked = 7,
};

// The smallest payload of a message type, from the catalogue; 0 for a
// type that is not in it.
size_t MessageMinLength(uint8_t type) noexcept;
// The catalogue's name of a type ("Chat"), or an empty text.
const char* MessageTypeName(uint8_t type) noexcept;
// True when the payload is a message of a known type that is long enough
// for its layout, including the lengths that its own fields give (the
// boat table of ClientReqJoin, the text of Chat). A decoder checks this
// before it reads.
bool CheckMessageLength(const uint8_t* payload, size_t length) noexcept;
// A one-line description for diagnostics: "Chat('hello')", "ServerAckJoin()"
// and so on; an empty text for the other types and for an empty payload.
std::string DescribeMessage(const uint8_t* payload, size_t length);

// A message that is its type byte alone: ClientReqSessionInfo, ServerStopped.
void WriteTypeOnly(TWireWriter& w, TMessageType type);

struct TBoatTableEntry {
  TGUID Boat{};
  uint32_t Version = 0;
};

struct TClientReqJoin {
  uint32_t ProtocolVersion = kProtocolVersion;
  TGUID ProductGUID{};
  uint64_t Stamp = 0;  // the sender's counter when sent
  TGUID SystemGUID{};
  std::string UserName;  // at most 15 characters travel
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;
  double StartX = 0, StartY = 0;  // metres, scene coordinates
  float StartHeading = 0;         // radians
  std::string BoatName;           // at most 31 characters travel
  uint8_t OwnBoatIndex = kNoOwnBoat;
  std::vector<TBoatTableEntry> Boats;  // at most 192

  // Raises EWireFormatError for more than 192 boats.
  void Write(TWireWriter& w) const;
  static TClientReqJoin Read(TWireReader& r);
};

struct TServerAckSessionInfo {
  uint32_t ProtocolVersion = kProtocolVersion;
  TGUID ProductGUID{};
  uint8_t ConnectionType = 0;  // 0, 1, 2
  uint8_t UserCount = 0;
  uint8_t MaxPlayers = 0;
  std::string SessionName;
  TGUID SceneryGUID{};
  uint32_t SceneryVersion = 0;
  std::string SceneryName;

  void Write(TWireWriter& w) const;
  static TServerAckSessionInfo Read(TWireReader& r);
};

struct TServerNackJoin {
  uint16_t JoinResult = 0;

  void Write(TWireWriter& w) const;
  static TServerNackJoin Read(TWireReader& r);
};

struct TServerAckJoin {
  uint8_t UserId = 0;
  uint64_t Stamp = 0;          // the join request's counter, echoed
  double DateTime = 0;         // UTC, days since 30 December 1899
  double ClockSimTime = 0;     // sim time at which DateTime holds
  double ServerSimTime = 0;    // the server's sim time when sent
  uint8_t ConnectionType = 0;  // 0, 1, 2
  std::string UserName;
  TGUID BoatGUID{};  // all zero: no boat
  double StartX = 0, StartY = 0;
  float StartHeading = 0;
  std::string BoatName;
  uint8_t MatchAllowed = 0;
  std::vector<uint8_t> EnvironmentBlock;

  void Write(TWireWriter& w) const;
  static TServerAckJoin Read(TWireReader& r);
};

struct TServerTimeSync {
  uint8_t UserId = 0;
  uint64_t Stamp = 0;        // the client's counter when sent
  double ServerSimTime = 0;  // written by the server

  void Write(TWireWriter& w) const;
  static TServerTimeSync Read(TWireReader& r);
};

struct TChatMessage {
  uint8_t SenderId = 0;  // 255: the server
  std::string Text;      // the first 1024 characters travel

  void Write(TWireWriter& w) const;
  static TChatMessage Read(TWireReader& r);
};

// The session layer's part of BoatStateFull and BoatStateHull; the boat
// model writes and reads the rest of its state after it.
struct TBoatStateHeader {
  uint8_t Type = static_cast<uint8_t>(TMessageType::BoatStateFull);  // 9 or 10
  uint8_t UserId = 0;
  double Time = 0;     // the sender's sim time, seconds
  uint32_t Flags = 0;  // 0x10: the part states follow

  void Write(TWireWriter& w) const;
  static TBoatStateHeader Read(TWireReader& r);
};

struct TUserLeft {
  uint8_t UserId = 0;
  uint16_t Reason = 0;  // TDisconnectReason
  uint16_t Detail = 0;

  void Write(TWireWriter& w) const;
  static TUserLeft Read(TWireReader& r);
};

struct TUserInfo {
  uint8_t UserId = 0;
  std::string UserName;
  TGUID BoatGUID{};
  double StartX = 0, StartY = 0;
  float StartHeading = 0;
  std::string BoatName;

  void Write(TWireWriter& w) const;
  static TUserInfo Read(TWireReader& r);
};

struct TBuoyInfo {
  uint8_t UserId = 0;  // the receiving user
  float X = 0, Y = 0;  // metres, scene coordinates
  uint8_t BuoyType = 0;

  void Write(TWireWriter& w) const;
  static TBuoyInfo Read(TWireReader& r);
};

// UserCommand (light groups as a bit set) and BoatSound (0 horn on, 1 horn
// off, 2 collision): type, sender, one value byte.
struct TUserByteMessage {
  uint8_t Type = static_cast<uint8_t>(TMessageType::UserCommand);  // 38 or 39
  uint8_t SenderId = 0;
  uint8_t Value = 0;

  void Write(TWireWriter& w) const;
  static TUserByteMessage Read(TWireReader& r);
};

// RaceFinished, BuoyPassed, StartLinePassed (the event number, for 66 the
// buoy) and MatchStartRequest, MatchStopRequest (number and time unused,
// written as zeros).
struct TRaceMessage {
  uint8_t Type = static_cast<uint8_t>(TMessageType::RaceFinished);  // 65 to 69
  uint8_t SenderId = 0;
  uint8_t Number = 0;
  double RaceTime = 0;  // seconds

  void Write(TWireWriter& w) const;
  static TRaceMessage Read(TWireReader& r);
};

// MatchStarted (countdown in seconds) and MatchStopped (0.0).
struct TMatchAnnouncement {
  uint8_t Type = static_cast<uint8_t>(TMessageType::MatchStarted);  // 82 or 84
  uint32_t RequestedBy = kServerUserId;
  float Countdown = 0;

  void Write(TWireWriter& w) const;
  static TMatchAnnouncement Read(TWireReader& r);
};
