// Render components: caches, visibility and level of detail, collection
// of the opaque and transparent passes.
#include "engine3d/scenegraph/d3d_components.h"

#include <cmath>

#include "engine3d/scenegraph/scene_device.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"

// Decides what each render component contributes to a frame, working from cached state that is
// marked stale when something changes. Changes set bits in FDirty on a component, its ancestors or
// its subtree, and the Cached getters rebuild a value on the next read and clear its bit. Pass
// flags are pushed from child to parent as soon as they change. Simulate turns flags, bounds and
// the active camera into view bits for managed components; CollectRender only reads those bits, so
// it has to run after the simulate walk. Insertion and removal keep the render child list, flags,
// bounds and scene link in step.
KV_IMPLEMENT_CLASS(TPickedFace, TObject)
KV_IMPLEMENT_CLASS(TD3DComponent, TDXComponent)

void AddPickedFace(TFastList*& List, bool NearestOnly, float MinT, float MaxT, float U, float V, TObject* Tag,
                   float Distance, int32_t FaceIndex) {
  // Written as a negated range test so that a NaN distance is rejected as well; both ends of the
  // range count as hits.
  if (!(Distance >= MinT && Distance <= MaxT)) return;
  if (NearestOnly && List && List->Count() >= 1) {
    auto* nearest = List->Get<TPickedFace>(0);
    // Only entry 0 is compared, so a nearest-only search has to start from an empty list. On equal
    // distances the earlier hit stays.
    if (Distance < nearest->Distance) {
      nearest->U = U;
      nearest->V = V;
      nearest->Tag = Tag;
      nearest->Distance = Distance;
      nearest->FaceIndex = FaceIndex;
    }
    return;
  }
  auto* hit = new TPickedFace;
  hit->U = U;
  hit->V = V;
  hit->Tag = Tag;
  hit->Distance = Distance;
  hit->FaceIndex = FaceIndex;
  ListAdd(List, hit);
}

TD3DComponent::TD3DComponent(TComponent* AOwner) : TDXComponent(AOwner) {}

// The tree is taken down while the object is still a TD3DComponent: in a base destructor, virtual
// calls would no longer reach the overrides of this class.
TD3DComponent::~TD3DComponent() { DestroyTree(); }

// ---------------------------------------------------------------- virtual defaults

void TD3DComponent::GetLocalBox(TBox3DDbl& Box) { ClearBox(Box); }

void TD3DComponent::GetBox(TBox3DDbl& Box) { ClearBox(Box); }

void TD3DComponent::GetWorldCorners(TCoord3DDbl (&Corners)[8]) {
  const TBox3DDbl& box = GetBoxCached();
  TBoxCorners c;
  BoxCorners(c, box.Min, box.Max);
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  Multiply4FastArray(8, Corners, c.data(), world);
}

// Negative when the camera is inside the bounding sphere, which UpdateVisibility relies on.
// GetBoundingCentre must run before FBoxRadius is read, because it refreshes both through
// GetBoxCached.
float TD3DComponent::GetCameraDistance() {
  TCamera* camera = FScene ? FScene->ActiveCamera() : nullptr;
  if (!camera) return 0;
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  TCoord3DDbl centre;
  Multiply4Fast(centre, GetBoundingCentre(), world);
  return static_cast<float>(Distance3D(centre, camera->WorldPosition()) - FBoxRadius);
}

float TD3DComponent::GetViewDepth() {
  TCamera* camera = FScene ? FScene->ActiveCamera() : nullptr;
  if (!camera) return 0;
  TD3DMatrixDbl world, toCamera;
  GetWorldMatrix(world);
  camera->GetInverseWorldMatrix(toCamera);
  TCoord3DDbl p, q;
  Multiply4Fast(p, GetBoundingCentre(), world);
  Multiply4Fast(q, p, toCamera);
  return static_cast<float>(q.z);
}

float TD3DComponent::GetRadius() { return static_cast<float>(BoxMedianExtent(GetLocalBoxCached())); }

// Asks the children for their cached maxima, so an unchanged branch costs one bit test and only
// the path up from a change is walked again.
float TD3DComponent::GetMaxRadius() {
  float r = GetRadiusCached();
  for (int32_t i = 0; i < GetRenderChildCount(); ++i) {
    const float child = GetRenderChild(i)->GetMaxRadiusCached();
    if (child > r) r = child;
  }
  return r;
}

void TD3DComponent::RenderOpaque() {
  if (!Direct3D()) return;
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  SceneDevice().SetWorldMatrix(*Direct3D(), world);
}

// The qualified call bypasses virtual dispatch: it sets the world matrix without running a
// descendant's opaque drawing.
void TD3DComponent::RenderTransparent() { TD3DComponent::RenderOpaque(); }

void TD3DComponent::Pick(const TCoord3DDbl&, const TCoord3DDbl&, float, float, TFastList*&, bool) {}

void TD3DComponent::GetLocalMatrix(TD3DMatrixDbl& M) {
  if (FRenderParent)
    FRenderParent->GetLocalMatrix(M);
  else
    IdentityMatrix(M);
}

void TD3DComponent::GetInverseLocalMatrix(TD3DMatrixDbl& M) {
  if (FRenderParent)
    FRenderParent->GetInverseLocalMatrix(M);
  else
    IdentityMatrix(M);
}

void TD3DComponent::GetWorldMatrix(TD3DMatrixDbl& M) {
  if (FRenderParent)
    FRenderParent->GetWorldMatrix(M);
  else
    IdentityMatrix(M);
}

void TD3DComponent::GetInverseWorldMatrix(TD3DMatrixDbl& M) {
  if (FRenderParent)
    FRenderParent->GetInverseWorldMatrix(M);
  else
    IdentityMatrix(M);
}

// Follows the chain of owners, not of render parents. Path stays empty when no owner along the
// chain fills it in.
void TD3DComponent::GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path) {
  Path.clear();
  if (auto* owner = DynamicCast<TD3DComponent>(Owner())) owner->GetResourcePath(Asker, Kind, Path);
}

void TD3DComponent::Invalidate() {
  InvalidateSubtree(cdWorldCorners);
  if (FRenderParent) FRenderParent->InvalidateUp(cdUpBounds);
}

// ---------------------------------------------------------------- caches

void TD3DComponent::InvalidateUp(uint8_t Bits) {
  // Starts with the component itself and goes on to the root without stopping at ancestors that
  // are already dirty.
  for (TD3DComponent* c = this; c; c = c->FRenderParent) c->FDirty |= Bits;
}

void TD3DComponent::InvalidateSubtree(uint8_t Bits) {
  FDirty |= Bits;
  for (int32_t i = 0; i < GetRenderChildCount(); ++i) GetRenderChild(i)->InvalidateSubtree(Bits);
}

// The own radius is derived from the own box, so both are marked together; otherwise
// GetRadiusCached would keep the radius of the old geometry.
void TD3DComponent::InvalidateBounds() {
  FDirty |= cdOwnBox | cdOwnRadius;
  InvalidateUp(cdUpBounds);
}

void TD3DComponent::InvalidateRadius() {
  FDirty |= cdOwnRadius;
  InvalidateUp(cdSubtreeRadius);
}

const TBox3DDbl& TD3DComponent::GetLocalBoxCached() {
  // The bit is cleared after the computation, so a GetLocalBox that throws leaves the cache dirty
  // for the next read.
  if (FDirty & cdOwnBox) {
    GetLocalBox(FOwnBox);
    FDirty &= static_cast<uint8_t>(~cdOwnBox);
  }
  return FOwnBox;
}

const TBox3DDbl& TD3DComponent::GetBoxCached() {
  if (FDirty & cdBox) {
    GetBox(FBox);
    // Centre and radius are refreshed with the box and share its dirty bit. Code that reads
    // FBoxCentre or FBoxRadius directly has to call GetBoxCached first.
    FBoxCentre = {(FBox.Min.x + FBox.Max.x) / 2, (FBox.Min.y + FBox.Max.y) / 2, (FBox.Min.z + FBox.Max.z) / 2};
    FBoxRadius = static_cast<double>(Distance3D(FBoxCentre, FBox.Min));
    FDirty &= static_cast<uint8_t>(~cdBox);
  }
  return FBox;
}

const TCoord3DDbl& TD3DComponent::GetBoundingCentre() {
  GetBoxCached();
  return FBoxCentre;
}

const TCoord3DDbl (&TD3DComponent::GetWorldCornersCached())[8] {
  if (FDirty & cdWorldCorners) {
    GetWorldCorners(FWorldCorners);
    FDirty &= static_cast<uint8_t>(~cdWorldCorners);
  }
  return FWorldCorners;
}

float TD3DComponent::GetRadiusCached() {
  if (FDirty & cdOwnRadius) {
    FOwnRadius = GetRadius();
    FDirty &= static_cast<uint8_t>(~cdOwnRadius);
  }
  return FOwnRadius;
}

float TD3DComponent::GetMaxRadiusCached() {
  if (FDirty & cdSubtreeRadius) {
    FMaxRadius = GetMaxRadius();
    FDirty &= static_cast<uint8_t>(~cdSubtreeRadius);
  }
  return FMaxRadius;
}

// ---------------------------------------------------------------- passes and visibility

void TD3DComponent::SetRenderFlags(uint8_t Value) {
  const uint8_t changed = static_cast<uint8_t>(Value ^ FRenderFlags);
  FRenderFlags = Value;
  // The managed bit counts too: switching it leaves the view bits of the
  // other mode behind otherwise.
  if (changed & (rfOpaque | rfTransparent | rfManaged)) UpdateSubtreeFlags();
}

// Combines the own passes with the children's stored flags, so the children must be up to date
// already. The climb to the parent ends at the first ancestor whose flags do not change.
void TD3DComponent::UpdateSubtreeFlags() {
  uint8_t opaque = FRenderFlags & rfOpaque;
  uint8_t transparent = FRenderFlags & rfTransparent;
  for (int32_t i = GetRenderChildCount() - 1; i >= 0; --i) {
    const uint8_t child = GetRenderChild(i)->FSubtreeFlags;
    opaque |= child & rfOpaque;
    transparent |= child & rfTransparent;
  }
  const uint8_t flags = opaque | transparent;
  const bool changed = flags != FSubtreeFlags;
  FSubtreeFlags = flags;
  if (changed && FRenderParent) FRenderParent->UpdateSubtreeFlags();
  // Simulate skips unmanaged components, so their view bits are settled here. One without a pass
  // of its own but with drawing descendants is in view yet not drawn, which lets CollectRender
  // reach the descendants.
  if (!(FRenderFlags & rfManaged)) {
    FProjectedSize = 0;
    FVisFlags &= static_cast<uint8_t>(~(vfDrawn | vfInView));
    if (FSubtreeFlags != 0) FVisFlags |= vfInView;
    if (FRenderFlags & (rfOpaque | rfTransparent)) {
      FVisFlags |= vfDrawn;
      FProjectedSize = kFullProjectedSize;
    }
  }
}

void TD3DComponent::SetLOD(int32_t Index) {
  if (Index == FLOD) return;
  FLOD = Index;
  LODChanged();
}

void TD3DComponent::SetVisible(bool Value) {
  if (Value == GetVisible()) return;
  if (Value) {
    // The bit changes before the hook runs, so Shown and Hidden already see the new state.
    FVisFlags |= vfVisible;
    Shown();
  } else {
    FVisFlags &= static_cast<uint8_t>(~vfVisible);
    Hidden();
  }
}

void TD3DComponent::Simulate(const TSimInfo& SimInfo) {
  TDXComponent::Simulate(SimInfo);
  if (FRenderFlags & rfManaged) UpdateVisibility();
}

void TD3DComponent::UpdateVisibility() {
  // 1.
  FProjectedSize = 0;
  // Cleared first, so that each early return below leaves the component out of view.
  FVisFlags &= static_cast<uint8_t>(~(vfDrawn | vfInView));
  // 2.
  if (FSubtreeFlags == 0) return;
  // The parent's bits must already belong to this frame, which is why parents have to be simulated
  // before their children.
  if (FRenderParent && (FRenderParent->FVisFlags & (vfVisible | vfInView)) != (vfVisible | vfInView)) return;
  // Without a scene, a device or a camera there is no view to be in.
  if (!FScene || !Direct3D() || !FScene->ActiveCamera()) return;
  ISceneDevice& device = SceneDevice();
  // 3.
  if (!device.BoxInView(*Direct3D(), GetWorldCornersCached())) return;
  // 4.
  const float r = GetMaxRadiusCached();
  if (!(r > 0)) return;
  // 5.
  const float d = GetCameraDistance();
  // The limit is exclusive: a sphere exactly at the view distance is culled. The negated form also
  // culls a NaN distance.
  if (!(d < FScene->ViewDistance())) return;
  const bool ownPass = (FRenderFlags & (rfOpaque | rfTransparent)) != 0;
  // Also keeps the divisions below away from zero and negative distances. A box of half size 1
  // centred 0.5 from the camera has radius 1.732, so d is -1.232.
  if (d < 0.001f) {
    // 6. The camera is inside the bounding sphere.
    FProjectedSize = kFullProjectedSize;
    FVisFlags |= vfInView;
    if (ownPass) FVisFlags |= vfDrawn;
  } else {
    // 7.
    const float scale = device.ProjectionScale(*Direct3D());
    bool drawn = false;
    if (ownPass) {
      // With scale 1000, own radius 2 and d 498.27 this gives about 4.01 pixels, enough to be
      // drawn.
      FProjectedSize = scale * GetRadiusCached() / d;
      if (FProjectedSize > 0.5f) {
        FVisFlags |= vfDrawn | vfInView;
        if (FProjectedSize > kFullProjectedSize) FProjectedSize = kFullProjectedSize;
        drawn = true;
      }
    }
    // The own geometry is too small or absent, but a larger descendant may still be worth drawing.
    // The component then gets vfInView without vfDrawn, since children are rejected under a parent
    // that is not in view.
    if (!drawn) {
      FProjectedSize = scale * r / d;
      if (FProjectedSize > 0.5f) {
        FVisFlags |= vfInView;
        if (FProjectedSize > kFullProjectedSize) FProjectedSize = kFullProjectedSize;
      }
    }
  }
  // 8.
  if (FVisFlags & vfDrawn) SetLOD(GetLODIndex(FProjectedSize));
}

void TD3DComponent::CollectRender(TFastList& List) {
  // Ends the walk for the whole subtree, so descendants of a hidden component are not visited.
  if ((FVisFlags & (vfVisible | vfInView)) != (vfVisible | vfInView)) return;
  if (FVisFlags & vfDrawn) {
    if (FRenderFlags & rfOpaque) RenderOpaque();
    if (FRenderFlags & rfTransparent) {
      // A nonzero key normally settles the order alone, so the camera transform is skipped and
      // FDepth keeps its previous value, initially 0.
      if (FSortKey == 0) FDepth = GetViewDepth();
      InsertTransparent(List, this);
    }
  }
  for (int32_t i = 0; i < GetRenderChildCount(); ++i) GetRenderChild(i)->CollectRender(List);
}

int32_t TD3DComponent::CompareDrawOrder(const TD3DComponent* A, const TD3DComponent* B) noexcept {
  if (A->FSortKey != B->FSortKey) return A->FSortKey < B->FSortKey ? -1 : 1;
  if (A->FDepth < B->FDepth) return -1;
  if (A->FDepth > B->FDepth) return 1;
  return 0;
}

// Binary search for the lower bound; List must already be sorted by CompareDrawOrder. A component
// equal to existing entries lands in front of them: depth 10 inserted into depths 10, 30 goes to
// index 0.
void TD3DComponent::InsertTransparent(TFastList& List, TD3DComponent* Component) {
  int32_t lo = 0, hi = List.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (CompareDrawOrder(List.Get<TD3DComponent>(mid), Component) >= 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  List.Insert(lo, Component);
}

// ---------------------------------------------------------------- tree

void TD3DComponent::SetScene(TScene* Value) {
  if (Value == FScene) return;
  // DetachScene runs while FScene still names the old scene, and AttachScene once it names the new
  // one, so both hooks can use Scene().
  if (FScene) DetachScene();
  FScene = Value;
  if (FScene) AttachScene();
  for (int32_t i = GetRenderChildCount() - 1; i >= 0; --i) GetRenderChild(i)->SetScene(Value);
}

void TD3DComponent::BringToFront() {
  if (!FRenderParent || !FRenderParent->FRenderChildren) return;
  TFastList& siblings = *FRenderParent->FRenderChildren;
  const int32_t i = siblings.IndexOf(this);
  if (i >= 0 && i != siblings.Count() - 1) siblings.Move(i, siblings.Count() - 1);
}

void TD3DComponent::ValidateChild(TDXComponent* Child) {
  TDXComponent::ValidateChild(Child);
  if (DynamicCast<TD3DFrame>(Child) && !DynamicCast<TD3DFrame>(this))
    throw EComponentError("%s.InsertDXComponent: A frame cannot be a child of a component that is not a frame.",
                          ClassName());
}

void TD3DComponent::InsertDXComponent(TDXComponent* Child) {
  if (!Child || Child->Parent() == this) return;
  // Validation comes before any change, so a rejected child leaves both sides as they were.
  ValidateChild(Child);
  auto* render = DynamicCast<TD3DComponent>(Child);
  if (!render) {
    TDXComponent::InsertDXComponent(Child);
    return;
  }
  // The render parent is known before the scene's attach hooks run, so
  // that they see the component's world placement.
  ListAdd(FRenderChildren, render);
  render->FRenderParent = this;
  if (render->FSubtreeFlags != 0) UpdateSubtreeFlags();
  InvalidateUp(cdUpBounds);
  render->InvalidateSubtree(cdWorldCorners);
  try {
    render->SetScene(FScene);
    TDXComponent::InsertDXComponent(Child);
  } catch (...) {
    // Undone only if the base class did not take the child; if Parent() is already this, the
    // render link must stay to match it.
    if (Child->Parent() != this && render->FRenderParent == this) {
      ListRemove(FRenderChildren, render);
      render->FRenderParent = nullptr;
      if (render->FSubtreeFlags != 0) UpdateSubtreeFlags();
      InvalidateUp(cdUpBounds);
      render->InvalidateSubtree(cdWorldCorners);
      try {
        render->SetScene(nullptr);
      } catch (...) {
        // The first failure is the one reported.
      }
    }
    throw;
  }
}

void TD3DComponent::RemoveDXComponent(TDXComponent* Child) {
  if (!Child || Child->Parent() != this) return;
  auto* render = DynamicCast<TD3DComponent>(Child);
  if (render) {
    // The scene is left while the render parent is still linked, so that DetachScene can still
    // work out the world placement.
    render->SetScene(nullptr);
    ListRemove(FRenderChildren, render);
    render->FRenderParent = nullptr;
  }
  TDXComponent::RemoveDXComponent(Child);
  if (render) {
    // Recomputed after the child is out of the list; earlier, its flags would still be counted.
    if (render->FSubtreeFlags != 0) UpdateSubtreeFlags();
    InvalidateUp(cdUpBounds);
    render->InvalidateSubtree(cdWorldCorners);
  }
}

void TD3DComponent::Assign(TPersistent* Source) {
  TDXComponent::Assign(Source);
  if (auto* source = DynamicCast<TD3DComponent>(Source)) {
    SetRenderFlags(source->FRenderFlags);
    // Only the visible bit is taken over, without calling Shown or Hidden; the view and drawn bits
    // describe this component's own place in the view.
    FVisFlags = static_cast<uint8_t>((FVisFlags & ~vfVisible) | (source->FVisFlags & vfVisible));
  }
}
