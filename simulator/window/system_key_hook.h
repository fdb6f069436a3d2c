// The application's message hook of the simulator window.
//
// Alt with the numeric keypad's add or subtract key reaches programs as a
// system key, which desktops take for their own (the start of a character
// entered by its code, a window-manager chord); in the simulator those
// keys belong to the view. While the hook is installed such a system-key
// message is marked handled before any window sees it: the key press goes
// no further as a window message, while the keyboard state that the input
// bindings read still learns of the key. Every other message passes.
//
// Main thread only.
#pragma once

#include <memory>

#include "engine3d/loop/window_messages.h"

class QObject;

// WM_SYSKEYDOWN of the keypad's add (107) or subtract (109) key.
bool IsSwallowedSystemKey(const TMessage& Message) noexcept;

// Installed on the Qt application from construction to destruction.
class TSystemKeyHook {
 public:
  TSystemKeyHook();
  ~TSystemKeyHook();
  TSystemKeyHook(const TSystemKeyHook&) = delete;
  TSystemKeyHook& operator=(const TSystemKeyHook&) = delete;

 private:
  std::unique_ptr<QObject> FFilter;
};
