/*
 * Judges from the environment whether Qt could open a window, and puts the reason in Why if not.
 * QT_QPA_PLATFORM decides when set; otherwise a named Wayland display is enough, and X comes last.
 * Only the X path tries a real connection, and only with KV_HAVE_X11 defined.
 */
#include "platform/vcl/display_check.h"

#include <cstdlib>
#include <string_view>

#include "platform/vcl/keyboard_locks.h"

namespace {

// An unset variable and an empty one look the same to callers.
std::string_view Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::string_view(v) : std::string_view();
}

bool StartsWith(std::string_view S, std::string_view Head) { return S.substr(0, Head.size()) == Head; }

bool XDisplayAnswers(std::string& Why) {
  const std::string_view display = Env("DISPLAY");
  if (display.empty()) {
    Why = "DISPLAY is not set";
    return false;
  }
#ifdef KV_HAVE_X11
  void* d = OpenX11Display(std::string(display).c_str());
  if (!d) {
    Why = "the X display \"" + std::string(display) + "\" does not answer";
    return false;
  }
  CloseX11Display(d);
#endif
  return true;
}

}  // namespace

bool GraphicalDisplayAvailable(std::string& Why) {
  Why.clear();
  const std::string_view platform = Env("QT_QPA_PLATFORM");
  if (StartsWith(platform, "wayland")) {
    if (!Env("WAYLAND_DISPLAY").empty()) return true;
    Why = "WAYLAND_DISPLAY is not set";
    return false;
  }
  // Other platforms, such as "offscreen", are accepted without looking for a display.
  if (!platform.empty() && !StartsWith(platform, "xcb")) return true;
  // Qt's default order tries Wayland where a compositor is named.
  if (platform.empty() && !Env("WAYLAND_DISPLAY").empty()) return true;
  return XDisplayAnswers(Why);
}
