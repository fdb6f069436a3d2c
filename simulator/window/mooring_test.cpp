// The mooring aid in a running simulator window, on a fresh home and a
// program folder holding the default motor boat (with its bow and stern
// bollards), the test bay and the overlay fonts: the situation switches
// mooring on and makes the stern line fast; the camera's ray through the
// pixel where the bow bollard shows finds it; button 1 on the desktop
// drags it (a pull, with the red pull arrow on the bollard in the picture)
// and clicks it (a fast line); key B switches mooring off and the cursor
// back to the default; the close saves both lines.
#include "simulator/window/frm_ohx1_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "boat/arrows.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bollards.h"
#include "engine3d/device/d3d_enum.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/loop/sim_loop.h"
#include "foundation/ini_file.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/vectors.h"
#include "overlaygui/d2d_desktop.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing/run_events.h"
#include "simulator/boat_sim.h"
#include "simulator/d2d_status_bar.h"
#include "simulator/situation_files.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/sim_registrations.h"
#include "simulator/window/window_testing.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";
constexpr const char* kTestbayGUID = "{5D1C7A3E-2B94-4F60-8E1D-93A6C0B47F21}";
// The X11 key code of B (the Linux code 48 + 8).
constexpr uint32_t kX11B = 56;

void Frames(TFormOHX1Client& W, int64_t N) {
  const int64_t at = W.FrameCount();
  RunEvents([&] { return W.FrameCount() >= at + N; }, 60000);
}

void SendMouse(TD2DDesktop& Desk, uint32_t Msg, TViewPixel P) {
  TMessage m{Msg, Msg == WM_LBUTTONDOWN || Msg == WM_MOUSEMOVE ? uintptr_t(MK_LBUTTON) : 0, PointLParam(P.X, P.Y), 0};
  Desk.MouseMessage(m);
}

class MooringWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = MakeTestRoot("kv_mooring_window_");
    // As the window's end-to-end test: offscreen still gives OpenGL.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Program = Root / "program";
    for (const char* folder :
         {"boats/Skiff", "sceneries/Testbay", "resource/environment", "resource/fonts", "resource/interface"})
      CopyContentFolder(Program, folder);

    Info = StartTestProgram(Program);
    TFormOHX1Client::SetQuestion([](const std::string&, std::function<void(bool)> Answer) {
      QTimer::singleShot(0, [Answer] { Answer(true); });
    });
  }
  static void TearDownTestSuite() {
    EndTestProgram(Info);
    fs::remove_all(Root);
  }

  static fs::path WriteStart() {
    const fs::path file = Root / "moored.ini";
    std::ofstream(file) << "[Header]\r\nHeader=" << kSituationHeaderGUID << "\r\n\r\n"
                        << "[Application]\r\nMooring=1\r\n\r\n"
                        << "[Scenery]\r\nGUID=" << kTestbayGUID << "\r\n\r\n"
                        << "[Boat]\r\nGUID=" << kSkiffGUID << "\r\nPosX=200\r\nPosY=100\r\nRz=0.5\r\n\r\n"
                        << "[Bollard]\r\n0=0\r\n1=1\r\n\r\n"
                        << "[Camera0]\r\nMode=2\r\nSelected=1\r\nTrackDistance=12\r\nTrackLat=0.4\r\n"
                        << "TrackLong=-2.5\r\nFieldOfView=0.7\r\n\r\n"
                        << "[Weather]\r\nWindSpeed=0\r\nWindRz=1\r\n\r\n"
                        << "[Time]\r\nDateTimeUTC=46000.5\r\n\r\n";
    return file;
  }
  static void Press(TFormOHX1Client& W, uint32_t X11Key, Qt::Key Key, bool Down) {
    QKeyEvent e(Down ? QEvent::KeyPress : QEvent::KeyRelease, Key, Qt::NoModifier, X11Key, 0, 0);
    QCoreApplication::sendEvent(W.Window(), &e);
  }
  // The pixel where Bollard shows, from the device camera.
  static bool BollardPixel(TFormOHX1Client& W, TBollard* Bollard, TViewPixel& P) {
    const TMooringCamera camera = MooringCameraOf(W.SimLoop()->Direct3D()->Camera(), W.OverlayDesktop());
    double x, y;
    if (!camera.Project(Bollard->WorldPosition(), x, y)) return false;
    P = {int32_t(std::lround(x)), int32_t(std::lround(y))};
    return P.X >= 0 && P.Y >= 0 && P.X < camera.Width && P.Y < camera.Height;
  }

  // Pixels of the back buffer that show the pull arrow's red: the arrow
  // stands on the bollard at P and points right on the screen (a drag to
  // the right), so only a box from a little left of P to well right of it
  // is searched. Lit red has almost no green or blue.
  static int RedPixelsRightOf(TFormOHX1Client& W, TViewPixel P, const std::string& Picture) {
    std::vector<D3DCOLOR> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(W.SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, w, h), D3D_OK);
    SaveTestPicture(pixels, w, h, Picture);
    int red = 0;
    for (int y = std::max(0, P.Y - 40); y < std::min(int(h), P.Y + 20); ++y)
      for (int x = std::max(0, P.X - 10); x < std::min(int(w), P.X + 120); ++x) {
        const D3DCOLOR c = pixels[size_t(y) * w + size_t(x)];
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        red += r > 60 && r > 3 * g && r > 3 * b;
      }
    return red;
  }

  static inline fs::path Root, Program;
  static inline TProgInfo* Info = nullptr;
};

TEST_F(MooringWindow, TheBowIsFoundDraggedAndMadeFastAndKeyBSwitchesMooringOff) {
  fs::remove(ProgramFile("data\\situations\\default.ini"));
  const fs::path start = WriteStart();
  std::string warnings;
  ObserveRun([&](TFormOHX1Client& W) {
    RunUntilSceneShows(W, 5);
    ASSERT_TRUE(W.SceneReady()) << W.Warnings();
    TBoat* boat = W.BoatSim()->OwnBoat();
    ASSERT_NE(boat, nullptr) << W.Warnings();
    TD2DDesktop* desk = W.OverlayDesktop();
    ASSERT_NE(desk, nullptr) << W.Warnings();
    ASSERT_EQ(boat->Parts()->GetBollardCount(), 2);
    TBollard* bow = boat->Parts()->GetBollard(0);
    TBollard* stern = boat->Parts()->GetBollard(1);

    // The situation's switches: mooring on, the stern line fast, and the
    // boat free to move (mooring is not the fixed position).
    EXPECT_TRUE(W.Mooring());
    EXPECT_FALSE(bow->Fixed());
    EXPECT_TRUE(stern->Fixed());
    EXPECT_EQ(boat->Freedoms(), 63);
    EXPECT_FALSE(W.BoatSim()->Moored());

    // The camera's ray through the bow's pixel finds the bow, in a picture
    // no longer under the start's fade.
    RunUntilFadedIn(W);
    ASSERT_EQ(W.SimLoop()->Direct3D()->FadeMode(), 0) << "the start's fade never ended";
    Frames(W, 3);
    TViewPixel p;
    ASSERT_TRUE(BollardPixel(W, bow, p)) << "the bow is not in the picture";
    // The press must reach the bare desktop: a bollard under the status
    // bar or the steering wheel is not the mooring aid's to grab.
    TD2DControl* under = nullptr;
    ASSERT_TRUE(desk->ControlAtPos(p.X, p.Y, under));
    ASSERT_EQ(under, desk) << "the bow at " << p.X << ", " << p.Y << " lies under " << under->ClassName();
    const TMooringCamera camera = MooringCameraOf(W.SimLoop()->Direct3D()->Camera(), desk);
    TCoord3DDbl origin, direction;
    camera.Ray(p.X, p.Y, origin, direction);
    float distance = 0;
    EXPECT_EQ(PickBollard(*boat->Parts(), origin, direction, distance), bow);
    EXPECT_LT(distance, bow->PickRadius());
    W.MooringAid().CheckCursor(desk, boat, p, camera);
    EXPECT_EQ(desk->Cursor(), kMooringHandCursor);
    // The bare desktop at the left edge just above the status bar.
    const int32_t bare = int32_t(camera.Height) - kStatusBarHeight - 3;
    W.MooringAid().CheckCursor(desk, boat, {2, bare > 0 ? bare : 0}, camera);
    EXPECT_EQ(desk->Cursor(), kMooringDefaultCursor);

    // A drag through the desktop pulls the bow and shows the pull arrow on
    // it; its release lets go and takes the arrow away.
    const int redBefore = RedPixelsRightOf(W, p, "mooring_before_drag.png");
    SendMouse(*desk, WM_LBUTTONDOWN, p);
    EXPECT_EQ(W.MooringAid().Dragged(boat), bow);
    SendMouse(*desk, WM_MOUSEMOVE, {p.X + 100, p.Y});
    const double pull = std::hypot(bow->PullForce().x, bow->PullForce().y);
    EXPECT_NEAR(pull, 100 * bow->MaxPullForce / 125, 0.1 * bow->MaxPullForce) << "the pull of a 100 px drag";
    TD3DArrow* arrow = W.BoatSim()->Marker();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->Parent(), bow);
    Frames(W, 5);
    TViewPixel q = p;
    EXPECT_TRUE(BollardPixel(W, bow, q));
    const int redDragging = RedPixelsRightOf(W, q, "mooring_dragging.png");
    EXPECT_GT(redDragging, redBefore + 20) << "the pull arrow is not in the picture (" << redBefore << " red pixels "
                                           << "before the drag, " << redDragging << " while dragging)";
    SendMouse(*desk, WM_LBUTTONUP, {p.X + 100, p.Y});
    EXPECT_EQ(W.MooringAid().Dragged(boat), nullptr);
    EXPECT_EQ(arrow->Parent(), nullptr);
    EXPECT_FALSE(bow->Fixed());
    EXPECT_EQ(bow->PullForce().x, 0);
    EXPECT_EQ(bow->PullForce().y, 0);

    // A click on it makes its line fast, once the pulled bow has slowed
    // below the mooring speed: how fast it still goes a few frames after
    // the pull depends on how long those frames were on a busy machine.
    Frames(W, 3);
    RunEvents([&] { return Length3D(bow->Velocity()) < 0.5 * W.BoatSim()->MooringSpeedLimit; }, 60000);
    ASSERT_TRUE(BollardPixel(W, bow, p));
    SendMouse(*desk, WM_LBUTTONDOWN, p);
    SendMouse(*desk, WM_LBUTTONUP, p);
    EXPECT_TRUE(bow->Fixed()) << "bow speed " << Length3D(bow->Velocity());

    // Key B, released, switches mooring off and the cursor back.
    desk->SetCursor(kMooringHandCursor);
    Press(W, kX11B, Qt::Key_B, true);
    Frames(W, 3);
    Press(W, kX11B, Qt::Key_B, false);
    RunEvents([&] { return !W.Mooring(); }, 5000);
    EXPECT_FALSE(W.Mooring());
    EXPECT_EQ(desk->Cursor(), kMooringDefaultCursor);
    W.Close();
    warnings = W.Warnings();
  });
  EXPECT_EQ(TFormOHX1Client::Run(0, start.string(), nullptr), 0);
  const fs::path saved = ProgramFile("data\\situations\\default.ini");
  ASSERT_TRUE(fs::exists(saved)) << warnings;
  TKorvaalIniFile ini(saved.string(), true);
  EXPECT_EQ(ini.ReadString("Bollard", "0", ""), "1");
  EXPECT_EQ(ini.ReadString("Bollard", "1", ""), "1");
  EXPECT_EQ(ini.ReadString("Application", "Mooring", ""), "0");
}

}  // namespace
