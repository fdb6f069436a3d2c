// The event pump of the window layer: a network wait hands the Qt event
// loop its pending events between polls, so that the windows stay alive
// and the HTTP client's sockets are served.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include "multiplayer/event_pump.h"

class TQtEventPump final : public IEventPump {
 public:
  void ProcessPendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }
};

// The pump of the program's windows.
inline TQtEventPump& QtEventPump() {
  static TQtEventPump pump;
  return pump;
}
