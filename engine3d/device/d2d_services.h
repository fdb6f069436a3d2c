// What the device owner needs of the overlay GUI: the pre-transformed
// vertex of all 2D drawing, the font manager's device hooks (which fill
// the shared quad index buffer) and
// the screen-rectangle vertex builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/d3d_types.h"

class TDirect3D;
class TD3DIndexBufferStatic;
class TD3DVertexStream;

// Pre-transformed vertex: position in screen pixels (x right, y down), z
// 0..1, rhw = 1 / w, ARGB colour, texture coordinates. 28 bytes, format
// XYZRHW + DIFFUSE + TEX1.
struct Vertex2D {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(Vertex2D) == 28);
static_assert(offsetof(Vertex2D, color) == 16 && offsetof(Vertex2D, u) == 20);
inline constexpr uint32_t FVF_Vertex2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(FVF_Vertex2D == 0x144);

// Quads the shared index buffer covers: four vertices and six indices each.
inline constexpr int32_t QuadIndexBufferQuads = 1024;
inline constexpr int32_t QuadIndexBufferIndices = 6 * QuadIndexBufferQuads;

// Four vertices of a triangle strip covering the screen rectangle (left,
// top, width, height in pixels) with one colour and the texture rectangle
// texRect = left u, top v, right u, bottom v. The strip runs top left, top
// right, bottom left, bottom right, so both triangles are clockwise (front
// facing).
void BuildTexturedQuadVertices(Vertex2D out[4], float left, float top, float width, float height, D3DCOLOR color,
                               const float texRect[4]);

// The 2D font manager: one metrics object and one font per name, the
// vertex array all text drawing shares, and the device's share of the
// quad index buffer. Metrics live until the manager goes; a font lives
// while someone holds it, and a font still held then is detached.
class TD2DFont;
class TD2DFontMetrics;
class TD2DTextCache;
class ID2DFont;

class TD2DFontManager {
 public:
  explicit TD2DFontManager(TDirect3D* direct3D);
  ~TD2DFontManager();
  TD2DFontManager(const TD2DFontManager&) = delete;
  TD2DFontManager& operator=(const TD2DFontManager&) = delete;

  // The device was created / destroyed.
  void DeviceRestored() { FDeviceReady = true; }
  void DeviceLost() { FDeviceReady = false; }
  // Before a reset: forget the stream.
  void ReleaseIndexBuffer();
  // After every restore: keep the stream and fill the whole quad index
  // buffer with 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1 for quad i.
  void CreateIndexBuffer(TD3DVertexStream* stream, TD3DIndexBufferStatic& quadIndexBuffer);

  // The font of that name (empty: the default font). Metrics are read from
  // the font folder on first use (".ktf", the stream's "Cannot open file "
  // error when missing) and kept; the image is the ".tga" of the same name.
  // Names are matched ignoring case; a name cannot reach outside the folder.
  std::shared_ptr<ID2DFont> GetFont(const std::string& name);
  // Metrics already read (tests and the generator's read-back).
  const TD2DFontMetrics* FindMetrics(const std::string& name) const;
  int32_t FontCount() const { return int32_t(FFonts.size()); }

  bool DeviceReady() const { return FDeviceReady; }
  bool Restored() const { return FRestored; }
  bool IndexBufferReady() const { return FRestored; }
  TD3DVertexStream* Stream2D() const { return FStream2D; }
  TDirect3D* Direct3D() const { return FDirect3D; }
  // 4096 vertices: 1024 characters of four.
  Vertex2D* Vertices() { return FVertices.get(); }

  // The atlas of repeated texts (off until enabled).
  TD2DTextCache& TextCache() { return *FTextCache; }

  // Fonts register and unregister themselves.
  void FontCreated(TD2DFont* font);
  void FontDestroyed(TD2DFont* font);

 private:
  TDirect3D* FDirect3D;
  bool FDeviceReady = false;
  bool FRestored = false;
  TD3DVertexStream* FStream2D = nullptr;
  std::vector<std::unique_ptr<TD2DFontMetrics>> FMetrics;
  std::vector<TD2DFont*> FFonts;
  std::unique_ptr<Vertex2D[]> FVertices;
  std::unique_ptr<TD2DTextCache> FTextCache;
};
