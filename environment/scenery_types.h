// Small types the scenery code shares: the height-colour list of the
// scenery file, the scenery exception class, the two ordered queues of the
// terrain level of detail, and the packing of terrain normals into bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/dynamic_list.h"
#include "foundation/math_types.h"
#include "platform/core/exceptions.h"

KV_EXCEPTION(ESceneryError, Exception)

// ---------------------------------------------------------------- height colours

// One item: 24 bytes.
struct THeightColor {
  // m.
  float Height;
  bool Flag;
  uint8_t Reserved[3];
  // Fractions 0..1.
  float R, G, B, A;
};
static_assert(sizeof(THeightColor) == 24);

// Ordered by height only; a scenery creates its lists sorted, so a second
// item of the same height is refused.
class THeightColorList : public TDynamicList {
  KV_CLASS(THeightColorList, TDynamicList)
 public:
  THeightColorList() : TDynamicList(sizeof(THeightColor), false) {}

  int32_t Compare(const void* Item1, const void* Item2) override;

  int32_t AddColor(float Height, bool Flag, float R, float G, float B, float A);
  const THeightColor& Color(int32_t Index) const noexcept {
    return *static_cast<const THeightColor*>(Item(Index));
  }

 protected:
  // Each item is a list: height, flag, red, green, blue, alpha.
  void ReadItem(TReader& Reader, void* Item) override;
  void WriteItem(TWriter& Writer, const void* Item) override;
};

// ---------------------------------------------------------------- LOD queues

struct TSplitQueueEntry;
struct TMergeQueueEntry;

// What a terrain triangle carries for the two queues: its priority and the
// entries that hold it (none when it is not queued).
struct TQueuedTriangle {
  float Priority = 0;
  TSplitQueueEntry* SplitEntry = nullptr;
  TMergeQueueEntry* MergeEntry = nullptr;
};

struct TSplitQueueEntry {
  // The parent in the tree, or the next free entry.
  TSplitQueueEntry* Parent;
  TSplitQueueEntry* Left;
  TSplitQueueEntry* Right;
  float Priority;
  // Place in the queue's array.
  int32_t Index;
  TQueuedTriangle* Triangle;
};

struct TMergeQueueEntry {
  TMergeQueueEntry* Parent;
  TMergeQueueEntry* Left;
  TMergeQueueEntry* Right;
  float Priority;
  int32_t Index;
  TQueuedTriangle* Triangle;
  // The base neighbour; none for a triangle without one.
  TQueuedTriangle* Triangle2;
};

// A fixed-capacity queue of entries from a preallocated pool, kept both in
// an array and in a binary search tree by priority. Descending false: the
// tree ascends from left to right (the split queue); true: it descends
// (the merge queue). Either way the rightmost entry is the next to take.
template <class TEntry, bool Descending>
class TLODQueue {
 public:
  explicit TLODQueue(int32_t Capacity);
  TLODQueue(const TLODQueue&) = delete;
  TLODQueue& operator=(const TLODQueue&) = delete;

  int32_t Capacity() const noexcept { return static_cast<int32_t>(FPool.size()); }
  int32_t Count() const noexcept { return static_cast<int32_t>(FArray.size()); }
  TEntry* Entry(int32_t Index) const noexcept { return FArray[Index]; }
  TEntry* Rightmost() const noexcept { return FRightmost; }
  TEntry* Leftmost() const noexcept { return FLeftmost; }

  // Unlinks the entry from the tree and the array, clears the triangles'
  // links and frees it.
  void Remove(TEntry* E);
  // The array only, while all priorities are recomputed: Sort follows.
  void RemoveUnordered(TEntry* E);
  // Sorts the array by priority and rebuilds the tree balanced.
  void Sort();
  void Clear();
  // The entries in tree order, left to right.
  void ForEachInOrder(const std::function<void(TEntry*)>& F) const;

 protected:
  // A free entry, or none when all are in use.
  TEntry* Allocate();
  void LinkIntoTree(TEntry* E);
  void AppendToArray(TEntry* E);

 private:
  static bool Before(float A, float B) noexcept { return Descending ? A > B : A < B; }
  void Unlink(TEntry* E);
  void Release(TEntry* E);
  void QuickSort(int32_t L, int32_t R);
  TEntry* Build(int32_t Lo, int32_t Hi, TEntry* Parent);
  static void ClearLinks(TEntry* E);

  std::vector<TEntry> FPool;
  TEntry* FFree = nullptr;
  std::vector<TEntry*> FArray;
  TEntry* FRoot = nullptr;
  TEntry* FLeftmost = nullptr;
  TEntry* FRightmost = nullptr;
};

class TSplitQueue : public TLODQueue<TSplitQueueEntry, false> {
 public:
  explicit TSplitQueue(int32_t Capacity) : TLODQueue(Capacity) {}
  // In order, at the triangle's priority; an equal priority goes to the
  // right. None (and nothing queued) when the queue is full.
  TSplitQueueEntry* Insert(TQueuedTriangle* Triangle);
  TSplitQueueEntry* Append(TQueuedTriangle* Triangle);
  // −1 when empty.
  float LargestPriority() const noexcept { return Rightmost() ? Rightmost()->Priority : -1.0f; }
};

class TMergeQueue : public TLODQueue<TMergeQueueEntry, true> {
 public:
  explicit TMergeQueue(int32_t Capacity) : TLODQueue(Capacity) {}
  // At the larger of the two priorities; Triangle2 may be none.
  TMergeQueueEntry* Insert(TQueuedTriangle* Triangle, TQueuedTriangle* Triangle2);
  TMergeQueueEntry* Append(TQueuedTriangle* Triangle, TQueuedTriangle* Triangle2);
  // 10^11 when empty.
  float SmallestPriority() const noexcept { return Rightmost() ? Rightmost()->Priority : 1e11f; }
};

// ---------------------------------------------------------------- normals

// Entry b: x = (b and 15) − 7, y = (b shr 4) − 7; (x, y, √(49 − x² − y²)) / 7
// where that root exists, else (0, 0, 0).
const std::array<TCoord3D, 256>& NormalTable();
// round(x s + 7) + 16 round(y s + 7) with s = 7 / |v|; a zero or
// non-finite vector gives the up vector's byte $77.
uint8_t PackNormal(const TCoord3D& V);
