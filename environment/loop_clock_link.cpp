/*
 * Puts the link's clock into the loop and hands it to each TExtScene the loop attaches; other
 * scenes are left alone.
 */
#include "environment/loop_clock_link.h"

#include "engine3d/loop/sim_loop.h"
#include "environment/ext_scene.h"

void TSimClockLoopLink::SceneAttached(TSimLoop*, TScene* Scene) {
  if (auto* ext = dynamic_cast<TExtScene*>(Scene)) ext->SetClock(&FClock);
}

TSimClock& UseEnvironmentClock(TSimLoop& Loop, IClockSource& Source) {
  auto link = std::make_unique<TSimClockLoopLink>(Source);
  // Taken first, since the move empties link.
  TSimClockLoopLink& l = *link;
  Loop.SetClock(std::move(link));
  Loop.OnSceneAttach = MakeDelegate<&TSimClockLoopLink::SceneAttached>(&l);
  return l.Clock();
}
