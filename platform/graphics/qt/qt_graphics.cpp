#include "platform/graphics/qt/qt_graphics.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>
#include <cfenv>

namespace {
// Qt and the GL drivers may touch the floating-point control word.
void MaskExceptions() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
}
}  // namespace

std::unique_ptr<TQtGLContext> TQtGLContext::Create(std::string* error) {
  if (!QGuiApplication::instance()) {
    if (error) *error = "no QGuiApplication";
    return nullptr;
  }
  std::unique_ptr<TQtGLContext> c(new TQtGLContext);
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  c->FContext = std::make_unique<QOpenGLContext>();
  c->FContext->setFormat(format);
  const bool created = c->FContext->create();
  MaskExceptions();
  if (!created) {
    if (error) *error = "Qt cannot create an OpenGL context";
    return nullptr;
  }
  c->FSurface = std::make_unique<QOffscreenSurface>();
  c->FSurface->setFormat(c->FContext->format());
  c->FSurface->create();
  if (!c->MakeCurrent()) {
    if (error) *error = "Qt cannot make its OpenGL context current";
    return nullptr;
  }
  return c;
}

TQtGLContext::~TQtGLContext() {
  if (FContext && QOpenGLContext::currentContext() == FContext.get()) FContext->doneCurrent();
}

bool TQtGLContext::MakeCurrent() {
  if (QOpenGLContext::currentContext() == FContext.get()) return true;
  return FContext->makeCurrent(FSurface.get());
}

D3DDISPLAYMODE TQtGLContext::DesktopMode() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return D3DDISPLAYMODE{1024, 768, 0, D3DFMT_X8R8G8B8};
  const QSize size = screen->size() * screen->devicePixelRatio();
  return D3DDISPLAYMODE{uint32_t(size.width()), uint32_t(size.height()), uint32_t(screen->refreshRate() + 0.5),
                        D3DFMT_X8R8G8B8};
}

int TQtGfxWindow::ClientWidth() const { return int(FWindow->width() * FWindow->devicePixelRatio()); }
int TQtGfxWindow::ClientHeight() const { return int(FWindow->height() * FWindow->devicePixelRatio()); }

bool TQtGfxWindow::BeginPresent(unsigned& framebuffer) {
  if (!FWindow->isExposed()) return false;
  if (!FContext->Context()->makeCurrent(FWindow)) return false;
  framebuffer = FContext->Context()->defaultFramebufferObject();
  return true;
}

void TQtGfxWindow::EndPresent() {
  FContext->Context()->swapBuffers(FWindow);
  MaskExceptions();
}

std::unique_ptr<IGfxSystem> CreateQtGraphicsSystem(TQtGLContext** context, std::string* error) {
  auto c = TQtGLContext::Create(error);
  if (!c) return nullptr;
  TQtGLContext* raw = c.get();
  auto system = CreateGLGraphicsSystem(std::move(c));
  if (system && context) *context = raw;
  return system;
}
