/*
 * Starts a program with its standard output on a pipe, reads until the pipe ends or the deadline
 * passes, then collects the exit status. One deadline covers reading and reaping, with 100 ms more
 * for the latter. A result starts as roNotStarted, so the early returns need no assignment, and
 * TFd closes the descriptors on every path.
 */
#include "installtools/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace installtools {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, -1 for none. It cannot be copied, which would close the number twice, and
// Close resets it so that the destructor does not close a number since given to another file.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

// Waits for pid without blocking past deadline; true when it was reaped.
bool ReapBefore(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // already gone
    if (Clock::now() >= deadline) return false;
    ::usleep(2000);
  }
}

}  // namespace

TRunResult RunAndWait(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, std::chrono::milliseconds timeout) {
  TRunResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  TFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  TFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  if (devNull.Get() >= 0) {
    posix_spawn_file_actions_adddup2(&actions, devNull.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull.Get(), STDERR_FILENO);
  }
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // 0 makes the child the leader of a new group whose id is its pid; the kill of -pid below
  // depends on it.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // child.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's copy must go before reading, or the pipe would never report its end.
  writeEnd.Close();
  if (rc != 0) return result;

  // glibc reports a failed exec as exit status 127 from the child.
  const Clock::time_point deadline = Clock::now() + timeout;
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{readEnd.Get(), POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of output
    // Output past the limit is still read and dropped, so the child does not block on a full pipe.
    if (result.Output.size() < kMaxOutput)
      result.Output.append(buffer, std::min(static_cast<size_t>(got), kMaxOutput - result.Output.size()));
  }
  int status = 0;
  // The child has not been reaped here, so pid still names it, and the kill lets the waitpid below
  // finish.
  if (timedOut || !ReapBefore(pid, deadline + std::chrono::milliseconds(100), status)) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.Outcome = TRunResult::roTimedOut;
    return result;
  }
  if (WIFEXITED(status)) {
    result.Outcome = TRunResult::roExited;
    result.ExitCode = WEXITSTATUS(status);
  } else {
    result.Outcome = TRunResult::roKilled;
  }
  return result;
}

}  // namespace installtools
