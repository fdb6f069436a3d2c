#include "boat/box_meshes.h"

#include <algorithm>

void MakeBoxMesh(float X0, float Y0, float Z0, float X1, float Y1, float Z1, int32_t N,
                 std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices) {
  Vertices.clear(), Indices.clear();
  N = std::clamp(N, 1, 100);
  const float lo[3] = {X0, Y0, Z0}, hi[3] = {X1, Y1, Z1};
  // Each axis a gives two faces (side 0 at lo, 1 at hi) spanned by u, v.
  for (int a = 0; a < 3; ++a)
    for (int side = 0; side < 2; ++side) {
      const int u = (a + 1) % 3, v = (a + 2) % 3;
      const auto base = static_cast<uint16_t>(Vertices.size());
      for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) {
          float p[3];
          p[a] = side ? hi[a] : lo[a];
          p[u] = lo[u] + (hi[u] - lo[u]) * static_cast<float>(i) / static_cast<float>(N);
          p[v] = lo[v] + (hi[v] - lo[v]) * static_cast<float>(j) / static_cast<float>(N);
          Vertices.push_back({p[0], p[1], p[2]});
        }
      for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
          const auto q0 = static_cast<uint16_t>(base + j * (N + 1) + i), q1 = static_cast<uint16_t>(q0 + 1),
                     q2 = static_cast<uint16_t>(q0 + N + 1), q3 = static_cast<uint16_t>(q2 + 1);
          // u × v points along +a.
          if (side)
            Indices.insert(Indices.end(), {q0, q1, q3, q0, q3, q2});
          else
            Indices.insert(Indices.end(), {q0, q3, q1, q0, q2, q3});
        }
    }
}
