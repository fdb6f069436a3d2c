// TTank: a boat part that holds a fluid (fuel for an engine, or water).
// Its frame mass follows its content, so burning fuel changes the boat's
// mass properties.
//
// The content always stays between empty and MaxVolume: a negative or
// non-finite amount moves nothing.
//
// Units: kg, m³, kg/m³. Main thread only.
#pragma once

#include "boat/boat_frame.h"

class TTank : public TBoatFrame {
  KV_CLASS(TTank, TBoatFrame)
 public:
  explicit TTank(TComponent* AOwner);

  // ---- overrides
  // Fills the tank.
  void StartSimulation(const TSimInfo& SimInfo) override;

  // ---- published
  float TankMass = 0;
  float MaxVolume = 0.02f;
  float FluidDensity = 830;

  // Takes min(V, Volume) out and answers the amount taken.
  float RemoveFluid(float V);
  // Volume := min(MaxVolume, Volume + V).
  void AddFluid(float V);
  float Volume() const noexcept { return FVolume; }

 private:
  void UpdateMass();

  float FVolume = 0;
};
