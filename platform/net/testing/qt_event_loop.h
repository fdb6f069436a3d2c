// Test helpers that run the Qt event loop for the HTTP client and its users:
// a core application for the whole test program, a wait on a condition and
// a plain wait for events that must not come.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

// A QCoreApplication for the test program's lifetime; register it once per
// program with ::testing::AddGlobalTestEnvironment.
class TCoreApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QCoreApplication> FApp;
};

// Runs the event loop until Done holds or Seconds pass; false on time-out.
// A 5 ms timer keeps the loop waking so that Done is checked even when no
// event comes.
inline bool RunUntil(const std::function<bool()>& Done, double Seconds = 60.0) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.start(5);
  while (!Done()) {
    if (clock.elapsed() > Seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

// Lets the loop run for Ms milliseconds, for events that must not come.
inline void RunFor(int Ms) {
  RunUntil([] { return false; }, Ms / 1000.0);
}
