// A closed vee-bottomed motor-boat hull mesh for hydro hulls: the default
// motor boat of the content, the tests and the benchmark.
//
// The hull runs from the transom at x = −Length/2 to the stem at
// x = +Length/2, keel on z = 0 amidships and aft. Each station is a
// five-point section (port gunwale, port chine, keel, starboard chine,
// starboard gunwale) closed by the deck; the fore body narrows to the stem
// on a quarter ellipse and the keel rises towards it. Units: m.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/math_types.h"

struct TVeeHull {
  float Length = 5.4f, Beam = 2.0f, Depth = 0.9f;
  // Chine height above the keel, m, and the chine's share of the half beam.
  float ChineHeight = 0.15f, ChineWidth = 0.8f;
  // The transom's share of the beam: below 1 the after body narrows from
  // full beam at 60 % of the length to it at the transom, as a sailing
  // keelboat's does (1: a motor boat's full beam aft).
  float TransomBeam = 1.0f;
  // Stations along x (at least 2) and points between neighbouring section
  // corners (1 gives the plain five-point section).
  int32_t Stations = 40;
  int32_t Subdivisions = 1;
};

// The section at fraction T of the length (0 transom, 1 stem) in (y, z),
// from the port gunwale round the bottom to the starboard gunwale.
std::vector<TCoord2D> VeeHullSection(const TVeeHull& Hull, double T);

// Triangles wound so that (P1 − P0) × (P2 − P0) points outwards.
void MakeVeeHullMesh(const TVeeHull& Hull, std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices);
