// Posting messages to windows from code that has no windows of its own.
//
// A library that tells a window about finished background work (the chart
// tile loader's "tiles ready") knows the window only as an id. The window
// layer installs one hook that turns an id and a message into an event of
// its own event loop; without a hook, or for an id the hook does not know,
// a post does nothing. Posting never waits for the window.
#pragma once

#include <cstdint>

// 0 is no window.
using TWindowId = uintptr_t;

using TWindowPostHook = void (*)(TWindowId window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);

// Installs the hook (null removes it); returns the one it replaces. Any
// thread may post while the hook changes.
TWindowPostHook SetWindowPostHook(TWindowPostHook hook) noexcept;

// Hands the message to the hook; nothing for window 0 or without a hook.
void PostWindowMessage(TWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
