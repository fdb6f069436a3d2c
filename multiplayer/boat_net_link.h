// TBoatNetLink: a boat of the boat model as the session layer sees it
// (IBoatNetState). The session writes and reads the 14-byte header; the
// link hands the rest of the message to the boat's own record: bytes 14 to
// 37 and, in a full state, the part states.
//
// A received state that is too short or carries a number that is not
// finite raises EWireFormatError (the client counts it as rejected); one
// not newer than the boat's newest is dropped quietly, as the late state
// of a jittered stream that it is.
#pragma once

#include "boat/boats.h"
#include "multiplayer/boat_net_state.h"

class TBoatNetLink final : public IBoatNetState {
 public:
  explicit TBoatNetLink(TBoat& Boat) noexcept : FBoat(Boat) {}

  void WriteNetState(TWireWriter& w, uint32_t& flags, const TSimInfo& info) override;
  void ReadNetState(TWireReader& r, const TNetStateStamp& stamp) override;

  TBoat& Boat() const noexcept { return FBoat; }
  // What became of the last state read.
  TNetStateResult LastResult() const noexcept { return FLastResult; }

 private:
  TBoat& FBoat;
  TNetStateResult FLastResult = TNetStateResult::Accepted;
};
