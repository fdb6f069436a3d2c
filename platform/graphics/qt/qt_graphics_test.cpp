// Presenting into a Qt window (under Xvfb): the device renders off screen
// and Present blits into the window without error.
#include "platform/graphics/qt/qt_graphics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtGlobal>
#include <QWindow>
#include <cfenv>

namespace {

// The application lives for the whole program: closing its X display
// unloads the GL driver before the leak checker could name it.
// The offscreen platform still gives windows with OpenGL surfaces (GLX on
// the X display); the xcb platform's keyboard set-up trips the address
// sanitizer's strict string checks inside libxkbcommon.
QGuiApplication& App() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt_graphics_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

TEST(QtGraphicsTest, DevicePresentsIntoAWindow) {
  QGuiApplication& app = App();
  TQtGLContext* context = nullptr;
  std::string why;
  auto system = CreateQtGraphicsSystem(&context, &why);
  if (!system) GTEST_SKIP() << "no OpenGL context in Qt: " << why;
  QWindow window;
  window.setSurfaceType(QSurface::OpenGLSurface);
  window.resize(160, 120);
  window.show();
  for (int i = 0; i < 20 && !window.isExposed(); ++i) app.processEvents(QEventLoop::AllEvents, 50);
  TQtGfxWindow target(&window, context);
  D3DPRESENT_PARAMETERS p = OffscreenPresentParameters(0, 0);
  p.hDeviceWindow = &target;
  std::unique_ptr<IGfxDevice> device;
  ASSERT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, &target, D3DCREATE_HARDWARE_VERTEXPROCESSING, p, device), D3D_OK);
  EXPECT_EQ(fegetexcept(), 0);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(device->GetBackBufferDesc(desc), D3D_OK);
  EXPECT_EQ(int(desc.Width), target.ClientWidth()) << "the back buffer takes the window's client size";
  EXPECT_EQ(int(desc.Height), target.ClientHeight());
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0), D3D_OK);
  EXPECT_EQ(device->Present(), D3D_OK);
  // The device keeps working after presenting (its context is made
  // current again for the next frame).
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
  std::vector<D3DCOLOR> px;
  uint32_t w, h;
  ASSERT_EQ(device->ReadBackBuffer(px, w, h), D3D_OK);
  EXPECT_EQ(px[0], 0xFF00FF00u);
  device.reset();
  system.reset();
}

}  // namespace
