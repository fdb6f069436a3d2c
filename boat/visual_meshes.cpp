#include "boat/visual_meshes.h"

#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/visuals.h"

void AppendVisualMesh(const TD3DVisual* Visual, std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices) {
  if (!Visual || !Visual->Mesh()) return;
  TD3DMeshLOD* lod = Visual->Mesh()->GetLOD(0);
  if (!lod) return;
  const size_t base = Vertices.size();
  if (base + static_cast<size_t>(lod->VertexCount()) > 65535)
    throw ED3DFrameError("AppendVisualMesh: The hydro mesh has more than 65535 vertices.");
  for (const TD3DMeshVertex& v : lod->GetVertices()) Vertices.push_back(v.Position);
  for (int32_t f = 0; f < lod->FaceCount(); ++f) {
    const TD3DMeshFace& face = lod->Faces[static_cast<size_t>(f)];
    for (uint32_t k : face.V) Indices.push_back(static_cast<uint16_t>(base + k));
  }
}
