// TSceneryPatch: one square patch of a scenery's terrain, stored in a patch
// file of its own and loaded only while it is near the camera or asked for
// heights.
//
// A patch of n × n tiles of side t (n = TilesPerPatch, a power of two) has
// its south-west corner at (x0, y0); x is north, y east. Its corners are
// 0 = (x0, y0), 1 = (x0, y0 + S), 2 = (x0 + S, y0), 3 = (x0 + S, y0 + S)
// with S = n t; node (r, c) of its height grid lies at (x0 + r t, y0 + c t).
// Two bintrees refine it: root 0 is (1, 2, 0) and root 1 is (2, 1, 3),
// each triangle written (A, B, C) with hypotenuse A–B and right angle at C;
// a node holds the height at M, the midpoint of A–B, and its children are
// (C, A, M) and (B, C, M).
//
// Patch files ("PATCH100" or "PATCH200", little-endian): the magic, four
// corner records, an unused count, the node count N and the node records
// of root 0's tree and then root 1's, each tree in preorder. A file is
// refused with ESceneryError when it is short, declares more nodes than it
// holds, holds more than it declares, nests deeper than tile level, or
// carries a non-finite height or a zero normal; the patch then stays not
// loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math_types.h"

// One node of a loaded bintree: 24 bytes.
struct TSceneryNode {
  // Into the patch's node array; none when absent.
  TSceneryNode* Left;
  TSceneryNode* Right;
  uint16_t Color;  // RGB 5-6-5
  uint8_t Reserved[2];
  // Height code in bits 0..23, normal byte in bits 24..31.
  uint32_t HeightNormal;
  // Bounds of the node's triangle, quarter metres.
  int16_t MinHeight, MaxHeight;
  // Largest deviation below the node from the plane of its triangle,
  // 23.17 per metre, 1..46340.
  uint16_t Error;
};

// A corner in the newer file's layout: 8 bytes.
struct TSceneryVertex {
  uint16_t Color;
  uint16_t Unused;
  uint32_t HeightNormal;
};
static_assert(sizeof(TSceneryVertex) == 8);

// What a patch asks of the scenery that holds it. Every call has a
// harmless default so that a patch also works on its own.
class ISceneryPatchHost {
 public:
  virtual ~ISceneryPatchHost() = default;
  // Squared horizontal distances (m²) at which patches load and unload.
  virtual double PatchLoadDistanceSqr() { return 0; }
  virtual double PatchUnloadDistanceSqr() { return 0; }
  // Around a patch load (the hourglass cursor).
  virtual void BeginPatchLoad() {}
  virtual void EndPatchLoad() {}
  // A patch's node bounds changed: the largest error may have changed.
  virtual void PatchBoundsChanged() {}
  // A patch was unloaded: its level-of-detail triangles go back.
  virtual void PatchUnloaded(class TSceneryPatch&) {}
};

class TSceneryPatch {
 public:
  enum : uint32_t { pfLoaded = 1, pfChanged = 2, pfBoundsPending = 4, pfFailed = 8 };

  // Not loaded. TilesPerPatch must be a power of two from 2 to 1024 and
  // TileSize positive and finite (the scenery checks them first).
  TSceneryPatch(ISceneryPatchHost* Host, std::string FileName, int32_t TilesPerPatch, const TCoord3DDbl& Corner,
                float TileSize);
  ~TSceneryPatch();
  TSceneryPatch(const TSceneryPatch&) = delete;
  TSceneryPatch& operator=(const TSceneryPatch&) = delete;

  // Reads the file unless loaded; raises ESceneryError for a file that
  // cannot be read or is not a sound patch file, leaving it not loaded.
  void Load();
  void Unload();
  // Once per frame: ages the patch, loads it within the load distance of
  // Camera and unloads it beyond the unload distance after 10 s unused.
  // Answers whether it loaded or unloaded since the last call.
  bool Update(const TCoord3DDbl& Camera, float Step);
  // The terrain height (m) at a point of the patch, loading it when needed;
  // points on or beyond its north or east edge answer the edge.
  float GetHeight(double X, double Y);
  // Writes a height for every node of the patch into a larger grid whose
  // node (0, 0) is this patch's node (0, 0), RowStride nodes per grid row.
  // The patch must be loaded.
  void WriteHeights(float* Grid, int32_t RowStride) const;

  // A patch that could not be loaded after the scenery was built: height
  // queries and updates no longer try it.
  void MarkFailed() noexcept { FFlags |= pfFailed; }
  bool Failed() const noexcept { return (FFlags & pfFailed) != 0; }
  bool Loaded() const noexcept { return (FFlags & pfLoaded) != 0; }
  uint32_t Flags() const noexcept { return FFlags; }

  const std::string& FileName() const noexcept { return FFileName; }
  int32_t TilesPerPatch() const noexcept { return FTiles; }
  float TileSize() const noexcept { return FTileSize; }
  float X0() const noexcept { return FX0; }
  float Y0() const noexcept { return FY0; }
  const TCoord3DDbl& Centre() const noexcept { return FCentre; }
  float Age() const noexcept { return FAge; }
  const TSceneryVertex& Corner(int32_t Index) const noexcept { return FCorners[Index]; }
  TSceneryNode* Root(int32_t Index) const noexcept { return FRoots[Index]; }
  int32_t NodeCount() const noexcept { return FNodeCount; }
  int32_t NodesUsed() const noexcept { return FNodesUsed; }
  // The patch's own height grid, (n + 1)² heights; empty when not loaded.
  const std::vector<float>& HeightGrid() const noexcept { return FHeights; }
  // m; from the file's per-patch lists until the patch is loaded.
  float MinHeight() const noexcept { return FMinHeight; }
  float MaxHeight() const noexcept { return FMaxHeight; }
  void SetHeightRange(float Min, float Max) noexcept { FMinHeight = Min, FMaxHeight = Max; }
  // Largest root error, 1 when not loaded.
  uint16_t LargestError() const noexcept;

  // Neighbours at row + 1, row − 1, column − 1, column + 1; none at the
  // terrain's edge.
  TSceneryPatch* Neighbour[4] = {nullptr, nullptr, nullptr, nullptr};

 private:
  void ReadFile();
  void CalcNodeBounds();

  uint32_t FFlags = 0;
  std::string FFileName;
  std::unique_ptr<TSceneryNode[]> FNodes;
  int32_t FNodeCount = 0, FNodesUsed = 0;
  float FAge = 0;
  ISceneryPatchHost* FHost;
  int32_t FTiles;
  float FTileSize, FInvTileSize;
  float FX0, FY0;
  TCoord3DDbl FCentre;
  TSceneryNode* FRoots[2] = {nullptr, nullptr};
  TSceneryVertex FCorners[4] = {};
  float FMinHeight = 0, FMaxHeight = 0;
  std::vector<float> FHeights;
};

// The patch file name of an index: eight upper-case hexadecimal digits and
// ".spc".
std::string PatchFileName(int32_t Index);
