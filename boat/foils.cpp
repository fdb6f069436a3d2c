#include "boat/foils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/foil_coefficients.h"
#include "boat/visual_meshes.h"
#include "engine3d/scenegraph/visuals.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "foundation/scalars.h"
#include "foundation/vectors.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TFoil, TBoatFrame)

static const TPropList* HydroFoilProps() {
  static const TPropList list{
      Prop::Float("ARCorrection", &THydroFoil::ARCorrection, &THydroFoil::ARCorrection, 2.0L).Measures(quFactor),
      Prop::Float("Cd0", &THydroFoil::Cd0, &THydroFoil::Cd0, 0.005L).Measures(quForceCoefficient),
      Prop::Float("Cl90", &THydroFoil::Cl90, &THydroFoil::Cl90, 0.12L).Measures(quForceCoefficient),
      Prop::String("HydroMeshFileName", &THydroFoil::HydroMeshFileName, &THydroFoil::SetHydroMeshFileName),
      Prop::Float("KAground", &THydroFoil::KAground, &THydroFoil::KAground).Measures(quFactor),
      Prop::Float("DRzAground", &THydroFoil::DRzAground, &THydroFoil::DRzAground).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(THydroFoil, TFoil, &HydroFoilProps)

namespace {

constexpr double kPi = std::numbers::pi;
// Sea water, kg/m³.
constexpr float kWaterDensity = 1011;

// The safe arctangent: x = 0 gives ±π/2 (0 for the origin), and the
// negative x axis π.
double SafeAtan2(double Y, double X) { return (X == 0 && Y == 0) ? 0 : std::atan2(Y, X); }

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

TCoord3D ToSingle(const TCoord3DDbl& V) {
  return {static_cast<float>(V.x), static_cast<float>(V.y), static_cast<float>(V.z)};
}

}  // namespace

// ---------------------------------------------------------------- TFoil

TFoil::~TFoil() { DestroyTree(); }

void TFoil::UpdateFoilPointsWorld() {
  TD3DMatrixDbl w;
  GetWorldMatrix(w);
  for (size_t i = 0; i < 3; ++i) Multiply4Fast(FFoilPointsWorld[i], FFoilPoints[i], w);
}

void TFoil::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FMomentCoefficient = FPrevMomentCoefficient = 0;
  UpdateFoilPointsWorld();
  FPrevFoilPointsWorld = FFoilPointsWorld;
  FOldFlowVelocities = FPrevFlowVelocities = FFlowVelocities = {};
}

void TFoil::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevMomentCoefficient = FMomentCoefficient;
  FPrevFoilPointsWorld = FFoilPointsWorld;
  FOldFlowVelocities = FPrevFlowVelocities;
  FPrevFlowVelocities = FFlowVelocities;
}

void TFoil::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  UpdateFoilPointsWorld();
}

TFoilForce TFoil::CalcFoilForce(const TCoord3DDbl& P, float AlphaPrev, float DT, float Rho,
                                const TClothShape& Cloth, float Chord, float Span, float Area) {
  TFoilForce r;
  // The mean square of the flow speed across the span at the forward and
  // aft sample points.
  const TCoord3D& vf = FFlowVelocities[0];
  const TCoord3D& va = FFlowVelocities[2];
  const double m = (vf.x * vf.x + vf.y * vf.y + va.x * va.x + va.y * va.y) / 2;
  // No flow, or no foil to speak of.
  if (m <= 1e-6 || Area <= 1e-6f) {
    FMomentCoefficient = FilterStep(0.0f, FPrevMomentCoefficient, 1.0f, DT);
    FCirculation = 0;
    return r;
  }
  // The flow's speed and its angles at the forward and aft points, held
  // to the foil's own limit.
  r.Speed = static_cast<float>(std::sqrt(m));
  double a1 = SafeAtan2(vf.y, -vf.x), a2 = SafeAtan2(va.y, -va.x);
  if (const double limit = FlowAngleLimit(); limit > 0) {
    a1 = std::clamp(a1, -limit, limit);
    a2 = std::clamp(a2, -limit, limit);
  }
  r.Alpha1 = static_cast<float>(a1);
  r.Alpha2 = static_cast<float>(a2);
  // A cloth's camber, as the section model takes it: the slope of its
  // camber line at the luff, four times the depth ratio of a parabolic
  // arc, and more where the flow curves from its luff to its leech.
  double c = 0, luff = 0;
  if (!RigidSection()) {
    double d = (a2 - a1) * (a1 > 0 ? 1 : (a1 < 0 ? -1 : 0));
    if (d < -kPi) d += 2 * kPi;
    if (d >= kPi) d -= 2 * kPi;
    c = std::clamp(4.0 * Cloth.Depth + d, 0.0, 0.5);
    luff = ClothLuffAngle(Cloth.EntryAngle);
  }
  // The dynamic pressure on the area and the effective aspect ratio.
  const double qA = 0.5 * Rho * m * Area;
  const double ar = std::max(ARCorrection * Span * Span / Area, 1.0f);
  // A foil whose angle of attack grows fast meets the dynamic stall.
  const bool rising = TracksRisingFlow() && DT > 0 && (std::fabs(a1) - std::fabs(AlphaPrev)) / DT > 0.02;
  // The section's coefficients.
  TFoilCoefficients k = FoilCoefficients(ar, c, a2, rising, Cd0, Cl90, !RigidSection(), luff);
  // The luff flaps by the wind at the luff.
  k.Flapping = ClothLuffShare(luff, a1);
  // A cloth the wind meets from its lee side is backed: no lift, all of it
  // flapping.
  if (Backed(a1)) k.Cl = 0, k.Cm = 0, k.Flapping = 1;
  r.Flapping = k.Flapping;
  r.ForwardFlow = k.ForwardFlow;
  // The pitching moment coefficient follows the section's with a lag.
  const float cm = FilterStep(k.Cm, FPrevMomentCoefficient, 1.0f, DT);
  // Lift, drag and moment. A cloth that luffs streams like a flag: it keeps its drag but its
  // lift is gone (the flapping share of it).
  const double lift = RigidSection() ? k.Cl : k.Cl * (1 - k.Flapping);
  const double L = lift * qA, D = k.Cd * qA, M = cm * qA * Chord;
  // Lift square to the aft flow, drag along it, in foil axes, and their
  // moment about the foil's origin from the point P.
  const double ca = std::cos(a2), sa = std::sin(a2);
  const TCoord3DDbl f{-D * ca + L * sa, L * ca + D * sa, 0};
  r.Wrench[0] = f.x, r.Wrench[1] = f.y, r.Wrench[2] = 0;
  r.Wrench[3] = P.y * f.z - P.z * f.y;
  r.Wrench[4] = P.z * f.x - P.x * f.z;
  r.Wrench[5] = P.x * f.y - P.y * f.x + M;
  // The circulation, by Kutta-Joukowski, for the wash the foil sheds.
  FCirculation = static_cast<float>(Chord * L / (Area * Rho * r.Speed));
  FMomentCoefficient = cm;
  return r;
}

// ---------------------------------------------------------------- THydroFoil

THydroFoil::THydroFoil(TComponent* AOwner) : TFoil(AOwner) {
  FFoilEngine.Ground = {20000.0f, 1.0f, 0.0f, nullptr};
  FFoilEngine.Water = {kWaterDensity, 1.0f, 0.0f, nullptr};
  FFoilEngine.Gravity = 9.81f;
  FFoilEngine.SetOptions(0);
  SetOptions(Options() | foStreamPosition | foStreamCG | foStreamInertia);
  SetRenderFlags(rfManaged);
}

THydroFoil::~THydroFoil() { DestroyTree(); }

void THydroFoil::FreeHydroVisual() {
  delete FHydroVisual;
  FHydroVisual = nullptr;
}

void THydroFoil::SetHydroMeshFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  if (name == FHydroMeshFileName) return;
  FHydroMeshFileName = name;
  FreeHydroVisual();
  std::vector<TCoord3D> vertices;
  std::vector<uint16_t> indices;
  if (!name.empty()) {
    TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
    std::string folder;
    GetResourcePath(this, 2, folder);
    const std::optional<std::string> path = ResolveBoatFile(boat ? boat->Folder : std::string(), folder, name);
    if (!path)
      throw ED3DFrameError("THydroFoil: Cannot find the hydro mesh \"" + name + "\" in the boat's folder \"" + folder +
                           "\".");
    FHydroVisual = TD3DVisual::CreateFromFile(*path, false);
    FHydroVisual->SetParent(this);
    FHydroVisual->SetVisible(false);
    AppendVisualMesh(FHydroVisual, vertices, indices);
  }
  MeshChanged(vertices, indices);
}

void THydroFoil::SetHydroMesh(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices) {
  FreeHydroVisual();
  MeshChanged(Vertices, Indices);
}

void THydroFoil::MeshChanged(const std::vector<TCoord3D>& Vertices, const std::vector<uint16_t>& Indices) {
  FFoilEngine.SetMesh(static_cast<int32_t>(Vertices.size()), sizeof(TCoord3D), Vertices.data(),
                      static_cast<int32_t>(Indices.size()), Indices.data());
  FGroundCorners = {};
  double h = 0;
  if (!Vertices.empty()) {
    TCoord3D lo = Vertices[0], hi = Vertices[0];
    for (const TCoord3D& v : Vertices) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    for (size_t i = 0; i < 8; ++i)
      FGroundCorners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    h = hi.z - lo.z;
  }
  const TCoord3DDbl centroid = FFoilEngine.MeshSums().Centroid;
  FSamplePoints = {centroid, centroid, centroid};
  FFoilPoints = FSamplePoints;
  if (h > 1e-6) {
    const double shift = 0.25 * (FFoilEngine.MeshArea() / h);
    FFoilPoints[0].x += shift;
    FFoilPoints[2].x -= shift;
  }
  SetCG(centroid);
}

void THydroFoil::RefreshGroundQuery() {
  FFoilEngine.Ground.Surface = nullptr;
  if (TExtScene* scene = EnvironmentOf(*this)) FFoilEngine.Ground.Surface = scene->GroundSurface();
}

ISurfaceHeights* THydroFoil::SampleSurface(double& MeanHeight) {
  TExtScene* scene = EnvironmentOf(*this);
  if (!scene) {
    MeanHeight = 0;
    return nullptr;
  }
  TWaveEngine& waves = scene->WaveEngine();
  MeanHeight = 0.5 * (waves.GetHeight(FFoilPointsWorld[0]) + waves.GetHeight(FFoilPointsWorld[2]));
  return &waves;
}

void THydroFoil::StartSimulation(const TSimInfo& SimInfo) {
  TFoil::StartSimulation(SimInfo);
  UpdateFoilPointsWorld();
  RefreshGroundQuery();
  FLastForce = {};
}

void THydroFoil::CalcForces(const TSimInfo& SimInfo) {
  // Only a physics foil with a water mesh feels the water.
  TFoil::CalcForces(SimInfo);
  FLastForce = {};
  if (SimMode() != smPhysics || FFoilEngine.TriangleCount() == 0) return;
  TD3DMatrixDbl W, InvW;
  GetWorldMatrix(W);
  GetInverseWorldMatrix(InvW);
  // Its tip in the world.
  TCoord3DDbl tip;
  Multiply4Fast(tip, FGroundCorners[0], W);
  FTipWorld = ToSingle(tip);
  // The sample points' own velocities over the step.
  const double rate = SimInfo.Rate;
  std::array<TCoord3DDbl, 3> pointVelocity{};
  for (size_t i = 0; i < 3; ++i)
    pointVelocity[i] = {(FFoilPointsWorld[i].x - FPrevFoilPointsWorld[i].x) * rate,
                        (FFoilPointsWorld[i].y - FPrevFoilPointsWorld[i].y) * rate,
                        (FFoilPointsWorld[i].z - FPrevFoilPointsWorld[i].z) * rate};
  // The water's pressure on the mesh; from the wetted part its area,
  // chord, sample points and the added mass a span of it carries.
  double mean = 0;
  ISurfaceHeights* surface = SampleSurface(mean);
  FSubmergedDepth = static_cast<float>(mean - FTipWorld.z);
  FFoilEngine.Water.Surface = surface;
  FFoilEngine.PrepareVertices(W);
  THydroForces water;
  FFoilEngine.CalcForces(InvW, hmWater, 0, water);
  LevelPressure(water, W, InvW);
  FFoilWettedCentre = water.Wetted.Centroid;
  FFoilArea = static_cast<float>(water.Wetted.ProjAreas.y / 2);
  FSamplePoints = {FFoilWettedCentre, FFoilWettedCentre, FFoilWettedCentre};
  if (FSubmergedDepth > 1e-6f) {
    FFoilChord = FFoilArea / FSubmergedDepth;
    FSamplePoints[0].x += 0.25 * FFoilChord;
    FSamplePoints[2].x -= 0.25 * FFoilChord;
  } else {
    FFoilChord = 0;
  }
  {
    const TCoord3DDbl tipLocal{FFoilWettedCentre.x, FFoilWettedCentre.y, FGroundCorners[0].z};
    const TCoord3DDbl rootLocal{tipLocal.x, tipLocal.y, tipLocal.z + std::max(FSubmergedDepth, 0.0f)};
    const TCoord3DDbl sideLocal{tipLocal.x, tipLocal.y + 1, tipLocal.z};
    TCoord3DDbl side;
    Multiply4Fast(FWettedTipWorld, tipLocal, W);
    Multiply4Fast(FWettedRootWorld, rootLocal, W);
    Multiply4Fast(side, sideLocal, W);
    Sub3D(FNormalWorld, side, FWettedTipWorld);
    FAddedMassPerSpan = kWaterDensity * kPi * FFoilChord * FFoilChord / 4;
  }
  // The flow at the sample points: the water's motion less the foil's,
  // with the wash of the foils ahead.
  TExtScene* scene = EnvironmentOf(*this);
  for (size_t i = 0; i < 3; ++i) {
    TCoord3DDbl world;
    Multiply4Fast(world, FSamplePoints[i], W);
    const TCoord3D water3 = scene ? scene->WaveEngine().GetWaterVelocity(world) : TCoord3D{0, 0, 0};
    TCoord3DDbl local;
    Multiply3(local, TCoord3DDbl{water3.x - pointVelocity[i].x, water3.y - pointVelocity[i].y,
                                 water3.z - pointVelocity[i].z},
              InvW);
    FFlowVelocities[i] = ToSingle(local);
  }
  const TCoord3DDbl wash = WashFromFoilsAhead(W, InvW);
  if (wash.x != 0 || wash.y != 0 || wash.z != 0)
    for (TCoord3D& v : FFlowVelocities) v = ToSingle(TCoord3DDbl{v.x + wash.x, v.y + wash.y, v.z + wash.z});
  // The lift and drag of the wetted section.
  if (FFoilArea > 0 && FFoilChord > 0)
    FLastForce = CalcFoilForce(FSamplePoints[0], 0, SimInfo.DT, kWaterDensity, {}, FFoilChord, FSubmergedDepth,
                               FFoilArea);
  // Pressure and section force on the frame.
  AddWrench(water.PressureForce.x, water.PressureForce.y, water.PressureForce.z, water.PressureMoment.x,
            water.PressureMoment.y, water.PressureMoment.z);
  const double* f = FLastForce.Wrench;
  AddWrench(f[0], f[1], f[2], f[3], f[4], f[5]);
  // The bottom where the foil touches it.
  GroundContact(SimInfo, W, InvW);
}

namespace {

template <typename F>
void ForEachHydroFoil(TBoatFrame& Frame, F&& Visit) {
  if (auto* foil = DynamicCast<THydroFoil>(&Frame)) Visit(*foil);
  for (int32_t i = 0; i < Frame.GetBoatChildCount(); ++i) ForEachHydroFoil(*Frame.GetBoatChild(i), Visit);
}

}  // namespace

double THydroFoil::WaterAddedInertia(const TCoord3DDbl& Point, const TCoord3DDbl& Axis) const {
  if (!(FAddedMassPerSpan > 0)) return 0;
  // A strip at r from the axis moves at Axis × r a unit of turn; across
  // the foil's plane that is r·(n × Axis), linear along the span a + t·b.
  TCoord3DDbl k, a, b;
  CrossProduct(k, FNormalWorld, Axis);
  Sub3D(a, FWettedTipWorld, Point);
  Sub3D(b, FWettedRootWorld, FWettedTipWorld);
  const double alpha = static_cast<double>(DotProduct(k, a)), beta = static_cast<double>(DotProduct(k, b));
  return FAddedMassPerSpan * static_cast<double>(Length3D(b)) * (alpha * alpha + alpha * beta + beta * beta / 3);
}

double WaterAddedInertia(TBoatFrame& Frame, const TCoord3DDbl& Point, const TCoord3DDbl& Axis) {
  double total = 0;
  ForEachHydroFoil(Frame, [&](THydroFoil& f) { total += f.WaterAddedInertia(Point, Axis); });
  return total;
}

// A lifting foil sheds its circulation as trailing vortices that turn the
// water behind it against its lift: by 2·CL/(π·AR) far behind a lifting
// line (Prandtl). A rudder blade behind a keel or a board meets that
// turned water; reaching from the hull to about the keel's depth, it sits
// partly beside the tip vortex, whose upwash outside the span cancels part
// of the downwash, so its mean over the blade is about half the far-field
// value. With the Kittiwake's keel close-hauled that takes 40 % of her
// leeway from her rudder's angle of attack; Larsson & Eliasson
// (Principles of Yacht Design, ch. 'Keel and rudder design') give about
// half. Only foils whose wetted centre lies downstream of another's
// trailing edge and inside its span's reach are washed, so twin rudders
// side by side leave each other alone, and going astern the rudder's
// wash reaches the keel instead.
TCoord3DDbl THydroFoil::WashFromFoilsAhead(const TD3DMatrixDbl& World, const TD3DMatrixDbl& InvWorld) const {
  TCoord3DDbl total{0, 0, 0};
  TBoat* boat = Boat();
  if (!boat || !boat->Parts() || FFoilArea <= 0) return total;
  TCoord3DDbl centre;
  Multiply4Fast(centre, FFoilWettedCentre, World);
  ForEachHydroFoil(*boat->Parts(), [&](THydroFoil& a) {
    if (&a == this) return;
    const TFoilForce& f = a.FLastForce;
    const double u = f.Speed, area = a.FFoilArea, span = a.FSubmergedDepth, chord = a.FFoilChord;
    if (area <= 1e-6 || span <= 1e-6 || chord <= 1e-6) return;
    // The water runs aft along its chord when it moves ahead. A foil met
    // from the side (a boat rolling or drifting at rest) or stalled sheds
    // no such wake; below a walking pace the wash is nothing to speak of.
    const double runX = 0.5 * (a.FFlowVelocities[0].x + a.FFlowVelocities[2].x);
    if (u < kWashMinSpeed || std::fabs(runX) < std::cos(kWashMaxAngle) * u) return;
    TD3DMatrixDbl wa, inva;
    a.GetWorldMatrix(wa);
    a.GetInverseWorldMatrix(inva);
    TCoord3DDbl at;
    Multiply4Fast(at, centre, inva);
    const TCoord3DDbl& c = a.FFoilWettedCentre;
    const double behind = runX < 0 ? c.x - at.x : at.x - c.x;
    if (behind < 0.5 * chord || std::fabs(at.y - c.y) > 0.5 * span || std::fabs(at.z - c.z) > span) return;
    const double cl = f.Wrench[1] / (0.5 * kWaterDensity * u * u * area);
    const double ar = std::max(static_cast<double>(a.ARCorrection) * span * span / area, 1.0);
    const double downwash = kWashShare * 2 * cl / (kPi * ar) * u;
    TCoord3DDbl world, local;
    Multiply3(world, TCoord3DDbl{0, -downwash, 0}, wa);
    Multiply3(local, world, InvWorld);
    total.x += local.x, total.y += local.y, total.z += local.z;
  });
  return total;
}

void THydroFoil::GroundContact(const TSimInfo& SimInfo, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW) {
  FAground = false;
  ISurfaceHeights* ground = FFoilEngine.Ground.Surface;
  if (!ground) return;
  TWaterSample corners[8];
  for (size_t i = 0; i < 8; ++i) {
    TCoord3DDbl p;
    Multiply4Fast(p, FGroundCorners[i], W);
    corners[i].x = p.x, corners[i].y = p.y, corners[i].z = p.z;
  }
  ground->GetHeights(8, corners);
  bool below = false;
  for (const TWaterSample& c : corners) below = below || c.z < c.Height;
  if (!below) return;
  THydroForces out;
  FFoilEngine.CalcForces(InvW, hmGround, SimInfo.Rate, out);
  const double a = out.Wetted.Area;
  FAground = a > 0;
  if (!FAground) return;
  if (TBoat* boat = Boat()) boat->ReportBottomContact();
  const TCoord3DDbl& pf = out.PressureForce;
  const double len = std::sqrt(pf.x * pf.x + pf.y * pf.y + pf.z * pf.z);
  if (len == 0) return;
  const TCoord3DDbl n{pf.x / len, pf.y / len, pf.z / len};
  TCoord3DDbl u;
  Multiply3(u,
            TCoord3DDbl{(FFoilPointsWorld[0].x - FPrevFoilPointsWorld[0].x) * SimInfo.Rate,
                        (FFoilPointsWorld[0].y - FPrevFoilPointsWorld[0].y) * SimInfo.Rate,
                        (FFoilPointsWorld[0].z - FPrevFoilPointsWorld[0].z) * SimInfo.Rate},
            InvW);
  const double k = a * KAground;
  AddForceAtPoint({k * n.x - 1000 * a * u.x, k * n.y - 2000 * a * u.y, k * n.z - 1000 * a * u.z},
                  out.Wetted.Centroid);
  const double omega = Boat() ? Boat()->Rates().z : 0;
  AddMomentZ(-1000 * a * DRzAground * omega);
}
