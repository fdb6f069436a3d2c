// The simulation loop on the environment's clock: pause, resume and time
// factor reach the loop's record as on its own clock, and environment root
// scenes get the clock.
#include "environment/loop_clock_link.h"

#include <gtest/gtest.h>

#include "engine3d/loop/loop_testing.h"
#include "environment/ext_scene.h"
#include "environment/testing/manual_clock_source.h"

namespace {

class LoopClockLink : public testing::Test {
 protected:
  LoopClockLink() : Loop(new TSimLoop(&Form)), Clock(UseEnvironmentClock(*Loop, Source)) {}
  ~LoopClockLink() override { delete Loop; }
  const TSimInfo& Frame(double seconds) {
    Source.Advance(seconds);
    bool done;
    Loop->Idle(nullptr, done);
    return Loop->SimInfo();
  }

  TManualClockSource Source;
  TLoopTestForm Form;
  TSimLoop* Loop;
  TSimClock& Clock;
};

TEST_F(LoopClockLink, PauseAndResumeThroughTheEnvironmentClock) {
  Clock.SetTimeFactor(4);
  Loop->Start();
  Frame(0.05);
  const TSimInfo& s = Frame(0.0625);
  EXPECT_FLOAT_EQ(s.DT, 0.25f);
  EXPECT_FLOAT_EQ(s.TimeFactor, 4.0f);
  EXPECT_DOUBLE_EQ(s.DateTime, Clock.GetDateTime());
  const double time = s.Time;
  Clock.Pause();
  EXPECT_TRUE(Frame(3).Paused);
  EXPECT_EQ(Loop->SimInfo().Time, time);
  Source.Advance(10);
  Clock.Resume();
  const TSimInfo& r = Frame(0.125);
  EXPECT_FALSE(r.Paused);
  EXPECT_FLOAT_EQ(r.DT, 0.25f) << "the step before the pause";
  EXPECT_NEAR(r.Time - time, 4 * 0.125, 1e-9) << "no simulated time while paused";
}

TEST_F(LoopClockLink, EnvironmentScenesGetTheClock) {
  auto* ext = new TExtScene(nullptr);
  Loop->SetScene(ext);
  EXPECT_EQ(ext->Clock(), &Clock);
  // A plain scene is left alone.
  Loop->SetScene(new TScene(nullptr));
  EXPECT_NE(Loop->Scene(), nullptr);
}

}  // namespace
