// A triangle mesh in memory in the role of the engine's mesh helper: a
// vertex block of one vertex format, 16- or 32-bit indices, one attribute
// (appearance index) per face; adjacency; and an optimiser that sorts the
// faces by attribute (stable) and reorders each attribute's faces for the
// vertex cache and the vertices in order of first use.
//
// The mesh needs no device; drawing copies its blocks into device buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/d3d_types.h"

class TGfxMesh {
 public:
  // options: D3DXMESH_* (32BIT selects 32-bit indices; the pool and usage
  // bits are kept for CloneMeshFVF and otherwise ignored). Raises nothing:
  // use CreateMeshFVF for checked creation.
  TGfxMesh(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf);

  uint32_t GetNumFaces() const { return FFaceCount; }
  uint32_t GetNumVertices() const { return FVertexCount; }
  uint32_t GetFVF() const { return FFVF; }
  uint32_t GetOptions() const { return FOptions; }
  uint32_t GetNumBytesPerVertex() const { return FVertexSize; }
  bool Has32BitIndices() const { return (FOptions & D3DXMESH_32BIT) != 0; }

  // Direct access to the blocks (the lock calls of the role). Vertex block:
  // NumVertices x NumBytesPerVertex bytes; index block: 3 x NumFaces
  // indices of 2 or 4 bytes; attributes: one per face.
  uint8_t* LockVertexBuffer() { return FVertices.data(); }
  uint8_t* LockIndexBuffer() { return FIndices.data(); }
  uint32_t* LockAttributeBuffer() { return FAttributes.data(); }
  const uint8_t* Vertices() const { return FVertices.data(); }
  const uint8_t* Indices() const { return FIndices.data(); }
  const uint32_t* Attributes() const { return FAttributes.data(); }
  uint32_t Index(uint32_t i) const;

  // Three entries per face: the face sharing edge (v0,v1), (v1,v2), (v2,v0),
  // or 0xFFFFFFFF. Vertices closer than epsilon in position count as one.
  HRESULT GenerateAdjacency(float epsilon, std::vector<uint32_t>& adjacency) const;

  // D3DXMESHOPT_ATTRSORT, VERTEXCACHE, STRIPREORDER (treated as
  // VERTEXCACHE), COMPACT (drops unused vertices). faceRemap[i] receives the
  // old index of new face i, vertexRemap[i] the old index of new vertex i.
  // The result has the options `options` without the optimisation bits.
  // D3DERR_INVALIDCALL for an index outside the vertices.
  HRESULT Optimize(uint32_t flags, const uint32_t* adjacencyIn, std::vector<uint32_t>* adjacencyOut,
                   std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap,
                   std::unique_ptr<TGfxMesh>& result) const;

  // A copy in other options and, when the format differs, with the
  // components both formats have copied and the others zeroed.
  HRESULT CloneMeshFVF(uint32_t options, uint32_t fvf, std::unique_ptr<TGfxMesh>& result) const;

 private:
  uint32_t FFaceCount, FVertexCount, FOptions, FFVF, FVertexSize;
  std::vector<uint8_t> FVertices;
  std::vector<uint8_t> FIndices;
  std::vector<uint32_t> FAttributes;
};

// Checked creation: D3DERR_INVALIDCALL for an invalid format, no faces or
// vertices, or more than 65535 vertices with 16-bit indices.
HRESULT CreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                      std::unique_ptr<TGfxMesh>& mesh);
