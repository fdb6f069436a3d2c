/*
 * Lets an object float on the environment's water with as much simulation as its distance and
 * visibility call for. Simulate picks a mode through UpdateFloatMode and ChooseFloatMode, and
 * EnterMode builds or drops the pressure engine to match. For physics, PreSimulate saves the start
 * state, BeginPhysicsStep predicts a pose, CalcForces turns water forces into a wrench and
 * Integrate derives new speeds from the saved state. Outside an environment the mode code does
 * nothing. Buoys are such objects read from a file, with a collision mesh from a neighbouring file
 * or the first visual.
 */
#include "environment/floating_objects.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine3d/formats/object_files.h"
#include "engine3d/formats/object_text_parser.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/visuals.h"
#include "environment/ext_scene.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TFloatingObject, TD3DFrame)
KV_IMPLEMENT_CLASS(TBuoy, TFloatingObject)

void RegisterFloatingObjectClasses() {
  // The static initialiser runs once, however often and from whichever thread this is called, so
  // the classes are not registered twice.
  static const bool done = [] {
    RegisterClass(TFloatingObject::StaticClassInfo());
    RegisterClass(TBuoy::StaticClassInfo());
    return true;
  }();
  (void)done;
}

uint8_t ChooseFloatMode(const TFloatModeInputs& In) noexcept {
  uint8_t m = In.Wanted;
  if (m == fmMeanLevel) return m;
  // Distances are compared as squares, which saves the root. The test stands before the body
  // checks, so beyond the float distance even a wanted body sits on the mean level.
  if (In.D2 > In.FloatDistance * In.FloatDistance) return fmMeanLevel;
  if (m != fmBody) return m;
  const double p2 = In.PhysicsDistance * In.PhysicsDistance;
  // The factors are 1.03² and 0.97². With a physics distance of 200 m a body ends beyond 206 m and
  // starts inside 194 m; at 200 m the last line keeps waves or body as they are and turns mean
  // level into waves.
  if (!In.InView || !In.HasMassModel || In.D2 > 1.0609 * p2) return fmWaves;
  if (In.D2 < 0.9409 * p2) return fmBody;
  return In.InForce == fmMeanLevel ? fmWaves : In.InForce;
}

THydroMesh HydroMeshFromMesh(const void* Vertices, int32_t VertexCount, int32_t Stride, const uint32_t* Faces,
                             int32_t FaceCount) {
  // Null pointers pass only with a zero count, so an empty mesh converts to an empty result
  // instead of raising. A vertex needs at least 12 bytes, the three floats copied below.
  if (VertexCount < 0 || FaceCount < 0 || (VertexCount > 0 && (!Vertices || Stride < 12)) ||
      (FaceCount > 0 && !Faces))
    throw EHydroError("The collision mesh is not valid.");
  // With at most 65535 vertices the highest index is 65534, so narrowing the indices to 16 bits
  // loses nothing.
  if (VertexCount > 65535)
    throw EHydroError("The collision mesh has " + std::to_string(VertexCount) + " vertices; at most 65535 are allowed.");
  THydroMesh m;
  m.Positions.resize(static_cast<size_t>(VertexCount));
  const auto* bytes = static_cast<const uint8_t*>(Vertices);
  for (int32_t i = 0; i < VertexCount; ++i)
    std::memcpy(&m.Positions[static_cast<size_t>(i)], bytes + static_cast<size_t>(i) * Stride, 12);
  m.Indices.reserve(static_cast<size_t>(FaceCount) * 3);
  for (int32_t i = 0; i < FaceCount * 3; ++i) {
    if (Faces[i] >= static_cast<uint32_t>(VertexCount)) throw EHydroError("The collision mesh has a face index out of range.");
    m.Indices.push_back(static_cast<uint16_t>(Faces[i]));
  }
  return m;
}

TFloatingObject::TFloatingObject(TComponent* AOwner) : TD3DFrame(AOwner) {
  SetOptions(static_cast<uint8_t>((Options() | foPhysicsBody) & ~foFixedMatrix));
  const float half = static_cast<float>(std::numbers::pi / 2);
  // Index 1 is pitch about y and index 0 roll about x. ResetFloat, EnterMode and ApplyTilt address
  // the angles by these numbers, and ApplyTilt starts its wrapping range at the lower limit set
  // here.
  DefineRotation(raY, rlClamp, -half, half, 1);
  DefineRotation(raX, rlClamp, -half, half, 0);
}

// The tree goes here, while the members still exist and virtual calls still reach this class's
// overrides.
TFloatingObject::~TFloatingObject() { DestroyTree(); }

void TFloatingObject::SetFloatDistance(float D) {
  FFloatDistance = D;
  FFloatDistanceSqr = static_cast<double>(D) * D;
}
void TFloatingObject::SetPhysicsDistance(float D) { FPhysicsDistance = D; }

void TFloatingObject::SetCollisionMesh(THydroMesh Mesh) {
  FMesh = std::move(Mesh);
  // The engine gets its mesh only when EnterMode creates it, so a new mesh needs the old engine
  // dropped; the next change to mode 2 builds another.
  ResetFloat();
}

namespace {

// The first level of detail of a mesh as the pressure engine takes it.
THydroMesh HydroMeshOf(ID3DMesh* Mesh) {
  TD3DMeshLOD* lod = Mesh && Mesh->GetLODCount() > 0 ? Mesh->GetLOD(0) : nullptr;
  // No mesh or no level of detail gives an empty result, which HasMassModel later refuses for mode
  // 2.
  if (!lod) return {};
  std::vector<uint32_t> indices;
  indices.reserve(lod->Faces.size() * 3);
  // A face holds more than its three corners, so the corners are gathered into a plain index list
  // first.
  for (const TD3DMeshFace& f : lod->Faces) indices.insert(indices.end(), std::begin(f.V), std::end(f.V));
  return HydroMeshFromMesh(lod->Vertices.data(), lod->VertexCount(), sizeof(TD3DMeshVertex), indices.data(),
                           lod->FaceCount());
}

}  // namespace

void TFloatingObject::SetCollisionMeshFile(const std::string& Name) {
  if (Name == FCollisionMeshFile) return;
  const std::string old = FCollisionMeshFile;
  // UpdateCollisionMesh reads the name from the field, so it is set before loading and put back on
  // failure. FMesh is assigned only after a successful conversion, so it too survives an error.
  FCollisionMeshFile = Name;
  try {
    UpdateCollisionMesh();
  } catch (...) {
    FCollisionMeshFile = old;
    throw;
  }
}

void TFloatingObject::UpdateCollisionMesh() {
  if (!FCollisionMeshFile.empty()) {
    TD3DMeshPtr mesh = MeshManager().GetMeshFromFile(FCollisionMeshFile, false);
    FMesh = HydroMeshOf(mesh.Get());
  } else if (GetVisualCount() > 0) {
    // Only the visual at index 0 counts: if it is not a TD3DVisual the mesh becomes empty, even
    // when later visuals have one.
    auto* visual = DynamicCast<TD3DVisual>(GetVisual(0));
    FMesh = visual ? HydroMeshOf(visual->Mesh()) : THydroMesh{};
  } else {
    FMesh = {};
  }
  ResetFloat();
}

void TFloatingObject::InsertDXComponent(TDXComponent* Child) {
  // The base call goes first so that the update sees the visuals with the new child among them.
  TD3DFrame::InsertDXComponent(Child);
  if (FCollisionMeshFile.empty() && DynamicCast<TD3DVisual>(Child)) UpdateCollisionMesh();
}

void TFloatingObject::RemoveDXComponent(TDXComponent* Child) {
  TD3DFrame::RemoveDXComponent(Child);
  // An object being destroyed does not rebuild its mesh for each visual it loses.
  if (FCollisionMeshFile.empty() && DynamicCast<TD3DVisual>(Child) && !ComponentState().Contains(csDestroying)) UpdateCollisionMesh();
}

// The environment root, directly above or above the scenery frame that
// holds the object (a scenery frame stands at the root's origin, so the
// object's own coordinates are the root's).
TExtScene* TFloatingObject::Environment() const {
  for (TD3DFrame* f = ParentFrame(); f; f = f->ParentFrame())
    if (auto* env = DynamicCast<TExtScene>(f)) return env;
  return nullptr;
}

bool TFloatingObject::HasMassModel() {
  const TCoord3DDbl inertia = GetTotalInertia();
  const double mass = GetTotalMass();
  // Integrate divides by mass and by x and y inertia, so these must be positive; z inertia is not
  // used. NaN fails the comparisons and infinity the finite tests. Despite the name, an empty
  // collision mesh also gives false.
  return mass > 0 && inertia.x > 0 && inertia.y > 0 && std::isfinite(mass) && std::isfinite(inertia.x) &&
         std::isfinite(inertia.y) && !FMesh.Indices.empty();
}

void TFloatingObject::ResetFloat() {
  if (!Environment()) return;
  FMode = fmMeanLevel;
  FEngine.reset();
  SetRotationValue(0, 0);
  SetRotationValue(1, 0);
}

void TFloatingObject::EnterMode(uint8_t Mode) {
  FMode = Mode;
  if (Mode == fmBody) {
    // Engine and mode 2 go together: the engine is made on entering and freed on leaving. The
    // vertices are placed at the current world pose and the speeds zeroed, so the body starts from
    // rest where the object stands.
    if (!FEngine) {
      FEngine = std::make_unique<THydroEngine>();
      FEngine->Ground = {5000.0f, 1.0f, 0.0f, nullptr};
      FEngine->Water.Density = 1011.0f;
      FEngine->Water.Cd = 1.0f;
      FEngine->Gravity = 9.81f;
      FEngine->SetOptions(hoDynamic);
      if (TExtScene* env = Environment()) FEngine->Water.Surface = &env->WaveEngine();
      FEngine->SetMesh(static_cast<int32_t>(FMesh.Positions.size()), 12, FMesh.Positions.data(),
                       static_cast<int32_t>(FMesh.Indices.size()), FMesh.Indices.data());
      TD3DMatrixDbl world;
      GetWorldMatrix(world);
      FEngine->TransformVertices(world);
      FHeaveSpeed = FStartHeaveSpeed = 0;
      FRollRate = FPitchRate = FStartRollRate = FStartPitchRate = 0;
    }
  } else {
    FEngine.reset();
    SetRotationValue(0, 0);
    SetRotationValue(1, 0);
  }
}

void TFloatingObject::UpdateFloatMode(const TCoord3DDbl& CameraWorld, bool InView) {
  if (!Environment()) return;
  uint8_t m = FWanted;
  double d2 = 0;
  if (m != fmMeanLevel) {
    const TCoord3DDbl p = WorldPosition();
    // Only the horizontal offset counts, so a camera high above the object is still near. For a
    // wanted mean level the distance stays 0, as ChooseFloatMode returns before using it.
    const double dx = p.x - CameraWorld.x, dy = p.y - CameraWorld.y;
    d2 = dx * dx + dy * dy;
    FLastD2 = static_cast<float>(d2);
  }
  m = ChooseFloatMode({FWanted, FMode, d2, FFloatDistance, FPhysicsDistance, InView, HasMassModel()});
  if (m != FMode) EnterMode(m);
}

void TFloatingObject::Simulate(const TSimInfo& SimInfo) {
  TD3DFrame::Simulate(SimInfo);
  TExtScene* env = Environment();
  if (!env) return;
  TCamera* camera = env->ActiveCamera();
  // Without an active camera the distance is measured from the origin.
  UpdateFloatMode(camera ? camera->WorldPosition() : TCoord3DDbl{0, 0, 0}, InView());
}

void TFloatingObject::StartSimulation(const TSimInfo& SimInfo) {
  if (TExtScene* env = Environment()) {
    const TCoord3DDbl p = Position();
    // The object is set on the mean level before the base class starts; the closing Simulate then
    // chooses the first mode from the camera.
    SetPositionZ(env->WaveEngine().GetBaseHeight(p.x, p.y));
  }
  TD3DFrame::StartSimulation(SimInfo);
  FHeaveSpeed = FStartHeaveSpeed = 0;
  FRollRate = FPitchRate = FStartRollRate = FStartPitchRate = 0;
  Simulate(SimInfo);
}

void TFloatingObject::StopSimulation() {
  ResetFloat();
  TD3DFrame::StopSimulation();
}

void TFloatingObject::PreSimulate() {
  TD3DFrame::PreSimulate();
  // Integrate and ApplyTilt work from this snapshot, not from the current pose, so repeated calls
  // within a step do not add up their movement.
  FStartRoll = static_cast<float>(Rx());
  FStartPitch = static_cast<float>(Ry());
  FStartHeaveSpeed = FHeaveSpeed;
  FStartRollRate = FRollRate;
  FStartPitchRate = FPitchRate;
  FStartPosition = Position();
  if (FEngine) FEngine->KeepPreviousPositions();
}

void TFloatingObject::CalcForces(const TSimInfo& SimInfo) {
  TD3DFrame::CalcForces(SimInfo);
  if (FMode != fmBody || !FEngine) return;
  TD3DMatrixDbl world, inverse;
  GetWorldMatrix(world);
  // The inverse matrix lets the engine give its forces in the object's own axes, as Integrate
  // expects when it divides Moment() by the inertia.
  GetInverseWorldMatrix(inverse);
  FEngine->PrepareVertices(world);
  THydroForces f;
  FEngine->CalcForces(inverse, hmWater, SimInfo.Rate, f);
  AddWrench(f.PressureForce.x + f.DynamicForce.x + f.FrictionForce.x,
            f.PressureForce.y + f.DynamicForce.y + f.FrictionForce.y,
            f.PressureForce.z + f.DynamicForce.z + f.FrictionForce.z,
            f.PressureMoment.x + f.DynamicMoment.x + f.FrictionMoment.x,
            f.PressureMoment.y + f.DynamicMoment.y + f.FrictionMoment.y,
            f.PressureMoment.z + f.DynamicMoment.z + f.FrictionMoment.z);
}

void TFloatingObject::BeginPhysicsStep(const TSimInfo& SimInfo) {
  if (FMode != fmBody) return;
  SetPositionZ(Position().z + FHeaveSpeed * SimInfo.DT);
  ApplyTilt(SimInfo.DT);
}

void TFloatingObject::ApplyTilt(float Step) {
  const double turn = 2 * std::numbers::pi;
  auto wrap = [&](float& Start, float Rate, int32_t Index) {
    // Whole turns are removed so that the angle lies within one turn above the lower limit. With a
    // limit of -π/2, 5.0 rad becomes about -1.28. The start angle shifts by the same turns, so
    // later calls in the step continue from a matching value.
    double v = Start + Rate * Step;
    const double lo = Rotation(Index).Min;
    const double turns = std::floor((v - lo) / turn);
    v -= turns * turn;
    Start = static_cast<float>(Start - turns * turn);
    SetRotationValue(Index, v);
  };
  wrap(FStartRoll, FRollRate, 0);
  wrap(FStartPitch, FPitchRate, 1);
}

void TFloatingObject::Integrate(const TSimInfo& SimInfo) {
  TExtScene* env = Environment();
  if (!env) return;
  const TCoord3DDbl p = Position();
  switch (FMode) {
    case fmMeanLevel: SetPositionZ(env->WaveEngine().GetBaseHeight(p.x, p.y)); break;
    case fmWaves: SetPositionZ(env->WaveEngine().GetHeight(p)); break;
    default: {
      const float h = SimInfo.DT;
      const TCoord3DDbl inertia = GetTotalInertia();
      const double mass = GetTotalMass();
      // Mass or inertia may have changed since the mode was chosen. The negated comparisons also
      // catch NaN; the object then drops to the waves before any division.
      if (!(mass > 0) || !(inertia.x > 0) || !(inertia.y > 0)) {
        EnterMode(fmWaves);
        break;
      }
      FRollRate = static_cast<float>(0.2 * (FStartRollRate + h * Moment().x / inertia.x) + 0.8 * FRollRate);
      FPitchRate = static_cast<float>(0.2 * (FStartPitchRate + h * Moment().y / inertia.y) + 0.8 * FPitchRate);
      ApplyTilt(h);
      TCoord3DDbl f, m;
      WrenchToParent(Force(), Moment(), f, m);
      // Each call moves the speed a fifth of the way to start speed plus h times acceleration.
      // From rest with h 0.02, force 500 and mass 50 the target is 0.2: the first call gives 0.04,
      // a second with the same force 0.072. Roll and pitch rates are blended likewise.
      FHeaveSpeed = static_cast<float>(0.2 * (FStartHeaveSpeed + h * f.z / mass) + 0.8 * FHeaveSpeed);
      SetPositionZ(FStartPosition.z + FHeaveSpeed * h);
    }
  }
}

TBuoy::TBuoy(TComponent* AOwner) : TFloatingObject(AOwner) {
  SetOptions(Options() | foStreamMass | foStreamCG | foStreamInertia);
  SetFloatModeWanted(fmBody);
  SetPhysicsDistance(200);
  SetFloatDistance(500);
}

// The delegated constructor has finished before this body runs, so an exception from reading still
// runs the destructor.
TBuoy::TBuoy(TComponent* AOwner, const std::string& FileName) : TBuoy(AOwner) {
  FFileName = FileName;
  std::string text;
  {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    text.resize(static_cast<size_t>(file.Size()));
    if (!text.empty()) file.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  const char* cursor = text.c_str();
  // The header is checked first and moves the cursor on to the object that RTTIReadObject then
  // reads into this buoy.
  RTTIReadBuoyHeader(cursor);
  RegisterFloatingObjectClasses();
  const size_t slash = FileName.find_last_of("/\\");
  RTTIReadObject(cursor, this, this, slash == std::string::npos ? std::string("./") : FileName.substr(0, slash + 1));
  SetName("");
  const size_t dot = FileName.find_last_of('.');
  const std::string collision =
      (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? FileName : FileName.substr(0, dot)) +
      " (C).mesh";
  if (FileExists(collision)) SetCollisionMeshFile(collision);
}

const char* BuoyKindName(int32_t Kind) noexcept {
  // These are file names, so the odd capital in "Finish Buoy" matters on a case-sensitive file
  // system.
  static const char* const kNames[kBuoyKindCount] = {"Start buoy", "Finish Buoy", "Blue buoy", "Yellow buoy"};
  return Kind >= 0 && Kind < kBuoyKindCount ? kNames[Kind] : "";
}
