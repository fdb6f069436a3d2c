// The environment's simulation clock as the simulation loop's clock: the
// loop reads pause state, time factor, steps and dates through its own
// interface (the engine cannot see the environment), and environment root
// scenes set into the loop are handed this clock.
#pragma once

#include "engine3d/loop/loop_clock.h"
#include "environment/sim_clock.h"

class TScene;
class TSimLoop;

class TSimClockLoopLink final : public ISimLoopClock {
 public:
  // The source must outlive the link.
  explicit TSimClockLoopLink(IClockSource& Source = SystemClockSource()) : FSource(Source), FClock(Source) {}

  TSimClock& Clock() noexcept { return FClock; }

  int64_t Counter() override { return FSource.Counter(); }
  double SecondsPerTick() override { return FClock.SecondsPerTick(); }
  double SimSecondsPerTick() override { return FClock.Rate(); }
  bool IsPaused() override { return FClock.IsPaused(); }
  float TimeFactor() override { return FClock.TimeFactor(); }
  int64_t ResumeCounter() override { return FClock.ResumeCounter(); }
  double SimTime() override { return FClock.GetSimTime(); }
  double WallTime() override { return FClock.GetWallTime(); }
  double DateTime() override { return FClock.GetDateTime(); }

  // The loop's scene-attach handler: an environment root scene gets the
  // clock.
  void SceneAttached(TSimLoop* Sender, TScene* Scene);

 private:
  IClockSource& FSource;
  TSimClock FClock;
};

// Gives the loop (stopped) a TSimClock on Source and has it hand that clock
// to every environment root scene set into it; answers the clock.
TSimClock& UseEnvironmentClock(TSimLoop& Loop, IClockSource& Source = SystemClockSource());
