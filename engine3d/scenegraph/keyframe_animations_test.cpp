/*
 * Tests the key tracks of TD3DAnimation and their playback by TD3DAnimationFrame. The first group
 * fills an animation from interpolator nodes or by hand and reads the linked keys back through
 * Next. The second plays a shared two-second looping animation: a test sets a time or steps the
 * frame, then checks position and heading. The last tests build their own frame for coinciding key
 * times and for a frame with no animation.
 */
#include "engine3d/scenegraph/keyframe_animations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/scenegraph/animation_frames.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The new object starts with a count of 0 and the returned pointer takes the first reference, so a
// test sees RefCount 1 and need not free anything.
TInterfacePtr<TD3DAnimation> NewAnimation() { return TInterfacePtr<TD3DAnimation>(new TD3DAnimation); }

// The frame's heading: the direction of its local +x axis in the x-y
// plane, degrees.
double HeadingDeg(TD3DFrame& f) {
  TD3DMatrixDbl m;
  f.GetLocalMatrix(m);
  // The first matrix row is where local +x ends up, so its x and y parts give the heading. atan2
  // keeps the result within −180..180, which is why a turn to 270° is expected as −90.
  return std::atan2(m._12, m._11) / kDeg;
}

// Only the time step is set here; the other members keep whatever TSimInfo gives them by default.
TSimInfo Step(float dt) {
  TSimInfo s;
  s.DT = dt;
  return s;
}

}  // namespace

TEST(KeyframeAnimationTest, PositionInterpolatorSwapsYAndZ) {
  TVRMLPositionInterpolator node("k");
  node.key = {0, 1};
  // Three different components make a missing exchange visible: (1, 2, 3) must arrive as (1, 3,
  // 2). With the first value at the origin, Delta of the second key equals its Value.
  node.keyValue = {{0, 0, 0}, {1, 2, 3}};
  auto a = NewAnimation();
  a->AddPositionInterpolator(node);
  TAnimationPositionKey* k0 = a->GetPositionKeys();
  ASSERT_NE(k0, nullptr);
  TAnimationPositionKey* k1 = k0->Next;
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(k1->Next, nullptr);
  EXPECT_EQ(k0->Time, 0.0f);
  EXPECT_EQ(k0->InvDT, 0.0f);
  EXPECT_EQ(k1->Time, 1.0f);
  EXPECT_EQ(k1->InvDT, 1.0f);
  EXPECT_EQ(k1->Value.x, 1.0f);
  EXPECT_EQ(k1->Value.y, 3.0f);
  EXPECT_EQ(k1->Value.z, 2.0f);
  EXPECT_EQ(k1->Delta.x, 1.0f);
  EXPECT_EQ(k1->Delta.y, 3.0f);
  EXPECT_EQ(k1->Delta.z, 2.0f);
  EXPECT_EQ(k0->Delta.x, 0.0f);
}

TEST(KeyframeAnimationTest, OrientationInterpolatorNegatesTheAngle) {
  // 90° about VRML y is −90° about the frame's z.
  TVRMLOrientationInterpolator node("k");
  node.key = {0};
  node.keyValue = {{0, 1, 0, 1.5708f}};
  auto a = NewAnimation();
  a->AddOrientationInterpolator(node);
  const TAnimationRotationKey* k = a->GetRotationKeys();
  ASSERT_NE(k, nullptr);
  EXPECT_NEAR(k->Rotation.x, 0, 1e-7);
  EXPECT_NEAR(k->Rotation.y, 0, 1e-7);
  // A quaternion holds the half angle: −1.5708 / 2 gives z ≈ −0.7071 and w ≈ 0.7071. A positive z
  // would mean the angle had not been negated.
  EXPECT_NEAR(k->Rotation.z, std::sin(-1.5708 / 2), 1e-6);
  EXPECT_NEAR(k->Rotation.w, std::cos(-1.5708 / 2), 1e-6);
  EXPECT_EQ(k->InvDT, 0.0f);
}

TEST(KeyframeAnimationTest, IntervalFactors) {
  struct Case {
    float Prev, Time, Factor;
  };
  // The last three rows must give 0: an empty interval, a backward one, and 1e-45, which is
  // positive but so small that its inverse overflows a float.
  const Case cases[] = {
      {0, 1, 1}, {0, 0.25f, 4}, {0.5f, 0.75f, 4}, {0.3f, 0.3f, 0}, {0.6f, 0.2f, 0}, {0, 1e-45f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyIntervalFactor(c.Prev, c.Time), c.Factor) << c.Prev << " " << c.Time;
}

TEST(KeyframeAnimationTest, UnevenListsAndSingleKeys) {
  TVRMLPositionInterpolator node("k");
  node.key = {0, 0.5f, 1};
  // Three key times but one value: only the pair that is complete becomes a key, so the track has
  // one key without a successor.
  node.keyValue = {{1, 1, 1}};
  auto a = NewAnimation();
  a->AddPositionInterpolator(node);
  EXPECT_EQ(a->PositionKeyCount(), 1);
  EXPECT_EQ(a->GetPositionKeys()->InvDT, 0.0f);
  EXPECT_EQ(a->GetPositionKeys()->Next, nullptr);
  EXPECT_EQ(a->GetRotationKeys(), nullptr);
}

TEST(KeyframeAnimationTest, InterfaceAndReferenceCount) {
  auto a = NewAnimation();
  a->SetDuration(4);
  a->SetLoop(true);
  a->SetName("Spin");
  EXPECT_EQ(a->RefCount(), 1);
  // The queried interface holds a reference of its own, which raises the count from 1 to 2 while
  // intf lives.
  auto intf = QueryAs<ID3DAnimation>(a.Get(), IID_ID3DAnimation);
  ASSERT_TRUE(intf);
  EXPECT_EQ(a->RefCount(), 2);
  intf->SetFrameName("Rotor");
  std::string name;
  intf->GetFrameName(name);
  EXPECT_EQ(name, "Rotor");
  intf->GetName(name);
  EXPECT_EQ(name, "Spin");
  EXPECT_EQ(intf->GetDuration(), 4.0f);
  EXPECT_TRUE(intf->GetLoop());
  const TGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // A failed query must not leave a reference behind, so the count checked next is still 2.
  EXPECT_FALSE(QueryAs<IInterface>(a.Get(), other));
  EXPECT_EQ(a->RefCount(), 2);
}

// ---------------------------------------------------------------- the player

class AnimationFrameTest : public testing::Test {
 protected:
  // A position track (0,0,0) → (10,0,0) → (10,20,0) at 0, 0.5, 1 and a
  // rotation track about z of 0° → 270° at 0 and 1, in frame axes.
  void SetUp() override {
    Anim = NewAnimation();
    Anim->AddPositionKey({0, 0, 0}, 0);
    Anim->AddPositionKey({10, 0, 0}, 0.5f);
    Anim->AddPositionKey({10, 20, 0}, 1);
    Anim->AddRotationKey({0, 0, 1}, 0, 0);
    Anim->AddRotationKey({0, 0, 1}, static_cast<float>(270 * kDeg), 1);
    // A cycle of 2 s gives a speed of 1 / 2 = 0.5 cycles per second, the value the reset test
    // expects.
    Anim->SetDuration(2);
    Anim->SetLoop(true);
    Frame.SetAnimation(Anim.Get());
  }

  // Declared before Frame and so destroyed after it; the tracks outlive the frame that plays them.
  TInterfacePtr<TD3DAnimation> Anim;
  TD3DAnimationFrame Frame{nullptr};
};

TEST_F(AnimationFrameTest, ResetTakesSpeedAndLoopFromTheAnimation) {
  EXPECT_EQ(Frame.Speed(), 0.5f);
  EXPECT_TRUE(Frame.Loop());
  EXPECT_TRUE(Frame.Playing());
  EXPECT_EQ(Frame.Time(), 0.0f);
  EXPECT_TRUE(Frame.Options() & foFixedMatrix);
  // An animation whose duration was never set has length 0. Its speed must come out as 0, not as
  // an infinite inverse, and its loop flag replaces the one taken before.
  auto still = NewAnimation();
  still->AddPositionKey({1, 1, 1}, 0);
  Frame.SetAnimation(still.Get());
  EXPECT_EQ(Frame.Speed(), 0.0f);
  EXPECT_FALSE(Frame.Loop());
}

TEST_F(AnimationFrameTest, PlacementAlongTheTracks) {
  struct Case {
    float T;
    double X, Y, Heading;
  };
  // The rotation keys are 270° apart: the player turns the short way,
  // through −90° (−45° at the middle).
  const Case cases[] = {
      {0.25f, 5, 0, -22.5}, {0.5f, 10, 0, -45}, {0.75f, 10, 10, -67.5}, {1.0f, 10, 20, -90}, {0.1f, 2, 0, -9},
  };
  // Without looping, 1.0 is a time of its own at the last key. At 0.75 the frame is halfway
  // through the second position interval, y = 20 × 0.5 = 10, and three quarters through the turn,
  // −90 × 0.75 = −67.5.
  Frame.SetLoop(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.T);
    Frame.SetTime(c.T);
    EXPECT_NEAR(Frame.Position().x, c.X, 1e-5);
    EXPECT_NEAR(Frame.Position().y, c.Y, 1e-5);
    EXPECT_NEAR(HeadingDeg(Frame), c.Heading, 1e-4);
  }
}

TEST_F(AnimationFrameTest, LoopWrapsAndClampHolds) {
  struct Case {
    bool Loop;
    float Start, Speed, Step, Expected;
  };
  // The expected time is Start + Speed × Step, wrapped or clamped: 0.9 + 0.25 = 1.15 wraps to
  // 0.15, 0.2 + 2.5 = 2.7 to 0.7, and 0.5 − 0.75 = −0.25 to 0.75. A float as large as 1e30 has no
  // fraction, so it wraps to 0.
  const Case cases[] = {
      {true, 0.9f, 0.5f, 0.5f, 0.15f}, {true, 0.2f, 0.5f, 5.0f, 0.7f}, {true, 0.5f, -1, 0.75f, 0.75f},
      {false, 0.9f, 0.5f, 0.5f, 1.0f}, {false, 0.1f, -1, 1, 0.0f},     {true, 0.0f, 1e30f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Loop << " " << c.Start << " " << c.Speed << " " << c.Step);
    Frame.SetLoop(c.Loop);
    Frame.SetTime(c.Start);
    Frame.SetSpeed(c.Speed);
    Frame.Simulate(Step(c.Step));
    EXPECT_NEAR(Frame.Time(), c.Expected, 1e-6);
    EXPECT_GE(Frame.Time(), 0.0f);
    EXPECT_LE(Frame.Time(), 1.0f);
  }
}

TEST_F(AnimationFrameTest, ClampedPlayerKeepsTheLastKey) {
  Frame.SetLoop(false);
  // Each step adds 0.9 × 0.5 = 0.45, so the third one passes the end and the remaining two must
  // leave the time at exactly 1.
  for (int i = 0; i < 5; ++i) Frame.Simulate(Step(0.9f));
  EXPECT_EQ(Frame.Time(), 1.0f);
  EXPECT_NEAR(Frame.Position().x, 10, 1e-6);
  EXPECT_NEAR(Frame.Position().y, 20, 1e-6);
  EXPECT_NEAR(HeadingDeg(Frame), -90, 1e-4);
}

TEST_F(AnimationFrameTest, PausedPlayerDoesNotMove) {
  Frame.SetTime(0.25f);
  const TCoord3DDbl before = Frame.Position();
  Frame.SetPlaying(false);
  Frame.Simulate(Step(0.5f));
  EXPECT_EQ(Frame.Time(), 0.25f);
  EXPECT_EQ(Frame.Position().x, before.x);
}

TEST_F(AnimationFrameTest, CursorRestartsWhenTimeGoesBack) {
  Frame.SetLoop(false);
  Frame.SetTime(0.9f);
  Frame.SetTime(0.2f);
  // Time 0.2 lies before the interval last used, so the search has to begin again at the first
  // key: 10 × 0.2 × 2 = 4.
  EXPECT_NEAR(Frame.Position().x, 4, 1e-5);
  EXPECT_NEAR(Frame.Position().y, 0, 1e-5);
}

TEST_F(AnimationFrameTest, NonFiniteTimeIsIgnored) {
  Frame.SetTime(0.5f);
  // Neither NaN nor infinity may replace the time set before, since it would spread into the
  // placement.
  Frame.SetTime(std::nanf(""));
  Frame.SetTime(INFINITY);
  EXPECT_EQ(Frame.Time(), 0.5f);
}

TEST(AnimationFrameKeysTest, EqualKeyTimesStepWithoutInvalidValues) {
  auto a = NewAnimation();
  a->AddPositionKey({0, 0, 0}, 0);
  a->AddPositionKey({0, 0, 0}, 0.5f);
  a->AddPositionKey({4, 0, 0}, 0.5f);
  a->AddPositionKey({8, 0, 0}, 1);
  a->AddRotationKey({0, 0, 1}, 0, 0.5f);
  a->AddRotationKey({0, 0, 1}, 1, 0.5f);
  a->SetDuration(1);
  TD3DAnimationFrame f(nullptr);
  f.SetAnimation(a.Get());
  f.SetLoop(false);
  struct Case {
    float T;
    double X;
  };
  // Before the first rotation key (at 0.5) the rotation holds its first
  // value; at 0.5 both tracks jump to the later key of the pair.
  const Case cases[] = {{0.25f, 0}, {0.5f, 4}, {0.75f, 6}, {0.49f, 0}};
  for (const Case& c : cases) {
    f.SetTime(c.T);
    TD3DMatrixDbl m;
    f.GetLocalMatrix(m);
    for (double v : {m._11, m._12, m._21, m._22, m._41}) EXPECT_TRUE(std::isfinite(v)) << c.T;
    EXPECT_NEAR(f.Position().x, c.X, 1e-5) << c.T;
  }
  // Going to 0.5 and back to 0.25 shows that the rotation track too returns to its first key. At
  // 0.6 the time is past the last rotation key, whose 1 radian, about 57.3°, is held.
  f.SetTime(0.5f);
  f.SetTime(0.25f);
  EXPECT_NEAR(HeadingDeg(f), 0, 1e-5);
  f.SetTime(0.6f);
  EXPECT_NEAR(HeadingDeg(f), 1 / kDeg, 1e-4);
}

TEST(AnimationFrameKeysTest, WithoutAnimationNothingMoves) {
  TD3DAnimationFrame f(nullptr);
  // With no tracks a step has to leave the time at 0 and must not reach for keys.
  f.Simulate(Step(1));
  EXPECT_EQ(f.Time(), 0.0f);
  EXPECT_EQ(f.AnimationTracks(), nullptr);
}
