// Window messages as the overlay desktop and the view's handlers speak
// them: the message numbers, parameter layouts and flag bits of the
// system the simulator was designed on, so that the desktop's dispatch
// keeps its shape. The view window makes them from the window system's
// events; nothing here depends on a window toolkit.
#pragma once

#include <cstdint>

#include "platform/core/delegates.h"

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using TWndMethod = TDelegate<void(TMessage& Message)>;

inline constexpr uint32_t WM_NCHITTEST = 0x0084;
inline constexpr uint32_t WM_GETDLGCODE = 0x0087;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_DEADCHAR = 0x0103;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
inline constexpr uint32_t WM_KEYLAST = 0x0108;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// The control-level "mouse left the control" message.
inline constexpr uint32_t CM_MOUSELEAVE = 0xB014;
// Deferred release of an overlay form: WParam carries the form's handle.
inline constexpr uint32_t WM_D2D_FREEFORM = 0x2403;
// Names an overlay form across an event-loop turn. Handles count up from 1
// and are never reused while the process runs, so a message that arrives
// after its form (or its whole desktop) is gone finds nothing, even when a
// new form now lives at the old one's address. 0 names no form.
using TD2DFormHandle = uint64_t;
static_assert(sizeof(uintptr_t) >= sizeof(TD2DFormHandle), "WParam carries a whole form handle");

// Hit-test answers.
inline constexpr intptr_t HTCLIENT = 1;
inline constexpr intptr_t HTCAPTION = 2;
// WM_GETDLGCODE: arrows, tab and all keys.
inline constexpr intptr_t DLGC_WANTALLKEYS_ARROWS_TAB = 7;

// Mouse key-state flags in WParam.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;
inline constexpr uint32_t MK_XBUTTON1 = 0x0020;
inline constexpr uint32_t MK_XBUTTON2 = 0x0040;

// Virtual-key codes the view's own handlers test.
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;
inline constexpr uint16_t VK_F10 = 0x79;

// Key message LParam: repeat count (bits 0..15), scan code (16..23),
// extended key (24), Alt held (29), key was down before (30), key is
// being released (31).
constexpr intptr_t KeyLParam(uint32_t repeat, uint32_t scanCode, bool extended, bool alt, bool wasDown,
                             bool releasing) {
  const uint32_t v = (repeat & 0xFFFFu) | ((scanCode & 0xFFu) << 16) | (extended ? 1u << 24 : 0) |
                     (alt ? 1u << 29 : 0) | (wasDown ? 1u << 30 : 0) | (releasing ? 1u << 31 : 0);
  return intptr_t(int32_t(v));
}

// Mouse LParam: x in the low word, y in the high word, each a signed 16-bit
// number.
constexpr intptr_t PointLParam(int32_t x, int32_t y) {
  return intptr_t(int32_t((uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16)));
}
constexpr int16_t LParamX(intptr_t l) { return int16_t(uint16_t(uint32_t(l) & 0xFFFFu)); }
constexpr int16_t LParamY(intptr_t l) { return int16_t(uint16_t((uint32_t(l) >> 16) & 0xFFFFu)); }

// A window whose message handling can be taken over: the view hooks its
// form through this (saving the form's procedure and calling it for
// whatever it does not handle itself).
class ISimWindowProcHost {
 public:
  virtual ~ISimWindowProcHost() = default;
  virtual TWndMethod WindowProc() const = 0;
  virtual void SetWindowProc(TWndMethod Proc) = 0;
};
