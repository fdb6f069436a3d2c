#include "engine3d/device/d2d_services.h"

#include <algorithm>
#include <cctype>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d2d_text_cache.h"
#include "engine3d/device/d3d_textures.h"
#include "platform/core/content_paths.h"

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

namespace {

bool SameNameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The font folder holds Windows separators; the file is found ignoring case
// and never outside the folder. Unresolvable names keep the plain path, so
// opening them fails with the stream's own error.
std::string FontFilePath(const std::string& name, const char* extension) {
  std::string folder = FontFolder();
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string file = name + extension;
  if (folder.empty()) folder = "./";
  if (auto resolved = TryResolveContentPath(folder, file)) return *resolved;
  std::string plain = file;
  std::replace(plain.begin(), plain.end(), '\\', '/');
  return folder + plain;
}

}  // namespace

TD2DFontManager::TD2DFontManager(TDirect3D* direct3D)
    : FDirect3D(direct3D),
      FVertices(std::make_unique<Vertex2D[]>(size_t(4 * QuadIndexBufferQuads))),
      FTextCache(std::make_unique<TD2DTextCache>()) {}

TD2DFontManager::~TD2DFontManager() {
  // Fonts outliving the manager must not reach the metrics freed here.
  for (TD2DFont* font : FFonts) font->Detach();
  FFonts.clear();
}

void TD2DFontManager::FontCreated(TD2DFont* font) { FFonts.push_back(font); }

void TD2DFontManager::FontDestroyed(TD2DFont* font) {
  // Strips name their font.
  FTextCache->Clear();
  FFonts.erase(std::remove(FFonts.begin(), FFonts.end(), font), FFonts.end());
}

const TD2DFontMetrics* TD2DFontManager::FindMetrics(const std::string& name) const {
  for (const auto& m : FMetrics)
    if (SameNameAscii(m->Name(), name)) return m.get();
  return nullptr;
}

std::shared_ptr<ID2DFont> TD2DFontManager::GetFont(const std::string& requested) {
  const std::string name = requested.empty() ? DefaultFontName() : requested;
  const TD2DFontMetrics* metrics = FindMetrics(name);
  if (!metrics) {
    auto read = std::make_unique<TD2DFontMetrics>(FontFilePath(name, ".ktf"));
    metrics = read.get();
    FMetrics.push_back(std::move(read));
  }
  for (TD2DFont* font : FFonts)
    if (SameNameAscii(font->Name(), metrics->Name())) {
      // Fonts are held by shared pointers created here.
      if (auto held = font->weak_from_this().lock()) return held;
    }
  std::unique_ptr<TD3DTexture> texture;
  if (FDirect3D) texture = FDirect3D->TextureManager().CreateTexture(FontFilePath(name, ".tga"), D3DFMT_UNKNOWN, false, {});
  return std::make_shared<TD2DFont>(this, metrics, std::move(texture));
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
