// TVane: the masthead wind vane, a child of the mast. It points along the
// apparent wind at the masthead (local mode), its recorded channel (replay)
// or the received angle (remote). Its angle travels in one byte of the
// mast's network state: (π + Rz) × 255 / 2π, rounded.
//
// Units: rad, rad/s, s. Main thread only.
#pragma once

#include <memory>

#include "boat/boat_frame.h"

class TValueInterpolator;

class TVane : public TBoatFrame {
  KV_CLASS(TVane, TBoatFrame)
 public:
  explicit TVane(TComponent* AOwner);
  ~TVane() override;

  // ---- overrides
  // Refuses a parent that is not a TMast (ED3DFrameError): the vane reads
  // its wind and its size from the mast.
  void SetParent(TDXComponent* NewParent) override;
  // After the inherited step, by mode: the mast's masthead wind angle; the
  // replayed angle; the received rate until the remote end time.
  void Simulate(const TSimInfo& SimInfo) override;
  // In replay mode the track is refilled from channel 9.
  void AttachScene() override;
  // The mast's top radius across (RadiusTopY).
  float GetRadius() override;
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void SimulateReplay(const TSimInfo& SimInfo) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  TValueInterpolator& ReplayTrack() const noexcept { return *FReplayTrack; }
  float ReplayAngle() const noexcept { return FReplayAngle; }

 private:
  float FReplayAngle = 0;
  std::unique_ptr<TValueInterpolator> FReplayTrack;
  double FRemoteEndTime = 0;
  float FRzRate = 0;
};
