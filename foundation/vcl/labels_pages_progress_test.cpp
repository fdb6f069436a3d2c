/*
 * Checks the arithmetic and painting of the progress bar, the measuring and drawing flags of the
 * label, and the tabs and background of the page controls. Each test makes its own controls, sets
 * properties and compares getters or the pixels of PaintToImage. Colours are chosen so that a
 * shifted pixel or swapped channel gives a different value. The range test is one running
 * sequence, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/page_control_ex.h"
#include "foundation/vcl/progress_bar.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// ---- Progress bar

struct TProgressStep {
  // Selects the setter that receives Value. A double holds every int exactly as well as fractional
  // percentages, so one field serves all four.
  enum { Min, Max, Position, Percentage } What;
  double Value;
  int ExpectMin, ExpectMax, ExpectPosition;
  float ExpectPercentage;
};

TEST(ProgressBarEx, RangeRules) {
  // All steps act on the same bar, and each starts from the state the one before left. Percentage
  // 40 of 0..200 gives position 80, and the two refused steps after it therefore expect 80 again.
  // Adding or moving a step changes the expectations that follow.
  const TProgressStep steps[] = {
      {TProgressStep::Max, 200, 0, 200, 0, 0},
      {TProgressStep::Position, 50, 0, 200, 50, 25},
      {TProgressStep::Percentage, 40, 0, 200, 80, 40},
      {TProgressStep::Max, -5, 0, 200, 80, 40},   // not above Min: ignored
      {TProgressStep::Min, 200, 0, 200, 80, 40},  // not below Max: ignored
      {TProgressStep::Percentage, 150, 0, 200, 200, 100},
      {TProgressStep::Percentage, -3, 0, 200, 0, 0},
      {TProgressStep::Position, 999, 0, 200, 200, 100},
      {TProgressStep::Position, -7, 0, 200, 0, 0},
      {TProgressStep::Percentage, 0.25, 0, 200, 0, 0.25f},  // 0.5 rounds to even: 0
      {TProgressStep::Percentage, 0.75, 0, 200, 2, 0.75f},  // 1.5 rounds to even: 2
      // A non-zero Min shifts the scale.
      {TProgressStep::Min, 100, 100, 200, 100, 0},
      {TProgressStep::Position, 150, 100, 200, 150, 50},
      {TProgressStep::Percentage, 25, 100, 200, 125, 25},
      // Ranges wider than 32 bits.
      {TProgressStep::Min, INT_MIN, INT_MIN, 200, 125, 100.0f * (125.0f + 2147483648.0f) / 2147483848.0f},
      {TProgressStep::Max, INT_MAX, INT_MIN, INT_MAX, 125, 50.0f},
      {TProgressStep::Percentage, 100, INT_MIN, INT_MAX, INT_MAX, 100},
      {TProgressStep::Percentage, 0, INT_MIN, INT_MAX, INT_MIN, 0},
  };
  TProgressBarEx bar(nullptr);
  int n = 0;
  for (const auto& s : steps) {
    switch (s.What) {
      case TProgressStep::Min: bar.SetMin(static_cast<int>(s.Value)); break;
      case TProgressStep::Max: bar.SetMax(static_cast<int>(s.Value)); break;
      case TProgressStep::Position: bar.SetPosition(static_cast<int>(s.Value)); break;
      case TProgressStep::Percentage: bar.SetPercentage(static_cast<float>(s.Value)); break;
    }
    // Names the failing step by its index in the table, counted from 0.
    SCOPED_TRACE(n++);
    EXPECT_EQ(bar.Min(), s.ExpectMin);
    EXPECT_EQ(bar.Max(), s.ExpectMax);
    EXPECT_EQ(bar.Position(), s.ExpectPosition);
    // The percentage is kept as set and not derived from the rounded position: 0.25 of 0..200
    // gives position 0 but still reads 0.25.
    EXPECT_NEAR(bar.Percentage(), s.ExpectPercentage, 1e-4);
  }
}

TEST(ProgressBarEx, CaptionAndDefaults) {
  TProgressBarEx bar(nullptr);
  EXPECT_EQ(bar.Width(), 150);
  EXPECT_EQ(bar.Height(), 16);
  EXPECT_EQ(bar.CaptionText(), "0%");
  bar.SetDigits(1);
  bar.SetPercentage(25);
  EXPECT_EQ(bar.CaptionText(), "25.0%");
  bar.SetCaptionPrefix("Download ");
  bar.SetCaptionSuffix(" %");
  bar.SetDigits(2);
  bar.SetPercentage(12.345f);
  // The float nearest to 12.345 lies slightly above it, so two digits round up to 12.35.
  EXPECT_EQ(bar.CaptionText(), "Download 12.35 %");
}

TEST(ProgressBarEx, GradientRunsFromStartToEndColour) {
  TProgressBarEx bar(nullptr);
  // The default 150 x 16 less a border of one pixel on each side; without the border, as at the
  // end of this test, the full width of 150 is used.
  ASSERT_EQ(bar.GradientBitmap().width(), 148);
  ASSERT_EQ(bar.GradientBitmap().height(), 14);
  // Red to blue in $00BBGGRR: a swap of the two channels shows at once.
  bar.SetColorStart(clRed);
  bar.SetColorEnd(clBlue);
  const QImage& g = bar.GradientBitmap();
  EXPECT_EQ(g.pixel(0, 7), qRgb(255, 0, 0));
  EXPECT_EQ(g.pixel(147, 0), qRgb(0, 0, 255));
  // Line 37 of 148: t = 37/147, 255·(1 − t) = 190.8 and 255·t = 64.2.
  EXPECT_EQ(g.pixel(37, 3), qRgb(191, 0, 64));
  bar.SetOrientation(pbVertical);
  // Vertically the colours run over the 14 rows, so one column shows both ends, in rows 0 and 13.
  EXPECT_EQ(bar.GradientBitmap().pixel(100, 0), qRgb(255, 0, 0));
  EXPECT_EQ(bar.GradientBitmap().pixel(100, 13), qRgb(0, 0, 255));
  bar.SetBorderStyle(TBorderStyle::bsNone);
  EXPECT_EQ(bar.GradientBitmap().width(), 150);
}

TEST(ProgressBarEx, HalfWayPaintsHalfTheGradient) {
  TProgressBarEx bar(nullptr);
  // Caption text in the middle could cover the sampled pixels.
  bar.SetShowCaption(false);
  bar.SetColorStart(clRed);
  bar.SetColorEnd(clRed);
  bar.SetColor(clLime);
  bar.SetPercentage(50);
  // Half of the inner width of 148. Behind the one-pixel border the bar fills columns 1 to 74, and
  // column 75 is the first in the background colour.
  EXPECT_EQ(bar.BarLength(), 74);
  const QImage image = bar.PaintToImage();
  EXPECT_EQ(image.pixel(1, 8), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(74, 8), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(75, 8), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(148, 8), qRgb(0, 255, 0));
}

// ---- Label

// The box of the pixels that differ from the background.
QRect InkBox(const QImage& image, QRgb background) {
  // Starts empty and grows by each differing pixel; an image without ink returns the empty box.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(LabelEx, ShadowLiesOneOffsetRightAndDown) {
  TLabelEx label(nullptr);
  TFont font;
  QFont q = font.Handle();
  // Smoothed edges would add blended colours and make the box and the search for pure black
  // unreliable. The pixel size keeps the glyphs independent of the screen's resolution.
  q.setStyleStrategy(QFont::NoAntialias);
  q.setPixelSize(16);
  font.SetHandle(q);
  font.SetColor(clWhite);
  label.SetFont(font);
  label.SetCaption("Hello");
  // Switched off before the bounds are set, so the label keeps 80 x 24 and leaves room for the
  // shadow.
  label.SetAutoSize(false);
  label.SetBounds(0, 0, 80, 24);
  label.SetColor(clNavy);
  label.SetShadowColor(clBlack);
  const QRgb navy = qRgb(0, 0, 128);
  const QRect plain = InkBox(label.PaintToImage(), navy);
  ASSERT_FALSE(plain.isEmpty());
  label.SetStyle(tsShadow);
  const QImage shadowed = label.PaintToImage();
  // The text still fixes the left and top edges, while the shadow moves the right and bottom ones
  // by its default offset of 1.
  EXPECT_EQ(InkBox(shadowed, navy), plain.adjusted(0, 0, 1, 1));
  // The bottom-right corner of the shadow shows in black, beyond the text.
  bool black = false;
  for (int y = plain.top(); y <= plain.bottom() + 1; ++y)
    black |= shadowed.pixel(plain.right() + 1, y) == qRgb(0, 0, 0);
  EXPECT_TRUE(black);
}

// A word-wrapping label that sizes itself keeps the width it wraps in,
// whatever its captions before: a short first caption must not narrow it,
// so that a longer one after wraps into as few lines as the width allows.
TEST(LabelEx, AWrappingLabelKeepsItsWidthAndFitsTheHeightOfItsLines) {
  TLabelEx label(nullptr);
  // Comes before the caption because AutoSize is on by default: a label that does not wrap would
  // take the width of its text instead of keeping 417.
  label.SetWordWrap(true);
  label.SetBounds(16, 46, 417, 33);
  label.SetCaption("Short\r\nwait...");
  EXPECT_EQ(label.Width(), 417);
  // Measured instead of written as a number, so the test does not depend on the font in use.
  const int twoLines = label.Height();
  label.SetCaption("A somewhat longer first line of the message\r\nand a second line that is longer still");
  EXPECT_EQ(label.Width(), 417);
  EXPECT_EQ(label.Left(), 16);
  EXPECT_EQ(label.Height(), twoLines) << "two lines that fit the width wrapped into more";
  label.SetCaption("One line");
  EXPECT_EQ(label.Width(), 417);
  EXPECT_LT(label.Height(), twoLines);
}

TEST(LabelEx, EllipsisSwitchesAutoSizeOffAndFlagsFollowTheProperties) {
  TLabelEx label(nullptr);
  EXPECT_TRUE(label.AutoSize());
  label.SetEllipsis(teEnd);
  EXPECT_FALSE(label.AutoSize());
  // Left alignment, top layout, no wrapping and a shown accelerator add no flags of their own.
  EXPECT_EQ(label.DrawTextFlags(), unsigned{DT_EXPANDTABS | DT_END_ELLIPSIS});
  label.SetEllipsis(tePath);
  label.SetAlignment(taCenter);
  label.SetLayout(tlCenter);
  label.SetShowAccelChar(false);
  EXPECT_EQ(label.DrawTextFlags(),
            unsigned{DT_EXPANDTABS | DT_PATH_ELLIPSIS | DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX});
  label.SetLayout(tlBottom);
  label.SetAlignment(taRightJustify);
  label.SetWordWrap(true);
  EXPECT_EQ(label.DrawTextFlags(), unsigned{DT_EXPANDTABS | DT_PATH_ELLIPSIS | DT_RIGHT | DT_BOTTOM | DT_SINGLELINE |
                                            DT_NOPREFIX | DT_WORDBREAK});
}

// ---- Page control

TEST(PageControlEx, BackgroundLinesUpWithTheParentsPicture) {
  QImage picture(200, 200, QImage::Format_ARGB32);
  // Red and green hold the position, so a sampled colour tells which pixel of the picture was
  // drawn there.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) picture.setPixel(x, y, qRgb(x, y, 77));
  TPageControlEx pages(nullptr);
  pages.SetBounds(26, 52, 120, 100);
  pages.Background().SetImage(picture);
  auto* sheet = new TTabSheet(&pages);
  sheet->SetCaption("General");
  sheet->SetPageControl(&pages);
  // The first page attached becomes the active one.
  ASSERT_EQ(pages.ActivePage(), sheet);
  QImage shown = pages.PaintToImage();
  // Above the tabs the picture shows from the control's own position.
  EXPECT_EQ(shown.pixel(0, 0), qRgb(26, 52, 77));
  EXPECT_EQ(shown.pixel(119, 0), qRgb(145, 52, 77));
  pages.SetBackgroundOffset(boImage);
  shown = pages.PaintToImage();
  // From (-1, -1): the picture's corner lands at (1, 1) (under the tab);
  // right of the tabs it shows shifted by one.
  EXPECT_EQ(shown.pixel(119, 1), qRgb(118, 0, 77));
  EXPECT_EQ(shown.pixel(100, 2), qRgb(99, 1, 77));
  // Below the tabs the page frame is in the control's colour.
  pages.SetColor(clFuchsia);
  shown = pages.PaintToImage();
  EXPECT_EQ(shown.pixel(60, 80), qRgb(255, 0, 255));
  // Without a picture the background colour.
  pages.Background().Clear();
  pages.SetBackgroundColor(clTeal);
  shown = pages.PaintToImage();
  EXPECT_EQ(shown.pixel(119, 0), qRgb(0, 128, 128));
}

TEST(PageControl, TabsSelectPagesAndKeepThemAtTheDisplayArea) {
  TPageControl pages(nullptr);
  pages.SetBounds(0, 0, 300, 200);
  TTabSheet* a = new TTabSheet(&pages);
  TTabSheet* b = new TTabSheet(&pages);
  a->SetCaption("One");
  b->SetCaption("Two");
  a->SetPageControl(&pages);
  b->SetPageControl(&pages);
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.ActivePageIndex(), 0);
  const TRect tab = pages.TabRect(1);
  // Tabs adjoin without a gap.
  EXPECT_EQ(tab.Left, pages.TabRect(0).Right);
  pages.MouseDown(mbLeft, {}, tab.Left + 2, tab.Top + 2);
  EXPECT_EQ(pages.ActivePage(), b);
  EXPECT_TRUE(b->Visible());
  EXPECT_FALSE(a->Visible());
  EXPECT_EQ(b->BoundsRect(), pages.DisplayRect());
  // Deleting the active page takes it off the control and activates the remaining one, after which
  // index 1 is out of range and throws.
  delete b;
  EXPECT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(pages.ActivePage(), a);
  EXPECT_THROW(pages.Pages(1), EListError);
}

}  // namespace
