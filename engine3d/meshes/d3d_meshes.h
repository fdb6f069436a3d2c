// Meshes: the device-independent triangle geometry of visuals.
//
// A mesh holds one or more levels of detail (LOD 0 the most detailed),
// each a block of 32-byte vertices and a block of 16-byte faces, and one
// appearance list shared by all LODs; every face names an appearance by
// index. Meshes are reference-counted and handled through ID3DMesh; the
// last released reference frees the mesh. Visuals draw a mesh through a
// per-device copy with static buffers (mesh_manager.h).
//
// Coordinates are the frame tree's: metres, z up. A triangle's front side
// is the side towards which (p1 - p0) x (p2 - p0) points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/meshes/d3d_appearances.h"
#include "foundation/fast_list.h"
#include "foundation/interfaces.h"
#include "foundation/math_types.h"
#include "foundation/method_list.h"
#include "platform/core/exceptions.h"

KV_EXCEPTION(ED3DMeshError, Exception)

class TDirect3D;
class TD3DMesh;
class TD3DMeshLOD;
class TD3DDeviceDependentMesh;
class TD3DMeshManager;
class TStream;
class TStrings;
class TVRMLNode;
class TGfxMesh;

// Vertex format 274: position, normal, one 2D texture coordinate.
inline constexpr uint32_t kMeshFVF = 274;
// Vertex format 18: position and normal (mesh files only).
inline constexpr uint32_t kMeshFVFNoTex = 18;

struct TD3DMeshVertex {
  TCoord3D Position;
  TCoord3D Normal;
  float u, v;
};
static_assert(sizeof(TD3DMeshVertex) == 32);

struct TD3DMeshFace {
  // Into the LOD's own vertices.
  uint32_t V[3];
  // Into the mesh's appearance list.
  uint32_t Appearance;
};
static_assert(sizeof(TD3DMeshFace) == 16);

// Box of singles, Min first.
struct TBox3DSgl {
  TCoord3D Min, Max;
};

// LOD flag bits.
inline constexpr uint8_t lfSorted = 1;
inline constexpr uint8_t lfTexCoords = 2;
// Mesh flag bits.
inline constexpr uint8_t mfTooLarge = 1;
inline constexpr uint8_t mfBoxStale = 2;

// Optimize option bits.
inline constexpr uint8_t moRemoveDegenerateFaces = 1;
inline constexpr uint8_t moRemoveUnusedVertices = 2;
inline constexpr uint8_t moRemoveUnusedAppearances = 4;
inline constexpr uint8_t moMergeVertices = 8;
inline constexpr uint8_t moMergeAppearances = 16;
inline constexpr uint8_t moSortFaces = 32;
inline constexpr uint8_t moVertexCache = 64;

// What Optimize did; face and vertex figures are sums over all LODs, a
// step not asked for counts 0.
struct TD3DMeshOptimizeStats {
  int32_t FacesBefore, DegenerateFacesRemoved, FacesAfter;
  int32_t VerticesBefore, UnusedVerticesRemoved, IdenticalVerticesMerged, VerticesAfter;
  int32_t AppearancesBefore, UnusedAppearancesRemoved, IdenticalAppearancesMerged, AppearancesAfter;
};
static_assert(sizeof(TD3DMeshOptimizeStats) == 44);

using TMeshChangeHandler = TDelegate<void(TD3DMesh* Sender, bool Transparent)>;
class ID3DMesh;
using TMeshReleaseHandler = TDelegate<void(ID3DMesh* Mesh)>;

// {6E2B5A31-7C44-4F0D-9A57-2B1C0D3E4F81}
inline constexpr TGUID IID_ID3DMesh = {0x6E2B5A31, 0x7C44, 0x4F0D, {0x9A, 0x57, 0x2B, 0x1C, 0x0D, 0x3E, 0x4F, 0x81}};

class ID3DMesh : public IInterface {
 public:
  virtual TD3DMeshLOD* AddLOD() = 0;
  // Replaces everything by a copy of Source; null clears the mesh.
  virtual void Assign(ID3DMesh* Source) = 0;
  virtual void CalcNormals() = 0;
  virtual void ReplaceAppearanceIndex(int32_t NewIndex, int32_t OldIndex) = 0;
  // Swaps the geometry of two LODs; the switch values stay in place.
  virtual void ExchangeLODs(int32_t I, int32_t J) = 0;
  virtual void FlipNormals() = 0;
  virtual int32_t GetFaceCountOfAppearance(int32_t Appearance) = 0;
  virtual TD3DAppearanceList* GetAppearances() = 0;
  virtual TBox3DSgl GetTransformedBox(const TD3DMatrixDbl& Matrix) = 0;
  virtual TBox3DDbl GetBox() = 0;
  virtual TD3DDeviceDependentMesh* GetDeviceMesh(TDirect3D* Direct3D) = 0;
  // Of one LOD; all LODs for an index below 0; 0 beyond the last.
  virtual int32_t GetFaceCount(int32_t LOD) = 0;
  virtual void EnumTextures(TStrings& Files) = 0;
  virtual std::string GetFileName() = 0;
  virtual TD3DMeshLOD* GetLOD(int32_t Index) = 0;
  virtual int32_t GetLODCount() = 0;
  virtual std::string GetName() = 0;
  virtual uint8_t GetFlags() = 0;
  virtual int32_t GetVertexCount(int32_t LOD) = 0;
  virtual TD3DMeshLOD* InsertLOD(int32_t Index) = 0;
  virtual void FlipFaces() = 0;
  virtual void AssignGeometry(ID3DMesh* Source) = 0;
  virtual void Optimize(uint8_t Options, TDirect3D* Direct3D, TD3DMeshOptimizeStats* Stats) = 0;
  virtual void Intersect(TObject* Tag, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, double MaxDistance,
                         TFastList*& Results, bool NearestOnly) = 0;
  virtual int32_t AddChangeHandler(const TMeshChangeHandler& Handler) = 0;
  virtual int32_t AddReleaseHandler(const TMeshReleaseHandler& Handler) = 0;
  virtual void SaveToFile(const std::string& FileName) = 0;
  virtual void TransformLODs(double Sx, double Sy, double Sz) = 0;
  // The LOD for a projected size in pixels.
  virtual int32_t SelectLOD(float ProjectedSize) = 0;
  virtual void SetFileName(const std::string& Value) = 0;
  virtual void SetGeometry(const TD3DMeshVertex* Vertices, int32_t VertexCount, const TD3DMeshFace* Faces,
                           int32_t FaceCount, bool HasTexCoords) = 0;
  virtual void SetName(const std::string& Value) = 0;
  // Positions (and normals) by the 3 x 3 part, no translation.
  virtual void Transform(const TD3DMatrixDbl& Matrix, bool TransformNormals) = 0;
  // Positions by the whole matrix, normals by its 3 x 3 part.
  virtual void TransformNormals(const TD3DMatrixDbl& Matrix, bool TransformNormals) = 0;
  virtual void Translate(const TCoord3D& Offset) = 0;
  virtual int32_t RemoveReleaseHandler(const TMeshReleaseHandler& Handler) = 0;
  virtual int32_t RemoveChangeHandler(const TMeshChangeHandler& Handler) = 0;

 protected:
  ~ID3DMesh() = default;
};

using TD3DMeshPtr = TInterfacePtr<ID3DMesh>;

class TD3DMeshLOD : public TObject {
  KV_CLASS(TD3DMeshLOD, TObject)
 public:
  explicit TD3DMeshLOD(TD3DMesh* AMesh) : FMesh(AMesh) {}

  int32_t FaceCount() const { return static_cast<int32_t>(Faces.size()); }
  int32_t VertexCount() const { return static_cast<int32_t>(Vertices.size()); }
  TD3DMesh* Mesh() const { return FMesh; }
  bool Sorted() const { return (Flags & lfSorted) != 0; }
  bool HasTexCoords() const { return (Flags & lfTexCoords) != 0; }

  void Assign(const TD3DMeshLOD& Source);
  // Copies of Source's vertices, faces and flags; empty for null.
  void AssignGeometry(const TD3DMeshLOD* Source);
  // Appends Source's vertices, then its faces shifted by the former vertex
  // count and by AppearanceOffset.
  void Append(const TD3DMeshLOD& Source, int32_t AppearanceOffset);
  void SetArrays(const TD3DMeshVertex* AVertices, int32_t AVertexCount, const TD3DMeshFace* AFaces,
                 int32_t AFaceCount, bool HasTexCoords);
  // Vertex normals as the normalised sum of the normalised face normals;
  // (0, 0, 1) where the sum vanishes.
  void CalcNormals();
  void FlipNormals();
  void FlipFaces();
  void ReplaceAppearanceIndex(int32_t NewIndex, int32_t OldIndex);
  void Transform(const TD3DMatrixDbl& Matrix, bool WithTranslation, bool TransformNormals);
  void TransformByAxes(double Sx, double Sy, double Sz);
  void Translate(const TCoord3D& Offset);
  int32_t GetFaceCountOfAppearance(int32_t Appearance) const;
  std::vector<TD3DMeshVertex> GetVertices() const { return Vertices; }
  std::vector<TCoord3D> GetPositions() const;
  // Raises for a LOD of more than 65535 vertices, which 16 bits cannot
  // index.
  std::vector<uint16_t> GetIndices16() const;
  std::vector<uint32_t> GetAppearanceIndices() const;

  // One record of mesh file version 3 / versions 1 and 2.
  void LoadFromStream(TStream& Stream);
  void LoadFromStream1And2(TStream& Stream, int32_t ASwitchValue);
  void SaveToStream(TStream& Stream) const;

  // The steps of TD3DMesh::Optimize for bits 1, 2, 8, 32 and 64.
  void Optimize(uint8_t Options, TDirect3D* Direct3D, TD3DMeshOptimizeStats* Stats);
  void Intersect(TObject* Tag, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, double MaxDistance,
                 TFastList*& Results, bool NearestOnly) const;
  // The commit of the vertex-cache step: vertices, faces and appearance
  // indices from the optimised copy of this LOD. A copy whose counts,
  // vertex size or indices do not fit raises ED3DMeshError and leaves the
  // LOD as it was.
  void TakeOptimizedMesh(const TGfxMesh& Optimized);

  // Geometry from a VRML Box, Cone, Cylinder, IndexedFaceSet or Sphere
  // node (exact class); any other class leaves the LOD empty.
  void BuildFromVRMLNode(const TVRMLNode* Node);
  // Appends a disc of N segments at height Z, facing up or down.
  void BuildDisc(int32_t N, float Z, float Radius, bool Up);
  // The index of a bitwise-equal vertex, searched from the last; -1.
  int32_t FindVertex(const TD3DMeshVertex& Vertex) const;
  // Raises ED3DMeshError "<Operation>: Face vertex index out of range."
  // when a face names a vertex the LOD does not have: Faces and Vertices
  // are open to every caller, so the operations that index vertices by
  // face check first.
  void CheckFaces(const char* Operation) const;

  std::vector<TD3DMeshFace> Faces;
  int32_t SwitchValue = 256;
  uint8_t Flags = 0;
  std::vector<TD3DMeshVertex> Vertices;

 private:
  void BuildBox(const TVRMLNode& Node);
  void BuildCone(const TVRMLNode& Node);
  void BuildCylinder(const TVRMLNode& Node);
  void BuildSphere(const TVRMLNode& Node);
  void BuildIndexedFaceSet(const TVRMLNode& Node);
  // NotifyChanged when this is LOD 0, then the device copies.
  void GeometryChanged();
  void AttributesChanged();
  void LoadRecord(TStream& Stream, bool Version3, const char* Operation);

  TD3DMesh* FMesh;
};

class TD3DMesh : public TObject, public ID3DMesh {
  KV_CLASS(TD3DMesh, TObject)
 public:
  // An empty mesh (no LODs, no appearances).
  TD3DMesh();
  // A ".mesh" file (any letter case) is read directly; other files go
  // through the registered frame-file flattener.
  static TD3DMesh* CreateFromFile(const std::string& FileName);
  // One LOD from a VRML geometry node, named after the node.
  static TD3DMesh* CreateFromVRMLNode(const TVRMLNode* Node);
  ~TD3DMesh() override;

  // IInterface
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t AddRef() override { return ++FRefCount; }
  int32_t Release() override;

  // ID3DMesh
  TD3DMeshLOD* AddLOD() override { return InsertLOD(GetLODCount()); }
  void Assign(ID3DMesh* Source) override;
  void CalcNormals() override;
  void ReplaceAppearanceIndex(int32_t NewIndex, int32_t OldIndex) override;
  void ExchangeLODs(int32_t I, int32_t J) override;
  void FlipNormals() override;
  int32_t GetFaceCountOfAppearance(int32_t Appearance) override;
  TD3DAppearanceList* GetAppearances() override { return FAppearances; }
  TBox3DSgl GetTransformedBox(const TD3DMatrixDbl& Matrix) override;
  TBox3DDbl GetBox() override;
  TD3DDeviceDependentMesh* GetDeviceMesh(TDirect3D* Direct3D) override;
  int32_t GetFaceCount(int32_t LOD) override;
  void EnumTextures(TStrings& Files) override;
  std::string GetFileName() override { return FFileName; }
  TD3DMeshLOD* GetLOD(int32_t Index) override;
  int32_t GetLODCount() override { return FLODs ? FLODs->Count() : 0; }
  std::string GetName() override { return FName; }
  uint8_t GetFlags() override { return FFlags; }
  int32_t GetVertexCount(int32_t LOD) override;
  TD3DMeshLOD* InsertLOD(int32_t Index) override;
  void FlipFaces() override;
  void AssignGeometry(ID3DMesh* Source) override;
  void Optimize(uint8_t Options, TDirect3D* Direct3D, TD3DMeshOptimizeStats* Stats) override;
  void Intersect(TObject* Tag, const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, double MaxDistance,
                 TFastList*& Results, bool NearestOnly) override;
  int32_t AddChangeHandler(const TMeshChangeHandler& Handler) override;
  int32_t AddReleaseHandler(const TMeshReleaseHandler& Handler) override;
  void SaveToFile(const std::string& FileName) override;
  void TransformLODs(double Sx, double Sy, double Sz) override;
  int32_t SelectLOD(float ProjectedSize) override;
  void SetFileName(const std::string& Value) override { FFileName = Value; }
  void SetGeometry(const TD3DMeshVertex* Vertices, int32_t VertexCount, const TD3DMeshFace* Faces,
                   int32_t FaceCount, bool HasTexCoords) override;
  void SetName(const std::string& Value) override {
    if (Value != FName) FName = Value;
  }
  void Transform(const TD3DMatrixDbl& Matrix, bool TransformNormals) override;
  void TransformNormals(const TD3DMatrixDbl& Matrix, bool TransformNormals) override;
  void Translate(const TCoord3D& Offset) override;
  int32_t RemoveReleaseHandler(const TMeshReleaseHandler& Handler) override;
  int32_t RemoveChangeHandler(const TMeshChangeHandler& Handler) override;

  // Mesh file reading and writing (mesh_file.cpp).
  void LoadFromFile(const std::string& FileName);
  void ReadAppearances(TStream& Stream, const std::string& Folder);
  void WriteAppearances(TStream& Stream);

  // Marks the box stale and calls the release handlers, last first.
  void NotifyChanged();
  // Marks the geometry of every device copy stale.
  void NotifyDeviceMeshes();

  int32_t RefCount() const { return FRefCount; }
  TD3DMeshManager* Manager() const { return FManager; }
  const std::string& ManagerKey() const { return FManagerKey; }
  void SetFlags(uint8_t Value) { FFlags = Value; }
  int32_t DeviceMeshCount() const { return FDeviceMeshes ? FDeviceMeshes->Count() : 0; }

 private:
  friend class TD3DMeshManager;
  friend class TD3DDeviceDependentMesh;
  void ClearLODs();
  void AppearancesChanged(TObject* Sender);
  void TransparencyChanged(TObject* Sender, bool Transparent);
  void RenumberAppearances(const std::vector<int32_t>& Map);
  void CheckFaceAppearances();
  void CheckAllFaces(const char* Operation);

  int32_t FRefCount = 0;
  TMethodList<void(TD3DMesh*, bool)>* FChangeHandlers = nullptr;
  TD3DAppearanceList* FAppearances;
  TBox3DDbl FBox{};
  TFastList* FDeviceMeshes = nullptr;
  std::string FFileName;
  TFastList* FLODs = nullptr;
  TD3DMeshManager* FManager = nullptr;
  std::string FName;
  std::string FManagerKey;
  // Position in the manager's shared or unshared list.
  size_t FManagerIndex = 0;
  uint64_t FManagerSerial = 0;
  bool FManagerShared = false;
  uint8_t FFlags = mfBoxStale;
  TMethodList<void(ID3DMesh*)>* FReleaseHandlers = nullptr;
};

// Sorts faces by appearance index (quicksort; faces of equal index may
// change order).
void SortFacesByAppearance(std::vector<TD3DMeshFace>& Faces);

// Loads a file other than ".mesh" into Mesh (as a flattened frame tree);
// registered by the frame layer.
using TMeshFrameFileLoader = void (*)(const std::string& FileName, TD3DMesh& Mesh);
void RegisterMeshFrameFileLoader(TMeshFrameFileLoader Loader);
