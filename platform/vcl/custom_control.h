// A windowed control that paints itself: the base of the controls drawn
// from pictures. Its widget forwards paint, mouse, wheel, keys, enter and
// leave, focus and resize to the virtual handlers below, each inside
// Guarded so that no exception crosses Qt.
#pragma once

#include <cstdint>

#include "platform/core/classes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/paint_canvas.h"

class QWidget;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;
enum class TShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using enum TShiftStateFlag;
using TShiftState = TEnumSet<TShiftStateFlag>;

// Key codes of the keys the controls handle.
inline constexpr uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
                          VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
                          VK_DOWN = 40, VK_DELETE = 46, VK_F1 = 112;

using TMouseEvent = TDelegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TDelegate<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TDelegate<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TMouseWheelEvent =
    TDelegate<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;

class TCustomControl : public TWinControl {
  KV_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* AOwner);
  // Detaches the widget first: events it gets while going away reach no
  // half-destroyed control.
  ~TCustomControl() override;

  // Paints at once when the widget is visible, else on the next paint.
  void Repaint();
  // Paints the control into an image of its size (tests, off-screen use).
  QImage PaintToImage();

  bool MouseInControl() const noexcept { return FMouseInControl; }
  // A left press and release inside the control runs Click (OnClick);
  // controls that click on their own terms leave it off.
  bool ClickEvents() const noexcept { return FClickEvents; }
  void SetClickEvents(bool Value) noexcept { FClickEvents = Value; }

  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnEnter, OnExit, OnResize, OnDblClick;

  // The handlers, public so that tests and owners can drive them as the
  // window system would. Overrides call the base to fire the events.
  virtual void Paint(TPaintCanvas& Canvas);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // MousePos in client pixels; true when handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void DoEnter();
  virtual void DoExit();
  virtual void Resize();
  virtual void DblClick();
  virtual void EnabledChanged() { Invalidate(); }

 protected:
  // Keeps the hover state when a subclass takes the events over.
  bool FMouseInControl = false;
  bool FClickEvents = false;

 private:
  friend class TCustomControlWidget;
};

// The key code of a Qt key (letters and digits as their upper-case
// characters); 0 for keys without one.
uint16_t KeyCodeFromQt(int QtKey);
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
