// Mesh geometry from the VRML 97 geometry nodes.
//
// VRML is y up, the frame tree z up: every position and normal taken from
// a node has y and z exchanged. The exchange mirrors space, so VRML's
// counter-clockwise faces become clockwise; the builders here give every
// face its front side (towards
// (p1 - p0) x (p2 - p0)) on the outside of the shape. All faces use
// appearance 0; the visual attaches the appearance.
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/meshes/mesh_builder.h"

namespace {

// The segment counts fix the size of each shape: a full cone has 33 disc vertices plus 64 side
// vertices, 97 in all, with 64 faces. A full cylinder has 25 + 25 + 48 = 98 vertices and 96 faces.
constexpr int32_t kConeSegments = 32;
constexpr int32_t kCylinderSegments = 24;
constexpr int32_t kSphereSteps = 16;

TD3DMeshVertex MakeVertex(float x, float y, float z, const TCoord3D& n) { return {{x, y, z}, n, 0, 0}; }

TD3DMeshFace MakeFace(uint32_t a, uint32_t b, uint32_t c) { return {{a, b, c}, 0}; }

TCoord3D SwapYZ(const TCoord3D& p) { return {p.x, p.z, p.y}; }

// Compares class info addresses, so a node of a derived class does not match. The builders'
// static_casts rely on this exact match.
template <class T>
bool Exactly(const TVRMLNode* Node) {
  return Node->ClassType() == &T::StaticClassInfo();
}

// Hashes the first 32 bytes of the vertex as four 64-bit words. Equal bytes give equal hashes,
// which keeps this consistent with the memcmp in TVertexEqual. Both work on raw bits, so 0 and -0
// count as different values.
struct TVertexHash {
  size_t operator()(const TD3DMeshVertex& v) const noexcept {
    uint64_t w[4];
    std::memcpy(w, &v, sizeof w);
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint64_t x : w) h = (h ^ x) * 0x100000001B3ull + (h >> 31);
    return static_cast<size_t>(h);
  }
};
struct TVertexEqual {
  bool operator()(const TD3DMeshVertex& a, const TD3DMeshVertex& b) const noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

// Compares each axis on its own against a fixed 1e-6, which does not scale with the size of the
// shape.
bool Close(const TCoord3D& a, const TCoord3D& b) {
  return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}

}  // namespace

// Adds the node's geometry to whatever the LOD already holds; nothing is cleared here. A null node
// or one of another class adds no geometry, but the flag and the notifications below still happen.
void TD3DMeshLOD::BuildFromVRMLNode(const TVRMLNode* Node) {
  if (Node) {
    if (Exactly<TVRMLBox>(Node))
      BuildBox(*Node);
    else if (Exactly<TVRMLCone>(Node))
      BuildCone(*Node);
    else if (Exactly<TVRMLCylinder>(Node))
      BuildCylinder(*Node);
    else if (Exactly<TVRMLIndexedFaceSet>(Node))
      BuildIndexedFaceSet(*Node);
    else if (Exactly<TVRMLSphere>(Node))
      BuildSphere(*Node);
  }
  Flags |= lfSorted;
  // The notifications come last, when lists and flags are complete. NotifyChanged is sent only for
  // the mesh's first LOD, NotifyDeviceMeshes for every LOD that belongs to a mesh.
  if (FMesh && FMesh->GetLODCount() > 0 && FMesh->GetLOD(0) == this) FMesh->NotifyChanged();
  if (FMesh) FMesh->NotifyDeviceMeshes();
}

void TD3DMeshLOD::BuildBox(const TVRMLNode& Node) {
  const TCoord3D size = static_cast<const TVRMLBox&>(Node).size;
  constexpr float q = 0.5f;
  // Decision: unlike the other primitives, which get texture coordinates
  // (0, 0) with the texture flag clear, a box carries VRML 97's default box
  // mapping and the flag. VRML 97 defines that mapping for Box, and the
  // textured boxes of our content rely on it; with (0, 0) they would show
  // a single texel of their image.
  // The mapping puts the whole image on every side, upright when the side
  // is seen from outside (the top seen from above with VRML -z up, the
  // bottom from below with VRML +z up).
  // The image coordinates (s, t) of a unit-cube corner p are
  // (0.5 + p.S, 0.5 + p.T), stored as (s, 1 - t) like every other texture
  // coordinate. S and T are in the z-up frame of the corners.
  struct TSide {
    // n is the outward normal. The corners a to d go round the side so that (b - a) x (c - a)
    // points along n, which lets the triangles a b c and a c d both face outwards.
    TCoord3D n, a, b, c, d, S, T;
  };
  static constexpr TSide sides[6] = {
      {{1, 0, 0}, {q, -q, -q}, {q, q, -q}, {q, q, q}, {q, -q, q}, {0, -1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {q, q, -q}, {-q, q, -q}, {-q, q, q}, {q, q, q}, {1, 0, 0}, {0, 0, 1}},
      {{-1, 0, 0}, {-q, q, -q}, {-q, -q, -q}, {-q, -q, q}, {-q, q, q}, {0, 1, 0}, {0, 0, 1}},
      {{0, -1, 0}, {-q, -q, -q}, {q, -q, -q}, {q, -q, q}, {-q, -q, q}, {-1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {q, -q, q}, {q, q, q}, {-q, q, q}, {-q, -q, q}, {1, 0, 0}, {0, -1, 0}},
      {{0, 0, -1}, {q, q, -q}, {q, -q, -q}, {-q, -q, -q}, {-q, q, -q}, {1, 0, 0}, {0, 1, 0}},
  };
  auto dot = [](const TCoord3D& a, const TCoord3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  // Face indices count from here, because the LOD may already hold vertices.
  const uint32_t base = static_cast<uint32_t>(Vertices.size());
  // Four vertices for each of six sides: a corner of the box is not shared between sides, since
  // normal and texture coordinates differ.
  Vertices.reserve(Vertices.size() + 24);
  Faces.reserve(Faces.size() + 12);
  for (int s = 0; s < 6; ++s) {
    const TSide& side = sides[s];
    for (const TCoord3D& p : {side.a, side.b, side.c, side.d}) {
      // The corner is already z up, but size is still in VRML axes, so its y and z are exchanged
      // here. Size 2 4 6 gives x from -1 to 1, y from -3 to 3 and z from -2 to 2.
      TD3DMeshVertex v = MakeVertex(p.x * size.x, p.y * size.z, p.z * size.y, side.n);
      // Uses the unit corner, not the scaled one, so the image fills the side at any size. For
      // corner a of the first side, (0.5, -0.5, -0.5), S = (0, -1, 0) gives s = 1 and T = (0, 0,
      // 1) gives t = 0, stored as (1, 1).
      v.u = 0.5f + dot(p, side.S);
      v.v = 1 - (0.5f + dot(p, side.T));
      Vertices.push_back(v);
    }
    const uint32_t a = base + 4 * s;
    Faces.push_back(MakeFace(a, a + 1, a + 2));
    Faces.push_back(MakeFace(a, a + 2, a + 3));
  }
  Flags |= lfTexCoords;
}

// Appends a fan of N triangles round a centre vertex, followed by N rim vertices, at height Z. Up
// picks both the normal and the winding, and the two must agree. N below 1 adds nothing, which
// also keeps N out of the division and the modulo as zero.
void TD3DMeshLOD::BuildDisc(int32_t N, float Z, float Radius, bool Up) {
  if (N < 1) return;
  const uint32_t centre = static_cast<uint32_t>(Vertices.size());
  const TCoord3D normal{0, 0, Up ? 1.0f : -1.0f};
  Vertices.push_back(MakeVertex(0, 0, Z, normal));
  for (int32_t i = 0; i < N; ++i) {
    const Extended a = i * kvmath::kTwoPi / N;
    Vertices.push_back(MakeVertex(static_cast<float>(Radius * std::cos(a)), static_cast<float>(Radius * std::sin(a)), Z,
                                  normal));
  }
  for (int32_t i = 0; i < N; ++i) {
    const uint32_t rim = centre + 1 + static_cast<uint32_t>(i);
    // The modulo closes the fan: with N = 32, i = 31 leads back to the first rim vertex, centre +
    // 1.
    const uint32_t next = centre + 1 + static_cast<uint32_t>((i + 1) % N);
    Faces.push_back(Up ? MakeFace(centre, rim, next) : MakeFace(centre, next, rim));
  }
}

// The axis is z, with the base at -h/2 and the apex at h/2. The bottom disc is emitted before the
// side, and the side has its own rim vertices because its normals differ from the disc's.
void TD3DMeshLOD::BuildCone(const TVRMLNode& Node) {
  const auto& cone = static_cast<const TVRMLCone&>(Node);
  const float r = cone.bottomRadius, h = cone.height;
  const int32_t n = kConeSegments;
  Vertices.reserve(Vertices.size() + (cone.bottom ? n + 1 : 0) + (cone.side ? 2 * n : 0));
  Faces.reserve(Faces.size() + (cone.bottom ? n : 0) + (cone.side ? n : 0));
  if (cone.bottom) BuildDisc(n, -h / 2, r, false);
  if (!cone.side) return;
  // The slant normal: (h, r) normalised gives its horizontal and vertical
  // parts.
  const Extended len = std::sqrt(kvmath::Ext(h) * h + kvmath::Ext(r) * r);
  // The slope runs along (-r, h), so (h, r) is perpendicular to it. Height 4 and radius 0.5 give
  // about 0.992 outwards and 0.124 upwards. A cone with no height and no radius gets a normal
  // straight up instead of a division by zero.
  const Extended nx = len > 0 ? h / len : 0, nz = len > 0 ? r / len : 1;
  const uint32_t base = static_cast<uint32_t>(Vertices.size());
  for (int32_t i = 0; i < n; ++i) {
    const Extended a = i * kvmath::kTwoPi / n;
    // The apex is repeated for each segment, with the normal of the segment's middle angle, as one
    // shared apex could hold only a single direction.
    const Extended m = (i + 0.5L) * kvmath::kTwoPi / n;
    Vertices.push_back(MakeVertex(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), -h / 2,
                                  {static_cast<float>(nx * std::cos(a)), static_cast<float>(nx * std::sin(a)),
                                   static_cast<float>(nz)}));
    Vertices.push_back(MakeVertex(0, 0, h / 2,
                                  {static_cast<float>(nx * std::cos(m)), static_cast<float>(nx * std::sin(m)),
                                   static_cast<float>(nz)}));
  }
  for (int32_t i = 0; i < n; ++i) {
    // The side vertices lie in pairs: rim at base + 2i, its apex copy right after it.
    const uint32_t b = base + 2 * static_cast<uint32_t>(i);
    const uint32_t next = base + 2 * static_cast<uint32_t>((i + 1) % n);
    Faces.push_back(MakeFace(b, next, b + 1));
  }
}

// Emits the bottom disc, the top disc and then the side, each only if the node asks for it. The
// side repeats the rim positions, with horizontal normals.
void TD3DMeshLOD::BuildCylinder(const TVRMLNode& Node) {
  const auto& cyl = static_cast<const TVRMLCylinder&>(Node);
  const float r = cyl.radius, h = cyl.height;
  const int32_t n = kCylinderSegments;
  Vertices.reserve(Vertices.size() + (cyl.bottom ? n + 1 : 0) + (cyl.top ? n + 1 : 0) + (cyl.side ? 2 * n : 0));
  Faces.reserve(Faces.size() + (cyl.bottom ? n : 0) + (cyl.top ? n : 0) + (cyl.side ? 2 * n : 0));
  if (cyl.bottom) BuildDisc(n, -h / 2, r, false);
  if (cyl.top) BuildDisc(n, h / 2, r, true);
  if (!cyl.side) return;
  const uint32_t base = static_cast<uint32_t>(Vertices.size());
  for (int32_t i = 0; i < n; ++i) {
    const Extended a = i * kvmath::kTwoPi / n;
    // The normal is taken from the angle and not from the scaled position, so it has unit length
    // whatever the radius.
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    const float x = static_cast<float>(r * std::cos(a)), y = static_cast<float>(r * std::sin(a));
    Vertices.push_back(MakeVertex(x, y, -h / 2, {c, s, 0}));
    Vertices.push_back(MakeVertex(x, y, h / 2, {c, s, 0}));
  }
  for (int32_t i = 0; i < n; ++i) {
    // Vertices alternate lower and upper, so a step of two moves to the next segment. Each quad is
    // split along the diagonal from lowerNext to upper.
    const uint32_t lower = base + 2 * static_cast<uint32_t>(i), upper = lower + 1;
    const uint32_t lowerNext = base + 2 * static_cast<uint32_t>((i + 1) % n), upperNext = lowerNext + 1;
    Faces.push_back(MakeFace(lower, lowerNext, upper));
    Faces.push_back(MakeFace(lowerNext, upperNext, upper));
  }
}

void TD3DMeshLOD::BuildSphere(const TVRMLNode& Node) {
  const float r = static_cast<const TVRMLSphere&>(Node).radius;
  std::vector<TMeshBuilderVertex> vertices;
  std::vector<uint16_t> indices;
  const float halfPi = static_cast<float>(kvmath::kPi / 2), pi = static_cast<float>(kvmath::kPi);
  // The two angle ranges, half pi either way and pi either way, cover the whole sphere.
  CreateSphereSegmentMesh(kSphereSteps, false, true, r, -halfPi, halfPi, -pi, pi, vertices, indices);
  const uint32_t base = static_cast<uint32_t>(Vertices.size());
  Vertices.reserve(Vertices.size() + vertices.size());
  for (const auto& v : vertices) Vertices.push_back({v.Position, v.Normal, 0, 0});
  // The indices are 16 bit and count from the sphere's own first vertex, so they are widened and
  // shifted by base.
  for (size_t i = 0; i + 2 < indices.size(); i += 3)
    Faces.push_back(MakeFace(base + indices[i], base + indices[i + 1], base + indices[i + 2]));
}

// Handles each polygon in two passes: the first checks all indices, the second welds the corners
// and adds triangles. A bad corner therefore drops its whole polygon before any vertex is added.
void TD3DMeshLOD::BuildIndexedFaceSet(const TVRMLNode& Node) {
  const auto& ifs = static_cast<const TVRMLIndexedFaceSet&>(Node);
  const auto* coord = DynamicCast<TVRMLCoordinate>(ifs.coord);
  if (!coord) return;
  const auto* normalNode = DynamicCast<TVRMLNormal>(ifs.normal);
  const auto* texNode = DynamicCast<TVRMLTextureCoordinate>(ifs.texCoord);
  const TDynCoord3DArray& points = coord->point;
  const TDynCoord3DArray* normals = normalNode ? &normalNode->vector : nullptr;
  const TDynCoord2DArray* texCoords = texNode ? &texNode->point : nullptr;
  const TDynLongintArray& coordIndex = ifs.coordIndex;

  // Welding by hash finds the same vertex as a backward search over the
  // LOD would: the welded vertices are all different.
  std::unordered_map<TD3DMeshVertex, uint32_t, TVertexHash, TVertexEqual> known;
  known.reserve(coordIndex.size() + Vertices.size());
  // Vertices already in the LOD take part in the welding. If some are equal, the assignment leaves
  // the last index, as a backward search would find.
  for (size_t i = 0; i < Vertices.size(); ++i) known[Vertices[i]] = static_cast<uint32_t>(i);
  if (Vertices.capacity() < 16) Vertices.reserve(16);
  auto weld = [&](const TD3DMeshVertex& v) {
    // The size before the push is the index the new vertex gets, so inserting and pushing have to
    // stay together.
    auto [it, inserted] = known.try_emplace(v, static_cast<uint32_t>(Vertices.size()));
    if (inserted) Vertices.push_back(v);
    return it->second;
  };
  auto inRange = [](const auto& list, int64_t i) { return i >= 0 && i < static_cast<int64_t>(list.size()); };

  std::vector<uint32_t> front, back;
  size_t start = 0;
  int32_t polygon = -1;
  while (start < coordIndex.size()) {
    size_t end = start;
    while (end < coordIndex.size() && coordIndex[end] != -1) ++end;
    // Counts skipped polygons as well, so that normals given per face stay matched to their
    // polygons.
    ++polygon;
    const size_t corners = end - start;
    const size_t first = start;
    // Steps over the -1. A last polygon without one ends with the list, and start then passes the
    // size and stops the loop.
    start = end + 1;
    // Polygons of fewer than three corners and corners outside the lists
    // give nothing.
    if (corners < 3) continue;
    bool valid = true;
    for (size_t c = first; c < first + corners && valid; ++c) {
      valid = inRange(points, coordIndex[c]);
      if (valid && normals) {
        // Per vertex, normalIndex is read at the same position c as coordIndex, the -1 slots
        // included: in [0 1 2 3 -1 1 4 5 2] the second polygon starts at position 5. Per face, it
        // is read by polygon number. An empty normalIndex falls back to the coordinate index or
        // the polygon number itself. Failed lookups become -1, which the range check rejects.
        const int64_t k = ifs.normalPerVertex ? (ifs.normalIndex.empty() ? coordIndex[c]
                                                                          : (inRange(ifs.normalIndex, int64_t(c))
                                                                                 ? ifs.normalIndex[c]
                                                                                 : -1))
                                              : (ifs.normalIndex.empty() ? polygon
                                                                          : (inRange(ifs.normalIndex, polygon)
                                                                                 ? ifs.normalIndex[size_t(polygon)]
                                                                                 : -1));
        valid = inRange(*normals, k);
      }
      if (valid && texCoords) {
        const int64_t k = ifs.texCoordIndex.empty()
                              ? coordIndex[c]
                              : (inRange(ifs.texCoordIndex, int64_t(c)) ? ifs.texCoordIndex[c] : -1);
        valid = inRange(*texCoords, k);
      }
    }
    if (!valid) continue;
    front.clear();
    back.clear();
    std::vector<TD3DMeshVertex> records;
    records.reserve(corners);
    // Repeats the index choices above without range checks, which is valid only because the first
    // pass accepted every corner.
    for (size_t c = first; c < first + corners; ++c) {
      TD3DMeshVertex v{};
      v.Position = SwapYZ(points[size_t(coordIndex[c])]);
      // A placeholder until CalcNormals runs when the node has no normals. Being the same for all
      // corners, it lets polygons share vertices, while the negated back copies stay separate.
      v.Normal = {0, 0, 1};
      if (normals) {
        const int64_t k = ifs.normalPerVertex ? (ifs.normalIndex.empty() ? coordIndex[c] : ifs.normalIndex[c])
                                              : (ifs.normalIndex.empty() ? polygon : ifs.normalIndex[size_t(polygon)]);
        TCoord3D n = SwapYZ((*normals)[size_t(k)]);
        if (!ifs.ccw) n = {-n.x, -n.y, -n.z};
        v.Normal = n;
      }
      if (texCoords) {
        const int64_t k = ifs.texCoordIndex.empty() ? coordIndex[c] : ifs.texCoordIndex[c];
        const TCoord2D t = (*texCoords)[size_t(k)];
        v.u = t.x;
        v.v = 1 - t.y;
      }
      records.push_back(v);
      front.push_back(weld(v));
    }
    if (!ifs.solid)
      for (TD3DMeshVertex v : records) {
        // Back corners are made from the saved records, with the normal reversed, so they weld
        // among themselves and keep the front's position and texture coordinates.
        v.Normal = {-v.Normal.x, -v.Normal.y, -v.Normal.z};
        back.push_back(weld(v));
      }
    auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
      const TCoord3D &pa = Vertices[a].Position, &pb = Vertices[b].Position, &pc = Vertices[c].Position;
      // Triangles with two coinciding corners are dropped here, but their vertices stay in the
      // list.
      if (Close(pa, pb) || Close(pb, pc) || Close(pa, pc)) return;
      // Corners arrive in VRML order. The axis exchange mirrors them, so a ccw polygon needs two
      // corners swapped: the quad 0 1 2 3 gives (0, 2, 1) and (0, 3, 2). With ccw false it gives
      // (0, 1, 2) and (0, 2, 3).
      Faces.push_back(ifs.ccw ? MakeFace(a, c, b) : MakeFace(a, b, c));
    };
    // Fans out from the first corner, giving at most corners - 2 triangles. The back side passes
    // its last two corners in reverse, so it faces the other way.
    for (size_t j = 1; j + 1 < corners; ++j) {
      addTriangle(front[0], front[j], front[j + 1]);
      if (!ifs.solid) addTriangle(back[0], back[j + 1], back[j]);
    }
  }
  Vertices.shrink_to_fit();
  Faces.shrink_to_fit();
  // Comes after the loop because the normals depend on the finished faces; normals supplied by the
  // node are kept.
  if (!normals) CalcNormals();
  if (texCoords) Flags |= lfTexCoords;
}
