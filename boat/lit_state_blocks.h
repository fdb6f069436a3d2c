// The state block of an untextured mesh lit with one material, as the
// boat's arrows and beams are drawn: vertex colours are ignored and nothing
// blends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine3d/device/d3d_stateblocks.h"

inline TD3DStateBlockDesc LitMaterialBlock(std::string name, uint32_t fvf, TD3DVertexBuffer* vertices,
                                           TD3DIndexBuffer* indices, const D3DMATERIAL8& material) {
  TD3DStateBlockDesc desc;
  desc.Name = std::move(name);
  desc.VertexBuffer = vertices;
  desc.IndexBuffer = indices;
  desc.FVF = fvf;
  desc.HasMaterial = true;
  desc.Material = material;
  desc.ColorOp = D3DTOP_DISABLE;
  desc.AlphaOp = D3DTOP_DISABLE;
  desc.SetColorVertex = true;
  desc.ColorVertex = false;
  desc.AlphaBlend = false;
  return desc;
}
