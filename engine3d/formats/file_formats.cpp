/*
 * Connects the VRML, mesh and object file readers to the frame tree's loader table, keyed by file
 * extension, and supplies the fallback that turns any frame file into a single mesh. That fallback
 * loads a whole frame tree, flattens it and copies out the first visual's mesh.
 */
#include "engine3d/formats/file_formats.h"

#include <memory>

#include "engine3d/formats/object_files.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/scenegraph_classes.h"
#include "engine3d/scenegraph/visual_merge.h"
#include "engine3d/scenegraph/visuals.h"

void LoadVRMLFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared) {
  Frame.LoadVRMLFile(FileName, Shared);
}

void LoadMeshFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared) {
  std::unique_ptr<TD3DVisual> visual(TD3DVisual::CreateFromFile(FileName, Shared));
  visual->SetParent(&Frame);
  // Until SetParent has returned, the unique_ptr frees the visual if anything throws; after that
  // the frame holds it.
  visual.release();
}

void LoadMeshFromFrameFile(const std::string& FileName, TD3DMesh& Mesh) {
  // Unshared: the geometry is changed in place below.
  std::unique_ptr<TD3DFrame> frame(TD3DFrame::CreateFromFile(nullptr, FileName, false));
  frame->Flatten();
  TD3DVisual* visual = nullptr;
  // Stops at the first TD3DVisual; visuals of other classes are passed over. If none is found, the
  // function returns before Mesh is touched.
  for (int32_t i = 0; i < frame->GetVisualCount() && !visual; ++i) visual = DynamicCast<TD3DVisual>(frame->GetVisual(i));
  if (!visual) return;
  UnshareVisualMesh(*visual);
  TD3DMatrixDbl local;
  frame->GetLocalMatrix(local);
  visual->Mesh()->TransformNormals(local, true);
  // Saved before Assign and put back afterwards, so Mesh keeps its own file name whatever Assign
  // does with it.
  const std::string fileName = Mesh.GetFileName();
  Mesh.Assign(visual->Mesh());
  // When the visual shows its own appearances instead of its mesh's, those are the ones to carry
  // over.
  if (!visual->UseMeshAppearances()) Mesh.GetAppearances()->Assign(visual->Appearances());
  Mesh.SetFileName(fileName);
}

void RegisterVRMLFileFormat() {
  RegisterFrameFileLoader(".wrl", &LoadVRMLFileInto);
  RegisterFrameFileLoader(".wrz", &LoadVRMLFileInto);
}

void RegisterMeshFrameFileFormat() { RegisterFrameFileLoader(".mesh", &LoadMeshFileInto); }

void RegisterMeshFromFrameFiles() { RegisterMeshFrameFileLoader(&LoadMeshFromFrameFile); }

void RegisterEngineFileFormats() {
  // Object files name the classes they hold; the scene graph's classes
  // must be known before the first one is read.
  RegisterSceneGraphClasses();
  RegisterObjectFileFormats();
  RegisterVRMLFileFormat();
  RegisterMeshFrameFileFormat();
  RegisterMeshFromFrameFiles();
}
