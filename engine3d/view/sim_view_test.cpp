// The view window on Qt: the translation of Qt's events into window
// messages, the hit test that starts a system move, the deferred release,
// the keyboard sink fed while paused, the application's idle event driving
// the loop (with a failing frame), and a VRML scene rendered through the
// loop into a real window, checked by its pixels and kept as a PNG.
#include "engine3d/view/sim_view_window.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine3d/formats/file_formats.h"
#include "engine3d/loop/loop_testing.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/view/idle_host.h"
#include "engine3d/view/message_translation.h"
#include "platform/graphics/qt/qt_graphics.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/input/keyboard_mouse.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing/run_events.h"

namespace {

namespace fs = std::filesystem;

// The offscreen platform still gives windows with OpenGL surfaces on the X
// display; the xcb platform's keyboard set-up trips the address
// sanitizer's strict string checks inside libxkbcommon.
TApplication& App() {
  static bool once = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application()->EnsureInitialized();
    InstallApplicationIdleHost();
    RegisterEngineFileFormats();
    return true;
  }();
  (void)once;
  return *Application();
}

// ---------------------------------------------------------------- translation

struct TKeyCase {
  const char* name;
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers mods;
  uint32_t native;  // X11 key code
  const char16_t* text;
  bool autoRepeat;
  // Expected messages: number, WParam, LParam (as 32 bits).
  std::vector<std::array<uint32_t, 3>> expected;
};

TEST(SimViewTranslation, KeysBecomeKeyAndCharMessages) {
  App();
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const TKeyCase cases[] = {
      {"A down", QEvent::KeyPress, Qt::Key_A, none, 38, u"a", false,
       {{0x100, 0x41, 0x001E0001}, {0x102, 'a', 0x001E0001}}},
      {"A repeat", QEvent::KeyPress, Qt::Key_A, none, 38, u"a", true,
       {{0x100, 0x41, 0x401E0001}, {0x102, 'a', 0x401E0001}}},
      {"A up", QEvent::KeyRelease, Qt::Key_A, none, 38, u"a", false, {{0x101, 0x41, 0xC01E0001}}},
      {"Alt+A", QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, 38, u"a", false,
       {{0x104, 0x41, 0x201E0001}, {0x106, 'a', 0x201E0001}}},
      {"Alt+A up", QEvent::KeyRelease, Qt::Key_A, Qt::AltModifier, 38, u"", false, {{0x105, 0x41, 0xE01E0001}}},
      {"Alt itself", QEvent::KeyPress, Qt::Key_Alt, none, 64, u"", false, {{0x104, 0x12, 0x20380001}}},
      {"F10", QEvent::KeyPress, Qt::Key_F10, none, 76, u"", false, {{0x104, 0x79, 0x00440001}}},
      {"F10 up", QEvent::KeyRelease, Qt::Key_F10, none, 76, u"", false, {{0x105, 0x79, 0xC0440001}}},
      {"F9", QEvent::KeyPress, Qt::Key_F9, none, 75, u"", false, {{0x100, 0x78, 0x00430001}}},
      {"left arrow, extended", QEvent::KeyPress, Qt::Key_Left, none, 113, u"", false, {{0x100, 0x25, 0x014B0001}}},
      {"right Ctrl, extended", QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 105, u"", false,
       {{0x100, 0x11, 0x011D0001}}},
      {"keypad 5", QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, 84, u"5", false,
       {{0x100, 0x65, 0x004C0001}, {0x102, '5', 0x004C0001}}},
      {"shifted ;", QEvent::KeyPress, Qt::Key_Colon, Qt::ShiftModifier, 47, u":", false,
       {{0x100, 0xBA, 0x00270001}, {0x102, ':', 0x00270001}}},
      {"e acute", QEvent::KeyPress, Qt::Key_E, none, 26, u"\u00E9", false,
       {{0x100, 0x45, 0x00120001}, {0x102, 0xE9, 0x00120001}}},
      {"euro sign", QEvent::KeyPress, Qt::Key_E, Qt::GroupSwitchModifier, 26, u"\u20AC", false,
       {{0x100, 0x45, 0x00120001}, {0x102, 0x80, 0x00120001}}},
      {"no Windows-1252 byte", QEvent::KeyPress, Qt::Key_E, none, 26, u"\u2713", false,
       {{0x100, 0x45, 0x00120001}}},
      {"a real question mark", QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, 61, u"?", false,
       {{0x100, 0xBF, 0x00350001}, {0x102, '?', 0x00350001}}},
      {"Delete types nothing", QEvent::KeyPress, Qt::Key_Delete, none, 119, u"\x7F", false,
       {{0x100, 0x2E, 0x01530001}}},
      {"Escape", QEvent::KeyPress, Qt::Key_Escape, none, 9, u"\x1B", false,
       {{0x100, 0x1B, 0x00010001}, {0x102, 0x1B, 0x00010001}}},
      {"Ctrl+Alt+Shift+W", QEvent::KeyPress, Qt::Key_W,
       Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 25, u"", false, {{0x104, 0x57, 0x20110001}}},
  };
  for (const TKeyCase& c : cases) {
    QKeyEvent e(c.type, c.key, c.mods, c.native, 0, 0, QString::fromUtf16(c.text), c.autoRepeat, 1);
    const std::vector<TMessage> got = TranslateKeyEvent(e);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Msg, c.expected[i][0]) << c.name << " #" << i;
      EXPECT_EQ(got[i].WParam, c.expected[i][1]) << c.name << " #" << i;
      EXPECT_EQ(uint32_t(got[i].LParam), c.expected[i][2]) << c.name << " #" << i << std::hex << " " << got[i].LParam;
    }
  }
}

TEST(SimViewTranslation, MouseAndWheelBecomeMouseMessages) {
  App();
  struct {
    const char* name;
    QEvent::Type type;
    QPointF pos;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers mods;
    uint32_t msg, wParam, lParam;
  } cases[] = {
      {"left down", QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 0x201, 0x01,
       0x0014000A},
      {"left up with Shift", QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier,
       0x202, 0x04, 0x0014000A},
      {"left double click", QEvent::MouseButtonDblClick, {1, 2}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
       0x203, 0x01, 0x00020001},
      {"right down", QEvent::MouseButtonPress, {0, 0}, Qt::RightButton, Qt::RightButton, Qt::NoModifier, 0x204, 0x02,
       0},
      {"right double click left of the view, Ctrl", QEvent::MouseButtonDblClick, {-5, 3}, Qt::RightButton,
       Qt::RightButton, Qt::ControlModifier, 0x206, 0x0A, 0x0003FFFB},
      {"middle down above the view", QEvent::MouseButtonPress, {4, -1}, Qt::MiddleButton, Qt::MiddleButton,
       Qt::NoModifier, 0x207, 0x10, 0xFFFF0004},
      {"middle up", QEvent::MouseButtonRelease, {4, 4}, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier, 0x208, 0,
       0x00040004},
      {"move with two buttons and a side button", QEvent::MouseMove, {300, 400}, Qt::NoButton,
       Qt::LeftButton | Qt::RightButton | Qt::XButton1, Qt::NoModifier, 0x200, 0x23, 0x0190012C},
  };
  for (const auto& c : cases) {
    QMouseEvent e(c.type, c.pos, c.pos + QPointF(100, 100), c.button, c.buttons, c.mods);
    TMessage m;
    ASSERT_TRUE(TranslateMouseEvent(e, m)) << c.name;
    EXPECT_EQ(m.Msg, c.msg) << c.name;
    EXPECT_EQ(m.WParam, c.wParam) << c.name;
    EXPECT_EQ(uint32_t(m.LParam), c.lParam) << c.name;
  }
  QMouseEvent side(QEvent::MouseButtonPress, {1, 1}, {1, 1}, Qt::XButton2, Qt::XButton2, Qt::NoModifier);
  TMessage m;
  EXPECT_FALSE(TranslateMouseEvent(side, m)) << "side buttons reach only the input devices";

  struct {
    int delta;
    Qt::MouseButtons buttons;
    QPointF global;
    uint32_t wParam, lParam;
  } wheels[] = {
      {120, Qt::NoButton, {100, 50}, 0x00780000, 0x00320064},
      {-120, Qt::LeftButton, {100, 50}, 0xFF880001, 0x00320064},
      {-240, Qt::NoButton, {-10, 2000}, 0xFF100000, 0x07D0FFF6},
  };
  for (const auto& w : wheels) {
    QWheelEvent e({1, 1}, w.global, QPoint(), QPoint(0, w.delta), w.buttons, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    const TMessage t = TranslateWheelEvent(e);
    EXPECT_EQ(t.Msg, 0x20Au);
    EXPECT_EQ(t.WParam, w.wParam) << w.delta;
    EXPECT_EQ(uint32_t(t.LParam), w.lParam) << w.delta;
  }
}

// ---------------------------------------------------------------- windows

class TFakeMover : public IWindowMover {
 public:
  bool StartSystemMove(QWindow* w) override {
    Moved.push_back(w);
    return true;
  }
  std::vector<QWindow*> Moved;
};

// The view's tests ask for their conditions every millisecond. A wait ends
// as soon as its condition holds; the limit only bounds a fault, and a
// machine busy with other builds may need many seconds.
constexpr int kPollMs = 1, kTimeoutMs = 30000;

class SimViewWindow : public testing::Test {
 protected:
  void SetUp() override {
    App();
    Form = new TSimWindowForm(nullptr);
    Form->SetBounds(0, 0, kWidth, kHeight);
    Form->Window()->show();
    View = new TSimView(Form);
    Loop = new TSimLoop(Form);
    Loop->OnSimCalculate = MakeDelegate<&SimViewWindow::Calculated>(this);
    SetWindowMover(&Mover);
  }
  void TearDown() override {
    SetWindowMover(nullptr);
    delete Form;
    System.reset();
  }

 public:
  void Calculated(TObject*, const TSimInfo&) {
    ++Frames;
    if (ThrowAt == Frames) throw ESimError("frame failed");
  }
  void MouseDown(TObject*, int button, uint8_t, int, int) { Downs.push_back(button); }
  void ExceptionShown(TObject*, const Exception& e) {
    ++Handled;
    Message = e.what();
    // The error box's own event loop: no frame may run inside it.
    const int before = Frames;
    QEventLoop box;
    QTimer::singleShot(100, &box, &QEventLoop::quit);
    box.exec();
    FramesInBox += Frames - before;
  }

 protected:
  // The graphics system on a Qt context, the device bound to the view.
  void BindDevice() {
    TQtGLContext* context = nullptr;
    std::string why;
    System = CreateQtGraphicsSystem(&context, &why);
    ASSERT_TRUE(System) << "no OpenGL context: " << why;
    Form->SetGraphicsContext(context);
    View->SetGraphicsContext(context);
    RunEvents([&] { return View->Window()->isExposed(); }, 2000, kPollMs);
    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    ASSERT_GT(List->GetCount(), 0);
    Loop->Direct3D()->SetDeviceList(List.get());
    Loop->SetViewer(View);
    Loop->Direct3D()->Initialize();
  }

  static constexpr int kWidth = 160, kHeight = 120;
  // First, so that it outlives every desktop it makes.
  TLogDesktopFactory Desktops;
  TSimWindowForm* Form = nullptr;
  TSimView* View = nullptr;
  TSimLoop* Loop = nullptr;
  TFakeMover Mover;
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<TD3DDeviceList> List;
  int Frames = 0, ThrowAt = 0, Handled = 0, FramesInBox = 0;
  std::string Message;
  std::vector<int> Downs;
};

// Until its form is placed, a view has the stand-in size of a pixel; the
// desktop drawn into it must not keep its windows to that.
TEST(SimViewSize, AViewHasItsSizeOnceItsFormIsPlaced) {
  App();
  auto form = std::make_unique<TSimWindowForm>(nullptr);
  auto* view = new TSimView(form.get());
  EXPECT_FALSE(form->HasItsSize());
  EXPECT_FALSE(view->HasItsSize()) << view->ClientWidth() << " x " << view->ClientHeight();
  form->SetBounds(0, 0, 320, 240);
  EXPECT_TRUE(form->HasItsSize());
  // The view takes the form's size as the window system passes it on.
  form->Window()->show();
  RunEvents([&] { return view->HasItsSize(); }, kTimeoutMs, kPollMs);
  EXPECT_TRUE(view->HasItsSize());
  EXPECT_EQ(view->ClientWidth(), 320);
}

TEST_F(SimViewWindow, CaptionHitMovesTheWindowUnlessPaused) {
  Loop->SetViewer(View);
  ASSERT_NE(Desktops.Last, nullptr);
  Desktops.Last->CaptionHit = true;
  View->OnMouseDown = MakeDelegate<&SimViewWindow::MouseDown>(this);
  QMouseEvent press(QEvent::MouseButtonPress, {5, 5}, {5, 5}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(View->Window(), &press);
  ASSERT_EQ(Mover.Moved.size(), 1u);
  EXPECT_EQ(Mover.Moved[0], Form->Window()) << "the top-level window moves";
  EXPECT_TRUE(Downs.empty()) << "the press went no further";
  EXPECT_EQ(std::count(Desktops.Log.begin(), Desktops.Log.end(), "mouse 513"), 0);
  // Paused: the hit test answers the client area and the press reaches the
  // normal handling.
  static_cast<TSimLoopClock&>(Loop->Clock()).Pause();
  QCoreApplication::sendEvent(View->Window(), &press);
  EXPECT_EQ(Mover.Moved.size(), 1u);
  EXPECT_EQ(Downs, std::vector<int>{0});
  // The keyboard sink hears keys while paused.
  auto keyboard = SystemKeyboardMouse().OpenKeyboard();
  keyboard->Acquire();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QCoreApplication::sendEvent(View->Window(), &key);
  uint8_t state[256];
  ASSERT_EQ(keyboard->GetDeviceState(state, sizeof state), TInputResult::irOk);
  EXPECT_EQ(state[0x1E], 0x80);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QCoreApplication::sendEvent(View->Window(), &up);
  EXPECT_EQ(std::count(Desktops.Log.begin(), Desktops.Log.end(), "key 256"), 0) << "no keys to the overlay";
  // Focus changes reach the sink too.
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(View->Window(), &out);
  EXPECT_FALSE(SystemKeyboardMouse().Focused());
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(View->Window(), &in);
  EXPECT_TRUE(SystemKeyboardMouse().Focused());
}

// The wheel and the hit test carry screen points: the view takes its
// window's place on the screen off them.
TEST_F(SimViewWindow, ScreenPointsMapToTheViewsPixels) {
  Form->SetBounds(40, 30, kWidth, kHeight);
  RunEvents([&] { return Form->Window()->position() == QPoint(40, 30); }, kTimeoutMs, kPollMs);
  ASSERT_EQ(Form->Window()->position(), QPoint(40, 30));
  int32_t x = 45, y = 37;
  View->ScreenToBackBuffer(x, y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 7);
}

TEST_F(SimViewWindow, DeferredReleaseIsQueuedAndChecked) {
  Loop->SetViewer(View);
  TLogDesktop* d = Desktops.Last;
  const TD2DFormHandle own = 7, foreign = 8;
  d->Controls.push_back(own);
  View->PostDeferredRelease(own);
  View->PostDeferredRelease(foreign);
  EXPECT_EQ(d->Controls.size(), 1u) << "not before the event loop runs";
  RunEvents([&] { return d->Controls.empty(); }, 1000, kPollMs);
  EXPECT_TRUE(d->Controls.empty());
  EXPECT_EQ(std::count(Desktops.Log.begin(), Desktops.Log.end(), "free-form"), 1);
  EXPECT_EQ(std::count(Desktops.Log.begin(), Desktops.Log.end(), "free-form refused"), 1);
  // A release still queued when the view goes is dropped with it.
  View->PostDeferredRelease(own);
  delete View;
  View = nullptr;
  RunEvents([] { return false; }, 50, kPollMs);
}

TEST_F(SimViewWindow, AFailingFrameIsReportedOnceAndNoFrameRunsInTheErrorBox) {
  App().OnException = MakeDelegate<&SimViewWindow::ExceptionShown>(this);
  ThrowAt = 3;
  Loop->Start();
  RunEvents([&] { return Frames >= 8; }, kTimeoutMs, kPollMs);
  Loop->Stop();
  App().OnException = nullptr;
  EXPECT_GE(Frames, 8);
  EXPECT_EQ(Handled, 1);
  EXPECT_EQ(Message, "frame failed");
  EXPECT_EQ(FramesInBox, 0);
  // Stopped: the idle event no longer runs frames.
  const int stopped = Frames;
  RunEvents([] { return false; }, 50, kPollMs);
  EXPECT_EQ(Frames, stopped);
}

const char* kModel =
    "#VRML V2.0 utf8\n"
    "# A white panel 2 m wide facing the camera, and a small red one in\n"
    "# front of its right half.\n"
    "Transform {\n"
    "  children [\n"
    "    DEF Panel Shape {\n"
    "      appearance Appearance { material Material { diffuseColor 1 1 1 } }\n"
    "      geometry IndexedFaceSet {\n"
    "        solid FALSE\n"
    "        coord Coordinate { point [ 0 -1 -1, 0 -1 1, 0 1 1, 0 1 -1 ] }\n"
    "        coordIndex [ 0 1 2 3 -1 ]\n"
    "      }\n"
    "    }\n"
    "    DEF Marker Transform {\n"
    "      translation -0.5 0 0.5\n"
    "      children Shape {\n"
    "        appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "        geometry Box { size 0.2 0.5 0.5 }\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}\n";

TEST_F(SimViewWindow, VRMLSceneRendersIntoTheWindow) {
  BindDevice();
  ASSERT_EQ(Loop->Direct3D()->BackBufferWidth(), uint32_t(kWidth));
  Loop->Direct3D()->SetClearColor(0xFF000040u);
  const fs::path dir = fs::temp_directory_path() / ("kv_sim_view_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "panel.wrl";
  std::ofstream(file.string()) << kModel;

  auto* scene = new TScene(nullptr);
  scene->SetAmbientColor(0x202020);
  TD3DFrame* model = TD3DFrame::CreateFromFile(scene, file.string(), false);
  model->SetParent(scene);
  auto* sun = new TDirect3DLight(scene);
  sun->SetLightType(D3DLIGHT_DIRECTIONAL);
  sun->SetDirection({1, 0, 0});
  sun->SetDiffuse(0.5f, 0.5f, 0.5f);
  sun->SetParent(scene);
  // The camera 4 m in front of the panel's plane (x = 0), looking along +x
  // with a 90° vertical field of view: 60 pixels above the middle are 4 m
  // at the panel, so the panel covers 15 pixels each side of the middle
  // and the marker (0.25 to 0.75 m right, its face 3.4 m away) 4 to 13
  // pixels right of it.
  TCamera* camera = scene->DefaultCamera();
  camera->SetFOV(float(std::numbers::pi / 2));
  TD3DMatrixDbl m;
  CameraMatrixFromAngles(m, 0, 0, camera->ViewRotation(), {-4, 0, 0});
  camera->SetLocalMatrix(m);
  Loop->SetScene(scene);
  Loop->Start();
  RunEvents([&] { return Frames >= 5; }, kTimeoutMs, kPollMs);
  Loop->Stop();
  ASSERT_GE(Frames, 5);

  std::vector<D3DCOLOR> pixels;
  uint32_t w = 0, h = 0;
  ASSERT_EQ(Loop->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
  ASSERT_EQ(w, uint32_t(kWidth));
  // Keep the picture for a person to look at.
  SaveTestPicture(pixels, w, h, "sim_view_scene.png");

  auto at = [&](int x, int y) { return pixels.at(size_t(y) * w + size_t(x)) & 0xFFFFFFu; };
  auto channel = [](uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 0xFF); };
  // The white panel, lit straight on: ambient 0x20 + 0.5 of the light.
  const int lit = int((32.0f / 255.0f + 0.5f) * 255.0f + 0.5f);
  // Left of the marker, in the panel: grey.
  const uint32_t panel = at(kWidth / 2 - 8, kHeight / 2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(channel(panel, i), lit, 3) << std::hex << panel;
  // The marker (VRML -x is towards the camera, VRML +z the camera's
  // right): red only.
  const uint32_t marker = at(kWidth / 2 + 9, kHeight / 2);
  EXPECT_GT(channel(marker, 0), 60) << std::hex << marker;
  EXPECT_LT(channel(marker, 1), 8) << std::hex << marker;
  EXPECT_LT(channel(marker, 2), 8) << std::hex << marker;
  // Around the panel the clear colour stays.
  EXPECT_EQ(at(kWidth / 2, 5), 0x000040u);
  EXPECT_EQ(at(kWidth / 2, kHeight / 2 - 20), 0x000040u);
  EXPECT_EQ(at(kWidth / 2, kHeight / 2 + 20), 0x000040u);
  EXPECT_EQ(at(kWidth / 2 - 20, kHeight / 2), 0x000040u);
  EXPECT_EQ(at(kWidth / 2 + 20, kHeight / 2), 0x000040u);
  fs::remove_all(dir);
}

}  // namespace
