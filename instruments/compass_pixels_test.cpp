// The compass on Mesa's software renderer with the delivered
// "instruments.tga": its card is drawn with dark ticks and letters, and
// it turns with the course so that the course's letter stands at the top
// (heading east puts E up and the red N on the left, where the needle
// points); its buttons show their glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "instruments/compass.h"

namespace {

const std::string Content = std::string(KV_SOURCE_DIR) + "/content/resource/";

class CompassPixels : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 256;
  // The card's centre on the instrument.
  static constexpr int kCX = 63, kCY = 56;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    ASSERT_GT(List->GetCount(), 0);
    SetFontFolder(Content + "fonts", "Arial10");
    CreateOffscreenDevice(kSize, 0xFF000000u, nullptr, MakeDelegate<&CompassPixels::Render2D>(this));
    ASSERT_TRUE(D3D->Restored());
    TD2DInstrumentStyle style;
    style.TextureFile = Content + "interface/instruments.tga";
    // The page button's glyph as the skin cuts it.
    MakeButtonGlyphLayout({106, 0, 113, 8}, {106, 0, 113, 8}, {8, 4}, {9, 5}, style.Glyphs[10]);
    Compass = std::make_unique<TCompass>(D3D.get(), nullptr, nullptr, style);
    Compass->SetBounds(0, 0, Compass->Width(), Compass->Height());
    Compass->CreateDeviceObjectsTree();
  }
  void TearDown() override {
    Compass.reset();
    CloseOffscreenDevice();
    SetFontFolder("", "Trebuchet MS10");
  }
  void Render2D(TObject*) {
    if (Compass) Compass->Render(0, 0);
    D3D->SetViewportRect(0, 0, kSize, kSize);
  }
  void Frame() {
    D3D->Render();
    uint32_t w = 0, h = 0;
    ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(Pixels, w, h), D3D_OK);
    ASSERT_EQ(w, uint32_t(kSize));
  }
  // Pixels in the box of half-size 6 whose centre lies Distance from the
  // card's centre towards screen angle A (0 right, π/2 down): dark (ticks,
  // letters) or red (the N, the needle).
  struct TCount {
    int Dark = 0, Red = 0;
  };
  TCount Box(double A, double Distance) const {
    const int bx = kCX + int(std::lround(Distance * std::cos(A))), by = kCY + int(std::lround(Distance * std::sin(A)));
    TCount n;
    for (int y = by - 6; y <= by + 6; ++y)
      for (int x = bx - 6; x <= bx + 6; ++x) {
        const D3DCOLOR c = Pixels.at(size_t(y) * kSize + size_t(x));
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        n.Dark += r + g + b < 240;
        n.Red += r > 150 && g < 90 && b < 90;
      }
    return n;
  }

  std::unique_ptr<TCompass> Compass;
  std::vector<D3DCOLOR> Pixels;
};

constexpr double kUp = -std::numbers::pi / 2, kRight = 0, kLeft = std::numbers::pi;

TEST_F(CompassPixels, TheCardIsDrawnAndTurnsTheCourseToTheTop) {
  Compass->SetHeading(0, 0);
  Frame();
  // North up: E's strokes on the right, the red N above.
  EXPECT_GT(Box(kRight, 23).Dark, 12) << "no card letter east of the centre";
  EXPECT_GT(Box(kUp, 23).Red, 8);
  EXPECT_EQ(Box(kRight, 23).Red, 0);

  Compass->SetHeading(float(std::numbers::pi / 2), 0);
  Frame();
  // Heading east: E at the top, N (and the needle) on the left, S on the
  // right, dark and not red.
  EXPECT_GT(Box(kUp, 23).Dark, 12) << "the course's letter is not under the top";
  EXPECT_GT(Box(kLeft, 23).Red, 8);
  EXPECT_EQ(Box(kRight, 23).Red, 0) << "the card turns the wrong way";
  EXPECT_GT(Box(kRight, 23).Dark, 12);

  // The page button (24 x 16 at 66, 109) shows its white glyph 8, 4
  // inside it (grey, not the face's light blue).
  int white = 0;
  for (int y = 113; y < 121; ++y)
    for (int x = 74; x < 81; ++x) {
      const D3DCOLOR c = Pixels.at(size_t(y) * kSize + size_t(x));
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      white += r > 225 && g > 225 && std::abs(r - b) < 8;
    }
  EXPECT_GT(white, 6) << "the button's glyph is not drawn";
}

}  // namespace
