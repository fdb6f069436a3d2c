#include "simulator/launcher/launcher_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "simulator/launcher/frm_start_situation.h"

extern char** environ;

namespace {

TLauncherServices DefaultServices() {
  TLauncherServices s;
  s.StartProgram = &SpawnProgram;
  s.ChooseSituation = [](uint8_t Mode, std::string& FileName) { return TFormStartSituation::Execute(Mode, FileName); };
  return s;
}

}  // namespace

TLauncherServices& LauncherServices() {
  static TLauncherServices services = DefaultServices();
  return services;
}

void ResetLauncherServices() { LauncherServices() = DefaultServices(); }

bool SpawnProgram(const std::string& Path) {
  if (Path.empty() || Path[0] != '/') return false;
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(Path.c_str()), nullptr};
  if (posix_spawn(&pid, Path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Nobody waits for the program; a thread of its own reaps it when it
  // ends, so that it leaves no zombie behind (the process-wide SIGCHLD
  // disposition stays as it is for the code that waits for its children).
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}
