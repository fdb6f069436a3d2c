/*
 * Keeps at most one entry of its own on Qt's override cursor stack, whatever cursor numbers
 * arrive.
 */
#include "simulator/window/qt_screen_cursor.h"

#include <QGuiApplication>

#include "platform/vcl/cursors.h"

static_assert(kScreenCursorDefault == crDefault && kScreenCursorHourGlass == crHourGlass);

TQtScreenCursor::~TQtScreenCursor() { SetCursor(kScreenCursorDefault); }

void TQtScreenCursor::SetCursor(int16_t Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  // Without a GUI application the number is only remembered.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (Value == kScreenCursorDefault) {
    if (FOverride) QGuiApplication::restoreOverrideCursor();
    FOverride = false;
  } else if (FOverride) {
    // Replaces the entry; a second push would outlast the single restore above.
    QGuiApplication::changeOverrideCursor(CursorFor(Value));
  } else {
    QGuiApplication::setOverrideCursor(CursorFor(Value));
    FOverride = true;
  }
}
