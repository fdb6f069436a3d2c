/*
 * Learns which runs of glyphs come back frame after frame and replaces their quads with a few
 * quads read from an atlas. Lookup keys a run by font, accelerator flag, glyph range and text, and
 * moves its entry from seen to waiting when it comes back in the next frame. BeginFrame, which
 * must run before the frame's lookups, gives waiting entries a place and copies their texels, so
 * later lookups return quads. The frame counter drives this, and the shelf position shared by
 * Place and ForgetStrips says which part of the atlas is taken.
 */
#include "engine3d/device/d2d_text_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_textures.h"

namespace {

// Entries kept at most; past it every entry is forgotten (texts that
// change every frame must not grow the table without end).
constexpr size_t kMaxEntries = 4096;

constexpr char CR = 13;

// v as a whole number, when it is one.
bool Whole(float v, int32_t& out) {
  // The tolerance absorbs float rounding from the layout: 12.0004 gives 12, while 10.5 is refused
  // and out stays as it was.
  const float r = std::round(v);
  if (std::fabs(v - r) > 1e-3f) return false;
  out = int32_t(r);
  return true;
}

}  // namespace

// Defined here because deleting FAtlas needs the full TD3DTexture type, which the header only
// declares.
TD2DTextCache::~TD2DTextCache() = default;

void TD2DTextCache::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Clear();
}

// The atlas texture itself is kept for reuse. Entries hold raw font pointers, both in the key and
// in Font, so they must be dropped before a font's address can be used again.
void TD2DTextCache::Clear() {
  FEntries.clear();
  FWaiting.clear();
  FShelfY = FShelfHeight = FShelfX = 0;
  FFull = false;
  FHits = FStripsWritten = 0;
}

void TD2DTextCache::ForgetStrips() {
  // A SeenFrame of 0 can't pass for the previous frame, since BeginFrame has raised FFrame to at
  // least 2 before any strip exists. Each text must therefore be seen in two frames again. State 3
  // stays, as the layout that ruled it out hasn't changed.
  for (auto& [key, e] : FEntries)
    if (e.State == 1 || e.State == 2) e.State = 0, e.SeenFrame = 0;
  FWaiting.clear();
  FShelfY = FShelfHeight = FShelfX = 0;
  FFull = false;
}

bool TD2DTextCache::Qualifies(const TD2DFont& Font, const TD2DTextRun& Run, std::string_view Text) {
  const TD2DFontMetrics* m = Font.Metrics();
  const TD3DTexture* t = Font.Texture();
  if (!m || !t || !t->DeviceInterface() || t->Format() != D3DFMT_A8R8G8B8) return false;
  // LayOut turns u and v into texels with TextureSize, which holds only when the image really has
  // that size.
  if (m->TextureSize <= 0 || t->Width() != uint32_t(m->TextureSize) || t->Height() != uint32_t(m->TextureSize))
    return false;
  if (Run.ScaleX != 1.0f || Run.ScaleY != 1.0f || Run.Angle != 0.0f || (Run.Flags & dfFiltered)) return false;
  if ((Run.Flags & dfSlanted) && m->Slant != 0) return false;
  return Text.find(CR) == std::string_view::npos;
}

// Turns the glyph quads into cells measured from the first glyph's left edge, so the result holds
// wherever the text is drawn later. It returns false as soon as a quad breaks the one texel to one
// pixel rule; the caller then discards what was filled in.
bool TD2DTextCache::LayOut(const TD2DFont& Font, const Vertex2D* G, int32_t Count, TEntry& Entry) {
  const int32_t size = Font.Metrics()->TextureSize;
  const float left = G[1].x, top = G[1].y, bottom = G[0].y;
  if (!Whole(bottom - top, Entry.Height) || Entry.Height <= 0 || Entry.Height > int32_t(AtlasHeight)) return false;
  std::vector<TCell> cells;
  int32_t span = 0;
  for (int32_t i = 0; i < Count; ++i) {
    const Vertex2D *bl = G + 4 * i, *tl = bl + 1, *br = bl + 2, *tr = bl + 3;
    // Each quad must be an upright rectangle sharing the first glyph's top and bottom, because a
    // strip has one height.
    if (bl->x != tl->x || br->x != tr->x || tl->y != top || tr->y != top || bl->y != bottom || br->y != bottom)
      return false;
    if (bl->color != G[0].color || tl->color != G[0].color || br->color != G[0].color || tr->color != G[0].color)
      return false;
    TCell c{};
    int32_t right = 0, imageRight = 0, imageBottom = 0;
    // With a 256 texel image, a u of 0.125 gives column 32.
    if (!Whole(bl->x - left, c.StripX) || !Whole(br->x - left, right) || !Whole(bl->u * float(size), c.ImageX) ||
        !Whole(br->u * float(size), imageRight) || !Whole(tl->v * float(size), c.ImageY) ||
        !Whole(bl->v * float(size), imageBottom))
      return false;
    c.Width = right - c.StripX;
    // A cell of no width draws nothing.
    if (c.Width == 0) continue;
    // Equal widths and heights on screen and in the image mean one texel per pixel.
    if (c.Width < 0 || c.StripX < 0 || imageRight - c.ImageX != c.Width || imageBottom - c.ImageY != Entry.Height)
      return false;
    if (c.ImageX < 0 || c.ImageY < 0 || imageRight > size || imageBottom > size) return false;
    span = std::max(span, right);
    cells.push_back(c);
  }
  if (cells.empty()) return false;

  // The text states take the colour from the vertices and only the alpha
  // from the texture (see TD3DInternalBlock::TextOpsBlock): a texel of no
  // ink leaves the pixel as it was whatever its colour, so cells may share
  // pixels where at most one of them has ink. A cell that inks a pixel the
  // piece has inked already starts the next piece.
  IGfxTexture* image = Font.Texture()->DeviceInterface();
  D3DLOCKED_RECT from{};
  if (!image || Failed(image->LockRect(0, from, nullptr, D3DLOCK_READONLY))) return false;
  const auto alpha = [&](const TCell& c, int32_t x, int32_t y) {
    // An A8R8G8B8 texel lies in memory as blue, green, red, alpha, so byte 3 is the alpha.
    return static_cast<const uint8_t*>(from.pBits)[size_t(c.ImageY + y) * size_t(from.Pitch) + size_t(c.ImageX + x) * 4 + 3];
  };
  // One flag per pixel of the whole run; span is the furthest right edge, so StripX + x stays
  // inside a row.
  std::vector<uint8_t> inked(size_t(span) * size_t(Entry.Height), 0);
  Entry.Pieces.clear();
  Entry.Pieces.emplace_back();
  for (const TCell& c : cells) {
    bool clash = false;
    for (int32_t y = 0; y < Entry.Height && !clash; ++y)
      for (int32_t x = 0; x < c.Width && !clash; ++x)
        clash = alpha(c, x, y) != 0 && inked[size_t(y) * size_t(span) + size_t(c.StripX + x)] != 0;
    if (clash) {
      // The new piece starts with a clean map, and the clashing cell becomes its first, so no
      // piece is left without cells.
      std::fill(inked.begin(), inked.end(), 0);
      Entry.Pieces.emplace_back();
    }
    for (int32_t y = 0; y < Entry.Height; ++y)
      for (int32_t x = 0; x < c.Width; ++x)
        if (alpha(c, x, y) != 0) inked[size_t(y) * size_t(span) + size_t(c.StripX + x)] = 1;
    Entry.Pieces.back().Cells.push_back(c);
  }
  image->UnlockRect(0);
  for (TPiece& p : Entry.Pieces) {
    // Cells are moved to start at the piece's own left edge: cells at 30 and 37, both 8 wide, give
    // Left 30, Width 15 and strip columns 0 and 7.
    p.Left = p.Cells.front().StripX;
    int32_t right = 0;
    for (const TCell& c : p.Cells) p.Left = std::min(p.Left, c.StripX), right = std::max(right, c.StripX + c.Width);
    for (TCell& c : p.Cells) c.StripX -= p.Left;
    p.Width = right - p.Left;
    if (p.Width > int32_t(AtlasWidth)) return false;
  }
  return true;
}

int32_t TD2DTextCache::Lookup(const TD2DFont& Font, const TD2DTextRun& Run, std::string_view Text, int32_t First,
                              const Vertex2D* Glyphs, int32_t GlyphCount, const Vertex2D*& Quads) {
  if (!FEnabled || GlyphCount <= 0) return 0;
  // Nothing is decided on a font whose image is not on a device yet.
  if (!Font.Texture() || !Font.Texture()->DeviceInterface()) return 0;
  const TD2DFont* font = &Font;
  const int32_t range[2] = {First, GlyphCount};
  // The font's address goes in as raw bytes. Position and colour stay out of the key because the
  // quads take them from the glyphs passed in, so a moved or recoloured text keeps its strips.
  FKey.assign(reinterpret_cast<const char*>(&font), sizeof font);
  FKey.push_back(char(Run.Flags & dfAccel));
  FKey.append(reinterpret_cast<const char*>(range), sizeof range);
  FKey.append(Text);
  auto [it, added] = FEntries.try_emplace(FKey);
  TEntry& e = it->second;
  if (added) {
    e.Font = font;
    e.SeenFrame = FFrame;
    e.State = Qualifies(Font, Run, Text) && LayOut(Font, Glyphs, GlyphCount, e) ? 0 : 3;
    if (e.State == 3) e.Pieces.clear();
    return 0;
  }
  switch (e.State) {
    case 0:
      // A text first seen in frame 5 and again in frame 6 waits here and gets its strips in frame
      // 7. A second draw within one frame finds state 1 and isn't queued twice.
      if (e.SeenFrame + 1 == FFrame) {
        e.State = 1;
        FWaiting.push_back(FKey);
      } else {
        e.SeenFrame = FFrame;
      }
      return 0;
    case 2: break;
    default: return 0;
  }
  if (!FAtlas || !FAtlas->DeviceInterface()) return 0;
  e.SeenFrame = FFrame;
  const float left = Glyphs[1].x, top = Glyphs[1].y, bottom = Glyphs[0].y;
  const D3DCOLOR color = Glyphs[0].color;
  const float z = Glyphs[0].z, rhw = Glyphs[0].rhw;
  FQuads.resize(4 * e.Pieces.size());
  Vertex2D* q = FQuads.data();
  for (const TPiece& p : e.Pieces) {
    const float x0 = left + float(p.Left), x1 = x0 + float(p.Width);
    // AtlasX 256 and Width 128 give u from 0.25 to 0.375.
    const float u1 = float(p.AtlasX) / float(AtlasWidth), u2 = float(p.AtlasX + p.Width) / float(AtlasWidth);
    const float v1 = float(p.AtlasY) / float(AtlasHeight), v2 = float(p.AtlasY + e.Height) / float(AtlasHeight);
    *q++ = {x0, bottom, z, rhw, color, u1, v2};
    *q++ = {x0, top, z, rhw, color, u1, v1};
    *q++ = {x1, bottom, z, rhw, color, u2, v2};
    *q++ = {x1, top, z, rhw, color, u2, v1};
  }
  ++FHits;
  Quads = FQuads.data();
  return int32_t(FQuads.size());
}

bool TD2DTextCache::Place(TPiece& Piece, int32_t Height) {
  // Strips go left to right on shelves as high as their first strip.
  if (FShelfX + Piece.Width > int32_t(AtlasWidth) || Height > FShelfHeight) {
    FShelfY += FShelfHeight;
    FShelfX = 0;
    FShelfHeight = Height;
  }
  if (FShelfY + Height > int32_t(AtlasHeight)) return false;
  Piece.AtlasX = FShelfX;
  Piece.AtlasY = FShelfY;
  FShelfX += Piece.Width;
  return true;
}

bool TD2DTextCache::WriteStrip(const TEntry& Entry, const TPiece& Piece) {
  IGfxTexture* dst = FAtlas ? FAtlas->DeviceInterface() : nullptr;
  IGfxTexture* src = Entry.Font && Entry.Font->Texture() ? Entry.Font->Texture()->DeviceInterface() : nullptr;
  if (!dst || !src) return false;
  D3DLOCKED_RECT from{}, to{};
  if (Failed(src->LockRect(0, from, nullptr, D3DLOCK_READONLY))) return false;
  const TGfxRect rect{Piece.AtlasX, Piece.AtlasY, Piece.AtlasX + Piece.Width, Piece.AtlasY + Entry.Height};
  if (Failed(dst->LockRect(0, to, &rect, 0))) {
    src->UnlockRect(0);
    return false;
  }
  // Only the texels with ink are copied; no two cells of a piece ink one
  // pixel (LayOut).
  for (int32_t y = 0; y < Entry.Height; ++y) {
    auto* row = static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch);
    // The place may still hold texels from before the atlas was emptied, and those would show
    // between the cells.
    std::memset(row, 0, size_t(Piece.Width) * 4);
    for (const TCell& c : Piece.Cells) {
      const uint8_t* texel =
          static_cast<const uint8_t*>(from.pBits) + size_t(c.ImageY + y) * size_t(from.Pitch) + size_t(c.ImageX) * 4;
      uint8_t* out = row + size_t(c.StripX) * 4;
      for (int32_t x = 0; x < c.Width; ++x, texel += 4, out += 4)
        if (texel[3] != 0) std::memcpy(out, texel, 4);
    }
  }
  dst->UnlockRect(0);
  src->UnlockRect(0);
  ++FStripsWritten;
  return true;
}

void TD2DTextCache::BeginFrame(TD3DTextureManager& Textures) {
  if (!FEnabled) return;
  ++FFrame;
  if (FEntries.size() > kMaxEntries) Clear();
  if (!FAtlas)
    FAtlas = Textures.CreateBlankTexture("", AtlasWidth, AtlasHeight, D3DFMT_A8R8G8B8, false,
                                         MakeDelegate<&TD2DTextCache::AtlasChanged>(this));
  // Emptying waits for the next frame, so strips placed before the atlas ran full can still be
  // drawn in the current one.
  if (FFull) ForgetStrips();
  for (const std::string& key : FWaiting) {
    auto it = FEntries.find(key);
    if (it == FEntries.end() || it->second.State != 1) continue;
    TEntry& e = it->second;
    bool placed = !FFull;
    for (TPiece& p : e.Pieces) placed = placed && Place(p, e.Height);
    if (!placed) {
      FFull = true;
      e.State = 0;
      e.SeenFrame = 0;
      continue;
    }
    bool written = true;
    // WriteStrip stands first so that the remaining strips are still tried after one fails.
    for (const TPiece& p : e.Pieces) written = WriteStrip(e, p) && written;
    e.State = written ? 2 : 3;
  }
  FWaiting.clear();
}

void TD2DTextCache::AtlasChanged(TObject*) { ForgetStrips(); }
