// The text atlas on the off-screen OpenGL system: repeated texts are drawn
// as one quad each with the very pixels their glyphs give, texts that
// change or cannot map texel to pixel keep their glyphs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d2d_services.h"
#include "engine3d/device/d2d_text_cache.h"
#include "engine3d/device/device_test_support.h"

namespace {

const std::string FontDir = std::string(KV_SOURCE_DIR) + "/content/resource/fonts";

class D2DTextCache : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 256;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    SetFontFolder(FontDir, "Arial10");
    CreateOffscreenDevice(kSize, 0xFF203040u, nullptr, MakeDelegate<&D2DTextCache::Render2D>(this));
    ASSERT_TRUE(D3D->Restored());
    Arial = D3D->FontManager().GetFont("Arial10");
    Trebuchet = D3D->FontManager().GetFont("Trebuchet MS10");
  }
  void TearDown() override {
    Arial.reset();
    Trebuchet.reset();
    CloseOffscreenDevice();
    SetFontFolder("", "Trebuchet MS10");
  }

  // A shaded backdrop, so that every blend of a glyph shows.
  void Render2D(TObject*) {
    D3D->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    Vertex2D q[4];
    BuildTexturedQuadVertices(q, 0, 0, float(kSize), float(kSize), 0xC0FFFFFFu, kWhole);
    q[0].color = 0x80FF0000u;
    q[3].color = 0xFF0000FFu;
    D3D->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, q);
    if (Texts) Texts(Frame);
    D3D->SetViewportRect(0, 0, kSize, kSize);
  }

  std::vector<D3DCOLOR> Draw() {
    D3D->Render();
    ++Frame;
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(D3D->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    return pixels;
  }
  TD2DTextCache& Cache() { return D3D->FontManager().TextCache(); }
  uint32_t Primitives() const { return D3D->DeviceInterface()->GetLastFrameStats().Primitives; }

  ID2DFontRef Arial, Trebuchet;
  std::function<void(int)> Texts;
  int Frame = 0;
};

// The ways a text is placed and coloured that the atlas takes.
void DrawQualifyingTexts(ID2DFont& a, ID2DFont& t) {
  a.DrawText(0xFF000000u, "Select symmetric throttle control", 3, 4, false);
  a.DrawTextRight(0xD8FFFFFFu, "Ctrl+F1 Engine on/off", 250, 22, false);
  a.DrawTextCentered(0x80FFFF00u, "Are you sure to stop the simulation?", 128, 46, false);
  a.DrawTextAccel(0xE0000000u, 0xF0FF0000u, 6, 60, "Simulation &Rate", false);
  a.DrawTextAccelRight(0xE0000000u, 0xF000FF00u, 250, 76, "&Full Screen", false);
  // The same text in one colour: one run where the line above has three.
  a.DrawTextAccel(0xE0000000u, 0xE0000000u, 130, 150, "Simulation &Rate", false);
  a.DrawText(0xFF102030u, "Fractional place WiW", 10.5f, 92.25f, false);
  t.DrawText(0xFF000000u, "Trebuchet: Mooring mode on/off", 2, 110, false);
  t.DrawText(0xC0FFFFFFu, "Wavy jjj fff", 4, 130, false);
}

TEST_F(D2DTextCache, IsOffUntilTheOwnerTurnsItOn) {
  EXPECT_FALSE(D3D->TextCache());
  Texts = [this](int) { DrawQualifyingTexts(*Arial, *Trebuchet); };
  for (int i = 0; i < 4; ++i) Draw();
  EXPECT_EQ(Cache().Hits(), 0u);
  EXPECT_EQ(Cache().StripsWritten(), 0u);
}

TEST_F(D2DTextCache, RepeatedTextsBecomeOneQuadEachWithTheSamePixels) {
  Texts = [this](int) { DrawQualifyingTexts(*Arial, *Trebuchet); };
  const std::vector<D3DCOLOR> glyphs = Draw();
  const uint32_t glyphPrimitives = Primitives();
  D3D->SetTextCache(true);
  // Seen in two frames running, written before the third.
  Draw();
  EXPECT_EQ(Cache().Hits(), 0u);
  Draw();
  EXPECT_EQ(Cache().Hits(), 0u);
  const std::vector<D3DCOLOR> cached = Draw();
  EXPECT_GE(Cache().StripsWritten(), 11u) << "a strip per run of one colour at least";
  EXPECT_GE(Cache().Hits(), 11u);
  EXPECT_LT(Primitives(), glyphPrimitives / 4) << "a few quads per text";
  ASSERT_EQ(cached.size(), glyphs.size());
  size_t differing = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) differing += cached[i] != glyphs[i];
  EXPECT_EQ(differing, 0u) << "the atlas changes no pixel";

  // A device made anew has a blank atlas: the strips are written again.
  D3D->Finalize();
  D3D->Initialize();
  ASSERT_TRUE(D3D->Restored());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Draw(), glyphs) << "frame " << i << " after the device came back";
  EXPECT_LT(Primitives(), glyphPrimitives / 4);
}

TEST_F(D2DTextCache, ChangingAndUnmappableTextsKeepTheirGlyphs) {
  D3D->SetTextCache(true);
  Texts = [this](int frame) {
    Arial->DrawText(0xFF000000u, "Frame " + std::to_string(frame), 3, 4, false);
    Arial->DrawTextRotated(0xFF000000u, "Rotated", 0.3f, 40, 40, false);
    Arial->DrawText(0xFF000000u, "Italic", 3, 80, true);
    Arial->DrawTextEx(0xFF000000u, 0xFF000000u, 3, 100, 2.0f, 1.0f, "Wide", 4, 0);
    Arial->DrawText(0xFF000000u, "Two\rlines", 3, 120, false);
  };
  for (int i = 0; i < 6; ++i) Draw();
  EXPECT_EQ(Cache().StripsWritten(), 0u);
  EXPECT_EQ(Cache().Hits(), 0u);
}

}  // namespace
