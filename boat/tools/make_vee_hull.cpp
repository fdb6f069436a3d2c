// Writes the hydro mesh of a vee-bottomed motor-boat hull as a mesh file:
// the hull of the default content's skiff.
//
//   boat_make_vee_hull <out.mesh> <length> <beam> <depth> [stations] [subdivisions]
//
// The hull runs from the transom at x = −length/2 to the stem at
// x = length/2, keel on z = 0 (vee_hull_meshes.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "boat/vee_hull_meshes.h"
#include "boat/tools/hull_mesh_file.h"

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
  return WriteHullMeshFile(argv[1], "VeeHull", positions, indices);
}
