#include "engine3d/device/d2d_services.h"

#include <algorithm>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/direct3d.h"

void BuildTexturedQuadVertices(Vertex2D out[4], float left, float top, float width, float height, D3DCOLOR color,
                               const float texRect[4]) {
  const float right = left + width, bottom = top + height;
  out[0] = {left, top, 0, 1, color, texRect[0], texRect[1]};
  out[1] = {right, top, 0, 1, color, texRect[2], texRect[1]};
  out[2] = {left, bottom, 0, 1, color, texRect[0], texRect[3]};
  out[3] = {right, bottom, 0, 1, color, texRect[2], texRect[3]};
}

void TD2DFontManager::ReleaseIndexBuffer() {
  FRestored = false;
  FStream2D = nullptr;
}

void TD2DFontManager::CreateIndexBuffer(TD3DVertexStream* stream, TD3DIndexBufferStatic& quadIndexBuffer) {
  FRestored = true;
  FStream2D = stream;
  const int32_t quads = std::min<int32_t>(QuadIndexBufferQuads, quadIndexBuffer.Count() / 6);
  auto* indices = static_cast<uint16_t*>(quadIndexBuffer.Lock(0, 0));
  for (int32_t i = 0; i < quads; ++i) {
    const auto v = static_cast<uint16_t>(4 * i);
    uint16_t* q = indices + 6 * i;
    q[0] = v;
    q[1] = uint16_t(v + 1);
    q[2] = uint16_t(v + 2);
    q[3] = uint16_t(v + 3);
    q[4] = uint16_t(v + 2);
    q[5] = uint16_t(v + 1);
  }
  quadIndexBuffer.Unlock();
}

TCtrlBorder::~TCtrlBorder() {
  if (FDirect3D) FDirect3D->RemoveCtrlBorder(this);
}
