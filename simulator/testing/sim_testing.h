// What the simulator's window, program and benchmark runs share: a home of
// their own (settings, data, caches and the runtime folder in a folder of
// the run's, so that nothing of the user's is read or touched), silent
// sound, and program folders filled from the delivered content.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

// Makes the home's folders below Home: config, data, cache and run (the
// runtime folder, private to the user as the XDG rules ask), and the
// Extra ones beside them.
inline void MakeTestHome(const std::filesystem::path& Home, std::initializer_list<const char*> Extra = {}) {
  namespace fs = std::filesystem;
  for (const char* d : {"config", "data", "cache", "run"}) fs::create_directories(Home / d);
  for (const char* d : Extra) fs::create_directories(Home / d);
  fs::permissions(Home / "run", fs::perms::owner_all);
}

// Points the XDG folders at Home's and OpenAL Soft at its null output:
// sound runs, nothing is heard. KeepSoundDriver leaves a sound driver the
// environment already names (a benchmark run by hand may want one).
inline void UseTestHome(const std::filesystem::path& Home, bool KeepSoundDriver = false) {
  ::setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (Home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (Home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (Home / "run").c_str(), 1);
  ::setenv("ALSOFT_DRIVERS", "null", KeepSoundDriver ? 0 : 1);
}

// Mesa loads its driver and helper libraries with dlopen and unloads them
// again when the last window goes; a block they leave behind is then
// reported from an unknown module (or from whatever library was mapped at
// its address since), and no suppression can name it. Kept loaded, the
// leak checker names them.
inline void PinGraphicsLibraries() {
  for (const char* lib : {"libGLX_mesa.so.0", "libglapi.so.0", "libdrm.so.2", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    ::dlopen(lib, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// The Qt platform a window runs on as the program does on a desktop: xcb
// on an X display (its OpenGL context differs from the offscreen
// platform's), offscreen without one.
inline const char* DesktopQtPlatform() { return std::getenv("DISPLAY") ? "xcb" : "offscreen"; }

// Copies the delivered content's Folder (a path below content/, such as
// "sceneries/Testbay") with all it holds to the same place below Program.
inline void CopyContentFolder(const std::filesystem::path& Program, const char* Folder) {
  namespace fs = std::filesystem;
  const fs::path to = Program / Folder;
  fs::create_directories(to.parent_path());
  fs::copy(fs::path(KV_SOURCE_DIR) / "content" / Folder, to, fs::copy_options::recursive);
}
