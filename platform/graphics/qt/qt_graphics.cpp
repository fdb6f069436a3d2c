#include "platform/graphics/qt/qt_graphics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QRect>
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

namespace {

// Asks for a context of the given version (0 for a legacy request) and
// answers it with the version and profile Qt actually made.
std::unique_ptr<QOpenGLContext> MakeContext(int major, int minor) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  if (major > 0) {
    format.setVersion(major, minor);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
  }
  format.setDepthBufferSize(0);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(format);
  const bool created = context->create();
  MaskExceptions();
  if (!created) return nullptr;
  return context;
}

bool UsableForFixedFunction(const QOpenGLContext& context) {
  const QSurfaceFormat f = context.format();
  return f.profile() != QSurfaceFormat::CoreProfile && f.version() >= qMakePair(3, 2);
}

}  // namespace

std::unique_ptr<TQtGLContext> TQtGLContext::Create(std::string* error) {
  if (!QGuiApplication::instance()) {
    if (error) *error = "no QGuiApplication";
    return nullptr;
  }
  std::unique_ptr<TQtGLContext> c(new TQtGLContext);
  // An explicit 3.2 compatibility request first. Qt's GLX integration
  // answers it with a core profile (the fixed-function pipeline and
  // client-side arrays then fail with GL_INVALID_OPERATION and every frame
  // stays black); a legacy request, which drivers answer with their newest
  // compatibility context, is the fallback.
  c->FContext = MakeContext(3, 2);
  if (!c->FContext || !UsableForFixedFunction(*c->FContext)) c->FContext = MakeContext(0, 0);
  if (!c->FContext) {
    if (error) *error = "Qt cannot create an OpenGL context";
    return nullptr;
  }
  if (!UsableForFixedFunction(*c->FContext)) {
    if (error) {
      const QSurfaceFormat f = c->FContext->format();
      *error = "Qt gave an OpenGL " + std::to_string(f.majorVersion()) + "." + std::to_string(f.minorVersion()) +
               (f.profile() == QSurfaceFormat::CoreProfile ? " core profile" : "") +
               " context; the renderer needs a compatibility context of OpenGL 3.2 or later";
    }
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

// The windowed form of a window that went full screen.
struct TQtGfxWindow::TSavedForm {
  Qt::WindowFlags Flags;
  // Client-area geometry in the screen's logical pixels.
  QRect Geometry;
  Qt::WindowStates States;
  bool Visible;
};

// Qt applies a change of form asynchronously on most platforms: until the
// window system reports the new size, the window answers the size it asked
// for, so that a device reset right after the change sizes its back buffer
// for the new form rather than the old one.
class TQtGfxWindow::TResizeWatch final : public QObject {
 public:
  explicit TResizeWatch(TQtGfxWindow* owner) : FOwner(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == FOwner->FWindow)
      FOwner->FExpectedWidth = FOwner->FExpectedHeight = -1;
    return false;
  }

 private:
  TQtGfxWindow* FOwner;
};

TQtGfxWindow::TQtGfxWindow(QWindow* window, TQtGLContext* context)
    : FWindow(window), FContext(context), FWatch(std::make_unique<TResizeWatch>(this)) {
  FWindow->installEventFilter(FWatch.get());
}

// The watch leaves the window's filter list as it is destroyed, so the
// window may already be gone here.
TQtGfxWindow::~TQtGfxWindow() = default;

int TQtGfxWindow::ClientWidth() const {
  if (FExpectedWidth >= 0) return FExpectedWidth;
  return int(FWindow->width() * FWindow->devicePixelRatio());
}

int TQtGfxWindow::ClientHeight() const {
  if (FExpectedHeight >= 0) return FExpectedHeight;
  return int(FWindow->height() * FWindow->devicePixelRatio());
}

void TQtGfxWindow::ExpectSize(int width, int height) {
  FExpectedWidth = int(width * FWindow->devicePixelRatio());
  FExpectedHeight = int(height * FWindow->devicePixelRatio());
}

bool TQtGfxWindow::SetFullScreen(bool fullScreen) {
  if (fullScreen == FFullScreen) {
    // Someone may have taken the window out of full screen meanwhile.
    if (fullScreen && !(FWindow->windowStates() & Qt::WindowFullScreen)) FWindow->showFullScreen();
    return true;
  }
  if (fullScreen) {
    QScreen* screen = FWindow->screen();
    if (!screen) return false;
    FSaved = std::make_unique<TSavedForm>(
        TSavedForm{FWindow->flags(), FWindow->geometry(), FWindow->windowStates(), FWindow->isVisible()});
    // The expected size is set first: some platforms resize synchronously,
    // and their resize event must win over it.
    ExpectSize(screen->geometry().width(), screen->geometry().height());
    FWindow->setFlags(FSaved->Flags | Qt::FramelessWindowHint);
    // The full-screen state alone is a request to the window manager; with
    // none (or one that ignores it) the window must cover the screen by its
    // own geometry.
    FWindow->setGeometry(screen->geometry());
    FWindow->showFullScreen();
  } else {
    const TSavedForm saved = FSaved ? *FSaved : TSavedForm{FWindow->flags() & ~Qt::FramelessWindowHint,
                                                           FWindow->geometry(), Qt::WindowNoState, true};
    if (saved.States & Qt::WindowMaximized)
      FExpectedWidth = FExpectedHeight = -1;
    else
      ExpectSize(saved.Geometry.width(), saved.Geometry.height());
    FWindow->setFlags(saved.Flags);
    FWindow->showNormal();
    FWindow->setGeometry(saved.Geometry);
    if (saved.States & Qt::WindowMaximized) FWindow->showMaximized();
    if (saved.States & Qt::WindowMinimized) FWindow->showMinimized();
    if (!saved.Visible) FWindow->hide();
    FSaved.reset();
  }
  FFullScreen = fullScreen;
  MaskExceptions();
  return true;
}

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
  auto system = CreateGLGraphicsSystem(std::move(c), error);
  if (system && context) *context = raw;
  return system;
}
