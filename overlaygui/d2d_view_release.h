// The view's deferred release of overlay forms, as a plain function, kept
// apart because the view's header and the overlay's name their shift bits
// alike.
#pragma once

#include <functional>

class TCustomSimView;

// Posts the view's deferred-release message for the control; empty for a
// null view.
std::function<void(const void*)> ViewReleasePoster(TCustomSimView* View);
