#include "simulator/screen_cursor.h"

namespace {
IScreenCursor* GCursor = nullptr;
}  // namespace

IScreenCursor* ScreenCursor() noexcept { return GCursor; }

IScreenCursor* SetScreenCursor(IScreenCursor* Cursor) noexcept {
  IScreenCursor* previous = GCursor;
  GCursor = Cursor;
  return previous;
}

THourGlassCursor::THourGlassCursor() : FCursor(GCursor) {
  if (!FCursor) return;
  FSaved = FCursor->Cursor();
  FCursor->SetCursor(kScreenCursorHourGlass);
}

THourGlassCursor::~THourGlassCursor() {
  // The cursor service may have been replaced meanwhile: the one that
  // showed the hourglass takes it away.
  if (FCursor) FCursor->SetCursor(FSaved);
}
