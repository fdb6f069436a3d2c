#include "environment/scenery_patch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "environment/scenery_types.h"
#include "environment/terrain_codec.h"

namespace {

struct TGridPoint {
  int32_t r, c;
};
TGridPoint Mid(TGridPoint A, TGridPoint B) { return {(A.r + B.r) / 2, (A.c + B.c) / 2}; }
// A triangle whose hypotenuse ends lie less than two grid steps apart in
// both directions has no grid node at its midpoint: the trees end there.
bool BelowTileLevel(TGridPoint A, TGridPoint B) { return std::abs(A.r - B.r) < 2 && std::abs(A.c - B.c) < 2; }

constexpr size_t kNodeRecordSize = 9;

// Reads a patch file held in memory; every read is checked against its end.
class TPatchFileReader {
 public:
  TPatchFileReader(const std::string& FileName, std::vector<uint8_t> Data)
      : FFileName(FileName), FData(std::move(Data)) {}

  [[noreturn]] void Fail(const std::string& Why) const {
    throw ESceneryError("TSceneryPatch.Load: " + FFileName + " " + Why);
  }
  void Need(size_t Count) const {
    if (FData.size() - FPos < Count) Fail("ends early.");
  }
  const uint8_t* Take(size_t Count) {
    Need(Count);
    const uint8_t* p = FData.data() + FPos;
    FPos += Count;
    return p;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  uint8_t U8() { return *Take(1); }
  size_t Remaining() const { return FData.size() - FPos; }

  float Height() {
    const float h = F32();
    if (!std::isfinite(h)) Fail("holds a height that is not a number.");
    return h;
  }

 private:
  std::string FFileName;
  std::vector<uint8_t> FData;
  size_t FPos = 0;
};

std::vector<uint8_t> ReadWholeFile(const std::string& FileName, size_t Limit) {
  std::FILE* f = std::fopen(FileName.c_str(), "rb");
  if (!f) throw ESceneryError("TSceneryPatch.Load: cannot open " + FileName + ".");
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    data.insert(data.end(), buffer, buffer + n);
    if (data.size() > Limit) {
      std::fclose(f);
      throw ESceneryError("TSceneryPatch.Load: " + FileName + " is larger than a patch file can be.");
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw ESceneryError("TSceneryPatch.Load: cannot read " + FileName + ".");
  return data;
}

int32_t Log2(int32_t N) {
  int32_t l = 0;
  while ((1 << l) < N) ++l;
  return l;
}

class TTreeReader {
 public:
  TTreeReader(TPatchFileReader& File, bool Old, TSceneryNode* Nodes, int32_t Count)
      : FFile(File), FOld(Old), FNodes(Nodes), FCount(Count) {}

  TSceneryNode* Read(TGridPoint A, TGridPoint B, TGridPoint C) {
    if (BelowTileLevel(A, B)) FFile.Fail("has a tree deeper than its tiles.");
    if (FUsed >= FCount) FFile.Fail("holds more nodes than it declares.");
    FFile.Need(kNodeRecordSize);
    TSceneryNode& node = FNodes[FUsed++];
    node = TSceneryNode{};
    if (FOld) {
      const float h = FFile.Height();
      const uint16_t normal = FFile.U16();
      node.Color = FFile.U16();
      node.HeightNormal = PackHeightNormal(EncodeHeight(h), NormalByteFrom5Bit(normal));
    } else {
      node.Color = static_cast<uint16_t>(FFile.U32() & 0xFFFF);
      node.HeightNormal = FFile.U32();
    }
    const uint8_t flags = FFile.U8();
    const TGridPoint M = Mid(A, B);
    if (flags & 1) node.Left = Read(C, A, M);
    if (flags & 2) node.Right = Read(B, C, M);
    return &node;
  }
  int32_t Used() const noexcept { return FUsed; }

 private:
  TPatchFileReader& FFile;
  bool FOld;
  TSceneryNode* FNodes;
  int32_t FCount;
  int32_t FUsed = 0;
};

int16_t QuarterMetres(float Height, bool Upper) {
  const float v = Height * 4.0f;
  if (v <= -32768.0f) return -32768;
  if (v >= 32767.0f) return 32767;
  if (!Upper) return static_cast<int16_t>(std::trunc(v));
  const float t = std::trunc(v + 1.0f);
  return static_cast<int16_t>(t == 0.0f ? std::round(v + 1.0f) : t);
}

struct TBounds {
  int16_t Min, Max;
  uint16_t Error;
};

TBounds CalcBounds(TSceneryNode* Node, float hA, float hB, float hC) {
  const float hM = DecodeHeight(Node->HeightNormal);
  const float deviation = std::fabs(hM - (hA + hB) * 0.5f) * 23.17f;
  uint16_t error = static_cast<uint16_t>(std::lround(std::min(deviation, 46340.0f)));
  TBounds b;
  if (!Node->Left && !Node->Right) {
    b.Min = QuarterMetres(std::min({hA, hB, hC, hM}), false);
    b.Max = QuarterMetres(std::max({hA, hB, hC, hM}), true);
  } else {
    // A missing child's triangle is flat between its three corners.
    const TBounds l = Node->Left ? CalcBounds(Node->Left, hC, hA, hM)
                                 : TBounds{QuarterMetres(std::min({hC, hA, hM}), false),
                                           QuarterMetres(std::max({hC, hA, hM}), true), 0};
    const TBounds r = Node->Right ? CalcBounds(Node->Right, hB, hC, hM)
                                  : TBounds{QuarterMetres(std::min({hB, hC, hM}), false),
                                            QuarterMetres(std::max({hB, hC, hM}), true), 0};
    b.Min = std::min(l.Min, r.Min);
    b.Max = std::max(l.Max, r.Max);
    error = std::max({error, l.Error, r.Error});
  }
  if (error == 0) error = 1;
  b.Error = error;
  Node->MinHeight = b.Min;
  Node->MaxHeight = b.Max;
  Node->Error = error;
  return b;
}

void AverageFill(float* Grid, int32_t Stride, TGridPoint A, TGridPoint B, TGridPoint C) {
  if (BelowTileLevel(A, B)) return;
  const TGridPoint M = Mid(A, B);
  Grid[M.r * Stride + M.c] = (Grid[A.r * Stride + A.c] + Grid[B.r * Stride + B.c]) * 0.5f;
  AverageFill(Grid, Stride, C, A, M);
  AverageFill(Grid, Stride, B, C, M);
}

void WriteNode(const TSceneryNode* Node, float* Grid, int32_t Stride, TGridPoint A, TGridPoint B, TGridPoint C) {
  const TGridPoint M = Mid(A, B);
  Grid[M.r * Stride + M.c] = DecodeHeight(Node->HeightNormal);
  if (Node->Left) WriteNode(Node->Left, Grid, Stride, C, A, M);
  else AverageFill(Grid, Stride, C, A, M);
  if (Node->Right) WriteNode(Node->Right, Grid, Stride, B, C, M);
  else AverageFill(Grid, Stride, B, C, M);
}

}  // namespace

std::string PatchFileName(int32_t Index) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.spc", static_cast<uint32_t>(Index));
  return name;
}

TSceneryPatch::TSceneryPatch(ISceneryPatchHost* Host, std::string FileName, int32_t TilesPerPatch,
                             const TCoord3DDbl& Corner, float TileSize)
    : FFileName(std::move(FileName)),
      FHost(Host),
      FTiles(TilesPerPatch),
      FTileSize(TileSize),
      FInvTileSize(1.0f / TileSize),
      FX0(static_cast<float>(Corner.x)),
      FY0(static_cast<float>(Corner.y)) {
  const double half = 0.5 * TilesPerPatch * static_cast<double>(TileSize);
  FCentre = {FX0 + half, FY0 + half, 0};
}

TSceneryPatch::~TSceneryPatch() { Unload(); }

void TSceneryPatch::Load() {
  if (Loaded()) return;
  struct TCursorGuard {
    ISceneryPatchHost* Host;
    explicit TCursorGuard(ISceneryPatchHost* H) : Host(H) {
      if (Host) Host->BeginPatchLoad();
    }
    ~TCursorGuard() {
      if (Host) Host->EndPatchLoad();
    }
  } cursor(FHost);
  try {
    ReadFile();
  } catch (...) {
    FNodes.reset();
    FNodeCount = FNodesUsed = 0;
    FRoots[0] = FRoots[1] = nullptr;
    FHeights.clear();
    throw;
  }
  FFlags |= pfLoaded | pfChanged | pfBoundsPending;
  CalcNodeBounds();
  FAge = 0;
}

void TSceneryPatch::ReadFile() {
  const int32_t depth = 2 * Log2(FTiles);
  // Two full trees of that depth, plus the largest header.
  const int64_t maxNodes = 2 * ((int64_t{1} << depth) - 1);
  const size_t limit = static_cast<size_t>(8 + 80 + 8 + maxNodes * kNodeRecordSize);
  TPatchFileReader file(FFileName, ReadWholeFile(FFileName, limit));

  const uint8_t* magic = file.Remaining() >= 8 ? file.Take(8) : nullptr;
  const bool old = magic && std::memcmp(magic, "PATCH100", 8) == 0;
  if (!magic || (!old && std::memcmp(magic, "PATCH200", 8) != 0)) file.Fail("is not a valid patch file.");

  for (TSceneryVertex& v : FCorners) {
    if (old) {
      const float h = file.Height();
      TCoord3D n{file.F32(), file.F32(), file.F32()};
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (!(length > 0) || !std::isfinite(length)) file.Fail("holds a corner normal of zero length.");
      const uint8_t* c = file.Take(4);
      v.Color = PackColor565(c[2], c[1], c[0]);
      v.Unused = 0;
      v.HeightNormal = PackHeightNormal(EncodeHeight(h), PackNormal(n));
    } else {
      v.Color = file.U16();
      v.Unused = file.U16();
      v.HeightNormal = file.U32();
    }
  }
  file.U32();  // a count the format carries and this reader does not need
  const uint32_t count = file.U32();
  if (count < 2 || count > static_cast<uint64_t>(maxNodes)) file.Fail("declares an impossible number of nodes.");
  if (static_cast<uint64_t>(count) * kNodeRecordSize > file.Remaining())
    file.Fail("declares more nodes than it holds.");

  FNodes = std::make_unique<TSceneryNode[]>(count);
  FNodeCount = static_cast<int32_t>(count);
  const int32_t n = FTiles;
  TTreeReader trees(file, old, FNodes.get(), FNodeCount);
  FRoots[0] = trees.Read({0, n}, {n, 0}, {0, 0});
  FRoots[1] = trees.Read({n, 0}, {0, n}, {n, n});
  FNodesUsed = trees.Used();

  FHeights.assign(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
  WriteHeights(FHeights.data(), n + 1);
}

void TSceneryPatch::CalcNodeBounds() {
  const int32_t n = FTiles;
  (void)n;
  const float h0 = DecodeHeight(FCorners[0].HeightNormal), h1 = DecodeHeight(FCorners[1].HeightNormal);
  const float h2 = DecodeHeight(FCorners[2].HeightNormal), h3 = DecodeHeight(FCorners[3].HeightNormal);
  const TBounds b0 = CalcBounds(FRoots[0], h1, h2, h0);
  const TBounds b1 = CalcBounds(FRoots[1], h2, h1, h3);
  FFlags &= ~pfBoundsPending;
  FMinHeight = std::min(b0.Min, b1.Min) / 4.0f;
  FMaxHeight = std::max(b0.Max, b1.Max) / 4.0f;
  if (FHost) FHost->PatchBoundsChanged();
}

uint16_t TSceneryPatch::LargestError() const noexcept {
  if (!Loaded()) return 1;
  return std::max<uint16_t>({1, FRoots[0]->Error, FRoots[1]->Error});
}

void TSceneryPatch::Unload() {
  if (!Loaded()) return;
  FFlags = (FFlags & ~(pfLoaded | pfBoundsPending)) | pfChanged;
  if (FHost) FHost->PatchUnloaded(*this);
  FNodes.reset();
  FNodeCount = FNodesUsed = 0;
  FRoots[0] = FRoots[1] = nullptr;
  std::vector<float>().swap(FHeights);
}

bool TSceneryPatch::Update(const TCoord3DDbl& Camera, float Step) {
  FAge += Step;
  const double dx = Camera.x - FCentre.x, dy = Camera.y - FCentre.y;
  const double d2 = dx * dx + dy * dy;
  const double loadSqr = FHost ? FHost->PatchLoadDistanceSqr() : 0;
  const double unloadSqr = FHost ? FHost->PatchUnloadDistanceSqr() : 0;
  if (!Loaded() && !Failed() && d2 < loadSqr) Load();
  else if (Loaded() && d2 > unloadSqr && FAge >= 10.0f) Unload();
  const bool changed = (FFlags & pfChanged) != 0;
  FFlags &= ~pfChanged;
  return changed;
}

float TSceneryPatch::GetHeight(double X, double Y) {
  Load();
  FAge = 0;
  const int32_t n = FTiles;
  const double u = (X - FX0) * FInvTileSize, v = (Y - FY0) * FInvTileSize;
  // The north and east edges (u = n or v = n) belong to the last tile, at
  // fraction 1; points just outside through rounding are clamped likewise.
  const int32_t i = std::clamp(static_cast<int32_t>(std::floor(u)), 0, n - 1);
  const int32_t j = std::clamp(static_cast<int32_t>(std::floor(v)), 0, n - 1);
  const double fu = std::clamp(u - i, 0.0, 1.0), fv = std::clamp(v - j, 0.0, 1.0);
  const int32_t stride = n + 1;
  const float* g = FHeights.data();
  const double h00 = g[i * stride + j], h01 = g[i * stride + j + 1];
  const double h10 = g[(i + 1) * stride + j], h11 = g[(i + 1) * stride + j + 1];
  if (fu + fv <= 1.0) return static_cast<float>(h00 + fu * (h10 - h00) + fv * (h01 - h00));
  return static_cast<float>(h11 + (1 - fu) * (h01 - h11) + (1 - fv) * (h10 - h11));
}

void TSceneryPatch::WriteHeights(float* Grid, int32_t RowStride) const {
  if (!Loaded() && FHeights.empty() && !FRoots[0]) return;
  const int32_t n = FTiles;
  Grid[0] = DecodeHeight(FCorners[0].HeightNormal);
  Grid[n] = DecodeHeight(FCorners[1].HeightNormal);
  Grid[n * RowStride] = DecodeHeight(FCorners[2].HeightNormal);
  Grid[n * RowStride + n] = DecodeHeight(FCorners[3].HeightNormal);
  if (FRoots[0]) WriteNode(FRoots[0], Grid, RowStride, {0, n}, {n, 0}, {0, 0});
  if (FRoots[1]) WriteNode(FRoots[1], Grid, RowStride, {n, 0}, {0, n}, {n, n});
}
