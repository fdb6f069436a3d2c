// The view's services the desktop uses (the deferred release of overlay
// forms, the mapping of screen points), as plain functions, kept apart
// because the view's header and the overlay's name their shift bits alike.
#pragma once

#include <cstdint>
#include <functional>

#include "engine3d/loop/window_messages.h"

class TCustomSimView;

// Posts the view's deferred-release message for the form's handle; empty
// for a null view.
std::function<void(TD2DFormHandle)> ViewReleasePoster(TCustomSimView* View);

// Maps a screen point to the view's back-buffer pixels in place; empty for
// a null view.
std::function<void(int32_t& X, int32_t& Y)> ViewScreenMapper(TCustomSimView* View);
