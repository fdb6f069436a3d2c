/*
 * Connects a reference-counted mesh, its device copy and two possible appearance lists to the
 * component's bounds, picking and drawing. SetMesh is where a mesh is attached: it takes the
 * handlers off the old one, fetches a device copy if a device is set, and registers for geometry
 * changes. Later changes come back through handlers, which either invalidate the bounds or choose
 * the render pass. Draw needs the device copy, which SetMesh and SetDirect3D provide.
 */
#include "engine3d/scenegraph/visuals.h"

#include "engine3d/device/direct3d.h"
#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/scenegraph/lights.h"
#include "platform/core/content_paths.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"

KV_IMPLEMENT_CLASS(TD3DVisual, TD3DComponent)

TD3DMeshPtr SharedEmptyMesh() { return MeshManager().GetNamedMesh("", true); }

std::string ResolveContentFile(const std::string& Folder, const std::string& Name) {
  if (Name.empty()) return {};
  if (auto found = TryResolveContentPath(Folder, Name)) return *found;
  if (auto planned = TryResolveNewContentPath(Folder, Name)) return *planned;
  return {};
}

namespace {

// The file-name part of a VRML URL: the text after its last '\' or ':'
// ('/' is kept, so "maps/wood.png" stays a path below the model's folder).
std::string UrlFileName(const std::string& Url) {
  // In "C:\maps\wood.png" the last separator is the second backslash, so "wood.png" is left.
  const size_t cut = Url.find_last_of("\\:");
  return cut == std::string::npos ? Url : Url.substr(cut + 1);
}

// Classes are compared exactly, so a node of a derived class does not count as mesh geometry.
// Neither does null, as in a Shape without geometry.
bool IsMeshGeometry(const TVRMLNode* Node) {
  if (!Node) return false;
  const TClassInfo* c = Node->ClassType();
  return c == &TVRMLBox::StaticClassInfo() || c == &TVRMLCone::StaticClassInfo() ||
         c == &TVRMLCylinder::StaticClassInfo() || c == &TVRMLIndexedFaceSet::StaticClassInfo() ||
         c == &TVRMLSphere::StaticClassInfo();
}

}  // namespace

// ---------------------------------------------------------------- life

TD3DVisual::TD3DVisual(TComponent* AOwner) : TD3DComponent(AOwner), FAppearances(new TD3DAppearanceList) {
  // The flags come first: SetMesh ends up in SetPassFlags, which keeps rfManaged only if it is
  // already set.
  SetRenderFlags(rfOpaque | rfManaged);
  SetMesh(nullptr);
}

TD3DVisual::~TD3DVisual() {
  DestroyTree();
  // The mesh can outlive this visual, so its handlers, which point here, are removed while FMesh
  // is still set.
  ReleaseMesh();
  FMesh.Reset();
  FAppearances.reset();
}

TD3DVisual* TD3DVisual::CreateFromFile(const std::string& FileName, bool Shared) {
  // Loaded before the visual exists, so a load error leaves no visual to free.
  TD3DMeshPtr mesh = MeshManager().GetMeshFromFile(FileName, Shared);
  auto* visual = new TD3DVisual(nullptr);
  visual->SetMesh(mesh.Get());
  return visual;
}

TD3DVisual* TD3DVisual::CreateFromVRMLNode(const std::string& BaseFolder, const TVRMLNode* Node, bool Shared) {
  // 1.
  const auto* shape = DynamicCast<TVRMLShape>(const_cast<TVRMLNode*>(Node));
  if (!shape) throw ED3DVisualError("TD3DVisual.CreateFromVRMLNode: Unknown node type.");
  // 2.
  std::unique_ptr<TD3DVisual> visual(new TD3DVisual(nullptr));
  visual->SetName(Node->GetComponentName());
  // 3. A shape without mesh geometry gets an empty mesh of its own: the
  // appearance added below must not land in the mesh all empty visuals
  // share.
  if (IsMeshGeometry(shape->geometry))
    visual->SetMesh(MeshManager().GetMesh(shape->geometry, Shared).Get());
  else
    visual->SetMesh(MeshManager().GetNamedMesh("", false).Get());
  // 4.
  auto appearance = std::make_unique<TD3DAppearance>();
  if (const auto* node = DynamicCast<TVRMLAppearance>(shape->appearance)) {
    D3DMATERIAL8 material = appearance->Material();
    if (const auto* m = DynamicCast<TVRMLMaterial>(node->material)) m->GetD3DMaterial(material);
    if (const auto* texture = DynamicCast<TVRMLImageTexture>(node->texture); texture && !texture->url.empty()) {
      const std::string path = ResolveContentFile(BaseFolder, UrlFileName(texture->url.front()));
      if (!path.empty()) appearance->SetTexturePath(path);
      // Untinted: the texture shows its own colours.
      material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = 1.0f;
      // Alpha is not touched, so a VRML transparency of 0.25 still gives Diffuse.a 0.75 and the
      // transparent pass.
      material.Ambient.r = material.Ambient.g = material.Ambient.b = 1.0f;
    }
    appearance->SetMaterial(material);
  }
  // Added after SetMesh has registered the change handler, so a transparent appearance moves the
  // visual to the transparent pass at once. The list takes ownership.
  visual->Mesh()->GetAppearances()->Add(appearance.release());
  return visual.release();
}

// ---------------------------------------------------------------- mesh

void TD3DVisual::SetMesh(ID3DMesh* Value) {
  TD3DMeshPtr mesh = Value ? TD3DMeshPtr(Value) : SharedEmptyMesh();
  // Compared after null is resolved, so setting null on an empty visual also ends here, with
  // handlers, device copy and bounds untouched.
  if (mesh.Get() == FMesh.Get()) return;
  // 1.
  ReleaseMesh();
  // 2.
  FMesh = mesh;
  if (Direct3D()) FDeviceMesh = FMesh->GetDeviceMesh(Direct3D());
  FMesh->AddReleaseHandler(MakeDelegate<&TD3DVisual::MeshGeometryChanged>(this));
  // 3.
  if (FUseMeshAppearances) FollowMeshTransparency();
  // 4.
  InvalidateBounds();
}

// FMesh itself stays set, for the caller to replace or reset. FDeviceMesh is cleared so that a
// later call, such as the destructor's, does not release it twice.
void TD3DVisual::ReleaseMesh() {
  if (FMesh) {
    FMesh->RemoveReleaseHandler(MakeDelegate<&TD3DVisual::MeshGeometryChanged>(this));
    FMesh->RemoveChangeHandler(MakeDelegate<&TD3DVisual::MeshTransparencyChanged>(this));
  }
  if (FDeviceMesh) {
    FDeviceMesh->Release();
    FDeviceMesh = nullptr;
  }
}

void TD3DVisual::CopyMesh(TD3DVisual& Other) {
  if (&Other == this) return;
  if (FMesh.Get() == SharedEmptyMesh().Get()) SetMesh(MeshManager().GetNamedMesh("", false).Get());
  // The contents go into the mesh object already held, so its handlers stay registered; Assign
  // shares the other visual's mesh object instead.
  FMesh->Assign(Other.Mesh());
  FAppearances->Assign(*Other.FAppearances);
}

void TD3DVisual::MeshGeometryChanged(ID3DMesh* Sender) {
  (void)Sender;
  InvalidateBounds();
}

void TD3DVisual::MeshTransparencyChanged(TD3DMesh* Sender, bool Transparent) {
  (void)Sender;
  SetPassFlags(Transparent);
}

void TD3DVisual::OwnTransparencyChanged(TObject* Sender, bool Transparent) {
  (void)Sender;
  SetPassFlags(Transparent);
}

// The own list's event is cut before the mesh's handler is added, so one source at a time sets the
// pass. Handlers report only later changes, hence the direct SetPassFlags with the present state.
void TD3DVisual::FollowMeshTransparency() {
  FAppearances->OnTransparencyChange = {};
  FMesh->AddChangeHandler(MakeDelegate<&TD3DVisual::MeshTransparencyChanged>(this));
  SetPassFlags(FMesh->GetAppearances()->Transparent());
}

void TD3DVisual::FollowOwnTransparency() {
  FAppearances->OnTransparencyChange = MakeDelegate<&TD3DVisual::OwnTransparencyChanged>(this);
  FMesh->RemoveChangeHandler(MakeDelegate<&TD3DVisual::MeshTransparencyChanged>(this));
  SetPassFlags(FAppearances->Transparent());
}

void TD3DVisual::SetUseMeshAppearances(bool Value) {
  // Keeps a repeated true from adding the change handler twice.
  if (Value == FUseMeshAppearances) return;
  FUseMeshAppearances = Value;
  if (Value)
    FollowMeshTransparency();
  else
    FollowOwnTransparency();
}

// Rebuilds the flags from the managed bit and one pass bit and drops the rest: rfTransparent |
// rfManaged with Transparent false becomes rfOpaque | rfManaged.
void TD3DVisual::SetPassFlags(bool Transparent) {
  const uint8_t managed = RenderFlags() & rfManaged;
  SetRenderFlags(static_cast<uint8_t>(managed | (Transparent ? rfTransparent : rfOpaque)));
}

TD3DAppearanceList* TD3DVisual::DrawnAppearances() const {
  if (!FUseMeshAppearances) return FAppearances.get();
  return FDeviceMesh ? FDeviceMesh->GetAppearances() : FMesh->GetAppearances();
}

// ---------------------------------------------------------------- component overrides

void TD3DVisual::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TD3DVisual>(Source);
  if (!source) {
    TD3DComponent::Assign(Source);
    return;
  }
  if (source == this) return;
  SetMesh(source->Mesh());
  FAppearances->Assign(*source->FAppearances);
}

void TD3DVisual::InsertDXComponent(TDXComponent* Child) {
  // The exact class is required, and null is refused too. The test stands before the insertion, so
  // a refused child is not added.
  if (!Child || Child->ClassType() != &TEmissiveDisc::StaticClassInfo())
    throw ED3DVisualError("TD3DVisual.InsertDXComponent: Cannot contain any children except TEmissiveDisc.");
  TD3DComponent::InsertDXComponent(Child);
}

void TD3DVisual::SetDirect3D(TDirect3D* Value) {
  if (Value == Direct3D()) return;
  // The copy was made for the old device, so it is released before the base class switches.
  if (FDeviceMesh) {
    FDeviceMesh->Release();
    FDeviceMesh = nullptr;
  }
  TD3DComponent::SetDirect3D(Value);
  if (Value) FDeviceMesh = FMesh->GetDeviceMesh(Value);
  // Set even while the mesh's list is drawn, since SetUseMeshAppearances does not hand the texture
  // manager over later.
  FAppearances->SetTextureManager(Value ? &Value->TextureManager() : nullptr);
}

void TD3DVisual::GetLocalBox(TBox3DDbl& Box) { Box = FMesh->GetBox(); }

void TD3DVisual::GetBox(TBox3DDbl& Box) { Box = GetLocalBoxCached(); }

void TD3DVisual::GetTextureFiles(TStringList& Files) { FMesh->EnumTextures(Files); }

void TD3DVisual::Pick(const TCoord3DDbl& Origin, const TCoord3DDbl& Direction, float MinT, float MaxT,
                      TFastList*& List, bool NearestOnly) {
  if (!(MinT > 0)) {
    FMesh->Intersect(this, Origin, Direction, MaxT, List, NearestOnly);
    return;
  }
  // The mesh test knows no lower bound: every hit is taken and those
  // before MinT dropped, so that a near hit cannot hide a valid farther
  // one when only the nearest is kept.
  TFastList* all = nullptr;
  try {
    FMesh->Intersect(this, Origin, Direction, MaxT, all, false);
    for (int32_t i = 0; all && i < all->Count(); ++i) {
      const TPickedFace* h = all->Get<TPickedFace>(i);
      // With hits at 2 and 5 and MinT 4.5, a nearest-only mesh test would return 2 and leave
      // nothing; here 5 is kept. Values are passed rather than the entry, so the temporary list
      // can be freed.
      AddPickedFace(List, NearestOnly, MinT, MaxT, h->U, h->V, h->Tag, h->Distance, h->FaceIndex);
    }
  } catch (...) {
    ListFreeAll<TPickedFace>(all);
    throw;
  }
  ListFreeAll<TPickedFace>(all);
}

int32_t TD3DVisual::GetLODIndex(float ProjectedSize) { return FMesh->SelectLOD(ProjectedSize); }
int32_t TD3DVisual::GetLODCount() { return FMesh->GetLODCount(); }
int32_t TD3DVisual::GetFaceCount(int32_t LOD) { return FMesh->GetFaceCount(LOD); }
int32_t TD3DVisual::GetVertexCount(int32_t LOD) { return FMesh->GetVertexCount(LOD); }

void TD3DVisual::TransformGeometry(const TD3DMatrixDbl& M) {
  // Changes the mesh in place, for every visual that shows it; UnshareVisualMesh gives a private
  // copy beforehand.
  FMesh->TransformNormals(M, true);
  InvalidateBounds();
}

// ---------------------------------------------------------------- drawing

void TD3DVisual::RenderOpaque() { Draw(false); }

void TD3DVisual::RenderTransparent() { Draw(true); }

// Both passes run through here. The base class versions are called by qualified name, since the
// virtual ones would come back to Draw without end.
void TD3DVisual::Draw(bool Transparent) {
  // 1.
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FDeviceMesh) return;
  TD3DIndexBufferStatic* indices = nullptr;
  TD3DVertexBufferStatic* vertices = nullptr;
  // The early returns stand before the first state change, so they have nothing to restore.
  if (!FDeviceMesh->GetBuffers(indices, vertices)) return;
  // 2.
  if (Transparent)
    TD3DComponent::RenderTransparent();
  else
    TD3DComponent::RenderOpaque();
  d3d->ApplyInternalBlock(Transparent ? TD3DInternalBlock::MeshTransparentBlock : TD3DInternalBlock::MeshOpaqueBlock);
  // 3.
  const D3DFILLMODE deviceFill = d3d->FillMode();
  if (FFillMode != vfmDevice) d3d->SetFillMode(FFillMode);
  // 4.
  d3d->SetStreamSource(vertices);
  d3d->SetIndices(indices, 0);
  // 5.
  const int32_t lodCount = FDeviceMesh->LODCount();
  if (lodCount > 0) {
    // LOD() is clamped to the levels of the device copy: with 2 levels, 5 becomes 1 and a negative
    // value 0. The count test above keeps the result from being -1.
    const int32_t lod = LOD() < 0 ? 0 : LOD() >= lodCount ? lodCount - 1 : LOD();
    const TD3DMeshLODEntry& entry = FDeviceMesh->LODTable[lod];
    TD3DAppearanceList* appearances = DrawnAppearances();
    const int32_t appearanceCount = appearances->GetCount();
    // 6. A face that names an appearance the list does not have is not
    // drawn (the list may be the visual's own, shorter one).
    for (int32_t g = entry.GroupCount() - 1; g >= 0; --g) {
      const TD3DMeshGroup& group = entry.Groups[g];
      if (group.FaceCount == 0 || group.AppearanceIndex >= static_cast<uint32_t>(appearanceCount)) continue;
      const TD3DAppearance* a = appearances->GetItem(static_cast<int32_t>(group.AppearanceIndex));
      if (Transparent)
        d3d->DrawMeshSubsetTransparent(a->Material(), a->Texture(), entry.BaseVertex, entry.VertexCount,
                                       group.StartIndex, group.FaceCount);
      else
        d3d->DrawMeshSubset(a->Material(), a->Texture(), entry.BaseVertex, entry.VertexCount, group.StartIndex,
                            group.FaceCount);
    }
  }
  // 7.
  if (FFillMode != vfmDevice) d3d->SetFillMode(deviceFill);
}
