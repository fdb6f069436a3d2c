// TFuelEngine: the combustion engine of a propulsion unit.
//
// Every frame it integrates the shaft speed from its torque curve, the
// starter and the load torque of the axle it drives; it handles ignition,
// starter, throttle, gear direction and clutch, burns fuel from its tank and
// models oil pressure, cooling water, coolant temperature and the generator
// voltage.
//
// Divisions by values a boat file may leave at zero (MaxRPM, InertiaEngine,
// Efficiency, 1 − CanClutch, 1 − MinThrottle, MaxPower, TimeConstIncrease,
// R_kw, GearRatio, SlipMotor·TargetRPM) give 0 in place of a non-number.
// Power is kept in W and MaxPower in kW: the coolant and pump-load terms
// scale MaxPower by 1000, and the coolant's step factor is at most 1 so a
// long step never overshoots.
//
// The starter puts 500 A on the boat's circuit while it is engaged. The
// engine and cooling-water sounds come from the boat's sound folder
// ("Engine.wav", "Coolwater.wav"); a missing file means no sound.
//
// Units: rpm for RPM, rad/s for shaft speeds, N·m, W, Pa, °C, V.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boat/boat_frame.h"

class IBoatSound;
class TAxle;
class TWaterSquirt;
class TDIControllerRel;
class TElectricCircuit;
class THydroFoil;
class TLever;
class TTank;

// Engine state bits.
inline constexpr uint16_t esStartRequested = 1;
inline constexpr uint16_t esStarter = 0x40;
inline constexpr uint16_t esContact = 0x80;
inline constexpr uint16_t esRunning = 0x100;

class TFuelEngine : public TBoatFrame {
  KV_CLASS(TFuelEngine, TBoatFrame)
 public:
  explicit TFuelEngine(TComponent* AOwner);
  // Unlinks every lever and releases an engaged starter's load.
  ~TFuelEngine() override;

  // The starter's load on the circuit, A.
  static constexpr float kStarterLoad = 500;
  // The governor's high idle above MaxRPM, a fraction of it.
  static constexpr double kGovernorDroop = 0.05;

  // ---- overrides
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void SetDirectSound(TDirectSound* Value) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // While running: the engine sound's frequency (16-bit float); then the
  // frame's Ry as a packed angle; then the axle's state.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // ---- published
  float GearRatio = 0.6f;
  float MaxPower = 10;
  float MaxRPM = 2000;
  float MinRPM = 200;
  float InertiaEngine = 2.0f;
  float MinThrottle = 0;
  float CanClutch = 0;
  float SlipMotor = 0.2f;
  float Efficiency = 0.6f;
  TTank* FuelTank() const noexcept { return FFuelTank; }
  void SetFuelTank(TTank* Value);
  float FuelUse = 0.25f;
  float MaxOilPress = 750000, TimeConstOilPress = 3.0f;
  float MaxWaterPress = 25000;
  float R_kw = 500000;
  float OmegaMax_kw = 0;
  float MaxTempCooling = 90, TimeConstIncrease = 100;
  float NomVoltage() const noexcept { return FNomVoltage; }
  float MaxCurrent() const noexcept { return FMaxCurrent; }
  void SetNomVoltage(float Value);
  void SetMaxCurrent(float Value);
  float MinGeneratorVoltage = 12, MaxGeneratorVoltage = 14;
  float RPMMinGeneratorVoltage = 31.415926f, RPMMaxGeneratorVoltage = 83.775803f;
  int32_t Cilinders = 2;
  // The air temperature, K, that the coolant cools towards; set from the
  // environment.
  float AirTemperature = 293.16f;

  // ---- controls
  void StartEngine(float AThrottle);
  void SetContact(bool On);
  void SetStarter(bool On);
  void SetThrottle(float Value);
  void SetClutch(bool Value);
  void SetIdleIncrease(float Value);
  void SetPumpLoad(bool Value);
  // The levers that show the throttle; not owned.
  void AddLever(TLever* Lever);
  void RemoveLever(TLever* Lever);
  int32_t LeverCount() const noexcept { return static_cast<int32_t>(FLevers.size()); }
  // The ground query of every hydrofoil child, last to first.
  void RefreshGroundQuery();
  // Throttle input: its change adds to the throttle (scale 4, reversed).
  TDIControllerRel& ThrottleController() const noexcept { return *FThrottleController; }
  // The boat's circuit; set by the propulsion unit or the part container.
  TElectricCircuit* Circuit = nullptr;
  // This engine's bit in the boat state's flags (0x4000 for the first
  // propulsion unit, 0x8000 for the others); set by the part container.
  uint32_t NetFlag = 0x4000;

  // ---- state
  TAxle* Axle() const noexcept { return FAxle; }
  // The cooling water's squirt (one child at most), or null.
  TWaterSquirt* WaterSquirt() const noexcept { return FWaterSquirt; }
  uint16_t State() const noexcept { return FState; }
  bool Running() const noexcept { return (FState & esRunning) != 0; }
  float Throttle() const noexcept { return FThrottle; }
  float GearDirection() const noexcept { return FGearDirection; }
  float RPM() const noexcept { return FRPM; }
  float EngineTorque() const noexcept { return FEngineTorque; }
  float ShaftOmega() const noexcept { return FShaftOmega; }
  float TargetRPM() const noexcept { return FTargetRPM; }
  float MaxTorque() const noexcept { return FMaxTorque; }
  float StarterTorque() const noexcept { return FStarterTorque; }
  float FuelPower() const noexcept { return FFuelPower; }
  bool InNeutral() const noexcept { return FInNeutral; }
  bool Declutched() const noexcept { return FDeclutched; }
  float OilPressure() const noexcept { return FOilPressure; }
  float WaterPressure() const noexcept { return FWaterPressure; }
  float CoolingFlow() const noexcept { return FCoolingFlow; }
  float CoolingTemp() const noexcept { return FCoolingTemp; }
  float InternalResistance() const noexcept { return FInternalResistance; }
  float GeneratorVoltage() const noexcept { return FGeneratorVoltage; }
  float IdleIncrease() const noexcept { return FIdleIncrease; }
  // The largest idle raise.
  float MaxIdleIncrease() const noexcept { return FMaxIdleIncrease; }
  bool PumpLoad() const noexcept { return FPumpLoad; }
  // (1 + IdleIncrease)·MinRPM.
  float IdleRPM() const noexcept { return (1 + FIdleIncrease) * MinRPM; }
  // The torque curve at the current RPM, running or cranking, N·m.
  float CurveTorque() const;
  int32_t SoundFrequency() const noexcept { return FSoundFrequency; }
  IBoatSound* EngineSound() const noexcept { return FEngineSound.get(); }
  IBoatSound* CoolingSound() const noexcept { return FCoolingSound.get(); }
  int32_t FoilCount() const noexcept { return static_cast<int32_t>(FFoils.size()); }

 private:
  // The torque curve at RPM, N·m, and its slope in the slip band above the
  // target (N·m per rpm; 0 elsewhere).
  double CurveTorqueAt(double RPM) const;
  double CurveTorqueSlope(double RPM) const;
  // The width of the slip band, rpm: SlipMotor·TargetRPM, but ending at
  // the governor's high idle.
  double SlipBand() const;
  // The shaft speed (rad/s) DT seconds on from Omega: Accel rad/s² per
  // N·m; the load torque Load acts through Coupling and changes by
  // LoadSlope per rad/s; Turning while the engine runs or cranks.
  double StepShaft(double Omega, double DT, double Accel, double Coupling, double Load, double LoadSlope,
                   bool Turning) const;
  void UpdateTargetRPM();
  void UpdateClutch();
  void UpdateMaxTorque();
  bool ScrewAxle() const;
  void UpdateSounds();
  void ThrottleChanged(TObject* Sender, float Value);
  // The engine sound of a boat whose state arrives from the session.
  void SimulateRemoteSound(double DT);

  TAxle* FAxle = nullptr;
  TWaterSquirt* FWaterSquirt = nullptr;
  std::vector<TLever*> FLevers;
  uint16_t FState = 0;
  float FGearDirection = 1;
  float FRPM = 0, FEngineTorque = 0;
  float FShaftOmega = 0, FPrevShaftOmega = 0;
  float FTargetRPM = 0;
  float FThrottle = 0, FPrevThrottle = 0;
  bool FInNeutral = false, FDeclutched = false;
  float FMaxTorque = 0, FStarterTorque = 0;
  float FFuelPower = 0;
  float FOilPressure = 0, FWaterPressure = 0, FCoolingFlow = 0;
  float FCoolingTemp = 0;
  float FNomVoltage = 12, FMaxCurrent = 40;
  float FInternalResistance = 0.3f;
  float FGeneratorVoltage = 0;
  float FStartThrottle = 0;
  bool FPumpLoad = false;
  float FIdleIncrease = 0, FMaxIdleIncrease = 2.5f;
  TTank* FFuelTank = nullptr;
  // The hydrofoil children; kept as components so that one being
  // destroyed is still found by its address.
  std::vector<TDXComponent*> FFoils;
  std::unique_ptr<TDIControllerRel> FThrottleController;
  std::unique_ptr<IBoatSound> FEngineSound, FCoolingSound;
  int32_t FSoundFrequency = 7500;
  float FSoundFrequencyRate = 0;
  double FRemoteEndTime = 0;
  bool FSplashReady = true;
};
