// What the launcher-side windows call outside themselves, as replaceable
// functions: the simulator window's run, starting another program and
// choosing the start situation. The program block fills RunSimulator;
// tests put in recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TD3DDeviceList;

// Run modes of the simulator window.
inline constexpr uint8_t rmSingleUser = 0;
inline constexpr uint8_t rmMultiplayer = 1;
inline constexpr uint8_t rmDemonstration = 3;

// Modes of the start-situation window.
inline constexpr uint8_t smSituation = 0;
inline constexpr uint8_t smDemonstration = 1;

struct TLauncherServices {
  // Runs the simulator window modally in a run mode with a situation file
  // and the launcher's device list; answers its exit code (0 to 6). Empty:
  // no simulator window is built in, and Start, Demo and Join do nothing
  // but show the launcher again.
  std::function<int(uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList)> RunSimulator;
  // Starts the program file at an absolute path, without a shell and
  // without arguments; false when it could not be started.
  std::function<bool(const std::string& Path)> StartProgram;
  // The start-situation window: true and the chosen file on OK.
  std::function<bool(uint8_t Mode, std::string& FileName)> ChooseSituation;
};

// The process's services; the defaults start programs with posix_spawn and
// choose through TFormStartSituation.
TLauncherServices& LauncherServices();
// Back to the defaults (RunSimulator empty).
void ResetLauncherServices();

// posix_spawn of an absolute path with the program's environment; the child
// is not waited for. False for a relative path or a failed spawn.
bool SpawnProgram(const std::string& Path);
