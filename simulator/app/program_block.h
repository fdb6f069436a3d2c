// The simulator's program block: the start-up checks, then the launcher as
// the main window until it is closed. The program's main and the end-to-end
// test run the same two calls:
//
//   const int code = RunProgramBlock(argc, argv);
//   EndProgramBlock();
//   return code;
#pragma once

// Runs the program until the launcher closes and answers the process's exit
// code. An error that escapes is handed to the program information's error
// handler (the error window), or written on the error output when start-up
// did not get that far; the exit code is 1 then.
int RunProgramBlock(int& argc, char** argv);

// Releases what the run holds, in the order it needs: the graphics system
// (it holds Qt objects) before the program information and the application.
void EndProgramBlock();
