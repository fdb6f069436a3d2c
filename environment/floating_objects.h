// TFloatingObject and TBuoy: objects that float on the environment's
// water and choose every frame how much of a floating body they need to
// be. Far from the camera they sit on the mean water level (mode 0),
// nearer they ride the wave surface (mode 1), and near and in view they
// become floating bodies (mode 2) whose heave, roll and pitch follow the
// water pressure forces on their collision mesh.
//
// Mode 2 needs a mass model and a collision mesh: an object without
// positive mass and roll and pitch inertia rides the waves instead (its
// equations of motion would divide by zero), and so does one without a
// collision mesh (no water pressure would hold it up: it would sink).
// The collision mesh is the mesh of a collision mesh file when one is
// named, else the mesh of the object's first visual.
// Distances m, angles rad, rates rad/s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/d3d_frames.h"
#include "environment/hydro_engine.h"

class TExtScene;

inline constexpr uint8_t fmMeanLevel = 0, fmWaves = 1, fmBody = 2;

// The mode for this frame. D2 is the squared horizontal distance to the
// camera; a body enters mode 2 inside 0.97 × the physics distance and
// leaves it beyond 1.03 × (the hysteresis band keeps the mode in force, or
// gives mode 1 coming from mode 0).
struct TFloatModeInputs {
  uint8_t Wanted;
  uint8_t InForce;
  double D2;
  double FloatDistance;
  double PhysicsDistance;
  bool InView;
  bool HasMassModel;
};
uint8_t ChooseFloatMode(const TFloatModeInputs& In) noexcept;

// A collision mesh as the pressure engine takes it: positions and 16-bit
// indices. From the mesh manager's 32-byte vertices (position first) and
// 32-bit faces; raises EHydroError for more than 65535 vertices or an
// index outside the vertices.
struct THydroMesh {
  std::vector<TCoord3D> Positions;
  std::vector<uint16_t> Indices;
};
THydroMesh HydroMeshFromMesh(const void* Vertices, int32_t VertexCount, int32_t Stride, const uint32_t* Faces,
                             int32_t FaceCount);

class TFloatingObject : public TD3DFrame {
  KV_CLASS(TFloatingObject, TD3DFrame)
 public:
  explicit TFloatingObject(TComponent* AOwner);
  ~TFloatingObject() override;

  void SetFloatDistance(float D);
  void SetPhysicsDistance(float D);
  float FloatDistance() const noexcept { return FFloatDistance; }
  float PhysicsDistance() const noexcept { return FPhysicsDistance; }
  uint8_t FloatModeWanted() const noexcept { return FWanted; }
  void SetFloatModeWanted(uint8_t Mode) noexcept { FWanted = Mode > fmBody ? fmBody : Mode; }
  uint8_t FloatMode() const noexcept { return FMode; }
  void SetCollisionMesh(THydroMesh Mesh);
  const THydroMesh& CollisionMesh() const noexcept { return FMesh; }
  // A mesh file (through the mesh manager, unshared) that gives the
  // collision mesh in place of the first visual's; empty for none. Load
  // errors pass unchanged and leave the previous mesh.
  void SetCollisionMeshFile(const std::string& Name);
  const std::string& CollisionMeshFile() const noexcept { return FCollisionMeshFile; }
  // The collision mesh from the file, else from the first visual, else
  // none; then ResetFloat.
  void UpdateCollisionMesh();
  THydroEngine* Engine() const noexcept { return FEngine.get(); }
  // Mode 0, no engine, level (only inside the environment root).
  void ResetFloat();
  // Decides the mode from the camera at CameraWorld (the scene's active
  // camera in Simulate) and whether the object was in view.
  void UpdateFloatMode(const TCoord3DDbl& CameraWorld, bool InView);

  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;
  void PreSimulate() override;
  void CalcForces(const TSimInfo& SimInfo) override;
  void BeginPhysicsStep(const TSimInfo& SimInfo) override;
  void Integrate(const TSimInfo& SimInfo) override;
  // A visual coming or going changes the collision mesh while no
  // collision mesh file is named.
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;

  float HeaveSpeed() const noexcept { return FHeaveSpeed; }
  float RollRate() const noexcept { return FRollRate; }
  float PitchRate() const noexcept { return FPitchRate; }

 private:
  TExtScene* Environment() const;
  bool HasMassModel();
  void EnterMode(uint8_t Mode);
  void ApplyTilt(float Step);

  float FFloatDistance = 0;
  double FFloatDistanceSqr = 0;
  float FPhysicsDistance = 0;
  uint8_t FWanted = fmBody;
  uint8_t FMode = fmMeanLevel;
  std::unique_ptr<THydroEngine> FEngine;
  THydroMesh FMesh;
  std::string FCollisionMeshFile;
  TCoord3DDbl FStartPosition{};
  float FStartRoll = 0, FStartPitch = 0;
  float FStartHeaveSpeed = 0, FHeaveSpeed = 0;
  float FStartRollRate = 0, FStartPitchRate = 0, FRollRate = 0, FPitchRate = 0;
  float FLastD2 = 0;
};

// A floating object from a buoy file.
class TBuoy : public TFloatingObject {
  KV_CLASS(TBuoy, TFloatingObject)
 public:
  // Float mode wanted 2, physics distance 200 m, float distance 500 m.
  explicit TBuoy(TComponent* AOwner);
  // Reads the buoy file (its header must be a buoy file's); the reader's
  // errors pass unchanged. A mesh file beside it named after it with
  // " (C).mesh" in place of its extension becomes its collision mesh.
  TBuoy(TComponent* AOwner, const std::string& FileName);
  const std::string& FileName() const noexcept { return FFileName; }
  float GetStiffness() override { return 999999995904.0f; }

 private:
  std::string FFileName;
};

// The match buoys' kinds: 0 start, 1 finish, 2 blue, 3 yellow.
inline constexpr int32_t kBuoyKindCount = 4;
// The file name (without folder and extension) of a buoy kind, of its
// ".buo" and its ".tga" icon: "Start buoy", "Finish Buoy", "Blue buoy",
// "Yellow buoy"; "" outside 0..3.
const char* BuoyKindName(int32_t Kind) noexcept;

// Registers TFloatingObject and TBuoy with the class registry.
void RegisterFloatingObjectClasses();
