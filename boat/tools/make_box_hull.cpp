// Writes the hydro mesh of a box hull as a mesh file: the hull of the
// default content's barge.
//
//   boat_make_box_hull <out.mesh> <length> <beam> <depth> [subdivisions]
//
// The box runs from −length/2 to length/2 along x, −beam/2 to beam/2
// along y and from the keel at z = 0 up to depth.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "boat/box_meshes.h"
#include "engine3d/meshes/d3d_meshes.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s out.mesh length beam depth [subdivisions]\n", argv[0]);
    return 2;
  }
  const float l = std::strtof(argv[2], nullptr), b = std::strtof(argv[3], nullptr), d = std::strtof(argv[4], nullptr);
  const int n = argc > 5 ? std::atoi(argv[5]) : 1;
  if (!(l > 0 && b > 0 && d > 0)) {
    std::fprintf(stderr, "length, beam and depth must be positive\n");
    return 2;
  }
  std::vector<TCoord3D> positions;
  std::vector<uint16_t> indices;
  MakeBoxMesh(-l / 2, -b / 2, 0, l / 2, b / 2, d, n, positions, indices);
  std::vector<TD3DMeshVertex> vertices;
  for (const TCoord3D& p : positions) vertices.push_back({p, {0, 0, 1}, 0, 0});
  std::vector<TD3DMeshFace> faces;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) faces.push_back({{indices[i], indices[i + 1], indices[i + 2]}, 0});
  try {
    TD3DMeshPtr mesh(new TD3DMesh);
    mesh->SetName("BoxHull");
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
