// TWheel: a steering wheel on a hull. It turns about its own x axis by the
// steering input times RzFactor; the part container steers every wheel of
// every hull, on local, remote and replayed boats alike. A boat with a
// wheel has its steering controller reversed (a wheel turns the way the
// boat goes, a tiller the other way).
//
// Units: rad. Main thread only.
#pragma once

#include "boat/boat_frame.h"

class TWheel : public TBoatFrame {
  KV_CLASS(TWheel, TBoatFrame)
 public:
  explicit TWheel(TComponent* AOwner);

  // Turn := Value × RzFactor, and the wheel's Rx := Turn.
  void SetSteering(float Value);
  float Turn() const noexcept { return FTurn; }

  // ---- published
  // Wheel turn per unit of steering input.
  float RzFactor() const noexcept { return FRzFactor; }
  void SetRzFactor(float Value) noexcept { FRzFactor = Value; }

 private:
  float FTurn = 0;
  float FRzFactor = 0;
};
