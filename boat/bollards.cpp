/*
 * Gives a boat a point that can be picked by a ray, pulled, and held in place by a spring.
 * PickBollard runs HitTest on the bollards of a container and keeps the one closest to the ray.
 * SetFixed records the world position and lights the mesh; from then on CalcForces pulls back
 * towards that position. PreSimulate has to run before Simulate in a step, because the velocity is
 * the difference between the position saved by the one and read by the other.
 */
#include "boat/bollards.h"

#include <cmath>
#include <numbers>

#include "boat/arrows.h"
#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/colors.h"
#include "foundation/intersections.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"
#include "platform/core/typinfo.h"

static const TPropList* BollardProps() {
  static const TPropList list{
      Prop::String("FileName", &TBollard::FileName, &TBollard::SetFileName),
      Prop::Integer("FixedColor", &TBollard::FixedColor, &TBollard::FixedColor, 0xFF505000LL).Measures(quNumber),
      Prop::Float("PickRadius", &TBollard::PickRadius, &TBollard::SetPickRadius, 1.0L).Measures(quLength),
      Prop::Float("MaxPullForce", &TBollard::MaxPullForce, &TBollard::MaxPullForce, 100.0L).Measures(quNumber),
      Prop::Float("Rx", &TBollard::Rx, &TBollard::SetRx).Measures(quAngle),
      Prop::Float("Ry", &TBollard::Ry, &TBollard::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TBollard::Rz, &TBollard::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBollard, TBoatFrame, &BollardProps)

namespace {
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
}  // namespace

TBollard::TBollard(TComponent* AOwner) : TBoatFrame(AOwner) {
  DefineRotation(raZ, rlWrap, 0, kTwoPi, 2);
  DefineRotation(raY, rlWrap, 0, kTwoPi, 1);
  DefineRotation(raX, rlWrap, 0, kTwoPi, 0);
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
}

// The loop runs from the last frame to the first, so that taking an arrow out does not shift the
// indexes still to be visited.
TBollard::~TBollard() {
  // An arrow hung under the bollard (the mooring line's pull) belongs to
  // whoever hung it there: it leaves before the bollard frees its children.
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i)
    if (auto* arrow = DynamicCast<TD3DArrow>(GetFrame(i))) arrow->SetParent(nullptr);
  // The mesh is the bollard's own: it leaves the tree before the bollard.
  FMesh.reset();
  DestroyTree();
  FSavedAppearance.reset();
}

// ---------------------------------------------------------------- mesh

void TBollard::SetFileName(const std::string& Value) {
  const std::string name = BoatFileNamePart(Value);
  if (name == FFileName) return;
  FFileName = name;
  FMesh.reset();
  // The saved appearance came from the old mesh; kept, a later release would put it on the new
  // one.
  FSavedAppearance.reset();
  if (name.empty()) return;
  // A bollard not yet hung below a boat has no Boat(), so its owner stands in when that is a boat.
  TBoat* boat = Boat() ? Boat() : DynamicCast<TBoat>(Owner());
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::optional<std::string> path = ResolveBoatFile(boat ? boat->Folder : std::string(), folder, name);
  if (!path)
    throw EBollardError("TBollard: Cannot find the mesh \"" + name + "\" in the boat's folder \"" + folder + "\".");
  std::unique_ptr<TD3DVisual> visual(TD3DVisual::CreateFromFile(*path, true));
  if (ID3DMesh* mesh = visual->Mesh())
    if (TD3DAppearanceList* own = mesh->GetAppearances()) visual->Appearances().Assign(*own);
  visual->SetUseMeshAppearances(false);
  visual->SetParent(this);
  // Until this move the local pointer owns the visual, so an exception in the steps above frees it
  // and leaves the bollard without a mesh.
  FMesh = std::move(visual);
  // A line made fast before the mesh came shows it on the new mesh too.
  if (FFixed) Highlight(true);
}

void TBollard::Highlight(bool On) {
  if (!FMesh || FMesh->Appearances().GetCount() == 0) return;
  TD3DAppearance* first = FMesh->Appearances().GetItem(0);
  if (On) {
    // Saving must happen on an unlit mesh: a second call with On would save the glow as the
    // original. SetFixed's early return and the fresh mesh in SetFileName ensure this.
    FSavedAppearance = std::make_unique<TD3DAppearance>();
    FSavedAppearance->Assign(*first);
    D3DMATERIAL8 m = first->Material();
    m.Specular = {0, 0, 0, 0};
    TD3DColorValue c;
    // The default 0xFF505000 gives red and green 0x50 / 255 = 0.31, blue 0 and alpha 1.
    D3DColorToColorValue(FixedColor, c);
    m.Emissive = {c.r, c.g, c.b, c.a};
    first->SetMaterial(m);
  } else if (FSavedAppearance) {
    first->Assign(*FSavedAppearance);
    FSavedAppearance.reset();
  }
}

// ---------------------------------------------------------------- mooring

void TBollard::SetFixed(bool Value) {
  if (Value == FFixed) return;
  FFixed = Value;
  // FFixed has to be set by now, since UpdateFixedPoint does nothing for a loose line.
  UpdateFixedPoint();
  Highlight(Value);
}

void TBollard::UpdateFixedPoint() {
  if (FFixed) FFixedPoint = WorldPosition();
}

void TBollard::SetPullForce(float X, float Y) noexcept {
  FPullForce = {std::isfinite(X) ? X : 0.0f, std::isfinite(Y) ? Y : 0.0f};
}

bool TBollard::HitTest(const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, float& Distance) {
  if ((VisFlags() & (vfVisible | vfInView)) != (vfVisible | vfInView)) return false;
  const TCoord3DDbl c = WorldPosition();
  // The plane through the bollard square to the ray: where the ray meets
  // it is the ray's closest point to the bollard.
  TCoord3DDbl p1, p2;
  // p1 and p2 are both square to Direction, so c, q2 and q3 span the plane that the ray crosses at
  // a right angle.
  Perpendicular(p1, Direction);
  CrossProduct(p2, Direction, p1);
  const TCoord3DDbl l2{Origin.x + Direction.x, Origin.y + Direction.y, Origin.z + Direction.z};
  const TCoord3DDbl q2{c.x + p1.x, c.y + p1.y, c.z + p1.z};
  const TCoord3DDbl q3{c.x + p2.x, c.y + p2.y, c.z + p2.z};
  TCoord3DDbl x;
  if (!LinePlaneIntersection(Origin, l2, c, q2, q3, x)) return false;
  // Set on a near miss too. A ray from (0, 1, 0) along x meets the plane of a bollard at (10, 0,
  // 0) in (10, 1, 0): distance 1, which still hits with a radius of 1.
  Distance = static_cast<float>(Distance3D(x, c));
  return Distance <= FPickRadius;
}

// ---------------------------------------------------------------- simulation

void TBollard::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  // Equal positions make the first step's velocity start from here and not from a stale place.
  FWorldPos = FPrevWorldPos = WorldPosition();
  FVelocity = {0, 0, 0};
  UpdateFixedPoint();
}

void TBollard::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevWorldPos = FWorldPos;
}

void TBollard::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  FWorldPos = WorldPosition();
  const double rate = SimInfo.Rate;
  FVelocity = {(FWorldPos.x - FPrevWorldPos.x) * rate, (FWorldPos.y - FPrevWorldPos.y) * rate,
               (FWorldPos.z - FPrevWorldPos.z) * rate};
}

void TBollard::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  if (!FFixed) {
    AddForce({FPullForce.x, FPullForce.y, 0});
    return;
  }
  const TCoord3DDbl p = WorldPosition();
  // Scaling by the whole boat's mass gives light and heavy boats the same swing; without a boat
  // the bollard's own mass counts.
  const double m = Boat() ? Boat()->GetTotalMass() : GetTotalMass();
  double k = 25 * m;
  const double dt = SimInfo.DT;
  // A step of 0.2 s leaves a quarter of k.
  if (dt > 0.1) k *= (0.1 / dt) * (0.1 / dt);
  TCoord3DDbl f{k * (FFixedPoint.x - p.x), k * (FFixedPoint.y - p.y), 0};
  const double fmax = kGravity * m;
  const double len = std::hypot(f.x, f.y);
  // Both components shrink by the same factor, so the direction stays. At 2000 kg k is 50000 N/m,
  // and the cap of about 19620 N is reached 0.39 m from the fixed point.
  if (len > fmax) f = {f.x * fmax / len, f.y * fmax / len, 0};
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  TCoord3DDbl local;
  // The spring is worked out in world axes but AddForce takes bollard axes. The user's pull is
  // already in those, so it is added after the turn and lies outside the cap.
  Multiply3(local, f, inverse);
  local.x += FPullForce.x;
  local.y += FPullForce.y;
  AddForce(local);
}

TBollard* PickBollard(const TBoatFrames& Container, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction,
                      float& Distance) {
  TBollard* best = nullptr;
  float bestDistance = 1e32f;
  for (int32_t i = 0; i < Container.GetBollardCount(); ++i) {
    TBollard* b = Container.GetBollard(i);
    float d;
    // Closest means closest to the ray, not to its origin. On a tie the earlier bollard in the
    // container wins, and Distance stays untouched when nothing is hit.
    if (b->HitTest(Origin, Direction, d) && d < bestDistance) best = b, bestDistance = d;
  }
  if (best) Distance = bestDistance;
  return best;
}
