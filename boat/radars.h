// TRadar: a radar scanner that turns about its z axis at Omega (rad/s),
// every frame and in every simulation mode. A boat has at most one.
//
// Main thread only.
#pragma once

#include "boat/boat_frame.h"

class TRadar : public TBoatFrame {
  KV_CLASS(TRadar, TBoatFrame)
 public:
  explicit TRadar(TComponent* AOwner);

  // The inherited step, then Rz += Omega × dt (wrapped into [−π, π)).
  void Simulate(const TSimInfo& SimInfo) override;

  // ---- published
  float Omega() const noexcept { return FOmega; }
  // A value that is not finite is taken as 0.
  void SetOmega(float Value) noexcept;

 private:
  float FOmega = 0;
};
