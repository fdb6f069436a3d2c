/*
 * Wraps two calls on a simulation view as callables that hold the raw pointer, so the view must
 * outlive them.
 */
#include "overlaygui/d2d_view_release.h"

#include "engine3d/loop/sim_view.h"

std::function<void(TD2DFormHandle)> ViewReleasePoster(TCustomSimView* View) {
  if (!View) return {};
  return [View](TD2DFormHandle Form) { View->PostDeferredRelease(Form); };
}

std::function<void(int32_t&, int32_t&)> ViewScreenMapper(TCustomSimView* View) {
  if (!View) return {};
  return [View](int32_t& X, int32_t& Y) { View->ScreenToBackBuffer(X, Y); };
}
