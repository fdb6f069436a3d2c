// The generated fonts read back by the bitmap font reader: every cell lies
// in the square image where the reader's layout puts it, ink stays inside
// the cells and starts at their left edge, glyphs sit on the baseline, and
// control codes have no width. Checked on the committed default fonts and
// on fonts rendered afresh from the set-up's faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d2d_services.h"
#include "overlaygui/fontgen/bitmap_font_generator.h"
#include "platform/core/exceptions.h"
#include "platform/graphics/image_file.h"

namespace {

const std::string FontDir = std::string(KV_SOURCE_DIR) + "/content/resource/fonts";

const char* const SystemFontNames[] = {"Trebuchet MS10", "Trebuchet MS16", "Arial7",       "Arial8",
                                       "Arial10",        "Digital12Bold",  "Digital20Bold"};

bool IsDigital(const std::string& name) { return name.rfind("Digital", 0) == 0; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A cell's pixel rectangle, recovered from the reader's texture coordinates.
struct TCell {
  int32_t X, Y, W, H;
};
TCell CellOf(const TD2DFontMetrics& m, int code) {
  const TD2DGlyph& g = m.Glyph(uint8_t(code));
  const float t = float(m.TextureSize);
  return {int32_t(std::lround(g.U1 * t)), int32_t(std::lround(g.V1 * t)), g.CellWidth, m.LineHeight()};
}

uint8_t AlphaAt(const TGfxImage& img, int32_t x, int32_t y) { return uint8_t(img.Pixels[size_t(y) * img.Width + x] >> 24); }

// Strongest coverage in a rectangle of the image.
uint8_t MaxAlpha(const TGfxImage& img, int32_t x, int32_t y, int32_t w, int32_t h) {
  uint8_t best = 0;
  for (int32_t j = y; j < y + h; ++j)
    for (int32_t i = x; i < x + w; ++i) best = std::max(best, AlphaAt(img, i, j));
  return best;
}

// Everything a font's two files must agree on.
void CheckFont(const std::string& name, const TD2DFontMetrics& m, const TGfxImage& img) {
  SCOPED_TRACE(name);
  const int32_t t = m.TextureSize;
  ASSERT_GT(t, 0);
  EXPECT_EQ(t & (t - 1), 0) << "texture size " << t << " is not a power of two";
  ASSERT_EQ(img.Width, uint32_t(t));
  ASSERT_EQ(img.Height, uint32_t(t));
  ASSERT_GT(m.LineHeight(), 4);
  EXPECT_GE(m.HeightA, m.HeightB);

  // Control codes and the code page's undefined bytes: no width at all.
  std::vector<int> controls;
  for (int c = 0; c < 32; ++c) controls.push_back(c);
  for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) controls.push_back(c);
  for (int c : controls) {
    const TD2DGlyph& g = m.Glyph(uint8_t(c));
    EXPECT_EQ(g.A | g.B | g.C, 0) << "code " << c;
  }
  EXPECT_EQ(m.Glyph(' ').B, 0);
  EXPECT_GT(m.Glyph(' ').Advance, 0);

  // Cells inside the image; ink only inside cells, white everywhere.
  std::vector<uint8_t> inCell(size_t(t) * size_t(t), 0);
  for (int c = 0; c < 256; ++c) {
    const TCell cell = CellOf(m, c);
    ASSERT_GE(cell.X, 0);
    ASSERT_LE(cell.X + cell.W, t) << "code " << c;
    ASSERT_LE(cell.Y + cell.H, t) << "code " << c;
    for (int32_t y = cell.Y; y < cell.Y + cell.H; ++y)
      for (int32_t x = cell.X; x < cell.X + cell.W; ++x) inCell[size_t(y) * size_t(t) + size_t(x)] = 1;
  }
  size_t stray = 0, coloured = 0;
  for (size_t i = 0; i < img.Pixels.size(); ++i) {
    if ((img.Pixels[i] & 0xFFFFFFu) != 0xFFFFFFu) ++coloured;
    if ((img.Pixels[i] >> 24) != 0 && !inCell[i]) ++stray;
  }
  EXPECT_EQ(stray, 0u) << "pixels with coverage outside every cell";
  EXPECT_EQ(coloured, 0u) << "pixels that are not white";

  // Letters and digits have ink, and a stem glyph's ink starts at its
  // cell's left edge.
  for (int c : {int('0'), int('8'), int('A'), int('E'), int('H'), int('b'), int('d'), 0xC9 /* E acute */}) {
    const TCell cell = CellOf(m, c);
    EXPECT_GT(cell.W, 0) << "code " << c;
    EXPECT_GT(MaxAlpha(img, cell.X, cell.Y, cell.W, cell.H), 128) << "code " << c;
  }
  const int stem = IsDigital(name) ? '8' : 'H';
  const TCell s = CellOf(m, stem);
  EXPECT_GT(MaxAlpha(img, s.X, s.Y, 1, s.H), 0) << "no ink in the left column";
  EXPECT_GT(MaxAlpha(img, s.X, s.Y, 2, s.H), 128) << "the stem is not at the left edge";

  if (!IsDigital(name)) {
    // 'H' stands on the baseline HeightA rows down; 'g' descends below it.
    EXPECT_GT(MaxAlpha(img, s.X, s.Y + m.HeightA - 1, s.W, 1), 128);
    EXPECT_LT(MaxAlpha(img, s.X, s.Y + m.HeightA, s.W, m.HeightB), 64);
    const TCell g = CellOf(m, 'g');
    EXPECT_GT(MaxAlpha(img, g.X, g.Y + m.HeightA, g.W, m.HeightB), 128);
    // Both faces have figures of one width, as the originals do.
    for (int c = '1'; c <= '9'; ++c) EXPECT_EQ(m.Glyph(uint8_t(c)).Advance, m.Glyph('0').Advance) << char(c);
    EXPECT_GT(m.Glyph('W').Advance, m.Glyph('i').Advance);
    EXPECT_GT(m.Glyph(0x80).B, 0) << "the euro sign (0x80) has no glyph";
  }
}

TEST(GeneratedFonts, CommittedFontsReadBackConsistently) {
  for (const char* name : SystemFontNames) {
    const std::string base = FontDir + "/" + name;
    const TD2DFontMetrics m(base + ".ktf");
    EXPECT_EQ(m.Name(), name);
    TGfxImage img;
    ASSERT_EQ(LoadImageFile(base + ".tga", img), D3D_OK) << base;
    CheckFont(name, m, img);
  }
}

TEST(GeneratedFonts, SizesReadAsPointsAt96Dpi) {
  auto lineHeight = [](const char* name) { return TD2DFontMetrics(FontDir + "/" + name + ".ktf").LineHeight(); };
  // Liberation Sans: ascent 0.905 em and descent 0.212 em; at 96 dpi a
  // point is 4/3 pixel, and hinting rounds each part up to a pixel.
  const struct {
    const char* Name;
    double Points;
  } rows[] = {{"Arial7", 7}, {"Arial8", 8}, {"Arial10", 10}};
  for (const auto& r : rows) {
    const double em = r.Points * 96 / 72;
    EXPECT_GE(lineHeight(r.Name), int32_t(em * 1.117)) << r.Name;
    EXPECT_LE(lineHeight(r.Name), int32_t(em * 1.117) + 2) << r.Name;
  }
  EXPECT_GT(lineHeight("Trebuchet MS16"), lineHeight("Trebuchet MS10"));
  EXPECT_GT(lineHeight("Digital20Bold"), lineHeight("Digital12Bold"));
}

TEST(GeneratedFonts, FontManagerFindsTheDefaultFontByItsName) {
  SetFontFolder(FontDir, "Trebuchet MS10");
  TD2DFontManager manager(nullptr);
  const auto font = manager.GetFont("");
  ASSERT_TRUE(font);
  const TD2DFontMetrics* m = manager.FindMetrics("trebuchet ms10");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(font->GetLineHeight(), m->LineHeight());
  int32_t w = 0, h = 0;
  font->MeasureText("Hi", false, w, h);
  EXPECT_EQ(w, m->Glyph('H').Advance + m->Glyph('i').Advance);
  EXPECT_EQ(h, m->LineHeight());
  SetFontFolder("", "Trebuchet MS10");
}

// The set-up's faces; tests that render afresh skip without them.
bool FacesInstalled() {
  for (const TBitmapFontSource& s : SystemFontSources())
    if (!std::filesystem::exists(s.FacePath) || (!s.FallbackPath.empty() && !std::filesystem::exists(s.FallbackPath)))
      return false;
  return true;
}

TEST(GeneratedFonts, RenderingIsRepeatableAndMatchesTheCommittedFiles) {
  if (!FacesInstalled()) GTEST_SKIP() << "the set-up's font faces are not installed";
  for (const TBitmapFontSource& source : SystemFontSources()) {
    SCOPED_TRACE(source.Name);
    const TBitmapFont a = GenerateBitmapFont(source);
    const TBitmapFont b = GenerateBitmapFont(source);
    ASSERT_EQ(a.Metrics.size(), FontMetricsFileSize);
    EXPECT_EQ(a.Metrics, b.Metrics);
    EXPECT_EQ(a.Image, b.Image);
    // A stale commit (a changed generator not run again) shows here.
    EXPECT_EQ(a.Metrics, ReadBytes(FontDir + "/" + source.Name + ".ktf"));
    EXPECT_EQ(a.Image, ReadBytes(FontDir + "/" + source.Name + ".tga"));
    const TD2DFontMetrics m(source.Name, a.Metrics.data(), a.Metrics.size());
    TGfxImage img;
    ASSERT_EQ(DecodeImage(a.Image.data(), a.Image.size(), img), D3D_OK);
    CheckFont(source.Name, m, img);
  }
}

TEST(GeneratedFonts, DigitalFontsTakeMissingCodesFromTheFallbackFace) {
  if (!FacesInstalled()) GTEST_SKIP() << "the set-up's font faces are not installed";
  TBitmapFontSource source = SystemFontSources()[5];
  ASSERT_EQ(source.Name, "Digital12Bold");
  const TBitmapFont with = GenerateBitmapFont(source);
  source.FallbackPath.clear();
  const TBitmapFont without = GenerateBitmapFont(source);
  const TD2DFontMetrics a(source.Name, with.Metrics.data(), with.Metrics.size());
  const TD2DFontMetrics b(source.Name, without.Metrics.data(), without.Metrics.size());
  // Figures come from the seven-segment face either way.
  EXPECT_EQ(a.Glyph('8').B, b.Glyph('8').B);
  EXPECT_EQ(a.Glyph('8').Advance, b.Glyph('8').Advance);
  // The seven-segment face has no e acute; the fallback draws it.
  EXPECT_GT(a.Glyph(0xE9).B, 0);
}

TEST(GeneratedFonts, UnusableFacesRaiseClearErrors) {
  const struct {
    std::string Face;
    std::string Message;
  } rows[] = {
      {"/nonexistent/face.ttf", "Cannot open font face /nonexistent/face.ttf"},
      {FontDir + "/Arial10.ktf", "Cannot open font face " + FontDir + "/Arial10.ktf"},
  };
  for (const auto& r : rows) {
    try {
      GenerateBitmapFont({"Bad", r.Face, "", 10});
      ADD_FAILURE() << "no error for " << r.Face;
    } catch (const EInvalidArgument& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
  }
}

TEST(GeneratedFonts, WritingIntoAMissingFolderRaises) {
  const TBitmapFont font{std::vector<uint8_t>(FontMetricsFileSize, 0), {1, 2, 3}, 32};
  EXPECT_THROW(WriteBitmapFont("/nonexistent/folder", "Bad", font), EInOutError);
}

}  // namespace
