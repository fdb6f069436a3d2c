// Bitmap font metrics, layout, measuring, wrapping and vertex building with
// a small fixture font whose values are chosen so results can be worked out
// by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine3d/device/d2d_font_metrics.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d2d_services.h"
#include "engine3d/device/d3d_textures.h"
#include "platform/core/exceptions.h"

namespace {

void Put32(std::vector<uint8_t>& d, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
void Put16(std::vector<uint8_t>& d, size_t at, int16_t v) {
  d[at] = uint8_t(uint16_t(v));
  d[at + 1] = uint8_t(uint16_t(v) >> 8);
}

// RowGap 3, LineGap 2, line height 10 (6 + 4), CellExtra 1, Slant 2,
// texture 64. Every glyph: A 0, B 5, C 1 (advance 6, cell 6); 'j' has A -2;
// CR has no width.
std::vector<uint8_t> FixtureBytes(int32_t textureSize = 64) {
  std::vector<uint8_t> d(FontMetricsFileSize, 0);
  const int32_t header[7] = {3, 2, 6, 4, 1, 2, textureSize};
  for (int i = 0; i < 7; ++i) Put32(d, 4 * i, header[i]);
  for (int c = 32; c < 256; ++c) {
    const size_t at = FontMetricsGlyphOffset + 6 * c;
    Put16(d, at, c == 'j' ? -2 : 0);
    Put16(d, at + 2, 5);
    Put16(d, at + 4, 1);
  }
  return d;
}

struct FixtureFont {
  std::vector<uint8_t> bytes = FixtureBytes();
  TD2DFontMetrics metrics{"Fixture", bytes.data(), bytes.size()};
  TD2DFont font{nullptr, &metrics, nullptr};
};

TEST(D2DFontMetrics, ReadsFieldsAndLaysOutCells) {
  FixtureFont f;
  const TD2DFontMetrics& m = f.metrics;
  EXPECT_EQ(m.RowGap, 3);
  EXPECT_EQ(m.LineGap, 2);
  EXPECT_EQ(m.LineHeight(), 10);
  EXPECT_EQ(m.Slant, 2);
  EXPECT_EQ(m.Glyph('j').A, -2);
  EXPECT_EQ(m.Glyph('A').Advance, 6);
  EXPECT_EQ(m.Glyph('A').CellWidth, 6);
  // Codes 0..31 have cells of width 1 (CellExtra): 32 cells take 64 pixels,
  // x reaches 64 exactly. Code 32 (width 6) then starts row 2 at y 11.
  EXPECT_FLOAT_EQ(m.Glyph(31).U1, 62 / 64.f);
  EXPECT_FLOAT_EQ(m.Glyph(31).U2, 63 / 64.f);
  EXPECT_FLOAT_EQ(m.Glyph(32).U1, 0);
  EXPECT_FLOAT_EQ(m.Glyph(32).V1, 11 / 64.f);
  EXPECT_FLOAT_EQ(m.Glyph(32).V2, 21 / 64.f);
  // Row 2 holds 9 cells of 7 pixels (63 pixels, the ninth ending at 62).
  EXPECT_FLOAT_EQ(m.Glyph(40).U1, 56 / 64.f);
  EXPECT_FLOAT_EQ(m.Glyph(40).U2, 62 / 64.f);
  EXPECT_FLOAT_EQ(m.Glyph(41).U1, 0);
  EXPECT_FLOAT_EQ(m.Glyph(41).V1, 22 / 64.f);
}

TEST(D2DFontMetrics, CellEndingAtTheEdgeStaysInItsRow) {
  const int32_t widths1[256] = {10, 53};  // 0..9, gap, 11..63: ends at 64
  TD2DFontMetrics::TCellOrigin o[256];
  TD2DFontMetrics::CellOrigins(widths1, 10, 64, o);
  EXPECT_EQ(o[1].X, 11);
  EXPECT_EQ(o[1].Y, 0);
  const int32_t widths2[256] = {10, 54};  // one pixel wider: next row
  TD2DFontMetrics::CellOrigins(widths2, 10, 64, o);
  EXPECT_EQ(o[1].X, 0);
  EXPECT_EQ(o[1].Y, 11);
}

TEST(D2DFontMetrics, ShortFileReadsMissingFieldsAsZero) {
  auto bytes = FixtureBytes();
  TD2DFontMetrics m("Short", bytes.data(), 30);  // header and reserved byte
  EXPECT_EQ(m.LineHeight(), 10);
  EXPECT_EQ(m.Glyph('A').B, 0);
  TD2DFontMetrics none("Empty", nullptr, 0);
  EXPECT_EQ(none.TextureSize, 0);
  EXPECT_FLOAT_EQ(none.Glyph('A').U2, 0);  // no division by a zero size
}

TEST(D2DFontMetrics, DamagedHeaderIsRejected) {
  for (size_t field = 0; field < 7; ++field) {
    auto bytes = FixtureBytes();
    Put32(bytes, 4 * field, INT32_MAX);
    EXPECT_THROW(TD2DFontMetrics("Damaged", bytes.data(), bytes.size()), Exception) << field;
  }
}

TEST(D2DFontMetrics, MissingFileRaisesTheStreamError) {
  try {
    TD2DFontMetrics m("/nonexistent/folder/None.ktf");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file ", 0), 0u) << e.what();
  }
}

TEST(D2DFont, Measuring) {
  FixtureFont f;
  struct Case {
    const char* text;
    uint8_t flags;
    int32_t w, h;
  } cases[] = {
      {"", 0, 0, 10},
      {"AB", 0, 12, 10},
      {"jA", 0, 12, 10},                   // 4 + 6, and the first A of -2 adds 2
      {"jA", dfContinuation, 10, 10},      // not on a continuation
      {"Aj", 0, 10, 10},                   // only the line's first glyph
      {"AB\rABC", 0, 18, 22},              // CR: 10 + 10 + 2
      {"AB", dfSlanted, 14, 10},           // slant 2 added
      {"&File", dfAccel, 24, 10},          // & skipped
      {"A&&B", dfAccel, 18, 10},           // && counts one &
      {"A&&B", 0, 24, 10},                 // without the flag & is a glyph
      {"AB", dfSlanted | dfContinuation, 12, 10},
  };
  for (const Case& c : cases) {
    int32_t w, h;
    f.font.Measure(c.text, c.flags, w, h);
    EXPECT_EQ(w, c.w) << c.text << " flags " << int(c.flags);
    EXPECT_EQ(h, c.h) << c.text << " flags " << int(c.flags);
  }
  float sw, sh;
  f.font.MeasureTextScaled("AB", 0, 2.0f, 0.5f, sw, sh);
  EXPECT_FLOAT_EQ(sw, 24);
  EXPECT_FLOAT_EQ(sh, 5);
}

TEST(D2DFont, RotatedBoundsRoundAwayFromZero) {
  FixtureFont f;
  TD2DTextBounds r;
  // The 12 x 10 box turned by 0.3 rad: corners x 0, 11.46, -2.96, 8.51 and
  // y 0, 3.55, 9.55, 13.10.
  f.font.MeasureRotatedText("AB", false, 0.3f, r);
  EXPECT_EQ(r.Left, -3);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Right, 12);
  EXPECT_EQ(r.Bottom, 14);
  f.font.MeasureRotatedTextCentered("AB", false, 0, r);
  EXPECT_EQ(r.Left, -6);
  EXPECT_EQ(r.Top, -5);
  EXPECT_EQ(r.Right, 6);
  EXPECT_EQ(r.Bottom, 5);
  f.font.MeasureRotatedTextRight("AB", false, 0, r);
  EXPECT_EQ(r.Left, -12);
  EXPECT_EQ(r.Right, 0);
}

TEST(D2DFont, Wrapping) {
  FixtureFont f;
  struct Case {
    const char* text;
    int32_t maxWidth;
    std::vector<std::string> lines;
  } cases[] = {
      {"AB CD", 100, {"AB CD"}},
      {"AB CD", 20, {"AB ", "CD"}},  // "AB " is 18: the next word breaks
      {"ABC D", 18, {"ABC", " D"}},  // the space does not fit: it starts the line
      {"ABCDEFGHIJ", 20, {"ABCDEFGHIJ"}},  // one word wider than the line
      {"AB\rCD", 100, {"AB", "CD"}},
      {"", 100, {""}},
  };
  for (const Case& c : cases) {
    const auto lines = f.font.WrapLines(c.maxWidth, c.text, false);
    std::vector<std::string> got(lines.begin(), lines.end());
    EXPECT_EQ(got, c.lines) << c.text;
  }
  int32_t w, h;
  f.font.MeasureWrappedText(20, "AB CD", h, w, false);
  EXPECT_EQ(h, 10 + 12);
  EXPECT_EQ(w, 18);
}

TEST(D2DFont, VerticesChunksAndAccelColours) {
  FixtureFont f;
  std::vector<Vertex2D> scratch(4 * FontChunkChars);
  std::vector<int32_t> chunks;
  std::vector<Vertex2D> all;
  auto sink = [&](const Vertex2D* v, int32_t n) {
    chunks.push_back(n / 4);
    all.insert(all.end(), v, v + n);
  };
  TD2DTextRun run;
  run.Color = 0xFF000001u;
  run.AccelColor = 0xFF000002u;
  run.X = 100;
  run.Y = 50;
  f.font.BuildText(run, std::string(2500, 'A'), scratch.data(), sink);
  EXPECT_EQ(chunks, (std::vector<int32_t>{1024, 1024, 452}));

  // One glyph: BL, TL, BR, TR shifted by half a pixel; the slant moves the
  // top edge by Slant.
  chunks.clear();
  all.clear();
  run.Flags = dfSlanted;
  f.font.BuildText(run, "A", scratch.data(), sink);
  ASSERT_EQ(all.size(), 4u);
  const float exp[4][2] = {{99.5f, 59.5f}, {101.5f, 49.5f}, {105.5f, 59.5f}, {107.5f, 49.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(all[i].x, exp[i][0]);
    EXPECT_FLOAT_EQ(all[i].y, exp[i][1]);
  }

  // "&File" in accelerator mode: F in the accelerator colour, four glyphs.
  all.clear();
  run.Flags = dfAccel;
  f.font.BuildText(run, "&File", scratch.data(), sink);
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all[0].color, run.AccelColor);
  EXPECT_EQ(all[4].color, run.Color);
  // "A&&B": A, & (accelerator colour), B.
  all.clear();
  f.font.BuildText(run, "A&&B", scratch.data(), sink);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0].color, run.Color);
  EXPECT_EQ(all[4].color, run.AccelColor);
  EXPECT_EQ(all[8].color, run.Color);

  // A line starting with 'j' (A = -2) is moved right by 2: its cell starts
  // at X, not two pixels left of it.
  all.clear();
  run.Flags = 0;
  f.font.BuildText(run, "A\rj", scratch.data(), sink);
  ASSERT_EQ(all.size(), 8u);
  EXPECT_FLOAT_EQ(all[4].x, 99.5f);
  EXPECT_FLOAT_EQ(all[4].y, 50 + 12 + 10 - 0.5f);

  // Right alignment ends the text at X; an empty text gives nothing.
  all.clear();
  run.Flags = dfRight;
  f.font.BuildText(run, "AB", scratch.data(), sink);
  EXPECT_FLOAT_EQ(all[0].x, 100 - 12 - 0.5f);
  chunks.clear();
  f.font.BuildText(run, "", scratch.data(), sink);
  EXPECT_TRUE(chunks.empty());
}

class FontFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("kvfonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto bytes = FixtureBytes();
    std::ofstream(dir / "Fixture Font10.ktf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SetFontFolder(dir.string(), "Fixture Font10");
  }
  void TearDown() override {
    SetFontFolder("", "Trebuchet MS10");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(FontFolderTest, ManagerSharesFontsAndDetachesSurvivors) {
  EXPECT_EQ(FontFolder().back(), '\\');
  std::shared_ptr<ID2DFont> kept;
  {
    TD2DFontManager manager(nullptr);
    auto a = manager.GetFont("");
    auto b = manager.GetFont("FIXTURE font10");  // case does not matter
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetLineHeight(), 10);
    EXPECT_EQ(a->GetRowGap(), 3);
    EXPECT_EQ(manager.FontCount(), 1);
    b.reset();
    a.reset();
    EXPECT_EQ(manager.FontCount(), 0);
    kept = manager.GetFont("Fixture Font10");  // again from the kept metrics
    EXPECT_THROW(manager.GetFont("Missing"), Exception);
    EXPECT_THROW(manager.GetFont("..\\..\\etc\\passwd"), Exception);
  }
  // The manager and its metrics are gone; the font must not touch them.
  int32_t w = -1, h = -1;
  kept->MeasureText("AB", false, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(kept->GetLineHeight(), 0);
  kept->DrawText(0xFFFFFFFFu, "AB", 0, 0, false);
  kept.reset();
}

}  // namespace
