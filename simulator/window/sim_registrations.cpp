/*
 * Carries out the simulator's start-up registrations in one guarded call and supplies two
 * factories for later use. The wind factory wraps a looping sound in the scene's wind interface.
 * The graphics factory creates the Qt OpenGL system and leaves its context in a file-wide pointer,
 * which SimulatorGraphicsContext hands out; until that factory has run, the pointer is null.
 */
#include "simulator/window/sim_registrations.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/sound/sounds.h"
#include "engine3d/view/idle_host.h"
#include "environment/environment_hooks.h"
#include "multiplayer/udp_startup.h"
#include "overlaygui/d2d_desktop_link.h"
#include "platform/graphics/qt/qt_graphics.h"
#include "simulator/core_registrations.h"

namespace {

TQtGLContext* GContext = nullptr;

// The scene's wind: one looping sound in the wind group.
class TWindLoop final : public IWindSound {
 public:
  explicit TWindLoop(std::unique_ptr<TSound> Sound) : FSound(std::move(Sound)) {}
  // The sound takes an unsigned frequency, so a negative value is passed as 0 instead of wrapping
  // to a huge number.
  void SetFrequency(int32_t Hz) override { FSound->SetFrequency(Hz > 0 ? uint32_t(Hz) : 0); }
  void SetVolume(int32_t Volume) override { FSound->SetVolume(Volume); }
  void Play() override { FSound->Play(); }
  void Stop() override { FSound->Stop(); }

 private:
  std::unique_ptr<TSound> FSound;
};

std::unique_ptr<IWindSound> MakeWindSound(TDirectSound* Sound, const std::string& File) {
  std::error_code ec;
  // The error_code overload keeps a failed file lookup from throwing, so a missing file yields
  // null, the same as no sound device.
  if (!Sound || File.empty() || !std::filesystem::is_regular_file(File, ec)) return nullptr;
  try {
    std::unique_ptr<TSound> s = TSound::CreateSound(Sound, File, true, 1);
    s->SetSoundGroup(5);
    return std::make_unique<TWindLoop>(std::move(s));
  } catch (const std::exception& e) {
    std::cerr << File << ": " << e.what() << "\n";
    return nullptr;
  }
}

std::unique_ptr<IGfxSystem> MakeQtGraphicsSystem() {
  std::string why;
  std::unique_ptr<IGfxSystem> system = CreateQtGraphicsSystem(&GContext, &why);
  if (!system) std::cerr << "No OpenGL context: " << why << "\n";
  return system;
}

}  // namespace

void RegisterSimulatorClasses() {
  // The static's initializer runs at the first call alone, and C++ makes concurrent first calls
  // wait for it.
  static const bool once = [] {
    RegisterSimulatorCoreClasses();
    InstallApplicationIdleHost();
    RegisterD2DDesktopFactory();
    // Single-user runs need no sockets: the launcher reads the answer to
    // enable its multiplayer button.
    (void)UDPStartup();
    SetWindSoundFactory(&MakeWindSound);
    SetGraphicsSystemFactory(&MakeQtGraphicsSystem);
    return true;
  }();
  (void)once;
}

TQtGLContext* SimulatorGraphicsContext() { return GContext; }
