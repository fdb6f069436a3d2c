/*
 * Orders and streams height colours, queues terrain triangles by priority, and turns normals into
 * single bytes and back. A queue entry comes from a fixed pool, takes its priority and triangle
 * links in Append and joins the tree in LinkIntoTree; Remove takes it out of tree and array and
 * returns it to the free list. For bulk changes Append and RemoveUnordered touch the array alone,
 * and the tree is out of date until Sort rebuilds it. Triangles point back at their entries and
 * are written to when an entry leaves, so they must stay alive while queued.
 */
#include "environment/scenery_types.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/core/filer.h"

KV_IMPLEMENT_CLASS(THeightColorList, TDynamicList)

int32_t THeightColorList::Compare(const void* Item1, const void* Item2) {
  const auto* a = static_cast<const THeightColor*>(Item1);
  const auto* b = static_cast<const THeightColor*>(Item2);
  return a->Height < b->Height ? -1 : a->Height > b->Height ? 1 : 0;
}

int32_t THeightColorList::AddColor(float Height, bool Flag, float R, float G, float B, float A) {
  // The empty braces zero the Reserved bytes too, so no stray stack bytes reach the list.
  THeightColor c{};
  c.Height = Height, c.Flag = Flag, c.R = R, c.G = G, c.B = B, c.A = A;
  return Add(&c);
}

void THeightColorList::ReadItem(TReader& Reader, void* Item) {
  // The reads must keep the order and types of WriteItem. Reserved is not streamed and stays zero
  // from the braces.
  THeightColor c{};
  Reader.ReadListBegin();
  c.Height = Reader.ReadSingle();
  c.Flag = Reader.ReadBoolean();
  c.R = Reader.ReadSingle();
  c.G = Reader.ReadSingle();
  c.B = Reader.ReadSingle();
  c.A = Reader.ReadSingle();
  Reader.ReadListEnd();
  std::memcpy(Item, &c, sizeof c);
}

void THeightColorList::WriteItem(TWriter& Writer, const void* Item) {
  THeightColor c;
  std::memcpy(&c, Item, sizeof c);
  Writer.WriteListBegin();
  Writer.WriteSingle(c.Height);
  Writer.WriteBoolean(c.Flag);
  Writer.WriteSingle(c.R);
  Writer.WriteSingle(c.G);
  Writer.WriteSingle(c.B);
  Writer.WriteSingle(c.A);
  Writer.WriteListEnd();
}

// ---------------------------------------------------------------- queues

template <class TEntry, bool Descending>
TLODQueue<TEntry, Descending>::TLODQueue(int32_t Capacity) : FPool(Capacity > 0 ? Capacity : 0) {
  // The pool is never resized after this, so entry pointers stay valid. The array cannot outgrow
  // the reservation, as each of its entries comes from the pool.
  FArray.reserve(FPool.size());
  Clear();
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::ClearLinks(TEntry* E) {
  // A link is cleared only if it still names this entry. If a triangle was appended a second time,
  // its link names the newer entry and must survive the release of the older one.
  if (E->Triangle) {
    if constexpr (std::is_same_v<TEntry, TSplitQueueEntry>) {
      if (E->Triangle->SplitEntry == E) E->Triangle->SplitEntry = nullptr;
    } else {
      if (E->Triangle->MergeEntry == E) E->Triangle->MergeEntry = nullptr;
      if (E->Triangle2 && E->Triangle2->MergeEntry == E) E->Triangle2->MergeEntry = nullptr;
    }
  }
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::Clear() {
  for (TEntry* e : FArray) ClearLinks(e);
  FArray.clear();
  FRoot = FLeftmost = FRightmost = nullptr;
  FFree = nullptr;
  // Links from the back, so the free list starts at FPool[0] and the entries are handed out in
  // pool order.
  for (size_t i = FPool.size(); i-- > 0;) {
    FPool[i] = TEntry{};
    FPool[i].Parent = FFree;
    FFree = &FPool[i];
  }
}

template <class TEntry, bool Descending>
TEntry* TLODQueue<TEntry, Descending>::Allocate() {
  TEntry* e = FFree;
  if (!e) return nullptr;
  // Free entries are chained through Parent; the reset on the next line would lose the chain if it
  // came first.
  FFree = e->Parent;
  *e = TEntry{};
  return e;
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::Release(TEntry* E) {
  // Must come before the wipe, which erases the triangle pointers it reads.
  ClearLinks(E);
  *E = TEntry{};
  E->Parent = FFree;
  FFree = E;
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::AppendToArray(TEntry* E) {
  E->Index = static_cast<int32_t>(FArray.size());
  FArray.push_back(E);
}

// Places E as a leaf without rebalancing. Before is strict, so an equal priority goes right and
// lands after all its equals. A descent that went only left has found the new leftmost entry, one
// that went only right the new rightmost.
template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::LinkIntoTree(TEntry* E) {
  E->Left = E->Right = E->Parent = nullptr;
  if (!FRoot) {
    FRoot = FLeftmost = FRightmost = E;
    return;
  }
  TEntry* node = FRoot;
  bool allLeft = true, allRight = true;
  for (;;) {
    if (Before(E->Priority, node->Priority)) {
      allRight = false;
      if (!node->Left) {
        node->Left = E;
        break;
      }
      node = node->Left;
    } else {
      allLeft = false;
      if (!node->Right) {
        node->Right = E;
        break;
      }
      node = node->Right;
    }
  }
  E->Parent = node;
  if (allLeft) FLeftmost = E;
  if (allRight) FRightmost = E;
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::Unlink(TEntry* E) {
  auto replaceInParent = [&](TEntry* node, TEntry* with) {
    if (!node->Parent) {
      FRoot = with;
    } else if (node->Parent->Left == node) {
      node->Parent->Left = with;
    } else {
      node->Parent->Right = with;
    }
    if (with) with->Parent = node->Parent;
  };
  // The neighbours in order become the new ends when an end leaves.
  if (E == FLeftmost) {
    // The leftmost entry has no left child, so its successor is the lowest of its right subtree,
    // or else its parent. This reads E's links and so runs before the relinking below; for a lone
    // root it yields null.
    if (E->Right) {
      TEntry* n = E->Right;
      while (n->Left) n = n->Left;
      FLeftmost = n;
    } else {
      FLeftmost = E->Parent;
    }
  }
  if (E == FRightmost) {
    if (E->Left) {
      TEntry* n = E->Left;
      while (n->Right) n = n->Right;
      FRightmost = n;
    } else {
      FRightmost = E->Parent;
    }
  }
  if (!E->Left) {
    replaceInParent(E, E->Right);
  } else if (!E->Right) {
    replaceInParent(E, E->Left);
  } else {
    // Two children: the successor takes E's place.
    TEntry* s = E->Right;
    while (s->Left) s = s->Left;
    // A successor deeper down first hands its right subtree to its own parent, then adopts E's.
    // When it is E's direct right child, it keeps the right subtree it has.
    if (s->Parent != E) {
      replaceInParent(s, s->Right);
      s->Right = E->Right;
      s->Right->Parent = s;
    }
    replaceInParent(E, s);
    s->Left = E->Left;
    s->Left->Parent = s;
  }
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::RemoveUnordered(TEntry* E) {
  // Refuses null and entries already released: a wiped entry has Index 0, but that slot is either
  // missing or held by another entry.
  if (!E || E->Index < 0 || E->Index >= Count() || FArray[E->Index] != E) return;
  // Fills the gap with the last entry instead of shifting. Removing A from [A, B, C] leaves [C,
  // B], with C's Index now 0.
  TEntry* last = FArray.back();
  FArray[E->Index] = last;
  last->Index = E->Index;
  FArray.pop_back();
  Release(E);
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::Remove(TEntry* E) {
  if (!E || E->Index < 0 || E->Index >= Count() || FArray[E->Index] != E) return;
  Unlink(E);
  RemoveUnordered(E);
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::QuickSort(int32_t L, int32_t R) {
  // Recurses into the left part and loops on the right. Both scans stop at priorities equal to the
  // pivot, which keeps them inside the range. Ascending 3, 1, 2 has pivot 1 and becomes 1, 3, 2;
  // the loop then sorts the last two. Equal priorities may change places.
  while (L < R) {
    int32_t i = L, j = R;
    const float pivot = FArray[(L + R) / 2]->Priority;
    while (i <= j) {
      while (Before(FArray[i]->Priority, pivot)) ++i;
      while (Before(pivot, FArray[j]->Priority)) --j;
      if (i <= j) {
        std::swap(FArray[i], FArray[j]);
        ++i, --j;
      }
    }
    if (L < j) QuickSort(L, j);
    L = i;
  }
}

template <class TEntry, bool Descending>
TEntry* TLODQueue<TEntry, Descending>::Build(int32_t Lo, int32_t Hi, TEntry* Parent) {
  if (Lo > Hi) return nullptr;
  // The middle becomes the root of the range: for five entries index 2 is the root, with 0 and 3
  // as children and 1 and 4 below them on the right.
  const int32_t mid = (Lo + Hi) / 2;
  TEntry* e = FArray[mid];
  e->Parent = Parent;
  e->Left = Build(Lo, mid - 1, e);
  e->Right = Build(mid + 1, Hi, e);
  return e;
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::Sort() {
  const int32_t n = Count();
  // A NaN priority would break the partition's sentinels.
  for (TEntry* e : FArray)
    if (!std::isfinite(e->Priority)) e->Priority = Descending ? 1e11f : -1.0f;
  if (n > 1) QuickSort(0, n - 1);
  // Sorting moved the pointers only, and the removals rely on Index matching the place.
  for (int32_t i = 0; i < n; ++i) FArray[i]->Index = i;
  FRoot = Build(0, n - 1, nullptr);
  FLeftmost = n ? FArray.front() : nullptr;
  FRightmost = n ? FArray.back() : nullptr;
}

template <class TEntry, bool Descending>
void TLODQueue<TEntry, Descending>::ForEachInOrder(const std::function<void(TEntry*)>& F) const {
  // Iterative walk: a degenerate tree of a sorted insertion can be deep.
  std::vector<TEntry*> stack;
  TEntry* node = FRoot;
  while (node || !stack.empty()) {
    while (node) {
      stack.push_back(node);
      node = node->Left;
    }
    node = stack.back();
    stack.pop_back();
    // F must not remove entries or relink the tree: node->Right is read after the call, and the
    // stack holds nodes still to be visited.
    F(node);
    node = node->Right;
  }
}

// The member templates are defined here and not in the header, so these two instantiations supply
// them to the other source files.
template class TLODQueue<TSplitQueueEntry, false>;
template class TLODQueue<TMergeQueueEntry, true>;

namespace {

float SafePriority(float P, float Default) { return std::isfinite(P) ? P : Default; }

}  // namespace

TSplitQueueEntry* TSplitQueue::Append(TQueuedTriangle* Triangle) {
  if (!Triangle) return nullptr;
  TSplitQueueEntry* e = Allocate();
  if (!e) return nullptr;
  // The entry keeps its own copy. A later change to the triangle's priority has no effect on the
  // order until the entry's copy is set and Sort runs.
  e->Priority = SafePriority(Triangle->Priority, -1.0f);
  e->Triangle = Triangle;
  Triangle->SplitEntry = e;
  AppendToArray(e);
  return e;
}

TSplitQueueEntry* TSplitQueue::Insert(TQueuedTriangle* Triangle) {
  TSplitQueueEntry* e = Append(Triangle);
  if (e) LinkIntoTree(e);
  return e;
}

TMergeQueueEntry* TMergeQueue::Append(TQueuedTriangle* Triangle, TQueuedTriangle* Triangle2) {
  if (!Triangle) return nullptr;
  TMergeQueueEntry* e = Allocate();
  if (!e) return nullptr;
  float p = Triangle->Priority;
  // A pair ranks by its larger priority: 0.5 and 2 give 2, so it is taken after a pair at 1.
  if (Triangle2 && Triangle2->Priority > p) p = Triangle2->Priority;
  e->Priority = SafePriority(p, 1e11f);
  e->Triangle = Triangle;
  e->Triangle2 = Triangle2;
  Triangle->MergeEntry = e;
  if (Triangle2) Triangle2->MergeEntry = e;
  AppendToArray(e);
  return e;
}

TMergeQueueEntry* TMergeQueue::Insert(TQueuedTriangle* Triangle, TQueuedTriangle* Triangle2) {
  TMergeQueueEntry* e = Append(Triangle, Triangle2);
  if (e) LinkIntoTree(e);
  return e;
}

// ---------------------------------------------------------------- normals

const std::array<TCoord3D, 256>& NormalTable() {
  static const std::array<TCoord3D, 256> table = [] {
    std::array<TCoord3D, 256> t{};
    for (int b = 0; b < 256; ++b) {
      // A nibble of 15 would give 8 and is clamped to 7, the same as 14. Byte $9A gives x = 3, y =
      // 2 and r = 49 − 9 − 4 = 36, so the normal is (3, 2, 6) / 7.
      const int x = std::min((b & 15) - 7, 7), y = std::min((b >> 4) - 7, 7);
      const int r = 49 - x * x - y * y;
      if (r >= 0) t[b] = {x / 7.0f, y / 7.0f, static_cast<float>(std::sqrt(double(r)) / 7)};
    }
    return t;
  }();
  return table;
}

uint8_t PackNormal(const TCoord3D& V) {
  // Squares in double, since a large float component would overflow in single precision.
  const double len = std::sqrt(double(V.x) * V.x + double(V.y) * V.y + double(V.z) * V.z);
  if (!(len > 0) || !std::isfinite(len)) return 0x77;
  const double s = 7 / len;
  // Each term is at most 7 in size, so both values lie in 0..14 and fit a nibble. (3, 2, 6) has
  // length 7 and gives 10 + 16 · 9 = 154, or $9A. The sign of z is not stored.
  const long x = std::lrint(V.x * s + 7), y = std::lrint(V.y * s + 7);
  return static_cast<uint8_t>(x + 16 * y);
}
