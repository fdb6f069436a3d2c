// A desktop with one active form, driven by window messages, for the
// widget tests: clicks, drags and wheel turns in desktop pixels, keys and
// characters to the form's focused child, and frames of the simulation.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_form.h"

struct TWidgetDesk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TD2DForm* form = new TD2DForm(nullptr, nullptr, nullptr);
  TSimInfo frame{};

  // The form starts at the desktop's origin and matches its 800 x 600 size, so a child's bounds in
  // the form are also desktop pixels.
  TWidgetDesk() {
    desk.SetBounds(0, 0, 800, 600);
    desk.CreateDeviceObjectsTree();
    frame.RealDT = 0.02f;
    desk.StartSimulationTree(frame);
    form->SetFormOptions(0);
    form->SetBounds(0, 0, 800, 600);
    form->SetParent(&desk);
    desk.SetActiveForm(form);
  }
  // Keys becomes the WParam as given; button state isn't remembered between calls, so a move
  // during a drag must pass MK_LBUTTON itself.
  void Send(uint32_t Msg, int32_t X, int32_t Y, uintptr_t Keys = 0) {
    TMessage m{Msg, Keys, PointLParam(X, Y), 0};
    desk.MouseMessage(m);
  }
  void Press(int32_t X, int32_t Y, uintptr_t Keys = 0) {
    Send(WM_MOUSEMOVE, X, Y);
    Send(WM_LBUTTONDOWN, X, Y, MK_LBUTTON | Keys);
  }
  void Release(int32_t X, int32_t Y) { Send(WM_LBUTTONUP, X, Y); }
  void Click(int32_t X, int32_t Y) {
    Press(X, Y);
    Release(X, Y);
  }
  void RightClick(int32_t X, int32_t Y) {
    Send(WM_MOUSEMOVE, X, Y);
    Send(WM_RBUTTONDOWN, X, Y, MK_RBUTTON);
    Send(WM_RBUTTONUP, X, Y);
  }
  // One move jumps straight to the end point, so tests of intermediate positions send their own
  // moves.
  void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    Press(X0, Y0);
    Send(WM_MOUSEMOVE, X1, Y1, MK_LBUTTON);
    Release(X1, Y1);
  }
  void Wheel(int32_t X, int32_t Y, int16_t Delta) {
    Send(WM_MOUSEMOVE, X, Y);
    // The signed delta sits in the high word: -120 becomes 0xFF88 and the WParam 0xFF880000, with
    // no sign bits spilling above it.
    TMessage m{WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(Delta)) << 16), PointLParam(X, Y), 0};
    desk.MouseMessage(m);
  }
  // Sends no WM_CHAR, so text has to go through Char.
  void Key(uint16_t K) {
    TMessage down{WM_KEYDOWN, K, KeyLParam(1, 0, false, false, false, false), 0};
    desk.KeyMessage(down);
    TMessage up{WM_KEYUP, K, KeyLParam(1, 0, false, false, false, true), 0};
    desk.KeyMessage(up);
  }
  void Char(char C) {
    // Through uint8_t, so a negative char does not widen into a huge WParam.
    TMessage m{WM_CHAR, uint8_t(C), KeyLParam(1, 0, false, false, false, false), 0};
    desk.KeyMessage(m);
  }
  void Type(std::initializer_list<uint16_t> Keys) {
    for (uint16_t k : Keys) Key(k);
  }
  void Frame() { desk.SimulateTree(frame); }
};
