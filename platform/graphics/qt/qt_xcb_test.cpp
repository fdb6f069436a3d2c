// The graphics layer on the X11 (xcb) platform, as the programs run on a
// desktop: the context Qt makes there must take the fixed-function
// pipeline, and what the device draws must reach the window on the screen.
// Run under Xvfb; skipped without an X display.
#include "platform/graphics/qt/qt_graphics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>
#include <QtCore/qtestsupport_core.h>
#include <cstdlib>

namespace {

// The application lives for the whole program: closing its X display
// unloads the GL driver before the leak checker could name it.
QGuiApplication* App() {
  static QGuiApplication* app = [] {
    if (!std::getenv("DISPLAY")) return static_cast<QGuiApplication*>(nullptr);
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "qt_xcb_test";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

struct XYZRHWVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr uint32_t kXYZRHWFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct XYZVertex {
  float x, y, z;
  D3DCOLOR color;
};
constexpr uint32_t kXYZFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

constexpr D3DCOLOR kQuadColor = 0xFF20C040;
constexpr D3DCOLOR kTriangleColor = 0xFFE04010;

class QtXcb : public testing::Test {
 protected:
  void SetUp() override {
    App();
    if (!App()) GTEST_SKIP() << "no X display";
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "Qt runs on " << QGuiApplication::platformName().toStdString();
    std::string why;
    System = CreateQtGraphicsSystem(&Context, &why);
    ASSERT_TRUE(System) << why;
  }
  void TearDown() override {
    Device.reset();
    Target.reset();
    Window.reset();
    System.reset();
  }

  // The tests with X windows take the display in turns (see the build
  // file); each test's window still has a place of its own.
  void OpenWindow(int x, int y, int w, int h) {
    Window = std::make_unique<QWindow>();
    Window->setSurfaceType(QSurface::OpenGLSurface);
    Window->setFlags(Qt::FramelessWindowHint);
    Window->setGeometry(x, y, w, h);
    Window->show();
    Window->raise();
    // A loaded X server may take seconds to map the window: wait on the
    // exposure itself for up to 20 s. (processEvents returns as soon as the
    // queue is empty, so a count of its rounds measures no time at all.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->isExposed(); }, 20000));
    Target = std::make_unique<TQtGfxWindow>(Window.get(), Context);
    D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(0, 0);
    p.hDeviceWindow = Target.get();
    ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING, p, Device),
              D3D_OK);
  }

  // A pre-transformed quad over the left half and a transformed triangle
  // (identity matrices: clip space) over the right half, unlit and
  // untextured: the fixed-function paths of the overlay and of the scene.
  void DrawFrame(uint32_t w, uint32_t h) {
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(Device->BeginScene(), D3D_OK);
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetRenderState(D3DRS_ZENABLE, 0);
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const float fw = float(w), fh = float(h);
    const XYZRHWVertex quad[4] = {{0, 0, 0.5f, 1, kQuadColor},
                                  {fw / 2, 0, 0.5f, 1, kQuadColor},
                                  {0, fh, 0.5f, 1, kQuadColor},
                                  {fw / 2, fh, 0.5f, 1, kQuadColor}};
    ASSERT_EQ(Device->SetVertexShader(kXYZRHWFVF), D3D_OK);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XYZRHWVertex)), D3D_OK);
    const XYZVertex tri[3] = {{0.1f, -0.9f, 0.5f, kTriangleColor},
                              {0.5f, 0.9f, 0.5f, kTriangleColor},
                              {0.9f, -0.9f, 0.5f, kTriangleColor}};
    ASSERT_EQ(Device->SetVertexShader(kXYZFVF), D3D_OK);
    ASSERT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(XYZVertex)), D3D_OK);
    ASSERT_EQ(Device->EndScene(), D3D_OK);
  }

  void ExpectPicture(const std::vector<D3DCOLOR>& px, uint32_t w, uint32_t h, const char* where) {
    ASSERT_EQ(px.size(), size_t(w) * h) << where;
    EXPECT_EQ(px[(h / 2) * w + w / 4] | 0xFF000000u, kQuadColor) << where << ": the pre-transformed quad";
    EXPECT_EQ(px[(h / 2) * w + (w * 3) / 4] | 0xFF000000u, kTriangleColor) << where << ": the transformed triangle";
    EXPECT_EQ(px[2 * w + w - 3] | 0xFF000000u, 0xFF000000u) << where << ": the cleared corner";
  }

  std::unique_ptr<IGfxSystem> System;
  TQtGLContext* Context = nullptr;
  std::unique_ptr<QWindow> Window;
  std::unique_ptr<TQtGfxWindow> Target;
  std::unique_ptr<IGfxDevice> Device;
};

TEST_F(QtXcb, TheContextIsACompatibilityContext) {
  const QSurfaceFormat f = Context->Context()->format();
  EXPECT_NE(f.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_GE(f.version(), qMakePair(3, 2));
}

TEST_F(QtXcb, FixedFunctionDrawingReachesTheBackBufferAndTheScreen) {
  OpenWindow(1100, 880, 160, 120);
  if (HasFatalFailure()) return;
  D3DSURFACE_DESC desc;
  ASSERT_EQ(Device->GetBackBufferDesc(desc), D3D_OK);
  // Twice: the second frame starts after the window layer had the context.
  for (int frame = 0; frame < 2; ++frame) {
    DrawFrame(desc.Width, desc.Height);
    std::vector<D3DCOLOR> px;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(Device->ReadBackBuffer(px, w, h), D3D_OK);
    ExpectPicture(px, w, h, frame ? "second frame" : "first frame");
    ASSERT_EQ(Device->Present(), D3D_OK);
  }
  // The X server shows the swap when it has worked through it: on a loaded
  // machine that can take a while, so the grab is repeated for up to 20 s
  // until the quad's colour is there.
  QImage shot;
  QTest::qWaitFor(
      [&] {
        shot = Window->screen()->grabWindow(Window->winId()).toImage().convertToFormat(QImage::Format_ARGB32);
        return shot.width() == int(desc.Width) && shot.height() == int(desc.Height) &&
               (shot.pixel(shot.width() / 4, shot.height() / 2) | 0xFF000000u) == kQuadColor;
      },
      20000);
  ASSERT_EQ(shot.width(), int(desc.Width));
  ASSERT_EQ(shot.height(), int(desc.Height));
  std::vector<D3DCOLOR> screen(size_t(shot.width()) * shot.height());
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) screen[size_t(y) * shot.width() + x] = shot.pixel(x, y);
  ExpectPicture(screen, shot.width(), shot.height(), "on the screen");
}

// The simulator's view starts at the size its window has before the layout
// (1 x 1) and is reset to the laid-out size at its first size check.
TEST_F(QtXcb, AResetFromOnePixelToTheWindowSizeDrawsTheWholeView) {
  OpenWindow(10, 880, 1, 1);
  if (HasFatalFailure()) return;
  Window->resize(200, 150);
  // The X server answers the resize when it gets to it; a loaded one takes
  // seconds, so wait for the new size itself, both sides of it.
  QTest::qWaitFor([&] { return Target->ClientWidth() == 200 && Target->ClientHeight() == 150; }, 20000);
  ASSERT_EQ(Target->ClientWidth(), 200);
  ASSERT_EQ(Target->ClientHeight(), 150);
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(0, 0);
  p.hDeviceWindow = Target.get();
  ASSERT_EQ(Device->Reset(p), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(Device->GetBackBufferDesc(desc), D3D_OK);
  ASSERT_EQ(desc.Width, 200u);
  ASSERT_EQ(desc.Height, 150u);
  DrawFrame(desc.Width, desc.Height);
  std::vector<D3DCOLOR> px;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(Device->ReadBackBuffer(px, w, h), D3D_OK);
  ExpectPicture(px, w, h, "after the reset");
  EXPECT_EQ(Device->Present(), D3D_OK);
}

}  // namespace
