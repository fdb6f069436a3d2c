/*
 * Keeps the device copies of meshes and the register through which meshes are found again by key.
 * A device copy fills its buffers and appearances from the mesh only when they are asked for and
 * marked stale. The manager holds plain pointers in a shared and an unshared list, and two tables
 * index the shared ones by key, one ignoring letter case and one exact. The Get functions look for
 * a shared mesh first and otherwise create one, register it and hand it out in a TD3DMeshPtr.
 */
#include "engine3d/meshes/mesh_manager.h"

#include <cstring>

#include "engine3d/device/direct3d.h"
#include "engine3d/formats/vrml_nodes.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TD3DDeviceDependentMesh, TObject)

// ---------------------------------------------------------------- device copy

TD3DDeviceDependentMesh::TD3DDeviceDependentMesh(TD3DMesh* AMesh, TDirect3D* ADirect3D)
    : FAppearances(std::make_unique<TD3DAppearanceList>()), FDirect3D(ADirect3D), FMesh(AMesh) {
  // Both buffers start with no elements; Update gives them their size and the index format.
  FIndexBuffer = FDirect3D->BufferManager().CreateIndexBufferStatic(D3DFMT_INDEX16, 0);
  FVertexBuffer = FDirect3D->BufferManager().CreateVertexBufferStatic(kMeshFVF, 0, sizeof(TD3DMeshVertex));
  FAppearances->SetTextureManager(&FDirect3D->TextureManager());
}

TD3DDeviceDependentMesh::~TD3DDeviceDependentMesh() {
  FAppearances.reset();
  FIndexBuffer.reset();
  FVertexBuffer.reset();
}

void TD3DDeviceDependentMesh::Release() {
  if (--FRefCount > 0) return;
  // The copy leaves the mesh's list before it is deleted, so GetDeviceMesh cannot find a dead
  // entry. The mesh pointer may be null by now.
  if (FMesh) ListRemove(FMesh->FDeviceMeshes, this);
  delete this;
}

TD3DAppearanceList* TD3DDeviceDependentMesh::GetAppearances() {
  // Copied on demand, so several changes between two calls cost a single copy.
  if (AppearancesStale) {
    FAppearances->Assign(*FMesh->GetAppearances());
    AppearancesStale = false;
  }
  return FAppearances.get();
}

// Returns false when there is nothing to draw: no faces, a mesh too large for the device, or a
// face with a bad index. The buffers stay the property of this copy.
bool TD3DDeviceDependentMesh::GetBuffers(TD3DIndexBufferStatic*& IndexBuffer, TD3DVertexBufferStatic*& VertexBuffer) {
  if (GeometryStale) Update();
  IndexBuffer = FIndexBuffer.get();
  VertexBuffer = FVertexBuffer.get();
  return FIndexBuffer->Count() > 0;
}

// Packs all LODs into one vertex and one index buffer and records in LODTable where each one lies.
// Counts and indices are checked before a buffer is locked.
void TD3DDeviceDependentMesh::Update() {
  const int64_t faces = FMesh->GetFaceCount(-1);
  const int64_t vertices = FMesh->GetVertexCount(-1);
  const D3DCAPS8& caps = FDirect3D->DeviceCaps();
  // The buffers hold all LODs together, so the totals are compared. The index count must also fit
  // the int32_t that SetCount takes.
  const bool tooLarge = faces > caps.MaxPrimitiveCount || vertices > caps.MaxPrimitiveCount ||
                        vertices > caps.MaxVertexIndex || faces * 3 > INT32_MAX;
  // The flag is kept on the mesh and not on this copy, so the latest update by any device decides
  // it.
  FMesh->SetFlags(tooLarge ? FMesh->GetFlags() | mfTooLarge : FMesh->GetFlags() & ~mfTooLarge);
  // A face that names a vertex its LOD does not have would send the device
  // reading past the vertex buffer: such a mesh is not drawn at all.
  bool facesValid = true;
  for (int32_t l = 0; l < FMesh->GetLODCount() && facesValid; ++l) {
    const TD3DMeshLOD* lod = FMesh->GetLOD(l);
    const size_t count = lod->Vertices.size();
    for (const TD3DMeshFace& f : lod->Faces)
      if (f.V[0] >= count || f.V[1] >= count || f.V[2] >= count) {
        facesValid = false;
        break;
      }
  }
  // 65535 vertices have 65534 as their highest index and fit 16 bits; from 65536 on, 32-bit
  // indices are used.
  const bool wide = vertices > 65535;
  if (!tooLarge && facesValid) {
    FIndexBuffer->SetFormat(wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
    FIndexBuffer->SetCount(static_cast<int32_t>(faces * 3));
    FVertexBuffer->SetCount(static_cast<int32_t>(vertices));
  } else {
    FIndexBuffer->SetCount(0);
    FVertexBuffer->SetCount(0);
  }
  LODTable.clear();
  if (FIndexBuffer->Count() == 0) {
    // The table stays empty, and clearing the mark keeps the checks from running again until the
    // geometry is next marked stale.
    GeometryStale = false;
    return;
  }
  uint8_t* indices = static_cast<uint8_t*>(FIndexBuffer->Lock(0, 0));
  uint32_t vertexTotal = 0, indexPos = 0;
  for (int32_t l = 0; l < FMesh->GetLODCount(); ++l) {
    const TD3DMeshLOD* lod = FMesh->GetLOD(l);
    TD3DMeshLODEntry entry;
    entry.BaseVertex = vertexTotal;
    entry.VertexCount = static_cast<uint32_t>(lod->VertexCount());
    if (!lod->Faces.empty()) {
      std::vector<TD3DMeshFace> sortedCopy;
      const std::vector<TD3DMeshFace>* faceList = &lod->Faces;
      // Groups are runs of equal appearance, so unsorted faces would split one appearance over
      // several groups. A copy is sorted and the mesh keeps its order.
      if (!lod->Sorted()) {
        sortedCopy = lod->Faces;
        SortFacesByAppearance(sortedCopy);
        faceList = &sortedCopy;
      }
      entry.Groups.reserve(16);
      for (const TD3DMeshFace& f : *faceList) {
        if (entry.Groups.empty() || entry.Groups.back().AppearanceIndex != f.Appearance) {
          // The first group of a LOD starts at the current write position, a later one where the
          // previous ends. After a group at 0 with 2 faces the next starts at 6.
          const uint32_t start =
              entry.Groups.empty() ? indexPos : entry.Groups.back().StartIndex + 3 * entry.Groups.back().FaceCount;
          entry.Groups.push_back({f.Appearance, start, 0});
        }
        ++entry.Groups.back().FaceCount;
        for (uint32_t v : f.V) {
          // Indices are written relative to the whole buffer: vertex 2 of a LOD that follows 100
          // vertices becomes 102.
          const uint32_t index = v + entry.BaseVertex;
          if (wide) {
            std::memcpy(indices + size_t(indexPos) * 4, &index, 4);
          } else {
            // Nothing is cut off: the faces were checked and there are at most 65535 vertices in
            // all.
            const uint16_t i16 = static_cast<uint16_t>(index);
            std::memcpy(indices + size_t(indexPos) * 2, &i16, 2);
          }
          ++indexPos;
        }
      }
      entry.Groups.shrink_to_fit();
    }
    vertexTotal += entry.VertexCount;
    // A LOD without faces gets an entry too, so the position in the table equals the LOD number.
    LODTable.push_back(std::move(entry));
  }
  FIndexBuffer->Unlock();
  // At least one valid face exists at this point, so the vertex buffer cannot be empty.
  uint8_t* vertexData = static_cast<uint8_t*>(FVertexBuffer->Lock(0, 0));
  size_t offset = 0;
  // The LODs must be visited in the same order as above, or the vertices would not lie at their
  // BaseVertex.
  for (int32_t l = 0; l < FMesh->GetLODCount(); ++l) {
    const auto& v = FMesh->GetLOD(l)->Vertices;
    if (!v.empty()) std::memcpy(vertexData + offset, v.data(), v.size() * sizeof(TD3DMeshVertex));
    offset += v.size() * sizeof(TD3DMeshVertex);
  }
  FVertexBuffer->Unlock();
  GeometryStale = false;
}

// The mesh side: finding or making the copy of a device.
TD3DDeviceDependentMesh* TD3DMesh::GetDeviceMesh(TDirect3D* Direct3D) {
  if (!Direct3D) return nullptr;
  TD3DDeviceDependentMesh* copy = nullptr;
  for (int32_t i = DeviceMeshCount() - 1; i >= 0 && !copy; --i) {
    auto* candidate = FDeviceMeshes->Get<TD3DDeviceDependentMesh>(i);
    if (candidate->Direct3D() == Direct3D) copy = candidate;
  }
  if (!copy) {
    // The unique_ptr keeps hold of the new copy until it is in the list, so an exception there
    // does not leak it.
    auto made = std::make_unique<TD3DDeviceDependentMesh>(this, Direct3D);
    ListAdd(FDeviceMeshes, made.get());
    copy = made.release();
  }
  // Every successful call adds a reference, whether the copy is found or new; Release takes it
  // back.
  ++copy->FRefCount;
  return copy;
}

// ---------------------------------------------------------------- manager

TD3DMeshManager::~TD3DMeshManager() {
  // The meshes are not deleted, only detached, so one that lives longer does not point to a
  // manager that is gone.
  for (auto* list : {&FShared, &FUnshared})
    for (TD3DMesh* mesh : *list) mesh->FManager = nullptr;
}

// try_emplace leaves an existing entry alone, so First stays the mesh registered earliest. A
// second mesh with the same key only raises Count from 1 to 2.
template <class TTable>
void TD3DMeshManager::AddKey(TTable& Table, TD3DMesh* Mesh) {
  auto [it, inserted] = Table.try_emplace(Mesh->FManagerKey, TKeyEntry{Mesh, 0});
  ++it->second.Count;
}

// Drops one use of the key and erases the entry with the last one. Same must treat keys as equal
// exactly when the table does, or the successor could belong to another key.
template <class TTable, class TSame>
void TD3DMeshManager::RemoveKey(TTable& Table, TD3DMesh* Mesh, TSame Same) {
  const auto it = Table.find(Mesh->FManagerKey);
  if (it == Table.end()) return;
  if (--it->second.Count == 0) {
    Table.erase(it);
    return;
  }
  if (it->second.First != Mesh) return;
  // Others share the key (only direct registrations make duplicates): the
  // oldest of them takes over.
  TD3DMesh* next = nullptr;
  // List order says nothing about age, as Remove moves entries, so the lowest serial number marks
  // the oldest.
  for (TD3DMesh* other : FShared)
    if (other != Mesh && Same(other->FManagerKey, Mesh->FManagerKey) &&
        (!next || other->FManagerSerial < next->FManagerSerial))
      next = other;
  if (next) it->second.First = next;
}

void TD3DMeshManager::Register(TD3DMesh* Mesh, const std::string& Key, bool Shared) {
  // A mesh belongs to one manager at a time, and registering it again first clears its old
  // entries.
  if (Mesh->FManager) Mesh->FManager->Remove(Mesh);
  std::vector<TD3DMesh*>& list = Shared ? FShared : FUnshared;
  list.push_back(Mesh);
  Mesh->FManager = this;
  Mesh->FManagerKey = Key;
  Mesh->FManagerIndex = list.size() - 1;
  Mesh->FManagerShared = Shared;
  Mesh->FManagerSerial = ++FSerial;
  // Unshared meshes enter neither table, so no lookup can return them. The key must be set by now
  // because AddKey reads it from the mesh.
  if (!Shared) return;
  AddKey(FByText, Mesh);
  AddKey(FByExactKey, Mesh);
}

TD3DMesh* TD3DMeshManager::FindShared(std::string_view Key, bool ExactCase) const {
  if (ExactCase) {
    const auto it = FByExactKey.find(Key);
    return it == FByExactKey.end() ? nullptr : it->second.First;
  }
  const auto it = FByText.find(Key);
  return it == FByText.end() ? nullptr : it->second.First;
}

void TD3DMeshManager::Remove(TD3DMesh* Mesh) {
  if (Mesh->FManager != this) return;
  std::vector<TD3DMesh*>& list = Mesh->FManagerShared ? FShared : FUnshared;
  const size_t index = Mesh->FManagerIndex;
  if (index < list.size() && list[index] == Mesh) {
    // The last entry fills the gap, so removal needs no search or shifting, and its stored index
    // is corrected. If the mesh is itself the last, this changes nothing.
    list[index] = list.back();
    list[index]->FManagerIndex = index;
    list.pop_back();
  }
  if (Mesh->FManagerShared) {
    // The mesh's key must still be the one it was registered under, as both tables are searched
    // with it.
    RemoveKey(FByText, Mesh, [](const std::string& a, const std::string& b) { return AnsiSameText(a, b); });
    RemoveKey(FByExactKey, Mesh, [](const std::string& a, const std::string& b) { return a == b; });
  }
  Mesh->FManager = nullptr;
}

TD3DMesh* TD3DMeshManager::FindOrLoadMesh(const std::string& FileName, bool Shared) {
  // The resolved real path: two spellings of one file share a mesh, two
  // files never do (names differing only in letter case are different
  // files here).
  const std::string key = ResolveTexturePath(FileName);
  if (Shared)
    if (TD3DMesh* found = FindShared(key, true)) return found;
  // Loaded from the resolved path, so that a name spelled in another
  // letter case than the file on disk loads as it shares; the mesh keeps
  // the name as given.
  std::unique_ptr<TD3DMesh> mesh(TD3DMesh::CreateFromFile(key));
  // Only the mesh's file name is the given spelling; the register uses the resolved path.
  mesh->SetFileName(FileName);
  Register(mesh.get(), key, Shared);
  return mesh.release();
}

TD3DMesh* TD3DMeshManager::FindOrCreateMesh(const std::string& Name, bool Shared) {
  // Names, nodes and files share the same tables, and this lookup ignores letter case, so it may
  // return a mesh that was registered in another way.
  if (Shared)
    if (TD3DMesh* found = FindShared(Name)) return found;
  auto mesh = std::make_unique<TD3DMesh>();
  Register(mesh.get(), Name, Shared);
  // Ownership passes to the caller only after registration; an exception before that deletes the
  // mesh.
  return mesh.release();
}

TD3DMeshPtr TD3DMeshManager::GetMeshFromFile(const std::string& FileName, bool Shared) {
  return TD3DMeshPtr(FindOrLoadMesh(FileName, Shared));
}

TD3DMeshPtr TD3DMeshManager::GetMesh(const TVRMLNode* Node, bool Shared) {
  // The key is the node's own, so different nodes with equal keys get the same shared mesh, even
  // if the keys differ in letter case.
  const std::string key = Node ? Node->Key : std::string();
  if (Shared)
    if (TD3DMesh* found = FindShared(key)) return TD3DMeshPtr(found);
  std::unique_ptr<TD3DMesh> mesh(TD3DMesh::CreateFromVRMLNode(Node));
  Register(mesh.get(), key, Shared);
  return TD3DMeshPtr(mesh.release());
}

TD3DMeshPtr TD3DMeshManager::GetNamedMesh(const std::string& Name, bool Shared) {
  return TD3DMeshPtr(FindOrCreateMesh(Name, Shared));
}

TD3DMeshManager& MeshManager() {
  // Created on the first call, and the language makes that safe when several threads call at once.
  // The register itself takes no lock in the functions here.
  static TD3DMeshManager manager;
  return manager;
}
