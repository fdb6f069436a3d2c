// The harbour's traffic: the four scripts on the delivered harbour scenery
// in fixed steps, and the choice of objects by description.
#include "simulator/port_motion_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/siminfo.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "foundation/matrices.h"
#include "foundation/text_conversions.h"

namespace {

using A = TPortMotionAnimation;
constexpr double kPi = std::numbers::pi;

std::unique_ptr<TScenery> LoadHarbour() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    GeodeticsInit();
    RegisterObjectFileFormats();
    RegisterEngineFileFormats();
    RegisterSceneryClasses();
  }
  return std::make_unique<TScenery>(nullptr, std::string(KV_SOURCE_DIR) + "/content/sceneries/Harbour/scenery.scn");
}

// Runs the animation from Start at time 0 to Until in steps of Step s.
class Clock {
 public:
  explicit Clock(A& Animation) : FAnimation(Animation) { FAnimation.Start(Info(0, 0)); }
  void RunTo(double Until, float Step = 0.5f) {
    while (FTime + Step / 2 < Until) {
      FTime += Step;
      FAnimation.Update(Info(FTime, Step));
    }
  }
  void StepBy(float Step) {
    FTime += Step;
    FAnimation.Update(Info(FTime, Step));
  }
  double Time() const { return FTime; }
  static TSimInfo Info(double Time, float DT) {
    TSimInfo info;
    info.Time = Time;
    info.DT = DT;
    return info;
  }

 private:
  A& FAnimation;
  double FTime = 0;
};

TD3DMatrixDbl MatrixOf(TD3DFrame& Frame) {
  TD3DMatrixDbl m;
  Frame.GetLocalMatrix(m);
  return m;
}

TEST(HarbourAnimation, TakesTheFourShipsOfTheDeliveredScenery) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  ASSERT_EQ(GUIDToStr(scenery->GUID()), kHarbourSceneryGUID);
  A animation(*scenery);
  for (int s = 0; s < A::psCount; ++s) {
    const TPortMotionSlot& slot = animation.Slot(A::TSlot(s));
    ASSERT_NE(slot.Frame, nullptr) << A::Description(A::TSlot(s));
    EXPECT_EQ(static_cast<TD3DObject*>(slot.Frame)->Description(), A::Description(A::TSlot(s)));
    EXPECT_EQ(slot.State, 0);
    EXPECT_EQ(slot.Speed, 0.0f);
  }
  // The patrol boats stand on their starting points at once, turned to
  // their headings; the container ships start where the scenery put them.
  const TD3DMatrixDbl p1 = MatrixOf(*animation.Slot(A::psPatrolBoat1).Frame);
  EXPECT_DOUBLE_EQ(p1._41, -200.0);
  EXPECT_DOUBLE_EQ(p1._42, 3324.0);
  EXPECT_NEAR(p1._11, std::cos(kPi / 4), 1e-15);
  EXPECT_NEAR(p1._12, std::sin(kPi / 4), 1e-15);
  const TD3DMatrixDbl p2 = MatrixOf(*animation.Slot(A::psPatrolBoat2).Frame);
  EXPECT_DOUBLE_EQ(p2._41, -980.0);
  EXPECT_DOUBLE_EQ(p2._42, 3454.0);
  const TPortMotionSlot& ship = animation.Slot(A::psContainerShip2);
  EXPECT_EQ(ship.Position.x, MatrixOf(*ship.Frame)._41);
  EXPECT_EQ(ship.Position.y, MatrixOf(*ship.Frame)._42);
}

TEST(HarbourAnimation, TheFirstPatrolBoatCirclesForEver) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  A animation(*scenery);
  Clock clock(animation);
  // Turning left at 0.07 rad/s and 10 m/s from (−200, 3324) heading 45°,
  // in steps of 0.5 s that turn first and then run straight: the corners
  // lie on the circle through the start whose tangent there bisects the
  // headings before and after the first turn, of radius (chord / 2) /
  // sin(turn / 2), 142.9 m like the smooth circle of 10 / 0.07 m.
  const double turn = 0.07 * 0.5, chord = 10 * 0.5;
  const double r = chord / 2 / std::sin(turn / 2);
  ASSERT_NEAR(r, 10 / 0.07, 0.01);
  const double tangent = kPi / 4 + turn / 2;
  const double cx = -200 - r * std::sin(tangent), cy = 3324 + r * std::cos(tangent);
  double nearest = 1e9, farthest = 0;
  for (int i = 0; i < 3000; ++i) {
    clock.StepBy(0.5f);
    const TPortMotionSlot& slot = animation.Slot(A::psPatrolBoat1);
    const double d = std::hypot(slot.Position.x - cx, slot.Position.y - cy);
    nearest = std::min(nearest, d), farthest = std::max(farthest, d);
    ASSERT_EQ(slot.State, 1);
    ASSERT_EQ(slot.Speed, 10.0f);
    ASSERT_GE(slot.Heading, -kPi);
    ASSERT_LT(slot.Heading, kPi);
  }
  EXPECT_NEAR(nearest, r, 1e-3);
  EXPECT_NEAR(farthest, r, 1e-3);
  // The object follows its slot, bow along the heading.
  const TPortMotionSlot& slot = animation.Slot(A::psPatrolBoat1);
  const TD3DMatrixDbl m = MatrixOf(*slot.Frame);
  EXPECT_EQ(m._41, slot.Position.x);
  EXPECT_EQ(m._42, slot.Position.y);
  EXPECT_NEAR(m._11, std::cos(slot.Heading), 1e-12);
  EXPECT_NEAR(m._12, std::sin(slot.Heading), 1e-12);
  EXPECT_EQ(m._33, 1.0);
}

TEST(HarbourAnimation, TheSecondContainerShipAndPatrolBoatComeToRest) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  A animation(*scenery);
  Clock clock(animation);
  struct Case {
    A::TSlot Slot;
    double Slowing, Rest;  // s
    float Cruise;          // m/s
    int LastState;
  } cases[] = {{A::psPatrolBoat2, 200, 230, 2, 3}, {A::psContainerShip2, 500, 620, 5, 6}};
  clock.RunTo(100);
  for (const Case& c : cases) EXPECT_EQ(animation.Slot(c.Slot).Speed, c.Cruise);
  for (const Case& c : cases) {
    clock.RunTo((c.Slowing + c.Rest) / 2);
    EXPECT_NEAR(animation.Slot(c.Slot).Speed, c.Cruise / 2, 0.05);
    clock.RunTo(c.Rest);
    const TCoord3DDbl at = animation.Slot(c.Slot).Position;
    clock.RunTo(c.Rest + 300);
    EXPECT_EQ(animation.Slot(c.Slot).Speed, 0.0f);
    EXPECT_EQ(animation.Slot(c.Slot).Position.x, at.x);
    EXPECT_EQ(animation.Slot(c.Slot).Position.y, at.y);
    EXPECT_EQ(animation.Slot(c.Slot).State, c.LastState);
  }
  // The second container ship swung from −95° by the sum of its script's
  // turns, 0.5 + 0.15 + 0.715 + 0.09 rad, give or take a step's turn.
  EXPECT_NEAR(animation.Slot(A::psContainerShip2).Heading, -1.6580627893946132 - 1.455, 0.004);
}

TEST(HarbourAnimation, ShipsSailOverWaterOnly) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  A animation(*scenery);
  Clock clock(animation);
  for (int i = 0; i < 4000; ++i) {
    clock.StepBy(0.5f);
    for (int s = 0; s < A::psCount; ++s) {
      const TCoord3DDbl p = animation.Slot(A::TSlot(s)).Position;
      ASSERT_LT(scenery->GetHeight(p.x, p.y), -3.0)
          << A::Description(A::TSlot(s)) << " aground at " << p.x << ", " << p.y << " at " << clock.Time() << " s";
    }
  }
}

TEST(HarbourAnimation, AStepOfZeroMovesNothing) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  A animation(*scenery);
  Clock clock(animation);
  clock.RunTo(75);
  std::vector<TPortMotionSlot> before;
  for (int s = 0; s < A::psCount; ++s) before.push_back(animation.Slot(A::TSlot(s)));
  // Paused: the clock's time stands and its step is 0, however many
  // frames pass.
  for (int i = 0; i < 10; ++i) animation.Update(Clock::Info(clock.Time(), 0));
  for (int s = 0; s < A::psCount; ++s) {
    const TPortMotionSlot& now = animation.Slot(A::TSlot(s));
    EXPECT_EQ(now.Position.x, before[s].Position.x) << s;
    EXPECT_EQ(now.Position.y, before[s].Position.y) << s;
    EXPECT_EQ(now.Heading, before[s].Heading) << s;
    EXPECT_EQ(now.State, before[s].State) << s;
  }
}

TEST(HarbourAnimation, OneLargeStepIsOneStraightSegmentAndOneState) {
  std::unique_ptr<TScenery> scenery = LoadHarbour();
  A animation(*scenery);
  animation.Start(Clock::Info(50, 0));
  const TPortMotionSlot ship1 = animation.Slot(A::psContainerShip1);
  const TPortMotionSlot ship2 = animation.Slot(A::psContainerShip2);
  // 400 s in one step: past three end times of the second ship's script
  // and both of the second patrol boat's.
  animation.Update(Clock::Info(450, 400));
  EXPECT_EQ(animation.Slot(A::psContainerShip2).State, 2);
  EXPECT_EQ(animation.Slot(A::psPatrolBoat2).State, 2);
  // The turn of state 1 over the whole step, then 5 m/s × 400 s along the
  // new heading.
  const TPortMotionSlot& moved2 = animation.Slot(A::psContainerShip2);
  double heading = ship2.Heading - 0.004 * 400 + 2 * kPi;
  ASSERT_LT(heading, kPi);
  EXPECT_NEAR(moved2.Heading, heading, 1e-12);
  EXPECT_NEAR(moved2.Position.x - ship2.Position.x, 2000 * std::cos(heading), 1e-6);
  EXPECT_NEAR(moved2.Position.y - ship2.Position.y, 2000 * std::sin(heading), 1e-6);
  // The first ship runs straight east at full speed.
  const TPortMotionSlot& moved1 = animation.Slot(A::psContainerShip1);
  EXPECT_NEAR(moved1.Position.y - ship1.Position.y, 2000, 1e-6);
  EXPECT_NEAR(moved1.Position.x - ship1.Position.x, 0, 1e-6);
  // The next large step moves each on by one more state only.
  animation.Update(Clock::Info(1450, 1000));
  EXPECT_EQ(animation.Slot(A::psContainerShip2).State, 3);
  EXPECT_EQ(animation.Slot(A::psPatrolBoat2).State, 3);
}

// A scenery of bare objects (no model files) with the given descriptions.
std::unique_ptr<TScenery> SceneryWith(const std::vector<std::string>& Descriptions) {
  auto scenery = std::make_unique<TScenery>(nullptr);
  for (size_t i = 0; i < Descriptions.size(); ++i) {
    TD3DMatrixDbl m;
    RotationZMatrix(m, 0.0, 1.0);
    m._41 = 10.0 * double(i), m._42 = 5, m._43 = 1;
    scenery->AddObject("", Descriptions[i], m);
  }
  return scenery;
}

TEST(HarbourAnimation, DescriptionsMatchWholeAndCaseSensitively) {
  struct Case {
    std::vector<std::string> Objects;
    // The object index each slot takes, −1 for none.
    int Taken[A::psCount];
  } cases[] = {
      {{}, {-1, -1, -1, -1}},
      {{"Container_Ship_01", "CONTAINER_SHIP_02", "patrol_01 ", "patrol_0", "Lighthouse"}, {-1, -1, -1, -1}},
      {{"patrol_02", "container_ship_01", "patrol_02"}, {1, -1, -1, 2}},
      {{"container_ship_02", "patrol_01", "Patrol_01"}, {-1, 0, 1, -1}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TScenery> scenery = SceneryWith(c.Objects);
    std::vector<TD3DMatrixDbl> before;
    for (int32_t i = 0; i < scenery->GetObjectCount(); ++i) before.push_back(MatrixOf(*scenery->GetObject(i)));
    A animation(*scenery);
    for (int s = 0; s < A::psCount; ++s)
      EXPECT_EQ(animation.Slot(A::TSlot(s)).Frame, c.Taken[s] < 0 ? nullptr : scenery->GetObject(c.Taken[s]))
          << A::Description(A::TSlot(s)) << " of " << c.Objects.size() << " objects";
    Clock clock(animation);
    clock.RunTo(30);
    // Objects no slot took stay exactly where they were.
    for (int32_t i = 0; i < scenery->GetObjectCount(); ++i) {
      bool taken = false;
      for (int s = 0; s < A::psCount; ++s) taken |= c.Taken[s] == i;
      if (taken) continue;
      const TD3DMatrixDbl now = MatrixOf(*scenery->GetObject(i));
      EXPECT_EQ(std::memcmp(&now, &before[size_t(i)], sizeof now), 0) << c.Objects[size_t(i)];
    }
  }
}

}  // namespace
