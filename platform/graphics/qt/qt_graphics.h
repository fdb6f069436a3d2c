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
class TQtGfxWindow final : public TGfxWindow {
 public:
  TQtGfxWindow(QWindow* window, TQtGLContext* context) : FWindow(window), FContext(context) {}
  int ClientWidth() const override;
  int ClientHeight() const override;
  bool BeginPresent(unsigned& framebuffer) override;
  void EndPresent() override;

 private:
  QWindow* FWindow;
  TQtGLContext* FContext;
};

// A graphics system on a new Qt context; *context receives a pointer to
// that context (owned by the system) for the windows' presentation targets.
std::unique_ptr<IGfxSystem> CreateQtGraphicsSystem(TQtGLContext** context, std::string* error = nullptr);
