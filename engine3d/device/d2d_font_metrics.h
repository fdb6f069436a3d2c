// The metrics of one bitmap font: the ".ktf" file (1565 bytes,
// little-endian, no signature) and the glyph cells it implies in the
// square ".tga" image.
//
// File layout: seven signed 32-bit fields (RowGap, LineGap, HeightA,
// HeightB, CellExtra, Slant, TextureSize), one reserved byte, then for codes
// 0..255 three signed 16-bit values A (space before), B (black-box width),
// C (space after) from offset 29. A short file leaves the missing fields 0;
// a header field beyond +-16384 raises "Invalid font metrics in <file>".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t FontMetricsFileSize = 1565;
inline constexpr size_t FontMetricsGlyphOffset = 29;

struct TD2DGlyph {
  int16_t A = 0, B = 0, C = 0;
  // A + B + C, pixels.
  int32_t Advance = 0;
  // B + CellExtra: the cell's width in the image, pixels.
  int32_t CellWidth = 0;
  // Texture rectangle of the cell.
  float U1 = 0, V1 = 0, U2 = 0, V2 = 0;
};

class TD2DFontMetrics {
 public:
  // Reads the file through a 32 KB buffer, then lays out the glyphs. A file
  // that cannot be opened raises the stream's "Cannot open file " error.
  explicit TD2DFontMetrics(const std::string& FileName);
  // From the file's bytes (size may be short); Name is the font's name.
  TD2DFontMetrics(const std::string& Name, const uint8_t* Data, size_t Size);

  const std::string& FileName() const noexcept { return FFileName; }
  const std::string& Name() const noexcept { return FName; }
  int32_t LineHeight() const noexcept { return HeightA + HeightB; }
  const TD2DGlyph& Glyph(uint8_t Code) const noexcept { return FGlyphs[Code]; }

  int32_t RowGap = 0, LineGap = 0, HeightA = 0, HeightB = 0, CellExtra = 0, Slant = 0, TextureSize = 0;

  // Cells in code order, left to right in rows LineHeight high, one pixel
  // between cells and rows. A texture size of 0 leaves every rectangle
  // empty, so nothing is drawn.
  void LayoutGlyphs();

  // The pixel origin of a cell as LayoutGlyphs places it (for the font
  // generator, which paints the image to match).
  struct TCellOrigin {
    int32_t X, Y;
  };
  static void CellOrigins(const int32_t CellWidths[256], int32_t LineHeight, int32_t TextureSize,
                          TCellOrigin Out[256]);

 private:
  void Parse(const uint8_t* Data, size_t Size);
  std::string FFileName;
  std::string FName;
  std::array<TD2DGlyph, 256> FGlyphs{};
};

// The file's name without folder ('/' or '\') and extension.
std::string FontNameFromFileName(const std::string& FileName);
