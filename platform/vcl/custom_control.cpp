/*
 * Turns the Qt events of a self-painting widget into calls of the control's virtual handlers,
 * which in turn fire OnMouseDown, OnKeyDown and the like. TCustomControlWidget translates buttons,
 * modifiers, keys and positions, and remembers a left press so that the release can become a
 * click. Its FOwner points back to the control until ~TCustomControl clears it; the widget itself
 * is deleted later, in ~TControl, so event methods test FOwner before using it.
 */
#include "platform/vcl/custom_control.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

KV_IMPLEMENT_CLASS(TCustomControl, TWinControl)

uint16_t KeyCodeFromQt(int QtKey) {
  // Qt numbers these keys by their upper-case ASCII characters, as the key codes do, so the value
  // passes through unchanged.
  if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
    return static_cast<uint16_t>(QtKey);
  // Both ranges run without gaps, so the offset carries over: F5 gives 112 + 4 = 116.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  // ssDouble is not set here; a double click is told through DblClick instead.
  TShiftState s;
  if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
  if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// The widget of a TCustomControl: every event goes to the control.
class TCustomControlWidget : public QWidget {
 public:
  void Detach() noexcept { FOwner = nullptr; }
  explicit TCustomControlWidget(TCustomControl* Owner) : FOwner(Owner) {
    // Qt does not erase the background before an opaque paint, so a Paint override has to cover
    // the whole area or old pixels may remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and MouseMove would miss plain
    // hovering.
    setMouseTracking(true);
    // TControl::SetTabStop changes the policy only of a widget that can already take focus, so it
    // must not start as NoFocus.
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (FOwner)
      Guarded(FOwner, [&] {
        QPainter painter(this);
        TPaintCanvas canvas(painter);
        canvas.Font.Assign(FOwner->Font());
        FOwner->Paint(canvas);
      });
  }
  // When this returns false, b has not been set, so callers leave before reading it.
  static bool Button(const QMouseEvent* e, TMouseButton& b) {
    switch (e->button()) {
      case Qt::LeftButton: b = mbLeft; return true;
      case Qt::RightButton: b = mbRight; return true;
      case Qt::MiddleButton: b = mbMiddle; return true;
      default: return false;
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    TMouseButton b;
    if (!Button(e, b)) return;
    const QPoint p = e->position().toPoint();
    if (b == mbLeft) FLeftPressed = true;
    if (FOwner)
      Guarded(FOwner, [&] { FOwner->MouseDown(b, ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y()); });
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Qt sends this event in place of the second press. Passing it on as a press keeps MouseDown
    // and MouseUp paired; with ClickEvents on, a left double click runs MouseDown, MouseUp, Click,
    // MouseDown, DblClick, MouseUp, Click.
    mousePressEvent(e);
    if (FOwner) Guarded(FOwner, [&] { FOwner->DblClick(); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (FOwner)
      Guarded(FOwner, [&] { FOwner->MouseMove(ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    TMouseButton b;
    if (!Button(e, b)) return;
    const QPoint p = e->position().toPoint();
    // A click needs both a left press that began here and a release inside the widget; dragging
    // out and letting go gives MouseUp alone. The result is fixed before the handlers run, and
    // MouseUp comes before Click.
    const bool click = b == mbLeft && FLeftPressed && rect().contains(p);
    if (b == mbLeft) FLeftPressed = false;
    if (FOwner)
      Guarded(FOwner, [&] {
        FOwner->MouseUp(b, ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
        if (click && FOwner->ClickEvents()) FOwner->Click();
      });
  }
  void wheelEvent(QWheelEvent* e) override {
    const QPoint p = e->position().toPoint();
    // Stays false when there is no owner or the handler throws before returning; the event is then
    // not accepted, and Qt offers it to the parent widget.
    bool handled = false;
    if (FOwner)
      Guarded(FOwner, [&] {
        handled =
            FOwner->DoMouseWheel(ShiftStateFromQt(e->modifiers(), e->buttons()), e->angleDelta().y(), {p.x(), p.y()});
      });
    e->setAccepted(handled);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // KeyDown gets the key by reference, and a handler that sets it to 0 uses it up. A key left
    // non-zero goes on to QWidget, which lets the parent widget have it. Keys without a code skip
    // KeyDown altogether.
    uint16_t key = KeyCodeFromQt(e->key());
    if (key == 0 || !FOwner) {
      QWidget::keyPressEvent(e);
      return;
    }
    if (FOwner) Guarded(FOwner, [&] { FOwner->KeyDown(key, ShiftStateFromQt(e->modifiers(), Qt::NoButton)); });
    if (key != 0) QWidget::keyPressEvent(e);
  }
  void enterEvent(QEnterEvent*) override {
    if (FOwner) Guarded(FOwner, [&] { FOwner->MouseEnter(); });
  }
  void leaveEvent(QEvent*) override {
    if (FOwner) Guarded(FOwner, [&] { FOwner->MouseLeave(); });
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    if (FOwner) Guarded(FOwner, [&] { FOwner->DoEnter(); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    if (FOwner) Guarded(FOwner, [&] { FOwner->DoExit(); });
  }
  void resizeEvent(QResizeEvent*) override {
    if (FOwner) Guarded(FOwner, [&] { FOwner->Resize(); });
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (FOwner && e->type() == QEvent::EnabledChange) Guarded(FOwner, [&] { FOwner->EnabledChanged(); });
  }

 private:
  TCustomControl* FOwner;
  bool FLeftPressed = false;
};

// The widget receives this before the base class is built, so its constructor may store the
// pointer but must not call through it.
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner, new TCustomControlWidget(this)) {}

TCustomControl::~TCustomControl() {
  // Has to happen in this destructor: by the time ~TControl deletes the widget, the handlers and
  // events of this class are gone. Handle() is null if Qt destroyed the widget first, and the cast
  // then gives null as well.
  if (auto* w = dynamic_cast<TCustomControlWidget*>(Handle())) w->Detach();
}

void TCustomControl::Repaint() {
  if (Handle()) Handle()->repaint();
}

QImage TCustomControl::PaintToImage() {
  // A QImage with a zero side is a null image that QPainter cannot paint on, hence at least 1 by
  // 1.
  QImage image(std::max(Width(), 1), std::max(Height(), 1), QImage::Format_ARGB32);
  // New QImage pixels are uninitialised, so they are cleared before Paint, which may leave some
  // untouched.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  TPaintCanvas canvas(painter);
  canvas.Font.Assign(Font());
  Paint(canvas);
  return image;
}

void TCustomControl::Paint(TPaintCanvas& Canvas) {
  Canvas.Brush.Color = Color();
  Canvas.FillRect({0, 0, Width(), Height()});
}

void TCustomControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TCustomControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TCustomControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
bool TCustomControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}
void TCustomControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TCustomControl::MouseEnter() { FMouseInControl = true; }
void TCustomControl::MouseLeave() { FMouseInControl = false; }
void TCustomControl::DoEnter() {
  // Asks for a repaint on gaining focus, as DoExit does on losing it, so that a Paint override can
  // draw the focus state.
  Invalidate();
  if (OnEnter) OnEnter(this);
}
void TCustomControl::DoExit() {
  Invalidate();
  if (OnExit) OnExit(this);
}
void TCustomControl::Resize() {
  if (OnResize) OnResize(this);
}
void TCustomControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
