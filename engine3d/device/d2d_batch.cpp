/*
 * Copies each draw's vertices, expanded to list form, onto the end of one growing arena, so that
 * consecutive draws can share a device call. Neither append method compares its type with the
 * pending one, so the caller must flush before the list type changes.
 */
#include "engine3d/device/d2d_batch.h"

D3DPRIMITIVETYPE ListPrimitiveOf(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return D3DPT_POINTLIST;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP: return D3DPT_LINELIST;
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return D3DPT_TRIANGLELIST;
    default: return NoPrimitive;
  }
}

// n counts primitives: a line strip reads n + 1 vertices, a triangle strip or fan n + 2.
void TD2DBatch::Append(D3DPRIMITIVETYPE type, uint32_t n, const Vertex2D* v) {
  ++FRequests;
  FPendingType = ListPrimitiveOf(type);
  switch (type) {
    case D3DPT_POINTLIST: FArena.insert(FArena.end(), v, v + n); break;
    case D3DPT_LINELIST: FArena.insert(FArena.end(), v, v + 2 * size_t(n)); break;
    case D3DPT_TRIANGLELIST: FArena.insert(FArena.end(), v, v + 3 * size_t(n)); break;
    case D3DPT_LINESTRIP:
      for (uint32_t i = 0; i < n; ++i) {
        FArena.push_back(v[i]);
        FArena.push_back(v[i + 1]);
      }
      break;
    case D3DPT_TRIANGLESTRIP:
      // Every odd triangle of a strip is wound the other way round; swapping
      // its first two vertices keeps its facing in the list.
      for (uint32_t i = 0; i < n; ++i) {
        // Triangle 1 goes out as 2, 1, 3.
        const bool odd = (i & 1) != 0;
        FArena.push_back(v[odd ? i + 1 : i]);
        FArena.push_back(v[odd ? i : i + 1]);
        FArena.push_back(v[i + 2]);
      }
      break;
    case D3DPT_TRIANGLEFAN:
      for (uint32_t i = 0; i < n; ++i) {
        FArena.push_back(v[0]);
        FArena.push_back(v[i + 1]);
        FArena.push_back(v[i + 2]);
      }
      break;
    default: break;
  }
}

void TD2DBatch::AppendQuads(uint32_t vertexCount, const Vertex2D* v) {
  ++FRequests;
  FPendingType = D3DPT_TRIANGLELIST;
  // Leftover vertices are dropped: 10 give two quads.
  for (uint32_t q = 0; q + 4 <= vertexCount; q += 4) {
    const Vertex2D* c = v + q;
    // 3, 2, 1 is a rotation of a strip's 2, 1, 3, so both halves face alike.
    FArena.insert(FArena.end(), {c[0], c[1], c[2], c[3], c[2], c[1]});
  }
}
