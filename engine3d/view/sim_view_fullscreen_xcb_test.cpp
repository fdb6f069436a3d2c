// The simulator's window full screen on the X11 (xcb) platform, as the
// program runs on a desktop: the form covers the screen without a frame and
// the frames the device presents reach the screen through the view's child
// window that fills the form (it covers the form's own surface); back in a
// window the form has its old place and the frames still show. Checked by
// grabs of the whole screen. Run under Xvfb; skipped without an X display.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/scenes.h"
#include "engine3d/view/idle_host.h"
#include "engine3d/view/sim_view_window.h"
#include "platform/graphics/qt/qt_graphics.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing/run_events.h"

namespace {

// The application lives for the whole program: closing its X display
// unloads the GL driver before the leak checker could name it.
bool App() {
  static const bool made = [] {
    if (!std::getenv("DISPLAY")) return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application()->EnsureInitialized();
    InstallApplicationIdleHost();
    return true;
  }();
  return made;
}

constexpr D3DCOLOR kSceneColor = 0xFF2080C0;
// A loaded X server may take seconds to map, resize or show a swap; the
// frames run from the event loop's idle time meanwhile.
constexpr int kWaitMs = 20000;

bool WaitFor(const std::function<bool()>& Done) {
  RunEvents(Done, kWaitMs, 5);
  return Done();
}

class SimViewFullScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (!App()) GTEST_SKIP() << "no X display";
    if (QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "Qt runs on " << QGuiApplication::platformName().toStdString();
    Form = new TSimWindowForm(nullptr);
    Form->SetBounds(kWindowed.x(), kWindowed.y(), kWindowed.width(), kWindowed.height());
    Form->Window()->show();
    View = new TSimView(Form);
    Loop = new TSimLoop(Form);
    std::string why;
    TQtGLContext* context = nullptr;
    System = CreateQtGraphicsSystem(&context, &why);
    ASSERT_TRUE(System) << why;
    Form->SetGraphicsContext(context);
    View->SetGraphicsContext(context);
    ASSERT_TRUE(WaitFor([&] { return View->Window()->isExposed(); }));
    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    ASSERT_GT(List->GetCount(), 0);
    Loop->Direct3D()->SetDeviceList(List.get());
    Loop->Direct3D()->SetClearColor(kSceneColor);
    Loop->SetScene(new TScene(nullptr));
    Loop->SetViewer(View);
  }
  void TearDown() override {
    if (Loop) Loop->Stop();
    delete Form;
    List.reset();
    System.reset();
  }

  // The whole screen as the X server shows it, taken until Done holds.
  QImage GrabScreenUntil(const std::function<bool(const QImage&)>& Done) {
    QImage shot;
    WaitFor([&] {
      shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
      return Done(shot);
    });
    return shot;
  }
  static bool SceneAt(const QImage& Shot, int X, int Y) {
    return X >= 0 && Y >= 0 && X < Shot.width() && Y < Shot.height() &&
           (Shot.pixel(X, Y) | 0xFF000000u) == kSceneColor;
  }
  // Pixels of a 9 x 9 grid over the rectangle, inset by 2 pixels, that do
  // not show the scene.
  static int MissesIn(const QImage& Shot, const QRect& R) {
    int misses = 0;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        misses += !SceneAt(Shot, R.left() + 2 + (R.width() - 5) * i / 8, R.top() + 2 + (R.height() - 5) * j / 8);
    return misses;
  }

  const QRect kWindowed{40, 30, 320, 240};
  TSimWindowForm* Form = nullptr;
  TSimView* View = nullptr;
  TSimLoop* Loop = nullptr;
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<TD3DDeviceList> List;
};

TEST_F(SimViewFullScreen, TheSceneFillsTheScreenAndBackInAWindowTheFormHasItsPlace) {
  if (IsSkipped() || HasFatalFailure()) return;
  TDirect3D& d3d = *Loop->Direct3D();
  TD3DDevice* device = List->GetDevice(0);
  const TD3DDisplayMode mode = device->GetDefaultDisplayMode();
  d3d.SetDevice(device, mode, false);
  d3d.Initialize();
  ASSERT_FALSE(d3d.Windowed());
  Loop->Start();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QImage shot = GrabScreenUntil([&](const QImage& s) { return MissesIn(s, screen) == 0; });
  EXPECT_EQ(MissesIn(shot, screen), 0) << "the scene covers the screen";
  EXPECT_EQ(Form->Window()->geometry(), screen);
  EXPECT_EQ(d3d.BackBufferWidth(), mode.Width);

  // Windowed again: the form's old place, the scene inside it only.
  d3d.SetDevice(device, mode, true);
  ASSERT_TRUE(d3d.Windowed());
  ASSERT_TRUE(WaitFor([&] { return Form->Window()->geometry() == kWindowed; }))
      << "the form is at " << Form->Window()->geometry().x() << ", " << Form->Window()->geometry().y();
  const int outsideX = kWindowed.right() + 40, outsideY = kWindowed.bottom() + 40;
  shot = GrabScreenUntil(
      [&](const QImage& s) { return MissesIn(s, kWindowed) == 0 && !SceneAt(s, outsideX, outsideY); });
  EXPECT_EQ(MissesIn(shot, kWindowed), 0) << "the scene shows in the window";
  EXPECT_FALSE(SceneAt(shot, outsideX, outsideY)) << "and nowhere else";
}

}  // namespace
