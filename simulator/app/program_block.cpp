#include "simulator/app/program_block.h"

#include <cstdio>
#include <string>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/formats/object_files.h"
#include "environment/scenery_reg.h"
#include "foundation/message_dlg.h"
#include "foundation/prog_info.h"
#include "foundation/startup.h"
#include "foundation/version_info.h"
#include "foundation/vcl/browse.h"
#include "foundation/vcl/message_box.h"
#include "foundation/vcl/program_start.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/vcl/forms.h"
#include "simulator/launcher/frm_ohx1_launch.h"
#include "simulator/launcher/launcher_services.h"

#if defined(KV_WITH_SIMULATOR_WINDOW) && __has_include("simulator/window/frm_ohx1_client.h") && \
    __has_include("simulator/window/sim_registrations.h")
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_registrations.h"
#define KV_SIMULATOR_WINDOW 1
#endif

namespace {

// The program's identity, as its settings, situation files and peers know it.
constexpr TGUID ProgramGUID = {0x3C9A71D2, 0x0B4E, 0x4F6A, {0x9D, 0x21, 0x7E, 0x58, 0xC4, 0x0A, 0x1F, 0x93}};
constexpr const char* ProductName = "Ondrevik Helm";
constexpr const char* VersionKey = "1";
// English, Dutch, German, French and Italian.
constexpr TLanguages OfferedLanguages = 0x5E;
constexpr TLanguage DefaultLanguage = lngNone;
// The program folder is the machine setting RootDir, not the executable's.
constexpr bool ProgramFolderFromExecutable = false;
constexpr bool KeepSystemGUID = true;
constexpr TProgInitChecks Checks = pcSingleInstance | pcDirectX8 | pcColorDepth;
constexpr uint16_t ReleaseDay = 4, ReleaseMonth = 11, ReleaseYear = 2004;

void UseVclDeviceDialogs() {
  TD3DEnumDialogs d;
  d.AskYesNo = [](const std::string& text) { return MsgBox(text, mtError, mbYesNo) == mrYes; };
  d.ShowError = [](const std::string& text) { MsgBox(text, mtError, TMsgDlgButtons{mbOK}); };
  d.ShowDiagnostics = [](const std::string& text) { MsgBox(text, mtInformation, TMsgDlgButtons{mbOK}); };
  d.CurrentLanguage = [] { return static_cast<int>(GetLanguage()); };
  SetD3DEnumDialogs(std::move(d));
}

void UseSimulatorWindow() {
#ifdef KV_SIMULATOR_WINDOW
  RegisterSimulatorClasses();
  LauncherServices().RunSimulator = [](uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList) {
    return static_cast<int>(TFormOHX1Client::Run(Mode, FileName, DeviceList));
  };
#else
  LauncherServices().RunSimulator = [](uint8_t Mode, const std::string& FileName, TD3DDeviceList*) {
    std::fprintf(stderr, "The simulator window is not part of this build (run mode %u, situation \"%s\").\n",
                 static_cast<unsigned>(Mode), FileName.c_str());
    return 0;
  };
#endif
}

int Run(int& argc, char** argv) {
  if (!DisplayAvailableFor(argc, argv, ProductName)) return 1;
  SetProgramVersionInfo(KvFileVersion, KvProductName);
  UseVclStartupServices();
  if (!ProgInit(OfferedLanguages, DefaultLanguage, ProgramGUID, ProductName, VersionKey, ProgramFolderFromExecutable,
                KeepSystemGUID, Checks, ReleaseDay, ReleaseMonth, ReleaseYear, &TFormOHX1Launch::StaticClassInfo()))
    return StartupExitCode();

  Application()->Initialize(argc, argv);
  Application()->SetTitle(ProductName);
  RegisterProgramCursors();
  RegisterObjectFileFormats();
  InstallSceneryRegistrations();
  UseVclDeviceDialogs();
  UseSimulatorWindow();

  auto* launcher = new TFormOHX1Launch(Application());
  if (!Application()->Terminated()) {
    launcher->ShowWindow();
    Application()->Run();
  }
  return 0;
}

}  // namespace

int RunProgramBlock(int& argc, char** argv) {
  return RunProgramGuarded([&] { return Run(argc, argv); });
}

void EndProgramBlock() {
  ReleaseDirect3D8Instance();
  ProgDone();
  Application()->Shutdown();
}
