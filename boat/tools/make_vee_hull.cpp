// Writes the hydro mesh of a vee-bottomed motor-boat hull as a mesh file:
// the hull of the default content's skiff.
//
//   boat_make_vee_hull <out.mesh> <length> <beam> <depth> [stations] [subdivisions]
//                      [chine height] [chine width] [transom beam]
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
    std::fprintf(stderr,
                 "usage: %s out.mesh length beam depth [stations] [subdivisions] [chine height] [chine width] "
                 "[transom beam]\n",
                 argv[0]);
    return 2;
  }
  TVeeHull hull;
  hull.Length = std::strtof(argv[2], nullptr);
  hull.Beam = std::strtof(argv[3], nullptr);
  hull.Depth = std::strtof(argv[4], nullptr);
  if (argc > 5) hull.Stations = std::atoi(argv[5]);
  if (argc > 6) hull.Subdivisions = std::atoi(argv[6]);
  if (argc > 7) hull.ChineHeight = std::strtof(argv[7], nullptr);
  if (argc > 8) hull.ChineWidth = std::strtof(argv[8], nullptr);
  if (argc > 9) hull.TransomBeam = std::strtof(argv[9], nullptr);
  if (!(hull.Length > 0 && hull.Beam > 0 && hull.Depth > 0) || hull.Stations < 2 || hull.Stations > 2000 ||
      hull.Subdivisions < 1 || hull.Subdivisions > 8 || !(hull.ChineHeight >= 0 && hull.ChineHeight < hull.Depth) ||
      !(hull.ChineWidth > 0 && hull.ChineWidth <= 1) || !(hull.TransomBeam > 0 && hull.TransomBeam <= 1)) {
    std::fprintf(stderr,
                 "length, beam and depth must be positive; stations 2..2000, subdivisions 1..8; the chine under "
                 "the depth, the chine width and the transom beam shares in (0, 1]\n");
    return 2;
  }
  std::vector<TCoord3D> positions;
  std::vector<uint16_t> indices;
  MakeVeeHullMesh(hull, positions, indices);
  return WriteHullMeshFile(argv[1], "VeeHull", positions, indices);
}
