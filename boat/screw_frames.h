// TScrewFrame: the propeller on its shaft. An axle whose speed the engine
// drives; its thrust and shaft torque come from the blade elements
// (screw_blades.h), and it keeps the inflow and swirl of its wash from one
// step to the next. With a rudder blade set, the wash pushes the blade
// sideways as the rudder turns. TScrew: the turning propeller visual.
//
// Units: m, s, N, N·m, rad/s. Main thread only.
#pragma once

#include "boat/axles.h"
#include "boat/screw_blades.h"

class TRudderFoil;

class TScrew : public TBoatFrame {
  KV_CLASS(TScrew, TBoatFrame)
 public:
  explicit TScrew(TComponent* AOwner);
};

class TScrewFrame : public TAxle {
  KV_CLASS(TScrewFrame, TAxle)
 public:
  explicit TScrewFrame(TComponent* AOwner);
  ~TScrewFrame() override;

  // ---- overrides
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void CalcForces(const TSimInfo& SimInfo) override;
  // The shaft speed as one 16-bit float.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // ---- published
  TScrewBlades Blades;
  float ZogReductieFactor = 0, ShearFactor = 0, Rendement = 0.7f;
  float AreaBlade() const noexcept { return Blades.AreaBlade; }
  void SetAreaBlade(float V) noexcept { Blades.AreaBlade = V; }
  float Beta() const noexcept { return Blades.Beta; }
  void SetBeta(float V) noexcept { Blades.Beta = V; }
  int32_t NrBlades() const noexcept { return Blades.NrBlades; }
  // At least one blade.
  void SetNrBlades(int32_t V) noexcept { Blades.NrBlades = V < 1 ? 1 : V; }
  float Diameter() const noexcept { return Blades.Diameter; }
  // Not negative.
  void SetDiameter(float V) noexcept { Blades.Diameter = V > 0 ? V : 0; }
  float PitchHoek() const noexcept { return Blades.PitchHoek; }
  void SetPitchHoek(float V) noexcept { Blades.PitchHoek = V; }
  float WheelEffect() const noexcept { return Blades.WheelEffect; }
  void SetWheelEffect(float V) noexcept { Blades.WheelEffect = V; }
  TRudderFoil* RudderFoil() const noexcept { return FRudderFoil; }
  void SetRudderFoil(TRudderFoil* Value);

  // One force step on the given flow (Ux, Depth and the environment; the
  // shaft speed, induced velocity and swirl are the frame's own): sets
  // OutOfWater and LoadTorque, moves the inflow and swirl towards their
  // momentum values with a 0.5 s time constant, and answers the load.
  TScrewLoad Step(TScrewFlow Flow, float DT);

  float Induction() const noexcept { return FInduction; }
  float InducedVelocity() const noexcept { return FInducedVelocity; }
  float Swirl() const noexcept { return FSwirl; }
  // The last force pass's load, frame coordinates.
  const TScrewLoad& LastLoad() const noexcept { return FLastLoad; }
  TScrew* Screw() const noexcept { return FScrew; }

 private:
  void PushRudder(double Thrust);

  float FPrevInduction = 0, FInduction = 0;
  float FPrevSwirl = 0, FSwirl = 0;
  TRudderFoil* FRudderFoil = nullptr;
  TScrew* FScrew = nullptr;
  float FPrevInducedVelocity = 0, FInducedVelocity = 0;
  TCoord3DDbl FPrevHubWorld{}, FHubWorld{};
  double FRemoteEndTime = 0;
  float FOmegaRate = 0;
  TScrewLoad FLastLoad;
};
