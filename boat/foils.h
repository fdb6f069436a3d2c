// TFoil: the base of every part that makes lift and drag from a flow
// (hydrofoils here, sails later); THydroFoil: a foil in the water, the
// base of keels, boards and rudder blades.
//
// A foil's chord runs along its x axis with the leading edge towards +x;
// its lift acts in the x-y plane and its pitching moment about z. The
// force routine works on the flow at the forward and aft foil points and
// the coefficient model of foil_coefficients.h over the whole circle of
// angles of attack.
//
// A foil of at most 1e-6 m² makes no force and no circulation: the
// circulation would be 0/0 for a sail that passes through zero area.
//
// Units: m, m², s, N, N·m, kg/m³, rad. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "boat/boat_frame.h"
#include "environment/hydro_engine.h"

class TD3DVisual;

// What one force computation gives, foil coordinates.
struct TFoilForce {
  // Force and moment about the foil's origin.
  double Wrench[6]{};
  float Speed = 0;
  // Flow angles at the forward and aft foil points, rad.
  float Alpha1 = 0, Alpha2 = 0;
  float Flapping = 0, ForwardFlow = 1;
};

// A cloth's set shape: two separate things to the force routine. Its
// belly's depth over its chord sets its camber and so its lift; the angle
// its luff meets the chord at sets where it flaps.
struct TClothShape {
  float Depth = 0;
  // rad.
  float EntryAngle = 0;
};

class TFoil : public TBoatFrame {
  KV_CLASS(TFoil, TBoatFrame)
 public:
  explicit TFoil(TComponent* AOwner) : TBoatFrame(AOwner) {}
  ~TFoil() override;

  // ---- overrides
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void CalcForces(const TSimInfo& SimInfo) override;

  // The force routine at point P (foil coordinates) with the previous
  // angle of attack AlphaPrev, step DT, density Rho, the cloth's shape
  // (none for a rigid section), chord, span and area A. Sets
  // MomentCoefficient and Circulation.
  TFoilForce CalcFoilForce(const TCoord3DDbl& P, float AlphaPrev, float DT, float Rho, const TClothShape& Cloth,
                           float Chord, float Span, float Area);

  float ARCorrection = 2.0f;
  float Cd0 = 0.005f;
  float Cl90 = 0.12f;

  float MomentCoefficient() const noexcept { return FMomentCoefficient; }
  float Circulation() const noexcept { return FCirculation; }
  const std::array<TCoord3DDbl, 3>& FoilPoints() const noexcept { return FFoilPoints; }
  const std::array<TCoord3DDbl, 3>& FoilPointsWorld() const noexcept { return FFoilPointsWorld; }
  // Flow relative to the foil at its three points, foil coordinates, m/s.
  const std::array<TCoord3D, 3>& FlowVelocities() const noexcept { return FFlowVelocities; }
  void SetFlowVelocities(const std::array<TCoord3D, 3>& Value) noexcept { FFlowVelocities = Value; }

 protected:
  // A cambered sail adapts its camber to the flow; a hydrofoil keeps 0.
  virtual bool RigidSection() const { return false; }
  // A sail whose angle of attack grows fast stalls later.
  virtual bool TracksRisingFlow() const { return false; }
  // Above 0: both flow angles are limited to ±this (rad; the spinnaker's
  // 3π/4).
  virtual float FlowAngleLimit() const { return 0; }
  // True when the flow at the forward point (angle Alpha1, rad) fills the
  // foil from the wrong face: it then gives no lift and no moment and
  // flaps (a spinnaker backed against its pole's side).
  virtual bool Backed(double Alpha1) const {
    (void)Alpha1;
    return false;
  }
  void UpdateFoilPointsWorld();

  float FMomentCoefficient = 0, FPrevMomentCoefficient = 0;
  float FCirculation = 0;
  std::array<TCoord3DDbl, 3> FFoilPoints{};
  std::array<TCoord3DDbl, 3> FPrevFoilPointsWorld{}, FFoilPointsWorld{};
  std::array<TCoord3D, 3> FOldFlowVelocities{}, FPrevFlowVelocities{}, FFlowVelocities{};
};

class THydroFoil : public TFoil {
  KV_CLASS(THydroFoil, TFoil)
 public:
  explicit THydroFoil(TComponent* AOwner);
  ~THydroFoil() override;

  // ---- virtual operations added here
  // The water height query and the mean water height at the first and the
  // third foil point, m.
  virtual ISurfaceHeights* SampleSurface(double& MeanHeight);
  // Turns the water pass's pressure (mesh axes, moments about the mesh
  // origin) into that of the free surface when the surface handed out was
  // not the water's own; World and InvWorld of the foil.
  virtual void LevelPressure(THydroForces& Water, const TD3DMatrixDbl& World, const TD3DMatrixDbl& InvWorld) {
    (void)Water, (void)World, (void)InvWorld;
  }

  // ---- overrides
  void StartSimulation(const TSimInfo& SimInfo) override;
  void CalcForces(const TSimInfo& SimInfo) override;

  // Clears the ground query and, in a scene with a scenery, sets it to the
  // scenery's terrain.
  void RefreshGroundQuery();

  // ---- published
  const std::string& HydroMeshFileName() const noexcept { return FHydroMeshFileName; }
  // Keeps the name part; loads the mesh from the boat's 3D-object folder.
  void SetHydroMeshFileName(const std::string& Value);
  // The same from a mesh in memory (tests and generated parts).
  void SetHydroMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices);
  float KAground = 0;
  float DRzAground = 0;

  // ---- state
  THydroEngine& FoilEngine() noexcept { return FFoilEngine; }
  float FoilChord() const noexcept { return FFoilChord; }
  float FoilArea() const noexcept { return FFoilArea; }
  float SubmergedDepth() const noexcept { return FSubmergedDepth; }
  const TCoord3DDbl& FoilWettedCentre() const noexcept { return FFoilWettedCentre; }
  const std::array<TCoord3DDbl, 3>& SamplePoints() const noexcept { return FSamplePoints; }
  bool Aground() const noexcept { return FAground; }
  // The wrench of the last foil force, foil coordinates.
  const TFoilForce& LastFoilForce() const noexcept { return FLastForce; }
  // The inertia (kg·m²) the water adds to the boat's rotation about the
  // axis through Point along the unit vector Axis (both world) where this
  // foil's wetted span swings across its own plane, as of the last pass:
  // each strip of it carries the water of a flat plate moved broadside,
  // ρ·π·c²/4 per metre of span (Newman, Marine Hydrodynamics, 4.13).
  double WaterAddedInertia(const TCoord3DDbl& Point, const TCoord3DDbl& Axis) const;
  // The flow the wakes of the boat's other foils add where this one stands
  // (foil coordinates, m/s): a blade behind a lifting keel meets the water
  // her keel turned aside.
  TCoord3DDbl WashFromFoilsAhead(const TD3DMatrixDbl& World, const TD3DMatrixDbl& InvWorld) const;
  // The share of a lifting foil's far-field downwash, 2·CL/(π·AR), that a
  // blade in its wake meets on average over its span.
  static constexpr double kWashShare = 0.5;
  // Only a foil moving at least this fast through the water (m/s) with its
  // flow within this angle of its chord (rad, where a thin section has
  // stalled) leaves a wake that turns the water.
  static constexpr double kWashMinSpeed = 0.3;
  static constexpr double kWashMaxAngle = 0.25;

 protected:
  bool RigidSection() const override { return true; }

 private:
  void FreeHydroVisual();
  void MeshChanged(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices);
  void GroundContact(const TSimInfo& SimInfo, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW);

  THydroEngine FFoilEngine;
  // A hidden child, freed with the tree (or when the mesh changes).
  TD3DVisual* FHydroVisual = nullptr;
  std::array<TCoord3DDbl, 3> FSamplePoints{};
  float FFoilChord = 0;
  TCoord3D FTipWorld{};
  // The wetted span's ends and the foil's normal, world, and the water's
  // added mass per metre of it, as of the last pass.
  TCoord3DDbl FWettedTipWorld{}, FWettedRootWorld{}, FNormalWorld{};
  double FAddedMassPerSpan = 0;
  float FFoilArea = 0;
  TCoord3DDbl FFoilWettedCentre{};
  float FSubmergedDepth = 0;
  bool FAground = false;
  std::array<TCoord3DDbl, 8> FGroundCorners{};
  std::string FHydroMeshFileName;
  TFoilForce FLastForce;
};

// The same summed over every hydrofoil in Frame and the frames under it:
// a boat's keels, boards and rudder blades.
double WaterAddedInertia(TBoatFrame& Frame, const TCoord3DDbl& Point, const TCoord3DDbl& Axis);
