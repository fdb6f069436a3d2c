/*
 * Fits a forest of right triangles to the camera by splitting and merging them in pairs, then
 * writes the visible leaves as vertices and indices. The triangles live in one fixed pool and link
 * to each other by pointer. Update stores the view, measures the trees from the roots down, fills
 * both queues and runs Split and Merge, which keep links, queues and visible count in step. Draw
 * relies on the clip codes and facing left by the last Update. A SetBudget that changes the pool
 * discards the mesh, and the next Update builds new roots.
 */
#include "environment/terrain_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "environment/terrain_codec.h"

namespace {

constexpr uint16_t kNoIndex = 0xFFFF;
// Bits 0..5 of a clip code each mean "wholly inside this plane", so 63 is inside all six. 64 marks
// a triangle outside, and 128 is passed for roots, which have no parent to inherit from.
constexpr uint8_t kClipUnknown = 128, kClipInside = 63, kClipOutside = 64;
// Forced splits recurse along base neighbours, one level per step; the
// trees are at most 20 levels deep, so this is never reached by a sound
// mesh.
constexpr int32_t kMaxForcedDepth = 96;

// All three links are compared because a coarser neighbour meets Old along a leg while an equal
// one meets it along the hypotenuse.
void Replace(TTerrainMesh::TTriangle* Neighbour, TTerrainMesh::TTriangle* Old, TTerrainMesh::TTriangle* New) {
  if (!Neighbour) return;
  if (Neighbour->Base == Old) Neighbour->Base = New;
  if (Neighbour->LeftN == Old) Neighbour->LeftN = New;
  if (Neighbour->RightN == Old) Neighbour->RightN = New;
}

struct TClip {
  double x, y, z, w;
};
TClip Transform(const double* M, double X, double Y, double Z) {
  return {X * M[0] + Y * M[4] + Z * M[8] + M[12], X * M[1] + Y * M[5] + Z * M[9] + M[13],
          X * M[2] + Y * M[6] + Z * M[10] + M[14], X * M[3] + Y * M[7] + Z * M[11] + M[15]};
}

}  // namespace

TTerrainMesh::TTerrainMesh(int32_t Budget) { SetBudget(Budget, 0); }
TTerrainMesh::~TTerrainMesh() = default;

void TTerrainMesh::SetBudget(int32_t Budget, int32_t PatchCount) {
  Budget = std::max(Budget, 0);
  PatchCount = std::max(PatchCount, 0);
  // For example, a budget of 500 with 1296 patches gives 2500 + 2592 = 5092 entries. A budget of 0
  // gives no pool and no queues, whatever the patch count.
  const size_t pool = Budget > 0 ? static_cast<size_t>(Budget) * 5 + static_cast<size_t>(PatchCount) * 2 : 0;
  if (Budget == FBudget && pool == FPool.size()) return;
  FBudget = Budget;
  FSplitQueue.reset();
  FMergeQueue.reset();
  FRoots.clear();
  FPool.assign(pool, TTriangle{});
  if (pool > 0) {
    // Every entry may be a leaf; diamonds pair at least two parents.
    FSplitQueue = std::make_unique<TSplitQueue>(static_cast<int32_t>(pool));
    FMergeQueue = std::make_unique<TMergeQueue>(static_cast<int32_t>(pool / 2 + 1));
  }
  ResetPool();
  FPatchSetChanged = true;
}

void TTerrainMesh::ResetPool() {
  if (FSplitQueue) FSplitQueue->Clear();
  if (FMergeQueue) FMergeQueue->Clear();
  FFree = nullptr;
  // Free entries are chained through Parent. Walking backwards leaves entry 0 at the head of the
  // chain.
  for (size_t i = FPool.size(); i-- > 0;) {
    FPool[i] = TTriangle{};
    FPool[i].Parent = FFree;
    FFree = &FPool[i];
  }
  FUsed = 0;
  FVisible = 0;
  FRoots.clear();
}

TTerrainMesh::TTriangle* TTerrainMesh::Take() {
  TTriangle* t = FFree;
  if (!t) return nullptr;
  FFree = t->Parent;
  *t = TTriangle{};
  t->InUse = true;
  t->Index = kNoIndex;
  ++FUsed;
  return t;
}

void TTerrainMesh::Give(TTriangle* T) {
  // The queues must let go first, because the wipe below erases the entry pointers needed to find
  // the triangle in them.
  Unqueue(T);
  *T = TTriangle{};
  T->Parent = FFree;
  FFree = T;
  --FUsed;
}

void TTerrainMesh::Unqueue(TTriangle* T) {
  if (T->SplitEntry) FSplitQueue->Remove(T->SplitEntry);
  if (T->MergeEntry) FMergeQueue->Remove(T->MergeEntry);
}

void TTerrainMesh::BuildRoots(const std::vector<std::unique_ptr<TSceneryPatch>>& Patches, int32_t Cols) {
  ResetPool();
  const int32_t count = static_cast<int32_t>(Patches.size());
  if (Cols <= 0 || count == 0) return;
  std::vector<TTriangle*> roots(static_cast<size_t>(count) * 2, nullptr);
  for (int32_t i = count - 1; i >= 0; --i) {
    TSceneryPatch& p = *Patches[static_cast<size_t>(i)];
    if (!p.Loaded()) continue;
    TTriangle* r0 = Take();
    TTriangle* r1 = Take();
    if (!r1) break;  // the pool holds two roots per patch, so never
    const float S = p.TilesPerPatch() * p.TileSize();
    auto corner = [&](int32_t k, float x, float y) {
      const TSceneryVertex& v = p.Corner(k);
      return TVtx{x, y, DecodeHeight(v.HeightNormal), NormalOf(v.HeightNormal), ExpandColor565(v.Color) | FAlphaMask};
    };
    const TVtx c0 = corner(0, p.X0(), p.Y0()), c1 = corner(1, p.X0(), p.Y0() + S);
    const TVtx c2 = corner(2, p.X0() + S, p.Y0()), c3 = corner(3, p.X0() + S, p.Y0() + S);
    // A and B are the ends of the hypotenuse and C is the right angle. The roots share the
    // diagonal from corner 1 to corner 2 in opposite directions, which gives both the same
    // winding.
    r0->A = c1, r0->B = c2, r0->C = c0, r0->Node = p.Root(0);
    r1->A = c2, r1->B = c1, r1->C = c3, r1->Node = p.Root(1);
    r0->Base = r1, r1->Base = r0;
    roots[static_cast<size_t>(i) * 2] = r0;
    roots[static_cast<size_t>(i) * 2 + 1] = r1;
  }
  // Links need a second pass, since a neighbour's roots must exist first. LeftN lies across side
  // CA and RightN across BC; a grid border or an unloaded patch gives null. With 3 columns, patch
  // 4 links r0 to roots 3 and 7, and r1 to roots 14 and 10.
  const int32_t rows = count / Cols;
  for (int32_t i = 0; i < count; ++i) {
    TTriangle* r0 = roots[static_cast<size_t>(i) * 2];
    TTriangle* r1 = roots[static_cast<size_t>(i) * 2 + 1];
    if (!r0) continue;
    const int32_t row = i / Cols, col = i % Cols;
    r0->LeftN = row > 0 ? roots[static_cast<size_t>(i - Cols) * 2 + 1] : nullptr;
    r0->RightN = col > 0 ? roots[static_cast<size_t>(i - 1) * 2 + 1] : nullptr;
    r1->LeftN = row + 1 < rows ? roots[static_cast<size_t>(i + Cols) * 2] : nullptr;
    r1->RightN = col + 1 < Cols ? roots[static_cast<size_t>(i + 1) * 2] : nullptr;
    FRoots.push_back(r0);
    FRoots.push_back(r1);
  }
}

void TTerrainMesh::Measure(TTriangle* T, uint8_t ParentClip, float ParentRaw) {
  const double* M = FView.ViewProjection;
  // Clip code against the triangle's prism.
  if (ParentClip == kClipInside || ParentClip == kClipOutside) {
    T->Clip = ParentClip;
  } else {
    // Planes the parent lies wholly inside are not tested again.
    uint8_t known = ParentClip == kClipUnknown ? 0 : ParentClip;
    double pts[6][3];
    int32_t n = 0;
    const TVtx* corners[3] = {&T->A, &T->B, &T->C};
    if (T->Node) {
      // The node's height bounds are in quarter metres, so 10 means 2.5 m. A triangle without a
      // node has no bounds and is tested by its three corners alone.
      const double lo = T->Node->MinHeight * 0.25, hi = T->Node->MaxHeight * 0.25;
      for (const TVtx* c : corners) {
        pts[n][0] = c->x, pts[n][1] = c->y, pts[n++][2] = lo;
        pts[n][0] = c->x, pts[n][1] = c->y, pts[n++][2] = hi;
      }
    } else {
      for (const TVtx* c : corners) pts[n][0] = c->x, pts[n][1] = c->y, pts[n++][2] = c->z;
    }
    int32_t pass[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
      const TClip c = Transform(M, pts[k][0], pts[k][1], pts[k][2]);
      const double q = std::fabs(c.w) < 1e-24 ? 1.0 : 1.0 / c.w;
      const double sx = c.x * q, sy = c.y * q;
      // Dividing by a negative w reverses the comparisons. With w = -2 and x = 3, x > -w holds,
      // and x / w = -1.5 passes as <= -1.
      if (q >= 0) {
        pass[0] += sx > -1, pass[1] += sx < 1, pass[2] += sy > -1, pass[3] += sy < 1;
      } else {
        pass[0] += sx <= -1, pass[1] += sx >= 1, pass[2] += sy <= -1, pass[3] += sy >= 1;
      }
      pass[4] += c.z > 0;
      pass[5] += c.z < FView.DepthRange;
    }
    uint8_t code = known;
    // A plane with all points inside sets its bit, and one with none inside rejects the triangle.
    // A mixed result leaves the bit clear, so the children test that plane again.
    for (int32_t plane = 0; plane < 6 && code != kClipOutside; ++plane) {
      if (known & (1 << plane)) continue;
      if (pass[plane] == n) code |= static_cast<uint8_t>(1 << plane);
      else if (pass[plane] == 0) code = kClipOutside;
    }
    T->Clip = code;
  }
  // Back-facing on screen; a vertex behind the camera decides nothing.
  T->BackFacing = false;
  double sx[3], sy[3];
  bool behind = false;
  const TVtx* v[3] = {&T->A, &T->B, &T->C};
  for (int32_t k = 0; k < 3; ++k) {
    const TClip c = Transform(M, v[k]->x, v[k]->y, v[k]->z);
    if (c.w <= 1e-24) {
      behind = true;
      break;
    }
    sx[k] = c.x / c.w, sy[k] = c.y / c.w;
  }
  // This is twice the signed area on screen, so a triangle seen exactly edge-on counts as
  // back-facing too.
  if (!behind) T->BackFacing = (sx[1] - sx[2]) * (sy[0] - sy[2]) - (sy[1] - sy[2]) * (sx[0] - sx[2]) >= 0;
  // Raw priority: the node's error squared over the nearest vertex's
  // squared horizontal distance, never above the parent's.
  double d = std::numeric_limits<double>::max();
  for (const TVtx* c : v) {
    const double dx = c->x - FView.Camera.x, dy = c->y - FView.Camera.y;
    d = std::min(d, dx * dx + dy * dy);
  }
  float raw = 0;
  if (T->Node) {
    const int32_t e = T->Node->Error;
    // An error of 10 gives about 0.11 at 30 m and 0.0011 at 300 m. The 0.1 avoids a division by
    // zero when the camera is straight above a vertex.
    raw = static_cast<float>(static_cast<double>(e * e) / (0.1 + d));
  }
  T->Raw = std::min(raw, ParentRaw);
}

// Parents go before children, which inherit this frame's clip code and priority cap.
void TTerrainMesh::Refresh(TTriangle* T, uint8_t ParentClip, float ParentRaw) {
  Measure(T, ParentClip, ParentRaw);
  if (T->Left) {
    Refresh(T->Left, T->Clip, T->Raw);
    Refresh(T->Right, T->Clip, T->Raw);
  }
}

// True if T can merge without leaving a T-junction: its children are leaves, and its base
// neighbour is either absent or paired with T and split just as deep.
bool TTerrainMesh::IsDiamond(TTriangle* T) const noexcept {
  auto leafParent = [](const TTriangle* P) { return P->Left && !P->Left->Left && !P->Right->Left; };
  if (!leafParent(T)) return false;
  TTriangle* n = T->Base;
  return !n || (n->Base == T && leafParent(n));
}

void TTerrainMesh::QueueDiamond(TTriangle* T) {
  TTriangle* n = T->Base;
  T->Priority = Priority(T);
  if (n) n->Priority = Priority(n);
  FMergeQueue->Insert(T, n);
}

void TTerrainMesh::MakeMidpoint(TTriangle* T) {
  TVtx& m = T->M;
  m.x = (T->A.x + T->B.x) * 0.5f, m.y = (T->A.y + T->B.y) * 0.5f;
  if (T->Node) {
    m.z = DecodeHeight(T->Node->HeightNormal);
    m.Normal = NormalOf(T->Node->HeightNormal);
    m.Color = ExpandColor565(T->Node->Color) | FAlphaMask;
  } else {
    // Below the stored tree: the mean of the hypotenuse, so that the
    // surface stays the one the coarser tree describes.
    m.z = (T->A.z + T->B.z) * 0.5f;
    m.Normal = T->A.Normal;
    m.Color = T->A.Color;
  }
}

// The children are (C, A, M) and (B, C, M), with their right angle at M. From A (0,8), B (8,0), C
// (0,0) comes M (4,4) and a left child (0,0), (0,8), (4,4). Each child's hypotenuse is a leg of T,
// so T's leg neighbours become the children's bases. The caller must have made sure of two free
// entries.
void TTerrainMesh::SplitOne(TTriangle* T) {
  MakeMidpoint(T);
  TTriangle* l = Take();
  TTriangle* r = Take();
  l->A = T->C, l->B = T->A, l->C = T->M;
  r->A = T->B, r->B = T->C, r->C = T->M;
  l->Parent = r->Parent = T;
  l->Node = T->Node ? T->Node->Left : nullptr;
  r->Node = T->Node ? T->Node->Right : nullptr;
  l->Base = T->LeftN, l->LeftN = r;
  r->Base = T->RightN, r->RightN = l;
  Replace(T->LeftN, T, l);
  Replace(T->RightN, T, r);
  T->Left = l, T->Right = r;
}

bool TTerrainMesh::Split(TTriangle* T, int32_t Depth) {
  if (T->Left) return true;
  if (Depth > kMaxForcedDepth) return false;
  // The base is coarser and meets T along one of its legs. Splitting it makes a child whose
  // hypotenuse is that leg, and Replace sets T->Base to that child.
  if (T->Base && T->Base->Base != T) {
    if (!Split(T->Base, Depth + 1)) return false;
    if (!T->Base || T->Base->Base != T) return false;
  }
  TTriangle* n = T->Base;
  // Checked before this pair is touched, so a full pool leaves it unsplit and the links intact.
  if (FPool.size() - static_cast<size_t>(FUsed) < (n ? 4u : 2u)) return false;
  if (T->SplitEntry) FSplitQueue->Remove(T->SplitEntry);
  if (n && n->SplitEntry) FSplitQueue->Remove(n->SplitEntry);
  // A parent stops being a diamond once one of its children is split.
  if (T->Parent && T->Parent->MergeEntry) FMergeQueue->Remove(T->Parent->MergeEntry);
  if (n && n->Parent && n->Parent->MergeEntry) FMergeQueue->Remove(n->Parent->MergeEntry);
  SplitOne(T);
  if (n) {
    SplitOne(n);
    // Joins the halves across the old hypotenuse. T's A is n's B, so T's left child meets n's
    // right child.
    T->Left->RightN = n->Right, n->Right->LeftN = T->Left;
    T->Right->LeftN = n->Left, n->Left->RightN = T->Right;
  }
  for (TTriangle* p : {T, n}) {
    if (!p) continue;
    if (Visible(p)) --FVisible;
    for (TTriangle* c : {p->Left, p->Right}) {
      Measure(c, p->Clip, p->Raw);
      c->Priority = Priority(c);
      if (Visible(c)) {
        ++FVisible;
        // Leaves without a node are not queued; they split only when a neighbour forces them.
        if (c->Node) FSplitQueue->Insert(c);
      }
    }
  }
  QueueDiamond(T);
  ++FSplits;
  return true;
}

void TTerrainMesh::MergeOne(TTriangle* P) {
  TTriangle* l = P->Left;
  TTriangle* r = P->Right;
  for (TTriangle* c : {l, r})
    if (Visible(c)) --FVisible;
  // The children's bases are the current neighbours. T's own leg links may be out of date, as
  // those neighbours can have split or merged since.
  P->LeftN = l->Base;
  Replace(l->Base, l, P);
  P->RightN = r->Base;
  Replace(r->Base, r, P);
  P->Left = P->Right = nullptr;
  Give(l);
  Give(r);
}

void TTerrainMesh::Merge(TTriangle* T) {
  TTriangle* n = T->Base;
  if (T->MergeEntry) FMergeQueue->Remove(T->MergeEntry);
  MergeOne(T);
  if (n) MergeOne(n);
  for (TTriangle* p : {T, n}) {
    if (!p) continue;
    p->Priority = Priority(p);
    if (Visible(p)) {
      ++FVisible;
      if (p->Node) FSplitQueue->Insert(p);
    }
  }
  // With T and n leaves again, their parents may have become diamonds.
  for (TTriangle* p : {T, n}) {
    TTriangle* parent = p ? p->Parent : nullptr;
    if (parent && !parent->MergeEntry && IsDiamond(parent)) QueueDiamond(parent);
  }
  ++FMerges;
}

void TTerrainMesh::Update(const std::vector<std::unique_ptr<TSceneryPatch>>& Patches, int32_t Cols,
                          const TTerrainView& View, bool PatchSetChanged) {
  FSplits = FMerges = 0;
  FView = View;
  if (FBudget <= 0) return;
  if (PatchSetChanged || FPatchSetChanged) {
    BuildRoots(Patches, Cols);
    FPatchSetChanged = false;
  }
  FSplitQueue->Clear();
  FMergeQueue->Clear();
  for (TTriangle* r : FRoots) Refresh(r, kClipUnknown, std::numeric_limits<float>::max());
  // Queue the visible leaves and the diamonds, then order both queues once.
  FVisible = 0;
  for (TTriangle& t : FPool) {
    if (!t.InUse) continue;
    if (!t.Left) {
      t.Priority = Priority(&t);
      if (Visible(&t)) {
        ++FVisible;
        if (t.Node) FSplitQueue->Append(&t);
      }
    } else if (IsDiamond(&t) && (!t.Base || &t < t.Base)) {
      // Both halves of a pair pass the diamond test, so only the one at the lower address queues
      // it.
      t.Priority = Priority(&t);
      if (t.Base) t.Base->Priority = Priority(t.Base);
      FMergeQueue->Append(&t, t.Base);
    }
  }
  FSplitQueue->Sort();
  FMergeQueue->Sort();

  // A budget of 500 allows 1064 operations; work left over waits for the next frame. The limit is
  // checked between calls, and one Split may count several forced splits.
  const int32_t maxOps = 2 * FBudget + 64;
  auto mergeTarget = [&] { return static_cast<TTriangle*>(FMergeQueue->Rightmost()->Triangle); };
  // Diamonds at -1, the priority of hidden triangles, go first and return their entries to the
  // pool.
  while (FMergeQueue->Count() > 0 && FMergeQueue->SmallestPriority() == -1.0f && Operations() < maxOps)
    Merge(mergeTarget());
  // Below the budget the best leaf is split. At the budget a diamond is merged only if it ranks
  // strictly below the best leaf, which makes room for a split; on a tie the loop ends instead of
  // trading equals.
  while (Operations() < maxOps) {
    if (FVisible < FBudget && FSplitQueue->Count() > 0) {
      if (!Split(static_cast<TTriangle*>(FSplitQueue->Rightmost()->Triangle), 0)) break;
    } else if (FMergeQueue->Count() > 0 && FMergeQueue->SmallestPriority() < FSplitQueue->LargestPriority()) {
      if (FVisible >= FBudget) Merge(mergeTarget());
      else if (!Split(static_cast<TTriangle*>(FSplitQueue->Rightmost()->Triangle), 0)) break;
    } else {
      break;
    }
  }
}

uint16_t TTerrainMesh::AddVertex(const TVtx& V, std::vector<TTerrainVertex>& Vertices) {
  // The second limit keeps 0xFFFF from ever being a real index. Once full, triangles that need the
  // missing vertex are left out.
  if (Vertices.size() >= static_cast<size_t>(FBudget) * 2 || Vertices.size() >= kNoIndex) {
    FCutShort = true;
    return kNoIndex;
  }
  const TCoord3D& n = NormalTable()[V.Normal];
  Vertices.push_back({V.x, V.y, V.z, n.x, n.y, n.z, V.Color, V.y * FTextureScale, 1 - V.x * FTextureScale});
  return static_cast<uint16_t>(Vertices.size() - 1);
}

void TTerrainMesh::DrawTree(TTriangle* T, uint16_t iA, uint16_t iB, uint16_t iC,
                            std::vector<TTerrainVertex>& Vertices, std::vector<uint16_t>& Indices) {
  if (T->Clip == kClipOutside) return;
  if (T->Left) {
    uint16_t iM;
    TTriangle* n = T->Base;
    // The pair shares one midpoint vertex, which also keeps the surface closed where the two sides
    // computed different heights.
    if (n && n->Base == T && n->Index != kNoIndex) iM = n->Index;
    else iM = AddVertex(T->M, Vertices);
    T->Index = iM;
    DrawTree(T->Left, iC, iA, iM, Vertices, Indices);
    DrawTree(T->Right, iB, iC, iM, Vertices, Indices);
    return;
  }
  // Facing is tested on leaves only, because a back-facing parent can have children that face the
  // camera.
  if (T->BackFacing || iA == kNoIndex || iB == kNoIndex || iC == kNoIndex) return;
  if (Indices.size() + 3 > static_cast<size_t>(FBudget) * 6) {
    FCutShort = true;
    return;
  }
  Indices.insert(Indices.end(), {iC, iB, iA});
}

void TTerrainMesh::Draw(std::vector<TTerrainVertex>& Vertices, std::vector<uint16_t>& Indices) {
  Vertices.clear();
  Indices.clear();
  FCutShort = false;
  // DrawTree takes any other value as a midpoint already in this frame's list, so old indices must
  // go first.
  for (TTriangle& t : FPool) t.Index = kNoIndex;
  for (size_t i = 0; i + 1 < FRoots.size(); i += 2) {
    TTriangle* r0 = FRoots[i];
    TTriangle* r1 = FRoots[i + 1];
    if (r0->Clip == kClipOutside && r1->Clip == kClipOutside) continue;
    // The ends of the shared diagonal are added once for both roots. They are swapped for r1,
    // whose A is r0's B.
    const uint16_t i2 = AddVertex(r0->B, Vertices), i1 = AddVertex(r0->A, Vertices);
    if (r0->Clip != kClipOutside) DrawTree(r0, i1, i2, AddVertex(r0->C, Vertices), Vertices, Indices);
    if (r1->Clip != kClipOutside) DrawTree(r1, i2, i1, AddVertex(r1->C, Vertices), Vertices, Indices);
  }
}
