/*
 * Joins the session's wire reader and writer to the boat's cursor-based record: writing goes
 * through a local buffer, reading works directly on the received bytes, and refusals become
 * EWireFormatError.
 */
#include "multiplayer/boat_net_link.h"

#include <algorithm>

namespace {
// The largest datagram payload of the transport less the header.
constexpr size_t kMaxBody = 4090 - kNetHeaderSize;
}  // namespace

void TBoatNetLink::WriteNetState(TWireWriter& w, uint32_t& flags, const TSimInfo& info) {
  (void)info;
  uint8_t body[kMaxBody];
  // The inner min keeps the unsigned subtraction from wrapping if the position is past the
  // capacity. With capacity 30 after the 14-byte header, room is 16.
  const size_t room = std::min(kMaxBody, w.Capacity() - std::min(w.Capacity(), w.Position()));
  TNetWriteCursor c{body, body + room};
  if (!FBoat.WriteNetBody(c, flags))
    throw EWireFormatError("BoatState: no room for the boat's record at offset %zu.", w.Position());
  w.Bytes(body, static_cast<size_t>(c.Pos - body));
}

void TBoatNetLink::ReadNetState(TWireReader& r, const TNetStateStamp& stamp) {
  const size_t n = r.Remaining();
  const uint8_t* p = r.Data() + r.Position();
  TNetReadCursor c{p, p + n};
  // Stored before the checks, so LastResult also tells why a state was refused after the throw. A
  // stale state passes both checks and is skipped.
  FLastResult = FBoat.ReadNetBody(c, TNetReceiveInfo{stamp.TimeStamp, stamp.TargetTime, stamp.Flags});
  if (FLastResult == TNetStateResult::Malformed)
    throw EWireFormatError("BoatState: the boat's record at offset %zu is short or not finite.", r.Position());
  if (FLastResult == TNetStateResult::Implausible)
    throw EWireFormatError("BoatState: the boat's position at offset %zu is beyond reach or moves too fast.",
                           r.Position());
  // The rest of the message is the boat's, read or dropped.
  r.Skip(n);
}
