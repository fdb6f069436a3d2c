// Writes a fin or a round spar as a mesh file: the keel, rudder blade,
// vane and flag staff of the default sailing boat.
//
//   boat_make_fin <out.mesh> <chord> <thickness> <depth> [section] [points] [tip chord share] [lay]
//
// The fin runs from the trailing edge at x = −chord/2 to the leading edge
// at x = chord/2, across y within ±thickness/2, and from its root at
// z = depth down to its tip at z = 0 (so it hangs from its root as the
// box meshes do). Section "naca" (the default) is the symmetrical NACA
// four-digit section of that thickness ratio (Abbott & von Doenhoff,
// Theory of Wing Sections, with the closed trailing edge); "round" an
// ellipse, for a spar or staff. Points: points on each side of the
// section (4..200, 24 by default). The tip's chord is the given share of
// the root's (1 by default), the fin tapering straight between them about
// its quarter chord. Lay turns the finished part for a spar: "down" (the
// default) as above; "up" stands it from its root at z = 0 to its tip at
// z = depth (a mast); "aft" lays it from its root at x = 0 to its tip at
// x = −depth with the chord upright (a boom); "across" lays it along y
// within ±depth/2 with the chord fore and aft (a spreader bar); "hung"
// hangs it from its root at z = 0 down to its tip at z = −depth, so that
// a blade that kicks up turns about its root (a lifting rudder blade).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "boat/tools/hull_mesh_file.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s out.mesh chord thickness depth [naca|round] [points] [tip chord share] "
                 "[down|up|aft|across|hung]\n",
                 argv[0]);
    return 2;
  }
  const float c = std::strtof(argv[2], nullptr), t = std::strtof(argv[3], nullptr), d = std::strtof(argv[4], nullptr);
  const bool round = argc > 5 && std::strcmp(argv[5], "round") == 0;
  const int n = argc > 6 ? std::atoi(argv[6]) : 24;
  const float tip = argc > 7 ? std::strtof(argv[7], nullptr) : 1.0f;
  const char* lay = argc > 8 ? argv[8] : "down";
  const bool layKnown = std::strcmp(lay, "down") == 0 || std::strcmp(lay, "up") == 0 ||
                        std::strcmp(lay, "aft") == 0 || std::strcmp(lay, "across") == 0 ||
                        std::strcmp(lay, "hung") == 0;
  if (!(c > 0 && t > 0 && d > 0) || n < 4 || n > 200 || !(tip > 0 && tip <= 1) || !layKnown ||
      (argc > 5 && !round && std::strcmp(argv[5], "naca") != 0)) {
    std::fprintf(stderr, "chord, thickness and depth must be positive; section naca or round; points 4..200; "
                         "the tip chord share in (0, 1]; lay down, up, aft, across or hung\n");
    return 2;
  }
  // The half thickness at chord fraction u (0 leading edge, 1 trailing).
  const double ratio = t / c;
  auto half = [&](double u) {
    if (round) return 0.5 * ratio * std::sqrt(std::max(0.0, 1 - (2 * u - 1) * (2 * u - 1)));
    return 5 * ratio * (0.2969 * std::sqrt(u) - 0.1260 * u - 0.3516 * u * u + 0.2843 * u * u * u - 0.1036 * u * u * u * u);
  };
  // One ring: from the leading edge down the port side to the trailing
  // edge and back up the starboard side; cosine spacing crowds the points
  // at both edges.
  std::vector<TCoord2D> ring;
  for (int i = 0; i <= n; ++i) {
    const double u = 0.5 * (1 - std::cos(std::numbers::pi * i / n));
    ring.push_back({static_cast<float>(0.5 - u), static_cast<float>(half(u))});
  }
  for (int i = n - 1; i >= 1; --i) {
    const TCoord2D& p = ring[static_cast<size_t>(i)];
    ring.push_back({p.x, -p.y});
  }
  const size_t m = ring.size();
  std::vector<TCoord3D> positions;
  std::vector<uint16_t> indices;
  // Root at z = depth, tip at z = 0; the quarter chord stays straight.
  for (int level = 0; level < 2; ++level) {
    const float chord = level == 0 ? c : c * tip;
    const float shift = 0.25f * (c - chord);
    const float z = level == 0 ? d : 0;
    for (const TCoord2D& p : ring) positions.push_back({p.x * chord + shift, p.y * chord, z});
  }
  auto tri = [&](size_t A, size_t B, size_t C) {
    indices.insert(indices.end(), {static_cast<uint16_t>(A), static_cast<uint16_t>(B), static_cast<uint16_t>(C)});
  };
  // The ring runs anticlockwise seen from above (+x to −x along +y): the
  // side quads wind outwards with the root first, the root cap faces up
  // and the tip cap down.
  for (size_t j = 0; j < m; ++j) {
    const size_t k = (j + 1) % m;
    tri(j, m + j, m + k);
    tri(j, m + k, k);
  }
  // The caps: fans about their centres.
  for (int level = 0; level < 2; ++level) {
    const size_t base = static_cast<size_t>(level) * m;
    TCoord3D centre{0, 0, positions[base].z};
    for (size_t j = 0; j < m; ++j) centre.x += positions[base + j].x / static_cast<float>(m);
    const size_t at = positions.size();
    positions.push_back(centre);
    for (size_t j = 0; j < m; ++j) {
      const size_t k = (j + 1) % m;
      if (level == 0)
        tri(at, base + j, base + k);
      else
        tri(at, base + k, base + j);
    }
  }
  // The lay: a mirror or a turn of the part; the winding is put right below.
  for (TCoord3D& p : positions) {
    if (std::strcmp(lay, "up") == 0)
      p = {p.x, p.y, d - p.z};
    else if (std::strcmp(lay, "aft") == 0)
      p = {p.z - d, p.y, p.x};
    else if (std::strcmp(lay, "across") == 0)
      p = {p.x, p.z - d / 2, p.y};
    else if (std::strcmp(lay, "hung") == 0)
      p = {p.x, p.y, p.z - d};
  }
  // Turn the winding outwards where the signed volume says it points in.
  double volume = 0;
  for (size_t k = 0; k + 2 < indices.size(); k += 3) {
    const TCoord3D &a = positions[indices[k]], &b = positions[indices[k + 1]], &e = positions[indices[k + 2]];
    volume += (a.x * (b.y * e.z - b.z * e.y) - a.y * (b.x * e.z - b.z * e.x) + a.z * (b.x * e.y - b.y * e.x)) / 6;
  }
  if (volume < 0)
    for (size_t k = 0; k + 2 < indices.size(); k += 3) std::swap(indices[k + 1], indices[k + 2]);
  return WriteHullMeshFile(argv[1], round ? "RoundSpar" : "Fin", positions, indices);
}
