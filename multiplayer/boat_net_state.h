// What the session layer needs of a boat's network state, as a thin
// interface that the boat model implements: BoatStateFull (9) and
// BoatStateHull (10) carry the session header (type, user id, time stamp,
// flags; 14 bytes) and then the boat's own record (position, packed
// angles, part container offset and, in 9, the part states).
//
// The session layer writes and reads the header; the boat writes and reads
// everything after it, through the same wire writer and reader, and may add
// flag bits (kBoatStatePartsFollow), which end up in the header.
#pragma once

#include <cstdint>

#include "engine3d/scenegraph/siminfo.h"
#include "multiplayer/session_messages.h"
#include "foundation/wire_io.h"

// What a received state is read with.
struct TNetStateStamp {
  double TimeStamp = 0;   // the sender's sim time, s
  double TargetTime = 0;  // the sim time at which the boat should reach it, s
  uint32_t Flags = 0;
};

class IBoatNetState {
 public:
  // Writes the boat's record from byte 14 of the message on; may add bits
  // to `flags`.
  virtual void WriteNetState(TWireWriter& w, uint32_t& flags, const TSimInfo& info) = 0;
  // Reads the boat's record from byte 14 on.
  virtual void ReadNetState(TWireReader& r, const TNetStateStamp& stamp) = 0;

 protected:
  ~IBoatNetState() = default;
};

// Builds a whole boat state message: the header with info.Time as the
// stamp and the flags the boat left, then the boat's record. Returns the
// message length. `type` is 9 or 10; 9 starts with kBoatStatePartsFollow.
size_t WriteBoatStateMessage(TWireWriter& w, TMessageType type, uint8_t userId, IBoatNetState& boat,
                             const TSimInfo& info);
// Reads the header of a received boat state and hands the rest to the
// boat, which is to reach it at targetTime. Returns the header. Raises
// EWireFormatError for a short or mistyped message.
TBoatStateHeader ReadBoatStateMessage(TWireReader& r, IBoatNetState& boat, double targetTime);
