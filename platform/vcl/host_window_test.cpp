// The caption bar's host window over a real Qt window: the states asked
// for (no window manager runs under the test display, so the requested
// state is what is checked), the posted close and the program-wide
// minimise.
#include "platform/vcl/host_window.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/vcl/cursors.h"
#include "platform/vcl/vcl_testing.h"

namespace {

TEST(QtHostWindow, RequestedStatesFollowTheButtons) {
  QWidget top;
  QWidget child(&top);
  top.show();
  TQtHostWindow host(&child, false);  // a child names its top-level window
  struct Row {
    THostWindowState set;
    Qt::WindowStates expected;
  } rows[] = {
      {THostWindowState::Maximized, Qt::WindowMaximized},
      {THostWindowState::Normal, Qt::WindowNoState},
      {THostWindowState::Minimized, Qt::WindowMinimized},
      {THostWindowState::Maximized, Qt::WindowMaximized},
  };
  for (const Row& r : rows) {
    host.SetWindowState(r.set);
    EXPECT_EQ(top.windowState(), r.expected) << int(r.set);
    EXPECT_EQ(host.WindowState(), r.set);
  }
  EXPECT_FALSE(host.IsMainOrModal());
  EXPECT_TRUE(TQtHostWindow(&top, true).IsMainOrModal());
}

TEST(QtHostWindow, CloseIsPostedNotCalled) {
  auto* top = new QWidget;
  top->setAttribute(Qt::WA_DeleteOnClose);
  top->show();
  TQtHostWindow host(top, true);
  host.PostClose();
  EXPECT_TRUE(top->isVisible()) << "still open until the event loop runs";
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The window is gone: the host forgets it and does nothing more.
  EXPECT_EQ(host.WindowState(), THostWindowState::Normal);
  host.PostClose();
  host.SetWindowState(THostWindowState::Maximized);
  EXPECT_FALSE(host.IsActiveWindow());
}

TEST(QtHostWindow, MinimisingTheProgramMinimisesEveryShownWindow) {
  QWidget a, b, hidden;
  a.show();
  b.show();
  TQtHostWindow(&a, true).MinimizeApplication();
  EXPECT_TRUE(a.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(b.windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(hidden.windowState() & Qt::WindowMinimized);
}

TEST(QtHostWindow, OverlayHandCursorIsAPointingHand) {
  EXPECT_EQ(CursorFor(3006).shape(), Qt::PointingHandCursor);
}

}  // namespace
