// What the window-layer tests share: the application on Qt's offscreen
// platform for the whole program, and the means to drive a modal form from
// inside its own loop. Included by one source file of each test program:
// the suppression hook and the environment below are defined here, not
// inline, so that they exist whether or not anything names them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "platform/vcl/forms.h"

// fontconfig keeps a cache it never frees; Qt loads it with the first font.
// Weak, since every window test file of a program includes it and a test
// file may name more libraries in a definition of its own.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

class OffscreenQt : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application()->EnsureInitialized();
  }
};
const auto* const GQtEnvironment = ::testing::AddGlobalTestEnvironment(new OffscreenQt);

// Runs Action on the innermost modal form once its loop runs.
inline void WhenModal(std::function<void(TForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen()->ActiveForm()); });
}

// A key press without modifiers, sent to the form.
inline void Press(TForm* form, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(form->Handle(), &press);
}

// An application help handler that records what it is asked and answers
// that it showed the help itself.
struct THelpRecorder {
  int Calls = 0, Context = -1;
  std::string File;
  bool Help(int Ctx, const std::string& F, bool& CallHelp) {
    ++Calls;
    Context = Ctx;
    File = F;
    CallHelp = false;
    return true;
  }
};
