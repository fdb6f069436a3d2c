#include "simulator/launcher/launcher_services.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include "simulator/launcher/frm_start_situation.h"

extern char** environ;

namespace {

TLauncherServices DefaultServices() {
  TLauncherServices s;
  s.StartProgram = &SpawnProgram;
  s.ChooseSituation = [](uint8_t Mode, std::string& FileName) { return TFormStartSituation::Execute(Mode, FileName); };
  return s;
}

// The started program is not waited for: children are reaped by the
// system so that none stays a zombie while the launcher runs.
void IgnoreChildExits() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  action.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace

TLauncherServices& LauncherServices() {
  static TLauncherServices services = DefaultServices();
  return services;
}

void ResetLauncherServices() { LauncherServices() = DefaultServices(); }

bool SpawnProgram(const std::string& Path) {
  if (Path.empty() || Path[0] != '/') return false;
  IgnoreChildExits();
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(Path.c_str()), nullptr};
  return posix_spawn(&pid, Path.c_str(), nullptr, nullptr, argv, environ) == 0;
}
