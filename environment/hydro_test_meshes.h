// Closed convex meshes for the water pressure tests and benchmarks, wound
// so that (P1 − P0) × (P2 − P0) points outwards.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "foundation/math_types.h"

// Builds closed triangle meshes as a vertex list and 16-bit indices, three per triangle. The box
// and sphere makers lay down vertices, then triangles without regard to winding, and finish with
// OrientOutwards, which flips the triangles that face inwards. That test compares a triangle's
// normal with the way from Centre to its centroid, so it holds for convex shapes with Centre
// inside them.
struct TTestMesh {
  std::vector<TCoord3D> Vertices;
  std::vector<uint16_t> Indices;

  int32_t VertexCount() const { return static_cast<int32_t>(Vertices.size()); }
  int32_t IndexCount() const { return static_cast<int32_t>(Indices.size()); }

  // Turns every triangle whose normal points towards Centre.
  void OrientOutwards(const TCoord3D& Centre) {
    for (size_t t = 0; t + 2 < Indices.size(); t += 3) {
      const TCoord3D& a = Vertices[Indices[t]];
      const TCoord3D& b = Vertices[Indices[t + 1]];
      const TCoord3D& c = Vertices[Indices[t + 2]];
      const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double mx = (a.x + b.x + c.x) / 3 - Centre.x, my = (a.y + b.y + c.y) / 3 - Centre.y,
                   mz = (a.z + b.z + c.z) / 3 - Centre.z;
      // Swapping two corners reverses the normal and keeps the triangle. The box's (0, 1, 3) at
      // the bottom has a normal towards +z while its centroid lies below Centre, so it becomes (0,
      // 3, 1).
      if (nx * mx + ny * my + nz * mz < 0) std::swap(Indices[t + 1], Indices[t + 2]);
    }
  }
};

// A box with the given half extents around Centre.
inline TTestMesh MakeBoxMesh(const TCoord3D& Centre, float Hx, float Hy, float Hz) {
  TTestMesh m;
  // The bits of i choose the signs of x, y and z: corner 5 (binary 101) is at +Hx, −Hy, +Hz.
  for (int i = 0; i < 8; ++i)
    m.Vertices.push_back({Centre.x + ((i & 1) ? Hx : -Hx), Centre.y + ((i & 2) ? Hy : -Hy),
                          Centre.z + ((i & 4) ? Hz : -Hz)});
  // Four corners of each face in order around it.
  const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& f : faces) m.Indices.insert(m.Indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  m.OrientOutwards(Centre);
  return m;
}

// A latitude-longitude sphere: Segments around, Rings from pole to pole;
// 2 × Segments × (Rings − 1) triangles.
inline TTestMesh MakeSphereMesh(const TCoord3D& Centre, float Radius, int Segments, int Rings) {
  TTestMesh m;
  const double pi = std::numbers::pi;
  m.Vertices.push_back({Centre.x, Centre.y, Centre.z + Radius});
  for (int r = 1; r < Rings; ++r) {
    const double theta = pi * r / Rings;
    for (int s = 0; s < Segments; ++s) {
      const double phi = 2 * pi * s / Segments;
      m.Vertices.push_back({static_cast<float>(Centre.x + Radius * std::sin(theta) * std::cos(phi)),
                            static_cast<float>(Centre.y + Radius * std::sin(theta) * std::sin(phi)),
                            static_cast<float>(Centre.z + Radius * std::cos(theta))});
    }
  }
  const uint16_t south = static_cast<uint16_t>(m.Vertices.size());
  m.Vertices.push_back({Centre.x, Centre.y, Centre.z - Radius});
  // Rings start after the north pole at index 0. With 8 segments ring(2, 0) is 9, and s = 8 wraps
  // to the ring's first vertex, which closes the seam without duplicates.
  auto ring = [&](int r, int s) { return static_cast<uint16_t>(1 + (r - 1) * Segments + (s % Segments)); };
  for (int s = 0; s < Segments; ++s) m.Indices.insert(m.Indices.end(), {0, ring(1, s), ring(1, s + 1)});
  for (int r = 1; r + 1 < Rings; ++r)
    for (int s = 0; s < Segments; ++s)
      m.Indices.insert(m.Indices.end(),
                       {ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)});
  for (int s = 0; s < Segments; ++s) m.Indices.insert(m.Indices.end(), {south, ring(Rings - 1, s + 1), ring(Rings - 1, s)});
  m.OrientOutwards(Centre);
  return m;
}
