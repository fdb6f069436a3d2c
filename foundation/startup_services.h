// What start-up and the error path need of the window system and the
// machine, as replaceable functions.
//
// The foundation fills them with window-less defaults (messages on
// standard error, no dialog); the window layer's UseVclStartupServices()
// (foundation/vcl/startup_dialogs.h) puts in the message box, the language
// dialog, the error window, the screen and the graphics check. Tests put
// in probes that fail on purpose.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/lang.h"
#include "foundation/message_dlg.h"
#include "platform/vcl/modal_results.h"

class TProgInfo;
class Exception;
struct TErrorWindowData;

struct TStartupServices {
  // The command-line parameters after the program name.
  std::function<std::vector<std::string>()> Arguments;
  // The full path of the program file.
  std::function<std::string()> ProgramFileName;

  // Machine checks.
  std::function<bool()> HighResTimerAvailable;
  // Whether a hardware-accelerated or software OpenGL context can be made.
  std::function<bool()> GraphicsAvailable;
  // Bits per pixel of the desktop.
  std::function<int()> ScreenColorDepth;

  // The message box (foundation/vcl/message_box.h).
  std::function<TModalResult(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons)> MessageBox;
  // The language dialog: true and the choice on OK.
  std::function<bool(TLanguages languages, TLanguage& language)> ChooseLanguage;
  // A second start asked the running one to come forward: bring the first
  // top-level window of this class (compared ignoring case) to the front.
  // Called on the single-instance listener thread: hand it to the main
  // thread.
  std::function<void(const std::string& windowClassName)> RaiseWindow;

  // The application's exception handler: install the program information
  // object's, remembering the previous one; and put that back.
  std::function<void(TProgInfo* info)> InstallExceptionHandler;
  std::function<void(TProgInfo* info)> RemoveExceptionHandler;
  // Remove the idle handler in which the simulation runs.
  std::function<void()> StopIdleProcessing;
  // Ask the application to end.
  std::function<void()> Terminate;
  // The error window, shown modally.
  std::function<void(const TErrorWindowData& data)> ShowError;
};

// The process's services; change members before ProgInit.
TStartupServices& StartupServices();
// Back to the window-less defaults.
void ResetStartupServices();
