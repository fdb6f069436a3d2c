// The view's deferred release of overlay forms, as a plain function, kept
// apart because the view's header and the overlay's name their shift bits
// alike.
#pragma once

#include <functional>

#include "engine3d/loop/window_messages.h"

class TCustomSimView;

// Posts the view's deferred-release message for the form's handle; empty
// for a null view.
std::function<void(TD2DFormHandle)> ViewReleasePoster(TCustomSimView* View);
