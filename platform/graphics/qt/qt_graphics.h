// The graphics layer in Qt windows: an OpenGL context made by Qt (which
// the GL system makes current for its work) and a presentation target on a
// QWindow whose surface type is OpenGLSurface. Needs a QGuiApplication.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/gl_device.h"

class QOffscreenSurface;
class QOpenGLContext;
class QWindow;

class TQtGLContext final : public IGLContext {
 public:
  // Null with the reason when Qt cannot make a compatibility context.
  static std::unique_ptr<TQtGLContext> Create(std::string* error = nullptr);
  ~TQtGLContext() override;
  bool MakeCurrent() override;
  // The primary screen's size in device pixels and its refresh rate.
  D3DDISPLAYMODE DesktopMode() const override;
  QOpenGLContext* Context() const { return FContext.get(); }

 private:
  TQtGLContext() = default;
  std::unique_ptr<QOpenGLContext> FContext;
  std::unique_ptr<QOffscreenSurface> FSurface;
};

// Presents a device's back buffer in a window (scaled to its client size).
// The context must outlive it; so must the window.
//
// Full screen is a frameless window covering its screen (its geometry and
// showFullScreen);
// the monitor's video mode is never changed, so a device whose mode is
// smaller than the screen is scaled up at Present. Leaving full screen
// puts back the flags, the geometry and the window state (normal first,
// then the saved one) the window had when it went full screen.
class TQtGfxWindow final : public TGfxWindow {
 public:
  TQtGfxWindow(QWindow* window, TQtGLContext* context);
  ~TQtGfxWindow() override;
  // Device pixels. Right after a change of form the size the window will
  // have, until the window system reports a size.
  int ClientWidth() const override;
  int ClientHeight() const override;
  bool BeginPresent(unsigned& framebuffer) override;
  void EndPresent() override;
  // False when the window has no screen to fill.
  bool SetFullScreen(bool fullScreen) override;
  bool FullScreen() const { return FFullScreen; }
  QWindow* Window() const { return FWindow; }

 private:
  struct TSavedForm;
  class TResizeWatch;
  void ExpectSize(int width, int height);

  QWindow* FWindow;
  TQtGLContext* FContext;
  bool FFullScreen = false;
  // The windowed form, kept while full screen.
  std::unique_ptr<TSavedForm> FSaved;
  // Size to answer until the next resize event; negative when none.
  int FExpectedWidth = -1, FExpectedHeight = -1;
  std::unique_ptr<TResizeWatch> FWatch;
};

// A graphics system on a new Qt context; *context receives a pointer to
// that context (owned by the system) for the windows' presentation targets.
std::unique_ptr<IGfxSystem> CreateQtGraphicsSystem(TQtGLContext** context, std::string* error = nullptr);
