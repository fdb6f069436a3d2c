// The mesh manager, which hands out shared and unshared meshes, and the
// device-dependent copy of a mesh that visuals draw.
//
// The manager only lists meshes: it holds no reference, so the last
// released reference destroys a mesh, which takes itself out of the lists,
// and the next shared request loads it again.
//
// A device-dependent mesh holds all LODs of its mesh in one static vertex
// buffer and one static index buffer (16-bit, or 32-bit past 65535
// vertices), a table of where each LOD lies and how its faces group by
// appearance, and a per-device copy of the appearance list whose textures
// are loaded on the device. Static buffers survive resets, so the copy is
// rebuilt only when its mesh marks it stale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine3d/formats/name_keys.h"
#include "engine3d/meshes/d3d_meshes.h"

class TD3DIndexBufferStatic;
class TD3DVertexBufferStatic;

// One run of faces of one appearance, 12 bytes.
struct TD3DMeshGroup {
  uint32_t AppearanceIndex;
  // Position of the group's first index in the index buffer.
  uint32_t StartIndex;
  uint32_t FaceCount;
};
static_assert(sizeof(TD3DMeshGroup) == 12);

struct TD3DMeshLODEntry {
  // Index of the LOD's first vertex in the vertex buffer.
  uint32_t BaseVertex = 0;
  uint32_t VertexCount = 0;
  std::vector<TD3DMeshGroup> Groups;
  int32_t GroupCount() const { return static_cast<int32_t>(Groups.size()); }
};

class TD3DDeviceDependentMesh : public TObject {
  KV_CLASS(TD3DDeviceDependentMesh, TObject)
 public:
  TD3DDeviceDependentMesh(TD3DMesh* AMesh, TDirect3D* ADirect3D);
  ~TD3DDeviceDependentMesh() override;

  // One user less; at zero the copy leaves its mesh and is freed.
  void Release();
  // The appearances, refreshed from the mesh when stale.
  TD3DAppearanceList* GetAppearances();
  // Rebuilds when stale; true when the index buffer holds an index.
  bool GetBuffers(TD3DIndexBufferStatic*& IndexBuffer, TD3DVertexBufferStatic*& VertexBuffer);
  void Update();

  int32_t LODCount() const { return static_cast<int32_t>(LODTable.size()); }
  TDirect3D* Direct3D() const { return FDirect3D; }
  TD3DMesh* Mesh() const { return FMesh; }
  int32_t RefCount() const { return FRefCount; }

  std::vector<TD3DMeshLODEntry> LODTable;
  bool AppearancesStale = true;
  bool GeometryStale = true;

 private:
  friend class TD3DMesh;
  std::unique_ptr<TD3DAppearanceList> FAppearances;
  TDirect3D* FDirect3D;
  TD3DMesh* FMesh;
  std::unique_ptr<TD3DIndexBufferStatic> FIndexBuffer;
  std::unique_ptr<TD3DVertexBufferStatic> FVertexBuffer;
  int32_t FRefCount = 0;
};

// Lookups of shared meshes go through hashed tables, so that handing out
// the meshes of a large scene stays flat per mesh; a mesh leaves its list
// in constant time (the last entry takes its place, so list order is not
// registration order).
class TD3DMeshManager {
 public:
  TD3DMeshManager() = default;
  // Meshes still listed forget the manager.
  ~TD3DMeshManager();
  TD3DMeshManager(const TD3DMeshManager&) = delete;
  TD3DMeshManager& operator=(const TD3DMeshManager&) = delete;

  // Keyed by the file's resolved real path; load errors pass through and
  // nothing is registered.
  TD3DMeshPtr GetMeshFromFile(const std::string& FileName, bool Shared);
  // Keyed by the node's key text.
  TD3DMeshPtr GetMesh(const TVRMLNode* Node, bool Shared);
  // Keyed by the name as given; a new empty mesh unless shared and found.
  TD3DMeshPtr GetNamedMesh(const std::string& Name, bool Shared);

  void Register(TD3DMesh* Mesh, const std::string& Key, bool Shared);
  // The shared mesh listed under Key, letter case ignored unless ExactCase
  // (file keys); of several under one key the first registered; null when
  // there is none.
  TD3DMesh* FindShared(std::string_view Key, bool ExactCase = false) const;
  void Remove(TD3DMesh* Mesh);

  int32_t SharedCount() const { return static_cast<int32_t>(FShared.size()); }
  int32_t UnsharedCount() const { return static_cast<int32_t>(FUnshared.size()); }
  TD3DMesh* SharedMesh(int32_t Index) const { return FShared.at(static_cast<size_t>(Index)); }

 private:
  // The first mesh registered under a key and how many are listed under
  // it; the table is searched again only when the first leaves while
  // others remain.
  struct TKeyEntry {
    TD3DMesh* First;
    int32_t Count;
  };
  template <class TTable>
  void AddKey(TTable& Table, TD3DMesh* Mesh);
  template <class TTable, class TSame>
  void RemoveKey(TTable& Table, TD3DMesh* Mesh, TSame Same);

  TD3DMesh* FindOrLoadMesh(const std::string& FileName, bool Shared);
  TD3DMesh* FindOrCreateMesh(const std::string& Name, bool Shared);

  std::vector<TD3DMesh*> FShared;
  std::vector<TD3DMesh*> FUnshared;
  std::unordered_map<std::string, TKeyEntry, TAnsiTextHash, TAnsiTextEqual> FByText;
  std::unordered_map<std::string, TKeyEntry, TExactTextHash, std::equal_to<>> FByExactKey;
  // Registrations so far: tells which of several meshes under one key is
  // the oldest.
  uint64_t FSerial = 0;
};

// The program's one manager.
TD3DMeshManager& MeshManager();
