// Running an installed program and collecting its standard output.
//
// The program is started directly (posix_spawn, no shell), so nothing in
// its path or arguments is interpreted. It runs in a process group of its
// own; when it outlives the time-out the whole group is killed and reaped,
// so a hanging program (or a child it left holding the output) never
// blocks the setup program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace installtools {

struct TRunResult {
  enum TOutcome { roExited, roNotStarted, roTimedOut, roKilled } Outcome = roNotStarted;
  int ExitCode = 0;    // roExited only
  std::string Output;  // standard output, at most kMaxOutput bytes
};

inline constexpr size_t kMaxOutput = 64 * 1024;

// program is the path of an executable file; args follow argv[0].
// folder, when not empty, is the program's current folder.
TRunResult RunAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, std::chrono::milliseconds timeout);

}  // namespace installtools
