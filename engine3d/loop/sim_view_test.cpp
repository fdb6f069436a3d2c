// The view's message handling without a window: which messages reach the
// overlay desktop, the normal control handling or the form, paused or not,
// bound or not; the developer key chords; the form hook's life.
#include "engine3d/loop/sim_view.h"

#include <gtest/gtest.h>

#include "engine3d/loop/loop_testing.h"

namespace {

class SimViewTest : public testing::Test {
 protected:
  SimViewTest() : List(640, 800, 480, 600, 0, 3, 0, 0, &System) {
    View = new TLoopTestView(&Form);
    Loop = new TSimLoop(&Form);
    Loop->Direct3D()->SetDeviceList(&List);
    View->OnMouseDown = MakeDelegate<&SimViewTest::MouseDown>(this);
    View->OnKeyDown = MakeDelegate<&SimViewTest::KeyDown>(this);
  }
  ~SimViewTest() override {
    delete Loop;
    delete View;
  }

 public:
  void MouseDown(TObject*, int button, uint8_t, int x, int y) {
    Handled.push_back("down " + std::to_string(button) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void KeyDown(TObject*, uint16_t& key, uint8_t shift) {
    Handled.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
  }

 protected:
  void Bind() {
    Loop->SetViewer(View);
    Loop->Direct3D()->Initialize();
    Desktops.Log.clear();
  }
  void Pause() { static_cast<TSimLoopClock&>(Loop->Clock()).Pause(); }
  TMessage Send(uint32_t msg, uintptr_t w = 0, intptr_t l = 0) {
    TMessage m{msg, w, l};
    View->WndProc(m);
    return m;
  }
  void Chord(uint16_t key) {
    Send(WM_KEYDOWN, VK_SHIFT);
    Send(WM_KEYDOWN, VK_CONTROL);
    Send(WM_SYSKEYDOWN, VK_MENU);
    Send(WM_SYSKEYDOWN, key);
    Send(WM_SYSKEYUP, VK_MENU);
    Send(WM_KEYUP, VK_CONTROL);
    Send(WM_KEYUP, VK_SHIFT);
  }

  TLogDesktopFactory Desktops;
  TRecordingSystem System;
  TD3DDeviceList List;
  TLoopTestForm Form;
  TLoopTestView* View = nullptr;
  TSimLoop* Loop = nullptr;
  std::vector<std::string> Handled;
};

TEST_F(SimViewTest, CreationNeedsAFormAndHooksItsMessages) {
  TComponent plain(nullptr);
  try {
    TLoopTestView view(&plain, nullptr);
    FAIL();
  } catch (const ESimError& e) {
    EXPECT_STREQ(e.what(), "TSimViewer.Create: Form not found.");
  }
  // With no loop bound the hook passes everything to the form's own
  // procedure.
  TMessage hit{WM_NCHITTEST};
  Form.Send(hit);
  EXPECT_EQ(hit.Result, HTCLIENT);
  TMessage key{WM_KEYDOWN, 'A'};
  Form.Send(key);
  EXPECT_EQ(Form.Received, (std::vector<uint32_t>{WM_NCHITTEST, WM_KEYDOWN}));
  // Freeing the view puts the form's procedure back.
  delete View;
  View = nullptr;
  Form.Received.clear();
  TMessage after{WM_MOUSEMOVE};
  Form.Send(after);
  EXPECT_EQ(Form.Received, std::vector<uint32_t>{WM_MOUSEMOVE});
  View = new TLoopTestView(&Form);
}

TEST_F(SimViewTest, MessagesGoToTheDesktopUnlessPaused) {
  Bind();
  struct {
    const char* name;
    bool paused;
    uint32_t msg;
    uintptr_t wParam;
    std::vector<std::string> desktop;
    std::vector<std::string> handled;
    int focus;
  } cases[] = {
      {"key down", false, WM_KEYDOWN, 'A', {"key 256"}, {"key 65 0"}, 0},
      {"char", false, WM_CHAR, 'a', {"key 258"}, {}, 0},
      {"system key", false, WM_SYSKEYDOWN, 'X', {"key 260"}, {"key 88 0"}, 0},
      {"left down", false, WM_LBUTTONDOWN, MK_LBUTTON, {"mouse 513"}, {}, 1},
      {"right down", false, WM_RBUTTONDOWN, MK_RBUTTON, {"mouse 516"}, {}, 0},
      {"wheel", false, WM_MOUSEWHEEL, 0x00780000, {"mouse 522"}, {}, 0},
      {"mouse leave", false, CM_MOUSELEAVE, 0, {"mouse 45076"}, {}, 0},
      {"key down, paused", true, WM_KEYDOWN, 'A', {}, {"key 65 0"}, 0},
      {"left down, paused", true, WM_LBUTTONDOWN, MK_LBUTTON, {}, {"down 0 7 9"}, 0},
      {"right down, paused", true, WM_RBUTTONDOWN, MK_RBUTTON, {}, {"down 1 7 9"}, 0},
      {"move, paused", true, WM_MOUSEMOVE, 0, {}, {}, 0},
  };
  bool paused = false;
  for (const auto& c : cases) {
    if (c.paused && !paused) {
      Pause();
      paused = true;
    }
    Desktops.Log.clear();
    Handled.clear();
    View->Focused = 0;
    Send(c.msg, c.wParam, PointLParam(7, 9));
    EXPECT_EQ(Desktops.Log, c.desktop) << c.name;
    EXPECT_EQ(Handled, c.handled) << c.name;
    EXPECT_EQ(View->Focused, c.focus) << c.name;
  }
}

TEST_F(SimViewTest, WithoutADesktopMouseMessagesReachTheControl) {
  View->SetHasDesktop(false);
  Bind();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, PointLParam(-3, 4));
  EXPECT_EQ(Handled, std::vector<std::string>{"down 0 -3 4"});
  EXPECT_EQ(View->Focused, 1) << "the view takes the focus when bound";
}

TEST_F(SimViewTest, HitTestsOfViewAndForm) {
  // Unbound: the inherited answer, no desktop asked.
  EXPECT_EQ(Send(WM_NCHITTEST).Result, HTCLIENT);
  Bind();
  Desktops.Last->CaptionHit = true;
  EXPECT_EQ(Send(WM_NCHITTEST).Result, HTCAPTION);
  TMessage formHit{WM_NCHITTEST};
  Form.Send(formHit);
  EXPECT_EQ(formHit.Result, HTCAPTION);
  EXPECT_EQ(Desktops.Log, (std::vector<std::string>{"hittest view", "hittest form"}));
  Desktops.Last->CaptionHit = false;
  Form.Received.clear();
  TMessage plain{WM_NCHITTEST};
  Form.Send(plain);
  EXPECT_EQ(plain.Result, HTCLIENT);
  EXPECT_EQ(Form.Received, std::vector<uint32_t>{WM_NCHITTEST}) << "the form's own procedure answered";
  // Paused: the client area, so the window cannot be dragged.
  Desktops.Last->CaptionHit = true;
  Pause();
  Desktops.Log.clear();
  EXPECT_EQ(Send(WM_NCHITTEST).Result, HTCLIENT);
  TMessage pausedHit{WM_NCHITTEST};
  Form.Send(pausedHit);
  EXPECT_EQ(pausedHit.Result, HTCLIENT);
  EXPECT_TRUE(Desktops.Log.empty());
  EXPECT_EQ(Send(WM_GETDLGCODE).Result, DLGC_WANTALLKEYS_ARROWS_TAB);
}

TEST_F(SimViewTest, FormInputStaysWithTheFormOnAWindowedDevice) {
  Bind();
  Form.Received.clear();
  TMessage key{WM_KEYDOWN, 'A'};
  Form.Send(key);
  TMessage move{WM_MOUSEMOVE};
  Form.Send(move);
  EXPECT_EQ(Form.Received, (std::vector<uint32_t>{WM_KEYDOWN, WM_MOUSEMOVE}));
  EXPECT_TRUE(Desktops.Log.empty());
}

TEST_F(SimViewTest, FormInputGoesToTheViewOnAFullScreenDevice) {
  Loop->SetViewer(View);
  Loop->Direct3D()->SetDevice(List.GetDevice(0), {1024, 768, D3DFMT_X8R8G8B8}, false);
  Loop->Direct3D()->Initialize();
  ASSERT_FALSE(Loop->Direct3D()->Windowed());
  Desktops.Log.clear();
  Form.Received.clear();
  for (uint32_t msg : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_LBUTTONDOWN, WM_MOUSEWHEEL}) {
    TMessage m{msg};
    Form.Send(m);
  }
  EXPECT_TRUE(Form.Received.empty());
  EXPECT_EQ(Desktops.Log, (std::vector<std::string>{"key 256", "key 257", "key 258", "mouse 513", "mouse 522"}));
  // Other messages, and the system keys, stay with the form.
  TMessage sys{WM_SYSKEYDOWN};
  Form.Send(sys);
  TMessage other{0x0010};
  Form.Send(other);
  EXPECT_EQ(Form.Received, (std::vector<uint32_t>{WM_SYSKEYDOWN, 0x0010}));
}

// A full-screen mode smaller than the screen is stretched over it: the
// pointer's window pixels must land on the back-buffer pixels under it,
// for the desktop and for the view's own mouse handling alike.
TEST_F(SimViewTest, MousePointsAreBackBufferPixelsWhenTheModeIsStretched) {
  Loop->SetViewer(View);
  Loop->Direct3D()->SetDevice(List.GetDevice(0), {1024, 768, D3DFMT_X8R8G8B8}, false);
  Loop->Direct3D()->Initialize();
  ASSERT_FALSE(Loop->Direct3D()->Windowed());
  ASSERT_EQ(Loop->Direct3D()->BackBufferWidth(), 1024u);
  View->Width = 1280;
  View->Height = 1024;
  View->ScreenLeft = 100;
  View->ScreenTop = 50;
  struct {
    int32_t x, y, bx, by;
  } cases[] = {
      {640, 512, 512, 384},   // the centre
      {0, 0, 0, 0},           // the first pixel
      {1279, 1023, 1023, 767},  // the last
      {-5, -4, -4, -3},       // a captured drag left of and above the area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // Through the view and through the form the full-screen device covers.
    for (bool viaForm : {false, true}) {
      Desktops.Last->Points.clear();
      TMessage m{WM_LBUTTONDOWN, MK_LBUTTON, PointLParam(c.x, c.y)};
      viaForm ? Form.Send(m) : View->WndProc(m);
      ASSERT_EQ(Desktops.Last->Points.size(), 1u);
      EXPECT_EQ(Desktops.Last->Points[0], std::make_pair(c.bx, c.by));
    }
    // Screen points (the wheel's, the hit test's) come off the window's
    // corner first.
    int32_t x = c.x + 100, y = c.y + 50;
    View->ScreenToBackBuffer(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.bx, c.by));
  }
  // The wheel's screen point is left for the desktop to map.
  Desktops.Last->Points.clear();
  Send(WM_MOUSEWHEEL, 0x00780000, PointLParam(740, 562));
  EXPECT_EQ(Desktops.Last->Points.at(0), std::make_pair(740, 562));
  // Paused, the view's own handler gets the same pixels.
  Pause();
  Handled.clear();
  Send(WM_RBUTTONDOWN, MK_RBUTTON, PointLParam(640, 512));
  EXPECT_EQ(Handled, std::vector<std::string>{"down 1 512 384"});
}

TEST_F(SimViewTest, KeyChordsToggleFillAndShadeModes) {
  Bind();
  TDirect3D& d = *Loop->Direct3D();
  ASSERT_EQ(d.FillMode(), D3DFILL_SOLID);
  Chord('W');
  EXPECT_EQ(d.FillMode(), D3DFILL_WIREFRAME);
  Chord('W');
  EXPECT_EQ(d.FillMode(), D3DFILL_SOLID) << "twice returns to solid";
  d.SetFillMode(D3DFILL_POINT);
  Chord('W');
  EXPECT_EQ(d.FillMode(), D3DFILL_WIREFRAME) << "from points the first press gives wireframe";
  ASSERT_EQ(d.ShadeMode(), D3DSHADE_GOURAUD);
  Chord('S');
  EXPECT_EQ(d.ShadeMode(), D3DSHADE_FLAT);
  Chord('S');
  EXPECT_EQ(d.ShadeMode(), D3DSHADE_GOURAUD);
  // Neither W nor S reached OnKeyDown; Q does, and is swallowed after it.
  Handled.clear();
  uint16_t seen = 0xFFFF;
  struct TCatch {
    uint16_t* seen;
    void Key(TObject*, uint16_t& key, uint8_t) { *seen = key; }
  } catcher{&seen};
  View->OnKeyDown = MakeDelegate<&TCatch::Key>(&catcher);
  Chord('Q');
  EXPECT_EQ(seen, 'Q');
  View->OnKeyDown = MakeDelegate<&SimViewTest::KeyDown>(this);
  // Without the full chord W is an ordinary key.
  Send(WM_KEYDOWN, VK_CONTROL);
  Send(WM_KEYDOWN, 'W');
  Send(WM_KEYUP, VK_CONTROL);
  EXPECT_EQ(d.FillMode(), D3DFILL_WIREFRAME);
  EXPECT_EQ(Handled.back(), "key 87 4");
}

TEST_F(SimViewTest, TheChordNeedsADevice) {
  // Unbound: no device, so W goes to OnKeyDown unchanged.
  Chord('W');
  EXPECT_EQ(Handled.back(), "key 87 7");
}

}  // namespace
