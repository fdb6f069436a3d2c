#include "boat/vee_hull_meshes.h"

#include <algorithm>
#include <cmath>

std::vector<TCoord2D> VeeHullSection(const TVeeHull& H, double T) {
  T = std::clamp(T, 0.0, 1.0);
  // Full beam at 60 % of the length, a quarter ellipse to the stem and a
  // parabola down to the transom's share of the beam.
  const double u = T < 0.6 ? 0 : (T - 0.6) / 0.4;
  const double a = T < 0.6 ? (0.6 - T) / 0.6 : 0;
  const double aft = 1 - (1 - std::clamp(static_cast<double>(H.TransomBeam), 0.05, 1.0)) * a * a;
  const double w = std::max(H.Beam / 2 * aft * std::sqrt(std::max(0.0, 1 - u * u)), 0.01 * H.Beam);
  // The keel rises over the fore 30 %, at most to 60 % of the depth.
  const double r = T < 0.7 ? 0 : (T - 0.7) / 0.3;
  const double zk = std::min(0.5 * r * r, 0.6 * H.Depth);
  const double zc = std::min(zk + H.ChineHeight, 0.9 * H.Depth);
  const double cw = H.ChineWidth * w;
  const TCoord2D corners[5] = {{static_cast<float>(-w), H.Depth},
                               {static_cast<float>(-cw), static_cast<float>(zc)},
                               {0, static_cast<float>(zk)},
                               {static_cast<float>(cw), static_cast<float>(zc)},
                               {static_cast<float>(w), H.Depth}};
  const int32_t s = std::max(H.Subdivisions, 1);
  std::vector<TCoord2D> out;
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < s; ++k) {
      const float f = static_cast<float>(k) / static_cast<float>(s);
      out.push_back({corners[c].x + f * (corners[c + 1].x - corners[c].x),
                     corners[c].y + f * (corners[c + 1].y - corners[c].y)});
    }
  out.push_back(corners[4]);
  return out;
}

void MakeVeeHullMesh(const TVeeHull& H, std::vector<TCoord3D>& Vertices, std::vector<uint16_t>& Indices) {
  Vertices.clear();
  Indices.clear();
  const int32_t stations = std::max(H.Stations, 2);
  size_t n = 0;
  for (int32_t i = 0; i < stations; ++i) {
    const double t = static_cast<double>(i) / (stations - 1);
    const float x = static_cast<float>(-H.Length / 2 + t * H.Length);
    const std::vector<TCoord2D> ring = VeeHullSection(H, t);
    n = ring.size();
    for (const TCoord2D& p : ring) Vertices.push_back({x, p.x, p.y});
  }
  auto at = [n](int32_t Station, size_t J) { return static_cast<uint16_t>(static_cast<size_t>(Station) * n + J % n); };
  auto tri = [&](uint16_t A, uint16_t B, uint16_t C) { Indices.insert(Indices.end(), {A, B, C}); };
  for (int32_t i = 0; i + 1 < stations; ++i)
    for (size_t j = 0; j < n; ++j) {
      tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  // Transom and stem: fans about the section's centre.
  for (int32_t i : {0, stations - 1}) {
    TCoord3D c{0, 0, 0};
    for (size_t j = 0; j < n; ++j) {
      const TCoord3D& v = Vertices[at(i, j)];
      c = {c.x + v.x / n, c.y + v.y / n, c.z + v.z / n};
    }
    const auto centre = static_cast<uint16_t>(Vertices.size());
    Vertices.push_back(c);
    for (size_t j = 0; j < n; ++j)
      if (i == 0)
        tri(centre, at(i, j), at(i, j + 1));
      else
        tri(centre, at(i, j + 1), at(i, j));
  }
  // The sides and caps above share one winding; turn it outwards, where
  // the signed volume is positive.
  double volume = 0;
  for (size_t k = 0; k + 2 < Indices.size(); k += 3) {
    const TCoord3D &a = Vertices[Indices[k]], &b = Vertices[Indices[k + 1]], &c = Vertices[Indices[k + 2]];
    volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
  }
  if (volume < 0)
    for (size_t k = 0; k + 2 < Indices.size(); k += 3) std::swap(Indices[k + 1], Indices[k + 2]);
}
