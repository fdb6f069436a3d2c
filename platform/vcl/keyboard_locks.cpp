/*
 * Reads and sets NumLock on an X11 server through Xkb. The void pointers are Xlib Display
 * connections. SetX11NumLock borrows Qt's own, while one from OpenX11Display is the caller's to
 * end with CloseX11Display. Built without KV_HAVE_X11, the functions do nothing and return false
 * or null.
 */
#include "platform/vcl/keyboard_locks.h"

#include <QGuiApplication>

#ifdef KV_HAVE_X11
// Qt's declarations before Xlib's macros (None, Bool, Status).
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#endif

namespace {

#ifdef KV_HAVE_X11
// The modifier bit that the server's key map gives NumLock; 0 when the map
// has none.
unsigned NumLockMask(Display* D) { return XkbKeysymToModifiers(D, XK_Num_Lock); }
#endif

}  // namespace

bool SetNumLockOnDisplay(void* Display, bool On) {
#ifdef KV_HAVE_X11
  auto* d = static_cast<::Display*>(Display);
  if (!d) return false;
  const unsigned mask = NumLockMask(d);
  // The mask confines the change to NumLock, leaving CapsLock and other locks as they are.
  if (mask == 0 || !XkbLockModifiers(d, XkbUseCoreKbd, mask, On ? mask : 0)) return false;
  // Waits until the server has handled the request, so a later query sees the new state.
  XSync(d, False);
  return true;
#else
  (void)Display, (void)On;
  return false;
#endif
}

bool NumLockOnDisplay(void* Display) {
#ifdef KV_HAVE_X11
  auto* d = static_cast<::Display*>(Display);
  if (!d) return false;
  XkbStateRec state{};
  if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return false;
  const unsigned mask = NumLockMask(d);
  // Without the zero test, a key map lacking NumLock would read as on.
  return mask != 0 && (state.locked_mods & mask) == mask;
#else
  (void)Display;
  return false;
#endif
}

void* OpenX11Display(const char* Name) {
#ifdef KV_HAVE_X11
  // Given null, XOpenDisplay would fall back to the DISPLAY variable.
  return Name && *Name ? XOpenDisplay(Name) : nullptr;
#else
  (void)Name;
  return nullptr;
#endif
}

void CloseX11Display(void* Display) {
#ifdef KV_HAVE_X11
  if (Display) XCloseDisplay(static_cast<::Display*>(Display));
#else
  (void)Display;
#endif
}

bool SetX11NumLock(bool On) {
#ifdef KV_HAVE_X11
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Null when Qt runs on another platform, such as Wayland.
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 && SetNumLockOnDisplay(x11->display(), On);
#else
  (void)On;
  return false;
#endif
}
