/*
 * Checks the boat state message against a small in-memory boat instead of the real model. One test
 * fixes the exact bytes on the wire and reads them back into a second boat; the other covers the
 * refusals, a wrong type on writing and every shortened length on reading. The fake boat keeps the
 * stamp it was given, so the tests can see what the header reader passed on.
 */
#include "multiplayer/boat_net_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/number_packing.h"
#include "multiplayer/udp_errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A boat whose record is its position (two packed floats) and heading
// (a packed angle); it adds the parts flag when it has parts.
struct TFakeBoat final : IBoatNetState {
  float X = 0, Y = 0, Heading = 0;
  bool HasParts = false;
  TNetStateStamp Read{};

  void WriteNetState(TWireWriter& w, uint32_t& flags, const TSimInfo&) override {
    w.U16(Pack16Float(X));
    w.U16(Pack16Float(Y));
    w.U16(PackAngle(Heading));
    if (HasParts) flags |= kBoatStatePartsFollow;
  }
  // Takes the fields in the order WriteNetState put them, since the record has no tags to tell
  // them apart.
  void ReadNetState(TWireReader& r, const TNetStateStamp& stamp) override {
    X = Unpack16Float(r.U16());
    Y = Unpack16Float(r.U16());
    Heading = UnpackAngle(r.U16());
    Read = stamp;
  }
};

TEST(BoatStateMessage, HeaderThenTheBoatsRecord) {
  TFakeBoat boat;
  // 1.0 and -1.0 come through the 16-bit packing unchanged, so the read-back can be compared for
  // exact equality.
  boat.X = 1.0f;
  boat.Y = -1.0f;
  boat.Heading = 0.0f;
  boat.HasParts = true;
  TSimInfo info;
  info.Time = 1.5;
  uint8_t buffer[64];
  TWireWriter w(buffer, sizeof buffer);
  const size_t n = WriteBoatStateMessage(w, TMessageType::BoatStateHull, 3, boat, info);
  // 14 bytes of header and three 16-bit values of the record make 20.
  ASSERT_EQ(n, 20u);
  // type 10, user 3, 1.5, flags 0x10 (added by the boat), 1.0, -1.0, 0 rad
  const Bytes golden = {0x0A, 0x03, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0x10, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x80};
  EXPECT_EQ(Bytes(buffer, buffer + n), golden);

  TFakeBoat remote;
  TWireReader r(buffer, n);
  const TBoatStateHeader h = ReadBoatStateMessage(r, remote, 3.1);
  EXPECT_EQ(h.UserId, 3);
  EXPECT_EQ(remote.X, 1.0f);
  EXPECT_EQ(remote.Y, -1.0f);
  EXPECT_EQ(remote.Read.TimeStamp, 1.5);
  // The target time is the receiver's own argument and does not travel in the message.
  EXPECT_EQ(remote.Read.TargetTime, 3.1);
  EXPECT_EQ(remote.Read.Flags, kBoatStatePartsFollow);
}

TEST(BoatStateMessage, RefusesOtherTypesAndShortStates) {
  TFakeBoat boat;
  TSimInfo info;
  uint8_t buffer[64];
  std::memset(buffer, 0xEE, sizeof buffer);
  TWireWriter w(buffer, sizeof buffer);
  EXPECT_THROW(WriteBoatStateMessage(w, TMessageType::Chat, 1, boat, info), EWireFormatError);
  EXPECT_EQ(buffer[0], 0xEE);  // refused before anything was written
  TWireWriter full(buffer, sizeof buffer);
  const size_t n = WriteBoatStateMessage(full, TMessageType::BoatStateFull, 1, boat, info);
  // Byte 10 is the low byte of the flags, after type, user id and the 8-byte time. HasParts is
  // false here, so the bit comes from the message type and not from the boat.
  EXPECT_EQ(buffer[10], kBoatStatePartsFollow);  // 9 always says its parts follow
  // Cuts below 14 end inside the header, 14 to 19 inside the boat's record; both must raise the
  // same error.
  for (size_t cut = 0; cut < n; ++cut) {
    TWireReader r(buffer, cut);
    EXPECT_THROW(ReadBoatStateMessage(r, boat, 0), EWireFormatError) << cut;
  }
}

}  // namespace
