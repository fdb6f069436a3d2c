// The keyboard's NumLock state on the window system.
//
// On X11 the lock is switched through XKB on the application's own X
// connection. Any other platform (Wayland, the offscreen platform of the
// tests) offers programs no such switch: the calls do nothing there and
// say so by answering false.
#pragma once

// Through the X display of the running Qt application.
bool SetX11NumLock(bool On);

// The same on a given X display (a Display*), and its current state;
// false without a display or without XKB.
bool SetNumLockOnDisplay(void* Display, bool On);
bool NumLockOnDisplay(void* Display);
// A connection of its own to the named X display, or null; and its end.
void* OpenX11Display(const char* Name);
void CloseX11Display(void* Display);
