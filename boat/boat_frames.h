// TBoatFrames: the part container directly below a boat root.
//
// Every part of a boat is streamed as a child or deeper descendant of the
// container. The container sorts the parts inserted into it into typed
// slots and lists, owns the electric circuit, the crew definition and the
// input controllers through which the user steers, and each force pass
// computes the wind at the masthead (true, apparent and smoothed relative
// wind). Its collision stiffness is 100 times the mass of all its parts.
//
// A boat with a steering wheel has its steering controller reversed: a
// wheel turns the way the boat goes, a tiller the other way.
//
// Units: m, s, kg, rad, m/s. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boat/boat_frame.h"
#include "boat/crew.h"
#include "boat/electrics.h"
#include "platform/core/typinfo.h"

class TAeroFoil;
class TAntenna;
class TD3DFlag;
class TRadar;
class TWheel;
class TBollard;
class TWaterBallast;
class TBoom;
class TBowScrew;
class TForeSheetP;
class TForeSheetS;
class TGenakerBoom;
class TGenakerPole;
class TGenSheetP;
class TGenSheetS;
class THeadstay;
class TMainsheet;
class TMast;
class TRope;
class TSheet;
class TSpinSheetP;
class TSpinSheetS;
class TDIController;
class TDIControllerAbs;
class TDIControllerRel;
class TFuelEngine;
class THull;
class TLever;
class TPropulsionUnit;
class TJetUnit;
class TKeel;
class TRotatingBoard;
class TRudder;
class TRudderFoil;
class TTank;

// Which of the seven engine dashboards the instrument panel shows.
enum TEngineInstrument : uint8_t { eiInstr1, eiInstr2, eiInstr3, eiInstr4, eiInstr5, eiInstr6, eiInstr7 };
KV_DECLARE_ENUM_INFO(TEngineInstrument)

class TBoatFrames : public TBoatFrame {
  KV_CLASS(TBoatFrames, TBoatFrame)
 public:
  explicit TBoatFrames(TComponent* AOwner);
  ~TBoatFrames() override;

  // ---- overrides
  void Assign(TPersistent* Source) override;
  void Loaded() override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void DescendantInserted(TDXComponent* Component) override;
  void DescendantRemoved(TDXComponent* Component) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void CalcForces(const TSimInfo& SimInfo) override;
  float GetStiffness() override;
  // A buoy of the scenery (a mark of the chart, not one the user, the
  // situation or the session placed) that the hull touches sounds its
  // knock; the contact force itself comes from the collision pass.
  void Collided(TD3DFrame* Other) override;
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // ---- parts (unchecked indices; counts 0 without a list)
  int32_t GetHullCount() const noexcept { return FHulls ? FHulls->Count() : 0; }
  THull* GetHull(int32_t Index) const noexcept { return FHulls->Get<THull>(Index); }
  int32_t GetKeelCount() const noexcept { return FKeels ? FKeels->Count() : 0; }
  TKeel* GetKeel(int32_t Index) const noexcept { return FKeels->Get<TKeel>(Index); }
  // The Index-th (from 0) keel whose class is exactly a rotating or a
  // translating board, or null.
  TKeel* GetBoard(int32_t Index) const noexcept;
  // The same over rotating boards that can slide (XMin below XMax).
  TRotatingBoard* GetRotatingBoard(int32_t Index) const noexcept;
  int32_t GetRudderCount() const noexcept { return FRudders ? FRudders->Count() : 0; }
  TRudder* GetRudder(int32_t Index) const noexcept { return FRudders->Get<TRudder>(Index); }
  // The blade of the Index-th (from 0) rudder whose blade can lift (RyMin
  // below RyMax), or null.
  TRudderFoil* GetRudderFoil(int32_t Index) const noexcept;
  int32_t GetWheelCount() const noexcept { return FWheels ? FWheels->Count() : 0; }
  TWheel* GetWheel(int32_t Index) const noexcept { return FWheels->Get<TWheel>(Index); }
  TRadar* Radar() const noexcept { return FRadar; }
  // The antennas directly below the container.
  int32_t GetAntennaCount() const noexcept { return FAntennas ? FAntennas->Count() : 0; }
  TAntenna* GetAntenna(int32_t Index) const noexcept { return FAntennas->Get<TAntenna>(Index); }
  // Every flag anywhere below the container.
  int32_t GetFlagCount() const noexcept { return FFlags ? FFlags->Count() : 0; }
  TD3DFlag* GetFlag(int32_t Index) const noexcept { return FFlags->Get<TD3DFlag>(Index); }
  int32_t GetPropulsionUnitCount() const noexcept { return FPropulsionUnits ? FPropulsionUnits->Count() : 0; }
  TPropulsionUnit* GetPropulsionUnit(int32_t Index) const noexcept {
    return FPropulsionUnits->Get<TPropulsionUnit>(Index);
  }
  // Unit Index when it is a jet unit, or null.
  TJetUnit* GetJetUnit(int32_t Index) const noexcept;
  // The engine of unit Index, or null (also for an index out of range).
  TFuelEngine* GetEngine(int32_t Index) const noexcept;
  int32_t GetLeverCount() const noexcept { return FLevers ? FLevers->Count() : 0; }
  TLever* GetLever(int32_t Index) const noexcept { return FLevers->Get<TLever>(Index); }
  // The mooring bollards directly below the container, in boat-file order;
  // the situation key "Bollard" i names the i-th.
  int32_t GetBollardCount() const noexcept { return FBollards ? FBollards->Count() : 0; }
  TBollard* GetBollard(int32_t Index) const noexcept { return FBollards->Get<TBollard>(Index); }
  TTank* Tank() const noexcept { return FTank; }
  // Also the circuit's battery.
  TBattery* Battery() const noexcept { return FBattery; }
  TBowScrew* BowThruster() const noexcept { return FBowThruster; }
  bool HasMast() const noexcept { return FMast != nullptr; }
  // ---- the rig
  TMast* Mast() const noexcept { return FMast; }
  // A boom directly below the container (the jib's, often virtual).
  TBoom* JibBoom() const noexcept { return FJibBoom; }
  TGenakerBoom* GenakerBoom() const noexcept { return FGenakerBoom; }
  TGenakerPole* GenakerPole() const noexcept { return FGenakerPole; }
  THeadstay* Headstay() const noexcept { return FHeadstay; }
  TMainsheet* Mainsheet() const noexcept { return FMainsheet; }
  TForeSheetP* ForeSheetP() const noexcept { return FForeSheetP; }
  TForeSheetS* ForeSheetS() const noexcept { return FForeSheetS; }
  TGenSheetP* GenSheetP() const noexcept { return FGenSheetP; }
  TGenSheetS* GenSheetS() const noexcept { return FGenSheetS; }
  TSpinSheetP* SpinSheetP() const noexcept { return FSpinSheetP; }
  TSpinSheetS* SpinSheetS() const noexcept { return FSpinSheetS; }
  int32_t GetSheetCount() const noexcept { return FSheets ? FSheets->Count() : 0; }
  TSheet* GetSheet(int32_t Index) const noexcept { return FSheets->Get<TSheet>(Index); }
  // Ropes that are not sheets.
  int32_t GetRopeCount() const noexcept { return FRopes ? FRopes->Count() : 0; }
  TRope* GetRope(int32_t Index) const noexcept { return FRopes->Get<TRope>(Index); }
  // The sails of the mast's boom, the jib boom, the genaker boom and the
  // spinnaker pole, or null.
  TAeroFoil* MainSail() const noexcept;
  TAeroFoil* JibSail() const noexcept;
  TAeroFoil* GenakerSail() const noexcept;
  TAeroFoil* SpinnakerSail() const noexcept;
  // The wind the other boats' sails induce here, world x and y, m/s.
  TCoord2D InducedWind() const noexcept { return FInducedWind; }
  TCrew* Crew() const noexcept { return FCrew; }
  // A crew without members counts as none.
  bool HasCrew() const noexcept { return FCrew && FCrew->GetMemberCount() > 0; }
  TWaterBallast* WaterBallast() const noexcept { return FWaterBallast; }

  // Frees the crew and builds a new one: for the first Count definition
  // items (at most 12, and no more than Settings holds) whose setting is
  // active and whose model file is in the boat's 3D-object folder, a
  // member with that setting. A model that fails to load frees the new
  // crew and passes its error on.
  void CreateCrew(int32_t Count, const std::vector<TCrewMemberSetting>& Settings);

  // Rebuilds the keel, rudder and wheel lists from the hulls and sets the
  // steering range from the rudders.
  void CollectHullParts();
  // The steering input, rad: to every propulsion unit, rudder and wheel.
  void SetSteering(float Value);
  // Called when the boat is put back to its start position.
  void ResetParts();
  // The tilt-up flag of the first (second) propulsion unit when it is a
  // screw unit.
  void SetScrewDir1(bool Value);
  void SetScrewDir2(bool Value);
  // Gives the engine of unit 0 the state bit 0x4000 and every further
  // engine 0x8000.
  void AssignEngineFlags();

  // ---- published
  TEngineInstrument EngineIntrument() const noexcept { return FEngineIntrument; }
  void SetEngineIntrument(TEngineInstrument V) noexcept { FEngineIntrument = V; }
  float CircuitResistance() const noexcept { return FCircuit->LineResistance; }
  void SetCircuitResistance(float V) noexcept { FCircuit->LineResistance = V; }
  TCrewCollection* CrewDef() const noexcept { return FCrewDef.get(); }
  // The heel her crew sails her at, rad: 0 for a boat sailed flat, a
  // keelboat's working heel for her.
  float WorkingHeel() const noexcept { return FWorkingHeel; }
  void SetWorkingHeel(float V) noexcept { FWorkingHeel = std::isfinite(V) ? V : 0; }
  float SensRudderFFB() const noexcept { return FSensRudderFFB; }
  void SetSensRudderFFB(float V) noexcept { FSensRudderFFB = V; }

  // ---- state
  TElectricCircuit& Circuit() const noexcept { return *FCircuit; }
  TDIControllerAbs& SteeringController() const noexcept { return *FSteeringController; }
  TDIControllerAbs& IdleAbsController() const noexcept { return *FIdleAbsController; }
  // The fourteen controllers in creation order: trim, bucket difference,
  // buckets, jet lever difference, jet levers, jet lever 1 and 2, idle
  // raise, absolute idle raise, steering, throttle 1 and 2, throttle
  // difference, throttles.
  TDIController& Controller(int32_t Index) const noexcept { return *FControllers[Index]; }
  float TotalCirculation() const noexcept { return FTotalCirculation; }
  const TCoord3DDbl& MastheadPos() const noexcept { return FMastheadPos; }
  const TCoord3D& ApparentWind() const noexcept { return FApparentWind; }
  const TCoord3D& MastheadWind() const noexcept { return FMastheadWind; }
  const TCoord3D& RelativeWind() const noexcept { return FRelativeWind; }
  float RelativeWindAngle() const noexcept { return FRelativeWindAngle; }

 private:
  TCoord3DDbl MastheadPoint(bool OwnBoxOnly);
  TDIControllerRel* AddRelative(float Scale, bool Reverse, bool Active);
  TDIControllerAbs* AddAbsolute(float Scale, float Min, float Max);
  void SteeringChanged(TObject* Sender, float Value);
  void IgnoreChange(TObject* Sender, float Value);
  void TrimChanged(TObject* Sender, float Value);
  void IdleChanged(TObject* Sender, float Value);
  void IdleAbsChanged(TObject* Sender, float Value);
  void Throttle1Changed(TObject* Sender, float Value);
  void Throttle2Changed(TObject* Sender, float Value);
  void ThrottleDiffChanged(TObject* Sender, float Value);
  void ThrottleChanged(TObject* Sender, float Value);
  void BucketDiffChanged(TObject* Sender, float Value);
  void BucketChanged(TObject* Sender, float Value);
  void JetLeverDiffChanged(TObject* Sender, float Value);
  void JetLeverChanged(TObject* Sender, float Value);
  void JetLever1Changed(TObject* Sender, float Value);
  void JetLever2Changed(TObject* Sender, float Value);
  // Sorts a part into its slot or list; other kinds are only inserted.
  void SortPart(TDXComponent* Child);
  // The crew's share of a received state: the crew is rebuilt (or freed)
  // for the member count in the flags, then reads its bytes.
  void ReadCrewState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info);
  void UnsortPart(TDXComponent* Child);

  TFastList* FKeels = nullptr;
  TMast* FMast = nullptr;
  TBoom* FJibBoom = nullptr;
  TGenakerBoom* FGenakerBoom = nullptr;
  TGenakerPole* FGenakerPole = nullptr;
  THeadstay* FHeadstay = nullptr;
  TMainsheet* FMainsheet = nullptr;
  TForeSheetP* FForeSheetP = nullptr;
  TForeSheetS* FForeSheetS = nullptr;
  TGenSheetP* FGenSheetP = nullptr;
  TGenSheetS* FGenSheetS = nullptr;
  TSpinSheetP* FSpinSheetP = nullptr;
  TSpinSheetS* FSpinSheetS = nullptr;
  TFastList* FSheets = nullptr;
  TFastList* FRopes = nullptr;
  TCoord2D FInducedWind{0, 0};
  std::unique_ptr<TCrewCollection> FCrewDef;
  // The fourteen input controllers, owned, in creation order.
  std::unique_ptr<TDIController> FControllers[14];
  TDIControllerAbs* FSteeringController = nullptr;
  TDIControllerAbs* FIdleAbsController = nullptr;
  std::unique_ptr<TElectricCircuit> FCircuit;
  TBattery* FBattery = nullptr;
  TEngineInstrument FEngineIntrument = eiInstr1;
  float FTotalCirculation = 0;
  TFastList* FHulls = nullptr;
  TFastList* FRudders = nullptr;
  float FSensRudderFFB = 0;
  float FWorkingHeel = 0;
  TFastList* FWheels = nullptr;
  TFastList* FAntennas = nullptr;
  TFastList* FFlags = nullptr;
  TRadar* FRadar = nullptr;
  TFastList* FPropulsionUnits = nullptr;
  TFastList* FLevers = nullptr;
  TFastList* FBollards = nullptr;
  TTank* FTank = nullptr;
  TBowScrew* FBowThruster = nullptr;
  TCrew* FCrew = nullptr;
  // The member count a received state last rebuilt the crew for; a state
  // whose members cannot be built does not rebuild it again and again.
  int32_t FRemoteCrewCount = -1;
  // A received crew count that differs from the built one, and the
  // sender's time it was first seen at, s.
  int32_t FPendingCrewCount = -1;
  double FPendingCrewSince = 0;
  TWaterBallast* FWaterBallast = nullptr;
  bool FScrewDir1 = false, FScrewDir2 = false;
  TCoord3DDbl FPrevMastheadPos{};
  TCoord3DDbl FMastheadPos{};
  TCoord3D FApparentWind{};
  TCoord3D FMastheadWind{};
  TCoord3D FRelativeWind{};
  float FRelativeWindAngle = 0;
};
