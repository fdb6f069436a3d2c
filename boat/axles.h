// TAxle: the turning shaft between a fuel engine and the part it drives
// (a propeller frame or a jet pump derive from it). The engine writes the
// shaft speed; the driven part writes its load torque and whether it is
// out of the water.
//
// Units: rad/s, N·m. Main thread only.
#pragma once

#include <cstdint>

#include "boat/boat_frame.h"

class TAxle : public TBoatFrame {
  KV_CLASS(TAxle, TBoatFrame)
 public:
  explicit TAxle(TComponent* AOwner) : TBoatFrame(AOwner) {}

  // ---- virtual operations added here
  // The turning sense, +1 or −1; a driven part may keep its own.
  virtual void SetDir(int32_t Value) { FDir = Value; }

  int32_t Dir() const noexcept { return FDir; }
  // A propeller shaft: the engine declutches it around zero throttle and
  // stops when the propeller leaves the water. Set by the propeller frame.
  bool IsScrewFrame() const noexcept { return FIsScrew; }

  // The driven part is out of the water (a propeller out of the water
  // stops its engine).
  bool OutOfWater = false;
  // Dir × gear direction × engine shaft speed, or 0 when declutched.
  float ShaftSpeed = 0;
  // The torque the driven part puts on the shaft in its force pass.
  float LoadTorque = 0;
  // How LoadTorque changes with ShaftSpeed there, N·m per rad/s, where the
  // driven part tells (HasLoadSlope); the engine steps its shaft
  // implicitly in it.
  float LoadTorqueSlope = 0;
  bool HasLoadSlope = false;

 protected:
  int32_t FDir = 1;
  bool FIsScrew = false;
};
