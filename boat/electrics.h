// The boat's 12-volt system: the circuit that joins the first engine's
// alternator, the battery and the consumers (lights, the starters at
// 500 W, the bow thruster at 400 W); TBattery, which charges while the
// alternator runs and discharges while it does not; TElectricLight, a
// navigation light that draws its power while on and dims when the
// voltage falls below the nominal one.
//
// The battery's charge stays between empty and its capacity: its
// open-circuit voltage follows MaxVoltage·sin(π/2·Charge/MaxCharge), which
// turns down again past the capacity, so an unclamped charge would run on
// for ever. A battery without capacity (MaxCharge 0) has no voltage, and a
// charging path without resistance charges at the battery's largest
// charging current.
//
// Units: V, A, Ω, W, J, s. Main thread only.
#pragma once

#include "boat/boat_frame.h"
#include "engine3d/scenegraph/lights.h"
#include "foundation/fast_list.h"

class TBattery;
class TFuelEngine;

// Owned by the part container.
class TElectricCircuit {
 public:
  ~TElectricCircuit() { delete FEngines; }

  // Line resistance, Ω.
  float LineResistance = 0;
  float NominalVoltage = 12.0f;

  // Power drawn, W: the consumers that are on; kept across frames.
  float Load() const noexcept { return FLoad; }
  void AddLoad(float Watts) noexcept { FLoad += Watts; }
  // Circuit current through the consumers, A, and the voltage at them, V.
  float Current() const noexcept { return FCurrent; }
  float Voltage() const noexcept { return FVoltage; }

  void AddEngine(TFuelEngine* Engine) { ListAdd(FEngines, Engine); }
  void RemoveEngine(TFuelEngine* Engine) { ListRemove(FEngines, Engine); }
  int32_t EngineCount() const noexcept { return FEngines ? FEngines->Count() : 0; }
  TBattery* Battery() const noexcept { return FBattery; }
  void SetBattery(TBattery* Value) noexcept { FBattery = Value; }

  void StartSimulation() noexcept {}
  // One frame: nothing without an engine; otherwise the current and the
  // voltage from the first engine's alternator and the battery, which is
  // charged or discharged over the step.
  void Simulate(const TSimInfo& SimInfo);

 private:
  float FLoad = 0;
  float FCurrent = 0, FVoltage = 0;
  TFastList* FEngines = nullptr;
  TBattery* FBattery = nullptr;
};

class TBattery : public TBoatFrame {
  KV_CLASS(TBattery, TBoatFrame)
 public:
  explicit TBattery(TComponent* AOwner);
  ~TBattery() override;

  void StartSimulation(const TSimInfo& SimInfo) override;
  // The open-circuit and the charging voltage from the charge.
  void Simulate(const TSimInfo& SimInfo) override;

  // ---- published
  float MaxCharge = 2376000;
  float MaxChargingCurrent = 5.0f;
  float MaxVoltage = 14.0f;
  float MaxCurrent() const noexcept { return FMaxCurrent; }
  void SetMaxCurrent(float Value);
  float NomVoltage() const noexcept { return FNomVoltage; }
  void SetNomVoltage(float Value);

  // ---- state
  float Charge() const noexcept { return FCharge; }
  void SetCharge(float Value);
  float ChargeCurrent() const noexcept { return FChargeCurrent; }
  // Limited to [0, MaxChargingCurrent].
  void SetChargeCurrent(float Value);
  float InternalResistance() const noexcept { return FInternalResistance; }
  float EMF() const noexcept { return FEMF; }
  float ChargeVoltage() const noexcept { return FChargeVoltage; }
  // Energy in over DT at Current; both stop at the capacity and at empty.
  void ChargeFor(float DT, float Current);
  void DischargeFor(float DT, float Current);

 private:
  void UpdateInternalResistance() noexcept;
  void UpdateVoltages() noexcept;

  float FChargeCurrent = 0;
  float FMaxCurrent = 40.0f;
  float FCharge = 0;
  float FInternalResistance = 0;
  float FEMF = 0, FChargeVoltage = 0;
  float FNomVoltage = 12.0f;
};

// A light that is on when it joins a circuit draws its power from then on,
// and leaving the circuit takes it off again.
class TElectricLight : public TEmissiveLight {
  KV_CLASS(TElectricLight, TEmissiveLight)
 public:
  explicit TElectricLight(TComponent* AOwner) : TEmissiveLight(AOwner) {}
  ~TElectricLight() override;

  void SetLightOn(bool Value) override;
  // The light step, then the intensity from the circuit's voltage.
  void Simulate(const TSimInfo& SimInfo) override;

  TElectricCircuit* Circuit() const noexcept { return FCircuit; }
  void SetCircuit(TElectricCircuit* Value);
  // W while on.
  float P_Light = 0;

 private:
  TElectricCircuit* FCircuit = nullptr;
};
