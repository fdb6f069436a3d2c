// The screen cursor of the simulator's window-less parts on Qt: the cursor
// numbers of the window layer (platform/vcl/cursors.h) shown as the
// application's override cursor, over every window of the program.
#pragma once

#include "simulator/screen_cursor.h"

class TQtScreenCursor final : public IScreenCursor {
 public:
  // Takes an override cursor it put up away again.
  ~TQtScreenCursor() override;
  int16_t Cursor() const override { return FCursor; }
  // The default cursor takes the override away.
  void SetCursor(int16_t Value) override;

 private:
  int16_t FCursor = kScreenCursorDefault;
  bool FOverride = false;
};
