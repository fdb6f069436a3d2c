// The vertex of the foam and spray particles, drawn with device lighting
// on through the wave field's spray vertex stream.
#pragma once

#include <cstdint>

#include "platform/graphics/d3d_types.h"

// World position (the particles draw with an identity world matrix), the
// normal (always straight up), the ARGB colour and one texture set.
struct TSprayVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t Diffuse;
  float u, v;
};
static_assert(sizeof(TSprayVertex) == 36);

inline constexpr uint32_t kSprayFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The air drag of a particle per component of the relative wind w, m/s²:
// |w| × w × this × the air density.
inline constexpr float kParticleDragFactor = 0.07418397626112759f;
