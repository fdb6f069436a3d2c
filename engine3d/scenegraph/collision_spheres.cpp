/*
 * Attaches collision spheres to 3D frames, tests pairs for overlap and turns an overlap into a
 * spring force and a contact point. A sphere keeps its centre in its parent frame's axes and a
 * cached world centre beside it. UpdateWorldCentre has to run after the frame or centre moves and
 * before Collide, whose overlap test reads only the cached centres. Spheres can also be kept as
 * plain list items, which are streamed and turned into components on request.
 */
#include "engine3d/scenegraph/collision_spheres.h"

#include <cmath>

#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/matrices.h"
#include "platform/core/filer.h"

KV_IMPLEMENT_CLASS(TCollisionSphere, TDXComponent)
KV_IMPLEMENT_CLASS(TCollisionSphereList, TDynamicList)

// ---------------------------------------------------------------- TCollisionSphere

TCollisionSphere::TCollisionSphere(TComponent* AOwner) : TDXComponent(AOwner) {}

TCollisionSphere::~TCollisionSphere() { DestroyTree(); }

// Null when there is no parent or the parent is not a TD3DFrame; callers have to handle that.
TD3DFrame* TCollisionSphere::ParentFrame() const noexcept { return DynamicCast<TD3DFrame>(Parent()); }

void TCollisionSphere::BoundsChanged() {
  if (TD3DFrame* frame = ParentFrame()) frame->InvalidateCollisionBounds();
}

void TCollisionSphere::Assign(TPersistent* Source) {
  TDXComponent::Assign(Source);
  if (auto* source = DynamicCast<TCollisionSphere>(Source)) {
    FCentre = source->FCentre;
    FRadius = source->FRadius;
    // The world centre is not copied, so it stays old until the next UpdateWorldCentre.
    BoundsChanged();
  }
}

void TCollisionSphere::SetCentre(const TCoord3DDbl& Value) {
  // Setting an equal value must not invalidate the frame's bounds.
  if (IsEqual(Value, FCentre)) return;
  FCentre = Value;
  BoundsChanged();
}

void TCollisionSphere::SetRadius(float Value) {
  if (Value == FRadius) return;
  FRadius = Value;
  BoundsChanged();
}

// Changes the local centre for good, so calling it twice applies M twice. The world centre is not
// refreshed.
void TCollisionSphere::TransformCentre(const TD3DMatrixDbl& M) {
  Multiply4Fast(FCentre, FCentre, M);
  BoundsChanged();
}

void TCollisionSphere::UpdateWorldCentre(const TD3DMatrixDbl& World) { Multiply4Fast(FWorldCentre, FCentre, World); }

bool TCollisionSphere::Collide(TCollisionSphere& Other, TCoord3DDbl& Force, TCoord3DDbl& Point) {
  TD3DFrame* mine = ParentFrame();
  TD3DFrame* theirs = Other.ParentFrame();
  if (!mine || !theirs) return false;
  const Extended d = Distance3D(FWorldCentre, Other.FWorldCentre);
  // Strict test: radii 1 and 1 touch at 1.999 but not at 2. Force and Point stay untouched without
  // contact.
  if (!(static_cast<Extended>(FRadius) + Other.FRadius > d)) return false;
  TD3DMatrixDbl toMine;
  mine->GetInverseWorldMatrix(toMine);
  TCoord3DDbl b;
  // FCentre is already in this frame's axes; bringing the other centre there too makes Force and
  // Point come out in them.
  Multiply4Fast(b, Other.FWorldCentre, toMine);
  return ContactForce(FCentre, b, Force, FRadius, Other.FRadius, mine->GetStiffness(), theirs->GetStiffness(), Point);
}

// Does not check for overlap: spheres apart give a negative p and a pulling force, so callers test
// first. With radii 1, centres 1.5 apart and stiffnesses 1000 and 3000, p is 0.5, k is 750 and the
// force 375.
bool ContactForce(const TCoord3DDbl& A, const TCoord3DDbl& B, TCoord3DDbl& Force, float RadiusA, float RadiusB,
                  float StiffnessA, float StiffnessB, TCoord3DDbl& Point) {
  const double sum = static_cast<double>(StiffnessA) + StiffnessB;
  if (!(sum > 0)) return false;
  TCoord3DDbl n{A.x - B.x, A.y - B.y, A.z - B.z};
  const double length = static_cast<double>(Length3D(n));
  // Coinciding centres have no direction, and dividing by their distance would fail; +x is used
  // instead.
  if (length <= 0.000001)
    n = {1, 0, 0};
  else
    n = {n.x / length, n.y / length, n.z / length};
  const double p = static_cast<double>(RadiusA) + RadiusB - length;
  const double k = static_cast<double>(StiffnessA) * StiffnessB / sum;
  Force = {n.x * k * p, n.y * k * p, n.z * k * p};
  const double s = p * StiffnessB / sum;
  const double along = RadiusB - s;
  Point = {B.x + n.x * along, B.y + n.y * along, B.z + n.z * along};
  return true;
}

// ---------------------------------------------------------------- TCollisionSphereList

TCollisionSphereList::TCollisionSphereList() : TDynamicList(sizeof(TCollisionSphereItem), false) {}

void TCollisionSphereList::AddSphere(const TCoord3DDbl& Centre, float Radius) {
  TCollisionSphereItem item{Centre, {0, 0, 0}, Radius};
  Add(&item);
}

// Throws for an index outside the list. The new sphere gets no parent here; until it has a frame,
// Collide returns false.
TCollisionSphere* TCollisionSphereList::CreateSphere(int32_t Index, TComponent* Owner) const {
  if (Index < 0 || Index >= Count()) throw EListError(RtlConsts::SListIndexError, Index);
  const TCollisionSphereItem& item = Sphere(Index);
  auto* sphere = new TCollisionSphere(Owner);
  sphere->SetCentre(item.Centre);
  sphere->SetRadius(item.Radius);
  return sphere;
}

// Reads a nested list, ((x y z) radius). Fewer than three coordinates raise EReadError. The world
// centre is not streamed and starts at zero.
void TCollisionSphereList::ReadItem(TReader& Reader, void* Item) {
  auto& item = *static_cast<TCollisionSphereItem*>(Item);
  Reader.ReadListBegin();
  Reader.ReadListBegin();
  double c[3];
  for (double& v : c) {
    if (Reader.EndOfList()) throw EReadError(RtlConsts::SInvalidPropertyValue);
    v = Reader.ReadSingle();
  }
  Reader.ReadListEnd();
  item.Centre = {c[0], c[1], c[2]};
  item.WorldCentre = {0, 0, 0};
  item.Radius = Reader.ReadSingle();
  Reader.ReadListEnd();
}

// Must match the nesting and order in ReadItem. Coordinates are narrowed to single precision, so a
// centre may come back slightly rounded.
void TCollisionSphereList::WriteItem(TWriter& Writer, const void* Item) {
  const auto& item = *static_cast<const TCollisionSphereItem*>(Item);
  Writer.WriteListBegin();
  Writer.WriteListBegin();
  Writer.WriteSingle(static_cast<float>(item.Centre.x));
  Writer.WriteSingle(static_cast<float>(item.Centre.y));
  Writer.WriteSingle(static_cast<float>(item.Centre.z));
  Writer.WriteListEnd();
  Writer.WriteSingle(item.Radius);
  Writer.WriteListEnd();
}
