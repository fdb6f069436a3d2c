#include "engine3d/view/sim_view_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <functional>

#include "engine3d/view/message_translation.h"
#include "platform/core/clocks.h"
#include "platform/graphics/qt/qt_graphics.h"
#include "platform/input/keyboard_mouse.h"

KV_IMPLEMENT_CLASS(TSimWindowForm, TComponent)
KV_IMPLEMENT_CLASS(TSimView, TCustomSimView)

namespace {

class TSystemMover : public IWindowMover {
 public:
  bool StartSystemMove(QWindow* w) override { return w && w->startSystemMove(); }
};

IWindowMover* GMover = nullptr;

int SinkButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::XButton1: return 3;
    case Qt::XButton2: return 4;
    default: return -1;
  }
}

}  // namespace

void SetWindowMover(IWindowMover* Mover) { GMover = Mover; }
IWindowMover& WindowMover() {
  static TSystemMover real;
  return GMover ? *GMover : real;
}

// A QWindow with an OpenGL surface whose input becomes window messages.
class TMessageWindow : public QWindow {
 public:
  using TDeliver = std::function<void(TMessage&)>;
  TMessageWindow(QWindow* parent, TDeliver deliver, std::function<void()> resized)
      : QWindow(parent), FDeliver(std::move(deliver)), FResized(std::move(resized)) {
    setSurfaceType(QSurface::OpenGLSurface);
  }

 protected:
  bool event(QEvent* e) override {
    TKeyboardMouseSink& sink = SystemKeyboardMouse();
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!k->isAutoRepeat()) sink.KeyEvent(k->nativeScanCode(), e->type() == QEvent::KeyPress, timeGetTime());
        for (TMessage& m : TranslateKeyEvent(*k)) FDeliver(m);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        MouseEvent(*static_cast<QMouseEvent*>(e));
        return true;
      case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        sink.MouseWheel(w->angleDelta().y(), timeGetTime());
        TMessage m = TranslateWheelEvent(*w);
        FDeliver(m);
        return true;
      }
      case QEvent::Leave: {
        TMessage m{CM_MOUSELEAVE};
        FDeliver(m);
        break;
      }
      case QEvent::FocusIn:
        sink.FocusIn();
        break;
      case QEvent::FocusOut:
        sink.FocusOut();
        break;
      default:
        break;
    }
    return QWindow::event(e);
  }

  void resizeEvent(QResizeEvent* e) override {
    QWindow::resizeEvent(e);
    if (FResized) FResized();
  }

 private:
  void MouseEvent(QMouseEvent& e) {
    TKeyboardMouseSink& sink = SystemKeyboardMouse();
    const uint32_t now = timeGetTime();
    if (e.type() == QEvent::MouseMove) {
      sink.MouseMoveTo(int32_t(e.position().x()), int32_t(e.position().y()), now);
    } else if (e.type() != QEvent::MouseButtonDblClick) {
      const int b = SinkButton(e.button());
      if (b >= 0) sink.MouseButton(b, e.type() == QEvent::MouseButtonPress, now);
    }
    if (e.type() == QEvent::MouseButtonPress && e.button() == Qt::LeftButton) {
      // The non-client hit test comes first, as the window system asks it.
      TMessage hit = HitTestMessage(int32_t(e.globalPosition().x()), int32_t(e.globalPosition().y()));
      FDeliver(hit);
      if (hit.Result == HTCAPTION) {
        QWindow* top = this;
        while (top->parent()) top = top->parent();
        WindowMover().StartSystemMove(top);
        return;
      }
    }
    TMessage m;
    if (TranslateMouseEvent(e, m)) FDeliver(m);
  }

  TDeliver FDeliver;
  std::function<void()> FResized;
};

// ---------------------------------------------------------------- form

class TSimWindowForm::TFormTarget final : public TGfxWindow {
 public:
  explicit TFormTarget(TSimWindowForm& Form) : FForm(Form) {}
  int ClientWidth() const override { return FForm.FTarget->ClientWidth(); }
  int ClientHeight() const override { return FForm.FTarget->ClientHeight(); }
  bool BeginPresent(unsigned& framebuffer) override {
    TQtGfxWindow* covering = FForm.FCovering;
    FPresenting = covering && covering->Window()->isVisible() ? covering : FForm.FTarget.get();
    return FPresenting->BeginPresent(framebuffer);
  }
  void EndPresent() override {
    if (FPresenting) FPresenting->EndPresent();
    FPresenting = nullptr;
  }
  bool SetFullScreen(bool fullScreen) override { return FForm.FTarget->SetFullScreen(fullScreen); }

 private:
  TSimWindowForm& FForm;
  TQtGfxWindow* FPresenting = nullptr;
};

TSimWindowForm::TSimWindowForm(TComponent* AOwner) : TComponent(AOwner) {
  FWindowProc = MakeDelegate<&TSimWindowForm::OwnWindowProc>(this);
  FWindow = std::make_unique<TMessageWindow>(
      nullptr, [this](TMessage& m) { Perform(m); },
      [this] {
        // The view fills the client area.
        for (QObject* c : FWindow->children())
          if (auto* w = qobject_cast<QWindow*>(c)) w->setGeometry(0, 0, FWindow->width(), FWindow->height());
      });
}

TSimWindowForm::~TSimWindowForm() {
  // Owned views go first, while the window they sit in still exists.
  DestroyComponents();
  FPresenter.reset();
  FTarget.reset();
}

QWindow* TSimWindowForm::Window() const { return FWindow.get(); }

void TSimWindowForm::SetGraphicsContext(TQtGLContext* Context) {
  FPresenter.reset();
  FTarget.reset();
  if (!Context) return;
  FTarget = std::make_unique<TQtGfxWindow>(FWindow.get(), Context);
  FPresenter = std::make_unique<TFormTarget>(*this);
}

int32_t TSimWindowForm::ClientWidth() const { return int32_t(FWindow->width() * FWindow->devicePixelRatio()); }
int32_t TSimWindowForm::ClientHeight() const { return int32_t(FWindow->height() * FWindow->devicePixelRatio()); }
bool TSimWindowForm::Showing() const { return FWindow->isVisible(); }
// A top-level window has no size until it is placed or laid out.
bool TSimWindowForm::HasItsSize() const { return FWindow->width() > 0 && FWindow->height() > 0; }
TGfxWindow* TSimWindowForm::WindowHandle() const { return FPresenter.get(); }

TD3DWindowState TSimWindowForm::WindowState() const {
  const Qt::WindowStates s = FWindow->windowStates();
  if (s & Qt::WindowMinimized) return TD3DWindowState::wsMinimized;
  if (s & Qt::WindowMaximized) return TD3DWindowState::wsMaximized;
  return TD3DWindowState::wsNormal;
}

void TSimWindowForm::SetWindowState(TD3DWindowState State) {
  switch (State) {
    case TD3DWindowState::wsMinimized: FWindow->setWindowStates(Qt::WindowMinimized); break;
    case TD3DWindowState::wsMaximized: FWindow->setWindowStates(Qt::WindowMaximized); break;
    default: FWindow->setWindowStates(Qt::WindowNoState); break;
  }
}

TD3DWindowRect TSimWindowForm::NormalRect() const {
  const QRect g = FWindow->geometry();
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TSimWindowForm::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  FWindow->setGeometry(Left, Top, std::max(1, Width), std::max(1, Height));
}

void TSimWindowForm::SetWindowStyle(uint32_t Style) {
  FStyle = Style;
  FWindow->setFlag(Qt::FramelessWindowHint, Style == WindowStyleFullScreenPopup);
}

void TSimWindowForm::Perform(TMessage& m) {
  if (FWindowProc) FWindowProc(m);
}

void TSimWindowForm::OwnWindowProc(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) m.Result = HTCLIENT;
}

// ---------------------------------------------------------------- view

namespace {

QWindow* FormWindowOf(TD3DViewerForm* form) {
  auto* f = dynamic_cast<TSimWindowForm*>(form);
  return f ? f->Window() : nullptr;
}

}  // namespace

TSimView::TSimView(TComponent* AOwner) : TCustomSimView(AOwner) {
  QWindow* parent = FormWindowOf(Form());
  FWindow = std::make_unique<TMessageWindow>(
      parent, [this](TMessage& m) { WndProc(m); }, [this] { Resize(); });
  if (parent)
    FWindow->setGeometry(0, 0, std::max(1, parent->width()), std::max(1, parent->height()));
  else
    FWindow->resize(200, 150);
  FWindow->setVisible(true);
}

TSimView::~TSimView() {
  DetachFromLoop();
  SetGraphicsContext(nullptr);
  FWindow.reset();
}

QWindow* TSimView::Window() const { return FWindow.get(); }

void TSimView::SetGraphicsContext(TQtGLContext* Context) {
  auto* form = dynamic_cast<TSimWindowForm*>(Form());
  if (form && FTarget && form->CoveringTarget() == FTarget.get()) form->SetCoveringTarget(nullptr);
  FTarget.reset();
  if (!Context) return;
  FTarget = std::make_unique<TQtGfxWindow>(FWindow.get(), Context);
  // The view fills its form: the form's full-screen frames show through it.
  if (form && FWindow->parent() == form->Window()) form->SetCoveringTarget(FTarget.get());
}

int32_t TSimView::ClientWidth() const { return int32_t(FWindow->width() * FWindow->devicePixelRatio()); }
int32_t TSimView::ClientHeight() const { return int32_t(FWindow->height() * FWindow->devicePixelRatio()); }
bool TSimView::Showing() const { return FWindow->isVisible(); }
// The view fills its form. Until the form has a size, and the window
// system has passed it on to the view, the view's own is the pixel it was
// made with.
bool TSimView::HasItsSize() const {
  const QWindow* parent = FWindow->parent();
  return !parent || (parent->width() > 0 && parent->height() > 0 && FWindow->size() == parent->size());
}
TGfxWindow* TSimView::WindowHandle() const { return FTarget.get(); }

void TSimView::SetFocus() { FWindow->requestActivate(); }

void TSimView::ScreenToClient(int32_t& X, int32_t& Y) const {
  // The messages carry the pointer in the window system's pixels.
  const QPointF local = FWindow->mapFromGlobal(QPointF(X, Y));
  X = int32_t(std::floor(local.x()));
  Y = int32_t(std::floor(local.y()));
}

void TSimView::PostMessage(const TMessage& Message) {
  // Queued on the view's window: a view destroyed meanwhile takes the call
  // with it.
  QMetaObject::invokeMethod(
      FWindow.get(),
      [this, Message] {
        TMessage m = Message;
        WndProc(m);
      },
      Qt::QueuedConnection);
}
