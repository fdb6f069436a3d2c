// TD3DComponent: the base of everything that can be drawn in the 3D view
// (frames, visuals, lights, emissive discs; through TD3DFrame the scene,
// cameras, boat parts and environment objects).
//
// It adds to the component tree a render-only child list, the render
// passes a component takes part in, bounds cached in local and world
// space, the per-frame visibility and level-of-detail decision, the
// collection of the opaque and the sorted transparent pass, transforms
// inherited from the parent and the link to its scene.
//
// Per frame: the simulate walk decides, parent before child, whether each
// component is in view (frustum, view distance, projected size) and
// whether it is drawn; the scene's render walk then draws the opaque
// passes at once and queues the transparent ones sorted by sort key and
// view depth. Subtrees without any pass are skipped before any geometry
// is touched; bounds, corners and radii are recomputed only when marked
// dirty.
//
// Units: metres; projected sizes in pixels.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/scenegraph/dx_components.h"
#include "foundation/math_types.h"

class TScene;
class TStringList;

// Render-pass byte (RenderFlags).
inline constexpr uint8_t rfOpaque = 1;
inline constexpr uint8_t rfTransparent = 2;
// Visibility decided every frame by distance, frustum and projected size;
// without it the component is always in view.
inline constexpr uint8_t rfManaged = 4;

// View-state byte (VisFlags).
inline constexpr uint8_t vfVisible = 1;
inline constexpr uint8_t vfDrawn = 2;
inline constexpr uint8_t vfInView = 4;

// Cache bits (Dirty).
inline constexpr uint8_t cdOwnBox = 1;
inline constexpr uint8_t cdBox = 2;
inline constexpr uint8_t cdWorldCorners = 4;
inline constexpr uint8_t cdOwnRadius = 8;
inline constexpr uint8_t cdSubtreeRadius = 16;
// What a geometry change marks on the ancestors: box, corners, subtree
// radius.
inline constexpr uint8_t cdUpBounds = cdBox | cdWorldCorners | cdSubtreeRadius;

// Projected size of a component that fills the view, pixels.
inline constexpr float kFullProjectedSize = 2048.0f;

// How a frame files a child of this kind (visuals and lights override
// FrameContentKind).
enum class TFrameContentKind : uint8_t { fkOther, fkVisual, fkLight };

// One ray-pick hit, created by the mesh ray test and kept in the caller's
// hit list (the caller frees the entries).
class TPickedFace : public TObject {
  KV_CLASS(TPickedFace, TObject)
 public:
  // Barycentric coordinates of the hit inside the face.
  float U = 0, V = 0;
  // The component that was picked.
  TObject* Tag = nullptr;
  // Ray parameter of the hit.
  float Distance = 0;
  int32_t FaceIndex = 0;
};

// Adds a hit to List: with NearestOnly and one entry present, a closer hit
// overwrites that entry and a farther one is dropped; otherwise every hit
// whose ray parameter lies in [MinT, MaxT] adds an entry.
void AddPickedFace(TFastList*& List, bool NearestOnly, float MinT, float MaxT, float U, float V, TObject* Tag,
                   float Distance, int32_t FaceIndex);

class TD3DComponent : public TDXComponent {
  KV_CLASS(TD3DComponent, TDXComponent)
 public:
  explicit TD3DComponent(TComponent* AOwner);
  ~TD3DComponent() override;

  // ---- virtual operations added here
  // The component now belongs to Scene() / is about to leave it.
  virtual void AttachScene() {}
  virtual void DetachScene() {}
  // The box of the own geometry, component coordinates; zero here.
  virtual void GetLocalBox(TBox3DDbl& Box);
  // The box used for bounds and culling; zero here.
  virtual void GetBox(TBox3DDbl& Box);
  // Corners of the cached box (TBoxCorners order), times the world matrix.
  virtual void GetWorldCorners(TCoord3DDbl (&Corners)[8]);
  // Distance from the active camera to the surface of the bounding sphere;
  // 0 without an active camera.
  virtual float GetCameraDistance();
  // Depth of the bounding centre in the active camera's space (its z).
  virtual float GetViewDepth();
  // The middle one of the three edge lengths of the cached own box.
  virtual float GetRadius();
  // The largest own radius in the subtree.
  virtual float GetMaxRadius();
  // The base steps set the component's world matrix as world transform 0;
  // descendants draw after calling them.
  virtual void RenderOpaque();
  virtual void RenderTransparent();
  // Adds the texture files the component uses; nothing here.
  virtual void GetTextureFiles(TStringList& Files) { (void)Files; }
  virtual void Shown() {}
  // Ray test against the geometry, adding hits to List (AddPickedFace);
  // nothing here.
  virtual void Pick(const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, float MinT, float MaxT,
                    TFastList*& List, bool NearestOnly);
  virtual int32_t GetLODIndex(float ProjectedSize) { (void)ProjectedSize; return 0; }
  virtual void Hidden() {}
  virtual int32_t GetLODCount() { return 1; }
  // The parent's matrices; identity without a render parent.
  virtual void GetLocalMatrix(TD3DMatrixDbl& M);
  virtual void GetInverseLocalMatrix(TD3DMatrixDbl& M);
  virtual void GetWorldMatrix(TD3DMatrixDbl& M);
  virtual void GetInverseWorldMatrix(TD3DMatrixDbl& M);
  // Clears Path and asks the owner component with the same arguments.
  // Kinds: 0 and 2 objects and meshes (2: a boat's 3D-object folder), 1
  // sounds. The answer ends in a backslash.
  virtual void GetResourcePath(TComponent* Asker, int32_t Kind, std::string& Path);
  // Faces and vertices of a level of detail (all when negative); 0 here.
  virtual int32_t GetFaceCount(int32_t LOD) { (void)LOD; return 0; }
  virtual int32_t GetVertexCount(int32_t LOD) { (void)LOD; return 0; }
  virtual void LODChanged() {}
  // World data of the subtree dirty, the ancestors' bounds dirty.
  virtual void Invalidate();

  // ---- hooks for the kinds a frame files separately (visuals, lights)
  virtual TFrameContentKind FrameContentKind() const { return TFrameContentKind::fkOther; }
  // The world placement of the frame above changed (lights mark
  // themselves changed).
  virtual void WorldPlacementChanged() {}
  // Pushes changed light parameters to the device before a render (lights
  // in the scene's light list).
  virtual void UpdateLight() {}
  // Multiplies the own geometry by M (frame contents being transformed or
  // scaled; visuals transform their mesh).
  virtual void TransformGeometry(const TD3DMatrixDbl& M) { (void)M; }

  // ---- overrides
  void Assign(TPersistent* Source) override;
  // Visibility and level of detail for this frame (managed components).
  void Simulate(const TSimInfo& SimInfo) override;
  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  // A frame caches its world matrix and is told when its frame ancestors
  // move; below a render component that is not a frame it would not be,
  // so only frames take frames as children.
  void ValidateChild(TDXComponent* Child) override;

  // ---- caches
  const TBox3DDbl& GetLocalBoxCached();
  const TBox3DDbl& GetBoxCached();
  const TCoord3DDbl& GetBoundingCentre();
  // Distance from the bounding centre to the box's minimum corner.
  double GetBoundingRadius() {
    GetBoxCached();
    return FBoxRadius;
  }
  const TCoord3DDbl (&GetWorldCornersCached())[8];
  float GetRadiusCached();
  float GetMaxRadiusCached();
  void InvalidateBounds();
  void InvalidateSubtree(uint8_t Bits);
  void InvalidateUp(uint8_t Bits);
  void InvalidateRadius();
  uint8_t Dirty() const noexcept { return FDirty; }

  // ---- passes, visibility, collection
  // Last in its parent's render children: drawn last among its siblings.
  void BringToFront();
  uint8_t RenderFlags() const noexcept { return FRenderFlags; }
  void SetRenderFlags(uint8_t Value);
  uint8_t SubtreeFlags() const noexcept { return FSubtreeFlags; }
  uint8_t VisFlags() const noexcept { return FVisFlags; }
  int32_t LOD() const noexcept { return FLOD; }
  // Calls LODChanged when the index changes.
  void SetLOD(int32_t Index);
  TScene* Scene() const noexcept { return FScene; }
  // Leaves the old scene and joins the new one, then the same for every
  // render child, last to first.
  void SetScene(TScene* Value);
  bool GetVisible() const noexcept { return (FVisFlags & vfVisible) != 0; }
  void SetVisible(bool Value);
  bool InView() const noexcept { return (FVisFlags & vfInView) != 0; }
  bool Drawn() const noexcept { return (FVisFlags & vfDrawn) != 0; }
  float ProjectedSize() const noexcept { return FProjectedSize; }
  float Depth() const noexcept { return FDepth; }
  int32_t SortKey() const noexcept { return FSortKey; }
  void SetSortKey(int32_t Value) noexcept { FSortKey = Value; }
  void UpdateSubtreeFlags();
  // Draws the opaque passes of the visible subtree and queues the
  // transparent ones into List.
  void CollectRender(TFastList& List);
  // Sort key difference, else -1, 0, +1 by depth.
  static int32_t CompareDrawOrder(const TD3DComponent* A, const TD3DComponent* B) noexcept;
  // Inserts before the first entry that compares greater or equal.
  static void InsertTransparent(TFastList& List, TD3DComponent* Component);

  int32_t GetRenderChildCount() const noexcept { return FRenderChildren ? FRenderChildren->Count() : 0; }
  TD3DComponent* GetRenderChild(int32_t Index) const noexcept { return FRenderChildren->Get<TD3DComponent>(Index); }
  // The parent as a render component, or null.
  TD3DComponent* RenderParent() const noexcept { return FRenderParent; }

 protected:
  // The caches, for descendants that compute them.
  TBox3DDbl FOwnBox{};
  TBox3DDbl FBox{};
  TCoord3DDbl FBoxCentre{};
  double FBoxRadius = 0;
  TCoord3DDbl FWorldCorners[8]{};
  uint8_t FDirty = 0;

 private:
  TFastList* FRenderChildren = nullptr;
  TD3DComponent* FRenderParent = nullptr;
  uint8_t FRenderFlags = rfManaged;
  uint8_t FSubtreeFlags = 0;
  int32_t FLOD = 0;
  float FDepth = 0;
  int32_t FSortKey = 0;
  TScene* FScene = nullptr;
  float FProjectedSize = kFullProjectedSize;
  uint8_t FVisFlags = vfVisible;
  float FOwnRadius = 0;
  float FMaxRadius = 0;

  void UpdateVisibility();
};
