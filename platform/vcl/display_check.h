// Whether the window system the Qt application would open is there, asked
// before the application is made: without one Qt aborts the process.
#pragma once

#include <string>

// True when Qt can open its platform: a platform that needs no display
// (QT_QPA_PLATFORM offscreen, minimal, ...), a Wayland display, or an X
// display that answers. Otherwise false, with Why saying what is missing.
bool GraphicalDisplayAvailable(std::string& Why);
