// The window side of the device owner: the control the 3D view renders
// into and the form that holds it.
//
// The device layer must not depend on the window toolkit (the server links
// the engine without any windows), so the owner sees the view through these
// two small interfaces; the window code implements them over its real
// widgets, and tests implement them with plain fields.
#pragma once

#include <cstdint>

#include "platform/graphics/graphics.h"

// Window states as the registry stores them ("WindowState").
enum class TD3DWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// Window style words the owner saves and puts back. Only the full-screen
// style has a meaning of its own: a frameless window on top of everything.
inline constexpr uint32_t WindowStyleFullScreenPopup = 0x90000000u;  // popup + visible

// A rectangle by its edges, in screen pixels; right and bottom exclusive.
struct TD3DWindowRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TD3DViewerForm;

class TD3DViewerControl {
 public:
  virtual ~TD3DViewerControl() = default;
  // The control that contains this one; null at the top.
  virtual TD3DViewerControl* ParentControl() const = 0;
  // This control as a form, or null when it is an ordinary control.
  virtual TD3DViewerForm* AsForm() { return nullptr; }
  virtual int32_t ClientWidth() const = 0;
  virtual int32_t ClientHeight() const = 0;
  // Visible on screen (the control and all its parents are shown).
  virtual bool Showing() const = 0;
  // The window system has given the control its size: false while the
  // form it fills has not been laid out, when its size is a stand-in.
  virtual bool HasItsSize() const { return true; }
  // The surface the graphics layer presents into.
  virtual TGfxWindow* WindowHandle() const = 0;
};

class TD3DViewerForm : public TD3DViewerControl {
 public:
  TD3DViewerForm* AsForm() override { return this; }
  virtual TD3DWindowState WindowState() const = 0;
  virtual void SetWindowState(TD3DWindowState state) = 0;
  // The rectangle the form has in the normal (not minimised or maximised)
  // state.
  virtual TD3DWindowRect NormalRect() const = 0;
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual uint32_t WindowStyle() const = 0;
  virtual void SetWindowStyle(uint32_t style) = 0;
  // Left, top, width and height as the form reports them now.
  virtual TD3DWindowRect Bounds() const = 0;
};
