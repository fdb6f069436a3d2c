// Runs the Qt event loop from a test until a condition holds or a time
// runs out, so that timers, frames and posted events happen as they do in
// the program while the test waits for them.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

// Returns once Done answers true (asked every PollMs) or after TimeoutMs;
// the caller checks afterwards which of the two it was.
inline void RunEvents(const std::function<bool()>& Done, int TimeoutMs, int PollMs = 5) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Done()) loop.quit();
  });
  poll.start(PollMs);
  QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
}
