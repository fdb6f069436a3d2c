// Qt's key, mouse and wheel events as the window messages the view's
// handlers and the overlay desktop expect (window_messages.h).
//
// Keys: WM_KEYDOWN / WM_KEYUP with the virtual-key code in WParam, or the
// WM_SYS variants while Alt is held and for F10; a press that types a
// character is followed by WM_CHAR (WM_SYSCHAR with Alt) carrying its
// Windows-1252 byte, and by none when the character has no such byte.
// LParam: repeat count, scan code, extended flag, Alt, previous state and
// transition. Mouse: 512..521 with the MK_ flags in WParam and signed
// 16-bit client coordinates in LParam; double clicks as DBLCLK messages;
// leaving the window as CM_MOUSELEAVE. Wheel: WM_MOUSEWHEEL with the
// delta in WParam's high word and screen coordinates in LParam.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/loop/window_messages.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// The virtual-key code of a Qt key (with the keypad flag for the number
// pad); 0 for keys without one.
uint16_t VirtualKeyOfQtKey(int key, bool keypad);

// The messages of a key press or release (one or two).
std::vector<TMessage> TranslateKeyEvent(const QKeyEvent& Event);
// The message of a button press, release, double click or move; false for
// buttons that have none (the side buttons).
bool TranslateMouseEvent(const QMouseEvent& Event, TMessage& Message);
TMessage TranslateWheelEvent(const QWheelEvent& Event);
// Client coordinates and held buttons of the pointer, for the hit test.
TMessage HitTestMessage(int32_t ScreenX, int32_t ScreenY);
