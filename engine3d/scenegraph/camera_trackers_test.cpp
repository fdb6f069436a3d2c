/*
 * Runs the look-at, follow and free camera trackers in a small scene and compares the camera's
 * position, view direction and angles with hand-computed values. The fixture supplies a scene, its
 * default camera and two frames to look from and at. A test activates a tracker, configures it,
 * moves the frames, calls UpdateTracker with a fixed time step and reads the camera back.
 * Configuring comes before updating because it also places the camera, which gives smoothed tests
 * a known start. Two tests without the fixture check the angle and matrix helpers.
 */
#include "engine3d/scenegraph/camera_trackers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

struct V3 {
  double x, y, z;
};

// Divides by the length, so v must not be the zero vector.
V3 Unit(V3 v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// Seconds of real time per frame in these tests, and its inverse.
constexpr float kRealDT = 0.02f;

// Simulated and real time advance equally here. The rate is 1 / 0.02 = 50 frames per second, which
// is why a 1 m jump within one frame looks like 50 m/s to the smoothing.
TSimInfo Frame() {
  TSimInfo s;
  s.DT = kRealDT;
  s.RealDT = kRealDT;
  s.RealRate = 1 / kRealDT;
  return s;
}

class TrackerTest : public testing::Test {
 protected:
  TrackerTest() {
    Camera = Scene.DefaultCamera();
    Eye = NewFrame({10, 0, 5});
    Target = NewFrame({0, 0, 0});
  }

  // Puts the frame under the scene with a rotation about z defined, so that a test can turn it
  // later with SetRz alone.
  TD3DFrame* NewFrame(const TCoord3DDbl& At) {
    auto* f = new TD3DFrame(&Scene);
    f->SetParent(&Scene);
    f->DefineRotation(raZ, rlNone, 0, 0, 2);
    f->SetPosition(At);
    return f;
  }

  // Adding a tracker and making it active are separate steps; a tracker that is only added ignores
  // its controllers.
  template <class T>
  T* Activate() {
    T* t = Camera->AddTracker<T>();
    Camera->SetActiveTracker(t);
    return t;
  }

  TCoord3DDbl CameraPosition() { return Camera->Position(); }
  // The camera's view direction in the world: its z axis.
  V3 Forward() {
    TD3DMatrixDbl m;
    Camera->GetWorldMatrix(m);
    return {m._31, m._32, m._33};
  }
  // The rows of the world matrix are the camera's axes: the second row is up, the third is the
  // view direction.
  V3 Up() {
    TD3DMatrixDbl m;
    Camera->GetWorldMatrix(m);
    return {m._21, m._22, m._23};
  }
  // Scales the expected vector to unit length first, so callers can pass the plain difference
  // between target and eye.
  void ExpectForward(V3 expected, double tol = 1e-6) {
    const V3 f = Forward();
    expected = Unit(expected);
    EXPECT_NEAR(f.x, expected.x, tol);
    EXPECT_NEAR(f.y, expected.y, tol);
    EXPECT_NEAR(f.z, expected.z, tol);
  }

  TScene Scene{nullptr};
  TCamera* Camera = nullptr;
  TD3DFrame* Eye = nullptr;
  TD3DFrame* Target = nullptr;
};

}  // namespace

TEST(TrackerAngleTest, DifferenceAndBlend) {
  struct Diff {
    double A, B, Expected;
  };
  // From 3 to −3 the plain difference is −6; going across π instead gives 2π − 6, about 0.283,
  // which is the shorter way.
  const Diff diffs[] = {{0, 1, 1}, {3, -3, 2 * kPi - 6}, {-3, 3, 6 - 2 * kPi}, {0.5, 0.25, -0.25}};
  for (const Diff& d : diffs) EXPECT_NEAR(AngleDifference(d.A, d.B), d.Expected, 1e-12) << d.A << " " << d.B;
  struct Blend {
    double F, A, B, Expected;
  };
  // Blends run the short way round, across ±π where that is shorter.
  const Blend blends[] = {
      {0.5, 0.2, 0.6, 0.4}, {0.25, 3.0, -3.0, 3.0 + 0.25 * (2 * kPi - 6)}, {0.5, -3.0, 3.0, -kPi}, {0, 1, 2, 1},
      {1, 1, 2, 2},
  };
  for (const Blend& b : blends) {
    double r = AngleBlend(b.F, b.A, b.B);
    double e = b.Expected;
    // Blend results lie in [−π, π), so an expected value of π or more is moved down one turn
    // before comparing. Halfway from −3 to 3 is −3 − 0.1416, which is −π and still in range.
    if (e >= kPi) e -= 2 * kPi;
    EXPECT_NEAR(r, e, 1e-12) << b.F << " " << b.A << " " << b.B;
    EXPECT_GE(r, -kPi);
    EXPECT_LT(r, kPi);
  }
}

TEST(TrackerAngleTest, LookAnglesAndCameraMatrix) {
  TScene scene(nullptr);
  const TD3DMatrixDbl& view = scene.DefaultCamera()->ViewRotation();
  struct Case {
    V3 Dir;
  };
  const Case cases[] = {{{1, 0, 0}}, {{0, 1, -1}}, {{-3, -4, 2}}, {{1, -1, -5}}};
  for (const Case& c : cases) {
    const TCoord3DDbl d{c.Dir.x, c.Dir.y, c.Dir.z};
    TD3DMatrixDbl m;
    // Sends a direction through pitch and heading and back into a matrix. The third row must be
    // the unit direction whatever the length of the input, and the fourth row must hold the
    // position {1, 2, 3} exactly.
    CameraMatrixFromAngles(m, LookPitch(d), LookHeading(d), view, {1, 2, 3});
    const V3 u = Unit(c.Dir);
    EXPECT_NEAR(m._31, u.x, 1e-12);
    EXPECT_NEAR(m._32, u.y, 1e-12);
    EXPECT_NEAR(m._33, u.z, 1e-12);
    // The camera never rolls: its right axis stays horizontal and its up
    // axis points upwards.
    EXPECT_NEAR(m._13, 0, 1e-12);
    EXPECT_GT(m._23, 0);
    EXPECT_EQ(m._41, 1);
    EXPECT_EQ(m._43, 3);
  }
}

// ---------------------------------------------------------------- look-at

TEST_F(TrackerTest, LookAtWithoutSmoothingSitsOnTheEyePointExactly) {
  auto* t = Activate<TLookAtTracker>();
  // The flags switch smoothing of position and of rotation; the two vectors are the target offset
  // and then the eye offset. At i = 2 the eye frame is at (12, 6, 5), so the camera sits at (13,
  // 6, 5) and looks along (−13, −6, −4) to the point (0, 0, 1).
  t->SetFrames(Eye, Target, false, false, {0, 0, 1}, {1, 0, 0});
  for (int i = 0; i < 4; ++i) {
    Eye->SetPosition({10.0 + i, 3.0 * i, 5});
    Camera->UpdateTracker(Frame());
    const TCoord3DDbl p = CameraPosition();
    EXPECT_EQ(p.x, 11.0 + i);
    EXPECT_EQ(p.y, 3.0 * i);
    EXPECT_EQ(p.z, 5.0);
    ExpectForward({-(11.0 + i), -3.0 * i, 1 - 5.0});
  }
}

TEST_F(TrackerTest, LookAtResetPlacesTheCameraAtOnce) {
  auto* t = Activate<TLookAtTracker>();
  // Both kinds of smoothing are on and no update follows: SetFrames itself must put the camera on
  // the eye point, or it would glide in from its old place.
  t->SetFrames(Eye, Target, true, true, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(CameraPosition().x, 10.0);
  EXPECT_EQ(CameraPosition().z, 5.0);
  ExpectForward({-10, 0, -5});
  // Pitch counts positive when looking down in this tracker: 5 m down over 10 m gives about 0.464.
  EXPECT_NEAR(t->Motion().Pitch, std::atan2(5.0, 10.0), 1e-6);
  // Looking along −x is a heading of π or −π, so the wrapped difference is compared instead of the
  // value.
  EXPECT_NEAR(std::fabs(AngleDifference(t->Motion().Heading, -kPi)), 0, 1e-6);
}

TEST_F(TrackerTest, LookAtSmoothedPositionLagsThenConverges) {
  auto* t = Activate<TLookAtTracker>();
  t->SetFrames(Eye, Target, true, false, {0, 0, 0}, {0, 0, 0});
  Eye->SetPosition({11, 0, 5});
  Camera->UpdateTracker(Frame());
  // One frame after a 1 m jump: the velocity takes 0.02/0.5 of the eye's
  // apparent 50 m/s plus 1/30 of the 1 m error, for 0.02 s.
  const double v = 0.04 * 50 + 1.0 / 30;
  // v is 2 + 0.033 m/s, so the first step covers only about 0.041 m of the 1 m jump.
  EXPECT_NEAR(CameraPosition().x, 10 + v * 0.02, 1e-5);
  for (int i = 0; i < 1500; ++i) Camera->UpdateTracker(Frame());
  EXPECT_NEAR(CameraPosition().x, 11, 1e-3);
  EXPECT_NEAR(CameraPosition().z, 5, 1e-6);
}

TEST_F(TrackerTest, LookAtSmoothedRotationTurnsGradually) {
  auto* t = Activate<TLookAtTracker>();
  t->SetFrames(Eye, Target, false, true, {0, 0, 0}, {0, 0, 0});
  const double start = t->Motion().Heading;
  // The target jumps sideways: the heading needed changes at once, the
  // camera's heading follows over several frames.
  Target->SetPosition({0, 10, 0});
  // The direction needed is (−10, 10), a heading of 3π/4. After one frame the remaining angle must
  // have shrunk but not vanished.
  const double wanted = std::atan2(10.0, -10.0);
  Camera->UpdateTracker(Frame());
  const double first = t->Motion().Heading;
  EXPECT_NE(first, wanted);
  EXPECT_LT(std::fabs(AngleDifference(first, wanted)), std::fabs(AngleDifference(start, wanted)));
  for (int i = 0; i < 2000; ++i) Camera->UpdateTracker(Frame());
  EXPECT_NEAR(t->Motion().Heading, wanted, 1e-3);
  // The tolerance is wider than usual because the heading may still be 1e-3 off after the 2000
  // frames.
  ExpectForward({-10, 10, -5}, 2e-3);
}

TEST_F(TrackerTest, LookAtControllersMoveTheEyeOffset) {
  auto* t = Activate<TLookAtTracker>();
  t->SetFrames(Eye, Target, false, false, {0, 0, 0}, {0, 0, 0});
  // The camera looks along −x (towards the target), so forward is −x and
  // across (turned left by 90°) is −y.
  t->ForwardController()->Input(0.01f);
  EXPECT_NEAR(t->EyeOffset().x, -1, 1e-6);
  EXPECT_NEAR(t->EyeOffset().y, 0, 1e-6);
  t->SidewaysController()->Input(0.05f);
  EXPECT_NEAR(t->EyeOffset().y, 2, 1e-6);
  t->VerticalController()->Input(0.1f);
  EXPECT_NEAR(t->EyeOffset().z, 2, 1e-6);
}

TEST_F(TrackerTest, ControllersWorkOnlyWhileTheTrackerIsActive) {
  auto* a = Camera->AddTracker<TLookAtTracker>();
  auto* b = Activate<TFreeTracker>();
  a->SetFrames(Eye, Target, false, false, {0, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(a->VerticalController()->Active());
  // Input to a tracker that is not active must be dropped, not stored: the eye offset stays 0.
  // Activating one tracker also switches off the controllers of the other.
  a->VerticalController()->Input(1);
  EXPECT_EQ(a->EyeOffset().z, 0.0);
  Camera->SetActiveTracker(a);
  EXPECT_TRUE(a->VerticalController()->Active());
  EXPECT_FALSE(b->GetController(0)->Active());
}

TEST_F(TrackerTest, FreedFramesAreForgotten) {
  auto* t = Activate<TLookAtTracker>();
  t->SetFrames(Eye, Target, false, false, {0, 0, 0}, {0, 0, 0});
  Camera->UpdateTracker(Frame());
  const TCoord3DDbl before = CameraPosition();
  delete Target;
  // The fixture's pointer would dangle after the delete; the tracker must clear its own, and the
  // next update must leave the camera's x where it was.
  Target = nullptr;
  EXPECT_EQ(t->TargetFrame(), nullptr);
  Camera->UpdateTracker(Frame());
  EXPECT_EQ(CameraPosition().x, before.x);
}

TEST_F(TrackerTest, CameraUpdateEventAdjustsThePosition) {
  struct Floor {
    void Keep(TCamera*, TCoord3DDbl& p) {
      if (p.z < 2) p.z = 2;
    }
  } floor;
  Scene.OnUpdateCamera = MakeDelegate<&Floor::Keep>(&floor);
  auto* t = Activate<TLookAtTracker>();
  // The eye offset puts the camera at z = 5 − 10 = −5 and the handler lifts it to 2. The view
  // direction must be worked out after that, from (10, 0, 2) to the origin.
  t->SetFrames(Eye, Target, false, false, {0, 0, 0}, {0, 0, -10});
  Camera->UpdateTracker(Frame());
  EXPECT_EQ(CameraPosition().z, 2.0);
  ExpectForward({-10, 0, -2});
}

// ---------------------------------------------------------------- follow

TEST_F(TrackerTest, FollowLimits) {
  auto* t = Activate<TFollowLookAtTracker>();
  struct Case {
    double Distance, Pitch, Yaw;
    double ExpDistance, ExpPitch, ExpYaw;
  };
  // Distance is held within 0.1 to 250 and pitch within ±π/2, while yaw wraps into [−π, π): 4
  // becomes about −2.283 and π becomes −π.
  const Case cases[] = {
      {500, 0.2, 0.5, 250, 0.2, 0.5},
      {0, 3, 4, 0.1, kPi / 2, 4 - 2 * kPi},
      {60, -2, -7, 60, -kPi / 2, -7 + 2 * kPi},
      {0.1, 0, kPi, 0.1, 0, -kPi},
  };
  for (const Case& c : cases) {
    // Setup takes yaw, pitch and distance in the reverse order of the table's columns.
    t->Setup(Target, nullptr, false, c.Yaw, c.Pitch, c.Distance, {0, 0, 0});
    EXPECT_NEAR(t->Distance(), c.ExpDistance, 1e-12);
    EXPECT_NEAR(t->Pitch(), c.ExpPitch, 1e-12);
    EXPECT_NEAR(t->Yaw(), c.ExpYaw, 1e-12);
  }
  t->SetPitch(0.5);
  t->SetPitchMax(0.5);
  EXPECT_EQ(t->PitchMin(), -kPi / 2);
  // A limit set past the opposite one drags it along, and the pitch follows: a minimum of 1.0
  // lifts the maximum from 0.5 to 1.0. Lowering the maximum to 0.2 then pulls minimum and pitch
  // down.
  t->SetPitchMin(1.0);
  EXPECT_EQ(t->PitchMin(), 1.0);
  EXPECT_EQ(t->PitchMax(), 1.0);
  EXPECT_EQ(t->Pitch(), 1.0);
  t->SetPitchMax(0.2);
  EXPECT_EQ(t->PitchMin(), 0.2);
  EXPECT_EQ(t->Pitch(), 0.2);
  // The distance controller scales: +10 % per unit of input.
  t->SetPitchMin(-1);
  t->SetPitchMax(1);
  t->Setup(Target, nullptr, false, 0, 0, 100, {0, 0, 0});
  // An input of 0.1 takes the distance from 100 to 110, a tenth of what it was.
  t->DistanceController()->Input(0.1f);
  EXPECT_NEAR(t->Distance(), 110, 1e-4);
}

TEST_F(TrackerTest, FollowOrbitsExactlyWithoutSmoothing) {
  auto* t = Activate<TFollowLookAtTracker>();
  Target->SetPosition({100, 50, 0});
  t->Setup(Target, nullptr, false, 0.5, 0.3, 20, {0, 0, 2});
  for (int i = 0; i < 3; ++i) {
    Target->SetPosition({100.0 + 7 * i, 50, 0});
    Camera->UpdateTracker(Frame());
    // The eye is the target point plus 20 m along the yaw and pitch direction. At i = 0 this is
    // about (116.77, 59.16, 7.91), and the camera looks back at (100, 50, 2).
    const V3 e{100.0 + 7 * i + 20 * std::cos(0.3) * std::cos(0.5), 50 + 20 * std::cos(0.3) * std::sin(0.5),
               2 + 20 * std::sin(0.3)};
    const TCoord3DDbl p = CameraPosition();
    EXPECT_NEAR(p.x, e.x, 1e-9);
    EXPECT_NEAR(p.y, e.y, 1e-9);
    EXPECT_NEAR(p.z, e.z, 1e-9);
    ExpectForward({100.0 + 7 * i - e.x, 50 - e.y, 2 - e.z}, 1e-6);
  }
}

TEST_F(TrackerTest, FollowHeadingFromAboveFollowsTheFrame) {
  auto* t = Activate<TFollowLookAtTracker>();
  Target->SetRz(0.7);
  struct Case {
    double Pitch, Heading;
  };
  // Straight down the direction to the boat says nothing: the heading is
  // the boat's Rz + Yaw − π. Between 45° and 80° the two are blended.
  const double yaw = 0.25, f = (1.0 - kPi / 4) / 0.6109;
  const Case cases[] = {
      {1.5, 0.7 + yaw - kPi},
      {1.0, yaw + kPi + f * 0.7 - 2 * kPi},
      {0.5, yaw + kPi - 2 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pitch);
    t->Setup(Target, nullptr, false, yaw, c.Pitch, 30, {0, 0, 0});
    Camera->UpdateTracker(Frame());
    EXPECT_NEAR(t->Motion().Heading, c.Heading, 1e-5);
    EXPECT_NEAR(t->Motion().Pitch, c.Pitch, 1e-5);
  }
}

TEST_F(TrackerTest, FollowYawIsRelativeToTheHeadingFrame) {
  auto* t = Activate<TFollowLookAtTracker>();
  Eye->SetRz(1.0);
  // The frame's turn of 1.0 adds to the yaw of 0.5. With zero pitch the camera lies on a level
  // circle of radius 10 at angle 1.5.
  t->Setup(Target, Eye, false, 0.5, 0, 10, {0, 0, 0});
  Camera->UpdateTracker(Frame());
  EXPECT_NEAR(CameraPosition().x, 10 * std::cos(1.5), 1e-9);
  EXPECT_NEAR(CameraPosition().y, 10 * std::sin(1.5), 1e-9);
}

TEST_F(TrackerTest, FollowSmoothedConvergesToTheOrbit) {
  auto* t = Activate<TFollowLookAtTracker>();
  t->Setup(Target, nullptr, true, 0, 0.2, 20, {0, 0, 0});
  const TCoord3DDbl start = CameraPosition();
  Target->SetPosition({5, 0, 0});
  Camera->UpdateTracker(Frame());
  EXPECT_GT(CameraPosition().x, start.x);
  // The orbit point moves 5 m at once; a smoothed camera must start towards it without reaching it
  // in one frame.
  EXPECT_LT(CameraPosition().x, start.x + 5);
  for (int i = 0; i < 1500; ++i) Camera->UpdateTracker(Frame());
  EXPECT_NEAR(CameraPosition().x, 5 + 20 * std::cos(0.2), 1e-3);
  EXPECT_NEAR(std::fabs(AngleDifference(t->Motion().Heading, -kPi)), 0, 1e-3);
}

// ---------------------------------------------------------------- free

TEST_F(TrackerTest, FreeTrackerSetupAndPlacement) {
  auto* t = Activate<TFreeTracker>();
  t->Setup(Eye, {1, 2, 3}, 0, 0.4);
  // A yaw of exactly 0 is replaced by 0.0001, and a pitch of 3 is cut to π/2.
  EXPECT_EQ(t->Yaw(), 0.0001);
  t->Setup(Eye, {1, 2, 3}, 0.6, 3);
  EXPECT_EQ(t->Pitch(), kPi / 2);
  t->Setup(Eye, {1, 2, 3}, 0.6, 0.4);
  Camera->UpdateTracker(Frame());
  const TCoord3DDbl p = CameraPosition();
  EXPECT_EQ(p.x, 11.0);
  EXPECT_EQ(p.y, 2.0);
  EXPECT_EQ(p.z, 8.0);
  // Positive pitch looks up.
  ExpectForward({std::cos(0.4) * std::cos(0.6), std::cos(0.4) * std::sin(0.6), std::sin(0.4)}, 1e-12);
  EXPECT_GT(Up().z, 0);
}

TEST_F(TrackerTest, FreeTrackerControllers) {
  auto* t = Activate<TFreeTracker>();
  // Without a frame the position is in world coordinates. The pitch of −0.2 must not tilt the
  // forward movement, so an input of 0.05 gives the full 5 m along y.
  t->Setup(nullptr, {0, 0, 0}, kPi / 2, -0.2);
  Camera->UpdateTracker(Frame());
  // Yaw π/2: the horizontal view is +y and across it is −x.
  t->GetController(0)->Input(0.05f);
  EXPECT_NEAR(t->Position().y, 5, 1e-5);
  t->GetController(1)->Input(0.02f);
  EXPECT_NEAR(t->Position().x, -2, 1e-5);
  t->GetController(2)->Input(0.3f);
  EXPECT_NEAR(t->Position().z, 3, 1e-5);
  // An input of 0.1 raises the pitch by 0.2, from −0.2 to level. The yaw input of 1 adds 4
  // radians, and π/2 + 4 wraps to about −0.712.
  t->GetController(3)->Input(0.1f);
  EXPECT_NEAR(t->Pitch(), 0.0, 1e-6);
  t->GetController(4)->Input(1);
  EXPECT_NEAR(t->Yaw(), kPi / 2 + 4 - 2 * kPi, 1e-6);
}

// A camera on a boat that moves and turns is placed by its tracker in world
// coordinates: the boat's motion does not carry it off the eye point.
TEST_F(TrackerTest, LookAtPlacesACameraOnAMovingBoatInTheWorld) {
  TD3DFrame* boat = NewFrame({100, 50, 0});
  auto* onboard = new TCamera(&Scene);
  onboard->SetParent(boat);
  auto* t = onboard->AddTracker<TLookAtTracker>();
  onboard->SetActiveTracker(t);
  t->SetFrames(Eye, Target, false, false, {0, 0, 1}, {1, 0, 0});
  for (int i = 0; i < 3; ++i) {
    // The boat moves and turns between updates while the eye point follows its own path, so a
    // world position written unchanged as the camera's local one would fail here.
    boat->SetPosition({100.0 + 10 * i, 50, 2});
    boat->SetRz(kPi / 2 + 0.3 * i);
    Eye->SetPosition({10.0 + i, 3.0 * i, 5});
    onboard->UpdateTracker(Frame());
    const TCoord3DDbl p = onboard->WorldPosition();
    EXPECT_NEAR(p.x, 11.0 + i, 1e-9) << i;
    EXPECT_NEAR(p.y, 3.0 * i, 1e-9) << i;
    EXPECT_NEAR(p.z, 5.0, 1e-9) << i;
    // The angles are Singles: the direction holds to about 1e-7.
    TD3DMatrixDbl m;
    onboard->GetWorldMatrix(m);
    const V3 expected = Unit({-(11.0 + i), -3.0 * i, 1 - 5.0});
    EXPECT_NEAR(m._31, expected.x, 1e-6) << i;
    EXPECT_NEAR(m._32, expected.y, 1e-6) << i;
    EXPECT_NEAR(m._33, expected.z, 1e-6) << i;
    // Front is the same world direction.
    EXPECT_NEAR(onboard->Front().x, expected.x, 1e-6) << i;
  }
}
