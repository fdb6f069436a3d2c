// TD3DVisual: the render component that shows one mesh.
//
// A visual holds a reference to a shared, reference-counted mesh
// (ID3DMesh), the mesh's copy for the current device, and an own list of
// appearances that can replace the mesh's. Bounds, levels of detail, face
// and vertex counts, texture lists and ray picks are the mesh's. It draws
// the mesh's current level of detail in the opaque pass or, while the
// appearances in use are transparent, in the transparent pass; the pass
// follows the appearances at once when their transparency changes.
//
// Visuals are made empty (the mesh manager's shared empty mesh), from mesh
// files, or from VRML Shape nodes. Their only children are emissive glow
// discs (lights.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/d3d_components.h"

class TVRMLNode;

KV_EXCEPTION(ED3DVisualError, Exception)

// FillMode values: 0 keeps the device's mode while the visual draws.
inline constexpr uint8_t vfmDevice = 0;
inline constexpr uint8_t vfmPoint = 1;
inline constexpr uint8_t vfmWireframe = 2;
inline constexpr uint8_t vfmSolid = 3;

class TD3DVisual : public TD3DComponent {
  KV_CLASS(TD3DVisual, TD3DComponent)
 public:
  // Opaque pass with managed visibility, the shared empty mesh, drawing
  // with the mesh's appearances.
  explicit TD3DVisual(TComponent* AOwner);
  ~TD3DVisual() override;

  // A visual without owner showing the mesh of FileName, shared by file
  // through the mesh manager when Shared. Load errors pass unchanged.
  static TD3DVisual* CreateFromFile(const std::string& FileName, bool Shared);
  // A visual without owner for a VRML Shape: named after the node, the
  // mesh of its Box, Cone, Cylinder, IndexedFaceSet or Sphere geometry
  // (shared by node when Shared), and one new appearance from its
  // Appearance node. The texture named by the first ImageTexture URL is
  // looked up in BaseFolder (the model's folder, which it may not leave).
  // Raises ED3DVisualError for another node class.
  static TD3DVisual* CreateFromVRMLNode(const std::string& BaseFolder, const TVRMLNode* Node, bool Shared);

  // ---- mesh
  ID3DMesh* Mesh() const noexcept { return FMesh.Get(); }
  // Nothing for the current mesh. Null means the shared empty mesh.
  void SetMesh(ID3DMesh* Value);
  // Forgets the mesh's handlers and frees the device copy.
  void ReleaseMesh();
  // The own mesh takes over the contents of Other's mesh; Appearances
  // takes copies of Other's. A visual that shows the shared empty mesh
  // gets a mesh of its own first, so that the copy reaches no one else.
  void CopyMesh(TD3DVisual& Other);
  TD3DDeviceDependentMesh* DeviceMesh() const noexcept { return FDeviceMesh; }

  // ---- appearances and passes
  TD3DAppearanceList& Appearances() const noexcept { return *FAppearances; }
  bool UseMeshAppearances() const noexcept { return FUseMeshAppearances; }
  void SetUseMeshAppearances(bool Value);
  // The appearances drawn: the device copy's or the mesh's own when
  // following the mesh (without a device), else Appearances.
  TD3DAppearanceList* DrawnAppearances() const;
  // Transparent: the transparent pass instead of the opaque one; the
  // managed-visibility bit stays.
  void SetPassFlags(bool Transparent);
  uint8_t FillMode() const noexcept { return FFillMode; }
  // 0 device, 1 point, 2 wireframe, 3 solid; other values are stored as 0.
  void SetFillMode(uint8_t Value) noexcept { FFillMode = Value <= vfmSolid ? Value : vfmDevice; }

  // ---- overrides
  void Assign(TPersistent* Source) override;
  // Only a child of class TEmissiveDisc; any other raises ED3DVisualError.
  void InsertDXComponent(TDXComponent* Child) override;
  void SetDirect3D(TDirect3D* Value) override;
  void GetLocalBox(TBox3DDbl& Box) override;
  void GetBox(TBox3DDbl& Box) override;
  void RenderOpaque() override;
  void RenderTransparent() override;
  void GetTextureFiles(TStringList& Files) override;
  void Pick(const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, float MinT, float MaxT, TFastList*& List,
            bool NearestOnly) override;
  int32_t GetLODIndex(float ProjectedSize) override;
  int32_t GetLODCount() override;
  int32_t GetFaceCount(int32_t LOD) override;
  int32_t GetVertexCount(int32_t LOD) override;
  TFrameContentKind FrameContentKind() const override { return TFrameContentKind::fkVisual; }
  void TransformGeometry(const TD3DMatrixDbl& M) override;

 private:
  void Draw(bool Transparent);
  void MeshGeometryChanged(ID3DMesh* Sender);
  void MeshTransparencyChanged(TD3DMesh* Sender, bool Transparent);
  void OwnTransparencyChanged(TObject* Sender, bool Transparent);
  void FollowMeshTransparency();
  void FollowOwnTransparency();

  std::unique_ptr<TD3DAppearanceList> FAppearances;
  TD3DDeviceDependentMesh* FDeviceMesh = nullptr;
  uint8_t FFillMode = vfmDevice;
  TD3DMeshPtr FMesh;
  bool FUseMeshAppearances = true;
};

// The mesh that empty visuals share.
TD3DMeshPtr SharedEmptyMesh();

// The real path of a file named in content (a texture, a light body):
// Name joined to Folder with the platform's resolver, which matches letter
// case and refuses absolute paths and paths that leave Folder. A missing
// file keeps the joined name (nothing loads from it); a refused name gives
// an empty string.
std::string ResolveContentFile(const std::string& Folder, const std::string& Name);
