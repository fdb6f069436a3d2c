// The mooring aid on a headless scene: a boat with two bollards seen by a
// camera looking north from 2 m up, an overlay desktop of 800 × 600 with
// one overlay window on it. The cursor check's table, the cursor reset of
// switching mooring off, the pull of a drag (direction, size, dead zone,
// cap, the boat's heading, a vanishing direction), the click that makes
// a line fast, and the pull arrow: where it stands, where it points, how
// long it is, and when it leaves the scene.
#include "simulator/mooring_aid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "boat/arrows.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bollard_testing.h"
#include "boat/bollards.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/loop/window_messages.h"
#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/vectors.h"
#include "overlaygui/d2d_desktop.h"

namespace {

constexpr int16_t kSentinelCursor = -3;

class MooringAid : public testing::Test {
 protected:
  void SetUp() override {
    RegisterBoatClasses();
    Scene = new TScene(nullptr);
    // A device owner without a device: the pull arrow makes its buffers on
    // it, and nothing is drawn.
    Scene->SetDirect3D(&D3D);
    Boat = new TBoat(Scene);
    Container = new TBoatFrames(Boat);
    Container->SetParent(Boat);
    Boat->SetParent(Scene);
    // A at pixel (400, 300), B at (480, 300).
    A = AddBollard({10, 0, 2});
    B = AddBollard({10, 2, 2});
    Scene->StartSimulationTree(Info);
    Frame();

    // Looking north (x) from (0, 0, 2): right is east (y), up is z.
    TD3DMatrixDbl& m = Camera.CameraMatrix;
    m._11 = 0, m._12 = 1, m._13 = 0;
    m._21 = 0, m._22 = 0, m._23 = 1;
    m._31 = 1, m._32 = 0, m._33 = 0;
    m._41 = 0, m._42 = 0, m._43 = 2;
    m._44 = 1;
    Camera.ScaleX = Camera.ScaleY = 1;
    Camera.Width = 800, Camera.Height = 600;

    Desk.SetBounds(0, 0, 800, 600);
    Window = new TD2DControl(nullptr, nullptr, nullptr);
    Window->SetParent(&Desk);
    Window->SetBounds(600, 400, 150, 150);
    Desk.SetCursor(kSentinelCursor);
  }
  void TearDown() override { delete Scene; }

  TBollard* AddBollard(const TCoord3DDbl& At) {
    TBollard* b = AddTestBollard(Scene, Container, At);
    b->SetPickRadius(0.5f);
    b->MaxPullForce = 200;
    return b;
  }
  void Frame() {
    Scene->PreSimulateTree();
    Scene->SimulateTree(Info);
  }
  // Grabs A and drags the pointer to (X, Y); answers A's pull.
  TCoord2D DragA(int32_t X, int32_t Y) {
    Aid.SetMooring(true, &Desk);
    EXPECT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
    Aid.MooringPull(Boat, {X, Y}, Camera);
    return A->PullForce();
  }

  TRecordingSceneDevice Device;
  TDirect3D D3D{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  TSimInfo Info{};
  TScene* Scene = nullptr;
  TBoat* Boat = nullptr;
  TBoatFrames* Container = nullptr;
  TBollard* A = nullptr;
  TBollard* B = nullptr;
  TMooringCamera Camera;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TD2DControl* Window = nullptr;
  TMooringAid Aid;
};

TEST_F(MooringAid, TheCameraProjectsAndCastsAsAPinhole) {
  double x = 0, y = 0;
  ASSERT_TRUE(Camera.Project(A->WorldPosition(), x, y));
  EXPECT_NEAR(x, 400, 1e-9);
  EXPECT_NEAR(y, 300, 1e-9);
  ASSERT_TRUE(Camera.Project(B->WorldPosition(), x, y));
  // 2 m right at 10 m ahead with a scale of 1: 0.2 of the half width.
  EXPECT_NEAR(x, 400 + 0.2 * 400, 1e-9);
  // 5 m up at 10 m: half the half height above the middle.
  ASSERT_TRUE(Camera.Project({10, 0, 7}, x, y));
  EXPECT_NEAR(y, 300 - 0.5 * 300, 1e-9);
  EXPECT_FALSE(Camera.Project({-10, 0, 2}, x, y));
  TCoord3DDbl o, d;
  Camera.Ray(480, 150, o, d);
  EXPECT_NEAR(o.z, 2, 1e-12);
  EXPECT_NEAR(d.x, 1, 1e-12);
  EXPECT_NEAR(d.y, 0.2, 1e-12);
  EXPECT_NEAR(d.z, 0.5, 1e-12);
}

TEST_F(MooringAid, TheCursorCheckFollowsTheTable) {
  struct Case {
    const char* what;
    bool mooring;
    bool boat;
    TViewPixel cursor;
    int16_t cursorAfter;
    int rays;
  };
  const Case cases[] = {
      {"mooring off: never touched", false, true, {400, 300}, kSentinelCursor, 0},
      {"on, over bollard A", true, true, {400, 300}, kMooringHandCursor, 1},
      {"on, over bollard B", true, true, {480, 300}, kMooringHandCursor, 1},
      {"on, over open water", true, true, {100, 100}, kMooringDefaultCursor, 1},
      {"on, over an overlay window: no ray", true, true, {650, 450}, kSentinelCursor, 0},
      {"on, without an own boat", true, false, {400, 300}, kSentinelCursor, 0},
  };
  for (const Case& c : cases) {
    Aid.SetMooring(c.mooring, nullptr);
    Desk.SetCursor(kSentinelCursor);
    const int64_t before = Aid.RayCount();
    Aid.CheckCursor(&Desk, c.boat ? Boat : nullptr, c.cursor, Camera);
    EXPECT_EQ(Desk.Cursor(), c.cursorAfter) << c.what;
    EXPECT_EQ(Aid.RayCount() - before, c.rays) << c.what;
  }
  // While a bollard is grabbed the check leaves the cursor alone.
  Aid.SetMooring(true, nullptr);
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Desk.SetCursor(kSentinelCursor);
  Aid.CheckCursor(&Desk, Boat, {100, 100}, Camera);
  EXPECT_EQ(Desk.Cursor(), kSentinelCursor);
}

TEST_F(MooringAid, SwitchingMooringOffResetsTheCursorOnlyOnAChange) {
  EXPECT_TRUE(Aid.SetMooring(true, &Desk));
  EXPECT_EQ(Desk.Cursor(), kSentinelCursor);
  Desk.SetCursor(kMooringHandCursor);
  EXPECT_TRUE(Aid.SetMooring(false, &Desk));
  EXPECT_EQ(Desk.Cursor(), kMooringDefaultCursor);
  EXPECT_EQ(uint16_t(Desk.Cursor()), 65534);
  Desk.SetCursor(kSentinelCursor);
  EXPECT_FALSE(Aid.SetMooring(false, &Desk));
  EXPECT_EQ(Desk.Cursor(), kSentinelCursor);
}

TEST_F(MooringAid, ADragPullsTheBollardTowardsThePointer) {
  struct Case {
    const char* what;
    TViewPixel cursor;
    // Expected pull in bollard axes (x north, y east here).
    double x, y;
  };
  const Case cases[] = {
      // Right on the screen is east: 125 px gives the full 200 N.
      {"125 px right", {525, 300}, 0, 200},
      // Up on the screen is away from the viewer: 50 px give 80 N north.
      {"50 px up", {400, 250}, 80, 0},
      {"30 px left, 40 px down", {370, 340}, -80 * 0.8, -80 * 0.6},
      {"far off: capped", {400 + 600, 300}, 0, 200},
      {"2 px: the dead zone", {402, 300}, 0, 0},
      {"3 px: just outside", {403, 300}, 0, 3 * 200 / 125.0},
  };
  for (const Case& c : cases) {
    const TCoord2D pull = DragA(c.cursor.X, c.cursor.Y);
    EXPECT_NEAR(pull.x, c.x, 1e-3) << c.what;
    EXPECT_NEAR(pull.y, c.y, 1e-3) << c.what;
    Aid.Release(Boat, {0, 0}, 0.5f, nullptr);
    EXPECT_EQ(A->PullForce().x, 0) << c.what;
    EXPECT_EQ(A->PullForce().y, 0) << c.what;
  }
}

TEST_F(MooringAid, ThePullIsLaidIntoTheBollardsAxes) {
  // Turned to heading 90°, the bollard's x axis points east.
  A->SetRz(std::numbers::pi / 2);
  const TCoord2D pull = DragA(525, 300);
  EXPECT_NEAR(pull.x, 200, 1e-3);
  EXPECT_NEAR(pull.y, 0, 1e-3);
}

TEST_F(MooringAid, AVanishingDirectionPullsNothing) {
  // A bollard rolled on its side has its z axis east: a pull to the east
  // has nothing left in its own plane.
  A->SetRx(std::numbers::pi / 2);
  TCoord2D pull = DragA(525, 300);
  EXPECT_EQ(pull.x, 0);
  EXPECT_EQ(pull.y, 0);
  Aid.Release(Boat, {0, 0}, 0.5f, nullptr);
  A->SetRx(0);
  // A camera without a matrix yet (all zero) turns every drag to nothing.
  Aid.SetMooring(true, &Desk);
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  TMooringCamera blank;
  blank.Width = 800, blank.Height = 600;
  Aid.MooringPull(Boat, {525, 300}, blank);
  pull = A->PullForce();
  EXPECT_FALSE(std::isnan(pull.x) || std::isnan(pull.y));
  EXPECT_EQ(pull.x, 0);
  EXPECT_EQ(pull.y, 0);
  Aid.Release(Boat, {0, 0}, 0.5f, nullptr);
  // A boat file's largest pull that is negative or not a number pulls
  // nothing either.
  for (float m : {-200.0f, std::nanf("")}) {
    A->MaxPullForce = m;
    pull = DragA(525, 300);
    EXPECT_EQ(pull.x, 0) << m;
    EXPECT_EQ(pull.y, 0) << m;
    Aid.Release(Boat, {0, 0}, 0.5f, nullptr);
  }
}

TEST_F(MooringAid, AClickMakesTheLineFastAndADragDoesNot) {
  Aid.SetMooring(true, &Desk);
  int exceeded = 0;
  auto onExceeded = [&](TViewPixel) { ++exceeded; };
  // A click within 2 px.
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Aid.Release(Boat, {401, 301}, 0.5f, onExceeded);
  EXPECT_TRUE(A->Fixed());
  EXPECT_EQ(Aid.Dragged(Boat), nullptr);
  // A fast line is not pulled.
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Aid.MooringPull(Boat, {525, 300}, Camera);
  EXPECT_EQ(A->PullForce().y, 0);
  Aid.Release(Boat, {400, 300}, 0.5f, onExceeded);
  EXPECT_FALSE(A->Fixed());
  // A drag leaves the line as it was.
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Aid.Release(Boat, {410, 300}, 0.5f, onExceeded);
  EXPECT_FALSE(A->Fixed());
  // A bollard moving at 50 m/s is not made fast.
  Info.Rate = 50;
  Scene->PreSimulateTree();
  Boat->SetPosition({1, 0, 0});
  Scene->SimulateTree(Info);
  ASSERT_NEAR(Length3D(A->Velocity()), 50, 1e-6);
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Aid.Release(Boat, {400, 300}, 0.5f, onExceeded);
  EXPECT_FALSE(A->Fixed());
  EXPECT_EQ(exceeded, 1);
  // Nothing is grabbed with mooring off or over the overlay window.
  Aid.SetMooring(false, &Desk);
  EXPECT_FALSE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Aid.SetMooring(true, &Desk);
  EXPECT_FALSE(Aid.Grab(&Desk, Boat, {650, 450}, Camera));
}

TEST_F(MooringAid, TheDesktopsButtonOneAndMovesReachTheHooks) {
  std::vector<std::string> log;
  TMooringDesktopHooks hooks;
  auto at = [](const char* What, TViewPixel P) {
    return std::string(What) + std::to_string(P.X) + "," + std::to_string(P.Y);
  };
  hooks.Move = [&](TViewPixel P) { log.push_back(at("move ", P)); };
  hooks.Press = [&](TViewPixel P) { log.push_back(at("press ", P)); };
  hooks.Release = [&](TViewPixel P) { log.push_back(at("release ", P)); };
  int16_t shown = 0;
  hooks.ShowCursor = [&](int16_t C) { shown = C; };
  ASSERT_TRUE(Aid.NeedsHook(&Desk));
  Aid.HookDesktop(&Desk, hooks);
  EXPECT_FALSE(Aid.NeedsHook(&Desk));
  EXPECT_FALSE(Aid.NeedsHook(nullptr));
  auto send = [&](uint32_t Msg, int X, int Y) {
    TMessage m{Msg, 0, PointLParam(X, Y), 0};
    Desk.MouseMessage(m);
  };
  send(WM_LBUTTONDOWN, 400, 300);
  send(WM_MOUSEMOVE, 420, 310);
  send(WM_LBUTTONUP, 420, 310);
  send(WM_RBUTTONDOWN, 100, 100);
  send(WM_RBUTTONUP, 100, 100);
  // Over the overlay window the desktop hears nothing.
  send(WM_LBUTTONDOWN, 650, 450);
  send(WM_LBUTTONUP, 650, 450);
  EXPECT_EQ(log, (std::vector<std::string>{"press 400,300", "move 420,310", "release 420,310"}));
  // The hand shown on the view follows the desktop's cursor.
  Aid.SetMooring(true, &Desk);
  send(WM_MOUSEMOVE, 100, 100);
  Aid.CheckCursor(&Desk, Boat, {400, 300}, Camera);
  EXPECT_EQ(shown, kMooringHandCursor);
}

TEST_F(MooringAid, AGrabIsForgottenWhenItsBollardGoes) {
  Aid.SetMooring(true, &Desk);
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {480, 300}, Camera));
  EXPECT_EQ(Aid.Dragged(Boat), B);
  delete B;
  EXPECT_EQ(Aid.Dragged(Boat), nullptr);
  Aid.MooringPull(Boat, {525, 300}, Camera);
  Aid.Release(Boat, {480, 300}, 0.5f, nullptr);
  EXPECT_FALSE(A->Fixed());
}

// The fixture's boat with a hull-sized drawable: its box runs from x = 1.9
// to 10.1 (B = 8.2 m), so an arrow on A pulling north reaches out of it.
class MooringArrow : public MooringAid {
 protected:
  void SetUp() override {
    MooringAid::SetUp();
    auto* hull = new TTestDrawable(Scene);
    hull->Setup({6, 0, 2}, 4.1, rfOpaque | rfManaged);
    hull->SetParent(Container);
    Frame();
    Aid.SetMooring(true, &Desk);
  }
  void Pull(TViewPixel Cursor) { Aid.MooringPull(Boat, Cursor, Camera, Arrow.get()); }
  bool Standing(TBollard* On) const { return Arrow->Parent() == On && Arrow->Scene() == Scene; }
  bool Gone() const { return Arrow->Parent() == nullptr && Arrow->Scene() == nullptr; }
  TCoord3DDbl Axis() const {
    TD3DMatrixDbl m;
    Arrow->GetLocalMatrix(m);
    return {m._11, m._12, m._13};
  }

  static constexpr double kBoatLength = 8.2;
  std::unique_ptr<TD3DArrow> Arrow{
      TD3DArrow::CreateArrow(nullptr, {0, 0, 0}, {0, 0, 1}, 0.2f, 0.4f, 1.0f, 0xFFFF0000u)};
};

TEST_F(MooringArrow, StandsOnTheBollardAndPointsAlongThePull) {
  struct Case {
    const char* what;
    TViewPixel cursor;
    // Expected by hand: the pull's direction in A's axes and its size, N.
    double x, y, pull;
  };
  const Case cases[] = {
      {"125 px right: the largest pull", {525, 300}, 0, 1, 200},
      {"50 px up", {400, 250}, 1, 0, 80},
      {"30 px left, 40 px down", {370, 340}, -0.8, -0.6, 80},
      {"far off: capped", {1000, 300}, 0, 1, 200},
      {"3 px: just outside the dead zone", {403, 300}, 0, 1, 4.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
    Pull(c.cursor);
    ASSERT_TRUE(Standing(A));
    const TCoord3DDbl axis = Axis();
    EXPECT_NEAR(axis.x, c.x, 1e-6);
    EXPECT_NEAR(axis.y, c.y, 1e-6);
    EXPECT_NEAR(axis.z, 0, 1e-9);
    // At the largest pull a fifth of the boat's length.
    EXPECT_NEAR(Arrow->Length(), c.pull / 200 * kBoatLength / 5, 1e-5);
    // A's box is its drawable's, 0.2 m each way around its origin.
    EXPECT_NEAR(Arrow->Width(), 0.2 / 3, 1e-7);
    EXPECT_NEAR(Arrow->Height(), 0.2 / 3, 1e-7);
    EXPECT_NEAR(Arrow->Position().x, 0, 1e-12);
    EXPECT_NEAR(Arrow->Position().y, 0, 1e-12);
    EXPECT_NEAR(Arrow->Position().z, 0.1, 1e-12);
    Aid.Release(Boat, c.cursor, 0.5f, nullptr, Arrow.get());
    EXPECT_TRUE(Gone()) << "after the release";
  }
  // Dragged on, the arrow is measured by the boat without itself: pulling
  // north it reaches beyond the boat's box, and stays a fifth of 8.2 m.
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  for (int i = 0; i < 3; ++i) {
    Pull({400, 175});
    EXPECT_NEAR(Arrow->Length(), kBoatLength / 5, 1e-5) << "move " << i;
  }
  EXPECT_GT(Boat->GetBoxCached().Max.x, 10.1 + 1) << "the arrow is in the boat's box";
  // On B the arrow moves over.
  Aid.Release(Boat, {400, 175}, 0.5f, nullptr, Arrow.get());
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {480, 300}, Camera));
  Pull({605, 300});
  EXPECT_TRUE(Standing(B));
  EXPECT_EQ(A->GetFrameCount(), 0);
}

TEST_F(MooringArrow, LeavesTheSceneWheneverNothingIsPulled) {
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Pull({450, 300});
  ASSERT_TRUE(Standing(A));
  // Back within 2 px of the grab point.
  Pull({402, 300});
  EXPECT_TRUE(Gone()) << "2 px";
  Pull({401, 301});
  EXPECT_TRUE(Gone());
  Pull({403, 300});
  EXPECT_TRUE(Standing(A)) << "3 px";
  // The line made fast meanwhile.
  A->SetFixed(true);
  Pull({450, 300});
  EXPECT_TRUE(Gone()) << "a fast line";
  A->SetFixed(false);
  Pull({450, 300});
  ASSERT_TRUE(Standing(A));
  // A direction that vanishes, and a largest pull that is no number.
  A->SetRx(std::numbers::pi / 2);
  Pull({525, 300});
  EXPECT_TRUE(Gone()) << "a vanishing direction";
  A->SetRx(0);
  A->MaxPullForce = 0;
  Pull({525, 300});
  EXPECT_TRUE(Gone()) << "no largest pull";
  A->MaxPullForce = 200;
  // Nothing grabbed.
  Pull({525, 300});
  ASSERT_TRUE(Standing(A));
  Aid.Forget();
  Pull({525, 300});
  EXPECT_TRUE(Gone()) << "nothing grabbed";
}

TEST_F(MooringArrow, OutlivesItsBollardAndItsBoat) {
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {480, 300}, Camera));
  Pull({600, 300});
  ASSERT_TRUE(Standing(B));
  delete B;
  B = nullptr;
  EXPECT_TRUE(Gone()) << "the bollard went";
  Pull({600, 300});
  EXPECT_TRUE(Gone());
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Pull({520, 300});
  ASSERT_TRUE(Standing(A));
  delete Boat;
  Boat = nullptr;
  EXPECT_TRUE(Gone()) << "the boat went";
  Pull({520, 300});
  Aid.Release(nullptr, {520, 300}, 0.5f, nullptr, Arrow.get());
  EXPECT_TRUE(Gone());
  // Whole still: it stands again on the next boat.
  Boat = new TBoat(Scene);
  Container = new TBoatFrames(Boat);
  Container->SetParent(Boat);
  Boat->SetParent(Scene);
  A = AddBollard({10, 0, 2});
  Frame();
  ASSERT_TRUE(Aid.Grab(&Desk, Boat, {400, 300}, Camera));
  Pull({520, 300});
  EXPECT_TRUE(Standing(A));
}

}  // namespace
