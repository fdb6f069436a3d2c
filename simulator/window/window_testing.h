// What the simulator window's tests set up around their windows: a folder
// and home of their own, the application, the program's info naming a
// program folder of the test's, and the simulator's classes; and at the
// end the window's hooks cleared and the graphics system released while Qt
// still stands.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine3d/device/d3d_enum.h"
#include "foundation/prog_info.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing/run_events.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_registrations.h"

// A fresh folder of the test's own, <temp>/<Prefix><process id>, with a
// home in home/ that the environment now names; the test removes it.
inline std::filesystem::path MakeTestRoot(const std::string& Prefix) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / (Prefix + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  MakeTestHome(root / "home");
  UseTestHome(root / "home");
  return root;
}

// Makes Program the program's folder; answers the info, which
// EndTestProgram takes back.
inline TProgInfo* StartTestProgram(const std::filesystem::path& Program) {
  Application()->EnsureInitialized();
  auto* info = new TProgInfo("Simulator test", TGUID{}, 0, false, 0);
  info->ProgramFolder = Program.string() + "/";
  SetProgInfo(info);
  RegisterSimulatorClasses();
  return info;
}

inline void EndTestProgram(TProgInfo* Info) {
  TFormOHX1Client::SetQuestion(nullptr);
  TFormOHX1Client::SetRunObserver(nullptr);
  SetProgInfo(nullptr);
  delete Info;
  ReleaseDirect3D8Instance();
}

// Runs the events until W's scene is up and has shown more than Frames
// frames, or TimeoutMs has passed; the caller checks W.SceneReady().
inline void RunUntilSceneShows(TFormOHX1Client& W, int64_t Frames, int TimeoutMs = 60000) {
  RunEvents([&] { return W.SceneReady() && W.FrameCount() > Frames; }, TimeoutMs);
}
