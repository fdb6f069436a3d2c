#include "overlaygui/d2d_view_release.h"

#include "engine3d/loop/sim_view.h"

std::function<void(const void*)> ViewReleasePoster(TCustomSimView* View) {
  if (!View) return {};
  return [View](const void* Control) { View->PostDeferredRelease(Control); };
}
