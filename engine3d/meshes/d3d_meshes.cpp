/*
 * Holds mesh geometry as a list of LODs, each with vertices and faces, where a face names three
 * vertices and one entry of the mesh's appearance list. LOD methods that change data report to the
 * mesh, which marks its device copies stale and, when the geometry of LOD 0 changes, also marks
 * the box stale and calls the release handlers. Events of the appearance list mark the device
 * copies and pass transparency changes on to the change handlers. Optimize cleans geometry first,
 * then appearances, and sorts faces last. The box and picking use LOD 0 only.
 */
#include "engine3d/meshes/d3d_meshes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "engine3d/device/direct3d.h"
#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/d3d_components.h"
#include "foundation/intersections.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TD3DMeshLOD, TObject)
KV_IMPLEMENT_CLASS(TD3DMesh, TObject)

namespace {

// Loads every file type except .mesh for CreateFromFile. It must be registered before such a file
// is opened; while it is null, CreateFromFile raises.
TMeshFrameFileLoader GFrameFileLoader = nullptr;

// Hash of a 32-byte vertex record, for merging bitwise-equal vertices.
struct TVertexBytesHash {
  // Must agree with TVertexBytesEqual: equal bytes give equal hashes. Working on bytes keeps 0.0
  // and -0.0 apart in both.
  size_t operator()(const TD3DMeshVertex& v) const noexcept {
    uint64_t w[4];
    std::memcpy(w, &v, sizeof w);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    // A multiplication carries differences only towards higher bits, so the shifted old value
    // brings high bits back down.
    for (uint64_t x : w) h = (h ^ x) * 0x100000001B3ull + (h >> 29);
    return static_cast<size_t>(h);
  }
};
struct TVertexBytesEqual {
  bool operator()(const TD3DMeshVertex& a, const TD3DMeshVertex& b) const noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

// N always receives a value: the normalised sum, or Fallback when NormalizeSafe reports failure.
void NormalizeOr(TCoord3D& N, const TCoord3D& Sum, const TCoord3D& Fallback) {
  if (!NormalizeSafe(N, Sum)) N = Fallback;
}

}  // namespace

void RegisterMeshFrameFileLoader(TMeshFrameFileLoader Loader) { GFrameFileLoader = Loader; }

// std::sort is not stable, so faces with the same appearance may change their order among
// themselves.
void SortFacesByAppearance(std::vector<TD3DMeshFace>& Faces) {
  std::sort(Faces.begin(), Faces.end(),
            [](const TD3DMeshFace& a, const TD3DMeshFace& b) { return a.Appearance < b.Appearance; });
}

// ---------------------------------------------------------------- LOD

void TD3DMeshLOD::GeometryChanged() {
  // A LOD may stand alone without a mesh, and then there is nobody to tell.
  if (!FMesh) return;
  // The count is tested first because a LOD can report before it is in the mesh's list, as in
  // SetGeometry, and GetLOD(0) would raise on an empty list.
  if (FMesh->GetLODCount() > 0 && FMesh->GetLOD(0) == this) FMesh->NotifyChanged();
  FMesh->NotifyDeviceMeshes();
}

// For changes that leave the positions alone: the box stays valid and the release handlers are not
// called, but the device copies must still be rebuilt.
void TD3DMeshLOD::AttributesChanged() {
  if (FMesh) FMesh->NotifyDeviceMeshes();
}

void TD3DMeshLOD::Assign(const TD3DMeshLOD& Source) {
  SwitchValue = Source.SwitchValue;
  AssignGeometry(&Source);
}

// Leaves SwitchValue alone, unlike Assign. A null Source empties the LOD.
void TD3DMeshLOD::AssignGeometry(const TD3DMeshLOD* Source) {
  if (Source == this) return;
  if (Source) {
    Vertices = Source->Vertices;
    Faces = Source->Faces;
    Flags = Source->Flags;
  } else {
    Vertices.clear();
    Faces.clear();
    Flags = 0;
  }
  GeometryChanged();
}

void TD3DMeshLOD::Append(const TD3DMeshLOD& Source, int32_t AppearanceOffset) {
  // Taken before the insertion, since it is the shift for the new faces: with 4 vertices here, a
  // source face 0, 1, 2 becomes 4, 5, 6. With an AppearanceOffset of 3, its appearance 1 becomes
  // 4.
  const uint32_t base = static_cast<uint32_t>(Vertices.size());
  const std::vector<TD3DMeshVertex> vertices = Source.Vertices;  // Source may be this LOD
  const std::vector<TD3DMeshFace> faces = Source.Faces;
  Vertices.insert(Vertices.end(), vertices.begin(), vertices.end());
  Faces.reserve(Faces.size() + faces.size());
  for (TD3DMeshFace f : faces) {
    for (uint32_t& v : f.V) v += base;
    f.Appearance += static_cast<uint32_t>(AppearanceOffset);
    Faces.push_back(f);
  }
  // Two sorted parts stay sorted when joined only if AppearanceOffset is not below the indices
  // already here. AssignGeometry meets this by passing its appearance count.
  if (!(Source.Flags & lfSorted)) Flags &= ~lfSorted;
  if (Source.Flags & lfTexCoords) Flags |= lfTexCoords;
  GeometryChanged();
}

// Everything is checked before the first change, so refused arrays leave the LOD as it was. A null
// array is accepted with a count of 0. Appearance indices are not checked here.
void TD3DMeshLOD::SetArrays(const TD3DMeshVertex* AVertices, int32_t AVertexCount, const TD3DMeshFace* AFaces,
                            int32_t AFaceCount, bool HasTexCoords) {
  if (AVertexCount < 0 || AFaceCount < 0 || (AVertexCount > 0 && !AVertices) || (AFaceCount > 0 && !AFaces))
    throw ED3DMeshError("TD3DMeshLOD.SetArrays: Invalid arrays.");
  for (int32_t i = 0; i < AFaceCount; ++i)
    for (uint32_t v : AFaces[i].V)
      if (v >= static_cast<uint32_t>(AVertexCount))
        throw ED3DMeshError("TD3DMeshLOD.SetArrays: Face vertex index out of range.");
  Vertices.assign(AVertices, AVertices + AVertexCount);
  Faces.assign(AFaces, AFaces + AFaceCount);
  if (HasTexCoords) Flags |= lfTexCoords;
  Flags &= ~lfSorted;
  GeometryChanged();
}

// Guards the methods that use face indices as subscripts without further tests. Operation is put
// before the message so that the error names the method that was called.
void TD3DMeshLOD::CheckFaces(const char* Operation) const {
  const size_t count = Vertices.size();
  for (const TD3DMeshFace& f : Faces)
    if (f.V[0] >= count || f.V[1] >= count || f.V[2] >= count)
      throw ED3DMeshError(std::string(Operation) + ": Face vertex index out of range.");
}

// Adds the unit normals of the faces around each vertex and normalises the sum, so a large face
// weighs no more than a small one. Face normals (1, 0, 0) and (0, 1, 0) give about (0.707, 0.707,
// 0). A vertex without faces, or one whose normals cancel out, gets (0, 0, 1).
void TD3DMeshLOD::CalcNormals() {
  CheckFaces("TD3DMeshLOD.CalcNormals");
  std::vector<TCoord3DEx> sums(Vertices.size(), TCoord3DEx{0, 0, 0});
  for (const TD3DMeshFace& f : Faces) {
    TCoord3D n;
    TriangleNormal(n, Vertices[f.V[0]].Position, Vertices[f.V[1]].Position, Vertices[f.V[2]].Position);
    TCoord3D unit = n;
    NormalizeSafe(unit, n);  // a tiny normal is added as it is
    for (uint32_t v : f.V) sums[v].x += unit.x, sums[v].y += unit.y, sums[v].z += unit.z;
  }
  for (size_t i = 0; i < Vertices.size(); ++i) {
    const TCoord3D sum{static_cast<float>(sums[i].x), static_cast<float>(sums[i].y), static_cast<float>(sums[i].z)};
    NormalizeOr(Vertices[i].Normal, sum, {0, 0, 1});
  }
  AttributesChanged();
}

// Turns the surface over as a whole: normals are negated and the winding is reversed, so 0, 1, 2
// becomes 0, 2, 1 and both keep matching.
void TD3DMeshLOD::FlipNormals() {
  for (auto& v : Vertices) v.Normal = {-v.Normal.x, -v.Normal.y, -v.Normal.z};
  for (auto& f : Faces) std::swap(f.V[1], f.V[2]);
  AttributesChanged();
}

// Reverses the winding only and leaves the vertex normals as they are, unlike FlipNormals.
void TD3DMeshLOD::FlipFaces() {
  for (auto& f : Faces) std::swap(f.V[1], f.V[2]);
  AttributesChanged();
}

// The new index comes first in the parameter list.
void TD3DMeshLOD::ReplaceAppearanceIndex(int32_t NewIndex, int32_t OldIndex) {
  if (NewIndex == OldIndex) return;
  bool changed = false;
  for (auto& f : Faces)
    if (f.Appearance == static_cast<uint32_t>(OldIndex)) {
      f.Appearance = static_cast<uint32_t>(NewIndex);
      changed = true;
    }
  if (!changed) return;
  // The order may be broken now: replacing 0 by 2 in 0, 0, 1, 2 gives 2, 2, 1, 2.
  Flags &= ~lfSorted;
  AttributesChanged();
}

void TD3DMeshLOD::Transform(const TD3DMatrixDbl& Matrix, bool WithTranslation, bool TransformNormals) {
  for (auto& v : Vertices) {
    // A copy, because the product is written into the vertex it is computed from.
    TCoord3D p = v.Position;
    if (WithTranslation)
      Multiply4Fast(v.Position, p, Matrix);
    else
      Multiply3(v.Position, p, Matrix);
    // Normals are directions, so they go through the three-component product even when the
    // positions are translated.
    if (TransformNormals) {
      const TCoord3D n = v.Normal;
      Multiply3(v.Normal, n, Matrix);
    }
  }
  GeometryChanged();
}

// Scales positions only. Normals and winding stay, also for negative factors, which mirror the
// shape.
void TD3DMeshLOD::TransformByAxes(double Sx, double Sy, double Sz) {
  for (auto& v : Vertices)
    v.Position = {static_cast<float>(v.Position.x * Sx), static_cast<float>(v.Position.y * Sy),
                  static_cast<float>(v.Position.z * Sz)};
  GeometryChanged();
}

void TD3DMeshLOD::Translate(const TCoord3D& Offset) {
  for (auto& v : Vertices) AddTo3D(v.Position, Offset);
  GeometryChanged();
}

int32_t TD3DMeshLOD::GetFaceCountOfAppearance(int32_t Appearance) const {
  return static_cast<int32_t>(std::count_if(Faces.begin(), Faces.end(), [&](const TD3DMeshFace& f) {
    return f.Appearance == static_cast<uint32_t>(Appearance);
  }));
}

std::vector<TCoord3D> TD3DMeshLOD::GetPositions() const {
  std::vector<TCoord3D> result;
  result.reserve(Vertices.size());
  for (const auto& v : Vertices) result.push_back(v.Position);
  return result;
}

// The limit keeps the highest index at 65534, so each one fits 16 bits and 0xFFFF never occurs.
// Indices follow the order of Faces, three for each, and so line up with GetAppearanceIndices,
// which has one entry for each face.
std::vector<uint16_t> TD3DMeshLOD::GetIndices16() const {
  if (Vertices.size() > 65535)
    throw ED3DMeshError("TD3DMeshLOD.GetIndices16: The level of detail has more than 65535 vertices.");
  std::vector<uint16_t> result;
  result.reserve(Faces.size() * 3);
  for (const auto& f : Faces)
    for (uint32_t v : f.V) result.push_back(static_cast<uint16_t>(v));
  return result;
}

std::vector<uint32_t> TD3DMeshLOD::GetAppearanceIndices() const {
  std::vector<uint32_t> result;
  result.reserve(Faces.size());
  for (const auto& f : Faces) result.push_back(f.Appearance);
  return result;
}

int32_t TD3DMeshLOD::FindVertex(const TD3DMeshVertex& Vertex) const {
  // The test comes before the decrement, so the loop runs from the last vertex down to 0 and an
  // empty LOD is skipped although the index is unsigned.
  for (size_t i = Vertices.size(); i-- > 0;)
    if (std::memcmp(&Vertices[i], &Vertex, sizeof Vertex) == 0) return static_cast<int32_t>(i);
  return -1;
}

// The steps build on each other: dropping degenerate faces can leave vertices unused, and sorting
// comes after the faces to be sorted are settled. Listeners are told once at the end, whatever
// number of steps changed something.
void TD3DMeshLOD::Optimize(uint8_t Options, TDirect3D* Direct3D, TD3DMeshOptimizeStats* Stats) {
  // The steps below use face indices directly as subscripts.
  CheckFaces("TD3DMeshLOD.Optimize");
  bool geometry = false, attributes = false;
  if (Options & moRemoveDegenerateFaces) {
    const size_t before = Faces.size();
    // The remaining faces keep their order, so lfSorted stays true if it was set.
    std::erase_if(Faces, [&](const TD3DMeshFace& f) {
      return TriangleArea3D(Vertices[f.V[0]].Position, Vertices[f.V[1]].Position, Vertices[f.V[2]].Position) < 1e-12f;
    });
    if (Stats) Stats->DegenerateFacesRemoved += static_cast<int32_t>(before - Faces.size());
    geometry |= before != Faces.size();
  }
  // Applies a table from old to new vertex index, where -1 drops the vertex. No face may still
  // refer to a dropped vertex, as its -1 would become a huge index.
  auto compact = [&](const std::vector<int32_t>& map, size_t kept) {
    std::vector<TD3DMeshVertex> vertices(kept);
    for (size_t i = 0; i < map.size(); ++i)
      if (map[i] >= 0) vertices[static_cast<size_t>(map[i])] = Vertices[i];
    for (auto& f : Faces)
      for (uint32_t& v : f.V) v = static_cast<uint32_t>(map[v]);
    Vertices = std::move(vertices);
  };
  if (Options & moRemoveUnusedVertices) {
    // First 0 marks a used vertex, then the marks become new indices in the old order. With 5
    // vertices of which 0, 2 and 4 are used, the table becomes 0, -1, 1, -1, 2 and a face 0, 2, 4
    // becomes 0, 1, 2.
    std::vector<int32_t> map(Vertices.size(), -1);
    for (const auto& f : Faces)
      for (uint32_t v : f.V) map[v] = 0;
    int32_t next = 0;
    for (auto& m : map)
      if (m == 0) m = next++;
    const size_t removed = Vertices.size() - static_cast<size_t>(next);
    if (removed) {
      compact(map, static_cast<size_t>(next));
      geometry = true;
    }
    if (Stats) Stats->UnusedVerticesRemoved += static_cast<int32_t>(removed);
  }
  if (Options & moMergeVertices) {
    // A hash finds the one earlier kept vertex that is bitwise equal (kept
    // vertices differ from each other), as a backward search would.
    std::unordered_map<TD3DMeshVertex, int32_t, TVertexBytesHash, TVertexBytesEqual> kept;
    kept.reserve(Vertices.size());
    std::vector<int32_t> map(Vertices.size());
    int32_t next = 0;
    for (size_t i = 0; i < Vertices.size(); ++i) {
      // If an equal vertex is already kept, nothing is inserted and its index is returned.
      // Vertices A, B, A, C give the table 0, 1, 0, 2, so three are kept and one is merged.
      auto [it, inserted] = kept.try_emplace(Vertices[i], next);
      map[i] = it->second;
      if (inserted) ++next;
    }
    const size_t merged = Vertices.size() - static_cast<size_t>(next);
    if (merged) {
      std::vector<TD3DMeshVertex> vertices(static_cast<size_t>(next));
      // Duplicates write the same bytes to the same place, so the order of writing does not
      // matter.
      for (size_t i = 0; i < map.size(); ++i) vertices[static_cast<size_t>(map[i])] = Vertices[i];
      for (auto& f : Faces)
        for (uint32_t& v : f.V) v = static_cast<uint32_t>(map[v]);
      Vertices = std::move(vertices);
      geometry = true;
    }
    if (Stats) Stats->IdenticalVerticesMerged += static_cast<int32_t>(merged);
  }
  // Only the order of the faces changes, so the box stays valid and the weaker notice is enough.
  if ((Options & moSortFaces) && !(Flags & lfSorted)) {
    SortFacesByAppearance(Faces);
    Flags |= lfSorted;
    attributes = true;
  }
  // Without a device object this step is skipped silently.
  if ((Options & moVertexCache) && Direct3D && !Faces.empty()) {
    if (Vertices.size() > 65535)
      throw ED3DMeshError("TD3DMeshLOD.Optimize: The level of detail has more than 65535 vertices.");
    const std::vector<uint16_t> indices = GetIndices16();
    const std::vector<uint32_t> attrs = GetAppearanceIndices();
    std::unique_ptr<TGfxMesh> optimized;
    Direct3D->CreateMeshOptimized(kMeshFVF, static_cast<uint32_t>(Vertices.size()),
                                  static_cast<uint32_t>(Faces.size()), Vertices.data(), indices.data(), attrs.data(),
                                  false, false, false, false, false, optimized);
    if (!optimized) throw ED3DMeshError("TD3DMeshLOD.Optimize: The optimised mesh does not match the level of detail.");
    TakeOptimizedMesh(*optimized);
    // The faces taken over count as sorted, so a later moSortFaces leaves their order alone.
    Flags |= lfSorted;
    geometry = true;
  }
  // The geometry notice also marks the device copies, so it covers a change of attributes.
  if (geometry)
    GeometryChanged();
  else if (attributes)
    AttributesChanged();
}

// Optimisation may reorder vertices and faces but must keep their numbers and the record size.
// This is checked first because the copy below takes Vertices.size() whole records from the other
// mesh.
void TD3DMeshLOD::TakeOptimizedMesh(const TGfxMesh& Optimized) {
  const char* const mismatch = "TD3DMeshLOD.Optimize: The optimised mesh does not match the level of detail.";
  if (Optimized.GetNumVertices() != Vertices.size() || Optimized.GetNumFaces() != Faces.size() ||
      Optimized.GetNumBytesPerVertex() != sizeof(TD3DMeshVertex))
    throw ED3DMeshError(mismatch);
  // Vertices and faces are committed together, only once both have been
  // read back and checked.
  std::vector<TD3DMeshVertex> vertices(Vertices.size());
  if (!vertices.empty()) std::memcpy(vertices.data(), Optimized.Vertices(), vertices.size() * sizeof(TD3DMeshVertex));
  std::vector<TD3DMeshFace> faces(Faces.size());
  // One entry for each face, while the indices lie flat: corner k of face f is at f * 3 + k.
  const uint32_t* attributes = Optimized.Attributes();
  for (size_t f = 0; f < faces.size(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = Optimized.Index(static_cast<uint32_t>(f * 3 + k));
      if (v >= vertices.size()) throw ED3DMeshError(mismatch);
      faces[f].V[k] = v;
    }
    faces[f].Appearance = attributes[f];
  }
  Vertices = std::move(vertices);
  Faces = std::move(faces);
}

void TD3DMeshLOD::Intersect(TObject* Tag, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction,
                            double MaxDistance, TFastList*& Results, bool NearestOnly) const {
  CheckFaces("TD3DMeshLOD.Intersect");
  // Faces are tried from last to first, and each hit is reported with its index in Faces, which
  // holds only until faces are sorted or removed.
  for (size_t i = Faces.size(); i-- > 0;) {
    const TD3DMeshFace& f = Faces[i];
    float t, u, v;
    if (RayTriangleIntersect(Origin, Direction, Vertices[f.V[0]].Position, Vertices[f.V[1]].Position,
                             Vertices[f.V[2]].Position, 0.0f, static_cast<float>(MaxDistance), t, u, v))
      AddPickedFace(Results, NearestOnly, 0.0f, static_cast<float>(MaxDistance), u, v, Tag, t,
                    static_cast<int32_t>(i));
  }
}

// ---------------------------------------------------------------- mesh

TD3DMesh::TD3DMesh() : FAppearances(new TD3DAppearanceList) {
  // From here on, each edit of the list or of an item in it reaches this mesh without further
  // calls.
  FAppearances->OnChange = MakeDelegate<&TD3DMesh::AppearancesChanged>(this);
  FAppearances->OnTransparencyChange = MakeDelegate<&TD3DMesh::TransparencyChanged>(this);
}

// The appearance list goes last. It clears its events before freeing its items, so no notice comes
// back into the half-destroyed mesh.
TD3DMesh::~TD3DMesh() {
  ListFreeAll<TD3DDeviceDependentMesh>(FDeviceMeshes);
  ClearLODs();
  if (FManager) FManager->Remove(this);
  delete FChangeHandlers;
  FChangeHandlers = nullptr;
  delete FReleaseHandlers;
  FReleaseHandlers = nullptr;
  delete FAppearances;
}

TD3DMesh* TD3DMesh::CreateFromFile(const std::string& FileName) {
  // Held by a unique_ptr until loading has succeeded, so an exception from a loader frees the
  // mesh. No reference is added here for the caller.
  auto mesh = std::make_unique<TD3DMesh>();
  mesh->FFileName = FileName;
  const size_t dot = FileName.find_last_of('.');
  const bool meshFile = dot != std::string::npos && SameText(FileName.substr(dot), ".mesh");
  if (meshFile) {
    mesh->LoadFromFile(FileName);
  } else {
    if (!GFrameFileLoader) throw ED3DMeshError("TD3DMesh.CreateFromFile: Unsupported file type \"" + FileName + "\".");
    GFrameFileLoader(FileName, *mesh);
  }
  return mesh.release();
}

// The name keeps only ASCII letters, digits and underscores: "Main-Deck 2" becomes "MainDeck2". A
// null Node leaves it empty.
TD3DMesh* TD3DMesh::CreateFromVRMLNode(const TVRMLNode* Node) {
  auto mesh = std::make_unique<TD3DMesh>();
  if (Node)
    for (char c : Node->Name)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') mesh->FName += c;
  mesh->AddLOD()->BuildFromVRMLNode(Node);
  return mesh.release();
}

// By the COM rules a successful query adds a reference that the caller must release, and a failed
// one stores null. Obj itself must not be null.
HRESULT TD3DMesh::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IID_ID3DMesh || IID == IID_IInterface) {
    *Obj = static_cast<ID3DMesh*>(this);
    AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TD3DMesh::Release() {
  // Kept in a local because the member no longer exists after the delete.
  const int32_t count = --FRefCount;
  if (count == 0) delete this;
  return count;
}

void TD3DMesh::ClearLODs() { ListFreeAll<TD3DMeshLOD>(FLODs); }

// Only sets a flag on each device copy, so several edits in a row do no rebuilding here.
void TD3DMesh::AppearancesChanged(TObject*) {
  for (int32_t i = 0; i < DeviceMeshCount(); ++i) FDeviceMeshes->Get<TD3DDeviceDependentMesh>(i)->AppearancesStale = true;
}

void TD3DMesh::TransparencyChanged(TObject*, bool Transparent) {
  if (!FChangeHandlers) return;
  // A handler may remove itself or others while it runs, so both the list and the index are tested
  // again at each step. If the last of three handlers removes itself and the second, index 1 is
  // skipped and index 0 still runs.
  for (int32_t i = FChangeHandlers->Count() - 1; i >= 0 && FChangeHandlers; --i)
    if (i < FChangeHandlers->Count()) (*FChangeHandlers)[i](this, Transparent);
}

// For changes to the geometry that LOD 0 shows. The box is marked stale before the handlers run,
// so a handler that asks for it gets the new one. Handlers may remove themselves here too.
void TD3DMesh::NotifyChanged() {
  FFlags |= mfBoxStale;
  for (int32_t i = FReleaseHandlers ? FReleaseHandlers->Count() - 1 : -1; i >= 0; --i)
    if (FReleaseHandlers && i < FReleaseHandlers->Count()) (*FReleaseHandlers)[i](this);
}

void TD3DMesh::NotifyDeviceMeshes() {
  for (int32_t i = 0; i < DeviceMeshCount(); ++i) FDeviceMeshes->Get<TD3DDeviceDependentMesh>(i)->GeometryStale = true;
}

TD3DMeshLOD* TD3DMesh::GetLOD(int32_t Index) {
  if (Index < 0 || Index >= GetLODCount()) throw EListError(RtlConsts::SListIndexError, Index);
  return FLODs->Get<TD3DMeshLOD>(Index);
}

TD3DMeshLOD* TD3DMesh::InsertLOD(int32_t Index) {
  const int32_t count = GetLODCount();
  // An index out of range is not an error: a negative one inserts at the front and one that is too
  // large appends.
  Index = std::clamp(Index, 0, count);
  auto lod = std::make_unique<TD3DMeshLOD>(this);
  // In 64 bits and held to the 32-bit range: switch values come from
  // files and callers, and twice the largest or the distance between the
  // two extremes does not fit 32 bits.
  int64_t value;
  // Switch values fall from the first LOD to the last. The first LOD gets 256, one appended after
  // it 128, and one put before it 512. Between 256 and 64 the value is 64 + 192 / 3 = 128.
  if (count == 0)
    value = 256;
  else if (Index == 0)
    value = int64_t{GetLOD(0)->SwitchValue} * 2;
  else if (Index == count)
    value = GetLOD(count - 1)->SwitchValue / 2;
  else {
    const int64_t preceding = GetLOD(Index - 1)->SwitchValue, following = GetLOD(Index)->SwitchValue;
    value = following + (preceding - following) / 3;
  }
  lod->SwitchValue = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  ListInsert(FLODs, Index, lod.get());
  // The new, empty LOD is now the one the box is computed from.
  if (Index == 0) NotifyChanged();
  NotifyDeviceMeshes();
  return lod.release();
}

// Searches from the last LOD for a switch value above the projected size. With 256, 128 and 64, a
// size of 50 selects LOD 2, a size of 100 selects LOD 1 and a size of 300 selects LOD 0. The value
// of LOD 0 is never tested, and a mesh without LODs also gives 0.
int32_t TD3DMesh::SelectLOD(float ProjectedSize) {
  for (int32_t i = GetLODCount() - 1; i >= 1; --i)
    if (static_cast<float>(GetLOD(i)->SwitchValue) > ProjectedSize) return i;
  return 0;
}

// Makes a deep copy: the new LODs belong to this mesh and the appearances are copied too. A source
// that is null or no TD3DMesh leaves this mesh empty.
void TD3DMesh::Assign(ID3DMesh* Source) {
  TD3DMesh* src = dynamic_cast<TD3DMesh*>(Source);
  if (src == this) return;
  ClearLODs();
  FAppearances->Clear();
  if (src) {
    FBox = src->FBox;
    for (int32_t i = 0; i < src->GetLODCount(); ++i) {
      auto lod = std::make_unique<TD3DMeshLOD>(this);
      lod->SwitchValue = src->GetLOD(i)->SwitchValue;
      lod->Vertices = src->GetLOD(i)->Vertices;
      lod->Faces = src->GetLOD(i)->Faces;
      lod->Flags = src->GetLOD(i)->Flags;
      ListAdd(FLODs, lod.release());
    }
    FName = src->FName;
    // Carries mfBoxStale along with the box copied above, so a stale box is computed again here as
    // well.
    FFlags = src->FFlags;
    FAppearances->AddCopies(*src->FAppearances);
  } else {
    ClearBox(FBox);
    FName.clear();
    FFlags = mfBoxStale;
  }
  NotifyDeviceMeshes();
}

void TD3DMesh::CheckAllFaces(const char* Operation) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->CheckFaces(Operation);
}

void TD3DMesh::CalcNormals() {
  // Every LOD is checked first, so a bad one leaves all of them unchanged.
  CheckAllFaces("TD3DMesh.CalcNormals");
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->CalcNormals();
}

void TD3DMesh::ReplaceAppearanceIndex(int32_t NewIndex, int32_t OldIndex) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->ReplaceAppearanceIndex(NewIndex, OldIndex);
}

void TD3DMesh::ExchangeLODs(int32_t I, int32_t J) {
  if (I == J) return;
  // Both indices are checked by GetLOD before anything moves.
  TD3DMeshLOD* a = GetLOD(I);
  TD3DMeshLOD* b = GetLOD(J);
  FLODs->Exchange(I, J);
  // Puts the switch values back in their places, so only the geometry changes position. With 256
  // at 0 and 128 at 1, place 0 still has 256 afterwards and the falling order is kept.
  std::swap(a->SwitchValue, b->SwitchValue);
  if (I == 0 || J == 0) NotifyChanged();
  NotifyDeviceMeshes();
}

void TD3DMesh::FlipNormals() {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->FlipNormals();
}

void TD3DMesh::FlipFaces() {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->FlipFaces();
}

int32_t TD3DMesh::GetFaceCountOfAppearance(int32_t Appearance) {
  int32_t n = 0;
  for (int32_t i = 0; i < GetLODCount(); ++i) n += GetLOD(i)->GetFaceCountOfAppearance(Appearance);
  return n;
}

// Transforms each vertex of LOD 0 instead of the corners of the stored box, so the result stays
// tight under rotation. The cost grows with the vertex count and nothing is cached. Without
// vertices the box is all zero.
TBox3DSgl TD3DMesh::GetTransformedBox(const TD3DMatrixDbl& Matrix) {
  TBox3DSgl box{};
  if (GetLODCount() == 0 || GetLOD(0)->Vertices.empty()) return box;
  bool first = true;
  for (const auto& v : GetLOD(0)->Vertices) {
    TCoord3D p;
    Multiply4Fast(p, v.Position, Matrix);
    // The first point starts the box; starting from zero would always include the origin.
    if (first) {
      box.Min = box.Max = p;
      first = false;
      continue;
    }
    box.Min = {std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
    box.Max = {std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
  }
  return box;
}

// Computed on demand and kept until a change sets mfBoxStale. The flag is cleared for an empty
// mesh too, so its cleared box is not worked out again.
TBox3DDbl TD3DMesh::GetBox() {
  if (FFlags & mfBoxStale) {
    ClearBox(FBox);
    if (GetLODCount() > 0 && !GetLOD(0)->Vertices.empty()) {
      const auto& vertices = GetLOD(0)->Vertices;
      FBox.Min = FBox.Max = Coord3DToDbl(vertices[0].Position);
      for (const auto& v : vertices) {
        const TCoord3D& p = v.Position;
        FBox.Min = {std::min<double>(FBox.Min.x, p.x), std::min<double>(FBox.Min.y, p.y),
                    std::min<double>(FBox.Min.z, p.z)};
        FBox.Max = {std::max<double>(FBox.Max.x, p.x), std::max<double>(FBox.Max.y, p.y),
                    std::max<double>(FBox.Max.z, p.z)};
      }
    }
    FFlags &= ~mfBoxStale;
  }
  return FBox;
}

// A negative LOD asks for the sum over all levels, and one past the end gives 0 instead of
// raising. GetVertexCount follows the same rule.
int32_t TD3DMesh::GetFaceCount(int32_t LOD) {
  if (LOD >= GetLODCount()) return 0;
  if (LOD >= 0) return GetLOD(LOD)->FaceCount();
  int32_t n = 0;
  for (int32_t i = 0; i < GetLODCount(); ++i) n += GetLOD(i)->FaceCount();
  return n;
}

int32_t TD3DMesh::GetVertexCount(int32_t LOD) {
  if (LOD >= GetLODCount()) return 0;
  if (LOD >= 0) return GetLOD(LOD)->VertexCount();
  int32_t n = 0;
  for (int32_t i = 0; i < GetLODCount(); ++i) n += GetLOD(i)->VertexCount();
  return n;
}

void TD3DMesh::EnumTextures(TStrings& Files) {
  for (int32_t i = FAppearances->GetCount() - 1; i >= 0; --i) {
    const std::string& path = FAppearances->GetItem(i)->TexturePath();
    if (!path.empty()) Files.Add(path);
  }
}

// Appends the source to this mesh and replaces nothing: each source LOD is added to the LOD of the
// same index, with missing ones created first. A source that is no TD3DMesh is ignored.
void TD3DMesh::AssignGeometry(ID3DMesh* Source) {
  TD3DMesh* src = dynamic_cast<TD3DMesh*>(Source);
  if (!src) return;
  // Read before any copies are added, because this is where the source's appearances will start:
  // with 3 here, its index 0 becomes 3.
  const int32_t offset = FAppearances->GetCount();
  while (GetLODCount() < src->GetLODCount()) AddLOD();
  for (int32_t k = src->GetLODCount() - 1; k >= 0; --k) GetLOD(k)->Append(*src->GetLOD(k), offset);
  if (src != this)
    FAppearances->AddCopies(*src->FAppearances);
  else {
    // When the mesh is added to itself, the copies go through a temporary list so that the list is
    // not read while it grows.
    TD3DAppearanceList copy;
    copy.AddCopies(*FAppearances);
    FAppearances->AddCopies(copy);
  }
}

// Sends no notice and leaves lfSorted alone, so the caller must clear that flag and mark the
// device copies. Indices beyond Map stay as they are.
void TD3DMesh::RenumberAppearances(const std::vector<int32_t>& Map) {
  for (int32_t i = 0; i < GetLODCount(); ++i) {
    TD3DMeshLOD* lod = GetLOD(i);
    for (auto& f : lod->Faces)
      if (f.Appearance < Map.size()) f.Appearance = static_cast<uint32_t>(Map[f.Appearance]);
  }
}

void TD3DMesh::Optimize(uint8_t Options, TDirect3D* Direct3D, TD3DMeshOptimizeStats* Stats) {
  // All levels are checked before the first is changed, so a bad face index in one leaves the
  // whole mesh untouched.
  CheckAllFaces("TD3DMesh.Optimize");
  if (Stats) {
    *Stats = {};
    Stats->FacesBefore = GetFaceCount(-1);
    Stats->VerticesBefore = GetVertexCount(-1);
    Stats->AppearancesBefore = FAppearances->GetCount();
  }
  // Geometry comes first because removing degenerate faces can leave an appearance without any
  // face. Sorting waits for the last pass, since renumbering appearances breaks the order.
  const uint8_t first = Options & (moRemoveDegenerateFaces | moRemoveUnusedVertices | moMergeVertices);
  if (first)
    for (int32_t i = GetLODCount() - 1; i >= 0; --i) GetLOD(i)->Optimize(first, Direct3D, Stats);
  const int32_t appearanceCount = FAppearances->GetCount();
  if (Options & moRemoveUnusedAppearances) {
    // An appearance is used if a face of any LOD names it. When 1 and 3 of four are used, the
    // table becomes -1, 0, -1, 1 and two are removed. A mesh without faces loses all its
    // appearances.
    std::vector<bool> used(static_cast<size_t>(appearanceCount), false);
    for (int32_t i = 0; i < GetLODCount(); ++i)
      for (const auto& f : GetLOD(i)->Faces)
        if (f.Appearance < used.size()) used[f.Appearance] = true;
    std::vector<int32_t> map(used.size(), -1);
    TD3DAppearanceList kept;
    for (size_t a = 0; a < used.size(); ++a)
      if (used[a]) {
        map[a] = kept.GetCount();
        auto copy = std::make_unique<TD3DAppearance>();
        // Copies are needed because the Assign below frees the present items before it fills the
        // list again.
        copy->Assign(*FAppearances->GetItem(static_cast<int32_t>(a)));
        kept.Add(copy.release());
      }
    if (Stats) Stats->UnusedAppearancesRemoved = appearanceCount - kept.GetCount();
    // When nothing was removed the list is left alone, so pointers to its items stay valid.
    if (kept.GetCount() != appearanceCount) {
      RenumberAppearances(map);
      FAppearances->Assign(kept);
      for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->Flags &= ~lfSorted;
      NotifyDeviceMeshes();
    }
  }
  if ((Options & moMergeAppearances) && FAppearances->GetCount() > 1) {
    const int32_t count = FAppearances->GetCount();
    TD3DAppearanceList merged;
    std::vector<int32_t> map(static_cast<size_t>(count));
    for (int32_t a = 0; a < count; ++a) {
      const TD3DAppearance* item = FAppearances->GetItem(a);
      int32_t index;
      // Names play no part in the comparison. If the first and third of three appearances have
      // equal material and texture path, the table is 0, 1, 0 and the third takes on the first
      // one's name.
      if (!merged.FindByMaterial(item->Material(), item->TexturePath(), index)) {
        auto copy = std::make_unique<TD3DAppearance>();
        // Names of merged appearances may collide; the first keeps its name.
        int32_t clash;
        copy->SetMaterial(item->Material());
        copy->SetTexturePath(item->TexturePath());
        // The copy is in no list yet, so SetName would not notice a duplicate. On a clash the copy
        // stays unnamed, and empty names never conflict.
        if (!merged.FindByName(item->Name(), clash)) copy->SetName(item->Name());
        index = merged.GetCount();
        merged.Add(copy.release());
      }
      map[static_cast<size_t>(a)] = index;
    }
    if (Stats) Stats->IdenticalAppearancesMerged = count - merged.GetCount();
    if (merged.GetCount() != count) {
      RenumberAppearances(map);
      FAppearances->Assign(merged);
      for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->Flags &= ~lfSorted;
      NotifyDeviceMeshes();
    }
  }
  const uint8_t last = Options & (moSortFaces | moVertexCache);
  if (last)
    for (int32_t i = GetLODCount() - 1; i >= 0; --i) GetLOD(i)->Optimize(last, Direct3D, Stats);
  if (Stats) {
    Stats->FacesAfter = GetFaceCount(-1);
    Stats->VerticesAfter = GetVertexCount(-1);
    Stats->AppearancesAfter = FAppearances->GetCount();
  }
}

void TD3DMesh::Intersect(TObject* Tag, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, double MaxDistance,
                         TFastList*& Results, bool NearestOnly) {
  // Picking ignores the level on display: reported face indices refer to LOD 0.
  if (GetLODCount() == 0) return;
  GetLOD(0)->Intersect(Tag, Origin, Direction, MaxDistance, Results, NearestOnly);
}

int32_t TD3DMesh::AddChangeHandler(const TMeshChangeHandler& Handler) { return MethodListAdd(FChangeHandlers, Handler); }
int32_t TD3DMesh::AddReleaseHandler(const TMeshReleaseHandler& Handler) {
  return MethodListAdd(FReleaseHandlers, Handler);
}
int32_t TD3DMesh::RemoveChangeHandler(const TMeshChangeHandler& Handler) {
  return MethodListRemove(FChangeHandlers, Handler);
}
int32_t TD3DMesh::RemoveReleaseHandler(const TMeshReleaseHandler& Handler) {
  return MethodListRemove(FReleaseHandlers, Handler);
}

void TD3DMesh::TransformLODs(double Sx, double Sy, double Sz) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->TransformByAxes(Sx, Sy, Sz);
}

// Replaces all levels by a single one with the switch value that InsertLOD gives to a first LOD.
// The appearance list is not touched, so the faces must use indices that fit it.
void TD3DMesh::SetGeometry(const TD3DMeshVertex* Vertices, int32_t VertexCount, const TD3DMeshFace* Faces,
                           int32_t FaceCount, bool HasTexCoords) {
  // The arrays are checked before the old LODs go, so refused arrays
  // leave the mesh as it was.
  auto lod = std::make_unique<TD3DMeshLOD>(this);
  lod->SetArrays(Vertices, VertexCount, Faces, FaceCount, HasTexCoords);
  lod->Flags |= lfSorted;
  lod->SwitchValue = 256;
  ClearLODs();
  ListAdd(FLODs, lod.release());
  NotifyChanged();
  NotifyDeviceMeshes();
}

// Passes false for WithTranslation, so any translation in Matrix is ignored.
void TD3DMesh::Transform(const TD3DMatrixDbl& Matrix, bool TransformNormals) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->Transform(Matrix, false, TransformNormals);
}

// Transforms the positions too, with the translation applied, which Transform leaves out. The flag
// decides whether normals are transformed as well.
void TD3DMesh::TransformNormals(const TD3DMatrixDbl& Matrix, bool TransformNormals) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->Transform(Matrix, true, TransformNormals);
}

void TD3DMesh::Translate(const TCoord3D& Offset) {
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->Translate(Offset);
}
