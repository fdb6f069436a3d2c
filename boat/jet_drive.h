// The water-jet drive's parts: the jet unit (a propulsion unit whose
// engine drives a jet pump), the steerable nozzle the jet leaves aft from,
// and the reversing bucket with its intake plane and two outlets.
//
// Each frame the bucket's intake plane divides the jet's round section:
// what passes below it leaves through the nozzle and pushes ahead, what
// the bucket catches leaves through the outlets, forward and sideways, and
// pushes astern (the areas and laws are in jet_laws.h). One jet lever
// moves the bucket and the engine's throttle together: within ±0.3 only
// the bucket moves, beyond it the throttle rises to full at ±1.
//
// A unit without its nozzle, bucket or intake skips what needs them; a
// bucket of no travel (RyMin = RyMax) shows its levers at the middle.
//
// Units: m, m², m/s, rad, N. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "boat/axles.h"
#include "boat/propulsion_units.h"

class TJetBucket;
class TJetBucketIntake;
class TJetBucketOutletPort;
class TJetBucketOutletStarBoard;
class TJetNozzle;
class TJetStream;
class TJetUnit;
class TLever;

// The pump on the jet unit's engine axle: its load grows with the square
// of the shaft speed and takes the engine's largest torque at its largest
// speed; out of the water it turns free. It always turns one way.
class TJetPump : public TAxle {
  KV_CLASS(TJetPump, TAxle)
 public:
  explicit TJetPump(TComponent* AOwner);

  void SetDir(int32_t Value) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void CalcForces(const TSimInfo& SimInfo) override;

  // World position of the origin, this and the previous step.
  TCoord3DDbl WorldPos{}, PrevWorldPos{};
};

// The steerable nozzle (Rz, limited to [RzMin, RzMax]); the jet leaves
// along its −x and pushes along +x.
class TJetNozzle : public TBoatFrame {
  KV_CLASS(TJetNozzle, TBoatFrame)
 public:
  explicit TJetNozzle(TComponent* AOwner);

  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void CalcForces(const TSimInfo& SimInfo) override;

  // m, published.
  float Diameter = 0;
  // m/s at the engine's largest speed, published.
  float JetSpeedMax = 0;
  // m², the part of the jet that leaves here; written by the unit.
  float FlowArea = 0;
  // m/s, each force pass.
  float JetSpeed = 0;
  // N along +x, the last force pass.
  float Thrust = 0;
  TCoord3DDbl WorldPos{}, PrevWorldPos{};
  TJetStream* Stream() const noexcept { return FStream; }

 private:
  TJetStream* FStream = nullptr;
};

// A bucket outlet: throws the water it catches out along its +x, pushing
// along −x.
class TJetBucketOutlet : public TBoatFrame {
  KV_CLASS(TJetBucketOutlet, TBoatFrame)
 public:
  explicit TJetBucketOutlet(TComponent* AOwner);

  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void CalcForces(const TSimInfo& SimInfo) override;

  float FlowArea = 0;
  // N along −x, the last force pass.
  float Thrust = 0;
  TCoord3DDbl WorldPos{}, PrevWorldPos{};
  TJetStream* Stream() const noexcept { return FStream; }

 private:
  // The unit's nozzle (the outlet's parent is the bucket, whose parent is
  // the unit), or null.
  TJetNozzle* UnitNozzle() const;
  TJetStream* FStream = nullptr;
};

class TJetBucketOutletPort : public TJetBucketOutlet {
  KV_CLASS(TJetBucketOutletPort, TJetBucketOutlet)
 public:
  using TJetBucketOutlet::TJetBucketOutlet;
};

class TJetBucketOutletStarBoard : public TJetBucketOutlet {
  KV_CLASS(TJetBucketOutletStarBoard, TJetBucketOutlet)
 public:
  using TJetBucketOutlet::TJetBucketOutlet;
};

// The plane x = 0 of its frame that splits the jet.
class TJetBucketIntake : public TBoatFrame {
  KV_CLASS(TJetBucketIntake, TBoatFrame)
 public:
  explicit TJetBucketIntake(TComponent* AOwner);
};

// The reversing bucket: Ry in [RyMin, RyMax] lowers it into the jet.
class TJetBucket : public TBoatFrame {
  KV_CLASS(TJetBucket, TBoatFrame)
 public:
  explicit TJetBucket(TComponent* AOwner);
  // Its levers lose their link.
  ~TJetBucket() override;

  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  // The rotation, then every linked lever shows its place in the travel
  // (−1 at RyMin, +1 at RyMax).
  void SetRy(double Value) override;

  TJetBucketIntake* Intake() const noexcept { return FIntake; }
  TJetBucketOutletPort* PortOutlet() const noexcept { return FPortOutlet; }
  TJetBucketOutletStarBoard* StarboardOutlet() const noexcept { return FStarboardOutlet; }
  // Not owned; TLever keeps them.
  void AddLever(TLever* Lever);
  void RemoveLever(TLever* Lever);
  int32_t GetLeverCount() const noexcept { return static_cast<int32_t>(FLevers.size()); }

 private:
  TJetBucketIntake* FIntake = nullptr;
  TJetBucketOutletPort* FPortOutlet = nullptr;
  TJetBucketOutletStarBoard* FStarboardOutlet = nullptr;
  std::vector<TLever*> FLevers;
};

class TJetUnit : public TPropulsionUnit {
  KV_CLASS(TJetUnit, TPropulsionUnit)
 public:
  explicit TJetUnit(TComponent* AOwner);
  // Its levers lose their link.
  ~TJetUnit() override;

  // The component step, then the jet's partition among nozzle and outlets.
  void Simulate(const TSimInfo& SimInfo) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  TJetBucket* Bucket() const noexcept { return FBucket; }
  TJetNozzle* Nozzle() const noexcept { return FNozzle; }
  double Lever() const noexcept { return FLever; }
  // The lever law, −1 .. 1: bucket and throttle together.
  void SetLever(double Value);
  int32_t StreamDetail() const noexcept { return FStreamDetail; }
  // The particle count of the nozzle's and both outlets' jet streams.
  void SetStreamDetail(int32_t Count);
  void AddLever(TLever* Lever);
  void RemoveLever(TLever* Lever);
  int32_t GetLeverCount() const noexcept { return static_cast<int32_t>(FLevers.size()); }
  // The jet's partition now (also run by Simulate).
  void PartitionJet();

 private:
  TJetBucket* FBucket = nullptr;
  double FLever = 0;
  TJetNozzle* FNozzle = nullptr;
  int32_t FStreamDetail = 0;
  std::vector<TLever*> FLevers;
};
