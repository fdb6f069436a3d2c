#include "multiplayer/boat_net_state.h"

size_t WriteBoatStateMessage(TWireWriter& w, TMessageType type, uint8_t userId, IBoatNetState& boat,
                             const TSimInfo& info) {
  TBoatStateHeader header;
  header.Type = static_cast<uint8_t>(type);
  header.UserId = userId;
  header.Time = info.Time;
  header.Flags = type == TMessageType::BoatStateFull ? kBoatStatePartsFollow : 0;
  const size_t start = w.Position();
  // The header goes first so that a type that is not a boat state is
  // refused before the boat writes anything; the flags are written again
  // once the boat has added its bits.
  header.Write(w);
  boat.WriteNetState(w, header.Flags, info);
  const size_t end = w.Position();
  w.Seek(start);
  header.Write(w);
  w.Seek(end);
  return end - start;
}

TBoatStateHeader ReadBoatStateMessage(TWireReader& r, IBoatNetState& boat, double targetTime) {
  const TBoatStateHeader header = TBoatStateHeader::Read(r);
  boat.ReadNetState(r, TNetStateStamp{header.Time, targetTime, header.Flags});
  return header;
}
