// TBoatFrame: the base of every boat part, of the boat root and of the
// part container.
//
// Every boat frame knows the boat it belongs to. The knowledge travels down
// the chain of boat frames: a part inserted under a boat frame takes that
// frame's boat for its whole boat-frame subtree before it joins the tree,
// and a removed part loses it. A frame of another class between two boat
// frames breaks the chain by design: the boat frames below it are in no
// BoatChildren list and are not told.
//
// Main thread only.
#pragma once

#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/fast_list.h"

class TBoat;
class TReplayChannels;

class TBoatFrame : public TD3DFrame {
  KV_CLASS(TBoatFrame, TD3DFrame)
 public:
  explicit TBoatFrame(TComponent* AOwner);
  ~TBoatFrame() override;

  // ---- virtual operations added here
  // Right after Boat was set to a boat.
  virtual void BoatAssigned() {}
  // The parent's answer when the parent is a boat frame, otherwise null;
  // the boat answers with its own list.
  virtual TReplayChannels* GetReplayChannels();
  // The simulated time at which the replayed recording's time 0 plays, s:
  // the parent's answer, the boat's own; 0 outside a boat.
  virtual double GetReplayStartTime();
  // Right before Boat changes away from a boat.
  virtual void BoatUnassigning() {}

  // ---- overrides
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  // Nothing for the current value. Otherwise: BoatUnassigning (when a boat
  // was set), the new value, BoatAssigned (when not null), then every boat
  // child, last to first, gets the same value.
  void SetBoat(TBoat* Value);
  TBoat* Boat() const noexcept { return FBoat; }
  int32_t GetBoatChildCount() const noexcept { return FBoatChildren ? FBoatChildren->Count() : 0; }
  // Unchecked index.
  TBoatFrame* GetBoatChild(int32_t Index) const noexcept { return FBoatChildren->Get<TBoatFrame>(Index); }

 private:
  TBoat* FBoat = nullptr;
  // The children that are boat frames, in insertion order; null while none.
  TFastList* FBoatChildren = nullptr;
};
