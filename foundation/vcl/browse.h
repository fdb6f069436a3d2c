// The user's web browser and the program's mouse cursors.
#pragma once

#include <string>

// Opens a web address in the desktop's browser (xdg-open, the address as
// its one argument). Only http and https addresses with a host are opened;
// anything else answers false without starting a program, since addresses
// come from settings and texts.
bool OpenURL(const std::string& URL);
// Whether OpenURL would open the address.
bool IsWebAddress(const std::string& URL);
// Replaces the program that opens an address (tests); null restores
// xdg-open. Answers the previous one.
using TUrlOpener = bool (*)(const std::string& URL);
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// The program's cursors under 3001 to 3006: selection, cross, zoom, pen,
// eraser and pan. Programs call it once before their first window.
inline constexpr int crKvSelection = 3001, crKvCross = 3002, crKvZoom = 3003, crKvPen = 3004, crKvEraser = 3005,
                     crKvPan = 3006;
void RegisterProgramCursors();
