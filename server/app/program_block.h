// The session server's program block: the start-up checks, then the main
// window until the program ends. The program's main and the tests run the
// same calls:
//
//   const int code = RunServerProgramBlock(argc, argv);
//   EndServerProgramBlock();
//   return code;
#pragma once

#include <functional>

class TFormOHX1Server;

// Runs the program and answers the process's exit code. An error that
// escapes goes to the program information's error handler; the exit code
// is 1 then. OnWindow, when given, runs once the window is shown (tests
// drive the window from there).
int RunServerProgramBlock(int& argc, char** argv, std::function<void(TFormOHX1Server&)> OnWindow = nullptr);
void EndServerProgramBlock();
