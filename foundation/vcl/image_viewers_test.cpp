/*
 * Drives the image viewers by calling their mouse, wheel and scroll handlers directly, then reads
 * back zoom, scroll position, selection and painted pixels. The fixture builds a viewer with a
 * known client size, shows a bitmap whose colours encode pixel positions, and logs zoom and click
 * events. MakeViewer has to run before Show, which hands the bitmap to the viewer. Layout is
 * computed late, so the tests call UpdateNow, directly or through At, before they rely on
 * coordinates. The calibrated viewer has its own fixture because it needs the geodetic library
 * initialised.
 */
#include "foundation/vcl/image_viewers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// Keeps event counts and the last click position only. The viewer's delegates hold its address, so
// a log has to stay in place while events can still fire.
struct TViewerLog {
  int Zooms = 0, Clicks = 0;
  TCoord2DDbl Click{};
  void Zoomed(TObject*) { ++Zooms; }
  void Clicked(TObject*, const TCoord2DDbl& p) {
    ++Clicks;
    Click = p;
  }
};

class ImageViewerTest : public ::testing::Test {
 protected:
  // A viewer whose client area (inside the scroll bars) is w x h.
  void MakeViewer(int w, int h) {
    Viewer = std::make_unique<TImageViewer>(nullptr);
    // The bar thickness is taken from the width and added to the height too, which relies on both
    // bars being equally thick; the two assertions check the result.
    const int bars = Viewer->Width() - Viewer->ClientWidth();
    Viewer->SetBounds(0, 0, w + bars, h + bars);
    ASSERT_EQ(Viewer->ClientWidth(), w);
    ASSERT_EQ(Viewer->ClientHeight(), h);
    Viewer->OnZoom = MakeDelegate<&TViewerLog::Zoomed>(&Log);
    Viewer->OnImageClick = MakeDelegate<&TViewerLog::Clicked>(&Log);
  }
  void Show(int w, int h) {
    Picture = std::make_unique<TBitmap32>(w, h);
    // Opaque pixels with x in red and y in green, so pixel (99, 49) reads as qRgb(99, 49, 0). Both
    // are cut to eight bits, so the pattern repeats after 256 pixels.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Picture->SetPixel(x, y, 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8);
    Viewer->SetBitmap(Picture.get());
    Viewer->UpdateNow();
  }
  // The client point over an image pixel's top-left.
  TPoint At(double x, double y) {
    Viewer->UpdateNow();
    // ImageToScreenF leaves out the offset of a centred picture, so it is added here. For a 100 x
    // 50 picture in a 400 x 400 client, At(0, 0) is (150, 175).
    const TCoord2DDbl s = Viewer->ImageToScreenF(x, y);
    return {static_cast<int>(s.x) + Viewer->ImageOffset().X, static_cast<int>(s.y) + Viewer->ImageOffset().Y};
  }
  // A whole gesture with a single move. The points are client coordinates, not image coordinates.
  void Drag(TPoint from, TPoint to, TMouseButton b = mbLeft) {
    Viewer->MouseDown(b, {}, from.X, from.Y);
    Viewer->MouseMove({}, to.X, to.Y);
    Viewer->MouseUp(b, {}, to.X, to.Y);
  }
  TViewerLog Log;
  // Members are destroyed in reverse order, so unless a test resets them itself the picture goes
  // first and the viewer has to let go of it through OnFree.
  std::unique_ptr<TImageViewer> Viewer;
  std::unique_ptr<TBitmap32> Picture;
};

TEST_F(ImageViewerTest, SmallPictureIsCentredWithBandsAround) {
  MakeViewer(400, 400);
  Show(100, 50);
  EXPECT_EQ(Viewer->ScrollMaxX(), 0);
  EXPECT_EQ(Viewer->ScrollMaxY(), 0);
  // (400 - 100) / 2 = 150 and (400 - 50) / 2 = 175. Right and bottom are exclusive, so column 249
  // is the last one of the picture and column 250 already shows the control's colour.
  EXPECT_EQ(Viewer->DestRect(), (TRect{150, 175, 250, 225}));
  const TCoord2DDbl p = Viewer->ScreenToImage(150, 175);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(Viewer->ImageToScreenF(0, 0).x, 0);
  Viewer->SetColor(clRed);
  const QImage shown = Viewer->PaintToImage();
  EXPECT_EQ(shown.pixel(150, 175), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(249, 224), qRgb(99, 49, 0));
  EXPECT_EQ(shown.pixel(149, 175), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(250, 200), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(200, 225), qRgb(255, 0, 0));
}

TEST_F(ImageViewerTest, WheelDoublesTheZoomAndCentresOnThePoint) {
  MakeViewer(400, 300);
  Show(1000, 1000);
  Viewer->SetZoomFactor(2);
  // The page is counted in image pixels: 400 / 2 and 300 / 2. The scroll limit is the last pixel,
  // 999, and not the width less a page.
  EXPECT_EQ(Viewer->PageX(), 200);
  EXPECT_EQ(Viewer->PageY(), 150);
  EXPECT_EQ(Viewer->ScrollMaxX(), 999);
  const int zooms = Log.Zooms;
  Viewer->DoMouseWheel({}, 120, At(500, 500));
  EXPECT_EQ(Viewer->ZoomFactor(), 4);
  // At 4x the page is 100 x 75 image pixels. Centring on 500 gives 500 - 50 = 450 across and, with
  // integer division, 500 - 37 = 463 down.
  EXPECT_EQ(Viewer->ScrollX(), 450);
  EXPECT_EQ(Viewer->ScrollY(), 500 - 75 / 2);
  EXPECT_EQ(Log.Zooms, zooms + 1);
  // At 4x a screen pixel is a quarter image pixel.
  Viewer->UpdateNow();
  const TCoord2DDbl p = Viewer->ScreenToImage(2, 0);
  EXPECT_DOUBLE_EQ(p.x, 450.5);
}

TEST_F(ImageViewerTest, ZoomLimitsAreComparedNotClamped) {
  MakeViewer(200, 200);
  Show(400, 400);
  Viewer->SetZoomFactor(32);
  EXPECT_EQ(Viewer->ZoomFactor(), 32);
  const int zooms = Log.Zooms;
  // The zoom before the step is compared with the limit: 32 is not below 32, so the wheel changes
  // nothing and fires no OnZoom.
  Viewer->DoMouseWheel({}, 120, At(200, 200));
  EXPECT_EQ(Viewer->ZoomFactor(), 32);
  EXPECT_EQ(Log.Zooms, zooms);
  // No upper limit: a wheel step goes on; 48 below 50 becomes 96.
  Viewer->SetZoomMax(-5);
  EXPECT_EQ(Viewer->ZoomMax(), -1);
  EXPECT_EQ(Viewer->ZoomFactor(), 32);
  Viewer->DoMouseWheel({}, 120, At(200, 200));
  EXPECT_EQ(Viewer->ZoomFactor(), 64);
  Viewer->SetZoomMax(50);
  // Lowering the limit pulls the current zoom of 64 down with it.
  EXPECT_EQ(Viewer->ZoomFactor(), 50);
  Viewer->SetZoomFactor(48);
  Viewer->DoMouseWheel({}, 120, At(200, 200));
  EXPECT_EQ(Viewer->ZoomFactor(), 96);
  // Setters limit; nonsense is refused.
  Viewer->SetZoomFactor(500);
  EXPECT_EQ(Viewer->ZoomFactor(), 50);
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Viewer->SetZoomFactor(bad);
    EXPECT_EQ(Viewer->ZoomFactor(), 50);
  }
  // With ZoomMax switched off the fixed bound of 65536 still holds, for the setter and for the
  // wheel.
  Viewer->SetZoomMax(-1);
  Viewer->SetZoomFactor(1e30f);
  EXPECT_EQ(Viewer->ZoomFactor(), kMaxViewerZoom);
  Viewer->DoMouseWheel({}, 120, {1, 1});
  EXPECT_EQ(Viewer->ZoomFactor(), kMaxViewerZoom);
  Viewer->SetZoomMin(-1);
  Viewer->SetZoomFactor(1e-30f);
  EXPECT_EQ(Viewer->ZoomFactor(), kMinViewerZoom);
  Viewer->UpdateNow();
  EXPECT_GE(Viewer->SourceRect().Width(), 0);
}

TEST_F(ImageViewerTest, SelectionIsOrderedAndClippedToThePicture) {
  MakeViewer(400, 400);
  Show(40, 60);
  Viewer->SetOperationMode(omSelect);
  struct TCase {
    TCoord2DDbl From, To;
    TRect Expected;
  };
  // Image coordinates of the drag and the selection expected. In the first case x runs 50 to 10
  // and y 40 to 90; ordered and cut to the 40 x 60 picture that gives 10..40 and 40..60. An
  // all-zero rectangle means nothing is selected.
  const TCase cases[] = {
      {{50, 40}, {10, 90}, {10, 40, 40, 60}}, {{-30, 10}, {-5, 20}, {0, 0, 0, 0}},  // wholly left of the picture
      {{5, 5}, {5, 30}, {0, 0, 0, 0}},                                              // no width
      {{2, 3}, {12, 13}, {2, 3, 12, 13}},     {{-10, -10}, {100, 100}, {0, 0, 40, 60}},
  };
  for (const auto& c : cases) {
    Drag(At(c.From.x, c.From.y), At(c.To.x, c.To.y));
    EXPECT_EQ(Viewer->Selection(), c.Expected) << c.From.x << "," << c.From.y;
    EXPECT_FALSE(Viewer->Selecting());
  }
  // Another button leaves selecting on.
  Viewer->MouseDown(mbLeft, {}, At(1, 1).X, At(1, 1).Y);
  Viewer->MouseUp(mbRight, {}, At(5, 5).X, At(5, 5).Y);
  EXPECT_TRUE(Viewer->Selecting());
}

TEST_F(ImageViewerTest, PointModeClicksWithAnyButtonAndPanningScrolls) {
  MakeViewer(100, 100);
  Show(300, 300);
  // The release alone makes the click. At zoom 1 with no scrolling, client and image coordinates
  // are the same here.
  Viewer->MouseUp(mbRight, {}, 10, 20);
  EXPECT_EQ(Log.Clicks, 1);
  EXPECT_EQ(Log.Click.x, 10);
  EXPECT_EQ(Log.Click.y, 20);
  Viewer->SetOperationMode(omPan);
  Drag({50, 50}, {20, 30});
  // The picture follows the mouse, so moving 30 left and 20 up raises the scroll position by 30
  // and 20.
  EXPECT_EQ(Viewer->ScrollX(), 30);
  EXPECT_EQ(Viewer->ScrollY(), 20);
  // A pan that would leave the picture is not made on that axis.
  Drag({0, 50}, {90, 50});
  // The drag would lead to 30 - 90 = -60; the axis keeps its 30 and is not moved to 0.
  EXPECT_EQ(Viewer->ScrollX(), 30);
  Viewer->Scroll(true, TScrollCode::scPageDown);
  EXPECT_EQ(Viewer->ScrollX(), 130);
  Viewer->Scroll(true, TScrollCode::scBottom);
  EXPECT_EQ(Viewer->ScrollX(), 299);
  Viewer->Scroll(true, TScrollCode::scPosition, 5000);
  EXPECT_EQ(Viewer->ScrollX(), 299);
  Viewer->UpdateNow();
  // The layout keeps the view inside the picture.
  EXPECT_EQ(Viewer->SourceRect().Right, 300);
  // Scroll accepts positions up to 299, but the layout pulls the view back to 300 - 100 = 200 so
  // that a full page stays visible.
  EXPECT_EQ(Viewer->ScrollX(), 200);
}

TEST_F(ImageViewerTest, BitmapChangesAfterReplacementOrFreeingReachNoViewer) {
  MakeViewer(200, 200);
  Show(100, 100);
  Viewer->SetOperationMode(omSelect);
  Drag(At(2, 2), At(20, 20));
  ASSERT_TRUE(Viewer->HasSelection());
  Picture->Changed();
  EXPECT_FALSE(Viewer->HasSelection());
  // The bitmap grows: the viewer takes its new size.
  Picture->SetSize(150, 120);
  // The new size arrives through OnChange alone, with no further SetBitmap or UpdateNow.
  EXPECT_EQ(Viewer->ImageWidth(), 150);
  EXPECT_EQ(Viewer->ImageHeight(), 120);

  TBitmap32 other(30, 30);
  Viewer->SetBitmap(&other);
  EXPECT_FALSE(Picture->OnChange.Assigned());
  Drag(At(2, 2), At(20, 20));
  // Resizing the replaced bitmap must not touch the viewer: a hook left behind would drop the
  // selection or take the width of 10.
  Picture->SetSize(10, 10);
  EXPECT_TRUE(Viewer->HasSelection());
  EXPECT_EQ(Viewer->ImageWidth(), 30);

  Viewer.reset();
  EXPECT_FALSE(other.OnChange.Assigned());
  // This bitmap outlives the viewer, so a hook still set would call into a destroyed object.
  other.SetSize(5, 5);
}

TEST_F(ImageViewerTest, ABitmapFreedFirstLeavesTheViewerEmpty) {
  MakeViewer(200, 200);
  Show(100, 100);
  Picture.reset();
  EXPECT_EQ(Viewer->Bitmap(), nullptr);
  EXPECT_EQ(Viewer->ImageWidth(), 0);
  Viewer->SetColor(clBlue);
  EXPECT_EQ(Viewer->PaintToImage().pixel(100, 100), qRgb(0, 0, 255));
}

class CalibratedViewerTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the library is ready before a datum or
  // calibration is requested.
  static void SetUpTestSuite() { kvlib::GeodeticsInitialize(); }
};

TEST_F(CalibratedViewerTest, MouseFollowsTheCalibrationOnACopy) {
  TCalibratedImageViewer viewer(nullptr);
  TBitmap32 chart(1000, 800);
  viewer.SetBitmap(&chart);
  viewer.SetZoomFactor(1);
  void* p = nullptr;
  kvlib::GeodeticCalibrationCreate(p);
  auto* cal = static_cast<kvlib::IGeodeticCalibration*>(p);
  const kvlib::SGeodeticDatum* wge = nullptr;
  ASSERT_TRUE(kvlib::GeodeticDatumCreate("WGE", wge));
  kvlib::SGeodeticRef ref;
  kvlib::GeodeticRefInitMercator(ref, 0, wge);
  // Pixel (0, 0) is tied to (0, 800) and pixel (1000, 800) to (1000, 0): one metre per pixel with
  // y turned over.
  ASSERT_EQ(cal->Calibrate2({0, 0}, {1000, 800}, {0, 800}, {1000, 0}, 1000, 800, ref), kvlib::crValid);
  viewer.SetCalibration(cal);
  ASSERT_NE(viewer.Calibration(), nullptr);
  // A different pointer shows that the viewer holds its own copy; the test keeps its calibration
  // to compute the expected position and releases it itself.
  EXPECT_NE(viewer.Calibration(), cal);
  viewer.UpdateNow();
  const TCoord2DDbl img = viewer.ScreenToImage(120, 80);
  viewer.MouseMove({}, 120, 80);
  // Pixels map to metres y up: (x, 800 - y) on this calibration.
  EXPECT_NEAR(viewer.MouseProj().x, img.x, 1e-6);
  EXPECT_NEAR(viewer.MouseProj().y, 800 - img.y, 1e-6);
  kvlib::SGeoCoord2D expected;
  cal->PixelToGeoWGS84(expected, {img.x, img.y});
  EXPECT_NEAR(viewer.MouseGeoWGS84().Lat, expected.Lat, 1e-12);
  EXPECT_NEAR(viewer.MouseGeoWGS84().Long, expected.Long, 1e-12);
  cal->Release();
  viewer.SetCalibration(nullptr);
  EXPECT_EQ(viewer.Calibration(), nullptr);
  // Without a calibration a mouse move still has to work.
  viewer.MouseMove({}, 10, 10);
}

}  // namespace

namespace {

// Marks the buffer's first pixel, which appears on the control at ImageOffset.
struct TMarker {
  int Calls = 0;
  void Paint(TObject*, TBitmap32& Buffer) {
    ++Calls;
    Buffer.SetPixel(0, 0, 0xFFFFFFFF);
  }
};

TEST_F(ImageViewerTest, OwnersDrawOnACopyAndTheSelectionIsFramed) {
  MakeViewer(200, 200);
  Show(100, 100);
  TMarker marker;
  Viewer->OnPaint = MakeDelegate<&TMarker::Paint>(&marker);
  Viewer->SetOperationMode(omSelect);
  Drag(At(10, 10), At(30, 20));
  const QImage shown = Viewer->PaintToImage();
  EXPECT_EQ(marker.Calls, 1);
  const TPoint o = Viewer->ImageOffset();
  EXPECT_EQ(shown.pixel(o.X, o.Y), qRgb(255, 255, 255));
  // The mark stays out of the back buffer, so the next paint starts clean.
  EXPECT_EQ(Viewer->BackBuffer().Pixel(0, 0), 0xFF000000u);
  // The frame runs along the selection's edges in black.
  EXPECT_EQ(shown.pixel(o.X + 10, o.Y + 10), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(o.X + 20, o.Y + 10), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(o.X + 10, o.Y + 15), qRgb(0, 0, 0));
  // Inside the frame the picture keeps its own colour, here that of pixel (20, 15).
  EXPECT_EQ(shown.pixel(o.X + 20, o.Y + 15), qRgb(20, 15, 0));
}

}  // namespace
