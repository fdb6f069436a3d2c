/*
 * Drives three image buttons on a form by calling their mouse and property methods directly, then
 * checks their state, chosen picture, window shape, size and painted pixels. The fixture builds
 * the form and buttons afresh for each test, and a helper plays a whole click. The painting tests
 * use flat colours, so one pixel read from the painted image tells what was drawn there.
 */
#include "foundation/vcl/image_button.h"

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_testing.h"

namespace {

QImage Solid(int w, int h, QRgb c) {
  QImage i(w, h, QImage::Format_ARGB32);
  i.fill(c);
  return i;
}

struct TClicks {
  int Count = 0;
  void Clicked(TObject*) { ++Count; }
};

class ImageButtonTest : public ::testing::Test {
 protected:
  // The buttons share one parent, which is what lets them act as a group. They are 75 x 25 and
  // stand at x = 10, 90 and 170.
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    for (int i = 0; i < 3; ++i) {
      B[i] = new TImageButton(Form);
      B[i]->SetParent(Form);
      B[i]->SetBounds(10 + 80 * i, 10, 75, 25);
    }
  }
  // The form owns the buttons, so deleting it frees them too.
  void TearDown() override { delete Form; }
  // A left click at (X, Y) as the window system delivers it.
  static void Press(TImageButton* b, int X = 5, int Y = 5) {
    b->MouseDown(mbLeft, {ssLeft}, X, Y);
    b->MouseUp(mbLeft, {}, X, Y);
  }
  TForm* Form = nullptr;
  TImageButton* B[3] = {};
};

TEST_F(ImageButtonTest, GroupButtonsLatchOneAtATime) {
  for (auto* b : B) b->SetGroupIndex(1);
  B[0]->SetDown(true);
  // B[0] is latched first, so this press has to release it as well as latch B[1].
  Press(B[1]);
  EXPECT_FALSE(B[0]->Down());
  EXPECT_TRUE(B[1]->Down());
  EXPECT_EQ(B[1]->ButtonState(), TImageButtonState::bsLatched);
  // Pressed again it stays down: a latched button is not released alone.
  Press(B[1]);
  EXPECT_TRUE(B[1]->Down());
  // Code meets the same refusal as the mouse: with AllowAllUp off, only another button going down
  // releases this one.
  B[1]->SetDown(false);
  EXPECT_TRUE(B[1]->Down());
  // AllowAllUp set on one spreads to the group; then a press releases.
  B[2]->SetAllowAllUp(true);
  EXPECT_TRUE(B[0]->AllowAllUp());
  EXPECT_TRUE(B[1]->AllowAllUp());
  Press(B[1]);
  EXPECT_FALSE(B[1]->Down());
  // Another group is left alone.
  B[2]->SetGroupIndex(2);
  // B[2] now latches in group 2 and B[0] in group 1. Both stay down, since a button reacts only to
  // its own group.
  B[2]->SetDown(true);
  B[0]->SetDown(true);
  EXPECT_TRUE(B[2]->Down());
  EXPECT_TRUE(B[0]->Down());
}

TEST_F(ImageButtonTest, OutsideAGroupAButtonNeverStaysDown) {
  B[0]->SetDown(true);
  EXPECT_FALSE(B[0]->Down());
  B[0]->MouseDown(mbLeft, {ssLeft}, 5, 5);
  EXPECT_EQ(B[0]->ButtonState(), TImageButtonState::bsPressed);
  // The button is 75 wide, so x = 200 is outside: the pressed look goes while the mouse button is
  // held and comes back when the pointer returns.
  B[0]->MouseMove({ssLeft}, 200, 5);
  EXPECT_EQ(B[0]->ButtonState(), TImageButtonState::bsUp);
  B[0]->MouseMove({ssLeft}, 5, 5);
  EXPECT_EQ(B[0]->ButtonState(), TImageButtonState::bsPressed);
  B[0]->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(B[0]->ButtonState(), TImageButtonState::bsUp);
  EXPECT_FALSE(B[0]->Down());
}

TEST_F(ImageButtonTest, ReleaseOnTheBottomEdgeClicksAndSetsTheModalResult) {
  TClicks clicks;
  B[0]->OnClick = MakeDelegate<&TClicks::Clicked>(&clicks);
  B[0]->ModalResult = mrOk;
  struct TCase {
    int X, Y;
    bool Clicks;
  };
  // Accepted x runs from 0 to 74 and accepted y from 0 to 25, as the lower bound includes the
  // client height itself. So (5, 25) clicks and (5, 26) does not, while x = 75 is already outside.
  const TCase cases[] = {{5, 25, true}, {74, 0, true}, {75, 5, false}, {5, 26, false}, {-1, 5, false}};
  for (const auto& c : cases) {
    const int before = clicks.Count;
    // Reset for each case, or mrOk from an earlier click would still be there when a miss is
    // expected to leave mrNone.
    Form->SetModalResult(mrNone);
    Press(B[0], c.X, c.Y);
    EXPECT_EQ(clicks.Count - before, c.Clicks ? 1 : 0) << c.X << "," << c.Y;
    EXPECT_EQ(Form->ModalResult(), c.Clicks ? mrOk : mrNone);
  }
  // A release without a press before it does nothing.
  B[0]->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(clicks.Count, 2);
}

TEST_F(ImageButtonTest, StatesChooseTheirPictures) {
  TImageButton& b = *B[0];
  b.ImageNormal().SetImage(Solid(10, 10, qRgb(1, 1, 1)));
  b.ImageOver().SetImage(Solid(10, 10, qRgb(2, 2, 2)));
  b.ImageDown().SetImage(Solid(10, 10, qRgb(3, 3, 3)));
  EXPECT_EQ(&b.CurrentPicture(), &b.ImageNormal());
  b.MouseEnter();
  EXPECT_EQ(&b.CurrentPicture(), &b.ImageOver());
  b.MouseDown(mbLeft, {ssLeft}, 1, 1);
  EXPECT_EQ(&b.CurrentPicture(), &b.ImageDown());
  // Release and leave first, so that neither the pressed nor the hover state remains when the
  // disabled look is checked.
  b.MouseUp(mbLeft, {}, 1, 1);
  b.MouseLeave();
  b.SetEnabled(false);
  // No disabled picture: the normal one.
  EXPECT_EQ(&b.CurrentPicture(), &b.ImageNormal());
  b.ImageDisabled().SetImage(Solid(10, 10, qRgb(4, 4, 4)));
  EXPECT_EQ(&b.CurrentPicture(), &b.ImageDisabled());
  b.SetImageOver(nullptr);
  EXPECT_FALSE(b.ImageOver().Empty());
}

TEST_F(ImageButtonTest, SmallPictureLeavesStripsInTheButtonColour) {
  TImageButton& b = *B[0];
  b.SetColor(clLime);
  // A 60 x 20 picture in a 75 x 25 button leaves 15 columns on the right and 5 rows below. The
  // checks read two corners of the picture, then both strips and the corner where they meet.
  b.ImageNormal().SetImage(Solid(60, 20, qRgb(200, 10, 10)));
  const QImage shown = b.PaintToImage();
  EXPECT_EQ(shown.pixel(0, 0), qRgb(200, 10, 10));
  EXPECT_EQ(shown.pixel(59, 19), qRgb(200, 10, 10));
  EXPECT_EQ(shown.pixel(60, 10), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(74, 0), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(10, 20), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(74, 24), qRgb(0, 255, 0));
  b.SetStretch(true);
  EXPECT_EQ(b.PaintToImage().pixel(74, 24), qRgb(200, 10, 10));
}

TEST_F(ImageButtonTest, TransparentPixelsCutTheWindowAndTheShapeFollowsResizes) {
  TImageButton& b = *B[0];
  QImage picture = Solid(20, 10, qRgb(10, 20, 30));
  // Magenta is the default key colour. Column 0 and the lone pixel (5, 3) carry it, which covers
  // both a cut at the edge and a hole inside.
  for (int y = 0; y < 10; ++y) picture.setPixel(0, y, qRgb(255, 0, 255));
  picture.setPixel(5, 3, qRgb(255, 0, 255));
  b.ImageNormal().SetImage(picture);
  EXPECT_FALSE(b.HasWindowRegion());
  b.SetTransparent(true);
  ASSERT_TRUE(b.HasWindowRegion());
  QRegion r = b.WindowRegion();
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
  EXPECT_FALSE(r.contains(QPoint(0, 9)));
  EXPECT_FALSE(r.contains(QPoint(5, 3)));
  EXPECT_TRUE(r.contains(QPoint(1, 0)));
  EXPECT_TRUE(r.contains(QPoint(0, 10)));  // below the picture
  EXPECT_TRUE(r.contains(QPoint(74, 24)));
  // The picture stays 20 x 10 while the button grows. (119, 39) is in the shape only if it was
  // rebuilt for the new size, and column 0 must still be cut.
  b.SetBounds(b.Left(), b.Top(), 120, 40);
  r = b.WindowRegion();
  EXPECT_TRUE(r.contains(QPoint(119, 39)));
  EXPECT_FALSE(r.contains(QPoint(0, 5)));
  // Another key colour: nothing matches, the whole button.
  b.SetTransparentColor(clBlack);
  EXPECT_TRUE(b.WindowRegion().contains(QPoint(0, 0)));
  b.SetTransparent(false);
  EXPECT_FALSE(b.HasWindowRegion());
}

TEST_F(ImageButtonTest, AutoSizeTakesThePictureSizeUnlessAligned) {
  TImageButton& b = *B[0];
  b.SetAutoSize(true);
  b.ImageNormal().SetImage(Solid(33, 17, qRgb(0, 0, 0)));
  EXPECT_EQ(b.Width(), 33);
  EXPECT_EQ(b.Height(), 17);
  EXPECT_EQ(b.Left(), 10);
  // Under alTop the form dictates the width, so only the height follows the next picture.
  b.SetAlign(alTop);
  b.ImageNormal().SetImage(Solid(50, 21, qRgb(0, 0, 0)));
  EXPECT_EQ(b.Width(), Form->ClientWidth());
  EXPECT_EQ(b.Height(), 21);
}

}  // namespace

namespace {

TEST_F(ImageButtonTest, CaptionIsCentredOnThePictureAndClippedToIt) {
  TImageButton& b = *B[0];
  b.SetColor(clBlack);
  b.ImageNormal().SetImage(Solid(60, 20, qRgb(0, 0, 0)));
  TFont font;
  QFont q = font.Handle();
  q.setStyleStrategy(QFont::NoAntialias);
  q.setPixelSize(12);
  font.SetHandle(q);
  font.SetColor(clWhite);
  b.SetFont(font);
  // Picture and button are both black, so any other pixel is caption ink. The result is the
  // smallest rectangle around that ink.
  auto inkBox = [&] {
    const QImage shown = b.PaintToImage();
    QRect box;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != qRgb(0, 0, 0)) box |= QRect(x, y, 1, 1);
    return box;
  };
  b.SetCaption("OK");
  // The button's own centre is near x = 37, outside the tolerance of 30 plus or minus 3, so the
  // horizontal check tells the two centres apart.
  QRect box = inkBox();
  ASSERT_FALSE(box.isEmpty());
  // Centred on the 60 x 20 picture, not on the 75 x 25 button.
  EXPECT_NEAR(box.center().x(), 30, 3);
  EXPECT_NEAR(box.center().y(), 10, 3);
  b.SetCaption("A caption far wider than the picture it is drawn on");
  box = inkBox();
  // The picture's last column is 59 and its last row 19, so ink beyond them would show a caption
  // clipped to the button instead.
  EXPECT_GE(box.left(), 0);
  EXPECT_LE(box.right(), 59);
  EXPECT_LE(box.bottom(), 19);
}

}  // namespace
