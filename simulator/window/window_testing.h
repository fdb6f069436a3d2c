// What the simulator window's tests set up around their windows: the
// application, the program's info with a program folder of the test's own,
// and the simulator's classes; and, at the end, the window's hooks cleared
// and the graphics system released while Qt still stands.
#pragma once

#include <filesystem>

#include "engine3d/device/d3d_enum.h"
#include "foundation/prog_info.h"
#include "platform/vcl/forms.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_registrations.h"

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
