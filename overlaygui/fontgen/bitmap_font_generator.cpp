#include "overlaygui/fontgen/bitmap_font_generator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine3d/device/d2d_font_metrics.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "platform/graphics/image_file.h"

namespace {

// Pixels per point at 96 dpi.
constexpr double PixelsPerPoint = 96.0 / 72.0;

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using TLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using TFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

TFace OpenFace(FT_Library library, const std::string& path, double points, double widthScale) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || !face)
    throw EInvalidArgument("Cannot open font face " + path);
  TFace owned(face);
  if (!FT_IS_SCALABLE(face)) throw EInvalidArgument("Font face " + path + " has no scalable outlines");
  const auto size = FT_F26Dot6(std::lround(points * 64));
  if (FT_Set_Char_Size(face, 0, size, 96, 96) != 0)
    throw EInvalidArgument("Font face " + path + " cannot be set to " + std::to_string(points) + " points");
  if (widthScale != 1) {
    // Outlines and advances alike; 16.16 fixed point.
    FT_Matrix condense{FT_Fixed(std::lround(widthScale * 65536)), 0, 0, 0x10000};
    FT_Set_Transform(face, &condense, nullptr);
  }
  return owned;
}

// Control codes, DEL and the undefined bytes (mapped to C1 controls).
bool IsControl(char16_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

char16_t CodePoint(int code) {
  const char byte = char(uint8_t(code));
  return Cp1252ToUtf16(std::string_view(&byte, 1))[0];
}

// One rendered glyph: its widths and its coverage, rows from the top.
struct TGlyphInk {
  int16_t A = 0, B = 0, C = 0;
  // Rows of the bitmap above the baseline (FreeType's bitmap_top).
  int32_t Top = 0;
  int32_t Rows = 0;
  std::vector<uint8_t> Coverage;
};

TGlyphInk RenderGlyph(FT_Face face, FT_UInt index, const std::string& path) {
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    throw EInvalidArgument("Font face " + path + " cannot render glyph " + std::to_string(index));
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  TGlyphInk ink;
  const int32_t advance = int32_t((slot->advance.x + 32) >> 6);
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    ink.C = int16_t(advance);
    return ink;
  }
  ink.A = int16_t(slot->bitmap_left);
  ink.B = int16_t(bm.width);
  ink.C = int16_t(advance - ink.A - ink.B);
  ink.Top = slot->bitmap_top;
  ink.Rows = int32_t(bm.rows);
  ink.Coverage.resize(size_t(bm.width) * bm.rows);
  for (unsigned r = 0; r < bm.rows; ++r)
    std::copy_n(bm.buffer + ptrdiff_t(r) * bm.pitch, bm.width, ink.Coverage.begin() + ptrdiff_t(r) * bm.width);
  return ink;
}

// A run-length coded 32-bit TGA, rows from the top: the images are mostly
// empty, so this keeps them a few kilobytes instead of a megabyte. Packets
// never cross a row, as readers expect.
std::vector<uint8_t> EncodeRleTga(const TGfxImage& image) {
  std::vector<uint8_t> v(18, 0);
  v[2] = 10;
  v[12] = uint8_t(image.Width);
  v[13] = uint8_t(image.Width >> 8);
  v[14] = uint8_t(image.Height);
  v[15] = uint8_t(image.Height >> 8);
  v[16] = 32;
  v[17] = 0x28;  // 8 alpha bits, rows from the top
  const auto put = [&v](D3DCOLOR c) {
    v.push_back(uint8_t(c));
    v.push_back(uint8_t(c >> 8));
    v.push_back(uint8_t(c >> 16));
    v.push_back(uint8_t(c >> 24));
  };
  for (uint32_t y = 0; y < image.Height; ++y) {
    const D3DCOLOR* row = image.Pixels.data() + size_t(y) * image.Width;
    for (uint32_t x = 0; x < image.Width;) {
      uint32_t run = 1;
      while (x + run < image.Width && run < 128 && row[x + run] == row[x]) ++run;
      if (run > 1) {
        v.push_back(uint8_t(0x80 | (run - 1)));
        put(row[x]);
        x += run;
        continue;
      }
      // A raw packet up to the next pair of equal pixels.
      uint32_t raw = 1;
      while (x + raw < image.Width && raw < 128 &&
             !(x + raw + 1 < image.Width && row[x + raw] == row[x + raw + 1]))
        ++raw;
      v.push_back(uint8_t(raw - 1));
      for (uint32_t i = 0; i < raw; ++i) put(row[x + i]);
      x += raw;
    }
  }
  return v;
}

void Put32(std::vector<uint8_t>& d, size_t at, int32_t v) {
  for (size_t i = 0; i < 4; ++i) d[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
void Put16(std::vector<uint8_t>& d, size_t at, int16_t v) {
  d[at] = uint8_t(uint16_t(v));
  d[at + 1] = uint8_t(uint16_t(v) >> 8);
}

int32_t FitTextureSize(const int32_t widths[256], int32_t lineHeight, const std::string& name) {
  TD2DFontMetrics::TCellOrigin origins[256];
  for (int32_t size = 32; size <= GeneratedMaxTextureSize; size *= 2) {
    TD2DFontMetrics::CellOrigins(widths, lineHeight, size, origins);
    bool fits = true;
    for (int c = 0; c < 256 && fits; ++c)
      fits = origins[c].X + widths[c] <= size && origins[c].Y + lineHeight <= size;
    if (fits) return size;
  }
  throw EInvalidArgument("Font " + name + " does not fit a " + std::to_string(GeneratedMaxTextureSize) +
                         " pixel texture");
}

}  // namespace

TBitmapFont GenerateBitmapFont(const TBitmapFontSource& source) {
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) throw EInvalidArgument("Cannot start the FreeType library");
  const TLibrary library(rawLibrary);
  // The faces' own hints in both directions, as the screen fonts of the
  // desktop render them: stems land on whole pixels and small text stays
  // crisp (the newer interpreter hints vertically only and blurs stems).
  FT_UInt interpreter = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(rawLibrary, "truetype", "interpreter-version", &interpreter);
  const TFace primary = OpenFace(rawLibrary, source.FacePath, source.Points, source.WidthScale);
  TFace fallback;
  if (!source.FallbackPath.empty()) fallback = OpenFace(rawLibrary, source.FallbackPath, source.Points, source.WidthScale);

  // 1. Line metrics from the primary face (hinted sizes are whole pixels).
  const FT_Size_Metrics& sm = primary->size->metrics;
  const int32_t heightA = int32_t((sm.ascender + 63) >> 6);
  const int32_t heightB = int32_t((-sm.descender + 63) >> 6);
  const int32_t lineHeight = heightA + heightB;
  const int32_t lineGap = std::max<int32_t>(0, int32_t((sm.height + 32) >> 6) - lineHeight);
  // About 11 degrees of synthetic slant.
  const int32_t slant = std::max<int32_t>(1, int32_t(std::lround(lineHeight * 0.2)));

  // 2. Every code's glyph, from the face that has it.
  std::array<TGlyphInk, 256> glyphs;
  for (int code = 0; code < 256; ++code) {
    const char16_t cp = CodePoint(code);
    if (IsControl(cp)) continue;
    FT_Face face = primary.get();
    const std::string* path = &source.FacePath;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 && fallback) {
      if (const FT_UInt other = FT_Get_Char_Index(fallback.get(), cp); other != 0) {
        face = fallback.get();
        path = &source.FallbackPath;
        index = other;
      }
    }
    glyphs[size_t(code)] = RenderGlyph(face, index, *path);
  }

  // 3. The cells as the reader lays them out, in the smallest square image.
  int32_t widths[256];
  for (int c = 0; c < 256; ++c) widths[c] = glyphs[size_t(c)].B + GeneratedCellExtra;
  TBitmapFont out;
  out.TextureSize = FitTextureSize(widths, lineHeight, source.Name);
  const int32_t size = out.TextureSize;
  TD2DFontMetrics::TCellOrigin origins[256];
  TD2DFontMetrics::CellOrigins(widths, lineHeight, size, origins);

  // 4. White everywhere, so filtered edges do not darken; coverage in alpha.
  TGfxImage image;
  image.Width = image.Height = uint32_t(size);
  image.Pixels.assign(size_t(size) * size_t(size), 0x00FFFFFFu);
  for (int c = 0; c < 256; ++c) {
    const TGlyphInk& g = glyphs[size_t(c)];
    for (int32_t r = 0; r < g.Rows; ++r) {
      // Ink outside the line (tall accents, deep descenders) is cut.
      const int32_t y = heightA - g.Top + r;
      if (y < 0 || y >= lineHeight) continue;
      for (int32_t x = 0; x < g.B; ++x) {
        const uint8_t a = g.Coverage[size_t(r) * size_t(g.B) + size_t(x)];
        image.Pixels[size_t(origins[c].Y + y) * size_t(size) + size_t(origins[c].X + x)] =
            (uint32_t(a) << 24) | 0xFFFFFFu;
      }
    }
  }
  out.Image = EncodeRleTga(image);

  // 5. The metrics, field by field.
  out.Metrics.assign(FontMetricsFileSize, 0);
  const int32_t header[7] = {GeneratedRowGap, lineGap, heightA, heightB, GeneratedCellExtra, slant, size};
  for (size_t i = 0; i < 7; ++i) Put32(out.Metrics, 4 * i, header[i]);
  for (size_t c = 0; c < 256; ++c) {
    const size_t at = FontMetricsGlyphOffset + 6 * c;
    Put16(out.Metrics, at, glyphs[c].A);
    Put16(out.Metrics, at + 2, glyphs[c].B);
    Put16(out.Metrics, at + 4, glyphs[c].C);
  }
  return out;
}

std::vector<TBitmapFontSource> SystemFontSources(const std::string& root) {
  const std::string arial = root + "/liberation/LiberationSans-Regular.ttf";
  const std::string trebuchet = root + "/dejavu/DejaVuSansCondensed.ttf";
  const std::string digital = root + "/dseg/DSEG7Classic-Bold.ttf";
  const std::string digitalFallback = root + "/dejavu/DejaVuSansMono-Bold.ttf";
  return {
      {"Trebuchet MS10", trebuchet, "", 10},
      {"Trebuchet MS16", trebuchet, "", 16},
      {"Arial7", arial, "", 7},
      {"Arial8", arial, "", 8},
      {"Arial10", arial, "", 10},
      // The seven-segment face condensed to the instruments' read-out
      // cells: a large digit 9 pixels wide, so that a longitude of 179 degrees
      // fits its 36 pixels, and a small one 7, so that a trip of 9999.90
      // fits its 51.
      {"Digital12Bold", digital, digitalFallback, 12, 0.55},
      {"Digital20Bold", digital, digitalFallback, 20, 0.42},
  };
}

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    throw EInOutError("Cannot write file " + path);
  if (std::fclose(f.release()) != 0) throw EInOutError("Cannot write file " + path);
}

}  // namespace

void WriteBitmapFont(const std::string& folder, const std::string& name, const TBitmapFont& font) {
  const std::string base = (folder.empty() ? std::string(".") : folder) + "/" + name;
  WriteFile(base + ".ktf", font.Metrics);
  WriteFile(base + ".tga", font.Image);
}
