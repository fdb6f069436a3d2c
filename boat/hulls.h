// THull: the boat part that floats and moves through water.
//
// A hull loads closed hydro meshes (hull and deck merged, a tub integrated
// apart, a lid over the tub), hands them to two water pressure engines and
// in each force pass turns their results into four wrenches on the hull:
// water pressure (buoyancy), pressure drag plus skin friction, ground
// contact and the air drag of the part above the water. It keeps the tub's
// filling and the wave-making resistance figure, and plays the spray sound.
// Only a hull in the local mode computes forces.
//
// Skin friction follows the ITTC 1957 line, Cf = 0.075 / (log10 Re − 2)²,
// with Re = 0.7·L·v·1011000, that is L·v/ν for ν ≈ 1.41e-6 m²/s; up to
// Re = 50000 the laminar 515/Re holds. The engine's friction drag along x is halved by
// design (it stands for the friction over the whole length).
//
// Units: m, s, kg, N, N·m, m², rad. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boat/boat_frame.h"
#include "boat/boat_services.h"
#include "environment/hydro_engine.h"

class TD3DVisual;
class TKeel;
class TRudder;
class TWheel;
class TBowWave;
class TSpray;

KV_EXCEPTION(EHullError, Exception)

// The most vertices hull and deck may have together: the hydro meshes'
// indices are 16 bits wide, and a larger mesh would wrap into wrong
// triangles.
inline constexpr int32_t kMaxHydroVertices = 65535;

class THull : public TBoatFrame {
  KV_CLASS(THull, TBoatFrame)
 public:
  explicit THull(TComponent* AOwner);
  ~THull() override;

  // ---- overrides
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;
  void PreSimulate() override;
  void SetDirectSound(TDirectSound* Value) override;
  void UpdateDerivedParams() override;
  void SimModeChanged() override;
  void CalcForces(const TSimInfo& SimInfo) override;
  // The visuals' box joined with the hydro mesh's, so that a hull whose
  // mesh was given directly still has its extent.
  void GetLocalBox(TBox3DDbl& Box) override;
  // The spray numbers, then the rudders' states last to first.
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  // A rudder child joins the rudder list before the insertion is told up
  // the tree, so the part container sees it.
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;

  // ---- published
  const std::string& HullHydroFileName() const noexcept { return FHullHydroFileName; }
  const std::string& DeckHydroFileName() const noexcept { return FDeckHydroFileName; }
  const std::string& TubHydroFileName() const noexcept { return FTubHydroFileName; }
  const std::string& TubLidFileName() const noexcept { return FTubLidFileName; }
  // Only the name part of a value is kept; the file is looked up in the
  // boat's 3D-object folder (resource kind 2) and may not leave it.
  void SetHullHydroFileName(const std::string& Value);
  void SetDeckHydroFileName(const std::string& Value);
  void SetTubHydroFileName(const std::string& Value);
  void SetTubLidFileName(const std::string& Value);
  // Lives in the engines: after a switch out of the local mode has freed
  // them, reading answers the last value and writing only stores it.
  float HydroDamping() const noexcept;
  void SetHydroDamping(float Value);
  // The cross-flow drag coefficient of the hull's sections (the hull
  // engine's CrossFlowCd): about 1 for round and vee sections, more for a
  // hard-chined deep vee with strakes. Lives in the engine as the damping
  // does.
  float CrossFlowDrag() const noexcept;
  void SetCrossFlowDrag(float Value);
  // Its lift slope per radian of drift (the engine's CrossFlowLift).
  float CrossFlowLift() const noexcept;
  void SetCrossFlowLift(float Value);
  float CShapePlane() const noexcept { return FCShapePlane; }
  void SetCShapePlane(float Value);
  // A hull that planes (the default) rides up on its bow wave past the
  // hump; a displacement hull (a ballasted keelboat) cannot, and its wave
  // resistance keeps rising steeply past hull speed.
  bool Planing = true;
  float SlopeYFactor = 0;
  float CwDeck = 1.0f, CwLong = 0.3f, CwStem = 0.2f;
  float SprayFactor = 1.0f;
  float WaterlineLen() const noexcept { return FWaterlineLen; }
  float WaterlineWidth() const noexcept { return FWaterlineWidth; }
  void SetWaterlineLen(float Value);
  void SetWaterlineWidth(float Value);
  TCoord3DDbl ACStatic{}, HCStatic{};

  // ---- meshes given directly (tests, generated hulls): the same checks
  // as a loaded file. Vertices are 12-byte positions in hull coordinates.
  void SetHullMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices);
  void SetTubMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices);

  // Clears the ground query and, in the local mode under an environment
  // root scene with a scenery, sets the scenery's terrain again.
  void RefreshGroundQuery();
  void Loaded() override;

  // Skin-friction coefficient at length L (m) and speed v (m/s).
  static double FrictionCoefficient(double L, double V);
  // The wave-making resistance curve at x = −(relative water x)/√L, for
  // displaced mass D (kg); 0 for D ≤ 0 or speed below 0.01 m/s. Past the
  // curve's upper limit a planing hull's resistance falls off with 1/x²,
  // a displacement hull's rises with x⁶.
  double WaveResistance(double X, double Speed, double D) const;
  // Going astern at Astern m/s, the drag of the transom leading (N, along
  // +x): the push of the water it heaps up before it, a wall of the
  // waterline's width standing to the flow's stagnation height v²/2g,
  // ρ·g·B·h²/2 = ρ·B·v⁴/(8g), and the pressure drag of its bluff face, the
  // hull's wetted section, at a flat plate's drag coefficient. A transom-
  // first hull cannot climb the wave she makes as a bow does: this is what
  // holds a boat backed at full power below her hull speed, with the green
  // water over the transom that seamanship manuals warn of. 0 ahead.
  double TransomDrag(double Astern) const;

  // ---- state
  TD3DVisual* HullVisual() const noexcept { return FHullVisual.get(); }
  // The lid masks the water inside the tub; its first appearance is black.
  TD3DVisual* TubLidVisual() const noexcept { return FTubLidVisual.get(); }
  THydroEngine* HullEngine() const noexcept { return FHullEngine.get(); }
  THydroEngine* TubEngine() const noexcept { return FTubEngine.get(); }
  // The spray thrown from the waterline, on the scene's wave field while
  // the simulation runs in the local mode; none otherwise.
  TSpray* SprayEmitter() const noexcept { return FSprayEmitter.get(); }
  // The wave the hull pushes up, on the scene's wave engine while the
  // simulation runs under an environment root scene; none otherwise.
  TBowWave* BowWave() const noexcept { return FBowWave.get(); }
  int32_t GetKeelCount() const noexcept { return FKeels ? FKeels->Count() : 0; }
  // Unchecked index.
  TKeel* GetKeel(int32_t Index) const noexcept { return FKeels->Get<TKeel>(Index); }
  int32_t GetRudderCount() const noexcept { return FRudders ? FRudders->Count() : 0; }
  // Unchecked index.
  TRudder* GetRudder(int32_t Index) const noexcept { return FRudders->Get<TRudder>(Index); }
  int32_t GetWheelCount() const noexcept { return FWheels ? FWheels->Count() : 0; }
  // Unchecked index.
  TWheel* GetWheel(int32_t Index) const noexcept { return FWheels->Get<TWheel>(Index); }
  // Corner i of the hydro mesh's box, hull coordinates; corner 0 is the
  // lowest (smallest x, y and z).
  const TCoord3DDbl& HullBoxCorner(int32_t Index) const noexcept { return FHullBoxCorners[Index & 7]; }
  float LengthOA() const noexcept { return FLengthOA; }
  float BeamOA() const noexcept { return FBeamOA; }
  float FrontalArea() const noexcept { return FFrontalArea; }
  float LateralArea() const noexcept { return FLateralArea; }
  float TopArea() const noexcept { return FTopArea; }
  float InvSqrtWaterlineLen() const noexcept { return FInvSqrtWaterlineLen; }
  float CurveUpperLimit() const noexcept { return FCurveUpperLimit; }
  float CurveLowerLimit() const noexcept { return FCurveLowerLimit; }
  float TubFill() const noexcept { return FTubFill; }
  float DisplacedMass() const noexcept { return FDisplacedMass; }
  float WaterlineFore() const noexcept { return FWaterlineFore; }
  float WaterlineAft() const noexcept { return FWaterlineAft; }
  float WaterSpeedX() const noexcept { return FWaterSpeedX; }
  float WaveMakingResistance() const noexcept { return FWaveMakingResistance; }
  const TCoord3D& WettedCentre() const noexcept { return FWettedCentre; }
  const TCoord3D& AirForcePoint() const noexcept { return FAirForcePoint; }
  const double* HydrostaticWrench() const noexcept { return FHydrostaticWrench; }
  const double* HydrodynamicWrench() const noexcept { return FHydrodynamicWrench; }
  const double* GroundWrench() const noexcept { return FGroundWrench; }
  int32_t SprayVolume() const noexcept { return FSprayVolume; }
  int32_t SprayFrequency() const noexcept { return FSprayFrequency; }
  // The spray sound's step for intensity V over DT (the spray emitter's
  // notification).
  void SprayIntensity(float V, float DT);
  // Fill rate of the tub (fraction per second) from the total force S and
  // the tub force T, hull coordinates.
  float TubFillRate(const TCoord3DDbl& S, const TCoord3DDbl& T) const;

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void HydroStep(const TSimInfo& SimInfo, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW, double Cf,
                 float& Kx, float& Ky, float& Kz);
  void GroundContact(const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW, double Rate);
  void RebuildHullMesh();
  void RebuildTubMesh();
  void LoadVisual(std::unique_ptr<TD3DVisual>& Visual, const std::string& Name, bool Shared = true);
  void SetMeshStats();
  void ConnectSurfaces();
  void ReadACStatic(TReader& Reader);
  void WriteACStatic(TWriter& Writer);
  void ReadHCStatic(TReader& Reader);
  void WriteHCStatic(TWriter& Writer);
  void CreateSprayEmitter();
  // The spray emitter's notification.
  void SprayEmitted(float DT, float Intensity) { SprayIntensity(Intensity, DT); }

  std::unique_ptr<THydroEngine> FHullEngine, FTubEngine;
  // The keel and rudder children, in insertion order; not owned; null
  // while none.
  TFastList* FKeels = nullptr;
  TFastList* FRudders = nullptr;
  TFastList* FWheels = nullptr;
  // Reads the hull engine's waterline: freed before it.
  std::unique_ptr<TSpray> FSprayEmitter;
  std::unique_ptr<TBowWave> FBowWave;
  std::unique_ptr<TD3DVisual> FHullVisual, FDeckVisual, FTubVisual, FTubLidVisual;
  std::string FHullHydroFileName, FDeckHydroFileName, FTubHydroFileName, FTubLidFileName;
  // Meshes given directly; used when no visual supplies one.
  std::vector<TCoord3D> FOwnHullVertices, FOwnTubVertices;
  std::vector<uint16_t> FOwnHullIndices, FOwnTubIndices;
  float FLengthOA = 0, FBeamOA = 0;
  TCoord3DDbl FHullBoxCorners[8]{};
  float FPrevTubFill = 0, FTubFill = 0;
  float FFrontalArea = 0, FLateralArea = 0, FTopArea = 0;
  float FWaterlineLen = 0, FWaterlineWidth = 0;
  float FInvSqrtWaterlineLen = 0;
  float FCurveUpperLimit = 0, FCurveLowerLimit = 0;
  float FCShapePlane = 0.26f;
  float FHydroDamping = 0.2f;
  float FCrossFlowDrag = 1.0f, FCrossFlowLift = 0.3f;
  TCoord3D FAirForcePoint{};
  TCoord3D FWettedCentre{};
  TCoord3DDbl FPrevAeroCentreWorld{}, FPrevHydroCentreWorld{}, FAeroCentreWorld{}, FHydroCentreWorld{};
  float FDisplacedMass = 0;
  double FHydrostaticWrench[6]{}, FHydrodynamicWrench[6]{}, FGroundWrench[6]{};
  float FWaterlineFore = 0, FWaterlineAft = 0;
  // Mean height of the waterline, hull coordinates, m.
  float FWaterlineZ = 0;
  float FWaterSpeedX = 0;
  float FWaveMakingResistance = 0;
  std::unique_ptr<IBoatSound> FSpraySound;
  int32_t FSprayVolume = -10000, FSprayFrequency = 100;
  float FSprayVolumeRate = 0, FSprayFrequencyRate = 0;
  double FSprayEndTime = 0;
  // Submerged frontal and lateral areas of the last step, m².
  float FWetFrontal = 0, FWetLateral = 0;
  // Wetted area of the tub in the last step, m².
  double FTubWetted = 0;
  double LastTubWetted() const noexcept { return FTubWetted; }
};
