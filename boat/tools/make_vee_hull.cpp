// Writes the hydro mesh of a vee-bottomed motor-boat hull as a mesh file:
// the hull of the default content's skiff.
//
//   boat_make_vee_hull <out.mesh> <length> <beam> <depth> [stations] [subdivisions]
//
// The hull runs from the transom at x = −length/2 to the stem at
// x = length/2, keel on z = 0 (vee_hull_meshes.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "boat/vee_hull_meshes.h"
#include "engine3d/meshes/d3d_meshes.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s out.mesh length beam depth [stations] [subdivisions]\n", argv[0]);
    return 2;
  }
  TVeeHull hull;
  hull.Length = std::strtof(argv[2], nullptr);
  hull.Beam = std::strtof(argv[3], nullptr);
  hull.Depth = std::strtof(argv[4], nullptr);
  if (argc > 5) hull.Stations = std::atoi(argv[5]);
  if (argc > 6) hull.Subdivisions = std::atoi(argv[6]);
  if (!(hull.Length > 0 && hull.Beam > 0 && hull.Depth > 0) || hull.Stations < 2 || hull.Stations > 2000 ||
      hull.Subdivisions < 1 || hull.Subdivisions > 8) {
    std::fprintf(stderr, "length, beam and depth must be positive; stations 2..2000, subdivisions 1..8\n");
    return 2;
  }
  std::vector<TCoord3D> positions;
  std::vector<uint16_t> indices;
  MakeVeeHullMesh(hull, positions, indices);
  std::vector<TD3DMeshVertex> vertices;
  for (const TCoord3D& p : positions) vertices.push_back({p, {0, 0, 1}, 0, 0});
  std::vector<TD3DMeshFace> faces;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) faces.push_back({{indices[i], indices[i + 1], indices[i + 2]}, 0});
  try {
    TD3DMeshPtr mesh(new TD3DMesh);
    mesh->SetName("VeeHull");
    mesh->GetAppearances()->Add(new TD3DAppearance);
    mesh->SetGeometry(vertices.data(), static_cast<int32_t>(vertices.size()), faces.data(),
                      static_cast<int32_t>(faces.size()), false);
    mesh->CalcNormals();
    mesh->SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
