// Moving a borderless launcher-side window by dragging its background.
//
// The window answers a hit test for a screen point: HTCLIENT over its own
// controls that take the mouse, HTCAPTION elsewhere. A left press where the
// answer is HTCAPTION moves the window: through the window manager when it
// offers that, else by following the mouse until the button is released.
#pragma once

#include <QObject>

#include <functional>

#include "platform/vcl/graphics.h"

class TForm;
class TControl;

inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;

// The visible child control of Form under a point in Form's client pixels,
// topmost first, searched into windowed children; null for the background.
TControl* ControlAtFormPoint(TForm* Form, TPoint ClientPoint);

class TBackgroundDrag : public QObject {
 public:
  // HitTest(screen point) gives HTCLIENT or HTCAPTION. Installs itself on
  // the form's window; destroyed with it.
  TBackgroundDrag(TForm* Form, std::function<int(TPoint ScreenPoint)> HitTest);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TForm* FForm;
  std::function<int(TPoint)> FHitTest;
  bool FDragging = false;
  TPoint FGrab{};
};
