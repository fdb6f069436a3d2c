#include "engine3d/view/message_translation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "platform/core/text.h"
#include "platform/input/keyboard_mouse.h"

namespace {

struct TKeyPair {
  int Key;
  uint16_t VK;
};

// Keys whose code is not a letter, digit or function key. The punctuation
// keys answer the same code shifted or not, as their physical key does.
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},     {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, 0x10},       {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_AltGr, 0x12},      {Qt::Key_Pause, 0x13},       {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},      {Qt::Key_PageUp, 0x21},      {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},        {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},       {Qt::Key_Print, 0x2C},       {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Meta, 0x5B},       {Qt::Key_Menu, 0x5D},        {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},       {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},      {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},        {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},    {Qt::Key_Greater, 0xBE},     {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},  {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_AsciiTilde, 0xC0},  {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},         {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
};

// Shifted digits on a US keyboard, which keep the digit's code.
constexpr TKeyPair kShiftedDigits[] = {
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},   {Qt::Key_ParenLeft, '9'},
};

uint16_t KeypadKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(0x60 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 0x6E;
    case Qt::Key_Slash: return 0x6F;
    case Qt::Key_Enter: return 0x0D;
    default: return 0;
  }
}

uint32_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  uint32_t f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (buttons & Qt::XButton1) f |= MK_XBUTTON1;
  if (buttons & Qt::XButton2) f |= MK_XBUTTON2;
  if (modifiers & Qt::ShiftModifier) f |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

int32_t Pixel(double v) { return int32_t(std::floor(v)); }

}  // namespace

uint16_t VirtualKeyOfQtKey(int key, bool keypad) {
  if (keypad) {
    if (uint16_t vk = KeypadKey(key)) return vk;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint16_t(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(0x70 + (key - Qt::Key_F1));
  for (const TKeyPair& p : kKeys)
    if (p.Key == key) return p.VK;
  for (const TKeyPair& p : kShiftedDigits)
    if (p.Key == key) return p.VK;
  return 0;
}

std::vector<TMessage> TranslateKeyEvent(const QKeyEvent& e) {
  std::vector<TMessage> out;
  const bool press = e.type() == QEvent::KeyPress;
  const int key = e.key();
  const uint16_t vk = VirtualKeyOfQtKey(key, (e.modifiers() & Qt::KeypadModifier) != 0);
  const bool alt = (e.modifiers() & Qt::AltModifier) || (press && key == Qt::Key_Alt);
  const uint8_t code = ScanCodeOfNativeKey(e.nativeScanCode());
  const bool extended = (code & 0x80) != 0;
  const uint32_t scan = code & 0x7F;
  const bool system = alt || vk == VK_F10;
  TMessage m;
  m.Msg = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  m.WParam = vk;
  // A release always had the key down; a press had it only when repeating.
  m.LParam = KeyLParam(press ? uint32_t(std::max(1, e.count())) : 1u, scan, extended, alt,
                       !press || e.isAutoRepeat(), !press);
  if (vk != 0) out.push_back(m);
  // Delete types no character on the system the messages come from.
  if (!press || e.text().isEmpty() || vk == 0x2E) return out;
  const std::u16string text(reinterpret_cast<const char16_t*>(e.text().utf16()), size_t(e.text().size()));
  const std::string bytes = Utf16ToCp1252(text);
  // Characters without a byte of their own came back as '?'.
  if (bytes.size() != 1 || (bytes[0] == '?' && text != u"?")) return out;
  TMessage c = m;
  c.Msg = alt ? WM_SYSCHAR : WM_CHAR;
  c.WParam = uint8_t(bytes[0]);
  out.push_back(c);
  return out;
}

bool TranslateMouseEvent(const QMouseEvent& e, TMessage& m) {
  m = {};
  m.WParam = MouseKeyFlags(e.buttons(), e.modifiers());
  m.LParam = PointLParam(Pixel(e.position().x()), Pixel(e.position().y()));
  if (e.type() == QEvent::MouseMove) {
    m.Msg = WM_MOUSEMOVE;
    return true;
  }
  int index;
  switch (e.button()) {
    case Qt::LeftButton: index = 0; break;
    case Qt::RightButton: index = 1; break;
    case Qt::MiddleButton: index = 2; break;
    default: return false;
  }
  const uint32_t down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  switch (e.type()) {
    case QEvent::MouseButtonPress: m.Msg = down[index]; break;
    case QEvent::MouseButtonRelease: m.Msg = down[index] + 1; break;
    case QEvent::MouseButtonDblClick: m.Msg = down[index] + 2; break;
    default: return false;
  }
  return true;
}

TMessage TranslateWheelEvent(const QWheelEvent& e) {
  TMessage m;
  m.Msg = WM_MOUSEWHEEL;
  const int32_t delta = std::clamp(e.angleDelta().y(), -32768, 32767);
  m.WParam = (MouseKeyFlags(e.buttons(), e.modifiers()) & 0xFFFFu) | (uint32_t(uint16_t(int16_t(delta))) << 16);
  m.LParam = PointLParam(Pixel(e.globalPosition().x()), Pixel(e.globalPosition().y()));
  return m;
}

TMessage HitTestMessage(int32_t ScreenX, int32_t ScreenY) {
  TMessage m;
  m.Msg = WM_NCHITTEST;
  m.LParam = PointLParam(ScreenX, ScreenY);
  return m;
}
