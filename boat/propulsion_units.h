// TPropulsionUnit: the drive that carries one fuel engine; TScrewUnit its
// propeller form, an outboard or stern drive that steers (Rz) and trims
// and tilts (Ry).
//
// Units: rad, s. Main thread only.
#pragma once

#include "boat/boat_frame.h"

class TElectricCircuit;
class TFuelEngine;

class TPropulsionUnit : public TBoatFrame {
  KV_CLASS(TPropulsionUnit, TBoatFrame)
 public:
  explicit TPropulsionUnit(TComponent* AOwner) : TBoatFrame(AOwner) {}
  // The engine leaves the circuit and the tree while the unit is whole.
  ~TPropulsionUnit() override;

  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  TFuelEngine* Engine() const noexcept { return FEngine; }
  // The engine joins the boat's circuit (the part container's): on its
  // insertion when the unit is already in the container, otherwise when
  // the container sorts the unit.
  void AttachEngine(TElectricCircuit& Circuit);
  void DetachEngine();

 private:
  TFuelEngine* FEngine = nullptr;
};

class TScrewUnit : public TPropulsionUnit {
  KV_CLASS(TScrewUnit, TPropulsionUnit)
 public:
  explicit TScrewUnit(TComponent* AOwner);
  ~TScrewUnit() override;

  // The trim angle falls towards RyMin + TrimTarget at most 1 rad/s (and
  // reaches it at once from below); tilted up it rises to RyMax at 1 rad/s.
  void Simulate(const TSimInfo& SimInfo) override;

  float RyMaxTrim() const noexcept { return FRyMaxTrim; }
  // Also sets the trim target to half the value.
  void SetRyMaxTrim(float Value);
  void SetTrim(float Value);
  float TrimTarget() const noexcept { return FTrimTarget; }
  // Set by the part container.
  bool TiltUp = false;

 private:
  float FRyMaxTrim = 0;
  float FTrimTarget = 0;
};
