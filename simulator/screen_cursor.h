// The screen's mouse cursor as the window-less controller sees it.
//
// Loading a boat or a scenery takes seconds, and the user should see the
// hourglass meanwhile; the controller has no window code, so it asks for
// the cursor through this interface, which the simulator window fills with
// the window layer's cursor (numbers of platform/vcl/cursors.h). Without a
// window nothing is shown and nothing fails.
#pragma once

#include <cstdint>

// The numbers the controller asks for (the window layer's crDefault and
// crHourGlass).
inline constexpr int16_t kScreenCursorDefault = 0;
inline constexpr int16_t kScreenCursorHourGlass = -11;

class IScreenCursor {
 public:
  virtual ~IScreenCursor() = default;
  virtual int16_t Cursor() const = 0;
  virtual void SetCursor(int16_t Value) = 0;
};

// The installed cursor, or null. The window installs its own for its
// lifetime and puts the previous one back; main thread only.
IScreenCursor* ScreenCursor() noexcept;
// Answers the one it replaces.
IScreenCursor* SetScreenCursor(IScreenCursor* Cursor) noexcept;

// Shows the hourglass from construction to destruction and then puts the
// cursor it found back, also when the work in between throws.
class THourGlassCursor {
 public:
  THourGlassCursor();
  ~THourGlassCursor();
  THourGlassCursor(const THourGlassCursor&) = delete;
  THourGlassCursor& operator=(const THourGlassCursor&) = delete;

 private:
  IScreenCursor* FCursor;
  int16_t FSaved = kScreenCursorDefault;
};
