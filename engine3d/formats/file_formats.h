// The 3D file readers of the engine, plugged into the frame tree's file
// loading (TD3DFrame::CreateFromFile) and into the mesh loading of files
// other than ".mesh" (TD3DMesh::CreateFromFile).
//
// Programs call RegisterEngineFileFormats() once at start-up; each
// registration may also be called on its own (tests) and repeated calls
// do nothing more.
#pragma once

#include <string>

class TD3DFrame;
class TD3DMesh;

// ".wrl" and ".wrz" (VRML 97, plain or gzip-compressed: the reader tells
// them by their bytes, not by the extension).
void RegisterVRMLFileFormat();
// ".mesh" as a frame: one visual showing the file's mesh.
void RegisterMeshFrameFileFormat();
// TD3DMesh::CreateFromFile for files other than ".mesh": the file is read
// as a frame tree, flattened, and its one visual's mesh, placed by the
// frame's own matrix, becomes the mesh.
void RegisterMeshFromFrameFiles();
// All of the above and the object files (".k3d", ".kv3d"), after the
// scene graph's classes are registered.
void RegisterEngineFileFormats();

// The loaders themselves.
void LoadVRMLFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared);
void LoadMeshFileInto(TD3DFrame& Frame, const std::string& FileName, bool Shared);
// A file without geometry leaves Mesh empty; reader errors pass unchanged.
void LoadMeshFromFrameFile(const std::string& FileName, TD3DMesh& Mesh);
