// The session server program: its program block, then the orderly end.
#include "server/app/program_block.h"

int main(int argc, char** argv) {
  const int exitCode = RunServerProgramBlock(argc, argv);
  EndServerProgramBlock();
  return exitCode;
}
