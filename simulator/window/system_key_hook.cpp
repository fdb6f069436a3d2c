/*
 * An event filter on the whole application turns each key press into window messages and consumes
 * the press if one of them is a system key-down for 107 or 109. The hook object owns the filter,
 * installing it on construction and removing it on destruction, so it has an effect only if the
 * application object exists first.
 */
#include "simulator/window/system_key_hook.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "engine3d/view/message_translation.h"
#include "platform/core/clocks.h"
#include "platform/input/keyboard_mouse.h"

namespace {

constexpr uintptr_t kVkAdd = 107, kVkSubtract = 109;

class TSystemKeyFilter final : public QObject {
 public:
  bool eventFilter(QObject* Receiver, QEvent* E) override {
    if (E->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(E);
    for (const TMessage& m : TranslateKeyEvent(*key)) {
      if (!IsSwallowedSystemKey(m)) continue;
      // A widget's key event passes its top-level window first; only the
      // message windows of the view feed the keyboard state, once.
      if (qobject_cast<QWindow*>(Receiver) && !Receiver->inherits("QWidgetWindow") && !key->isAutoRepeat())
        SystemKeyboardMouse().KeyEvent(key->nativeScanCode(), true, timeGetTime());
      // True ends Qt's delivery of this event, so auto-repeats are consumed too, though they never
      // reach the keyboard state.
      return true;
    }
    return false;
  }
};

}  // namespace

bool IsSwallowedSystemKey(const TMessage& Message) noexcept {
  return Message.Msg == WM_SYSKEYDOWN && (Message.WParam == kVkAdd || Message.WParam == kVkSubtract);
}

TSystemKeyHook::TSystemKeyHook() : FFilter(std::make_unique<TSystemKeyFilter>()) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(FFilter.get());
}

TSystemKeyHook::~TSystemKeyHook() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(FFilter.get());
}
