/*
 * Builds, joins, reorders and copies triangle meshes held as plain byte blocks. CreateMeshFVF
 * checks the sizes and then constructs a zeroed mesh, which the caller fills through the lock
 * calls. GenerateAdjacency, Optimize and CloneMeshFVF leave the source mesh unchanged and read its
 * indices through Index, which hides whether they are 16 or 32 bits wide. Optimize first settles a
 * face order, then derives a vertex order from it, and finally writes both into a new mesh, so the
 * vertex step depends on the finished face step. Index values are not checked at creation;
 * GenerateAdjacency and Optimize check them before using them to look up vertices.
 */
#include "platform/graphics/gfx_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "platform/graphics/device_base.h"

namespace {
// Cleared from the options a result inherits, so that a request to optimise does not stay behind
// as a property of the mesh.
constexpr uint32_t OptimizeBits =
    D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER |
    D3DXMESHOPT_IGNOREVERTS;
// Also ends a chain in TTriangleTable and marks a vertex without a new number in Optimize.
constexpr uint32_t NoFace = 0xFFFFFFFFu;

// Corner triples of a run of triangles, each with the chain of positions
// (in the run) of the triangles that have them, oldest first: an
// open-addressing table sized for the run, so that matching the optimised
// order back to faces costs a hash per triangle.
class TTriangleTable {
 public:
  explicit TTriangleTable(size_t n) : FNext(n, NoFace) {
    // A power of two at least twice n leaves half the slots or more empty, so the probe in Find
    // ends even for an absent key. For n = 10 the capacity is 32.
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    FSlots.assign(capacity, TSlot{});
    FMask = capacity - 1;
  }
  // Positions are added in increasing order, all before the first Take.
  void Add(const std::array<uint32_t, 3>& key, uint32_t position) {
    TSlot& s = Find(key);
    // Tail tells a used slot from an empty one. It is not cleared when Take drains the chain,
    // because a slot that turned empty again would cut off keys that were probed past it.
    if (s.Tail == NoFace) {
      s.Key = key;
      s.Head = position;
    } else {
      FNext[s.Tail] = position;
    }
    s.Tail = position;
  }
  // The oldest untaken position of key, or NoFace.
  uint32_t Take(const std::array<uint32_t, 3>& key) {
    TSlot& s = Find(key);
    const uint32_t p = s.Head;
    // Only Head moves on. After the last position it becomes NoFace, so further calls for the key
    // return NoFace.
    if (p != NoFace) s.Head = FNext[p];
    return p;
  }

 private:
  struct TSlot {
    std::array<uint32_t, 3> Key{};
    uint32_t Head = NoFace, Tail = NoFace;
  };
  // The slot of key, or the empty slot where it would go.
  TSlot& Find(const std::array<uint32_t, 3>& key) {
    uint64_t h = key[0] * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + key[1] * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + key[2] * 0x94D049BB133111EBull;
    // The mask keeps only low bits, so the high half of the hash is folded in first. Collisions
    // step to the next slot and wrap at the end.
    for (size_t i = size_t(h ^ (h >> 32)) & FMask;; i = (i + 1) & FMask) {
      TSlot& s = FSlots[i];
      if (s.Tail == NoFace || s.Key == key) return s;
    }
  }
  std::vector<TSlot> FSlots;
  std::vector<uint32_t> FNext;
  size_t FMask = 0;
};
}  // namespace

TGfxMesh::TGfxMesh(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf)
    : FFaceCount(faceCount), FVertexCount(vertexCount), FOptions(options), FFVF(fvf), FVertexSize(GetFVFVertexSize(fvf)) {
  FVertices.assign(size_t(vertexCount) * FVertexSize, 0);
  // Three indices per face: 10 faces take 60 bytes with 16-bit indices and 120 with 32-bit ones.
  FIndices.assign(size_t(faceCount) * 3 * (Has32BitIndices() ? 4 : 2), 0);
  FAttributes.assign(faceCount, 0);
}

uint32_t TGfxMesh::Index(uint32_t i) const {
  if (Has32BitIndices()) {
    uint32_t v;
    std::memcpy(&v, FIndices.data() + size_t(i) * 4, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, FIndices.data() + size_t(i) * 2, 2);
  return v;
}

HRESULT CreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                      std::unique_ptr<TGfxMesh>& mesh) {
  // Emptied first, so a refused request leaves the caller with a null mesh and not the previous
  // one.
  mesh.reset();
  if (faceCount == 0 || vertexCount == 0 || GetFVFVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
  if (!(options & D3DXMESH_32BIT) && vertexCount > 0xFFFF) return D3DERR_INVALIDCALL;
  // Each block may take up to 2^31 bytes. The products are formed in 64 bits so they cannot wrap,
  // and 12 bytes per face (three 32-bit indices) is charged for 16-bit meshes too. The limit also
  // keeps faceCount * 3 within 32 bits, which the index loops rely on.
  if (uint64_t(faceCount) * 12 > (1ull << 31) || uint64_t(vertexCount) * GetFVFVertexSize(fvf) > (1ull << 31))
    return E_OUTOFMEMORY;
  mesh = std::make_unique<TGfxMesh>(faceCount, vertexCount, options, fvf);
  return D3D_OK;
}

HRESULT TGfxMesh::GenerateAdjacency(float epsilon, std::vector<uint32_t>& adjacency) const {
  adjacency.assign(size_t(FFaceCount) * 3, NoFace);
  // Vertices that coincide (within epsilon) share one representative, so
  // that split vertices (creases, seams) still join their faces.
  std::vector<uint32_t> rep(FVertexCount);
  std::iota(rep.begin(), rep.end(), 0u);
  // A negative epsilon skips the merging, so faces then join only where they use the same vertex
  // numbers.
  if (epsilon >= 0.0f) {
    std::vector<uint32_t> order(FVertexCount);
    std::iota(order.begin(), order.end(), 0u);
    // Reads the position as the first three floats of a vertex.
    auto pos = [&](uint32_t v) { return reinterpret_cast<const float*>(FVertices.data() + size_t(v) * FVertexSize); };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pos(a)[0] < pos(b)[0]; });
    for (size_t i = 0; i < order.size(); ++i) {
      const float* p = pos(order[i]);
      // With the vertices sorted by x, only earlier ones within epsilon in x need a look, and the
      // first larger gap ends the search. Taking the match's representative lets a chain share
      // one: with epsilon 1, x values 0, 0.9 and 1.8 (equal y and z) all end up with the first.
      for (size_t j = i; j-- > 0;) {
        const float* q = pos(order[j]);
        if (p[0] - q[0] > epsilon) break;
        if (std::fabs(p[1] - q[1]) <= epsilon && std::fabs(p[2] - q[2]) <= epsilon) {
          rep[order[i]] = rep[order[j]];
          break;
        }
      }
    }
  }
  // Open edges by their directed vertex pair: an edge meets the open edge
  // running the other way.
  std::unordered_map<uint64_t, uint64_t> edges;  // (a << 32 | b) -> (face << 2 | edge)
  edges.reserve(size_t(FFaceCount) * 3);
  auto pairKey = [](uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; };
  for (uint32_t f = 0; f < FFaceCount; ++f)
    for (uint32_t e = 0; e < 3; ++e) {
      const uint32_t a = Index(f * 3 + e), b = Index(f * 3 + (e + 1) % 3);
      // This must come before rep is indexed. On failure adjacency keeps the joins found so far.
      if (a >= FVertexCount || b >= FVertexCount) return D3DERR_INVALIDCALL;
      const uint32_t ra = rep[a], rb = rep[b];
      // Neighbours wound the same way run along their common edge in opposite directions, hence
      // the swapped key.
      auto it = edges.find(pairKey(rb, ra));
      const uint32_t otherFace = it != edges.end() ? uint32_t(it->second >> 2) : NoFace;
      const uint32_t otherEdge = it != edges.end() ? uint32_t(it->second & 3) : 0;
      if (otherFace != NoFace && adjacency[size_t(otherFace) * 3 + otherEdge] == NoFace) {
        adjacency[size_t(f) * 3 + e] = otherFace;
        adjacency[size_t(otherFace) * 3 + otherEdge] = f;
        // A joined edge is no longer open, so a third face on it cannot take over either partner.
        edges.erase(it);
      } else {
        // Two bits hold the edge: face 5, edge 2 is stored as 22, and 22 >> 2 gives 5, 22 & 3
        // gives 2. A second open edge in the same direction replaces the first, which then stays
        // without a neighbour.
        edges[pairKey(ra, rb)] = (uint64_t(f) << 2) | e;
      }
    }
  return D3D_OK;
}

HRESULT TGfxMesh::Optimize(uint32_t flags, const uint32_t*, std::vector<uint32_t>* adjacencyOut,
                           std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap,
                           std::unique_ptr<TGfxMesh>& result) const {
  result.reset();
  std::vector<uint32_t> indices(size_t(FFaceCount) * 3);
  for (size_t i = 0; i < indices.size(); ++i) {
    indices[i] = Index(uint32_t(i));
    // Checked up front, since the steps below use these values as subscripts without another test.
    if (indices[i] >= FVertexCount) return D3DERR_INVALIDCALL;
  }
  // Faces: stable sort by attribute, then each attribute's run in vertex
  // cache order.
  std::vector<uint32_t> faces(FFaceCount);
  std::iota(faces.begin(), faces.end(), 0u);
  if (flags & D3DXMESHOPT_ATTRSORT)
    std::stable_sort(faces.begin(), faces.end(), [&](uint32_t a, uint32_t b) { return FAttributes[a] < FAttributes[b]; });
  if (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
    size_t start = 0;
    while (start < faces.size()) {
      size_t end = start + 1;
      // Without ATTRSORT the whole mesh is one run, and faces of different attributes may be
      // interleaved. With it, reordering stays inside one attribute, so the sort survives.
      const bool grouped = (flags & D3DXMESHOPT_ATTRSORT) != 0;
      while (end < faces.size() && (!grouped || FAttributes[faces[end]] == FAttributes[faces[start]])) ++end;
      const size_t n = end - start;
      std::vector<uint32_t> run(n * 3), optimized(n * 3);
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) run[i * 3 + k] = indices[size_t(faces[start + i]) * 3 + k];
      meshopt_optimizeVertexCache(optimized.data(), run.data(), run.size(), FVertexCount);
      // Recover which face each optimised triangle was: the optimiser keeps
      // each triangle's vertex order (a rotation is still accepted). Equal
      // triangles are handed out in their original order: each distinct
      // corner triple heads a chain of its run positions.
      TTriangleTable table(n);
      for (uint32_t i = 0; i < n; ++i) table.Add({run[i * 3], run[i * 3 + 1], run[i * 3 + 2]}, i);
      std::vector<uint32_t> newFaces(n);
      for (size_t i = 0; i < n; ++i) {
        std::array<uint32_t, 3> t{optimized[i * 3], optimized[i * 3 + 1], optimized[i * 3 + 2]};
        uint32_t found = NoFace;
        // Tries (a,b,c), (b,c,a) and (c,a,b). The mirrored order is not tried, so a match has the
        // same winding.
        for (int r = 0; r < 3 && found == NoFace; ++r) {
          const uint32_t position = table.Take(t);
          // Positions refer to the order before this run was optimised, so faces is overwritten
          // only once the run is complete.
          if (position != NoFace) found = faces[start + position];
          std::rotate(t.begin(), t.begin() + 1, t.end());
        }
        if (found == NoFace) return D3DXERR_INVALIDMESH;
        newFaces[i] = found;
      }
      std::copy(newFaces.begin(), newFaces.end(), faces.begin() + std::ptrdiff_t(start));
      start = end;
    }
  }
  // Vertices in order of first use; unused ones follow (or go with COMPACT).
  std::vector<uint32_t> newOfOld(FVertexCount, NoFace), oldOfNew;
  // IGNOREVERTS wins over COMPACT: the vertices then keep their numbers and unused ones stay.
  // ATTRSORT alone does not renumber vertices either.
  if (!(flags & D3DXMESHOPT_IGNOREVERTS) && (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER | D3DXMESHOPT_COMPACT))) {
    for (uint32_t f : faces)
      for (int k = 0; k < 3; ++k) {
        uint32_t v = indices[size_t(f) * 3 + k];
        if (newOfOld[v] == NoFace) {
          newOfOld[v] = uint32_t(oldOfNew.size());
          oldOfNew.push_back(v);
        }
      }
    // If the faces use vertices 4, 2, 3 out of five, oldOfNew becomes {4, 2, 3, 0, 1} here and {4,
    // 2, 3} with COMPACT.
    if (!(flags & D3DXMESHOPT_COMPACT))
      for (uint32_t v = 0; v < FVertexCount; ++v)
        if (newOfOld[v] == NoFace) {
          newOfOld[v] = uint32_t(oldOfNew.size());
          oldOfNew.push_back(v);
        }
  } else {
    oldOfNew.resize(FVertexCount);
    std::iota(oldOfNew.begin(), oldOfNew.end(), 0u);
    newOfOld = oldOfNew;
  }
  auto mesh = std::make_unique<TGfxMesh>(FFaceCount, uint32_t(oldOfNew.size()), FOptions & ~OptimizeBits, FFVF);
  for (size_t v = 0; v < oldOfNew.size(); ++v)
    std::memcpy(mesh->FVertices.data() + v * FVertexSize, FVertices.data() + size_t(oldOfNew[v]) * FVertexSize,
                FVertexSize);
  for (uint32_t i = 0; i < FFaceCount; ++i) {
    const uint32_t f = faces[i];
    mesh->FAttributes[i] = FAttributes[f];
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = newOfOld[indices[size_t(f) * 3 + k]];
      if (mesh->Has32BitIndices())
        std::memcpy(mesh->FIndices.data() + (size_t(i) * 3 + k) * 4, &v, 4);
      else {
        const uint16_t s = uint16_t(v);
        std::memcpy(mesh->FIndices.data() + (size_t(i) * 3 + k) * 2, &s, 2);
      }
    }
  }
  if (faceRemap) *faceRemap = faces;
  if (vertexRemap) *vertexRemap = oldOfNew;
  if (adjacencyOut) {
    // Computed on the new mesh, so the entries are new face numbers. Epsilon 0 still joins
    // vertices at equal positions.
    HRESULT hr = mesh->GenerateAdjacency(0.0f, *adjacencyOut);
    if (Failed(hr)) return hr;
  }
  result = std::move(mesh);
  return D3D_OK;
}

HRESULT TGfxMesh::CloneMeshFVF(uint32_t options, uint32_t fvf, std::unique_ptr<TGfxMesh>& result) const {
  result.reset();
  // The size checks apply to the new options, so a mesh of 70000 vertices cannot be cloned to
  // 16-bit indices.
  HRESULT hr = CreateMeshFVF(FFaceCount, FVertexCount, options, fvf, result);
  if (Failed(hr)) return hr;
  TFVFLayout a, b;
  DecodeFVF(FFVF, a);
  DecodeFVF(fvf, b);
  const uint32_t sb = result->FVertexSize;
  for (uint32_t v = 0; v < FVertexCount; ++v) {
    const uint8_t* src = FVertices.data() + size_t(v) * FVertexSize;
    uint8_t* dst = result->FVertices.data() + size_t(v) * sb;
    if (fvf == FFVF) {
      std::memcpy(dst, src, sb);
      continue;
    }
    // The fourth position float is copied only if both formats have transformed positions;
    // otherwise just x, y and z are. Whatever is not copied keeps the zero from construction.
    std::memcpy(dst, src, a.Transformed == b.Transformed ? (b.Transformed ? 16 : 12) : 12);
    auto copy = [&](int from, int to, uint32_t n) {
      if (from >= 0 && to >= 0) std::memcpy(dst + to, src + from, n);
    };
    copy(a.Normal, b.Normal, 12);
    copy(a.Diffuse, b.Diffuse, 4);
    copy(a.Specular, b.Specular, 4);
    // Texture sets pair up by number, and the shorter one sets the length: 2 floats against 3
    // copies 8 bytes.
    for (uint32_t t = 0; t < std::min(a.TexSets, b.TexSets); ++t)
      copy(a.TexOffset[t], b.TexOffset[t], 4 * std::min(a.TexSize[t], b.TexSize[t]));
  }
  for (uint32_t i = 0; i < FFaceCount * 3; ++i) {
    const uint32_t v = Index(i);
    if (result->Has32BitIndices())
      std::memcpy(result->FIndices.data() + size_t(i) * 4, &v, 4);
    else {
      const uint16_t s = uint16_t(v);
      std::memcpy(result->FIndices.data() + size_t(i) * 2, &s, 2);
    }
  }
  result->FAttributes = FAttributes;
  return D3D_OK;
}
