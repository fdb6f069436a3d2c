#include "boat/hulls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "boat/hull_waves.h"
#include "boat/keels.h"
#include "boat/rudders.h"
#include "boat/wheels.h"
#include "foundation/number_packing.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/visuals.h"
#include "environment/ext_scene.h"
#include "environment/spray.h"
#include "environment/wave_field.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"
#include "foundation/scalars.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

static const TPropList* HullProps() {
  static const TPropList list{
      Prop::String("HullHydroFileName", &THull::HullHydroFileName, &THull::SetHullHydroFileName),
      Prop::String("DeckHydroFileName", &THull::DeckHydroFileName, &THull::SetDeckHydroFileName),
      Prop::String("TubHydroFileName", &THull::TubHydroFileName, &THull::SetTubHydroFileName),
      Prop::String("TubLidFileName", &THull::TubLidFileName, &THull::SetTubLidFileName),
      Prop::Float("HydroDamping", &THull::HydroDamping, &THull::SetHydroDamping, 0.2L).Measures(quForceCoefficient),
      Prop::Float("CShapePlane", &THull::CShapePlane, &THull::SetCShapePlane, 0.26L).Measures(quFactor),
      Prop::Float("CrossFlowDrag", &THull::CrossFlowDrag, &THull::SetCrossFlowDrag, 1.0L).Measures(quForceCoefficient),
      Prop::Float("CrossFlowLift", &THull::CrossFlowLift, &THull::SetCrossFlowLift, 0.3L).Measures(quForceCoefficient),
      Prop::Bool("Planing", &THull::Planing, &THull::Planing, true),
      Prop::Float("SlopeYFactor", &THull::SlopeYFactor, &THull::SlopeYFactor).Measures(quFactor),
      Prop::Float("CwDeck", &THull::CwDeck, &THull::CwDeck, 1.0L).Measures(quForceCoefficient),
      Prop::Float("CwLong", &THull::CwLong, &THull::CwLong, 0.3L).Measures(quForceCoefficient),
      Prop::Float("CwStem", &THull::CwStem, &THull::CwStem, 0.2L).Measures(quForceCoefficient),
      Prop::Float("SprayFactor", &THull::SprayFactor, &THull::SprayFactor, 1.0L).Measures(quFactor),
      Prop::Float("WaterlineLen", &THull::WaterlineLen, &THull::SetWaterlineLen).Measures(quLength),
      Prop::Float("WaterlineWidth", &THull::WaterlineWidth, &THull::SetWaterlineWidth).Measures(quLength),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(THull, TBoatFrame, &HullProps)

namespace {

constexpr double kPi = std::numbers::pi;
// The water the hull engines float the hull in, kg/m³, and gravity, m/s².
constexpr double kWaterDensity = 1011;
constexpr double kStandardGravity = 9.81;
// The drag coefficient of a flat plate across the flow.
constexpr float kFlatPlateDrag = 1.17f;

std::unique_ptr<THydroEngine> MakeEngine() {
  auto e = std::make_unique<THydroEngine>();
  e->Ground = {20000.0f, 1.0f, 0.0f, nullptr};
  e->Water = {1011.0f, 0.2f, 0.0f, nullptr};
  e->Gravity = 9.81f;
  e->SetOptions(hoWaterline | hoDynamic);
  return e;
}

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

void Wrench(double (&W)[6], const TCoord3DDbl& F, const TCoord3DDbl& M) {
  W[0] = F.x, W[1] = F.y, W[2] = F.z, W[3] = M.x, W[4] = M.y, W[5] = M.z;
}

// Positions and 16-bit index triples of a visual's first level of detail,
// appended to the arrays; the indices are shifted by the vertices already
// there. Refuses what 16-bit indices cannot address.
void AppendMesh(const TD3DVisual* Visual, std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices) {
  if (!Visual || !Visual->Mesh()) return;
  TD3DMeshLOD* lod = Visual->Mesh()->GetLOD(0);
  if (!lod) return;
  const size_t base = Vertices.size();
  if (base + static_cast<size_t>(lod->VertexCount()) > static_cast<size_t>(kMaxHydroVertices))
    throw EHullError("THull.RebuildHullMesh: The hydro meshes have more than 65535 vertices together.");
  for (const TD3DMeshVertex& v : lod->GetVertices()) Vertices.push_back(v.Position);
  for (int32_t f = 0; f < lod->FaceCount(); ++f) {
    const TD3DMeshFace& face = lod->Faces[static_cast<size_t>(f)];
    for (uint32_t k : face.V) Indices.push_back(static_cast<uint16_t>(base + k));
  }
}

}  // namespace

THull::THull(TComponent* AOwner) : TBoatFrame(AOwner) {
  FHullEngine = MakeEngine();
  FHullEngine->Water.CrossFlowCd = FCrossFlowDrag;
  FHullEngine->Water.CrossFlowLift = FCrossFlowLift;
  FTubEngine = MakeEngine();
  SetOptions(Options() | foStreamPosition | foStreamMass | foStreamCG);
  SetRenderFlags(rfManaged);
  UpdateDerivedParams();
}

THull::~THull() {
  FBowWave.reset();
  // The visuals are the hull's own: they leave the tree before it goes.
  FHullVisual.reset();
  FDeckVisual.reset();
  FTubVisual.reset();
  FTubLidVisual.reset();
  DestroyTree();
  delete FKeels;
  delete FRudders;
  delete FWheels;
  FKeels = FRudders = FWheels = nullptr;
}

// ---------------------------------------------------------------- properties

void THull::DefineProperties(TFiler& Filer) {
  TBoatFrame::DefineProperties(Filer);
  Filer.DefineProperty("ACStatic", MakeDelegate<&THull::ReadACStatic>(this),
                       MakeDelegate<&THull::WriteACStatic>(this), !IsZero3D(ACStatic));
  Filer.DefineProperty("HCStatic", MakeDelegate<&THull::ReadHCStatic>(this),
                       MakeDelegate<&THull::WriteHCStatic>(this), !IsZero3D(HCStatic));
}

namespace {
void ReadPoint(TReader& Reader, TCoord3DDbl& P) {
  Reader.ReadListBegin();
  double* c[3] = {&P.x, &P.y, &P.z};
  for (double* v : c) *v = static_cast<double>(Reader.ReadFloat());
  Reader.ReadListEnd();
}
void WritePoint(TWriter& Writer, const TCoord3DDbl& P) {
  Writer.WriteListBegin();
  Writer.WriteSingle(static_cast<float>(P.x));
  Writer.WriteSingle(static_cast<float>(P.y));
  Writer.WriteSingle(static_cast<float>(P.z));
  Writer.WriteListEnd();
}
}  // namespace

void THull::ReadACStatic(TReader& Reader) { ReadPoint(Reader, ACStatic); }
void THull::WriteACStatic(TWriter& Writer) { WritePoint(Writer, ACStatic); }
void THull::ReadHCStatic(TReader& Reader) { ReadPoint(Reader, HCStatic); }
void THull::WriteHCStatic(TWriter& Writer) { WritePoint(Writer, HCStatic); }

float THull::HydroDamping() const noexcept { return FHullEngine ? FHullEngine->Water.Cd : FHydroDamping; }

void THull::SetHydroDamping(float Value) {
  FHydroDamping = Value;
  if (FHullEngine) FHullEngine->Water.Cd = Value;
  if (FTubEngine) FTubEngine->Water.Cd = Value;
}

float THull::CrossFlowDrag() const noexcept {
  return FHullEngine ? FHullEngine->Water.CrossFlowCd : FCrossFlowDrag;
}

void THull::SetCrossFlowDrag(float Value) {
  // A negative or missing coefficient would push the hull along the flow.
  FCrossFlowDrag = Value > 0 && std::isfinite(Value) ? Value : 0.0f;
  if (FHullEngine) FHullEngine->Water.CrossFlowCd = FCrossFlowDrag;
}

float THull::CrossFlowLift() const noexcept {
  return FHullEngine ? FHullEngine->Water.CrossFlowLift : FCrossFlowLift;
}

void THull::SetCrossFlowLift(float Value) {
  FCrossFlowLift = Value > 0 && std::isfinite(Value) ? Value : 0.0f;
  if (FHullEngine) FHullEngine->Water.CrossFlowLift = FCrossFlowLift;
}

void THull::SetCShapePlane(float Value) {
  if (Value == FCShapePlane) return;
  FCShapePlane = Value;
  UpdateDerivedParams();
}

void THull::SetWaterlineLen(float Value) {
  // Negative values, and values that are no number at all, count as 0.
  FWaterlineLen = Value > 0 && std::isfinite(Value) ? Value : 0.0f;
  FInvSqrtWaterlineLen = FWaterlineLen > 0 ? 1 / std::sqrt(FWaterlineLen) : 0;
}

void THull::SetWaterlineWidth(float Value) { FWaterlineWidth = Value > 0 && std::isfinite(Value) ? Value : 0.0f; }

void THull::UpdateDerivedParams() {
  const double c = FCShapePlane;
  // The curve's limits are 0/0 at C = 0 and its denominator crosses zero
  // for C < 0: such a hull makes no wave resistance (see WaveResistance).
  if (!(c > 0)) {
    FCurveUpperLimit = FCurveLowerLimit = 0;
    return;
  }
  double upper = (-0.02 + std::sqrt(0.0004 + 2.0408163265306123 * c * c)) / (1.0204081632653061 * c);
  if (upper > 1.4) upper = 1.3985999822616577;
  double lower = -(-0.02 + std::sqrt(0.0004 + 8.16326530612245 * c * c)) / (2.0408163265306123 * c);
  if (lower < -1.4) lower = -1.3985999822616577;
  FCurveUpperLimit = static_cast<float>(upper);
  FCurveLowerLimit = static_cast<float>(lower);
}

double THull::FrictionCoefficient(double L, double V) {
  double re = 0.7 * L * V * 1011000;
  if (!(re >= 1000)) re = 1000;
  if (re > 50000) {
    const double d = std::log10(re) - 2;
    return 0.075 / (d * d);
  }
  return 515 / re;
}

double THull::WaveResistance(double X, double Speed, double D) const {
  const double c = FCShapePlane;
  if (!(D > 0) || Speed < 0.01 || !(c > 0)) return 0;
  if (X >= FCurveUpperLimit) {
    // A displacement hull past hull speed climbs its own bow wave: the
    // residuary resistance of the Delft systematic yacht hull series rises
    // from about 1 % of the weight at Froude number 0.35 to about 10 % at
    // 0.5, near the sixth power of the speed (Larsson & Eliasson,
    // Principles of Yacht Design, ch. 5). Continuous at the limit.
    if (!Planing) {
      const double u = FCurveUpperLimit > 0 ? X / FCurveUpperLimit : 1;
      return -c * X * X * D * u * u * u * u;
    }
    if (std::fabs(X) < 1.4) return -c * X * X * D;
    return -3.8416 * c * D / (X * X);
  }
  const double x = std::max(X, static_cast<double>(FCurveLowerLimit));
  return (-0.02 * x / (1 - 0.5102040816326531 * x * x)) * x * x * D;
}

double THull::TransomDrag(double Astern) const {
  if (!(Astern > 0)) return 0;
  const double beam = FWaterlineWidth > 0 ? FWaterlineWidth : FBeamOA;
  const double v2 = Astern * Astern;
  // The water heaped to v²/2g against the transom: ρ·g·B·h²/2.
  const double heap = kWaterDensity * beam * v2 * v2 / (8 * kStandardGravity);
  // The transom's bluff face, the hull's wetted section, at the drag of a
  // flat plate across the flow (S. F. Hoerner, Fluid-Dynamic Drag, 1965,
  // ch. 3: C_D 1.17 for a square plate); the dynamic pressure of the hull
  // engine has already taken HydroDamping of it.
  const double bluff = 0.5 * kWaterDensity * std::max(kFlatPlateDrag - HydroDamping(), 0.0f) * FWetFrontal * v2;
  return heap + bluff;
}

// ---------------------------------------------------------------- meshes

void THull::LoadVisual(std::unique_ptr<TD3DVisual>& Visual, const std::string& Name, bool Shared) {
  Visual.reset();
  if (Name.empty()) return;
  TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::optional<std::string> path = ResolveBoatFile(boat ? boat->Folder : std::string(), folder, Name);
  if (!path)
    throw EHullError("THull: Cannot find the hydro mesh \"" + Name + "\" in the boat's folder \"" + folder + "\".");
  Visual.reset(TD3DVisual::CreateFromFile(*path, Shared));
  Visual->SetParent(this);
  Visual->SetVisible(false);
}

void THull::SetMeshStats() {
  InvalidateBounds();
  FLengthOA = FBeamOA = 0;
  for (TCoord3DDbl& c : FHullBoxCorners) c = {0, 0, 0};
  FFrontalArea = FLateralArea = FTopArea = 0;
  std::vector<TCoord3D> vertices = FOwnHullVertices;
  std::vector<uint16_t> indices = FOwnHullIndices;
  if (FHullVisual) {
    vertices.clear(), indices.clear();
    AppendMesh(FHullVisual.get(), vertices, indices);
  }
  if (vertices.empty()) return;
  TCoord3D lo = vertices[0], hi = vertices[0];
  for (const TCoord3D& v : vertices) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  FLengthOA = hi.x - lo.x;
  FBeamOA = hi.y - lo.y;
  for (int i = 0; i < 8; ++i)
    FHullBoxCorners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  TAreaSums sums;
  TCoord3D second;
  CalcMeshMassProperties(vertices.data(), static_cast<int32_t>(vertices.size()), sizeof(TCoord3D), indices.data(),
                         static_cast<int32_t>(indices.size()), sums, second);
  FFrontalArea = static_cast<float>(sums.ProjAreas.x / 2);
  FLateralArea = static_cast<float>(sums.ProjAreas.y / 2);
  FTopArea = static_cast<float>(sums.ProjAreas.z / 2);
}

void THull::GetLocalBox(TBox3DDbl& Box) {
  TBoatFrame::GetLocalBox(Box);
  if (FLengthOA <= 0 && FBeamOA <= 0) return;
  UnionBox(Box, TBox3DDbl{FHullBoxCorners[0], FHullBoxCorners[7]});
}

void THull::RebuildHullMesh() {
  if (!FHullEngine) return;
  std::vector<TCoord3D> vertices;
  std::vector<uint16_t> indices;
  if (FHullVisual) {
    AppendMesh(FHullVisual.get(), vertices, indices);
  } else {
    vertices = FOwnHullVertices;
    indices = FOwnHullIndices;
  }
  AppendMesh(FDeckVisual.get(), vertices, indices);
  FHullEngine->SetMesh(static_cast<int32_t>(vertices.size()), sizeof(TCoord3D), vertices.data(),
                       static_cast<int32_t>(indices.size()), indices.data());
}

void THull::RebuildTubMesh() {
  if (!FTubEngine) return;
  std::vector<TCoord3D> vertices;
  std::vector<uint16_t> indices;
  if (FTubVisual) {
    AppendMesh(FTubVisual.get(), vertices, indices);
  } else {
    vertices = FOwnTubVertices;
    indices = FOwnTubIndices;
  }
  FTubEngine->SetMesh(static_cast<int32_t>(vertices.size()), sizeof(TCoord3D), vertices.data(),
                      static_cast<int32_t>(indices.size()), indices.data());
}

void THull::SetHullMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices) {
  if (Vertices.size() > static_cast<size_t>(kMaxHydroVertices))
    throw EHullError("THull.SetHullMesh: The hydro meshes have more than 65535 vertices together.");
  FOwnHullVertices = Vertices;
  FOwnHullIndices = Indices;
  RebuildHullMesh();
  SetMeshStats();
}

void THull::SetTubMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices) {
  FOwnTubVertices = Vertices;
  FOwnTubIndices = Indices;
  RebuildTubMesh();
}

void THull::SetHullHydroFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  if (name == FHullHydroFileName) return;
  FHullHydroFileName = name;
  LoadVisual(FHullVisual, name);
  if (SimMode() == smPhysics) RebuildHullMesh();
  SetMeshStats();
}

void THull::SetDeckHydroFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  if (name == FDeckHydroFileName) return;
  FDeckHydroFileName = name;
  LoadVisual(FDeckVisual, name);
  if (SimMode() == smPhysics) RebuildHullMesh();
}

void THull::SetTubHydroFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  if (name == FTubHydroFileName) return;
  FTubHydroFileName = name;
  LoadVisual(FTubVisual, name);
  if (SimMode() == smPhysics) RebuildTubMesh();
}

void THull::SetTubLidFileName(const std::string& Value) {
  FTubLidFileName = BoatFileNamePart(Value);
  // A mesh of its own: the lid's colours change, and a visual that shows
  // the same file must keep them.
  LoadVisual(FTubLidVisual, FTubLidFileName, false);
  if (!FTubLidVisual || !FTubLidVisual->Mesh()) return;
  TD3DAppearanceList* appearances = FTubLidVisual->Mesh()->GetAppearances();
  if (!appearances || appearances->GetCount() == 0) return;
  TD3DAppearance* first = appearances->GetItem(0);
  D3DMATERIAL8 material = first->Material();
  material.Diffuse = {0, 0, 0, 0};
  material.Ambient = {0, 0, 0, 0};
  first->SetMaterial(material);
}

void THull::Loaded() {
  TBoatFrame::Loaded();
  UpdateDerivedParams();
}

// ---------------------------------------------------------------- modes, sound

void THull::SimModeChanged() {
  if (SimMode() == smPhysics) return;
  FHydroDamping = HydroDamping();
  FCrossFlowDrag = CrossFlowDrag();
  FCrossFlowLift = CrossFlowLift();
  FSprayEmitter.reset();
  FHullEngine.reset();
  FTubEngine.reset();
}

void THull::SetDirectSound(TDirectSound* Value) {
  FSpraySound.reset();
  TBoatFrame::SetDirectSound(Value);
  if (!Value) return;
  TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
  std::string folder;
  GetResourcePath(this, 1, folder);
  if (auto file = ResolveBoatFile(boat ? boat->Folder : std::string(), folder, "Spray.wav"))
    FSpraySound = CreateBoatSound(Value, *file, true, 7.5f);
}

void THull::SprayIntensity(float V, float DT) {
  // A hull without waterline length has no scale for its spray.
  const float length = FWaterlineLen > 0 ? FWaterlineLen : (FLengthOA > 0 ? FLengthOA : 1);
  const double v = std::max(V, 1.0f);
  const double s = 5 * v / length;
  const double volume = ((2 / kPi) * std::atan(3 * std::log10(s)) - 1) * 5000;
  const double frequency = s * 800 + 8000;
  const float vol = std::clamp(FilterStep(static_cast<float>(volume), static_cast<float>(FSprayVolume), 0.3f, DT),
                               -10000.0f, 0.0f);
  const float freq = std::clamp(
      FilterStep(static_cast<float>(frequency), static_cast<float>(FSprayFrequency), 0.3f, DT), 100.0f, 100000.0f);
  FSprayVolume = static_cast<int32_t>(std::nearbyint(vol));
  FSprayFrequency = static_cast<int32_t>(std::nearbyint(freq));
}

void THull::RefreshGroundQuery() {
  if (SimMode() != smPhysics || !FHullEngine) return;
  FHullEngine->Ground.Surface = nullptr;
  if (TExtScene* scene = EnvironmentOf(*this)) FHullEngine->Ground.Surface = scene->GroundSurface();
  for (int32_t i = GetKeelCount() - 1; i >= 0; --i) GetKeel(i)->RefreshGroundQuery();
  for (int32_t i = GetRudderCount() - 1; i >= 0; --i)
    if (TRudderFoil* foil = GetRudder(i)->Foil()) foil->RefreshGroundQuery();
}

void THull::ConnectSurfaces() {
  TExtScene* scene = EnvironmentOf(*this);
  for (THydroEngine* e : {FHullEngine.get(), FTubEngine.get()}) {
    if (!e) continue;
    e->Water.Surface = scene ? &scene->WaveEngine() : nullptr;
  }
  if (FHullEngine) FHullEngine->Ground.Surface = scene ? scene->GroundSurface() : nullptr;
}

// ---------------------------------------------------------------- simulation

void THull::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  UpdateDerivedParams();
  FBowWave.reset();
  if (TExtScene* scene = EnvironmentOf(*this)) {
    FBowWave = std::make_unique<TBowWave>(*this, scene->WaveEngine());
    FBowWave->InitFromHull(FHullBoxCorners[0].x, FHullBoxCorners[7].x, FLengthOA, FWaterlineLen, FWaterlineWidth);
    FBowWave->Advance(SimInfo);
  }
  FWaterSpeedX = 0;
  if (SimMode() == smPhysics && FHullEngine) {
    ConnectSurfaces();
    CreateSprayEmitter();
    FTubFill = FPrevTubFill = 0;
    TD3DMatrixDbl w, inv;
    GetWorldMatrix(w);
    GetInverseWorldMatrix(inv);
    for (THydroEngine* e : {FHullEngine.get(), FTubEngine.get()}) {
      e->TransformVertices(w);
      e->KeepPreviousPositions();
    }
    float kx, ky, kz;
    HydroStep(SimInfo, w, inv, 0, kx, ky, kz);
    Multiply4Fast(FAeroCentreWorld, ACStatic, w);
    Multiply4Fast(FHydroCentreWorld, HCStatic, w);
    FPrevAeroCentreWorld = FAeroCentreWorld;
    FPrevHydroCentreWorld = FHydroCentreWorld;
  }
  FSprayVolume = -10000;
}

void THull::CreateSprayEmitter() {
  FSprayEmitter.reset();
  TExtScene* scene = EnvironmentOf(*this);
  auto* field = scene ? dynamic_cast<TWaveField*>(&scene->WaveField()) : nullptr;
  if (!field) return;
  FSprayEmitter = field->AddSpray(this, FHullEngine.get(), FWaterlineLen, SprayFactor);
  FSprayEmitter->OnIntensity = MakeDelegate<&THull::SprayEmitted>(this);
  // The field may have started before the hull: its first step must see
  // the hull at rest where it is, not moving there from the origin.
  FSprayEmitter->Start();
}

void THull::StopSimulation() {
  FSprayEmitter.reset();
  FBowWave.reset();
  TBoatFrame::StopSimulation();
}

void THull::PreSimulate() {
  TBoatFrame::PreSimulate();
  if (SimMode() != smPhysics || !FHullEngine) return;
  FPrevTubFill = FTubFill;
  FPrevAeroCentreWorld = FAeroCentreWorld;
  FPrevHydroCentreWorld = FHydroCentreWorld;
  FHullEngine->KeepPreviousPositions();
  FTubEngine->KeepPreviousPositions();
}

void THull::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (!FSpraySound) return;
  if (SimMode() == smRemote && SimInfo.Time < FSprayEndTime) {
    FSprayVolume = static_cast<int32_t>(
        std::nearbyint(std::clamp(FSprayVolume + FSprayVolumeRate * SimInfo.DT, -10000.0f, 0.0f)));
    FSprayFrequency = static_cast<int32_t>(
        std::nearbyint(std::clamp(FSprayFrequency + FSprayFrequencyRate * SimInfo.DT, 100.0f, 100000.0f)));
  }
  if (!FSpraySound->Playing()) {
    FSpraySound->SetVolume(-10000);
    FSpraySound->SetFrequency(100);
    FSpraySound->Play();
    FSpraySound->SetVolume(-10000);
  }
  FSpraySound->SetVolume(FSprayVolume);
  FSpraySound->SetFrequency(FSprayFrequency);
}

float THull::TubFillRate(const TCoord3DDbl& S, const TCoord3DDbl& T) const {
  // 1.
  if (!FTubEngine || FTubEngine->MeshArea() - LastTubWetted() < 0.01) return 0.1f;
  // 2.
  const double ls = std::sqrt(S.x * S.x + S.y * S.y + S.z * S.z), lt = std::sqrt(T.x * T.x + T.y * T.y + T.z * T.z);
  double c = ls <= 1e-6 || lt <= 1e-6 ? 1 : std::fabs(S.x * T.x + S.y * T.y + S.z * T.z) / (ls * lt);
  c = std::min(c, 1.0);
  if (std::acos(c) <= 0.0017453292519943296) return -0.1f;
  TBoat* boat = Boat();
  const double m = boat ? boat->GetTotalMass() : 0;
  // Without mass there is nothing to weigh the tub force against.
  if (!(m > 0)) return 0;
  return static_cast<float>(std::clamp(0.002 * c * lt / m, -0.1, 0.1));
}

void THull::HydroStep(const TSimInfo& SimInfo, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW, double Cf,
                      float& Kx, float& Ky, float& Kz) {
  const double rate = SimInfo.Rate;
  // 1. The engines sample the sea without the hull's own wave.
  if (FBowWave) FBowWave->Suspended = true;
  // 2.
  FHullEngine->PrepareVertices(W);
  FTubEngine->PrepareVertices(W);
  // 3.
  FHullEngine->Water.Cf = static_cast<float>(Cf);
  THydroForces hull, tub;
  FHullEngine->CalcForces(InvW, hmWater, rate, hull);
  // 4.
  FWettedCentre = {static_cast<float>(hull.Wetted.Centroid.x), static_cast<float>(hull.Wetted.Centroid.y),
                   static_cast<float>(hull.Wetted.Centroid.z)};
  FWetFrontal = static_cast<float>(hull.Wetted.ProjAreas.x / 2);
  FWetLateral = static_cast<float>(hull.Wetted.ProjAreas.y / 2);
  const TCoord3DDbl dragF{hull.DynamicForce.x + hull.FrictionForce.x + hull.CrossFlowForce.x,
                          hull.DynamicForce.y + hull.FrictionForce.y + hull.CrossFlowForce.y,
                          hull.DynamicForce.z + hull.FrictionForce.z + hull.CrossFlowForce.z};
  const TCoord3DDbl dragM{hull.DynamicMoment.x + hull.FrictionMoment.x + hull.CrossFlowMoment.x,
                          hull.DynamicMoment.y + hull.FrictionMoment.y + hull.CrossFlowMoment.y,
                          hull.DynamicMoment.z + hull.FrictionMoment.z + hull.CrossFlowMoment.z};
  // 5.
  TExtScene* scene = EnvironmentOf(*this);
  FTubEngine->Water.Surface = scene ? &scene->WaveEngine() : FHullEngine->Water.Surface;
  FTubEngine->CalcForces(InvW, hmWater, rate, tub);
  FTubWetted = tub.Wetted.Area;
  const TCoord3DDbl tubDrag{tub.DynamicForce.x + tub.FrictionForce.x, tub.DynamicForce.y + tub.FrictionForce.y,
                            tub.DynamicForce.z + tub.FrictionForce.z};
  const TCoord3DDbl T{tub.PressureForce.x + tubDrag.x, tub.PressureForce.y + tubDrag.y,
                      tub.PressureForce.z + tubDrag.z};
  // 6. and 7.
  const TCoord3DDbl S{hull.PressureForce.x + dragF.x + T.x, hull.PressureForce.y + dragF.y + T.y,
                      hull.PressureForce.z + dragF.z + T.z};
  FTubFill = std::clamp(FPrevTubFill + TubFillRate(S, T) * SimInfo.DT, 0.0f, 1.0f);
  if (FBowWave) FBowWave->Suspended = false;
  // 8.
  const double f = FTubFill;
  if (f == 0) {
    Wrench(FHydrostaticWrench, hull.PressureForce, hull.PressureMoment);
    Wrench(FHydrodynamicWrench, dragF, dragM);
  } else {
    Wrench(FHydrostaticWrench,
           {hull.PressureForce.x + f * tub.PressureForce.x, hull.PressureForce.y + f * tub.PressureForce.y,
            hull.PressureForce.z + f * tub.PressureForce.z},
           hull.PressureMoment);
    Wrench(FHydrodynamicWrench, {dragF.x + f * tubDrag.x, dragF.y + f * tubDrag.y, dragF.z + f * tubDrag.z}, dragM);
    const double a = hull.Wetted.Area, b = tub.Wetted.Area;
    TCoord3DDbl c = hull.Wetted.Centroid;
    if (a + b > 1e-6)
      c = {(a * hull.Wetted.Centroid.x + b * tub.Wetted.Centroid.x) / (a + b),
           (a * hull.Wetted.Centroid.y + b * tub.Wetted.Centroid.y) / (a + b),
           (a * hull.Wetted.Centroid.z + b * tub.Wetted.Centroid.z) / (a + b)};
    FWettedCentre = {static_cast<float>(f * c.x + (1 - f) * FWettedCentre.x),
                     static_cast<float>(f * c.y + (1 - f) * FWettedCentre.y),
                     static_cast<float>(f * c.z + (1 - f) * FWettedCentre.z)};
  }
  // 9.
  const TCoord3DDbl up = GetLocalUp();
  FDisplacedMass = static_cast<float>(
      (up.x * FHydrostaticWrench[0] + up.y * FHydrostaticWrench[1] + up.z * FHydrostaticWrench[2]) *
      0.1019367991845056);
  // 10.
  const TAreaSums& mesh = FHullEngine->MeshSums();
  const double dX = FFrontalArea - FWetFrontal, dY = FLateralArea - FWetLateral;
  FAirForcePoint.y = dX >= 1e-6 ? static_cast<float>((mesh.CentreYZ.y * FFrontalArea - hull.Wetted.CentreYZ.y * FWetFrontal) / dX) : 0;
  if (dY >= 1e-6) {
    FAirForcePoint.x = static_cast<float>((mesh.CentreXZ.x * FLateralArea - hull.Wetted.CentreXZ.x * FWetLateral) / dY);
    FAirForcePoint.z = static_cast<float>((mesh.CentreXZ.z * FLateralArea - hull.Wetted.CentreXZ.z * FWetLateral) / dY);
  } else {
    FAirForcePoint.x = FAirForcePoint.z = 0;
  }
  // 11.
  const double rho = AirDensity;
  Kx = static_cast<float>(0.5 * rho * (std::max(dX, 0.0) * CwStem + CwDeck * FTopArea));
  Ky = static_cast<float>(0.5 * rho * (std::max(dY, 0.0) * CwLong + CwDeck * FTopArea));
  Kz = static_cast<float>(0.5 * rho * CwDeck * FTopArea);
  // 12.
  GroundContact(W, InvW, rate);
}

void THull::GroundContact(const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW, double Rate) {
  for (double& v : FGroundWrench) v = 0;
  ISurfaceHeights* ground = FHullEngine->Ground.Surface;
  if (!ground) return;
  TWaterSample corners[8];
  for (int i = 0; i < 8; ++i) {
    TCoord3DDbl p;
    Multiply4Fast(p, FHullBoxCorners[i], W);
    corners[i].x = p.x, corners[i].y = p.y, corners[i].z = p.z;
  }
  ground->GetHeights(8, corners);
  for (int i = 7; i >= 0; --i)
    if (corners[i].z < corners[i].Height) {
      THydroForces out;
      FHullEngine->CalcForces(InvW, hmGround, Rate, out);
      Wrench(FGroundWrench, out.PressureForce, out.PressureMoment);
      return;
    }
}

void THull::CalcForces(const TSimInfo& SimInfo) {
  // 1.
  TBoatFrame::CalcForces(SimInfo);
  if (SimMode() != smPhysics || !FHullEngine || !(SimInfo.DT > 0)) return;
  // 2.
  TD3DMatrixDbl W, InvW;
  GetWorldMatrix(W);
  GetInverseWorldMatrix(InvW);
  Multiply4Fast(FAeroCentreWorld, ACStatic, W);
  Multiply4Fast(FHydroCentreWorld, HCStatic, W);
  // 3.
  TExtScene* scene = EnvironmentOf(*this);
  const TCoord3D wind = scene ? scene->GetWindVector(FAeroCentreWorld, SimInfo.Time) : TCoord3D{0, 0, 0};
  const TCoord3D water = scene ? scene->WaveEngine().GetWaterVelocity(FHydroCentreWorld) : TCoord3D{0, 0, 0};
  // 4.
  const double rate = SimInfo.Rate;
  TCoord3DDbl apparent, relative;
  Multiply3(apparent,
            TCoord3DDbl{wind.x - (FAeroCentreWorld.x - FPrevAeroCentreWorld.x) * rate,
                        wind.y - (FAeroCentreWorld.y - FPrevAeroCentreWorld.y) * rate,
                        wind.z - (FAeroCentreWorld.z - FPrevAeroCentreWorld.z) * rate},
            InvW);
  Multiply3(relative,
            TCoord3DDbl{water.x - (FHydroCentreWorld.x - FPrevHydroCentreWorld.x) * rate,
                        water.y - (FHydroCentreWorld.y - FPrevHydroCentreWorld.y) * rate,
                        water.z - (FHydroCentreWorld.z - FPrevHydroCentreWorld.z) * rate},
            InvW);
  // 5. With no waterline length given, the overall length stands in: the
  // friction line needs a length, and 0 would pin Cf at 0.515.
  const double speed = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
  const double length = FWaterlineLen > 0 ? FWaterlineLen : FLengthOA;
  const double cf = FrictionCoefficient(length, speed);
  // 6.
  float kx, ky, kz;
  HydroStep(SimInfo, W, InvW, cf, kx, ky, kz);
  // 7.
  const TCoord3DDbl air{std::fabs(apparent.x) * apparent.x * kx, std::fabs(apparent.y) * apparent.y * ky,
                        std::fabs(apparent.z) * apparent.z * kz};
  const TCoord3DDbl arm{FAirForcePoint.x, FAirForcePoint.y, FAirForcePoint.z};
  const TCoord3DDbl airM{arm.y * air.z - arm.z * air.y, arm.z * air.x - arm.x * air.z, arm.x * air.y - arm.y * air.x};
  // 8.
  // The overall length stands in for a missing waterline length here as
  // for the friction: with 0 the curve would be read at x = 0 at any speed.
  const double invSqrtLength = length > 0 ? 1 / std::sqrt(length) : 0;
  const double R = WaveResistance(-relative.x * invSqrtLength, speed, FDisplacedMass);
  // 9.
  if (const int32_t n = FHullEngine->WaterlineCount(); n > 0) {
    double fore = -1e20, aft = 1e20, z = 0;
    for (int32_t i = 0; i < n; ++i) {
      const TWaterlineSegment& s = FHullEngine->WaterlineSegment(i);
      fore = std::max({fore, static_cast<double>(s.P0.x), static_cast<double>(s.P1.x)});
      aft = std::min({aft, static_cast<double>(s.P0.x), static_cast<double>(s.P1.x)});
      z += s.P0.z + s.P1.z;
    }
    FWaterlineFore = static_cast<float>(fore);
    FWaterlineAft = static_cast<float>(aft);
    FWaterlineZ = static_cast<float>(z / (2 * n));
  }
  // 10.
  const TFrameRotation& heel = Boat() ? Boat()->Rotation(0) : TFrameRotation{};
  const double lateral = FHydrodynamicWrench[1] * heel.Cosine - FHydrodynamicWrench[2] * heel.Sine;
  // 11.
  if (FBowWave)
    FBowWave->Update(FWettedCentre, SimInfo, static_cast<float>(lateral), FWaterlineLen, FWaterlineAft,
                     FWaterlineFore, FDisplacedMass, static_cast<float>(R), static_cast<float>(relative.x));
  // 12.
  FWaterSpeedX = static_cast<float>(relative.x);
  FWaveMakingResistance = static_cast<float>(R);
  // 13.
  FHydrodynamicWrench[0] *= 0.5;
  // 14.
  const double* ws[3] = {FHydrostaticWrench, FHydrodynamicWrench, FGroundWrench};
  for (const double* w : ws) AddWrench(w[0], w[1], w[2], w[3], w[4], w[5]);
  AddWrench(air.x, air.y, air.z, airM.x, airM.y, airM.z);
  // 15. Transom first, the drag of the transom.
  if (const double heap = TransomDrag(relative.x); heap > 0)
    AddForceAtPoint({heap, 0, 0},
                    {FWaterlineAft, 0, FWaterlineZ + relative.x * relative.x / (6 * kStandardGravity)});
}

// ---------------------------------------------------------------- network state

void THull::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(4)) return;
  const uint16_t v = Pack16Float(static_cast<float>(FSprayVolume)), f = Pack16Float(static_cast<float>(FSprayFrequency));
  Cursor.Pos[0] = static_cast<uint8_t>(v), Cursor.Pos[1] = static_cast<uint8_t>(v >> 8);
  Cursor.Pos[2] = static_cast<uint8_t>(f), Cursor.Pos[3] = static_cast<uint8_t>(f >> 8);
  Cursor.Pos += 4;
  for (int32_t i = GetRudderCount() - 1; i >= 0; --i) GetRudder(i)->WriteNetState(Cursor, Flags, TimeStamp);
  for (int32_t i = GetKeelCount() - 1; i >= 0; --i) GetKeel(i)->WriteNetState(Cursor, Flags, TimeStamp);
}

void THull::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(4)) return;
  const float v = Unpack16Float(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
  const float f = Unpack16Float(static_cast<uint16_t>(Cursor.Pos[2] | (Cursor.Pos[3] << 8)));
  Cursor.Pos += 4;
  FSprayEndTime = Info.EndTime;
  FSprayVolumeRate = LinearRate(static_cast<float>(FSprayVolume), v);
  FSprayFrequencyRate = LinearRate(static_cast<float>(FSprayFrequency), f);
  for (int32_t i = GetRudderCount() - 1; i >= 0; --i) GetRudder(i)->ReadNetState(Cursor, Info);
  for (int32_t i = GetKeelCount() - 1; i >= 0; --i) GetKeel(i)->ReadNetState(Cursor, Info);
}

// ---------------------------------------------------------------- rudders and keels

void THull::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  auto* rudder = fresh ? DynamicCast<TRudder>(Child) : nullptr;
  auto* wheel = fresh && !rudder ? DynamicCast<TWheel>(Child) : nullptr;
  auto* keel = fresh && !rudder && !wheel ? DynamicCast<TKeel>(Child) : nullptr;
  if (rudder) ListAdd(FRudders, rudder);
  if (wheel) ListAdd(FWheels, wheel);
  if (keel) ListAdd(FKeels, keel);
  try {
    TBoatFrame::InsertDXComponent(Child);
  } catch (...) {
    if (rudder) ListRemove(FRudders, rudder);
    if (wheel) ListRemove(FWheels, wheel);
    if (keel) ListRemove(FKeels, keel);
    throw;
  }
}

void THull::RemoveDXComponent(TDXComponent* Child) {
  if (Child && Child->Parent() == this) {
    ListRemove(FRudders, Child);
    ListRemove(FKeels, Child);
    ListRemove(FWheels, Child);
  }
  TBoatFrame::RemoveDXComponent(Child);
}
