/*
 * Solves the boat's electrical circuit once a frame and feeds the result to the battery and the
 * lights. Lights add their watts to the circuit's load or take them off; the circuit turns that
 * load into a resistance, works out current and voltage, and charges or discharges the battery.
 * The battery derives its voltages from its charge, and each light scales its intensity by the
 * circuit voltage. Load is a running sum, so every addition needs its matching removal.
 */
#include "boat/electrics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/fuel_engines.h"
#include "platform/core/typinfo.h"

// MaxCurrent and NomVoltage are written through setters because the internal resistance is derived
// from them; the other fields are written directly.
static const TPropList* BatteryProps() {
  static const TPropList list{
      Prop::Float("MaxCharge", &TBattery::MaxCharge, &TBattery::MaxCharge, 2376000.0L).Measures(quNumber),
      Prop::Float("MaxChargingCurrent", &TBattery::MaxChargingCurrent, &TBattery::MaxChargingCurrent, 5.0L)
          .Measures(quNumber),
      Prop::Float("MaxCurrent", &TBattery::MaxCurrent, &TBattery::SetMaxCurrent, 40.0L).Measures(quNumber),
      Prop::Float("MaxVoltage", &TBattery::MaxVoltage, &TBattery::MaxVoltage, 14.0L).Measures(quNumber),
      Prop::Float("NomVoltage", &TBattery::NomVoltage, &TBattery::SetNomVoltage, 12.0L).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBattery, TBoatFrame, &BatteryProps)

static const TPropList* ElectricLightProps() {
  static const TPropList list{
      Prop::Float("P_Light", &TElectricLight::P_Light, &TElectricLight::P_Light).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TElectricLight, TEmissiveLight, &ElectricLightProps)

// ---------------------------------------------------------------- circuit

void TElectricCircuit::Simulate(const TSimInfo& SimInfo) {
  // Without an engine, current and voltage keep their last values.
  if (EngineCount() == 0) return;
  const TFuelEngine& engine = *FEngines->Get<TFuelEngine>(0);
  const double ugen = engine.GeneratorVoltage(), rgen = engine.InternalResistance();
  // With 12 V nominal, a 60 W load becomes 144 / 60.1 ≈ 2.4 Ω, and no load 1440 Ω.
  const double nominal = engine.NomVoltage();
  // All consumers as one resistance; 0.1 W keeps it finite with all off.
  const double rload = nominal * nominal / (std::max(double(FLoad), 0.0) + 0.1);
  TBattery* battery = FBattery;
  if (battery) {
    const double path = rgen + battery->InternalResistance();
    // Negative when the battery stands above the generator; SetChargeCurrent then limits the
    // current to 0, so no current flows back.
    const double drive = ugen - battery->EMF();
    // A path without resistance takes the largest charging current.
    battery->SetChargeCurrent(path > 1e-9 ? static_cast<float>(drive / path)
                                          : drive > 0 ? battery->MaxChargingCurrent : 0.0f);
  }
  if (ugen > 0) {
    FCurrent = static_cast<float>(ugen / (rload + rgen + LineResistance));
    const double total = FCurrent + (battery ? battery->ChargeCurrent() : 0.0f);
    FVoltage = static_cast<float>(ugen - (rgen + LineResistance) * total);
    if (battery && battery->ChargeVoltage() < battery->MaxVoltage)
      battery->ChargeFor(SimInfo.DT, battery->ChargeCurrent());
  } else if (battery) {
    FCurrent = static_cast<float>(battery->EMF() / (rload + battery->InternalResistance() + LineResistance));
    // Example: EMF 13.31 V, 0.3 Ω inside, no line resistance and a 60 W load give about 4.94 A and
    // 11.83 V.
    FVoltage = static_cast<float>(battery->EMF() - (battery->InternalResistance() + LineResistance) * FCurrent);
    battery->DischargeFor(SimInfo.DT, FCurrent);
  } else {
    FCurrent = FVoltage = 0;
  }
}

// ---------------------------------------------------------------- battery

TBattery::TBattery(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foStreamPosition | foStreamMass);
  UpdateInternalResistance();
}

TBattery::~TBattery() { DestroyTree(); }

void TBattery::SetMaxCurrent(float Value) {
  FMaxCurrent = Value;
  UpdateInternalResistance();
}

void TBattery::SetNomVoltage(float Value) {
  FNomVoltage = Value;
  UpdateInternalResistance();
}

void TBattery::UpdateInternalResistance() noexcept {
  // The defaults give 12 / 40 = 0.3 Ω; a maximum current of 0 gives no resistance instead of a
  // division by zero.
  FInternalResistance = FMaxCurrent != 0 ? FNomVoltage / FMaxCurrent : 0;
}

void TBattery::SetCharge(float Value) {
  // A NaN or infinite value empties the battery. The inner max keeps the upper bound from dropping
  // below the lower one, which std::clamp does not allow.
  FCharge = std::clamp(std::isfinite(Value) ? Value : 0.0f, 0.0f, std::max(MaxCharge, 0.0f));
  UpdateVoltages();
}

void TBattery::SetChargeCurrent(float Value) {
  if (std::isnan(Value)) Value = 0;
  FChargeCurrent = std::max(std::min(Value, MaxChargingCurrent), 0.0f);
}

void TBattery::ChargeFor(float DT, float Current) {
  // Energy is volts times amperes times seconds. An empty battery has an EMF of 0 and would never
  // gain charge, so at least 1 V is counted.
  SetCharge(static_cast<float>(FCharge + double(DT) * Current * std::max(double(FEMF), 1.0)));
}

void TBattery::DischargeFor(float DT, float Current) {
  SetCharge(static_cast<float>(FCharge - double(DT) * Current * FEMF));
}

void TBattery::UpdateVoltages() noexcept {
  // At 80 % charge: 14 · sin(0.4π) ≈ 13.31 V.
  FEMF = MaxCharge > 0 ? static_cast<float>(MaxVoltage * std::sin(std::numbers::pi / 2 * FCharge / MaxCharge)) : 0;
  FChargeVoltage = FEMF + FChargeCurrent * FInternalResistance;
}

void TBattery::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  // SetCharge also refreshes the voltages, so the EMF is valid before the first circuit step.
  SetCharge(0.8f * MaxCharge);
}

void TBattery::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  UpdateVoltages();
}

// ---------------------------------------------------------------- light

TElectricLight::~TElectricLight() {
  // Takes the light's load off the circuit, which must therefore still exist here.
  SetCircuit(nullptr);
  DestroyTree();
}

void TElectricLight::SetCircuit(TElectricCircuit* Value) {
  if (Value == FCircuit) return;
  // Subtracts the present P_Light, so it has to equal the amount added earlier.
  if (FCircuit && LightOn()) FCircuit->AddLoad(-P_Light);
  FCircuit = Value;
  if (FCircuit && LightOn()) FCircuit->AddLoad(P_Light);
}

void TElectricLight::SetLightOn(bool Value) {
  // Compared before the base class stores the new state; repeating the same state leaves the load
  // alone.
  if (Value != LightOn() && FCircuit) FCircuit->AddLoad(Value ? P_Light : -P_Light);
  TEmissiveLight::SetLightOn(Value);
}

void TElectricLight::Simulate(const TSimInfo& SimInfo) {
  TEmissiveLight::Simulate(SimInfo);
  if (!FCircuit) return;
  const float v = FCircuit->Voltage(), nominal = FCircuit->NominalVoltage;
  // At 11.83 V of 12 V the intensity is about 0.99; higher voltages do not brighten the light
  // beyond 1.
  SetIntensity(v < nominal && nominal > 0 ? v / nominal : 1.0f);
}
