/*
 * Finds the control under a form point and drags a form by its background. An event filter on the
 * form's widget puts each left press to the hit test; after a caption answer the window manager is
 * asked first, and if it declines, FDragging and FGrab carry the move from event to event until a
 * button is released.
 */
#include "simulator/launcher/background_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "platform/vcl/forms.h"

TControl* ControlAtFormPoint(TForm* Form, TPoint ClientPoint) {
  TWinControl* parent = Form;
  TPoint p = ClientPoint;
  TControl* found = nullptr;
  for (;;) {
    TControl* hit = nullptr;
    // Counts down so that the later child wins an overlap. The right and bottom edges are outside:
    // Left 10 and Width 20 take x 10 to 29.
    for (int i = parent->ControlCount() - 1; i >= 0; --i) {
      TControl* c = parent->Controls(i);
      if (c->Visible() && p.X >= c->Left() && p.X < c->Left() + c->Width() && p.Y >= c->Top() &&
          p.Y < c->Top() + c->Height()) {
        hit = c;
        break;
      }
    }
    if (!hit) return found;
    found = hit;
    auto* win = DynamicCast<TWinControl>(hit);
    if (!win || win->ControlCount() == 0) return found;
    // A child's position counts from its parent: (30, 50) in a control at (14, 44) becomes (16,
    // 6).
    p = {p.X - hit->Left(), p.Y - hit->Top()};
    parent = win;
  }
}

TBackgroundDrag::TBackgroundDrag(TForm* Form, std::function<int(TPoint ScreenPoint)> HitTest)
    : QObject(Form->Handle()), FForm(Form), FHitTest(std::move(HitTest)) {
  Form->Handle()->installEventFilter(this);
}

bool TBackgroundDrag::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FForm->Handle()) return false;
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() != Qt::LeftButton) return false;
      const QPoint global = e->globalPosition().toPoint();
      if (FHitTest({global.x(), global.y()}) != HTCAPTION) return false;
      QWindow* window = FForm->Handle()->windowHandle();
      if (window && window->startSystemMove()) return true;
      FDragging = true;
      // Pressing at (500, 300) on a window at (400, 250) keeps (100, 50).
      FGrab = {global.x() - FForm->Left(), global.y() - FForm->Top()};
      return true;
    }
    case QEvent::MouseMove: {
      if (!FDragging) return false;
      const QPoint global = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
      FForm->SetBounds(global.x() - FGrab.X, global.y() - FGrab.Y, FForm->Width(), FForm->Height());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!FDragging) return false;
      FDragging = false;
      return true;
    default:
      return false;
  }
}
