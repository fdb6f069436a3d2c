// The on-screen steering wheel without a device: its sizes and slide over
// an 800 × 600 desktop stand-in, the drawing of the turned wheel, the drag
// that steers a bare boat's part container, and the runs in which it must
// not steer.
#include "simulator/d2d_steering_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/hulls.h"
#include "boat/wheels.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/input/input_testing.h"
#include "engine3d/scenegraph/siminfo.h"
#include "platform/graphics/image_file.h"

namespace {

constexpr double kPi = 3.141592653589793;

TSimInfo RealStep(float DT) {
  TSimInfo info;
  info.DT = info.RealDT = DT;
  return info;
}

class SteeringWheel : public testing::Test {
 protected:
  void SetUp() override {
    Desk = std::make_unique<TD2DControl>(nullptr, nullptr, nullptr);
    Desk->SetBounds(0, 0, 800, 600);
    Boat = std::make_unique<TBoat>(nullptr);
    auto* parts = new TBoatFrames(Boat.get());
    parts->SetParent(Boat.get());
    ASSERT_EQ(Boat->Parts(), parts);
    TDIControllerAbs& steering = parts->SteeringController();
    steering.SetMin(-1);
    steering.SetMax(1);
    steering.SetEnabled(true);
    steering.SetActive(true);
  }
  std::unique_ptr<TD2DSteeringWheel> MakeWheel(bool Demo = false) {
    auto wheel = std::make_unique<TD2DSteeringWheel>(nullptr, nullptr, nullptr, Demo);
    wheel->SetParent(Desk.get());
    wheel->SetBottomOffset(30);
    wheel->CreateDeviceObjects();
    return wheel;
  }
  void TearDown() override {
    // The wheel goes before its parent.
    Wheel.reset();
  }
  TDIControllerAbs& Steering() { return Boat->Parts()->SteeringController(); }

  std::unique_ptr<TD2DControl> Desk;
  std::unique_ptr<TBoat> Boat;
  std::unique_ptr<TD2DSteeringWheel> Wheel;
};

TEST_F(SteeringWheel, ModesSlideTheHeightAtTheWheelsWidthPerSecond) {
  Wheel = MakeWheel();
  // Large at first: a quarter of the desktop's width high, half as wide,
  // centred, standing on the status bar.
  EXPECT_EQ(Wheel->Left(), 200);
  EXPECT_EQ(Wheel->Width(), 400);
  EXPECT_EQ(Wheel->Height(), 200);
  EXPECT_EQ(Wheel->Top(), 600 - 200 - 30);
  struct TCase {
    uint8_t Mode;
    int32_t Target;
  } const cases[] = {{TD2DSteeringWheel::wmSmall, 100}, {TD2DSteeringWheel::wmHidden, 0},
                     {TD2DSteeringWheel::wmLarge, 200}, {7, 0}};
  for (const TCase& c : cases) {
    const int32_t from = Wheel->Height();
    Wheel->SetWheelMode(c.Mode);
    EXPECT_EQ(Wheel->TargetHeight(), c.Target) << int(c.Mode);
    // 400 px/s: a tenth of a second moves 40 pixels, never past the target.
    Wheel->Simulate(RealStep(0.1f));
    const int32_t moved = std::abs(Wheel->Height() - from);
    EXPECT_EQ(moved, std::min(40, std::abs(c.Target - from))) << int(c.Mode);
    for (int i = 0; i < 20; ++i) Wheel->Simulate(RealStep(0.1f));
    EXPECT_EQ(Wheel->Height(), c.Target) << int(c.Mode);
    EXPECT_EQ(Wheel->Top() + Wheel->Height(), 600 - 30) << "standing on the status bar";
  }
  // Frames far shorter than a pixel's worth still get there.
  Wheel->SetWheelMode(TD2DSteeringWheel::wmLarge);
  for (int i = 0; i < 4000 && Wheel->Height() != 200; ++i) Wheel->Simulate(RealStep(0.001f));
  EXPECT_EQ(Wheel->Height(), 200);
  // A taller status bar lifts the wheel by as much.
  Wheel->SetBottomOffset(50);
  EXPECT_EQ(Wheel->Top(), 600 - 200 - 50);
}

// The overlay wheel takes its factor from the boat's first wheel: a
// negative one turns it the other way, and only a boat without a wheel or
// with a factor of 0 or not finite falls back to 8.
TEST_F(SteeringWheel, TurnsByTheFactorOfTheBoatsOwnWheel) {
  RegisterBoatClasses();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct TCase {
    bool HasWheel;
    float File, Taken;
  } const cases[] = {{false, 0, 8}, {true, -4, -4}, {true, 3, 3}, {true, 0, 8}, {true, nan, 8}, {true, -inf, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.HasWheel << " " << c.File);
    TBoat boat(nullptr);
    auto* parts = new TBoatFrames(&boat);
    parts->SetParent(&boat);
    if (c.HasWheel) {
      auto* hull = new THull(parts);
      hull->SetParent(parts);
      auto* wheel = new TWheel(parts);
      wheel->SetRzFactor(c.File);
      wheel->SetParent(hull);
      parts->CollectHullParts();
      ASSERT_EQ(parts->GetWheelCount(), 1);
    }
    parts->SteeringController().SetMin(-1);
    parts->SteeringController().SetMax(1);
    Wheel = MakeWheel();
    Wheel->SetBoat(&boat);
    EXPECT_EQ(Wheel->RzFactor(), c.Taken);
    // Drawn turned by -(input × factor): the top of the wheel quad moves
    // to the side the factor says.
    parts->SteeringController().SetValue(0.1f);
    Wheel->Simulate(RealStep(0.02f));
    ASSERT_FLOAT_EQ(Wheel->WheelValue(), 0.1f);
    Wheel->BuildVertices(200, 370);
    const TD2DVertex* v = Wheel->Vertices();
    const double mx = (v[0].x + v[1].x) / 2;
    EXPECT_NEAR(mx, 400 - 200 * std::sin(0.1 * c.Taken), 1e-3);
    Wheel.reset();
  }
}

// The Skiff's file gives her wheel the factor -4: the overlay wheel turns
// as her 3D wheel does, half as far as the standard and the other way.
TEST_F(SteeringWheel, TheSkiffsOverlayWheelTurnsAsHerOwnWheel) {
  RegisterBoatClasses();
  std::unique_ptr<TBoat> skiff(TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp"));
  ASSERT_NE(skiff, nullptr);
  ASSERT_GT(skiff->Parts()->GetWheelCount(), 0);
  Wheel = MakeWheel();
  Wheel->SetBoat(skiff.get());
  EXPECT_EQ(Wheel->RzFactor(), -4.0f);
  EXPECT_EQ(Wheel->RzFactor(), skiff->Parts()->GetWheel(0)->RzFactor());
  Wheel.reset();
}

TEST_F(SteeringWheel, TheWheelIsDrawnTurnedByTheSteeringInput) {
  Wheel = MakeWheel();
  Wheel->SetBoat(Boat.get());
  // The bare boat has no wheel of its own: the standard factor.
  EXPECT_EQ(Wheel->RzFactor(), 8.0f);
  Steering().SetValue(0.1f);
  Wheel->Simulate(RealStep(0.02f));
  EXPECT_FLOAT_EQ(Wheel->WheelValue(), 0.1f);
  Wheel->BuildVertices(200, 370);
  const TD2DVertex* v = Wheel->Vertices();
  // The centre lies at (W/2, W/2) of the control: (400, 570) on screen.
  // The wheel quad's top edge midpoint sits W/2 from it, turned by
  // -(0.1 × 8) rad.
  const double angle = -0.8;
  const double mx = (v[0].x + v[1].x) / 2, my = (v[0].y + v[1].y) / 2;
  EXPECT_NEAR(mx, 400 + 200 * std::sin(-angle) * -1, 1e-3);
  EXPECT_NEAR(my, 570 - 200 * std::cos(angle), 1e-3);
  // The mirrored half points the other way, the marker like the wheel.
  const double nx = (v[6].x + v[7].x) / 2, ny = (v[6].y + v[7].y) / 2;
  EXPECT_NEAR(nx, 800 - mx, 1e-3);
  EXPECT_NEAR(ny, 1140 - my, 1e-3);
  EXPECT_NEAR((v[12].x + v[13].x) / 2, mx, 1e-3);
  const double markerWidth = std::hypot(v[13].x - v[12].x, v[13].y - v[12].y);
  EXPECT_NEAR(markerWidth, 400.0 / 32, 1e-3);
  // The pictures' pixels: the wheel (0, 256)-(495, 511), mirrored, and the
  // marker strip (496, 256)-(511, 511); white throughout.
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[0].v, 256.0f / 512);
  EXPECT_FLOAT_EQ(v[1].u, 495.0f / 512);
  EXPECT_FLOAT_EQ(v[6].u, 495.0f / 512);
  EXPECT_FLOAT_EQ(v[12].u, 496.0f / 512);
  EXPECT_FLOAT_EQ(v[16].v, 511.0f / 512);
  for (int i = 0; i < TD2DSteeringWheel::kVertexCount; ++i) EXPECT_EQ(v[i].color, 0xFFFFFFFFu) << i;
  (void)kPi;
}

// The runs of cells that Paint draws of the half wheel: every texel that
// shows, and every texel the filter may blend into a shown one, lies in a
// run; no two runs overlap (a pixel blended twice would darken); cells
// without one are left out.
void ExpectRunsCoverTheVisibleTexels(const std::vector<D3DCOLOR>& Px,
                                     const std::vector<TD2DSteeringWheel::TRun>& Runs) {
  const auto inRun = [&](int X, int Y) {
    int n = 0;
    for (const auto& r : Runs) n += X + 0.5f > r.Left && X + 0.5f < r.Right && Y + 0.5f > r.Top && Y + 0.5f < r.Bottom;
    return n;
  };
  for (const auto& r : Runs) {
    EXPECT_GE(r.Left, 0.0f);
    EXPECT_LE(r.Right, 495.0f);
    EXPECT_GE(r.Top, 256.0f);
    EXPECT_LE(r.Bottom, 511.0f);
  }
  for (int y = 256; y < 511; ++y)
    for (int x = 0; x < 495; ++x) {
      const int n = inRun(x, y);
      ASSERT_LE(n, 1) << x << "," << y;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < 512 && yy < 512 && (Px[size_t(yy) * 512 + size_t(xx)] >> 24)) near = true;
        }
      if (near) {
        ASSERT_EQ(n, 1) << "texel " << x << "," << y << " may show but is left out";
      }
    }
}

TEST(SteeringWheelRuns, OnlyTheCellsThatMayShowAreDrawn) {
  struct Case {
    const char* Name;
    std::vector<std::pair<int, int>> Visible;
    size_t Runs;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"one texel inside a cell", {{100, 300}}, 1},
      // On a cell's edge the neighbouring cell takes it too; one run.
      {"on the edge of two cells", {{111, 300}}, 1},
      {"at the corner of four cells", {{111, 271}}, 2},
      // Above the picture, next to its first row: the filter reaches it.
      {"beside the picture", {{200, 255}}, 1},
      {"far above the picture", {{200, 100}}, 0},
      {"two apart on one row", {{20, 300}, {300, 300}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<D3DCOLOR> px(512 * 512, 0x00FFFFFFu);
    for (const auto& [x, y] : c.Visible) px[size_t(y) * 512 + size_t(x)] = 0x01000000u;
    const auto runs = TD2DSteeringWheel::VisibleRuns(px.data());
    EXPECT_EQ(runs.size(), c.Runs);
    ExpectRunsCoverTheVisibleTexels(px, runs);
  }
  // A picture that shows everywhere: one run across each row of cells.
  const std::vector<D3DCOLOR> full(512 * 512, 0xFF000000u);
  const auto runs = TD2DSteeringWheel::VisibleRuns(full.data());
  ASSERT_EQ(runs.size(), 16u);
  for (const auto& r : runs) {
    EXPECT_EQ(r.Left, 0.0f);
    EXPECT_EQ(r.Right, 495.0f);
  }
  EXPECT_EQ(runs.back().Bottom, 511.0f);
}

TEST(SteeringWheelRuns, TheDeliveredWheelIsDrawnOverLessThanHalfItsQuad) {
  TGfxImage img;
  ASSERT_EQ(LoadImageFile(std::string(KV_SOURCE_DIR) + "/content/resource/interface/wheel.tga", img), D3D_OK);
  ASSERT_EQ(img.Width, 512u);
  ASSERT_EQ(img.Height, 512u);
  const auto runs = TD2DSteeringWheel::VisibleRuns(img.Pixels.data());
  ExpectRunsCoverTheVisibleTexels(img.Pixels, runs);
  double area = 0;
  for (const auto& r : runs) area += double(r.Right - r.Left) * (r.Bottom - r.Top);
  EXPECT_LT(area, 0.5 * 495 * 255);
  EXPECT_GT(area, 0.0);
}

TEST_F(SteeringWheel, ThePaintedRunsTileTheTurnedQuads) {
  Wheel = MakeWheel();
  Wheel->SetBoat(Boat.get());
  Steering().SetValue(0.1f);
  Wheel->Simulate(RealStep(0.02f));
  Wheel->BuildVertices(200, 370);
  const TD2DVertex* whole = Wheel->Vertices();
  const std::vector<D3DCOLOR> full(512 * 512, 0xFF000000u);
  std::vector<TD2DVertex> painted;
  TD2DSteeringWheel::PaintedQuads(whole, TD2DSteeringWheel::VisibleRuns(full.data()), painted);
  // 16 runs for each half, then the marker as it was.
  ASSERT_EQ(painted.size(), 2 * 16 * 6 + 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(painted[2 * 16 * 6 + size_t(i)].x, whole[12 + i].x);
    EXPECT_EQ(painted[2 * 16 * 6 + size_t(i)].u, whole[12 + i].u);
  }
  const auto area = [](const TD2DVertex* v, size_t n) {
    double a = 0;
    for (size_t i = 0; i + 2 < n; i += 3)
      a += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) / 2;
    return a;
  };
  for (int q = 0; q < 2; ++q) {
    SCOPED_TRACE(q);
    const TD2DVertex* w = whole + 6 * q;
    const TD2DVertex* p = painted.data() + 16 * 6 * q;
    EXPECT_NEAR(area(p, 16 * 6), area(w, 6), 0.05);
    // The first run starts at the quad's top left corner, the last ends at
    // its bottom right, with the same picture pixels.
    EXPECT_NEAR(p[0].x, w[0].x, 1e-3);
    EXPECT_NEAR(p[0].y, w[0].y, 1e-3);
    EXPECT_FLOAT_EQ(p[0].u, w[0].u);
    EXPECT_FLOAT_EQ(p[0].v, w[0].v);
    const TD2DVertex& last = p[15 * 6 + 4];
    EXPECT_NEAR(last.x, w[4].x, 1e-3);
    EXPECT_NEAR(last.y, w[4].y, 1e-3);
    EXPECT_FLOAT_EQ(last.u, w[4].u);
    EXPECT_FLOAT_EQ(last.v, w[4].v);
    // The triangles wind as the whole quad's do (a culling device keeps
    // them alike).
    const auto winding = [](const TD2DVertex* t) {
      return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y) > 0;
    };
    for (int t = 0; t < 32; ++t) EXPECT_EQ(winding(p + 3 * t), winding(w)) << t;
    // Neighbouring runs share their edge exactly: no pixel between them is
    // left out or drawn twice.
    for (int r = 0; r + 1 < 16; ++r) {
      EXPECT_EQ(p[r * 6 + 2].x, p[(r + 1) * 6].x);
      EXPECT_EQ(p[r * 6 + 2].y, p[(r + 1) * 6].y);
    }
  }
}

TEST_F(SteeringWheel, DraggingSidewaysSteersSlowerNearTheRim) {
  Wheel = MakeWheel();
  EXPECT_FALSE(Wheel->HitTest(200, 100)) << "without a boat nothing hits";
  Wheel->SetBoat(Boat.get());
  EXPECT_TRUE(Wheel->HitTest(200, 100));
  EXPECT_FALSE(Wheel->HitTest(5, 5)) << "outside the wheel's circle";
  // W 400, H 200: a grip at the hub (200, 200) is limited to r = 0.1 H,
  // one on the rim (200, 0) has r = H.
  struct TCase {
    int32_t X, Y;
    double R;
  } const cases[] = {{200, 200, 20}, {200, 100, 100}, {200, 0, 200}};
  double last = 1e9;
  for (const TCase& c : cases) {
    Steering().SetValue(0);
    Wheel->MouseDown(mbLeft, ssLeft, c.X, c.Y);
    const double f = (1 - ((200 - c.R) * 0.5) / 200) * c.R / 200;
    const double factor = (kPi / 4) / (400.0 / 4) / f / 8.0;
    EXPECT_NEAR(Wheel->DragFactor(), factor, 1e-6) << c.Y;
    EXPECT_LT(factor, last);
    last = factor;
    Wheel->MouseMove(ssLeft, c.X + 10, c.Y);
    // The steering controller's own scale (0.7) applies to the input.
    EXPECT_NEAR(Steering().Value(), 0.7 * 10 * factor, 1e-6) << c.Y;
    Wheel->MouseUp(mbLeft, 0, c.X + 10, c.Y);
  }
  // Moving without the button steers nothing.
  const float kept = Steering().Value();
  Wheel->MouseMove(0, 300, 100);
  EXPECT_EQ(Steering().Value(), kept);
  // Hidden: height 0, nothing to grip.
  Wheel->SetWheelMode(TD2DSteeringWheel::wmHidden);
  for (int i = 0; i < 10; ++i) Wheel->Simulate(RealStep(0.2f));
  EXPECT_EQ(Wheel->Height(), 0);
  EXPECT_FALSE(Wheel->HitTest(200, 0));
}

TEST_F(SteeringWheel, NeitherADemonstrationNorASelectedJoystickLetsTheWheelSteer) {
  Wheel = MakeWheel(true);
  Wheel->SetBoat(Boat.get());
  Wheel->MouseDown(mbLeft, ssLeft, 200, 100);
  Wheel->MouseMove(ssLeft, 260, 100);
  EXPECT_EQ(Steering().Value(), 0.0f) << "demonstration";
  Wheel.reset();
  // A joystick steers the boat: the wheel only shows it.
  TComponent owner(nullptr);
  TDirectInput input(&owner);
  TFakeProvider sticks;
  sticks.AddStick("Stick", 1);
  input.SetJoystickProvider(&sticks);
  ASSERT_EQ(input.GetDeviceCount(), 1);
  ASSERT_NE(input.Joystick(), nullptr);
  Wheel = std::make_unique<TD2DSteeringWheel>(nullptr, &input, nullptr, false);
  Wheel->SetParent(Desk.get());
  Wheel->CreateDeviceObjects();
  Wheel->SetBoat(Boat.get());
  Wheel->MouseDown(mbLeft, ssLeft, 200, 100);
  Wheel->MouseMove(ssLeft, 260, 100);
  EXPECT_EQ(Steering().Value(), 0.0f) << "joystick";
  Wheel.reset();
}

}  // namespace
