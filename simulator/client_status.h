// What the simulator window does with a status message of its session
// client (message 0x2402): the exit code it hands back to the launcher and
// whether the window closes.
//
// The low 16 bits of the message's second parameter hold the reason, the
// high 16 bits a detail. Reasons: 1 this user left, 2 dropped by the server
// for silence, 4 the server stopped the session, 5 the server was silent,
// 6 the client's receive thread failed, 7 removed by the server; anything
// else is unknown.
//
// A failed join reports reason 0, and a status may arrive before the scene
// was first built: neither sets the exit code (read literally both would
// turn the end of a session into an unknown error). Before the scene the
// window is not running and nothing closes either.
#pragma once

#include <cstdint>

struct TClientStatusAction {
  // Whether ExitCode replaces the window's exit code.
  bool SetsExitCode = false;
  uint8_t ExitCode = 0;
  // The window closes (it already is closing for reason 1).
  bool Closes = false;
  // Reason 6: the kept failure goes to the program's error handler first.
  bool ReportsError = false;
};

// SceneStarted: the start message (0x2401) has been handled.
TClientStatusAction ClientStatusAction(intptr_t LParam, bool SceneStarted) noexcept;
