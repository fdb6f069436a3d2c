/*
 * Tells whether a mesh has other users from its reference count and the manager's shared list, and
 * swaps in a copy before geometry is appended to it. Merging relies on unsharing, which relies on
 * that test.
 */
#include "engine3d/scenegraph/visual_merge.h"

#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/visuals.h"

namespace {
TD3DMesh* MeshObject(const TD3DVisual& Visual) { return dynamic_cast<TD3DMesh*>(Visual.Mesh()); }
}  // namespace

bool IsVisualMeshShared(const TD3DVisual& Visual) {
  TD3DMesh* mesh = MeshObject(Visual);
  if (!mesh) return false;
  if (mesh->RefCount() > 1) return true;
  TD3DMeshManager& manager = MeshManager();
  if (mesh->Manager() != &manager) return false;
  // A reference count of 1 does not settle it: the manager's list may still hand this mesh out.
  for (int32_t i = manager.SharedCount() - 1; i >= 0; --i)
    if (manager.SharedMesh(i) == mesh) return true;
  return false;
}

void UnshareVisualMesh(TD3DVisual& Visual) {
  if (!IsVisualMeshShared(Visual)) return;
  TD3DMeshPtr copy = MeshManager().GetNamedMesh("", false);
  // The old mesh is read here, before SetMesh drops it.
  copy->Assign(Visual.Mesh());
  copy->SetFileName(Visual.Mesh()->GetFileName());
  Visual.SetMesh(copy.Get());
}

void MergeVisualInto(TD3DVisual& Target, TD3DVisual& Source) {
  if (&Target == &Source) return;
  UnshareVisualMesh(Target);
  if (!Target.UseMeshAppearances()) {
    Target.Mesh()->GetAppearances()->Assign(Target.Appearances());
    Target.SetUseMeshAppearances(true);
  }
  if (Source.UseMeshAppearances()) {
    Target.Mesh()->AssignGeometry(Source.Mesh());
    return;
  }
  // The geometry with the appearances Source really draws with.
  TD3DMeshPtr drawn(new TD3DMesh);
  // Works on a temporary, so Source's mesh keeps its own appearances.
  drawn->Assign(Source.Mesh());
  drawn->GetAppearances()->Assign(Source.Appearances());
  Target.Mesh()->AssignGeometry(drawn.Get());
}
