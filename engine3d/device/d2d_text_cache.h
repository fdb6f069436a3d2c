// Texts drawn again and again as a few quads each: an atlas of text strips.
//
// A text of the overlay costs two triangles per glyph, and a software
// renderer pays for each small triangle far more than for its pixels. A
// text drawn with the same font, flags and characters in two frames
// running gets strips of the atlas holding its glyph cells side by side,
// copied texel for texel from the font's image, and from the frame after on
// each strip is drawn as one quad. The quad samples every pixel's texel at
// the same place in the strip as the glyph's quad does in the font image,
// and texels without ink (alpha 0) leave the pixel as it was, so the
// picture is the same pixel for pixel.
//
// Only texts that map one texel to one pixel qualify: unscaled, unrotated,
// unfiltered and unslanted, on one line, from a 32-bit font image. Where
// two neighbouring cells ink the same pixel (that pixel blends twice) the
// text is cut into pieces with a strip each, drawn one after the other as
// the glyphs were; a text in two colours (an accelerator's letter) has
// strips per run of one colour. Other texts are drawn glyph by glyph.
//
// Strips are written between frames only (at the start of the overlay
// pass), so a texture already drawn from in a frame never changes under
// it. A full atlas is emptied and filled again from the texts in use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine3d/device/d2d_services.h"

class TD2DFont;
class TObject;
class TD3DTexture;
class TD3DTextureManager;
struct TD2DTextRun;

class TD2DTextCache {
 public:
  // Atlas size in pixels; texts wider than the atlas are never cached.
  static constexpr uint32_t AtlasWidth = 1024, AtlasHeight = 512;

  TD2DTextCache() = default;
  ~TD2DTextCache();
  TD2DTextCache(const TD2DTextCache&) = delete;
  TD2DTextCache& operator=(const TD2DTextCache&) = delete;

  // Off by default: on, the device owner's fonts draw through the atlas.
  void SetEnabled(bool Value);
  bool Enabled() const { return FEnabled; }
  // The start of an overlay pass: strips of the texts seen in the last
  // two frames are written; a full atlas is emptied first.
  void BeginFrame(TD3DTextureManager& Textures);
  // Everything is forgotten (a font went, the device went).
  void Clear();

  // The quads (BL, TL, BR, TR each) that draw the run of glyphs of one
  // colour from glyph First on (GlyphCount glyphs) of Text of Run in Font
  // from the atlas, in the order they must be drawn, and their vertex
  // count; 0 when its strips are not ready. A run not ready is noted; one
  // seen in two frames running gets its strips at the next frame. Glyphs
  // are the run's glyph quads as the font lays them out. The vertices stay
  // valid until the next Lookup.
  int32_t Lookup(const TD2DFont& Font, const TD2DTextRun& Run, std::string_view Text, int32_t First,
                 const Vertex2D* Glyphs, int32_t GlyphCount, const Vertex2D*& Quads);
  TD3DTexture* Atlas() const { return FAtlas.get(); }

  // Texts drawn from the atlas and strips written since the last Clear.
  uint32_t Hits() const { return FHits; }
  uint32_t StripsWritten() const { return FStripsWritten; }

 private:
  // Where each glyph's cell goes in the strip and comes from in the font
  // image, pixels.
  struct TCell {
    int32_t StripX, ImageX, ImageY, Width;
  };
  // Glyphs whose cells go into one strip: no pixel inked twice. A text
  // whose neighbouring cells ink the same pixel is cut there into pieces
  // drawn one after the other, as its glyphs were.
  struct TPiece {
    std::vector<TCell> Cells;
    // Left edge from the run's first cell, and width, pixels.
    int32_t Left = 0, Width = 0;
    // The strip's place in the atlas.
    int32_t AtlasX = 0, AtlasY = 0;
  };
  struct TEntry {
    // 0 seen, 1 waiting for its strips, 2 ready, 3 never (does not qualify).
    uint8_t State = 0;
    uint64_t SeenFrame = 0;
    const TD2DFont* Font = nullptr;
    int32_t Height = 0;
    std::vector<TPiece> Pieces;
  };
  static bool Qualifies(const TD2DFont& Font, const TD2DTextRun& Run, std::string_view Text);
  static bool LayOut(const TD2DFont& Font, const Vertex2D* Glyphs, int32_t GlyphCount, TEntry& Entry);
  bool Place(TPiece& Piece, int32_t Height);
  bool WriteStrip(const TEntry& Entry, const TPiece& Piece);
  void ForgetStrips();
  // The atlas was bound to another device texture: its strips are gone.
  void AtlasChanged(TObject* Sender);

  bool FEnabled = false;
  std::unique_ptr<TD3DTexture> FAtlas;
  std::unordered_map<std::string, TEntry> FEntries;
  std::vector<std::string> FWaiting;
  std::string FKey;
  std::vector<Vertex2D> FQuads;
  uint64_t FFrame = 1;
  // The shelf being filled: its top, height and next free column.
  int32_t FShelfY = 0, FShelfHeight = 0, FShelfX = 0;
  bool FFull = false;
  uint32_t FHits = 0, FStripsWritten = 0;
};
