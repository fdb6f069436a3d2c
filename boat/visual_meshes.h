// The triangles of a loaded visual's first level of detail, as the water
// pressure engines take them: positions and 16-bit index triples.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math_types.h"

class TD3DVisual;

// Appends the visual's positions and faces (indices offset by the vertices
// already there); nothing for a visual without a mesh. Raises
// ED3DFrameError when the vertices would no longer fit 16-bit indices.
void AppendVisualMesh(const TD3DVisual* Visual, std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices);
