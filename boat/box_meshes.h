// Closed box meshes for hydro hulls: the barge of the default content, the
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math_types.h"

// A closed box from (X0, Y0, Z0) to (X1, Y1, Z1), each face split into
// N × N quads of two triangles wound so that (P1 − P0) × (P2 − P0) points
// outwards: 12·N² triangles, 6·(N + 1)² vertices.
void MakeBoxMesh(float X0, float Y0, float Z0, float X1, float Y1, float Z1, int32_t N,
                 std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices);
