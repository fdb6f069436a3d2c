// Widgets on Mesa's software renderer: a styled check box with its focus
// frame, a list view's selection band and grid, and gradient progress
// bars, including half-transparent black to white at 0.5 (0x80808080).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_progress_bar.h"
#include "overlaygui/d2d_test_support.h"

namespace {

constexpr uint32_t White = 0xFFFFFFu, Red = 0xFF0000u, Green = 0x00FF00u, Blue = 0x0000FFu, Black = 0;

class D2DControlPixels : public ::testing::Test, protected TOffscreenDevice {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    std::string error;
    if (!OpenOffscreenSystem(error)) GTEST_SKIP() << "no OpenGL context can be made: " << error;
    Dir = std::filesystem::temp_directory_path() / ("kv_d2dcontrols_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
    WriteFixtureFont(Dir);
    CreateOffscreenDevice(kSize, 0xFF000000u, nullptr, MakeDelegate<&D2DControlPixels::Render2D>(this));
    ASSERT_TRUE(D3D->Restored());
    // A white root under the widgets.
    Root = std::make_unique<TD2DControl>(D3D.get(), nullptr, nullptr);
    Root->SetBounds(0, 0, kSize, kSize);
    Root->SetColor(0xFFFFFFFFu);
  }
  void TearDown() override {
    Root.reset();
    CloseOffscreenDevice();
    SetFontFolder("", "Trebuchet MS10");
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }
  void Render2D(TObject*) {
    if (Root) Root->Render(0, 0);
    D3D->SetViewportRect(0, 0, kSize, kSize);
  }
  void Frame() {
    D3D->Render();
    uint32_t w = 0, h = 0;
    ASSERT_EQ(D3D->DeviceInterface()->ReadBackBuffer(Pixels, w, h), D3D_OK);
    ASSERT_EQ(w, uint32_t(kSize));
  }
  uint32_t At(int x, int y) const { return Pixels.at(size_t(y) * kSize + size_t(x)) & 0xFFFFFFu; }
  void ExpectNear(int x, int y, uint32_t want, const std::string& what, int tolerance = 2) const {
    const uint32_t got = At(x, y);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
          << what << " at (" << x << ", " << y << ")" << std::hex << " got " << got << " want " << want;
  }
  // Every pixel of a rectangle.
  void ExpectRect(int l, int t, int w, int h, uint32_t want, const std::string& what) const {
    int wrong = 0;
    for (int y = t; y < t + h; ++y)
      for (int x = l; x < l + w; ++x)
        if (At(x, y) != want && ++wrong <= 3) ADD_FAILURE() << what << ": (" << x << ", " << y << ") " << std::hex << At(x, y);
    EXPECT_EQ(wrong, 0) << what;
  }

  std::filesystem::path Dir;
  std::unique_ptr<TD2DControl> Root;
  std::vector<D3DCOLOR> Pixels;
};

TPanelStyle SolidPanel(uint32_t Argb) {
  return MakePanelStyle(nullptr, 0, {0, 0, 0, 0}, 2, Argb, Argb, Argb, Argb, {}, "", 0);
}

TEST_F(D2DControlPixels, StyledCheckBoxShowsItsStateAndFocusFrame) {
  TCheckBoxStyle s;
  s.Label.FontName = "Fixture10";
  s.Spacing = 2;
  s.CheckedImage = SolidPanel(0xFFFF0000u);
  s.UncheckedImage = SolidPanel(0xFF00FF00u);
  s.BoxWidth = s.BoxHeight = 10;
  s.Color = 0;  // no quad of its own
  s.TextColor = 0xFF0000FFu;
  TD2DCheckBox* box = nullptr;
  CreateD2DCheckBox(box, Root.get(), 4, 4, 50, 20, s);
  box->SetCaption("ab");
  // The box at (4, 9), the caption from x 16 over the whole height.
  Frame();
  ExpectRect(4, 9, 10, 10, Green, "unchecked box");
  ExpectNear(3, 12, White, "left of the box");
  ExpectNear(14, 12, White, "the gap");
  ExpectNear(16, 10, Blue, "the caption's first glyph");
  box->SetChecked(true);
  ASSERT_TRUE(box->SetFocused(true));
  Frame();
  ExpectRect(4, 9, 10, 10, Red, "checked box");
  // The focus frame follows the caption's measured width from the label's
  // corner: one black pixel inside (16, 4) to (16 + width, 24); the
  // caption's glyphs, drawn after it, cover its top edge.
  int32_t w = 0, h = 0;
  box->Label->Font()->MeasureText("ab", false, w, h);
  ExpectNear(16, 18, Black, "the frame's left edge");
  ExpectNear(16 + w - 1, 18, Black, "the frame's right edge");
  ExpectNear(16 + w / 2, 23, Black, "the frame's bottom edge");
  ExpectNear(16 + w / 2, 18, White, "inside the frame");
  ExpectNear(16 + w, 18, White, "right of the frame");
}

TEST_F(D2DControlPixels, ListViewSelectionBandAndGrid) {
  TListViewStyle s;
  s.Panel = SolidPanel(0xFFFFFFFFu);
  s.Panel.Margins = {2, 2, 2, 2};
  s.GridColor = 0xFFFF0000u;
  s.SelectionColor = 0xFF0000FFu;
  s.HeaderColor = 0xFF00FF00u;
  s.ListViewOptions = lvHeader | lvRowLines | lvColLines;
  s.RowHeight = 10;
  s.FontName = "Fixture10";
  TD2DListView* list = nullptr;
  CreateD2DListView(list, Root.get(), 2, 2, 60, 60, s);
  list->SetColumnCount(2);
  list->SetColumnWidth(0, 30);
  list->SetColumnWidth(1, 20);
  list->SetRowCount(4);
  list->SetSelectedRow(1);
  Frame();
  // Client area from (4, 4): the header band 0..9, the selection band of
  // row 1 one pixel under its line, 25..33.
  ExpectNear(10, 8, Green, "header band");
  ExpectRect(5, 25, 20, 9, Blue, "selection band");
  ExpectNear(40, 30, Blue, "the band spans every column");
  ExpectNear(10, 40, White, "an unselected row");
  // Lines under every row (y 14, 24, 34, 44, 54 give or take the line
  // rule's half pixel) and after each column (x 34 and 54).
  auto redNear = [&](int x, int y, bool vertical) {
    for (int d = -1; d <= 0; ++d)
      if (At(vertical ? x + d : x, vertical ? y : y + d) == Red) return true;
    return false;
  };
  for (int y : {14, 24, 34, 44, 54}) EXPECT_TRUE(redNear(10, y, false)) << "row line at " << y;
  for (int x : {34, 54}) EXPECT_TRUE(redNear(x, 40, true)) << "column line at " << x;
  EXPECT_TRUE(redNear(34, 29, true)) << "lines are drawn over the band";
  ExpectNear(1, 30, White, "outside the list");
  list->SetEnabled(false);
  list->SetSelection(-1);
  Frame();
  ExpectNear(10, 30, White, "no selection: no band");
}

TEST_F(D2DControlPixels, GradientProgressBars) {
  // Continuous, opaque black to white over an inner width of 60.
  auto* bar = new TD2DProgressBar(D3D.get(), nullptr, nullptr);
  bar->SetBounds(1, 2, 62, 12);
  bar->SetColor(0xFFFF0000u);
  bar->SetParent(Root.get());
  bar->Gradient.AddStop(0xFF000000u, 0);
  bar->Gradient.AddStop(0xFFFFFFFFu, 1);
  bar->Position = 50;
  // Segmented: two segments from transparent black to white; the second
  // one is 0x80808080, half-covering the white root.
  auto* seg = new TD2DProgressBar(D3D.get(), nullptr, nullptr);
  seg->SetBounds(0, 30, 64, 12);
  seg->SetColor(0xFFFFFFFFu);
  seg->SetParent(Root.get());
  seg->Segmented = true;
  seg->SegmentCount = 2;
  seg->Gradient.AddStop(0x00000000u, 0);
  seg->Gradient.AddStop(0xFFFFFFFFu, 1);
  seg->Position = 100;
  ASSERT_EQ(seg->Gradient.GetColorAt(0.5f), 0x80808080u);
  Frame();
  // Half the inner width is filled: 2..31, from black towards 0x80.
  ExpectNear(2, 8, 0x020202u, "the gradient's start", 4);
  ExpectNear(16, 8, 0x404040u, "a quarter", 6);
  ExpectNear(31, 8, 0x7C7C7Cu, "the band's end", 6);
  ExpectNear(40, 8, Red, "the rest is background");
  ExpectNear(1, 8, Red, "the margin");
  // Segment 0 (x 2..32) transparent over white; segment 1 from 34 blends
  // 0x80 at alpha 128/255 over white: 0x80 x 0.502 + 0xFF x 0.498 = 0xC0.
  ExpectNear(10, 36, White, "segment 0: transparent black");
  ExpectNear(45, 36, 0xC0C0C0u, "segment 1: 0x80808080 over white");
  ExpectNear(33, 36, White, "the gap between segments");
}

}  // namespace
