// Golden bytes of every session message, the wire reader's bounds and the
// catalogue's length checks.
#include "multiplayer/session_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/udp_errors.h"
#include "foundation/wire_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns pairs of hex digits into bytes. A space may stand between bytes but not inside one, and
// digits must come in pairs, as each pass takes p[0] and p[1] together.
Bytes Hex(const char* text) {
  Bytes out;
  // Setting bit 0x20 folds capitals into small letters: 'F' (0x46) becomes 'f' (0x66), and 'f' -
  // 'a' + 10 gives 15.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    out.push_back(static_cast<uint8_t>(nibble(p[0]) << 4 | nibble(p[1])));
    ++p;
  }
  return out;
}

template <class Message>
Bytes Encode(const Message& m) {
  uint8_t buffer[4096];
  TWireWriter w(buffer, sizeof buffer);
  m.Write(w);
  return Bytes(buffer, buffer + w.Length());
}

// Also demands that Read used up the whole input, so a reader that leaves out a trailing field is
// noticed. It is an EXPECT because gtest's ASSERT macros work only in functions that return void.
template <class Message>
Message Decode(const Bytes& b) {
  TWireReader r(b.data(), b.size());
  Message m = Message::Read(r);
  EXPECT_EQ(r.Remaining(), 0u);
  return m;
}

// No bounds check: offset + n must lie within b. The tests that slice ASSERT the message's size
// first, which ends the test before a short message could be indexed past its end.
Bytes Slice(const Bytes& b, size_t offset, size_t n) { return Bytes(b.begin() + offset, b.begin() + offset + n); }

// {01234567-89AB-CDEF-0123-456789ABCDEF} in its binary field layout.
const TGUID kGuid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// The first three GUID fields travel low byte first, so 0x89AB becomes AB 89, while the last eight
// bytes keep their order.
const Bytes kGuidBytes = Hex("67452301 AB89 EFCD 0123456789ABCDEF");
const TGUID kGuid2 = {0xA0B0C0D0, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};
const Bytes kGuid2Bytes = Hex("D0C0B0A0 2211 4433 0102030405060708");

// Doubles and singles with exact, well-known bit patterns.
const Bytes kOnePointFive64 = Hex("000000000000F83F");  // 1.5
const Bytes kMinusTwo64 = Hex("00000000000000C0");      // -2.0
const Bytes kQuarter32 = Hex("0000803E");               // 0.25

// Numbers travel low byte first: 0x0102 becomes 02 01. The match start request is given number 9
// and time 1.5 yet encodes both as zero, whereas the race messages before it carry theirs.
TEST(SessionMessageBytes, SmallMessages) {
  struct Case {
    const char* name;
    Bytes actual;
    Bytes golden;
  } cases[] = {
      {"ServerNackJoin", Encode(TServerNackJoin{5}), Hex("04 0500")},
      {"ServerTimeSync", Encode(TServerTimeSync{3, 0x1122334455667788ull, 1.5}),
       Hex("07 03 8877665544332211 000000000000F83F")},
      {"Chat", Encode(TChatMessage{255, "Hi!"}), Hex("08 FF 0300 486921 00")},
      {"BoatStateHull", Encode(TBoatStateHeader{10, 4, -2.0, 0}), Hex("0A 04 00000000000000C0 00000000")},
      {"BoatStateFull", Encode(TBoatStateHeader{9, 4, 1.5, kBoatStatePartsFollow}),
       Hex("09 04 000000000000F83F 10000000")},
      {"UserLeft", Encode(TUserLeft{6, 2, 0x0102}), Hex("0B 06 0200 0201")},
      {"BuoyInfo", Encode(TBuoyInfo{7, 0.25f, -2.0f, 3}), Hex("22 07 0000803E 000000C0 01 03")},
      {"UserCommand", Encode(TUserByteMessage{38, 2, 0x05}), Hex("26 02 05")},
      {"BoatSound", Encode(TUserByteMessage{39, 2, 2}), Hex("27 02 02")},
      {"RaceFinished", Encode(TRaceMessage{65, 1, 9, 1.5}), Hex("41 01 09 000000000000F83F")},
      {"BuoyPassed", Encode(TRaceMessage{66, 1, 2, -2.0}), Hex("42 01 02 00000000000000C0")},
      {"StartLinePassed", Encode(TRaceMessage{67, 1, 0, 1.5}), Hex("43 01 00 000000000000F83F")},
      {"MatchStartRequest", Encode(TRaceMessage{68, 3, 9, 1.5}), Hex("44 03 00 0000000000000000")},
      {"MatchStopRequest", Encode(TRaceMessage{69, 3}), Hex("45 03 00 0000000000000000")},
      {"MatchStarted", Encode(TMatchAnnouncement{82, 255, 0.25f}), Hex("52 FF000000 0000803E")},
      {"MatchStopped", Encode(TMatchAnnouncement{84, 2, 0.0f}), Hex("54 02000000 00000000")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.golden) << c.name;
    // Chat is left out because its text makes it longer than its minimum: "Hi!" takes 5 + 3 = 8
    // bytes. The other cases have a fixed size, which must equal the catalogue's minimum.
    if (c.golden[0] != static_cast<uint8_t>(TMessageType::Chat)) {
      EXPECT_EQ(c.actual.size(), MessageMinLength(c.golden[0])) << c.name;
    }
    EXPECT_TRUE(CheckMessageLength(c.actual.data(), c.actual.size())) << c.name;
  }
  for (TMessageType t : {TMessageType::ClientReqSessionInfo, TMessageType::ServerStopped}) {
    uint8_t b[4];
    TWireWriter w(b, sizeof b);
    WriteTypeOnly(w, t);
    EXPECT_EQ(w.Length(), 1u);
    EXPECT_EQ(b[0], static_cast<uint8_t>(t));
  }
}

// Reads golden bytes instead of freshly encoded messages, so that a mistake made alike in Write
// and Read cannot cancel out. The floating-point values are exact in binary, hence EXPECT_EQ
// without a tolerance.
TEST(SessionMessageBytes, SmallMessagesReadBack) {
  const TServerTimeSync sync = Decode<TServerTimeSync>(Hex("07 03 8877665544332211 000000000000F83F"));
  EXPECT_EQ(sync.UserId, 3);
  EXPECT_EQ(sync.Stamp, 0x1122334455667788ull);
  EXPECT_EQ(sync.ServerSimTime, 1.5);
  const TUserLeft left = Decode<TUserLeft>(Hex("0B 06 0200 0201"));
  EXPECT_EQ(left.UserId, 6);
  EXPECT_EQ(left.Reason, 2);
  EXPECT_EQ(left.Detail, 0x0102);
  // The type is the last byte, 03. A reader that did not pass over the 01 before it would report
  // type 1 and leave a byte unread.
  const TBuoyInfo buoy = Decode<TBuoyInfo>(Hex("22 07 0000803E 000000C0 01 03"));
  EXPECT_EQ(buoy.X, 0.25f);
  EXPECT_EQ(buoy.Y, -2.0f);
  EXPECT_EQ(buoy.BuoyType, 3);
  const TMatchAnnouncement started = Decode<TMatchAnnouncement>(Hex("52 FF000000 0000803E"));
  EXPECT_EQ(started.RequestedBy, 255u);
  EXPECT_EQ(started.Countdown, 0.25f);
  const TRaceMessage passed = Decode<TRaceMessage>(Hex("42 01 02 00000000000000C0"));
  EXPECT_EQ(passed.Number, 2);
  EXPECT_EQ(passed.RaceTime, -2.0);
  const TBoatStateHeader state = Decode<TBoatStateHeader>(Hex("09 04 000000000000F83F 10000000"));
  EXPECT_EQ(state.UserId, 4);
  EXPECT_EQ(state.Time, 1.5);
  EXPECT_EQ(state.Flags, kBoatStatePartsFollow);
}

// Checks the join request offset by offset: 183 fixed bytes, then 20 per boat. The stamp consists
// of eight different bytes, so a wrong byte order shows.
TEST(SessionMessageBytes, ClientReqJoin) {
  TClientReqJoin m;
  m.ProductGUID = kGuid;
  m.Stamp = 0x0807060504030201ull;
  m.SystemGUID = kGuid2;
  m.UserName = "A very long user name";  // 21 characters: 15 travel
  m.SceneryGUID = kGuid2;
  m.SceneryVersion = 0x01020304;
  m.StartX = 1.5;
  m.StartY = -2.0;
  m.StartHeading = 0.25f;
  m.BoatName = "Dinghy";
  m.OwnBoatIndex = 1;
  m.Boats = {{kGuid, 7}, {kGuid2, 0x01000000}};
  const Bytes b = Encode(m);
  ASSERT_EQ(b.size(), 183u + 2 * 20);
  EXPECT_EQ(b[0], 2);
  // The test sets nothing for bytes 1 to 4; Write supplies 0x01000000, low byte first.
  // ServerAckSessionInfo carries the same four bytes at the same place.
  EXPECT_EQ(Slice(b, 1, 4), Hex("00000001"));
  EXPECT_EQ(Slice(b, 5, 16), kGuidBytes);
  EXPECT_EQ(Slice(b, 21, 8), Hex("0102030405060708"));
  EXPECT_EQ(Slice(b, 29, 16), kGuid2Bytes);
  EXPECT_EQ(b[45], 15);
  EXPECT_EQ(std::string(b.begin() + 46, b.begin() + 61), "A very long use");
  // The user name's field spans bytes 45 to 108: a length byte, 15 characters and 48 zeros, 64 in
  // total. It keeps that size however short the text is, and the offsets after it depend on that.
  EXPECT_EQ(Slice(b, 61, 48), Bytes(48, 0));
  EXPECT_EQ(Slice(b, 109, 16), kGuid2Bytes);
  EXPECT_EQ(Slice(b, 125, 4), Hex("04030201"));
  EXPECT_EQ(Slice(b, 129, 8), kOnePointFive64);
  EXPECT_EQ(Slice(b, 137, 8), kMinusTwo64);
  EXPECT_EQ(Slice(b, 145, 4), kQuarter32);
  EXPECT_EQ(b[149], 6);
  EXPECT_EQ(std::string(b.begin() + 150, b.begin() + 156), "Dinghy");
  EXPECT_EQ(Slice(b, 156, 25), Bytes(25, 0));  // the unused rest of the field
  EXPECT_EQ(b[181], 1);
  EXPECT_EQ(b[182], 2);
  // A boat record is a 16-byte GUID and a 4-byte version, so the second one starts at 183 + 20 =
  // 203 and the message ends at 223.
  EXPECT_EQ(Slice(b, 183, 16), kGuidBytes);
  EXPECT_EQ(Slice(b, 199, 4), Hex("07000000"));
  EXPECT_EQ(Slice(b, 203, 16), kGuid2Bytes);
  EXPECT_EQ(Slice(b, 219, 4), Hex("00000001"));
  EXPECT_EQ(DescribeMessage(b.data(), b.size()), "ClientReqJoin('A very long use')");

  const TClientReqJoin back = Decode<TClientReqJoin>(b);
  EXPECT_EQ(back.UserName, "A very long use");
  EXPECT_EQ(back.BoatName, "Dinghy");
  EXPECT_EQ(back.Stamp, m.Stamp);
  ASSERT_EQ(back.Boats.size(), 2u);
  EXPECT_EQ(back.Boats[1].Boat, kGuid2);
  EXPECT_EQ(back.Boats[1].Version, 0x01000000u);
}

TEST(SessionMessageBytes, JoinRequestWithoutBoatsIs183Bytes) {
  TClientReqJoin m;
  const Bytes b = Encode(m);
  EXPECT_EQ(b.size(), 183u);
  EXPECT_EQ(b[181], kNoOwnBoat);
  EXPECT_EQ(b[182], 0);
  TClientReqJoin tooMany;
  tooMany.Boats.resize(kMaxJoinBoats + 1);
  // The exception has to come from the boat count and not from the end of Encode's buffer:
  // CheckMessageLength must refuse 193 boats, so one boat over the limit makes at most 183 + 20 *
  // 193 = 4043 bytes, which fit in 4096.
  EXPECT_THROW(Encode(tooMany), EWireFormatError);
  tooMany.Boats.resize(kMaxJoinBoats);
  EXPECT_EQ(Encode(tooMany).size(), 183u + 20 * kMaxJoinBoats);
}

TEST(SessionMessageBytes, ServerAckSessionInfo) {
  TServerAckSessionInfo m;
  m.ProductGUID = kGuid;
  m.ConnectionType = 2;
  m.UserCount = 3;
  m.MaxPlayers = 8;
  m.SessionName = "Regatta";
  m.SceneryGUID = kGuid2;
  m.SceneryVersion = 0x0100;
  m.SceneryName = std::string(70, 'x');  // 63 travel
  const Bytes b = Encode(m);
  ASSERT_EQ(b.size(), 140u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(Slice(b, 1, 4), Hex("00000001"));
  EXPECT_EQ(Slice(b, 5, 16), kGuidBytes);
  EXPECT_EQ(Slice(b, 21, 3), Hex("020308"));
  EXPECT_EQ(b[24], 7);
  EXPECT_EQ(std::string(b.begin() + 25, b.begin() + 32), "Regatta");
  EXPECT_EQ(Slice(b, 56, 16), kGuid2Bytes);
  EXPECT_EQ(Slice(b, 72, 4), Hex("00010000"));
  EXPECT_EQ(b[76], 63);
  // A text that fills its field has no zero behind it: the length byte at 76 and 63 characters end
  // at byte 139, the last of the message. A reader must go by the length byte.
  EXPECT_EQ(b[139], 'x');
  EXPECT_EQ(Decode<TServerAckSessionInfo>(b).SceneryName, std::string(63, 'x'));
}

// Fixed offsets up to byte 119, then the environment block and one zero byte. The user name has 16
// bytes here, 35 to 50, against 64 in the join request.
TEST(SessionMessageBytes, ServerAckJoin) {
  TServerAckJoin m;
  m.UserId = 4;
  m.Stamp = 0x0102030405060708ull;
  m.DateTime = 1.5;
  m.ClockSimTime = 0.0;
  m.ServerSimTime = -2.0;
  m.ConnectionType = 1;
  m.UserName = "Ann";
  m.BoatGUID = kGuid;
  m.StartX = -2.0;
  m.StartY = 1.5;
  m.StartHeading = 0.25f;
  m.BoatName = "Sloop";
  m.MatchAllowed = 1;
  m.EnvironmentBlock = {0xAA, 0xBB, 0xCC};
  const Bytes b = Encode(m);
  ASSERT_EQ(b.size(), 121u + 3);
  EXPECT_EQ(Slice(b, 0, 2), Hex("0504"));
  EXPECT_EQ(Slice(b, 2, 8), Hex("0807060504030201"));
  EXPECT_EQ(Slice(b, 10, 8), kOnePointFive64);
  EXPECT_EQ(Slice(b, 18, 8), Bytes(8, 0));
  EXPECT_EQ(Slice(b, 26, 8), kMinusTwo64);
  EXPECT_EQ(b[34], 1);
  EXPECT_EQ(Slice(b, 35, 4), Hex("03416E6E"));
  EXPECT_EQ(Slice(b, 51, 16), kGuidBytes);
  EXPECT_EQ(Slice(b, 67, 8), kMinusTwo64);
  EXPECT_EQ(Slice(b, 75, 8), kOnePointFive64);
  EXPECT_EQ(Slice(b, 83, 4), kQuarter32);
  EXPECT_EQ(Slice(b, 87, 6), Hex("05536C6F6F70"));
  EXPECT_EQ(b[119], 1);
  // The block's three bytes start at 120 and a closing zero follows. No length is sent with the
  // block, so Read has to derive it from the message's size and drop the zero; an empty block
  // still sends that zero, which gives 121 bytes.
  EXPECT_EQ(Slice(b, 120, 4), Hex("AABBCC00"));
  EXPECT_EQ(DescribeMessage(b.data(), b.size()), "ServerAckJoin()");

  const TServerAckJoin back = Decode<TServerAckJoin>(b);
  EXPECT_EQ(back.EnvironmentBlock, m.EnvironmentBlock);
  EXPECT_EQ(back.BoatName, "Sloop");
  EXPECT_EQ(back.ServerSimTime, -2.0);

  m.EnvironmentBlock.clear();
  const Bytes empty = Encode(m);
  EXPECT_EQ(empty.size(), 121u);
  EXPECT_TRUE(Decode<TServerAckJoin>(empty).EnvironmentBlock.empty());
}

// The 86 bytes are type and user id 2, user name 16, GUID 16, two doubles 16, heading 4 and boat
// name 32.
TEST(SessionMessageBytes, UserInfo) {
  TUserInfo m{9, "Bob", kGuid2, 1.5, -2.0, 0.25f, "Ketch"};
  const Bytes b = Encode(m);
  ASSERT_EQ(b.size(), 86u);
  EXPECT_EQ(Slice(b, 0, 6), Hex("0C09 03426F62"));
  EXPECT_EQ(Slice(b, 18, 16), kGuid2Bytes);
  EXPECT_EQ(Slice(b, 34, 8), kOnePointFive64);
  EXPECT_EQ(Slice(b, 42, 8), kMinusTwo64);
  EXPECT_EQ(Slice(b, 50, 4), kQuarter32);
  EXPECT_EQ(Slice(b, 54, 6), Hex("054B65746368"));
  const TUserInfo back = Decode<TUserInfo>(b);
  EXPECT_EQ(back.UserName, "Bob");
  EXPECT_EQ(back.BoatGUID, kGuid2);
}

// Type, user id, a two-byte length, 1024 characters and a closing zero make 1029 bytes. The length
// is that of the cut text, 0x0400 sent as 00 04; with 2000 in it the message would contradict its
// own size.
TEST(SessionMessageBytes, ChatIsCutTo1024Characters) {
  const std::string text(2000, 'c');
  const Bytes b = Encode(TChatMessage{1, text});
  ASSERT_EQ(b.size(), 1024u + 5);
  EXPECT_EQ(Slice(b, 2, 2), Hex("0004"));
  EXPECT_EQ(Decode<TChatMessage>(b).Text, text.substr(0, 1024));
  const Bytes hello = Encode(TChatMessage{1, "hello"});
  EXPECT_EQ(DescribeMessage(hello.data(), hello.size()), "Chat('hello')");
}

// A type without a description and an empty payload give an empty string. A chat whose length does
// not fit its payload is reported inside the text instead of raising, so a caller can describe a
// payload it has not checked.
TEST(DescribeMessage, NamesTheSessionLayerTypesOnly) {
  struct Case {
    Bytes payload;
    const char* text;
  } cases[] = {
      {Hex("01"), "ClientReqSessionInfo()"},
      {Hex("04 0300"), "ServerNackJoin()"},
      {Hex("07 00 0000000000000000 0000000000000000"), "ServerTimeSync()"},
      {Hex("06"), ""},
      {Hex("09 00 0000000000000000 00000000"), ""},
      {Hex("FF"), ""},
      {Bytes{}, ""},
      {Hex("08 01 0500 4142"), "Chat(malformed)"},  // says 5 characters, holds 2
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribeMessage(c.payload.data(), c.payload.size()), c.text) << MessageTypeName(c.payload.empty() ? 0 : c.payload[0]);
}

// Tests both sides of a limit: a UserLeft of five bytes fails, one of six passes. A chat
// announcing 4 characters but holding 3 fails although it exceeds the minimum length.
TEST(CheckMessageLength, RefusesShortAndLyingMessages) {
  struct Case {
    Bytes payload;
    bool ok;
  } cases[] = {
      {Hex("01"), true},
      {Hex("04 05"), false},                        // one byte short
      {Hex("08 01 0300 414243 00"), true},
      {Hex("08 01 0400 414243 00"), false},         // length field one too many
      {Hex("08 01 0104 00"), false},                // 1025 characters announced
      {Hex("0B 01 0100 00"), false},
      {Hex("0B 01 0100 0000"), true},
      {Hex("0A 01 0000000000000000 000000"), false},
      {Hex("0A 01 0000000000000000 00000000 AB"), true},  // the boat's own bytes follow
      {Hex("13"), false},                           // type 19 is not in the catalogue
      {Bytes{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckMessageLength(c.payload.data(), c.payload.size()), c.ok) << ::testing::PrintToString(c.payload);

  // Byte 182 is the boat count. Raising it to 1 makes 183 bytes too short, and 20 zero bytes mend
  // that, since the check goes by length and not by a boat's content.
  Bytes join = Encode(TClientReqJoin{});
  join[182] = 1;  // one boat announced, none present
  EXPECT_FALSE(CheckMessageLength(join.data(), join.size()));
  join.resize(183 + 20);
  EXPECT_TRUE(CheckMessageLength(join.data(), join.size()));
  // Here the size agrees with the count, so only the limit on the number of boats can refuse the
  // message.
  join[182] = 193;
  join.resize(183 + 20 * 193);
  EXPECT_FALSE(CheckMessageLength(join.data(), join.size()));
}

// The length check must refuse, and the reader must raise, at the same cuts. Boats and chat text
// are filled in so that cuts also fall inside the variable parts.
TEST(WireReader, EveryTruncationOfEveryMessageRaisesAndNeverOverreads) {
  TClientReqJoin join;
  join.Boats.resize(3);
  join.UserName = "Ann";
  TServerAckJoin ack;
  ack.EnvironmentBlock = Bytes(40, 7);
  const Bytes messages[] = {
      Encode(join), Encode(TServerAckSessionInfo{}), Encode(TServerNackJoin{}), Encode(ack),
      Encode(TServerTimeSync{}), Encode(TChatMessage{1, "twelve chars"}), Encode(TBoatStateHeader{}),
      Encode(TUserLeft{}), Encode(TUserInfo{}), Encode(TBuoyInfo{}), Encode(TUserByteMessage{}),
      Encode(TRaceMessage{}), Encode(TMatchAnnouncement{}),
  };
  for (const Bytes& full : messages) {
    // The environment block of ServerAckJoin runs to the end of the
    // message, so only cuts into its fixed part can be told; the block's
    // own reader checks the rest.
    const size_t telling = full[0] == static_cast<uint8_t>(TMessageType::ServerAckJoin) ? 121 : full.size();
    for (size_t n = 0; n < telling; ++n) {
      // A heap copy of exactly n bytes, so that AddressSanitizer sees any
      // read beyond them.
      std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
      std::memcpy(cut.get(), full.data(), n);
      EXPECT_FALSE(CheckMessageLength(cut.get(), n)) << MessageTypeName(full[0]) << " cut to " << n;
      auto decode = [&] {
        TWireReader r(cut.get(), n, MessageTypeName(full[0]));
        // Some classes serve several types, so the switch lists the type that each sample carries.
        // A sample without a case here lands in FAIL, which leaves the lambda without a throw and
        // so fails the expectation below too.
        switch (static_cast<TMessageType>(full[0])) {
          case TMessageType::ClientReqJoin: TClientReqJoin::Read(r); break;
          case TMessageType::ServerAckSessionInfo: TServerAckSessionInfo::Read(r); break;
          case TMessageType::ServerNackJoin: TServerNackJoin::Read(r); break;
          case TMessageType::ServerAckJoin: TServerAckJoin::Read(r); break;
          case TMessageType::ServerTimeSync: TServerTimeSync::Read(r); break;
          case TMessageType::Chat: TChatMessage::Read(r); break;
          case TMessageType::BoatStateFull: TBoatStateHeader::Read(r); break;
          case TMessageType::UserLeft: TUserLeft::Read(r); break;
          case TMessageType::UserInfo: TUserInfo::Read(r); break;
          case TMessageType::BuoyInfo: TBuoyInfo::Read(r); break;
          case TMessageType::UserCommand: TUserByteMessage::Read(r); break;
          case TMessageType::RaceFinished: TRaceMessage::Read(r); break;
          case TMessageType::MatchStarted: TMatchAnnouncement::Read(r); break;
          default: FAIL() << int(full[0]);
        }
      };
      // The reader must raise on its own, without relying on the length check. DescribeMessage
      // afterwards has no expected text; an exception escaping from it would fail the test.
      EXPECT_THROW(decode(), EWireFormatError) << MessageTypeName(full[0]) << " cut to " << n;
      (void)DescribeMessage(cut.get(), n);
    }
    EXPECT_TRUE(CheckMessageLength(full.data(), full.size())) << MessageTypeName(full[0]);
  }
}

// The first U16 takes offsets 0 and 1; the second needs two bytes at offset 2, where one is left.
// The name given to the reader opens the error text.
TEST(WireReader, ErrorsNameTheRecordAndTheOffset) {
  const Bytes b = Hex("0B 01 02");
  TWireReader r(b.data(), b.size(), "UserLeft");
  r.U16();
  try {
    r.U16();
    FAIL();
  } catch (const EWireFormatError& e) {
    EXPECT_EQ(e.Message(), "UserLeft is too short: 2 bytes needed at offset 2, 1 left.");
  }
  EXPECT_EQ(r.Position(), 2u);  // a failed read moves nothing

  const Bytes lying = Hex("10 41424344");  // says 16 characters in a 5-byte field
  TWireReader s(lying.data(), lying.size(), "UserInfo");
  // A 5-byte field has room for 4 characters after its length byte, so a length of 16 must be
  // refused, not cut. Seek(6) would leave the 5-byte input.
  EXPECT_THROW(s.StringField(5), EWireFormatError);
  EXPECT_THROW(s.Seek(6), EWireFormatError);
}

// The writer is told of 5 of the 6 bytes, and the sixth keeps 0xEE as a guard. After U32 one byte
// is left, too few for U16.
TEST(WireWriter, RefusesToOverrunItsBufferAndZeroFillsTextFields) {
  uint8_t buffer[6];
  std::memset(buffer, 0xEE, sizeof buffer);
  TWireWriter w(buffer, 5, "Test");
  w.U32(1);
  EXPECT_THROW(w.U16(2), EWireFormatError);
  EXPECT_EQ(buffer[5], 0xEE);
  w.Seek(0);
  // U32 stopped at byte 3, so the zero in byte 4 can only come from the field's own fill: length
  // 2, 'a', 'b' and two zeros.
  w.StringField("ab", 5);
  EXPECT_EQ(Bytes(buffer, buffer + 6), Hex("02 6162 0000 EE"));
  EXPECT_EQ(w.Length(), 5u);
}

}  // namespace
