/*
 * Carries out window commands on the top-level window of a given widget. The methods for that
 * window first ask Top(), which is null once the widget is gone; they then do nothing, or answer
 * Normal or false.
 */
#include "platform/vcl/host_window.h"

#include <QApplication>
#include <QMetaObject>

void TQtHostWindow::PostClose() {
  // Queued, so the close runs from the event loop after the caller has returned; a window that
  // deletes itself on closing does not vanish under its caller.
  if (QWidget* w = Top()) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
}

THostWindowState TQtHostWindow::WindowState() const {
  QWidget* w = Top();
  if (!w) return THostWindowState::Normal;
  const Qt::WindowStates s = w->windowState();
  // Tested first, because a minimised window can keep its maximised bit as well.
  if (s & Qt::WindowMinimized) return THostWindowState::Minimized;
  if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return THostWindowState::Maximized;
  return THostWindowState::Normal;
}

void TQtHostWindow::SetWindowState(THostWindowState State) {
  QWidget* w = Top();
  if (!w) return;
  switch (State) {
    case THostWindowState::Normal: w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); break;
    case THostWindowState::Minimized: w->setWindowState(w->windowState() | Qt::WindowMinimized); break;
    case THostWindowState::Maximized:
      // The minimised bit must go, or WindowState() would still answer Minimized.
      w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      break;
  }
}

bool TQtHostWindow::IsActiveWindow() const {
  QWidget* w = Top();
  return w && QApplication::activeWindow() == w;
}

bool TQtHostWindow::IsMainOrModal() const {
  QWidget* w = Top();
  return w && (FMain || w->isModal());
}

void TQtHostWindow::MinimizeApplication() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->setWindowState(w->windowState() | Qt::WindowMinimized);
}
