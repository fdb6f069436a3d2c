// Full-screen presentation: a device created or reset with Windowed 0 and
// one of the enumerated modes makes its Qt window a frameless full-screen
// window and renders at the mode's size; going back to windowed restores
// the window's frame, geometry and windowed back-buffer size; a size that
// is not a mode is refused without touching the window.
#include "platform/graphics/qt/qt_graphics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>
#include <cfenv>
#include <string>
#include <vector>

namespace {

// The application lives for the whole program (see qt_graphics_test.cpp:
// the offscreen platform, and no teardown of the display before the leak
// checker runs).
QGuiApplication& App() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_fullscreen_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

void Settle(QGuiApplication& app) {
  for (int i = 0; i < 10; ++i) app.processEvents(QEventLoop::AllEvents, 20);
}

D3DPRESENT_PARAMETERS WindowedParams(TGfxWindow* window) {
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(0, 0);
  p.hDeviceWindow = window;
  return p;
}

D3DPRESENT_PARAMETERS FullScreenParams(TGfxWindow* window, uint32_t width, uint32_t height,
                                       D3DFORMAT format = D3DFMT_X8R8G8B8) {
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(width, height);
  p.BackBufferFormat = format;
  p.BackBufferCount = 2;
  p.Windowed = 0;
  p.FullScreen_PresentationInterval = 1;
  p.hDeviceWindow = window;
  return p;
}

// A window of known placement on the offscreen platform's screen, with the
// Qt system and its presentation target.
class QtFullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    QGuiApplication& app = App();
    std::string why;
    System = CreateQtGraphicsSystem(&Context, &why);
    if (!System) GTEST_SKIP() << "no OpenGL context in Qt: " << why;
    Window = std::make_unique<QWindow>();
    Window->setSurfaceType(QSurface::OpenGLSurface);
    Window->setGeometry(WindowedGeometry);
    Window->show();
    for (int i = 0; i < 20 && !Window->isExposed(); ++i) app.processEvents(QEventLoop::AllEvents, 50);
    Settle(app);
    Target = std::make_unique<TQtGfxWindow>(Window.get(), Context);
    ASSERT_GT(System->GetAdapterModeCount(0), 0u);
    // The smallest mode: below the screen's size, so scaling is needed.
    ASSERT_EQ(System->EnumAdapterModes(0, 0, Mode), D3D_OK);
    Screen = Window->screen()->geometry();
  }

  void TearDown() override {
    Device.reset();
    Target.reset();
    Window.reset();
    System.reset();
  }

  void ExpectWindowed() {
    Settle(App());
    EXPECT_FALSE(Window->flags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(Window->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(Window->visibility(), QWindow::Windowed);
    EXPECT_EQ(Window->geometry(), WindowedGeometry);
    EXPECT_FALSE(Target->FullScreen());
  }

  void ExpectFullScreen() {
    Settle(App());
    EXPECT_TRUE(Window->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Window->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(Window->visibility(), QWindow::FullScreen);
    EXPECT_EQ(Window->geometry(), Screen) << "the window covers its screen";
    EXPECT_TRUE(Target->FullScreen());
  }

  void ExpectBackBuffer(uint32_t width, uint32_t height) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(Device->GetBackBufferDesc(desc), D3D_OK);
    EXPECT_EQ(desc.Width, width);
    EXPECT_EQ(desc.Height, height);
  }

  // Clears to a colour, presents and reads the back buffer back: every
  // pixel of a width x height image must carry the colour.
  void ExpectSolidFrame(D3DCOLOR color, uint32_t width, uint32_t height) {
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1, 0), D3D_OK);
    std::vector<D3DCOLOR> px;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(Device->ReadBackBuffer(px, w, h), D3D_OK);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    ASSERT_EQ(px.size(), size_t(width) * height);
    size_t wrong = 0;
    for (D3DCOLOR c : px) wrong += c != color;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Device->Present(), D3D_OK);
  }

  const QRect WindowedGeometry{40, 30, 320, 240};
  TQtGLContext* Context = nullptr;
  std::unique_ptr<IGfxSystem> System;
  // Made in SetUp: a QWindow needs the application to exist first.
  std::unique_ptr<QWindow> Window;
  std::unique_ptr<TQtGfxWindow> Target;
  std::unique_ptr<IGfxDevice> Device;
  D3DDISPLAYMODE Mode{};
  QRect Screen;
};

TEST_F(QtFullScreen, ResetToFullScreenAndBackSwitchesTheWindowAndTheBackBuffer) {
  D3DPRESENT_PARAMETERS p = WindowedParams(Target.get());
  ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, p, Device), D3D_OK);
  ExpectWindowed();
  ExpectBackBuffer(320, 240);

  D3DPRESENT_PARAMETERS full = FullScreenParams(Target.get(), Mode.Width, Mode.Height);
  ASSERT_EQ(Device->Reset(full), D3D_OK);
  EXPECT_EQ(fegetexcept(), 0);
  ExpectFullScreen();
  ExpectBackBuffer(Mode.Width, Mode.Height);
  EXPECT_EQ(Target->ClientWidth(), Screen.width() * Window->devicePixelRatio())
      << "Present scales to the screen, not to the mode";
  ExpectSolidFrame(0xFF2050A0, Mode.Width, Mode.Height);

  // Back to windowed with the size left to the window: its windowed
  // client area, even before Qt has reported the restored geometry.
  D3DPRESENT_PARAMETERS back = WindowedParams(Target.get());
  ASSERT_EQ(Device->Reset(back), D3D_OK);
  ExpectBackBuffer(320, 240);
  EXPECT_EQ(back.BackBufferWidth, 320u);
  EXPECT_EQ(back.BackBufferHeight, 240u);
  ExpectWindowed();
  ExpectSolidFrame(0xFF00C000, 320, 240);
}

TEST_F(QtFullScreen, CreatingFullScreenRendersAtTheModeAndReleasingKeepsNothingBroken) {
  const uint32_t count = System->GetAdapterModeCount(0);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(System->EnumAdapterModes(0, count - 1, desktop), D3D_OK);
  for (const D3DDISPLAYMODE& m : {Mode, desktop}) {
    SCOPED_TRACE(std::to_string(m.Width) + "x" + std::to_string(m.Height));
    D3DPRESENT_PARAMETERS p = FullScreenParams(Target.get(), m.Width, m.Height);
    ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, p, Device), D3D_OK);
    ExpectFullScreen();
    ExpectBackBuffer(m.Width, m.Height);
    ExpectSolidFrame(0xFFFF8000, m.Width, m.Height);
    Device.reset();
    // A windowed device on the same window gets the windowed placement.
    D3DPRESENT_PARAMETERS w = WindowedParams(Target.get());
    ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, w, Device), D3D_OK);
    ExpectBackBuffer(320, 240);
    ExpectWindowed();
    Device.reset();
  }
}

struct TBadMode {
  const char* Name;
  uint32_t Width, Height;
  D3DFORMAT Format;
  HRESULT Expected;
};

TEST_F(QtFullScreen, ASizeThatIsNoModeIsRefusedAndTheWindowStaysAsItWas) {
  const TBadMode cases[] = {
      {"not a mode", 123, 77, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {"window size", 320, 240, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {"size left to the window", 0, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {"mode width, other height", Mode.Width, Mode.Height + 1, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {"16-bit format", Mode.Width, Mode.Height, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
  };
  for (const TBadMode& c : cases) {
    SCOPED_TRACE(c.Name);
    D3DPRESENT_PARAMETERS p = FullScreenParams(Target.get(), c.Width, c.Height, c.Format);
    EXPECT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, p, Device), c.Expected);
    EXPECT_EQ(Device, nullptr);
    ExpectWindowed();
  }
  D3DPRESENT_PARAMETERS w = WindowedParams(Target.get());
  ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, w, Device), D3D_OK);
  for (const TBadMode& c : cases) {
    SCOPED_TRACE(std::string("reset: ") + c.Name);
    D3DPRESENT_PARAMETERS p = FullScreenParams(Target.get(), c.Width, c.Height, c.Format);
    EXPECT_EQ(Device->Reset(p), c.Expected);
    ExpectWindowed();
    ExpectBackBuffer(320, 240);
  }
  ExpectSolidFrame(0xFF102030, 320, 240);
}

TEST_F(QtFullScreen, AResetRefusedForLiveDefaultPoolObjectsLeavesFullScreenAlone) {
  D3DPRESENT_PARAMETERS p = FullScreenParams(Target.get(), Mode.Width, Mode.Height);
  ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, p, Device), D3D_OK);
  std::unique_ptr<IGfxVertexBuffer> vb;
  ASSERT_EQ(Device->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, vb),
            D3D_OK);
  D3DPRESENT_PARAMETERS w = WindowedParams(Target.get());
  EXPECT_EQ(Device->Reset(w), D3DERR_INVALIDCALL);
  ExpectFullScreen();
  ExpectBackBuffer(Mode.Width, Mode.Height);
  vb.reset();
  ASSERT_EQ(Device->Reset(w), D3D_OK);
  ExpectWindowed();
  ExpectBackBuffer(320, 240);
}

TEST_F(QtFullScreen, ResizingDrivesTheBackBufferOnlyWhenWindowed) {
  D3DPRESENT_PARAMETERS p = WindowedParams(Target.get());
  ASSERT_EQ(System->CreateDevice(0, D3DDEVTYPE_HAL, Target.get(), 0x42, p, Device), D3D_OK);
  Window->resize(200, 150);
  Settle(App());
  D3DPRESENT_PARAMETERS again = WindowedParams(Target.get());
  ASSERT_EQ(Device->Reset(again), D3D_OK);
  ExpectBackBuffer(200, 150);

  D3DPRESENT_PARAMETERS full = FullScreenParams(Target.get(), Mode.Width, Mode.Height);
  ASSERT_EQ(Device->Reset(full), D3D_OK);
  ExpectFullScreen();
  // The same mode again (as after a resize of the full-screen window):
  // the back buffer keeps the mode's size and the window its form.
  D3DPRESENT_PARAMETERS same = FullScreenParams(Target.get(), Mode.Width, Mode.Height);
  ASSERT_EQ(Device->Reset(same), D3D_OK);
  ExpectFullScreen();
  ExpectBackBuffer(Mode.Width, Mode.Height);
  ExpectSolidFrame(0xFF405060, Mode.Width, Mode.Height);

  D3DPRESENT_PARAMETERS back = WindowedParams(Target.get());
  ASSERT_EQ(Device->Reset(back), D3D_OK);
  ExpectBackBuffer(200, 150);
  Settle(App());
  EXPECT_EQ(Window->geometry(), QRect(40, 30, 200, 150)) << "the placement of the moment it went full screen";
}

// The device owner presents full screen in its form's window and windowed
// in the view's: leaving full screen must hand the form its frame back even
// though the next window is another one.
struct TNotedWindow final : TGfxWindow {
  int ClientWidth() const override { return 300; }
  int ClientHeight() const override { return 200; }
  bool BeginPresent(unsigned&) override { return false; }
  void EndPresent() override {}
  bool SetFullScreen(bool fullScreen) override {
    Calls.push_back(fullScreen);
    return Accepts || !fullScreen;
  }
  std::vector<bool> Calls;
  bool Accepts = true;
};

TEST(QtFullScreenHandOver, LeavingFullScreenRestoresTheFormEvenWhenTheViewTakesOver) {
  std::string why;
  auto system = CreateOffscreenGraphicsSystem(&why);
  if (!system) GTEST_SKIP() << why;
  D3DDISPLAYMODE mode;
  ASSERT_EQ(system->EnumAdapterModes(0, 0, mode), D3D_OK);
  TNotedWindow form, view;
  D3DPRESENT_PARAMETERS p = FullScreenParams(&form, mode.Width, mode.Height);
  std::unique_ptr<IGfxDevice> device;
  ASSERT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, &form, 0x42, p, device), D3D_OK);
  EXPECT_EQ(form.Calls, std::vector<bool>{true});
  D3DPRESENT_PARAMETERS w = WindowedParams(&view);
  ASSERT_EQ(device->Reset(w), D3D_OK);
  EXPECT_EQ(form.Calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.Calls, std::vector<bool>{false});
  D3DSURFACE_DESC desc;
  ASSERT_EQ(device->GetBackBufferDesc(desc), D3D_OK);
  EXPECT_EQ(desc.Width, 300u);

  // A window that cannot go full screen: NOTAVAILABLE, and the device and
  // the other window keep their windowed form.
  form.Accepts = false;
  form.Calls.clear();
  view.Calls.clear();
  D3DPRESENT_PARAMETERS refused = FullScreenParams(&form, mode.Width, mode.Height);
  EXPECT_EQ(device->Reset(refused), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(form.Calls, std::vector<bool>{true});
  EXPECT_TRUE(view.Calls.empty());
  ASSERT_EQ(device->GetBackBufferDesc(desc), D3D_OK);
  EXPECT_EQ(desc.Width, 300u);
}

}  // namespace
