/*
 * Turns a packed status value into a plain decision: it starts from "set the code and close", and
 * the reason's case then adjusts that.
 */
#include "simulator/client_status.h"

TClientStatusAction ClientStatusAction(intptr_t LParam, bool SceneStarted) noexcept {
  TClientStatusAction a;
  if (!SceneStarted) return a;
  // 0x00070005 gives reason 5; the 7 above it is cut off.
  const uint16_t reason = uint16_t(uint32_t(LParam) & 0xFFFF);
  a.SetsExitCode = true;
  a.Closes = true;
  switch (reason) {
    case 0:
      // A failed join's report: the session simply ended.
      a.SetsExitCode = false;
      break;
    case 1:
      a.ExitCode = 0;
      a.Closes = false;
      break;
    case 2:
      a.ExitCode = 2;
      break;
    case 4:
      a.ExitCode = 3;
      break;
    case 5:
      a.ExitCode = 4;
      break;
    case 6:
      a.ExitCode = 0;
      a.ReportsError = true;
      break;
    case 7:
      a.ExitCode = 5;
      break;
    default:
      a.ExitCode = 6;
      break;
  }
  return a;
}
