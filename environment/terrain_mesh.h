// TTerrainMesh: the terrain drawn as one continuous triangle mesh that
// adapts to the camera every frame within a budget of triangles.
//
// A forest of binary triangle trees, two roots per loaded patch, refined
// along the patches' stored bintrees (scenery_patch.h). The visible leaf
// with the largest error on screen is split, the diamond with the smallest
// error merged (the queues of scenery_types.h). A split first splits the
// triangle's base neighbour until the two form a diamond, so the mesh has
// no T-junctions, also where patches meet or where one patch's tree stops
// above another's: a triangle below its tree's depth is split at the mean
// height of its hypotenuse and has no node.
//
// By design a child's priority never exceeds its parent's and each frame
// does a bounded number of splits and merges, so refinement cannot
// alternate forever at the budget. The pool holds 5 n triangles plus two
// roots per patch; the vertex (2 n) and index (6 n) lists are never
// written beyond, a frame that would need more is cut short.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "environment/scenery_patch.h"
#include "environment/scenery_types.h"
#include "foundation/math_types.h"

// What the mesh needs of the camera, row-vector convention.
struct TTerrainView {
  TCoord3DDbl Camera;
  double ViewProjection[16];
  // Far minus near distance, m.
  double DepthRange;
};

// A drawing vertex: position, normal, $AARRGGBB, texture u and v.
struct TTerrainVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t Color;
  float u, v;
};
static_assert(sizeof(TTerrainVertex) == 36);

class TTerrainMesh {
 public:
  // n: the budget of visible triangles, 0 for no refinement.
  explicit TTerrainMesh(int32_t Budget = 2000);
  ~TTerrainMesh();
  TTerrainMesh(const TTerrainMesh&) = delete;
  TTerrainMesh& operator=(const TTerrainMesh&) = delete;

  // Discards the mesh; PatchCount sizes the pool's roots.
  void SetBudget(int32_t Budget, int32_t PatchCount);
  int32_t Budget() const noexcept { return FBudget; }
  void SetAppearance(uint32_t AlphaMask, float TextureScale) noexcept {
    FAlphaMask = AlphaMask, FTextureScale = TextureScale;
  }
  // The mesh is rebuilt from the roots at the next update.
  void MarkChanged() noexcept { FPatchSetChanged = true; }

  // One frame: rebuilds the roots when the set of loaded patches changed,
  // reprioritises, then splits and merges within the budget. Patches is
  // the grid (index row × Cols + column).
  void Update(const std::vector<std::unique_ptr<TSceneryPatch>>& Patches, int32_t Cols, const TTerrainView& View,
              bool PatchSetChanged);
  // The visible mesh as an indexed triangle list.
  void Draw(std::vector<TTerrainVertex>& Vertices, std::vector<uint16_t>& Indices);

  int32_t VisibleLeaves() const noexcept { return FVisible; }
  int32_t PoolSize() const noexcept { return static_cast<int32_t>(FPool.size()); }
  int32_t PoolUsed() const noexcept { return FUsed; }
  // Of the last update.
  int32_t Splits() const noexcept { return FSplits; }
  int32_t Merges() const noexcept { return FMerges; }
  int32_t Operations() const noexcept { return FSplits + FMerges; }
  // Of the last draw: whether the lists were full before the mesh was.
  bool DrawCutShort() const noexcept { return FCutShort; }

  struct TVtx {
    float x, y, z;
    uint8_t Normal;
    uint32_t Color;
  };
  struct TTriangle : TQueuedTriangle {
    TTriangle* Parent;
    TTriangle* Left;
    TTriangle* Right;
    TTriangle* Base;
    TTriangle* LeftN;
    TTriangle* RightN;
    const TSceneryNode* Node;
    TVtx A, B, C, M;
    // The unculled priority, capped by the parent's.
    float Raw;
    uint16_t Index;
    uint8_t Clip;
    bool BackFacing;
    bool InUse;
  };

 private:
  TTriangle* Take();
  void Give(TTriangle* T);
  void ResetPool();
  void BuildRoots(const std::vector<std::unique_ptr<TSceneryPatch>>& Patches, int32_t Cols);
  void Refresh(TTriangle* T, uint8_t ParentClip, float ParentRaw);
  void Measure(TTriangle* T, uint8_t ParentClip, float ParentRaw);
  bool Visible(const TTriangle* T) const noexcept { return T->Clip != 64 && !T->BackFacing; }
  float Priority(const TTriangle* T) const noexcept { return Visible(T) ? (T->Node ? T->Raw : 0.0f) : -1.0f; }
  bool IsDiamond(TTriangle* T) const noexcept;
  void QueueDiamond(TTriangle* T);
  void Unqueue(TTriangle* T);
  bool Split(TTriangle* T, int32_t Depth);
  void SplitOne(TTriangle* T);
  void Merge(TTriangle* T);
  void MergeOne(TTriangle* P);
  void MakeMidpoint(TTriangle* T);
  uint16_t AddVertex(const TVtx& V, std::vector<TTerrainVertex>& Vertices);
  void DrawTree(TTriangle* T, uint16_t iA, uint16_t iB, uint16_t iC, std::vector<TTerrainVertex>& Vertices,
                std::vector<uint16_t>& Indices);

  int32_t FBudget = 0;
  std::vector<TTriangle> FPool;
  TTriangle* FFree = nullptr;
  int32_t FUsed = 0;
  std::vector<TTriangle*> FRoots;
  std::unique_ptr<TSplitQueue> FSplitQueue;
  std::unique_ptr<TMergeQueue> FMergeQueue;
  int32_t FVisible = 0;
  int32_t FSplits = 0, FMerges = 0;
  bool FPatchSetChanged = true;
  bool FCutShort = false;
  uint32_t FAlphaMask = 0;
  float FTextureScale = 0;
  TTerrainView FView{};
};
