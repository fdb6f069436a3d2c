// The overlay on Mesa's software renderer: quads cover exactly their
// pixels, every control clips to its own rectangle, text shows the glyph
// image's coverage, borders tile, batching changes no pixel, and a focus
// frame drawn in the overlay leaves z test and fog on for the next 3D pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_control.h"
#include "platform/graphics/image_file.h"

namespace {

const std::string FontDir = std::string(KV_SOURCE_DIR) + "/content/resource/fonts";

constexpr uint32_t Black = 0xFF000000u;
constexpr uint32_t Red = 0xFFFF0000u;
constexpr uint32_t Green = 0xFF00FF00u;
constexpr uint32_t Blue = 0xFF0000FFu;

// A control that draws what the test gives it after its own quad.
class TTestControl : public TD2DControl {
 public:
  TTestControl(TDirect3D* d3d, TD2DControl* parent, int32_t l, int32_t t, int32_t w, int32_t h, uint32_t color)
      : TD2DControl(d3d, nullptr, nullptr) {
    SetBounds(l, t, w, h);
    SetColor(color);
    if (parent) SetParent(parent);
  }
  ~TTestControl() override { DestroyTree(); }
  void Paint(int32_t X, int32_t Y) override {
    if (Quad) TD2DControl::Paint(X, Y);
    if (Extra) Extra(*this, X, Y);
  }
  bool Quad = true;
  std::function<void(TTestControl&, int32_t, int32_t)> Extra;
};

class D2DPixels : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    SetFontFolder(FontDir, "Arial10");
    CreateOffscreenDevice(kSize, Black, MakeDelegate<&D2DPixels::Render3D>(this),
                          MakeDelegate<&D2DPixels::Render2D>(this));
    ASSERT_TRUE(D3D->Restored());
    // The root: transparent, no quad of its own.
    Root = std::make_unique<TTestControl>(D3D.get(), nullptr, 0, 0, kSize, kSize, 0);
    Root->Quad = false;
  }
  void TearDown() override {
    Root.reset();
    CloseOffscreenDevice();
    SetFontFolder("", "Trebuchet MS10");
  }

  void Render3D(TObject*) {
    if (On3D) On3D();
  }
  // As the desktop does: the viewport back to the whole view at the end,
  // so that the next frame's clear covers it.
  void Render2D(TObject*) {
    if (Root) Root->Render(0, 0);
    D3D->SetViewportRect(0, 0, kSize, kSize);
  }

  std::vector<D3DCOLOR> Frame() {
    D3D->Render();
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    EXPECT_EQ(w, uint32_t(kSize));
    EXPECT_EQ(h, uint32_t(kSize));
    for (D3DCOLOR& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  static D3DCOLOR At(const std::vector<D3DCOLOR>& f, int x, int y) { return f.at(size_t(y) * kSize + size_t(x)); }

  // Every pixel: Inside(x, y) ? its colour : black.
  template <class F>
  void ExpectPixels(const std::vector<D3DCOLOR>& f, F colourAt) {
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const D3DCOLOR want = colourAt(x, y);
        if (At(f, x, y) != want && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << At(f, x, y) << ", want " << want;
      }
    EXPECT_EQ(wrong, 0);
  }

  std::unique_ptr<TTestControl> Root;
  std::function<void()> On3D;
};

bool In(int x, int y, int l, int t, int w, int h) { return x >= l && x < l + w && y >= t && y < t + h; }

TEST_F(D2DPixels, QuadsCoverExactlyTheirPixels) {
  const struct {
    int L, T, W, H;
  } rows[] = {{10, 12, 20, 8}, {0, 0, 1, 1}, {63, 0, 1, 64}, {5, 40, 37, 3}};
  for (const auto& r : rows) {
    auto* c = new TTestControl(D3D.get(), Root.get(), r.L, r.T, r.W, r.H, Red);
    const auto f = Frame();
    ExpectPixels(f, [&](int x, int y) { return In(x, y, r.L, r.T, r.W, r.H) ? Red : Black; });
    delete c;
  }
}

TEST_F(D2DPixels, EachControlClipsToItsOwnRectangle) {
  // Both controls draw a quad over the whole view; each shows only inside
  // itself, and the later one covers the earlier where they overlap.
  const auto wholeView = [](uint32_t colour) {
    return [colour](TTestControl& c, int32_t, int32_t) {
      TD2DVertex v[4];
      KvD2DUtils::BuildQuadVertices(v, 0, 0, float(kSize), float(kSize), colour);
      c.Direct3D()->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
      c.Direct3D()->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, v);
    };
  };
  auto* a = new TTestControl(D3D.get(), Root.get(), 4, 4, 20, 20, Red);
  auto* b = new TTestControl(D3D.get(), Root.get(), 16, 10, 30, 8, Red);
  a->Quad = b->Quad = false;
  a->Extra = wholeView(Green);
  b->Extra = wholeView(Blue);
  // A child is clipped to itself, not to its parent.
  auto* child = new TTestControl(D3D.get(), a, 30, 30, 10, 10, Red);
  const auto f = Frame();
  ExpectPixels(f, [](int x, int y) {
    if (In(x, y, 34, 34, 10, 10)) return Red;
    if (In(x, y, 16, 10, 30, 8)) return Blue;
    if (In(x, y, 4, 4, 20, 20)) return Green;
    return Black;
  });
  (void)child;
}

// The glyph image's coverage of one character, read from the font's files.
struct TGlyphImage {
  TD2DFontMetrics Metrics{FontDir + "/Arial10.ktf"};
  TGfxImage Image;
  TGlyphImage() { EXPECT_EQ(LoadImageFile(FontDir + "/Arial10.tga", Image), D3D_OK); }
  uint8_t Coverage(uint8_t code, int dx, int dy) const {
    const TD2DGlyph& g = Metrics.Glyph(code);
    const int x0 = int(std::lround(g.U1 * float(Metrics.TextureSize)));
    const int y0 = int(std::lround(g.V1 * float(Metrics.TextureSize)));
    if (dx < 0 || dx >= g.CellWidth || dy < 0 || dy >= Metrics.LineHeight()) return 0;
    return uint8_t(Image.Pixels[size_t(y0 + dy) * Image.Width + size_t(x0 + dx)] >> 24);
  }
};

TEST_F(D2DPixels, TextShowsTheGlyphImagesCoverage) {
  const TGlyphImage glyphs;
  auto* label = new TTestControl(D3D.get(), Root.get(), 0, 0, kSize, kSize, 0);
  label->Quad = false;
  label->SetFontName("Arial10");
  label->Extra = [](TTestControl& c, int32_t, int32_t) { c.Font()->DrawText(0xFFFFFFFFu, "Hg", 10, 20, false); };
  const auto f = Frame();
  // White text over black shows each texel's alpha in every channel.
  const TD2DFontMetrics& m = glyphs.Metrics;
  const int xH = 10 + m.Glyph('H').A;
  const int xg = 10 + m.Glyph('H').Advance + m.Glyph('g').A;
  int wrong = 0, inked = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int want = std::max(glyphs.Coverage('H', x - xH, y - 20), glyphs.Coverage('g', x - xg, y - 20));
      const int got = int(At(f, x, y) & 0xFF);
      if (want > 0) ++inked;
      if (std::abs(got - want) > 2 && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", the glyph image says " << want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inked, 20);
}

TEST_F(D2DPixels, BatchingChangesNoPixel) {
  // Quads, borders of frames, texts of two fonts and lines, interleaved.
  for (int i = 0; i < 6; ++i) {
    auto* c = new TTestControl(D3D.get(), Root.get(), 2 + 10 * i, 2 + 9 * i, 22, 14,
                               i % 2 ? 0xC0FF8000u : 0x8000FF80u);
    c->SetFontName(i % 3 ? "Arial7" : "Arial10");
    c->Extra = [i](TTestControl& c, int32_t X, int32_t Y) {
      c.Font()->DrawText(0xFFFFFFFFu, "Ag", float(X + 1), float(Y + 1), i == 4);
      c.Font()->DrawTextRight(0xFFFFFF00u, "1", float(X + 21), float(Y + 2), false);
      c.DrawFrame({0, 0, 22, 14}, 1, 0xFF0000FFu);
      TD2DVertex line[2];
      KvD2DUtils::BuildLineVertices(line, float(X), float(Y + 13), float(X + 21), float(Y), 0xFFFF00FFu);
      c.Direct3D()->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
      c.Direct3D()->DrawPrimitiveCtrl(D3DPT_LINELIST, 1, line);
      c.Font()->DrawText(0xFF00FFFFu, "x", float(X + 12), float(Y + 4), false);
    };
  }
  D3D->SetBatch2D(true);
  const auto batched = Frame();
  const uint32_t requests = D3D->Overlay2DRequests(), draws = D3D->Overlay2DDraws();
  D3D->SetBatch2D(false);
  const auto direct = Frame();
  int differ = 0;
  for (size_t i = 0; i < batched.size(); ++i) differ += batched[i] != direct[i];
  EXPECT_EQ(differ, 0);
  // Something was drawn, and joined.
  EXPECT_LT(draws, requests);
}

TEST_F(D2DPixels, AFocusFrameInTheOverlayLeavesZTestAndFogOnForThe3DPass) {
  auto* button = new TTestControl(D3D.get(), Root.get(), 8, 8, 30, 16, 0xFF404040u);
  button->Extra = [](TTestControl& c, int32_t, int32_t) {
    c.DrawFrame({0, 0, 30, 16}, 2, 0xA0FFFFFFu);
    c.Font()->DrawText(0xFFFFFFFFu, "OK", 4, 2, false);
  };
  uint32_t zEnable = 99, fogEnable = 99;
  // The 3D pass: two overlapping quads in depth, the near one first.
  On3D = [&] {
    D3D->SetZEnable(true);
    D3D->SetZWriteEnable(true);
    D3D->SetFogEnable(true);
    D3D->DeviceInterface()->GetRenderState(D3DRS_ZENABLE, zEnable);
    D3D->DeviceInterface()->GetRenderState(D3DRS_FOGENABLE, fogEnable);
    // Fog itself is not under test: it would tint the quads.
    D3D->DeviceInterface()->SetRenderState(D3DRS_FOGENABLE, 0);
    D3D->ApplyInternalBlock(TD3DInternalBlock::Overlay2DBlock);
    D3D->DeviceInterface()->SetRenderState(D3DRS_ZENABLE, zEnable);
    D3D->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    TD2DVertex nearQuad[4], farQuad[4];
    KvD2DUtils::BuildQuadVertices(nearQuad, 40, 40, 16, 16, Red);
    KvD2DUtils::BuildQuadVertices(farQuad, 48, 48, 16, 16, Green);
    for (auto& v : nearQuad) v.z = 0.3f;
    for (auto& v : farQuad) v.z = 0.7f;
    D3D->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, nearQuad);
    D3D->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, farQuad);
    D3D->DeviceInterface()->SetRenderState(D3DRS_FOGENABLE, fogEnable);
  };
  Frame();
  // The second frame's 3D pass finds the states the first one left.
  const auto f = Frame();
  EXPECT_EQ(zEnable, uint32_t(D3DZB_TRUE));
  EXPECT_EQ(fogEnable, 1u);
  // The far quad stays behind the near one where they overlap.
  EXPECT_EQ(At(f, 50, 50), Red);
  EXPECT_EQ(At(f, 60, 60), Green);
  // The overlay's frame and text are there.
  EXPECT_EQ(At(f, 8, 8) & 0xFFFFFF, 0xFFFFFFu & ((0xA0 * 0xFF + 0x5F * 0x40 + 127) / 255 * 0x010101u));
}

}  // namespace
