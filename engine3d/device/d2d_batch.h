// The overlay pass's frame-wide vertex arena. Every 2D draw of the pass is
// recorded here as a list primitive (strips and fans cannot be joined, so
// they are unrolled into lists, keeping each triangle's facing), and a draw
// that follows another with equal scissor, state block, texture, filters
// and primitive joins it. The device owner flushes the pending draw before
// any state reaches the device, so nothing is ever drawn out of order and
// no state is changed under geometry recorded earlier.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/device/d2d_services.h"
#include "platform/graphics/d3d_types.h"

// No primitive type (no pending draw).
inline constexpr D3DPRIMITIVETYPE NoPrimitive = 0;

// The list form of a primitive type: triangle strips and fans become
// triangle lists, line strips line lists; NoPrimitive for no type.
D3DPRIMITIVETYPE ListPrimitiveOf(D3DPRIMITIVETYPE type);

class TD2DBatch {
 public:
  // The pending draw's primitive (list form), NoPrimitive when none.
  D3DPRIMITIVETYPE PendingType() const { return FPendingType; }
  bool Pending() const { return FPendingType != NoPrimitive && !FArena.empty(); }
  // Appends primitiveCount primitives of type in list form; the pending
  // draw must be of the same list type or none.
  void Append(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const Vertex2D* vertices);
  // Appends vertexCount / 4 quads of four vertices in the order the shared
  // quad index buffer draws them (4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1).
  void AppendQuads(uint32_t vertexCount, const Vertex2D* vertices);

  // The pending vertices (list form); valid until the next Append or Clear.
  const Vertex2D* Vertices() const { return FArena.data(); }
  uint32_t VertexCount() const { return uint32_t(FArena.size()); }
  // Forgets the pending draw; the arena keeps its capacity for the frame.
  void Clear() {
    FArena.clear();
    FPendingType = NoPrimitive;
  }

  // Draw requests recorded and device draws flushed since ResetCounts.
  uint32_t Requests() const { return FRequests; }
  uint32_t Flushes() const { return FFlushes; }
  void CountFlush() { ++FFlushes; }
  void ResetCounts() { FRequests = FFlushes = 0; }

 private:
  std::vector<Vertex2D> FArena;
  D3DPRIMITIVETYPE FPendingType = NoPrimitive;
  uint32_t FRequests = 0, FFlushes = 0;
};
