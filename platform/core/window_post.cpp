/*
 * Passes messages to one process-wide hook, loaded once per post so that a concurrent removal
 * can't null it before the call.
 */
#include "platform/core/window_post.h"

#include <atomic>

namespace {
std::atomic<TWindowPostHook> gHook{nullptr};
}

TWindowPostHook SetWindowPostHook(TWindowPostHook hook) noexcept { return gHook.exchange(hook); }

void PostWindowMessage(TWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == 0) return;
  if (TWindowPostHook hook = gHook.load()) hook(window, message, wParam, lParam);
}
