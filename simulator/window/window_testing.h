// What the simulator window's tests set up around their windows: a folder
// and home of their own, the application, the program's info naming a
// program folder of the test's, and the simulator's classes; and at the
// end the window's hooks cleared, the graphics system released while Qt
// still stands, and then the application shut down.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine3d/device/d3d_enum.h"
#include "foundation/prog_info.h"
#include "foundation/units_glue.h"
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
  // The application is shut down at the end (EndTestProgram), and Mesa's
  // libraries go with its display unless they are kept.
  PinGraphicsLibraries();
  Application()->EnsureInitialized();
  // As the program's start does: the instruments show their read-outs in
  // the user's units.
  KvUnitsInitialize();
  auto* info = new TProgInfo("Simulator test", TGUID{}, 0, false, 0);
  info->ProgramFolder = Program.string() + "/";
  SetProgInfo(info);
  RegisterSimulatorClasses();
  return info;
}

inline void EndTestProgram(TProgInfo* Info) {
  TFormOHX1Client::SetQuestion(nullptr);
  TFormOHX1Client::SetNotice(nullptr);
  TFormOHX1Client::SetRunObserver(nullptr);
  SetProgInfo(nullptr);
  delete Info;
  ReleaseDirect3D8Instance();
  // The application goes before the process ends: with it go the window
  // system's connection, its event reader thread and the software
  // renderer's threads. Left running into the exit, they race the leak
  // checker's scan of the threads, which then crashes now and again.
  Application()->Shutdown();
}

// Watches the next Run's window with Observer. A fatal failure returns
// from the observer before its own close; the window is closed after it
// then, so that a failed run ends the test as a failure instead of leaving
// the run's modal loop waiting for ever.
inline void ObserveRun(std::function<void(TFormOHX1Client&)> Observer) {
  TFormOHX1Client::SetRunObserver([Observer = std::move(Observer)](TFormOHX1Client& W) {
    Observer(W);
    if (!W.Closed() && !W.CloseAsked()) W.Close();
  });
}

// Runs the events until W's scene is up and has shown more than Frames
// frames, or TimeoutMs has passed; the caller checks W.SceneReady().
inline void RunUntilSceneShows(TFormOHX1Client& W, int64_t Frames, int TimeoutMs = 60000) {
  RunEvents([&] { return W.SceneReady() && W.FrameCount() > Frames; }, TimeoutMs);
}

// Runs the events until the start's fade-in over W's scene has ended, or
// TimeoutMs has passed: the fade runs on the wall clock, so a fast machine
// draws many frames while the scene is still under it.
inline void RunUntilFadedIn(TFormOHX1Client& W, int TimeoutMs = 60000) {
  RunEvents([&] { return W.SimLoop()->Direct3D()->FadeMode() == 0; }, TimeoutMs);
}
