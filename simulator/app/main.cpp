// The simulator program: its program block, then the orderly end.
#include "simulator/app/program_block.h"

int main(int argc, char** argv) {
  const int exitCode = RunProgramBlock(argc, argv);
  EndProgramBlock();
  return exitCode;
}
