// The mesh helper: attribute sort, vertex-cache reorder, adjacency, clone.
#include "platform/graphics/gfx_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <set>

namespace {

// Laid over the raw vertex block by the casts below, so its 32 bytes must agree with the vertex
// size of FVF.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t FVF = 274;

// A square of n by n cells, two triangles each, over (n + 1) * (n + 1) vertices; Grid(20) has 800
// faces and 441 vertices. The indices are 16-bit, so n may be at most 254.
std::unique_ptr<TGfxMesh> Grid(uint32_t n, bool attributesByRow) {
  std::unique_ptr<TGfxMesh> mesh;
  EXPECT_EQ(CreateMeshFVF(n * n * 2, (n + 1) * (n + 1), 0, FVF, mesh), D3D_OK);
  auto* v = reinterpret_cast<Vertex*>(mesh->LockVertexBuffer());
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) v[y * (n + 1) + x] = {float(x), float(y), 0, 0, 0, 1, 0, 0};
  auto* ix = reinterpret_cast<uint16_t*>(mesh->LockIndexBuffer());
  uint32_t* attr = mesh->LockAttributeBuffer();
  uint32_t f = 0;
  // Faces in column order: a poor order for a vertex cache.
  for (uint32_t x = 0; x < n; ++x)
    for (uint32_t y = 0; y < n; ++y) {
      // For n = 20, x = 2, y = 1 the corners a, b, c, d are 23, 24, 44 and 45, giving the
      // triangles (23, 44, 24) and (24, 44, 45).
      const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
      const uint16_t tri[6] = {a, c, b, b, c, d};
      std::memcpy(ix + f * 3, tri, sizeof tri);
      // Down a column the attribute runs 0, 1, 2, 0 and so on, so the faces start out unsorted and
      // the sort has work to do.
      attr[f] = attr[f + 1] = attributesByRow ? y % 3 : 0;
      f += 2;
    }
  return mesh;
}

// Triangles as sets of vertex positions, independent of vertex numbering
// and of the rotation of each triangle.
std::multiset<std::array<float, 9>> Triangles(const TGfxMesh& m) {
  // A multiset, so that a lost or doubled triangle shows up even if another copy of it exists.
  std::multiset<std::array<float, 9>> out;
  const auto* v = reinterpret_cast<const Vertex*>(m.Vertices());
  for (uint32_t f = 0; f < m.GetNumFaces(); ++f) {
    std::array<std::array<float, 3>, 3> c;
    for (int k = 0; k < 3; ++k) {
      const Vertex& p = v[m.Index(f * 3 + k)];
      c[k] = {p.x, p.y, p.z};
    }
    // Starting from the smallest corner cancels the rotation but keeps the winding, so a flipped
    // triangle still compares as different.
    const auto first = std::min_element(c.begin(), c.end());
    std::rotate(c.begin(), first, c.end());
    out.insert({c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]});
  }
  return out;
}

// Misses of a 16-entry FIFO cache per triangle.
double MissRatio(const TGfxMesh& m) {
  std::deque<uint32_t> cache;
  uint32_t misses = 0;
  for (uint32_t i = 0; i < m.GetNumFaces() * 3; ++i) {
    const uint32_t v = m.Index(i);
    // A hit does not move the vertex to the back; entries leave in the order they came in. The
    // result lies between 0 and 3 misses per triangle, lower being better.
    if (std::find(cache.begin(), cache.end(), v) == cache.end()) {
      ++misses;
      cache.push_back(v);
      if (cache.size() > 16) cache.pop_front();
    }
  }
  return double(misses) / m.GetNumFaces();
}

TEST(GfxMeshTest, AttributeSortIsStable) {
  std::unique_ptr<TGfxMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(5, 15, 0, FVF, mesh), D3D_OK);
  auto* ix = reinterpret_cast<uint16_t*>(mesh->LockIndexBuffer());
  // No two faces share a vertex: face f owns 3f to 3f + 2, so an index tells which face it came
  // from.
  for (uint16_t i = 0; i < 15; ++i) ix[i] = i;
  const uint32_t attrs[5] = {2, 0, 1, 0, 2};
  std::memcpy(mesh->LockAttributeBuffer(), attrs, sizeof attrs);
  std::unique_ptr<TGfxMesh> out;
  std::vector<uint32_t> faceRemap;
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, &faceRemap, nullptr, out), D3D_OK);
  // Attribute 0 belongs to faces 1 and 3, attribute 1 to face 2 and attribute 2 to faces 0 and 4.
  // Within each group the lower face number must come first.
  EXPECT_EQ(faceRemap, (std::vector<uint32_t>{1, 3, 2, 0, 4}));
  EXPECT_EQ(std::vector<uint32_t>(out->Attributes(), out->Attributes() + 5), (std::vector<uint32_t>{0, 0, 1, 2, 2}));
  // The first corner of old face 1. It is still 3 because sorting by attribute alone leaves the
  // vertex numbers as they were.
  EXPECT_EQ(out->Index(0), 3u);
  EXPECT_EQ(out->GetOptions() & D3DXMESHOPT_ATTRSORT, 0u);
}

TEST(GfxMeshTest, VertexCacheOrderKeepsTheTrianglesAndLowersMisses) {
  auto mesh = Grid(20, true);
  std::unique_ptr<TGfxMesh> out;
  std::vector<uint32_t> faceRemap, vertexRemap;
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, &faceRemap, &vertexRemap,
                           out),
            D3D_OK);
  // Compared by position, since this call also renumbers the vertices.
  EXPECT_EQ(Triangles(*out), Triangles(*mesh));
  // One attribute: the whole grid is reordered, with clearly fewer misses.
  auto single = Grid(20, false);
  std::unique_ptr<TGfxMesh> reordered;
  ASSERT_EQ(single->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr, reordered), D3D_OK);
  EXPECT_EQ(Triangles(*reordered), Triangles(*single));
  EXPECT_LT(MissRatio(*reordered), MissRatio(*single) * 0.8);
  // Attributes stay sorted and follow their faces.
  for (uint32_t f = 0; f < out->GetNumFaces(); ++f) {
    if (f) {
      EXPECT_LE(out->Attributes()[f - 1], out->Attributes()[f]);
    }
    EXPECT_EQ(out->Attributes()[f], mesh->Attributes()[faceRemap[f]]);
  }
  // Vertices come in order of first use.
  uint32_t next = 0;
  for (uint32_t i = 0; i < out->GetNumFaces() * 3; ++i) {
    // next is the lowest number not seen yet. An index may repeat an earlier vertex or equal next,
    // but a larger one would mean that a number was skipped.
    EXPECT_LE(out->Index(i), next);
    if (out->Index(i) == next) ++next;
  }
  ASSERT_EQ(vertexRemap.size(), out->GetNumVertices());
  const auto* ov = reinterpret_cast<const Vertex*>(out->Vertices());
  const auto* iv = reinterpret_cast<const Vertex*>(mesh->Vertices());
  // vertexRemap leads from new to old, so each output vertex must equal, byte for byte, the input
  // vertex it names.
  for (uint32_t v = 0; v < out->GetNumVertices(); ++v) EXPECT_EQ(std::memcmp(&ov[v], &iv[vertexRemap[v]], 32), 0);
}

// Repeated triangles (a face drawn twice with different attributes, say)
// each find their own face: the remap names every face once, each output
// triangle has the corners of the face it names, and copies of one
// triangle keep their original order.
TEST(GfxMeshTest, VertexCacheOrderMapsRepeatedTrianglesToDistinctFaces) {
  auto grid = Grid(6, false);
  const uint32_t n = grid->GetNumFaces();
  std::unique_ptr<TGfxMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(n * 2, grid->GetNumVertices(), 0, FVF, mesh), D3D_OK);
  std::memcpy(mesh->LockVertexBuffer(), grid->Vertices(), size_t(grid->GetNumVertices()) * sizeof(Vertex));
  auto* ix = reinterpret_cast<uint16_t*>(mesh->LockIndexBuffer());
  std::memcpy(ix, grid->Indices(), size_t(n) * 6);
  // The same index block again (6 bytes per face), so face f + n repeats face f, with n = 72 here.
  std::memcpy(ix + n * 3, grid->Indices(), size_t(n) * 6);
  std::unique_ptr<TGfxMesh> out;
  std::vector<uint32_t> faceRemap;
  // IGNOREVERTS keeps the vertex numbers, which allows the corners to be compared by index below.
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_IGNOREVERTS, nullptr, nullptr, &faceRemap, nullptr,
                           out),
            D3D_OK);
  std::vector<uint32_t> sorted = faceRemap;
  std::sort(sorted.begin(), sorted.end());
  // Once sorted, the remap must read 0, 1, 2 and so on, which proves that no face was named twice
  // or left out.
  for (uint32_t f = 0; f < 2 * n; ++f) ASSERT_EQ(sorted[f], f);
  std::vector<int> seenCopy(n, -1);
  for (uint32_t f = 0; f < 2 * n; ++f) {
    std::array<uint32_t, 3> got{out->Index(f * 3), out->Index(f * 3 + 1), out->Index(f * 3 + 2)};
    const uint32_t old = faceRemap[f];
    std::array<uint32_t, 3> want{mesh->Index(old * 3), mesh->Index(old * 3 + 1), mesh->Index(old * 3 + 2)};
    // Sorting the corners makes the comparison independent of their order within the triangle.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "face " << f;
    // The first copy of a triangle to come out is the earlier face.
    const uint32_t base = old % n;
    if (seenCopy[base] < 0) {
      seenCopy[base] = int(old);
      EXPECT_LT(old, n) << "face " << f;
    }
  }
}

TEST(GfxMeshTest, AdjacencyJoinsFacesAcrossSharedAndCoincidentEdges) {
  std::unique_ptr<TGfxMesh> mesh;
  ASSERT_EQ(CreateMeshFVF(2, 6, 0, FVF, mesh), D3D_OK);
  auto* v = reinterpret_cast<Vertex*>(mesh->LockVertexBuffer());
  // Two triangles meeting along (1,0)-(0,1), with split vertices there.
  const float p[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  // Vertices 1 and 3 coincide, as do 2 and 5, but u differs in each pair, so the join has to rest
  // on position alone.
  for (int i = 0; i < 6; ++i) v[i] = {p[i][0], p[i][1], 0, 0, 0, 1, float(i), 0};
  const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  std::memcpy(mesh->LockIndexBuffer(), idx, sizeof idx);
  std::vector<uint32_t> adj;
  ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adj), D3D_OK);
  // Edge 1 of face 0 runs from (1,0) to (0,1) and edge 2 of face 1 runs back, so entry 1 names
  // face 1 and entry 5 names face 0. The other four edges are open.
  EXPECT_EQ(adj, (std::vector<uint32_t>{0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}));
}

TEST(GfxMeshTest, BadIndicesAndSizesAreRefused) {
  std::unique_ptr<TGfxMesh> mesh;
  EXPECT_EQ(CreateMeshFVF(1, 70000, 0, FVF, mesh), D3DERR_INVALIDCALL) << "16-bit indices";
  EXPECT_EQ(CreateMeshFVF(1, 70000, D3DXMESH_32BIT, FVF, mesh), D3D_OK);
  EXPECT_EQ(CreateMeshFVF(0, 3, 0, FVF, mesh), D3DERR_INVALIDCALL);
  // The counts are valid here, so the refusal can only come from the format.
  EXPECT_EQ(CreateMeshFVF(1, 3, 0, 0x1, mesh), D3DERR_INVALIDCALL);
  ASSERT_EQ(CreateMeshFVF(1, 3, 0, FVF, mesh), D3D_OK);
  // One past the last vertex, 2. The indices are written after creation, so it is left to Optimize
  // and GenerateAdjacency to refuse them.
  const uint16_t idx[3] = {0, 1, 3};
  std::memcpy(mesh->LockIndexBuffer(), idx, sizeof idx);
  std::unique_ptr<TGfxMesh> out;
  EXPECT_EQ(mesh->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr, out), D3DERR_INVALIDCALL);
  std::vector<uint32_t> adj;
  EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adj), D3DERR_INVALIDCALL);
}

TEST(GfxMeshTest, CloneChangesOptionsAndFormat) {
  auto mesh = Grid(2, false);
  std::unique_ptr<TGfxMesh> clone;
  ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_32BIT | D3DXMESH_VB_MANAGED, FVF, clone), D3D_OK);
  EXPECT_TRUE(clone->Has32BitIndices());
  // Read through Index because the blocks themselves differ: 2 bytes per index in the source, 4 in
  // the clone.
  for (uint32_t i = 0; i < mesh->GetNumFaces() * 3; ++i) EXPECT_EQ(clone->Index(i), mesh->Index(i));
  std::unique_ptr<TGfxMesh> positions;
  ASSERT_EQ(mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL, positions), D3D_OK);
  EXPECT_EQ(positions->GetNumBytesPerVertex(), 24u);
  // Six floats per vertex, so this is vertex 4, the centre of the 3 by 3 grid at (1,1). p[5] is
  // the z of its normal.
  const float* p = reinterpret_cast<const float*>(positions->Vertices()) + 6 * 4;
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 1.0f);
  EXPECT_EQ(p[5], 1.0f);
}

}  // namespace
