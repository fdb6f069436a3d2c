// Image viewers: view metrics of images smaller and larger than the view,
// zooming by clicks and the wheel with its limits, panning, tool clicks,
// conversions both ways, failed loads and a retry, and an image wider than
// the largest texture on the recording device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_errors.h"
#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_image_viewer.h"
#include "overlaygui/d2d_widget_desk.h"
#include "platform/graphics/image_file.h"

namespace {

namespace fs = std::filesystem;

// The folder is named after the process id, so test programs running side by side don't touch each
// other's files. Within one process the name is the same for every instance: two alive at once
// would share the folder, and the first to go would delete it under the other.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("d2d_viewer_" + std::to_string(getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  std::string Image(const std::string& name, uint32_t w, uint32_t h) const {
    TGfxImage image;
    image.Width = w, image.Height = h;
    image.Pixels.assign(size_t(w) * h, 0xFF336699u);
    const std::vector<uint8_t> tga = EncodeTga(image);
    const fs::path p = path / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the path is handed out.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    return p.string();
  }
};

// A viewer at (100, 100) of 116 x 116: scroll bars 16 thick leave a view
// of 100 x 100.
struct ViewerDesk : TWidgetDesk {
  TempDir dir;
  TD2DImageViewer* viewer = new TD2DImageViewer(nullptr, nullptr, nullptr);
  // The default image of 400 x 300 is larger than the 100 x 100 view both ways, so at zoom 1 it
  // scrolls by 300 and 200. Tests that need a fitting image pass smaller sizes.
  explicit ViewerDesk(uint32_t W = 400, uint32_t H = 300) {
    viewer->SetBounds(100, 100, 116, 116);
    viewer->SetParent(form);
    viewer->SetTextureFile(dir.Image("chart.tga", W, H));
    viewer->UpdateScrollBars();
  }
  TD2DPoint Scroll() const { return viewer->GetScrollOrigin(); }
};

TEST(D2DImageViewer, ASmallImageIsCentredAndCannotScroll) {
  ViewerDesk d(50, 40);
  TD2DImageViewer& v = *d.viewer;
  EXPECT_EQ(v.ImageWidth(), 50);
  EXPECT_EQ(v.RequestedTextureWidth(), 64);
  EXPECT_EQ(v.RequestedTextureHeight(), 64);
  EXPECT_EQ(v.ViewWidth(), 100);
  // Offsets are negative while the image is smaller than the view: half of the spare 100 - 50 is
  // 25, half of 100 - 40 is 30. View point (25, 30) is therefore the image's top-left corner.
  EXPECT_EQ(v.OffsetX(), -25);
  EXPECT_EQ(v.OffsetY(), -30);
  EXPECT_FALSE(v.HorzScrollBar->Enabled());
  EXPECT_FALSE(v.VertScrollBar->Enabled());
  const TD2DImagePos p = v.ViewToImage(25, 30);
  EXPECT_EQ(p.X, 0.0);
  EXPECT_EQ(p.Y, 0.0);
  EXPECT_EQ(v.ImageToView(50, 40).X, 75);
  EXPECT_EQ(v.ImageToView(50, 40).Y, 70);
  v.UpdateTexCoords();
  v.BuildVertices(0, 0);
  // The vertices lie half a pixel to the left, as Direct3D 9 needs to match texels to pixels;
  // adding 0.5 gives the whole view pixel back.
  EXPECT_EQ(v.ImageVertices()[0].x + 0.5f, 25.0f) << "the quad is centred too";
  EXPECT_EQ(v.DisplayWidth(), 50);
  // An empty name keeps the image.
  v.SetTextureFile("");
  EXPECT_EQ(v.ImageWidth(), 50);
}

TEST(D2DImageViewer, ClicksZoomAroundThePointAndStopAtTheLimits) {
  ViewerDesk d;
  TD2DImageViewer& v = *d.viewer;
  EXPECT_TRUE(v.HorzScrollBar->Enabled());
  EXPECT_EQ(v.HorzScrollBar->Max(), 300);
  EXPECT_EQ(v.VertScrollBar->Max(), 200);
  int zoomChanges = 0;
  v.OnZoomChange = [&](TD2DControl*) { ++zoomChanges; };
  d.Click(150, 150);  // image point (50, 50)
  EXPECT_EQ(v.Zoom(), 2.0f);
  // At zoom 2 the view spans 50 image pixels, so with point 50 in the middle the origin is 50 - 25
  // = 25.
  EXPECT_EQ(d.Scroll().X, 25);
  EXPECT_EQ(d.Scroll().Y, 25);
  EXPECT_EQ(zoomChanges, 1);
  // View to image and back at zoom 2.
  for (auto [x, y] : {std::pair{37, 81}, std::pair{0, 0}, std::pair{99, 1}}) {
    // View x 37 is image x 25 + 37 / 2 = 43.5. The half must survive in the result, or the way
    // back would not give 37.
    const TD2DImagePos p = v.ViewToImage(x, y);
    EXPECT_EQ(v.ImageToView(float(p.X), float(p.Y)).X, x);
    EXPECT_EQ(v.ImageToView(float(p.X), float(p.Y)).Y, y);
  }
  // Four of these clicks go from 2 to 32 and the other four change nothing. Below, nine right
  // clicks halve 32 down to 0.0625 and the last three are refused.
  for (int i = 0; i < 8; ++i) d.Click(150, 150);
  EXPECT_EQ(v.Zoom(), 32.0f) << "reached exactly by doublings, then no more";
  for (int i = 0; i < 12; ++i) d.RightClick(150, 150);
  EXPECT_EQ(v.Zoom(), 0.0625f);
  EXPECT_FALSE(v.HorzScrollBar->Enabled()) << "the whole image fits";
}

TEST(D2DImageViewer, ZoomSettersRefuseUnusableValues) {
  ViewerDesk d;
  TD2DImageViewer& v = *d.viewer;
  // Infinity is refused like the others, not clamped to the maximum of 32.
  for (float z : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    v.SetZoom(z);
    EXPECT_EQ(v.Zoom(), 1.0f) << z;
  }
  v.SetZoom(100);
  EXPECT_EQ(v.Zoom(), 32.0f);
  v.SetMaxZoom(8);
  EXPECT_EQ(v.Zoom(), 8.0f) << "a lower maximum pulls the zoom down";
  v.SetMaxZoom(-5);
  EXPECT_EQ(v.MaxZoom(), -1.0f);
  v.SetZoom(100);
  EXPECT_EQ(v.Zoom(), 100.0f) << "no limit";
  v.SetZoom(0.001f);
  EXPECT_EQ(v.Zoom(), 0.0625f);
  // This setter only stores the limit, so the zoom stays as it was until the next SetZoom.
  v.SetMinZoom(-1);
  v.SetZoom(0.001f);
  EXPECT_EQ(v.Zoom(), 0.001f);
  v.UpdateScrollBars();
  // 100 view pixels / 0.001 = 100000: the visible extent is counted in image pixels and is not cut
  // to the image's 400.
  EXPECT_EQ(v.VisibleWidth(), 100000);
}

TEST(D2DImageViewer, TheWheelKeepsThePointUnderThePointer) {
  ViewerDesk d;
  TD2DImageViewer& v = *d.viewer;
  d.Wheel(180, 160, 120);  // image point (80, 60)
  EXPECT_EQ(v.Zoom(), 2.0f);
  // The point under the pointer stays put: 80 - 80 / 2 = 40 across and 60 - 60 / 2 = 30 down.
  EXPECT_EQ(d.Scroll().X, 40);
  EXPECT_EQ(d.Scroll().Y, 30);
  const TD2DImagePos p = v.ViewToImage(80, 60);
  EXPECT_EQ(p.X, 80.0);
  EXPECT_EQ(p.Y, 60.0);
  d.Wheel(180, 160, -120);
  EXPECT_EQ(v.Zoom(), 1.0f);
}

TEST(D2DImageViewer, PanningAndToolClicks) {
  ViewerDesk d;
  TD2DImageViewer& v = *d.viewer;
  std::vector<int> modes;
  v.OnModeChange = [&](TD2DControl*, uint8_t m) { modes.push_back(m); };
  v.SetMouseMode(imPan);
  // Setting the mode it already has must not raise OnModeChange a second time.
  v.SetMouseMode(imPan);
  EXPECT_EQ(modes, (std::vector<int>{imPan}));
  EXPECT_EQ(v.Cursor(), crD2DHandPoint);
  // The image follows the pointer, so dragging 30 left and 20 up raises the scroll origin by 30
  // and 20. The next drag adds 150 to reach 180.
  d.Drag(150, 150, 120, 130);
  EXPECT_EQ(d.Scroll().X, 30);
  EXPECT_EQ(d.Scroll().Y, 20);
  EXPECT_FALSE(v.Panning());
  d.Drag(150, 150, 0, 0);
  EXPECT_EQ(d.Scroll().X, 180);
  d.Drag(150, 150, -400, -400);
  EXPECT_EQ(d.Scroll().X, 300) << "stops at the end of the range";
  EXPECT_EQ(d.Scroll().Y, 200);
  // At zoom 4 one-pixel steps add up to whole image pixels.
  v.SetZoom(4);
  // Read after the zoom, so that the difference checked below comes from the pan alone.
  const int32_t x0 = d.Scroll().X;
  d.Press(150, 150);
  for (int i = 1; i <= 6; ++i) d.Send(WM_MOUSEMOVE, 150 + i, 150, MK_LBUTTON);
  d.Release(156, 150);
  EXPECT_EQ(d.Scroll().X, x0 - 2) << "every three pixels make 0.75 of an image pixel, rounded to one";

  std::vector<std::pair<int, int>> clicks;
  v.OnImageClick = [&](TD2DControl*, TD2DPoint p) { clicks.push_back({p.X, p.Y}); };
  v.SetToolCursor(-4);
  v.SetMouseMode(imTool);
  EXPECT_EQ(v.Cursor(), -4);
  v.SetZoom(1);
  // Half the view is 50 pixels at zoom 1, so this puts the origin at (0, 0). The click at desk
  // (110, 120) is then view and image point (10, 20).
  v.CenterOn({50, 50});
  d.Click(110, 120);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (std::pair<int, int>{10, 20}));
}

TEST(D2DImageViewer, AFailedLoadKeepsTheImageAndARetryLoads) {
  ViewerDesk d(64, 32);
  TD2DImageViewer& v = *d.viewer;
  const std::string first = v.TextureFileName();
  const std::string missing = (d.dir.path / "later.tga").string();
  EXPECT_THROW(v.SetTextureFile(missing), EDirect3DError);
  EXPECT_EQ(v.TextureFileName(), first);
  EXPECT_EQ(v.ImageWidth(), 64);
  std::ofstream((d.dir.path / "bad.tga").string(), std::ios::binary) << "not an image";
  EXPECT_THROW(v.SetTextureFile((d.dir.path / "bad.tga").string()), EDirect3DError);
  EXPECT_EQ(v.ImageWidth(), 64);
  // Writes a real image under the very path that failed above; a viewer that had remembered the
  // failed name would take the retry for no change.
  d.dir.Image("later.tga", 200, 100);
  v.SetTextureFile(missing);  // the same name again: loads now
  EXPECT_EQ(v.TextureFileName(), missing);
  EXPECT_EQ(v.ImageWidth(), 200);
  EXPECT_EQ(v.RequestedTextureWidth(), 256);
}

TEST(D2DImageViewer, AnImageWiderThanTheLargestTextureIsShrunk) {
  SetFontFolder(std::string(KV_SOURCE_DIR) + "/content/resource/fonts", "Arial10");
  TDeviceRig rig;
  rig.Create();
  TempDir dir;
  const std::string wide = dir.Image("wide.tga", 5000, 100);
  // Declared after the rig, so the viewer and its texture are destroyed before the device they
  // were made on.
  TD2DImageViewer v(&rig.D3D, nullptr, nullptr);
  v.SetBounds(0, 0, 116, 116);
  v.SetTextureFile(wide);
  EXPECT_EQ(v.RequestedTextureWidth(), 8192);
  // 5000 needs 8192, but the device stops at 4096, which gives a scale of 0.8192. The height of
  // 100 shrinks with it to 81.92, rounded up to 82.
  EXPECT_EQ(v.TextureWidth(), 4096);
  EXPECT_EQ(v.TextureHeight(), 128);
  EXPECT_FLOAT_EQ(v.TextureScale(), 4096.0f / 5000.0f);
  // Rounded up, but never past the texture.
  EXPECT_EQ(v.ImageWidth(), 4096);
  EXPECT_EQ(v.ImageHeight(), 82);
  // Loading the same size again (nothing rebinds) shrinks it too.
  const std::string wide2 = dir.Image("wide2.tga", 5000, 100);
  v.SetTextureFile(wide2);
  EXPECT_EQ(v.ImageWidth(), 4096);
  v.SetZoom(2);
  v.UpdateScrollBars();
  for (auto [x, y] : {std::pair{10, 20}, std::pair{99, 99}}) {
    const TD2DImagePos p = v.ViewToImage(x, y);
    EXPECT_EQ(v.ImageToView(float(p.X), float(p.Y)).X, x);
    EXPECT_EQ(v.ImageToView(float(p.X), float(p.Y)).Y, y);
  }
  v.UpdateTexCoords();
  EXPECT_LE(v.TexRect().U2, 1.0f);
  SetFontFolder("", "Trebuchet MS10");
}

}  // namespace
