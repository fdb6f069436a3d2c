// Writes the overlay's bitmap fonts from scalable faces: the ".ktf" metrics
// (1565 bytes, little-endian) and the ".tga" glyph image that the bitmap
// font reader lays out.
//
// Sizes are points at 96 dpi, so a 10-point font has an em of 13 1/3 pixels.
// The image is square, a power of two wide (the texture loader would rescale
// any other size and blur the glyphs), 32-bit white with the coverage in
// alpha. Each glyph's ink starts at its cell's left edge and sits on a
// baseline HeightA pixels below the cell's top; the cells follow in code
// order where TD2DFontMetrics::CellOrigins puts them. Codes are
// Windows-1252; control codes and the five bytes the code page leaves
// undefined have no width and no ink.
//
// FreeType's output depends only on its version and the face files, so the
// same inputs give the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TBitmapFontSource {
  // The font's name as the system asks for it ("Arial10").
  std::string Name;
  // The face whose glyphs are drawn.
  std::string FacePath;
  // The face for the codes FacePath lacks; may be empty.
  std::string FallbackPath;
  // Size in points at 96 dpi.
  double Points = 10;
  // Horizontal scale of outlines and advances; 1 draws the face as it is.
  double WidthScale = 1;
};

struct TBitmapFont {
  // The ".ktf" file's bytes.
  std::vector<uint8_t> Metrics;
  // The ".tga" file's bytes.
  std::vector<uint8_t> Image;
  int32_t TextureSize = 0;
};

// Space between the rows of list-type widgets, pixels.
inline constexpr int32_t GeneratedRowGap = 2;
// Extra cell width beyond the black box: the one-pixel gap LayoutGlyphs
// leaves between cells already keeps filtered samples apart.
inline constexpr int32_t GeneratedCellExtra = 0;
// Largest image the generator writes.
inline constexpr int32_t GeneratedMaxTextureSize = 4096;

// Renders one font. Raises EInvalidArgument ("Cannot open font face <path>",
// "Font face <path> has no scalable outlines", "Font <name> does not fit a
// <n> pixel texture") on faces it cannot use.
TBitmapFont GenerateBitmapFont(const TBitmapFontSource& Source);

// The system's fonts from the free faces the set-up installs, found under
// FontRoot (Debian's /usr/share/fonts/truetype): Liberation Sans stands in
// for Arial (metric-compatible), DejaVu Sans Condensed for Trebuchet MS, and
// DSEG7 Classic Bold with DejaVu Sans Mono Bold for the digital fonts.
std::vector<TBitmapFontSource> SystemFontSources(const std::string& FontRoot = "/usr/share/fonts/truetype");

// Writes Name.ktf and Name.tga into Folder (which must exist); raises
// EInOutError when a file cannot be written.
void WriteBitmapFont(const std::string& Folder, const std::string& Name, const TBitmapFont& Font);
