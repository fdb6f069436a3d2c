// Writes the hydro mesh of a box hull as a mesh file: the hull of the
// default content's barge.
//
//   boat_make_box_hull <out.mesh> <length> <beam> <depth> [subdivisions]
//
// The box runs from −length/2 to length/2 along x, −beam/2 to beam/2
// along y and from the keel at z = 0 up to depth.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "boat/box_meshes.h"
#include "boat/tools/hull_mesh_file.h"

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
  return WriteHullMeshFile(argv[1], "BoxHull", positions, indices);
}
