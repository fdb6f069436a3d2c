// The top-level window that hosts the 3D view, as the overlay's caption bar
// drives it: the window library implements it over its real window, tests
// with plain fields. Keeps the overlay free of the window toolkit.
#pragma once

enum class THostWindowState : int { Normal = 0, Minimized = 1, Maximized = 2 };

class IHostWindow {
 public:
  virtual ~IHostWindow() = default;
  // Asks the window to close later, from the event loop: closing may free
  // the view whose mouse-up handler is still running.
  virtual void PostClose() = 0;
  virtual THostWindowState WindowState() const = 0;
  virtual void SetWindowState(THostWindowState State) = 0;
  // The window is the system's active window.
  virtual bool IsActiveWindow() const = 0;
  // The window is the program's main window or is shown modally: then
  // minimising it minimises the whole program.
  virtual bool IsMainOrModal() const = 0;
  virtual void MinimizeApplication() = 0;
};
