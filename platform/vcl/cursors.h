// Mouse cursors by number: the standard ones (negative) map to Qt's
// shapes; programs register their own under positive numbers.
#pragma once

#include <QCursor>
#include <cstdint>

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crNo = -18, crHelp = -20,
                         crHandPoint = -21, crSizeAll = -22;
// The overlay's image buttons ask for this one: a pointing hand.
inline constexpr TCursor crOverlayHandPoint = 3006;

// Replaces a registered cursor of that number.
void RegisterCursor(TCursor Id, const QCursor& Cursor);
bool CursorRegistered(TCursor Id);
// The registered or standard cursor; the arrow for unknown numbers.
QCursor CursorFor(TCursor Id);
