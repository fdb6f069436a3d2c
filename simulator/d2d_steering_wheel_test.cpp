// The on-screen steering wheel without a device: its sizes and slide over
// an 800 × 600 desktop stand-in, the drawing of the turned wheel, the drag
// that steers a bare boat's part container, and the runs in which it must
// not steer.
#include "simulator/d2d_steering_wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/input/input_testing.h"
#include "engine3d/scenegraph/siminfo.h"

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

TEST_F(SteeringWheel, TheWheelIsDrawnTurnedByTheSteeringInput) {
  Wheel = MakeWheel();
  Wheel->SetBoat(Boat.get());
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
