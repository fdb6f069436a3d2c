#include "engine3d/meshes/mesh_manager.h"

#include <cstring>

#include "engine3d/device/direct3d.h"
#include "engine3d/formats/vrml_nodes.h"
#include "platform/core/text.h"

KV_IMPLEMENT_CLASS(TD3DDeviceDependentMesh, TObject)

// ---------------------------------------------------------------- device copy

TD3DDeviceDependentMesh::TD3DDeviceDependentMesh(TD3DMesh* AMesh, TDirect3D* ADirect3D)
    : FAppearances(std::make_unique<TD3DAppearanceList>()), FDirect3D(ADirect3D), FMesh(AMesh) {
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
  if (FMesh) ListRemove(FMesh->FDeviceMeshes, this);
  delete this;
}

TD3DAppearanceList* TD3DDeviceDependentMesh::GetAppearances() {
  if (AppearancesStale) {
    FAppearances->Assign(*FMesh->GetAppearances());
    AppearancesStale = false;
  }
  return FAppearances.get();
}

bool TD3DDeviceDependentMesh::GetBuffers(TD3DIndexBufferStatic*& IndexBuffer, TD3DVertexBufferStatic*& VertexBuffer) {
  if (GeometryStale) Update();
  IndexBuffer = FIndexBuffer.get();
  VertexBuffer = FVertexBuffer.get();
  return FIndexBuffer->Count() > 0;
}

void TD3DDeviceDependentMesh::Update() {
  const int64_t faces = FMesh->GetFaceCount(-1);
  const int64_t vertices = FMesh->GetVertexCount(-1);
  const D3DCAPS8& caps = FDirect3D->DeviceCaps();
  const bool tooLarge = faces > caps.MaxPrimitiveCount || vertices > caps.MaxPrimitiveCount ||
                        vertices > caps.MaxVertexIndex || faces * 3 > INT32_MAX;
  FMesh->SetFlags(tooLarge ? FMesh->GetFlags() | mfTooLarge : FMesh->GetFlags() & ~mfTooLarge);
  const bool wide = vertices > 65535;
  if (!tooLarge) {
    FIndexBuffer->SetFormat(wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
    FIndexBuffer->SetCount(static_cast<int32_t>(faces * 3));
    FVertexBuffer->SetCount(static_cast<int32_t>(vertices));
  } else {
    FIndexBuffer->SetCount(0);
    FVertexBuffer->SetCount(0);
  }
  LODTable.clear();
  if (FIndexBuffer->Count() == 0) {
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
      if (!lod->Sorted()) {
        sortedCopy = lod->Faces;
        SortFacesByAppearance(sortedCopy);
        faceList = &sortedCopy;
      }
      entry.Groups.reserve(16);
      for (const TD3DMeshFace& f : *faceList) {
        if (entry.Groups.empty() || entry.Groups.back().AppearanceIndex != f.Appearance) {
          const uint32_t start =
              entry.Groups.empty() ? indexPos : entry.Groups.back().StartIndex + 3 * entry.Groups.back().FaceCount;
          entry.Groups.push_back({f.Appearance, start, 0});
        }
        ++entry.Groups.back().FaceCount;
        for (uint32_t v : f.V) {
          const uint32_t index = v + entry.BaseVertex;
          if (wide) {
            std::memcpy(indices + size_t(indexPos) * 4, &index, 4);
          } else {
            const uint16_t i16 = static_cast<uint16_t>(index);
            std::memcpy(indices + size_t(indexPos) * 2, &i16, 2);
          }
          ++indexPos;
        }
      }
      entry.Groups.shrink_to_fit();
    }
    vertexTotal += entry.VertexCount;
    LODTable.push_back(std::move(entry));
  }
  FIndexBuffer->Unlock();
  uint8_t* vertexData = static_cast<uint8_t*>(FVertexBuffer->Lock(0, 0));
  size_t offset = 0;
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
    auto made = std::make_unique<TD3DDeviceDependentMesh>(this, Direct3D);
    ListAdd(FDeviceMeshes, made.get());
    copy = made.release();
  }
  ++copy->FRefCount;
  return copy;
}

// ---------------------------------------------------------------- manager

TD3DMeshManager::~TD3DMeshManager() {
  for (TFastList* list : {FShared, FUnshared})
    if (list)
      for (int32_t i = 0; i < list->Count(); ++i) list->Get<TD3DMesh>(i)->FManager = nullptr;
  delete FShared;
  delete FUnshared;
}

void TD3DMeshManager::Register(TD3DMesh* Mesh, const std::string& Key, bool Shared) {
  ListAdd(Shared ? FShared : FUnshared, Mesh);
  Mesh->FManager = this;
  Mesh->FManagerKey = Key;
}

bool TD3DMeshManager::FindShared(const std::string& Key, int32_t& Index, bool ExactCase) const {
  for (int32_t i = SharedCount() - 1; i >= 0; --i) {
    const std::string& key = FShared->Get<TD3DMesh>(i)->FManagerKey;
    if (ExactCase ? key == Key : AnsiSameText(key, Key)) {
      Index = i;
      return true;
    }
  }
  return false;
}

void TD3DMeshManager::Remove(TD3DMesh* Mesh) {
  ListRemove(FShared, Mesh);
  ListRemove(FUnshared, Mesh);
  if (Mesh->FManager == this) Mesh->FManager = nullptr;
}

TD3DMesh* TD3DMeshManager::FindOrLoadMesh(const std::string& FileName, bool Shared) {
  // The resolved real path: two spellings of one file share a mesh, two
  // files never do (names differing only in letter case are different
  // files here).
  const std::string key = ResolveTexturePath(FileName);
  int32_t index;
  if (Shared && FindShared(key, index, true)) return SharedMesh(index);
  std::unique_ptr<TD3DMesh> mesh(TD3DMesh::CreateFromFile(FileName));
  Register(mesh.get(), key, Shared);
  return mesh.release();
}

TD3DMesh* TD3DMeshManager::FindOrCreateMesh(const std::string& Name, bool Shared) {
  int32_t index;
  if (Shared && FindShared(Name, index)) return SharedMesh(index);
  auto mesh = std::make_unique<TD3DMesh>();
  Register(mesh.get(), Name, Shared);
  return mesh.release();
}

TD3DMeshPtr TD3DMeshManager::GetMeshFromFile(const std::string& FileName, bool Shared) {
  return TD3DMeshPtr(FindOrLoadMesh(FileName, Shared));
}

TD3DMeshPtr TD3DMeshManager::GetMesh(const TVRMLNode* Node, bool Shared) {
  const std::string key = Node ? Node->Key : std::string();
  int32_t index;
  if (Shared && FindShared(key, index)) return TD3DMeshPtr(SharedMesh(index));
  std::unique_ptr<TD3DMesh> mesh(TD3DMesh::CreateFromVRMLNode(Node));
  Register(mesh.get(), key, Shared);
  return TD3DMeshPtr(mesh.release());
}

TD3DMeshPtr TD3DMeshManager::GetNamedMesh(const std::string& Name, bool Shared) {
  return TD3DMeshPtr(FindOrCreateMesh(Name, Shared));
}

TD3DMeshManager& MeshManager() {
  static TD3DMeshManager manager;
  return manager;
}
