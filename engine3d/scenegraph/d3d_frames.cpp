// Frames: rotations, matrices, invalidation, hierarchy, scene lists,
// streaming, contents and file loading. The physics protocol is in
// frame_physics.cpp.
#include "engine3d/scenegraph/d3d_frames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine3d/scenegraph/scenes.h"
#include "engine3d/scenegraph/visual_merge.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/angles.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"
#include "platform/core/filer.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "platform/core/typinfo.h"

// Places the nodes of a 3D scene tree and carries what hangs under them. Setters for rotation,
// position and matrix store the new value and set dirty bits here, on the subtree and on the
// ancestors' mass; the matrix getters do the work later, composing rotations into the local matrix
// and multiplying it by the parent's world matrix. Inserting and removing children keeps separate
// lists of frames, spheres, visuals and lights in step with the tree and the scene. Collision
// spheres are streamed through a temporary list, whose property is published here, and are rebuilt
// from it after saving or loading.
static const TPropList* FrameProps() {
  static const TPropList list{
      Prop::Class("CollisionSpheres", &TD3DFrame::GetCollisionSpheres),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TD3DFrame, TD3DComponent, &FrameProps)

TD3DFrame::TD3DFrame(TComponent* AOwner) : TD3DComponent(AOwner) {
  // Must start as identity because the position lives in row 4 of this matrix and the setters
  // change only parts of it.
  IdentityMatrix(FLocalMatrix);
  IdentityMatrix(FWorldMatrix);
  IdentityMatrix(FInverseWorldMatrix);
}

TD3DFrame::~TD3DFrame() {
  // The tree is taken down while the frame's other fields are still alive. The sphere list is
  // separate from the sphere children and exists only around streaming, so it is usually null
  // here.
  DestroyTree();
  delete FCollisionSpheres;
  FCollisionSpheres = nullptr;
}

// ---------------------------------------------------------------- rotations

const TFrameRotation& TD3DFrame::Rotation(int32_t Index) const noexcept {
  // The zeroed record stands in for a frame that has never stored a rotation. Otherwise an index
  // outside 0..5 reads record 5, the same slot DefineRotation gives to indices it does not accept.
  static const TFrameRotation kUndefined{};
  return FRotations ? FRotations->Records[Index < 0 || Index > 5 ? 5 : Index] : kUndefined;
}

// Rotations are allocated on first write, so a frame that is only positioned carries none. Call it
// only when something will be stored.
TD3DFrame::TFrameRotations& TD3DFrame::EditRotations() {
  if (!FRotations) FRotations = std::make_unique<TFrameRotations>();
  return *FRotations;
}

// Count and Order record the sequence of definitions, while Records is addressed by Index; the two
// are independent. Defining index 2 and then index 0 gives Order {2, 0}, and composition follows
// Order. An index outside 0..4 lands in record 5.
void TD3DFrame::DefineRotation(uint8_t Axis, uint8_t LimitMode, float Min, float Max, int32_t Index) {
  if (RotationCount() >= 6)
    throw ED3DFrameError("TD3DFrame.DefineRotation: Maximum number of rotations per frame exceeded.");
  const int32_t record = Index >= 0 && Index <= 4 ? Index : 5;
  TFrameRotations& rotations = EditRotations();
  rotations.Order[rotations.Count++] = static_cast<int8_t>(record);
  TFrameRotation& r = rotations.Records[record];
  // An axis or limit mode out of range falls back to raZ or rlNone, so the later switch and
  // comparisons meet only known values.
  r.Axis = Axis <= raZ ? Axis : raZ;
  r.LimitMode = LimitMode <= rlWrap ? LimitMode : rlNone;
  r.Defined = 1;
  // Comes after LimitMode is set, because the limits are applied to the record's current value at
  // once and the mode decides how.
  SetRotationLimits(record, Min, Max);
  // A new rotation changes the composition even when its value is 0.
  Invalidate();
}

void TD3DFrame::SetRotationLimits(int32_t Index, double Min, double Max) {
  if (Index < 0 || Index > 5) return;
  TFrameRotation& r = EditRotations().Records[Index];
  r.Min = Min;
  r.Max = Max;
  // Sends the current value through the limits again, so narrowing a clamped range also moves a
  // value now outside it: 2.0 with new limits 0..1 becomes 1.0.
  SetRotationValue(Index, r.Value);
}

// Limits the value, then caches its sine and cosine so that composing matrices needs no
// trigonometry. Every change of a rotation value has to go through here, or the cached pair no
// longer matches Value. An index outside 0..5 is ignored.
void TD3DFrame::SetRotationValue(int32_t Index, double Value) {
  if (Index < 0 || Index > 5) return;
  // An undefined record with the value unchanged stays unallocated.
  if (!FRotations && Value == 0) return;
  TFrameRotation& r = EditRotations().Records[Index];
  if (r.LimitMode == rlClamp) {
    if (Value < r.Min)
      Value = r.Min;
    else if (Value > r.Max)
      Value = r.Max;
  } else if (r.LimitMode == rlWrap && std::isfinite(Value)) {
    // Wrapping uses Min alone as its reference; Max plays no part in this mode. Infinite and NaN
    // values skip it.
    NormalizeAngle(Value, r.Min);
  }
  // Compared after limiting, so pushing a clamped rotation further past its limit invalidates
  // nothing.
  if (Value == r.Value) return;
  r.Value = Value;
  r.Sine = std::sin(Value);
  r.Cosine = std::cos(Value);
  Invalidate();
}

void TD3DFrame::SetRx(double Value) { SetRotationValue(0, Value); }
void TD3DFrame::SetRy(double Value) { SetRotationValue(1, Value); }
void TD3DFrame::SetRz(double Value) { SetRotationValue(2, Value); }
void TD3DFrame::SetRotation3(double Value) { SetRotationValue(3, Value); }
void TD3DFrame::SetRotation4(double Value) { SetRotationValue(4, Value); }
void TD3DFrame::SetRotation5(double Value) { SetRotationValue(5, Value); }

namespace {
void RotationOf(TD3DMatrixDbl& M, const TFrameRotation& r) {
  switch (r.Axis) {
    case raX: RotationXMatrix(M, r.Sine, r.Cosine); break;
    case raY: RotationYMatrix(M, r.Sine, r.Cosine); break;
    default: RotationZMatrix(M, r.Sine, r.Cosine); break;
  }
}
}  // namespace

// Rebuilds only the turning part. The position exists nowhere but in row 4, so it is saved before
// the matrix is overwritten and put back at the end.
void TD3DFrame::RecomposeLocalMatrix() {
  const double px = FLocalMatrix._41, py = FLocalMatrix._42, pz = FLocalMatrix._43;
  const int32_t count = RotationCount();
  if (count == 0) {
    IdentityMatrix(FLocalMatrix);
  } else {
    // With row vectors a point is turned first by the last defined
    // rotation and last by the first one.
    const TFrameRotations& rotations = *FRotations;
    // With Order {0, 1} this starts from record 1 and the loop multiplies record 0 on the right,
    // giving R1·R0.
    RotationOf(FLocalMatrix, rotations.Records[rotations.Order[count - 1]]);
    TD3DMatrixDbl r;
    for (int32_t i = count - 2; i >= 0; --i) {
      RotationOf(r, rotations.Records[rotations.Order[i]]);
      // The destination is also the first operand, so MultiplyRotation must keep supporting that
      // overlap.
      MultiplyRotation(FLocalMatrix, FLocalMatrix, r);
    }
  }
  FLocalMatrix._41 = px;
  FLocalMatrix._42 = py;
  FLocalMatrix._43 = pz;
}

// ---------------------------------------------------------------- matrices

const TD3DMatrixDbl& TD3DFrame::LocalMatrixRef() {
  // With foFixedMatrix the stored matrix is taken as it is and the rotations are not consulted.
  // The bit is cleared before the hook, so a hook that asks for the local matrix gets it without
  // starting the work again.
  if (FFrameDirty & fdLocal) {
    if (!(FOptions & foFixedMatrix)) RecomposeLocalMatrix();
    FFrameDirty &= static_cast<uint16_t>(~fdLocal);
    LocalMatrixChanged();
  }
  return FLocalMatrix;
}

const TD3DMatrixDbl& TD3DFrame::WorldMatrixRef() {
  // Row vectors put the local matrix on the left: a child at x = 1 under an unrotated parent at x
  // = 10 ends at x = 11. Asking the parent first brings its whole chain up to date, which
  // MarkWorldPlacement relies on for its early exit.
  if (FFrameDirty & fdWorld) {
    if (FParentFrame) {
      MatrixMultiply(FWorldMatrix, LocalMatrixRef(), FParentFrame->WorldMatrixRef());
    } else if (TD3DComponent* parent = RenderParent()) {
      TD3DMatrixDbl parentWorld;
      parent->GetWorldMatrix(parentWorld);
      MatrixMultiply(FWorldMatrix, LocalMatrixRef(), parentWorld);
    } else {
      // A root frame's own local matrix does not place it.
      IdentityMatrix(FWorldMatrix);
    }
    FFrameDirty &= static_cast<uint16_t>(~fdWorld);
  }
  return FWorldMatrix;
}

const TD3DMatrixDbl& TD3DFrame::InverseWorldMatrixRef() {
  // Has its own dirty bit, so frames whose inverse is never asked for never pay for the inversion.
  if (FFrameDirty & fdInverseWorld) {
    InvertAffine(FInverseWorldMatrix, WorldMatrixRef());
    FFrameDirty &= static_cast<uint16_t>(~fdInverseWorld);
  }
  return FInverseWorldMatrix;
}

void TD3DFrame::GetLocalMatrix(TD3DMatrixDbl& M) { M = LocalMatrixRef(); }

// The inverse is computed anew on each call, so a caller needing it repeatedly should keep the
// result.
void TD3DFrame::GetInverseLocalMatrix(TD3DMatrixDbl& M) {
  InvertAffine(M, LocalMatrixRef());
  FFrameDirty &= static_cast<uint16_t>(~fdInverseLocal);
}

void TD3DFrame::GetWorldMatrix(TD3DMatrixDbl& M) { M = WorldMatrixRef(); }

void TD3DFrame::GetInverseWorldMatrix(TD3DMatrixDbl& M) { M = InverseWorldMatrixRef(); }

TCoord3DDbl TD3DFrame::WorldPosition() {
  const TD3DMatrixDbl& w = WorldMatrixRef();
  return {w._41, w._42, w._43};
}

// ---------------------------------------------------------------- invalidation

void TD3DFrame::MarkWorldPlacement() {
  // A frame that carries all the world bits already has them on its whole
  // subtree: they are cleared only through the world matrix, which clears
  // the parent's first.
  if ((FFrameDirty & fdWorldPlacement) == fdWorldPlacement) return;
  // When only some of the bits are set the walk must go on, since part of the subtree may have
  // been brought up to date since the last marking. Lights are told directly through their own
  // hook.
  FFrameDirty |= fdWorldPlacement;
  for (int32_t i = GetLightCount() - 1; i >= 0; --i) GetLight(i)->WorldPlacementChanged();
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) GetFrame(i)->MarkWorldPlacement();
}

// Goes all the way to the root without an early exit, because the combined mass of every ancestor
// depends on this frame.
void TD3DFrame::InvalidateMassUp() {
  for (TD3DFrame* f = this; f; f = f->FParentFrame) f->FFrameDirty |= fdMass;
}

// The local matrix is marked for recomposition only when the rotations own it. Mass marking starts
// at the parent: moving a frame leaves its own mass alone but shifts its share in the parent's
// total.
void TD3DFrame::Invalidate() {
  TD3DComponent::Invalidate();
  FFrameDirty |= fdInverseLocal;
  if (!(FOptions & foFixedMatrix)) FFrameDirty |= fdLocal;
  MarkWorldPlacement();
  if (FParentFrame) FParentFrame->InvalidateMassUp();
}

void TD3DFrame::InvalidateCollisionBounds() {
  FFrameDirty |= fdBoundsCentre | fdWorldBoundsCentre | fdSpheres;
}

// ---------------------------------------------------------------- placement

void TD3DFrame::SetPosition(const TCoord3DDbl& Value) {
  // Comparing with the stored row is valid even while recomposition is pending, since that never
  // changes the position.
  if (Value.x == FLocalMatrix._41 && Value.y == FLocalMatrix._42 && Value.z == FLocalMatrix._43) return;
  FLocalMatrix._41 = Value.x;
  FLocalMatrix._42 = Value.y;
  FLocalMatrix._43 = Value.z;
  // A move does not affect the turning part, so the recomposition bit goes back to what it was
  // before Invalidate. Without this, moving a frame whose matrix was set directly would rebuild it
  // from the rotations and lose that matrix.
  const uint16_t localBit = FFrameDirty & fdLocal;
  Invalidate();
  FFrameDirty = static_cast<uint16_t>((FFrameDirty & ~fdLocal) | localBit);
  LocalMatrixChanged();
}

void TD3DFrame::SetPositionX(double Value) { SetPosition({Value, FLocalMatrix._42, FLocalMatrix._43}); }
void TD3DFrame::SetPositionY(double Value) { SetPosition({FLocalMatrix._41, Value, FLocalMatrix._43}); }
void TD3DFrame::SetPositionZ(double Value) { SetPosition({FLocalMatrix._41, FLocalMatrix._42, Value}); }

// Replaces turn and position together but leaves the rotation records alone. On a frame without
// foFixedMatrix, a later change of a rotation value therefore recomposes the turn from those
// records.
void TD3DFrame::SetLocalMatrix(const TD3DMatrixDbl& Value) {
  if (!IsEqual(Value, FLocalMatrix)) {
    FLocalMatrix = Value;
    Invalidate();
    // Cleared before the hook runs: a hook that reads the world matrix
    // must see this matrix, not one recomposed from the rotations.
    FFrameDirty &= static_cast<uint16_t>(~fdLocal);
    LocalMatrixChanged();
  }
  // Needed for an equal matrix too: a pending recomposition would otherwise replace the matrix the
  // caller has just confirmed.
  FFrameDirty &= static_cast<uint16_t>(~fdLocal);
}

void TD3DFrame::SetOptions(uint8_t Value) {
  if (Value == FOptions) return;
  // Exclusive-or leaves only the flags that differ: options 5 and 6 give 3. Physics and collision
  // registration then follow real changes only.
  const uint8_t changed = Value ^ FOptions;
  FOptions = Value;
  TScene* scene = Scene();
  // Outside a scene the flags are just stored; AttachScene reads them when the frame joins one.
  if (!scene) return;
  if (changed & foPhysicsBody) {
    if (Value & foPhysicsBody)
      scene->AddPhysicsBody(this);
    else
      scene->RemovePhysicsBody(this);
  }
  // Without spheres there is nothing to register; the first sphere filed under the frame does
  // that.
  if ((changed & foCollider) && GetCollisionSphereCount() > 0) {
    if (Value & foCollider)
      scene->AddCollisionBody(this);
    else
      scene->RemoveCollisionBody(this);
  }
}

void TD3DFrame::SetSimMode(uint8_t Value) {
  // An equal mode also ends the descent, which assumes that the children already share it.
  // InsertDXComponent upholds this by passing the mode on to each frame it takes in, except when
  // this frame is the scene.
  if (Value == FSimMode) return;
  FSimMode = Value;
  SimModeChanged();
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) GetFrame(i)->SetSimMode(Value);
}

void TD3DFrame::SetAnimation(IInterface* Animation) { FAnimation = TInterfacePtr<IInterface>(Animation); }

// ---------------------------------------------------------------- hierarchy

TCollisionSphere* TD3DFrame::GetCollisionSphere(int32_t Index) const noexcept {
  if (Index < 0 || Index >= GetCollisionSphereCount()) return nullptr;
  return FCollisionSphereChildren->Get<TCollisionSphere>(Index);
}

void TD3DFrame::InsertDXComponent(TDXComponent* Child) {
  // Inserting a child that is already here must do nothing, or it would be filed twice.
  if (!Child || Child->Parent() == this) return;
  auto* frame = DynamicCast<TD3DFrame>(Child);
  if (frame && !FIsScene) frame->SetSimMode(FSimMode);
  // Filed and marked before the inherited insertion: its hooks (attach,
  // start of simulation, the scene's announcements) must see the child's
  // world placement under this frame and this frame's mass with the child.
  FileChild(Child);
  try {
    TD3DComponent::InsertDXComponent(Child);
  } catch (...) {
    // The inherited insertion takes the child out again when a hook
    // throws; the filing goes with it.
    if (Child->Parent() != this) UnfileChild(Child);
    throw;
  }
  // A hook that moved the child elsewhere took it out through
  // RemoveDXComponent, which undid the filing.
}

// Puts the child into the list for its kind and marks what depends on it. Frames are tested before
// TD3DComponent because they derive from it and would match that branch too. Children of other
// kinds are in the tree but in no list.
void TD3DFrame::FileChild(TDXComponent* Child) {
  if (auto* frame = DynamicCast<TD3DFrame>(Child)) {
    frame->FParentFrame = this;
    ListAdd(FChildFrames, frame);
    InvalidateMassUp();
    frame->MarkWorldPlacement();
  } else if (auto* sphere = DynamicCast<TCollisionSphere>(Child)) {
    ListAdd(FCollisionSphereChildren, sphere);
    // Only the first sphere registers the frame, and only inside a scene; a frame filled
    // beforehand is registered by AttachScene.
    if (FCollisionSphereChildren->Count() == 1 && Scene()) Scene()->AddCollisionBody(this);
    InvalidateCollisionBounds();
  } else if (auto* render = DynamicCast<TD3DComponent>(Child)) {
    switch (render->FrameContentKind()) {
      case TFrameContentKind::fkVisual:
        ListAdd(FVisuals, render);
        InvalidateBounds();
        break;
      case TFrameContentKind::fkLight:
        ListAdd(FLights, render);
        break;
      default:
        break;
    }
  }
}

// Undoes FileChild after a failed insertion and must cope with a child that has already been taken
// out, so every step tolerates finding nothing.
void TD3DFrame::UnfileChild(TDXComponent* Child) noexcept {
  if (auto* frame = DynamicCast<TD3DFrame>(Child)) {
    ListRemove(FChildFrames, frame);
    // A hook may have put the child under another frame meanwhile; that newer link must survive.
    if (frame->FParentFrame == this) frame->FParentFrame = nullptr;
    InvalidateMassUp();
    frame->MarkWorldPlacement();
  } else if (auto* sphere = DynamicCast<TCollisionSphere>(Child)) {
    // The list pointer becomes null when its last entry goes. Testing the removal result as well
    // keeps the body from being withdrawn a second time when the sphere was already gone.
    if (ListRemove(FCollisionSphereChildren, sphere) >= 0 && !FCollisionSphereChildren && Scene())
      Scene()->RemoveCollisionBody(this);
    InvalidateCollisionBounds();
  } else if (auto* render = DynamicCast<TD3DComponent>(Child)) {
    ListRemove(FVisuals, render);
    ListRemove(FLights, render);
    if (render->FrameContentKind() == TFrameContentKind::fkVisual) InvalidateBounds();
  }
}

// The child leaves the lists before the inherited removal but keeps its FParentFrame until after
// it, so hooks run by that removal can still get its world placement. The link is then cut and the
// placement marked for recalculation.
void TD3DFrame::RemoveDXComponent(TDXComponent* Child) {
  if (!Child || Child->Parent() != this) return;
  auto* frame = DynamicCast<TD3DFrame>(Child);
  auto* sphere = frame ? nullptr : DynamicCast<TCollisionSphere>(Child);
  auto* render = frame || sphere ? nullptr : DynamicCast<TD3DComponent>(Child);
  if (frame) {
    ListRemove(FChildFrames, frame);
  } else if (sphere) {
    ListRemove(FCollisionSphereChildren, sphere);
    if (!FCollisionSphereChildren && Scene()) Scene()->RemoveCollisionBody(this);
  } else if (render) {
    ListRemove(FVisuals, render);
    ListRemove(FLights, render);
  }
  TD3DComponent::RemoveDXComponent(Child);
  if (frame) {
    frame->FParentFrame = nullptr;
    InvalidateMassUp();
    frame->MarkWorldPlacement();
  } else if (sphere) {
    InvalidateCollisionBounds();
  } else if (render && render->FrameContentKind() == TFrameContentKind::fkVisual) {
    InvalidateBounds();
  }
}

// The inherited call comes first, as the scene is used straight after it without a null test.
void TD3DFrame::AttachScene() {
  TD3DComponent::AttachScene();
  TScene* scene = Scene();
  scene->FrameAttached(this);
  if (FOptions & foPhysicsBody) scene->AddPhysicsBody(this);
  if (GetCollisionSphereCount() > 0) scene->AddCollisionBody(this);
}

// Mirrors AttachScene in reverse: bodies are withdrawn before the frame is announced as detached,
// and the scene pointer is fetched before the inherited call lets go of it.
void TD3DFrame::DetachScene() {
  TScene* scene = Scene();
  if (GetCollisionSphereCount() > 0) scene->RemoveCollisionBody(this);
  if (FOptions & foPhysicsBody) scene->RemovePhysicsBody(this);
  scene->FrameDetached(this);
  TD3DComponent::DetachScene();
}

// ---------------------------------------------------------------- boxes

void TD3DFrame::GetLocalBox(TBox3DDbl& Box) {
  ClearBox(Box);
  for (int32_t i = 0; i < GetVisualCount(); ++i) UnionBox(Box, GetVisual(i)->GetBoxCached());
}

void TD3DFrame::GetBox(TBox3DDbl& Box) {
  Box = GetLocalBoxCached();
  TBox3DDbl child;
  for (int32_t i = 0; i < GetFrameCount(); ++i) {
    TD3DFrame* f = GetFrame(i);
    const TBox3DDbl& own = f->GetBoxCached();
    // An empty box has no extent to carry over. A filled one is moved into this frame's axes: a
    // child at x = 5 with a box from -1 to 1 adds 4 to 6.
    if (IsBoxEmpty(own)) continue;
    TransformBox(child, own, f->LocalMatrixRef());
    UnionBox(Box, child);
  }
}

// ---------------------------------------------------------------- contents

void TD3DFrame::TransformContents(const TD3DMatrixDbl& M) {
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    TDXComponent* child = GetChild(i);
    if (auto* frame = DynamicCast<TD3DFrame>(child)) {
      TD3DMatrixDbl moved;
      // The child's own matrix applies first and M after it, hence M on the right.
      MatrixMultiply(moved, frame->LocalMatrixRef(), M);
      frame->SetLocalMatrix(moved);
    } else if (auto* sphere = DynamicCast<TCollisionSphere>(child)) {
      sphere->TransformCentre(M);
    } else if (auto* render = DynamicCast<TD3DComponent>(child)) {
      if (render->FrameContentKind() == TFrameContentKind::fkVisual) render->TransformGeometry(M);
    }
  }
  InvalidateBounds();
}

void TD3DFrame::ApplyScaleMatrix(const TD3DMatrixDbl& M, float RadiusScale) {
  // A child frame keeps its rotation R: its position is scaled here and its
  // own contents take R·M·R⁻¹, which is what M looks like in its axes.
  // Collision spheres stay spheres: their radii take the largest axis
  // scale, so that a stretched sphere still lies inside its collision
  // sphere (exact for a uniform scale).
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    TDXComponent* child = GetChild(i);
    if (auto* frame = DynamicCast<TD3DFrame>(child)) {
      TD3DMatrixDbl local = frame->LocalMatrixRef();
      TCoord3DDbl p{local._41, local._42, local._43}, scaled;
      Multiply3(scaled, p, M);
      TD3DMatrixDbl rotation = local, inverse, inChild;
      rotation._41 = rotation._42 = rotation._43 = 0;
      InvertAffine(inverse, rotation);
      // Example: a child turned 90° about Z with M stretching x by 2. Its y axis lies along this
      // frame's x, so inChild stretches y by 2 and leaves x alone.
      MultiplyRotation(inChild, rotation, M);
      MultiplyRotation(inChild, inChild, inverse);
      // The radius factor goes down unchanged, as a turned child sees the same largest stretch.
      frame->ApplyScaleMatrix(inChild, RadiusScale);
      local._41 = scaled.x;
      local._42 = scaled.y;
      local._43 = scaled.z;
      frame->SetLocalMatrix(local);
    } else if (auto* sphere = DynamicCast<TCollisionSphere>(child)) {
      sphere->TransformCentre(M);
      sphere->SetRadius(sphere->Radius() * RadiusScale);
    } else if (auto* render = DynamicCast<TD3DComponent>(child)) {
      if (render->FrameContentKind() == TFrameContentKind::fkVisual) render->TransformGeometry(M);
    }
  }
  InvalidateBounds();
}

void TD3DFrame::ApplyScale(const TCoord3DDbl& Scale) {
  if (Scale.x == 1 && Scale.y == 1 && Scale.z == 1) return;
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  m._11 = Scale.x;
  m._22 = Scale.y;
  m._33 = Scale.z;
  // Absolute values keep radii positive under mirroring: a scale of (-3, 2, 1) gives 3.
  const double largest = std::max({std::fabs(Scale.x), std::fabs(Scale.y), std::fabs(Scale.z)});
  ApplyScaleMatrix(m, static_cast<float>(largest));
}

namespace {
// Every visual at or below Frame gets a mesh of its own before geometry is
// baked into it.
void UnshareMeshesBelow(TD3DFrame& Frame) {
  for (int32_t i = 0; i < Frame.GetVisualCount(); ++i)
    if (auto* visual = DynamicCast<TD3DVisual>(Frame.GetVisual(i))) UnshareVisualMesh(*visual);
  for (int32_t i = 0; i < Frame.GetFrameCount(); ++i) UnshareMeshesBelow(*Frame.GetFrame(i));
}
}  // namespace

// Dissolves a direct child frame into this one, keeping its spheres and visuals in place. Nested
// frames are absorbed first, so Child holds no frames when its matrix is baked in. Child is
// deleted at the end, and pointers to it are dead after the call.
void TD3DFrame::AbsorbChildFrame(TD3DFrame* Child) {
  if (!Child || Child->FParentFrame != this) return;
  // Runs backwards because each call removes the frame it is given from the list.
  for (int32_t i = Child->GetFrameCount() - 1; i >= 0; --i) Child->AbsorbChildFrame(Child->GetFrame(i));
  // Must precede the baking below, since vertices moved in a shared mesh would move for its other
  // users too.
  UnshareMeshesBelow(*Child);
  const TD3DMatrixDbl local = Child->LocalMatrixRef();
  if (!IsIdentity(local)) Child->TransformContents(local);
  // Collected first: moving a child changes the list being walked.
  std::vector<TDXComponent*> moved;
  for (int32_t i = 0; i < Child->GetChildCount(); ++i) {
    TDXComponent* c = Child->GetChild(i);
    if (DynamicCast<TCollisionSphere>(c)) {
      moved.push_back(c);
    } else if (auto* render = DynamicCast<TD3DComponent>(c);
               render && render->FrameContentKind() == TFrameContentKind::fkVisual) {
      moved.push_back(c);
    }
  }
  // Reparenting is enough to refile each child, because the insertion and removal methods maintain
  // the lists on both sides.
  for (TDXComponent* c : moved) c->SetParent(this);
  delete Child;
}

// Leaves the frame without child frames and with its TD3DVisual children merged into the first.
// With three visuals, 1 and 2 are merged into 0, then 2 and 1 are deleted. Fewer than two need no
// merging.
void TD3DFrame::Flatten() {
  for (int32_t i = GetFrameCount() - 1; i >= 0; --i) AbsorbChildFrame(GetFrame(i));
  std::vector<TD3DVisual*> visuals;
  for (int32_t i = 0; i < GetVisualCount(); ++i)
    if (auto* visual = DynamicCast<TD3DVisual>(GetVisual(i))) visuals.push_back(visual);
  if (visuals.size() < 2) return;
  for (size_t i = 1; i < visuals.size(); ++i) MergeVisualInto(*visuals[0], *visuals[i]);
  for (size_t i = visuals.size() - 1; i >= 1; --i) delete visuals[i];
}

// Height of a sphere's surface relative to its top, at horizontal offset X, Y; the result is zero
// or negative. RadiusSqr must equal Radius squared. With radius 10 and X = 6, inside is 64 and the
// result is -36 / (10 + 8) = -2.
double EarthCurvatureHeight(double X, double Y, double Radius, double RadiusSqr) {
  // √(R² − r²) − R written as −r²/(R + √(R² − r²)): nothing cancels, so a
  // double holds the drop to its last digits without the slow extended
  // square root on every water sample.
  const double r2 = X * X + Y * Y;
  const double inside = RadiusSqr - r2;
  // Beyond the sphere's edge the drop stops at one radius. Written as a negation so that NaN takes
  // this exit as well.
  if (!(inside > 0)) return -Radius;
  return -r2 / (Radius + std::sqrt(inside));
}

// ---------------------------------------------------------------- assign

void TD3DFrame::Assign(TPersistent* Source) {
  TD3DComponent::Assign(Source);
  auto* source = DynamicCast<TD3DFrame>(Source);
  if (!source || source == this) return;
  // Comes first because foFixedMatrix decides whether the closing Invalidate asks for
  // recomposition. Without that flag the turn is rebuilt from the copied rotations and only the
  // copied position is kept.
  SetOptions(source->FOptions);
  if (source->FRotations)
    EditRotations() = *source->FRotations;
  else
    FRotations.reset();
  FLocalMatrix = source->FLocalMatrix;
  LocalMatrixChanged();
  FCG = source->FCG;
  FMass = source->FMass;
  FInertia = source->FInertia;
  FTotalCG = FCG;
  FTotalMass = FMass;
  FTotalInertia = FInertia;
  Invalidate();
}

// ---------------------------------------------------------------- streaming

TCollisionSphereList* TD3DFrame::GetCollisionSpheres() {
  // Usable only while the frame is being streamed. The list is made on first use and stays owned
  // by the frame until RecreateSpheresFromList takes it.
  const TComponentState state = ComponentState();
  if (!state.Contains(csReading) && !state.Contains(csWriting) && !state.Contains(csLoading))
    throw ED3DFrameError("Property CollisionSpheres is obsolete.");
  if (!FCollisionSpheres) FCollisionSpheres = new TCollisionSphereList;
  return FCollisionSpheres;
}

void TD3DFrame::DefineProperties(TFiler& Filer) {
  // Only these five; the inherited definitions are not streamed by frames.
  const TD3DMatrixDbl& m = FLocalMatrix;
  // The last argument decides only whether the value is written: its stream option must be on and
  // the value must differ from the default. A frame at the origin writes no Position.
  Filer.DefineProperty("Position", MakeDelegate<&TD3DFrame::ReadPosition>(this),
                       MakeDelegate<&TD3DFrame::WritePosition>(this),
                       (FOptions & foStreamPosition) && !(m._41 == 0 && m._42 == 0 && m._43 == 0));
  Filer.DefineProperty("Matrix", MakeDelegate<&TD3DFrame::ReadMatrix>(this),
                       MakeDelegate<&TD3DFrame::WriteMatrix>(this), (FOptions & foStreamMatrix) && !IsIdentity(m));
  Filer.DefineProperty("Mass", MakeDelegate<&TD3DFrame::ReadMass>(this), MakeDelegate<&TD3DFrame::WriteMass>(this),
                       (FOptions & foStreamMass) && FMass != 0);
  Filer.DefineProperty("CG", MakeDelegate<&TD3DFrame::ReadCG>(this), MakeDelegate<&TD3DFrame::WriteCG>(this),
                       (FOptions & foStreamCG) && !(FCG.x == 0 && FCG.y == 0 && FCG.z == 0));
  Filer.DefineProperty("Inertia", MakeDelegate<&TD3DFrame::ReadInertia>(this),
                       MakeDelegate<&TD3DFrame::WriteInertia>(this),
                       (FOptions & foStreamInertia) && !(FInertia.x == 0 && FInertia.y == 0 && FInertia.z == 0));
}

namespace {
// A list of exactly Count numbers; anything else is an invalid value.
template <size_t Count>
void ReadFloatList(TReader& Reader, double (&Values)[Count]) {
  Reader.ReadListBegin();
  size_t n = 0;
  while (!Reader.EndOfList()) {
    // Tested before storing, so a fourth number in a list of three is rejected without touching
    // memory past the array. Short lists are caught after the loop.
    if (n >= Count) throw EReadError(RtlConsts::SInvalidPropertyValue);
    Values[n++] = static_cast<double>(Reader.ReadSingle());
  }
  Reader.ReadListEnd();
  if (n != Count) throw EReadError(RtlConsts::SInvalidPropertyValue);
}

void WriteVector(TWriter& Writer, const TCoord3DDbl& V) {
  Writer.WriteListBegin();
  Writer.WriteSingle(static_cast<float>(V.x));
  Writer.WriteSingle(static_cast<float>(V.y));
  Writer.WriteSingle(static_cast<float>(V.z));
  Writer.WriteListEnd();
}

TCoord3DDbl ReadVector(TReader& Reader) {
  double v[3];
  ReadFloatList(Reader, v);
  return {v[0], v[1], v[2]};
}

// The upper 3 × 3 part has full rank: its determinant is not negligible
// against the product of its row lengths (1 for a rotation), so that a
// scale of any size passes and only a collapsed axis fails.
bool IsInvertibleRotationPart(const TD3DMatrixDbl& M) {
  const double det = M._11 * (M._22 * M._33 - M._23 * M._32) - M._12 * (M._21 * M._33 - M._23 * M._31) +
                     M._13 * (M._21 * M._32 - M._22 * M._31);
  const double r1 = std::sqrt(M._11 * M._11 + M._12 * M._12 + M._13 * M._13);
  const double r2 = std::sqrt(M._21 * M._21 + M._22 * M._22 + M._23 * M._23);
  const double r3 = std::sqrt(M._31 * M._31 + M._32 * M._32 + M._33 * M._33);
  // Example: a uniform scale of 1e-5 has determinant 1e-15, but the row lengths also multiply to
  // 1e-15, so the bound is 1e-27 and it passes. A fixed bound of 1e-12 would have refused it.
  return std::isfinite(det) && std::fabs(det) > 1e-12 * r1 * r2 * r3 && r1 > 0 && r2 > 0 && r3 > 0;
}
}  // namespace

void TD3DFrame::ReadPosition(TReader& Reader) { SetPosition(ReadVector(Reader)); }
void TD3DFrame::WritePosition(TWriter& Writer) { WriteVector(Writer, Position()); }

void TD3DFrame::ReadMatrix(TReader& Reader) {
  double v[16];
  ReadFloatList(Reader, v);
  // A frame's matrix is inverted for its world placement and carried into
  // its children's: a singular or non-finite one would turn the subtree to
  // NaN.
  for (double e : v)
    if (!std::isfinite(e)) throw EReadError(RtlConsts::SInvalidPropertyValue);
  // The numbers come row by row, so v[12] to v[14] are the position.
  TD3DMatrixDbl m{v[0], v[1], v[2],  v[3],  v[4],  v[5],  v[6],  v[7],
                  v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]};
  if (!IsInvertibleRotationPart(m)) throw EReadError(RtlConsts::SInvalidPropertyValue);
  SetLocalMatrix(m);
}

void TD3DFrame::WriteMatrix(TWriter& Writer) {
  // Walks the matrix as sixteen consecutive doubles starting at _11. The field order of
  // TD3DMatrixDbl is thus part of the file format and must match the order in ReadMatrix.
  const double* e = &FLocalMatrix._11;
  Writer.WriteListBegin();
  for (int i = 0; i < 16; ++i) Writer.WriteSingle(static_cast<float>(e[i]));
  Writer.WriteListEnd();
}

void TD3DFrame::ReadMass(TReader& Reader) { SetMass(Reader.ReadSingle()); }
void TD3DFrame::WriteMass(TWriter& Writer) { Writer.WriteSingle(FMass); }
void TD3DFrame::ReadCG(TReader& Reader) { SetCG(ReadVector(Reader)); }
void TD3DFrame::WriteCG(TWriter& Writer) { WriteVector(Writer, FCG); }
void TD3DFrame::ReadInertia(TReader& Reader) { SetInertia(ReadVector(Reader)); }
void TD3DFrame::WriteInertia(TWriter& Writer) { WriteVector(Writer, FInertia); }

// Each deletion takes the sphere out of the list through its removal from the frame, and the list
// pointer turns null after the last, which ends the loop.
void TD3DFrame::FreeCollisionSphereChildren() {
  while (FCollisionSphereChildren) delete FCollisionSphereChildren->Get<TCollisionSphere>(0);
}

// Turns the streamed list back into real sphere children and uses it up; without a list it does
// nothing. SetParent files each sphere, so scene registration happens on the way.
void TD3DFrame::RecreateSpheresFromList() {
  if (!FCollisionSpheres) return;
  // Taken out of the frame first: the list is gone whatever a sphere's
  // creation raises.
  std::unique_ptr<TCollisionSphereList> list(FCollisionSpheres);
  FCollisionSpheres = nullptr;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TCollisionSphere* sphere = list->CreateSphere(i, this);
    sphere->SetParent(this);
  }
}

// Saves spheres as list entries instead of child objects: they are copied to the list, deleted for
// the duration of the write and recreated even if writing fails. Pointers to the old sphere
// objects do not survive a save.
void TD3DFrame::WriteState(TWriter& Writer) {
  if (!FCollisionSpheres) FCollisionSpheres = new TCollisionSphereList;
  FCollisionSpheres->Clear();
  for (int32_t i = 0; i < GetCollisionSphereCount(); ++i) {
    TCollisionSphere* s = GetCollisionSphere(i);
    FCollisionSpheres->AddSphere(s->Centre(), s->Radius());
  }
  FreeCollisionSphereChildren();
  try {
    TD3DComponent::WriteState(Writer);
  } catch (...) {
    RecreateSpheresFromList();
    throw;
  }
  RecreateSpheresFromList();
}

void TD3DFrame::Loaded() {
  TD3DComponent::Loaded();
  // The file's sphere list replaces the spheres the frame had; a sphere the
  // same file gave as an object of its own is still being read and stays
  // (freeing it here left the reader holding it).
  for (int32_t i = GetCollisionSphereCount(); i-- > 0;) {
    TCollisionSphere* sphere = GetCollisionSphere(i);
    if (!sphere->ComponentState().Contains(csLoading)) delete sphere;
  }
  RecreateSpheresFromList();
  // Left until last so that it sees the final set of spheres.
  UpdateDerivedParams();
}

// ---------------------------------------------------------------- file loading

namespace {
// A static inside the function is built on first use, so a loader registered during program
// start-up finds the map ready whatever the initialisation order.
std::map<std::string, TFrameFileLoader>& FrameLoaders() {
  static std::map<std::string, TFrameFileLoader> loaders;
  return loaders;
}
// Affects only which error CreateFromFile raises: these formats are recognised even when no loader
// is registered for them.
bool IsKnownFrameExtension(const std::string& upper) {
  return upper == ".K3D" || upper == ".KV3D" || upper == ".WRL" || upper == ".WRZ" || upper == ".MESH";
}
}  // namespace

// Keys are upper case and include the dot, so ".mesh" and ".Mesh" share one entry. Registering
// again replaces the loader, and an empty one removes it.
void RegisterFrameFileLoader(std::string_view Extension, TFrameFileLoader Loader) {
  const std::string key = UpperCase(Extension);
  if (Loader)
    FrameLoaders()[key] = Loader;
  else
    FrameLoaders().erase(key);
}

// The loader is looked up before any frame exists, so an unsupported extension leaves nothing
// behind. The result has an owner but no parent; the caller places it in the tree.
TD3DFrame* TD3DFrame::CreateFromFile(TComponent* Owner, const std::string& FileName, bool Shared) {
  const std::string ext = ExtractFileExt(FileName);
  const std::string key = UpperCase(ext);
  auto it = FrameLoaders().find(key);
  if (it == FrameLoaders().end()) {
    if (IsKnownFrameExtension(key))
      throw ED3DFrameError("TD3DFrame.CreateFromFile: No reader for \"%s\" files is available.", ext);
    throw ED3DFrameError("TD3DFrame.CreateFromFile: Unknown file extension \"%s\"", ext);
  }
  auto* frame = new TD3DFrame(Owner);
  try {
    it->second(*frame, FileName, Shared);
  } catch (...) {
    // A partly filled frame is discarded, and the loader's own exception reaches the caller
    // unchanged.
    delete frame;
    throw;
  }
  return frame;
}
