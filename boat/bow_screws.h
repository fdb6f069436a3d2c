// TBowScrew: a bow thruster, a lateral force along the frame's y axis that
// fades out with the boat's speed through the water, with its electric
// load on the boat's circuit.
//
// The load is counted once when the thruster switches on and taken off
// when it switches off, however often the command changes in between.
//
// Its sound is the boat's "Wind.wav" played at Frequency; a missing file
// means no sound. Over the network it travels as one flag bit.
//
// Units: m/s, N, A. Main thread only.
#pragma once

#include <memory>

#include "boat/boat_frame.h"

class IBoatSound;
class TElectricCircuit;

class TBowScrew : public TBoatFrame {
  KV_CLASS(TBowScrew, TBoatFrame)
 public:
  explicit TBowScrew(TComponent* AOwner);
  ~TBowScrew() override;

  // ---- overrides
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void CalcForces(const TSimInfo& SimInfo) override;
  void SetDirectSound(TDirectSound* Value) override;
  // Bit 16 of the flags while the thruster runs; no bytes.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // ---- published
  float SpeedThreshold = 1.0f;
  float SquirtSpeed = 2.0f;
  float Frequency = 4000;
  float Power = 200;

  // The boat's circuit; set by the part container.
  TElectricCircuit* Circuit = nullptr;
  // The load the thruster puts on the circuit while it runs, A.
  static constexpr float kLoad = 400;
  static constexpr uint32_t kNetFlag = 0x10000;

  float Command() const noexcept { return FCommand; }
  bool On() const noexcept { return FOn; }
  void SetPower(float Value);
  // The force along y at speed V through the water (length in x and y).
  double LateralForce(double V) const;
  IBoatSound* ThrusterSound() const noexcept { return FSound.get(); }

 private:
  float FCommand = 0;
  bool FOn = false;
  TCoord3DDbl FPrevPositionWorld{}, FPositionWorld{};
  std::unique_ptr<IBoatSound> FSound;
};
