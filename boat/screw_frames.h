// TScrewFrame: the propeller on its shaft. An axle whose speed the engine
// drives; its thrust and shaft torque come from the blade elements
// (screw_blades.h), and it keeps the inflow and swirl of its wash from one
// step to the next.
//
// Units: m, s, N, N·m, rad/s. Main thread only.
#pragma once

#include "boat/axles.h"
#include "boat/screw_blades.h"

class TScrewFrame : public TAxle {
  KV_CLASS(TScrewFrame, TAxle)
 public:
  explicit TScrewFrame(TComponent* AOwner);

  // ---- overrides
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;

  // ---- published
  TScrewBlades Blades;
  float ZogReductieFactor = 0, ShearFactor = 0, Rendement = 0.7f;

  // One force step on the given flow (Ux, Depth and the environment; the
  // shaft speed, induced velocity and swirl are the frame's own): sets
  // OutOfWater and LoadTorque, moves the inflow and swirl towards their
  // momentum values with a 0.5 s time constant, and answers the load.
  TScrewLoad Step(TScrewFlow Flow, float DT);

  float Induction() const noexcept { return FInduction; }
  float InducedVelocity() const noexcept { return FInducedVelocity; }
  float Swirl() const noexcept { return FSwirl; }

 private:
  float FPrevInduction = 0, FInduction = 0;
  float FPrevSwirl = 0, FSwirl = 0;
  float FPrevInducedVelocity = 0, FInducedVelocity = 0;
};
