// The frame physics protocol: the three force-pass walks, moving a wrench
// into the parent, gravity, the subtree mass model and the sphere contact
// test. The scene's physics step that drives them is TScene::Simulate.
#include <cmath>

#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/matrices.h"

// ---------------------------------------------------------------- forces

void TD3DFrame::AddForce(const TCoord3DDbl& F) { AddTo3D(FForce, F); }

// F and P are in the frame's own axes, P measured from its origin, and the moment is P × F about
// that origin. A force (0, 0, 10) at (1, 0, 0) adds the moment (0, -10, 0).
void TD3DFrame::AddForceAtPoint(const TCoord3DDbl& F, const TCoord3DDbl& P) {
  AddTo3D(FForce, F);
  TCoord3DDbl m;
  CrossProduct(m, P, F);
  AddTo3D(FMoment, m);
}

void TD3DFrame::AddWrench(double Fx, double Fy, double Fz, double Mx, double My, double Mz) {
  FForce = {FForce.x + Fx, FForce.y + Fy, FForce.z + Fz};
  FMoment = {FMoment.x + Mx, FMoment.y + My, FMoment.z + Mz};
}

// Vectors are rows: the 3x3 part of the local matrix turns F and M into the parent's axes, and row
// 4 is the frame's origin there. Moving the force to the parent's origin adds p × f, so (1, 0, 0)
// at offset (0, 2, 0) brings the extra moment (0, 0, -2). Both inputs are read before an output is
// written, so the same variables may serve as both.
void TD3DFrame::WrenchToParent(const TCoord3DDbl& F, const TCoord3DDbl& M, TCoord3DDbl& ParentF,
                               TCoord3DDbl& ParentM) {
  const TD3DMatrixDbl& local = LocalMatrixRef();
  TCoord3DDbl f, m, pxf;
  Multiply3(f, F, local);
  Multiply3(m, M, local);
  const TCoord3DDbl p{local._41, local._42, local._43};
  CrossProduct(pxf, p, f);
  ParentF = f;
  ParentM = {m.x + pxf.x, m.y + pxf.y, m.z + pxf.z};
}

TCoord3DDbl TD3DFrame::GetLocalUp() {
  if (FFrameDirty & fdLocalUp) {
    const TD3DMatrixDbl& world = WorldMatrixRef();
    // From the earth's centre, kEarthRadius below world z = 0, through the
    // origin of the frame.
    TCoord3DDbl up{world._41, world._42, world._43 + kEarthRadius}, unit;
    // A frame at the earth's centre has no direction to normalize and falls back to world z.
    if (!NormalizeSafe(unit, up)) unit = {0, 0, 1};
    // Only the rotation of the inverse applies, because up is a direction and not a point.
    Multiply3(FLocalUp, unit, InverseWorldMatrixRef());
    FFrameDirty &= static_cast<uint16_t>(~fdLocalUp);
  }
  return FLocalUp;
}

void TD3DFrame::CalcForces(const TSimInfo& SimInfo) {
  (void)SimInfo;
  // Written as a negation so that NaN is turned away along with zero and negative mass.
  if (!(FMass > 0)) return;
  const TCoord3DDbl up = GetLocalUp();
  // The weight uses the frame's own mass, not the subtree total: the compute pass visits the parts
  // too, and each adds its own. w is negative, so the force points against up; a mass of 2 gives
  // -19.62.
  const double w = static_cast<double>(FMass) * -kGravity;
  AddForceAtPoint({up.x * w, up.y * w, up.z * w}, FCG);
}

float TD3DFrame::GetStiffness() { return 1e12f; }

// ---------------------------------------------------------------- force passes
//
// All three visit the frame they start at and, recursively, every child
// frame that simulates in mode 0 (physics), children last to first, so that
// replayed and remote bodies and their parts keep no forces.

namespace {
// A child that fails this also hides everything below it, since the walks do not descend past it.
// The frame a walk starts at is not tested.
inline bool TakesForces(const TD3DFrame* f) { return f->Simulating() && f->SimMode() == smPhysics; }
}  // namespace

// Forces are only ever added in the other two passes, so this one has to come before them or the
// last sum is counted again.
void TD3DFrame::ClearForcesTree() {
  ClearForce();
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) {
    TD3DFrame* child = GetFrame(i);
    if (TakesForces(child)) child->ClearForcesTree();
  }
}

void TD3DFrame::ComputeForcesTree(const TSimInfo& SimInfo) {
  CalcForces(SimInfo);
  // Contacts are tested here so that their forces are in the accumulator before the children's
  // wrenches are gathered. A frame outside a scene has nothing to test against.
  if ((FOptions & foCollider) && GetCollisionSphereCount() > 0 && Scene()) Scene()->CheckCollisions(this);
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) {
    // CalcForces and the contact callbacks can be overridden and may remove frames; the count is
    // read again so that a shortened list is not indexed past its end.
    if (i >= GetFrameCount()) continue;
    TD3DFrame* child = GetFrame(i);
    if (TakesForces(child)) child->ComputeForcesTree(SimInfo);
  }
}

void TD3DFrame::AccumulateChildForces() {
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) {
    TD3DFrame* child = GetFrame(i);
    if (!TakesForces(child)) continue;
    // Depth first: the child must hold the wrenches of its own parts before its sum moves up. The
    // child keeps its accumulator, so a second run without clearing would add the same forces
    // twice.
    child->AccumulateChildForces();
    if (IsZero3D(child->FForce) && IsZero3D(child->FMoment)) continue;
    TCoord3DDbl f, m;
    child->WrenchToParent(child->FForce, child->FMoment, f, m);
    AddTo3D(FForce, f);
    AddTo3D(FMoment, m);
  }
}

// ---------------------------------------------------------------- mass model

void TD3DFrame::SetMass(float Value) {
  // An unchanged value returns early and keeps the cached totals here and in the parents.
  if (Value == FMass) return;
  FMass = Value;
  InvalidateMassUp();
}

void TD3DFrame::SetCG(const TCoord3DDbl& Value) {
  if (IsEqual(Value, FCG)) return;
  FCG = Value;
  InvalidateMassUp();
}

void TD3DFrame::SetInertia(const TCoord3DDbl& Value) {
  if (IsEqual(Value, FInertia)) return;
  FInertia = Value;
  InvalidateMassUp();
}

// FirstMoment is the sum of mass times position, which UpdateMassProperties divides by the total
// mass. With a parent of mass 1 at its origin and a child of mass 3 at (2, 0, 0), it is 6 along x,
// and the CG lands at 6 / 4 = 1.5.
void TD3DFrame::CalcMassProperties(double& Mass, TCoord3DDbl& FirstMoment, TCoord3DDbl& Inertia) {
  Mass = FMass;
  FirstMoment = {FMass * FCG.x, FMass * FCG.y, FMass * FCG.z};
  Inertia = FInertia;
  // Children count as point masses at their total CG; their own inertia is
  // not added.
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) {
    TD3DFrame* child = GetFrame(i);
    // Asking for the child's totals refreshes its cache if dirty, so the recursion runs through
    // the getters and stops at clean subtrees.
    const double m = child->GetTotalMass();
    if (m == 0) continue;
    TCoord3DDbl p;
    Multiply4Fast(p, child->GetTotalCG(), child->LocalMatrixRef());
    Mass += m;
    FirstMoment = {FirstMoment.x + m * p.x, FirstMoment.y + m * p.y, FirstMoment.z + m * p.z};
    // Each axis gains the mass times its squared distance from that axis.
    Inertia = {Inertia.x + m * (p.y * p.y + p.z * p.z), Inertia.y + m * (p.x * p.x + p.z * p.z),
               Inertia.z + m * (p.x * p.x + p.y * p.y)};
  }
}

void TD3DFrame::UpdateMassProperties() {
  double mass;
  TCoord3DDbl first, inertia;
  CalcMassProperties(mass, first, inertia);
  FTotalMass = static_cast<float>(mass);
  FTotalInertia = inertia;
  // A subtree without mass gets its CG at the origin instead of a division by zero.
  if (FTotalMass > 0)
    FTotalCG = {first.x / FTotalMass, first.y / FTotalMass, first.z / FTotalMass};
  else
    FTotalCG = {0, 0, 0};
  FFrameDirty &= static_cast<uint16_t>(~fdMass);
}

float TD3DFrame::GetTotalMass() {
  if (FFrameDirty & fdMass) UpdateMassProperties();
  return FTotalMass;
}

TCoord3DDbl TD3DFrame::GetTotalCG() {
  if (FFrameDirty & fdMass) UpdateMassProperties();
  return FTotalCG;
}

TCoord3DDbl TD3DFrame::GetTotalInertia() {
  if (FFrameDirty & fdMass) UpdateMassProperties();
  return FTotalInertia;
}

// ---------------------------------------------------------------- collisions

void TD3DFrame::GetCollisionBounds(TCoord3DDbl& Centre, double& Radius) {
  const int32_t n = GetCollisionSphereCount();
  if (n == 0) {
    Centre = {0, 0, 0};
    Radius = 0;
    return;
  }
  // A box over the centres, started at the last sphere; spheres of radius
  // 0 after the first with a radius do not count.
  const TCollisionSphere* last = GetCollisionSphere(n - 1);
  TBox3DDbl box{last->Centre(), last->Centre()};
  double running = last->Radius();
  for (int32_t i = n - 2; i >= 0; --i) {
    const TCollisionSphere* s = GetCollisionSphere(i);
    const TCoord3DDbl& c = s->Centre();
    // No sphere with a radius has been met yet, so the box starts afresh here and drops the
    // centres before it.
    if (running == 0) {
      box = {c, c};
      running = s->Radius();
    } else if (s->Radius() > 0) {
      box.Min = {std::fmin(box.Min.x, c.x), std::fmin(box.Min.y, c.y), std::fmin(box.Min.z, c.z)};
      box.Max = {std::fmax(box.Max.x, c.x), std::fmax(box.Max.y, c.y), std::fmax(box.Max.z, c.z)};
      if (s->Radius() > running) running = s->Radius();
    }
  }
  Centre = {(box.Min.x + box.Max.x) / 2, (box.Min.y + box.Max.y) / 2, (box.Min.z + box.Max.z) / 2};
  // Half the box diagonal plus the largest radius encloses each counted sphere, though not
  // tightly. Radii 2 at (0, 0, 0) and 1 at (0, 6, 8) give 5 + 2 = 7.
  Radius = static_cast<double>(Distance3D(Centre, box.Max)) + running;
}

const TCoord3DDbl& TD3DFrame::GetBoundsCentre() {
  if (FFrameDirty & fdBoundsCentre) {
    GetCollisionBounds(FBoundsCentre, FBoundsRadius);
    FFrameDirty &= static_cast<uint16_t>(~fdBoundsCentre);
  }
  return FBoundsCentre;
}

double TD3DFrame::GetBoundsRadius() {
  // Called for its side effect: it refreshes the radius together with the centre.
  GetBoundsCentre();
  return FBoundsRadius;
}

const TCoord3DDbl& TD3DFrame::GetWorldBoundsCentre() {
  if (FFrameDirty & (fdWorldBoundsCentre | fdBoundsCentre)) {
    const TCoord3DDbl& local = GetBoundsCentre();
    Multiply4Fast(FWorldBoundsCentre, local, WorldMatrixRef());
    FFrameDirty &= static_cast<uint16_t>(~fdWorldBoundsCentre);
  }
  return FWorldBoundsCentre;
}

void TD3DFrame::UpdateCollisionSpheres() {
  const TD3DMatrixDbl& world = WorldMatrixRef();
  for (int32_t i = 0; i < GetCollisionSphereCount(); ++i) GetCollisionSphere(i)->UpdateWorldCentre(world);
  FFrameDirty &= static_cast<uint16_t>(~fdSpheres);
}

// The contact force goes to this frame alone; Other is left unchanged apart from its caches. At
// most one pair counts per call.
void TD3DFrame::CheckCollision(TD3DFrame* Other) {
  if (!Other || Other == this) return;
  // 1. Bounding spheres that only touch do not collide.
  const Extended d = Distance3D(GetWorldBoundsCentre(), Other->GetWorldBoundsCentre());
  // Two unit spheres 2.0 apart fail the strict comparison, and so does a NaN distance.
  if (!(d < static_cast<Extended>(GetBoundsRadius()) + Other->GetBoundsRadius())) return;
  // 2.
  if (FFrameDirty & fdSpheres) UpdateCollisionSpheres();
  if (Other->FFrameDirty & fdSpheres) Other->UpdateCollisionSpheres();
  // 3. The first touching pair, both lists last to first.
  for (int32_t i = GetCollisionSphereCount() - 1; i >= 0; --i) {
    TCollisionSphere* mine = GetCollisionSphere(i);
    for (int32_t j = Other->GetCollisionSphereCount() - 1; j >= 0; --j) {
      TCoord3DDbl force, point;
      if (mine->Collide(*Other->GetCollisionSphere(j), force, point)) {
        AddForceAtPoint(force, point);
        Collided(Other);
        return;
      }
    }
  }
}
