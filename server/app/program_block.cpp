#include "server/app/program_block.h"

#include <QTimer>

#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "environment/scenery_reg.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/startup.h"
#include "foundation/version_info.h"
#include "foundation/vcl/program_start.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/vcl/forms.h"
#include "server/app/frm_server.h"

namespace {

// The server's own identity; it shares the simulator's settings key
// (product name and version key) and so its etc/settings.txt.
constexpr TGUID ProgramGUID = {0x5B2E8F14, 0x6C3D, 0x4A97, {0x8E, 0x0B, 0x2D, 0x71, 0xF9, 0x6C, 0x0A, 0x48}};
constexpr const char* ProductName = "Ondrevik Helm";
constexpr const char* VersionKey = "1";
constexpr const char* Title = "Multiplayer Server";
// English, Dutch, German, French and Italian.
constexpr TLanguages OfferedLanguages = 0x5E;
constexpr bool ProgramFolderFromExecutable = false;
constexpr bool KeepSystemGUID = true;
// No graphics check: the server has no 3D device.
constexpr TProgInitChecks Checks = pcSingleInstance | pcColorDepth;
constexpr uint16_t ReleaseDay = 4, ReleaseMonth = 11, ReleaseYear = 2004;

int Run(int& argc, char** argv, const std::function<void(TFormOHX1Server&)>& onWindow) {
  if (!DisplayAvailableFor(argc, argv, "The Multiplayer Server")) return 1;
  SetProgramVersionInfo(KvFileVersion, KvProductName);
  UseVclStartupServices();
  if (!ProgInit(OfferedLanguages, lngNone, ProgramGUID, ProductName, VersionKey, ProgramFolderFromExecutable,
                KeepSystemGUID, Checks, ReleaseDay, ReleaseMonth, ReleaseYear, &TFormOHX1Server::StaticClassInfo()))
    return StartupExitCode();

  Application()->Initialize(argc, argv);
  Application()->SetTitle(Title);
  RegisterObjectFileFormats();
  // The session page reads the chosen scenery with its models.
  RegisterEngineFileFormats();
  InstallSceneryRegistrations();

  auto* window = new TFormOHX1Server(Application(), ProgramFile("sceneries\\"));
  window->ShowWindow();
  if (onWindow) QTimer::singleShot(0, [window, onWindow] { onWindow(*window); });
  Application()->Run();
  return 0;
}

}  // namespace

int RunServerProgramBlock(int& argc, char** argv, std::function<void(TFormOHX1Server&)> OnWindow) {
  return RunProgramGuarded([&] { return Run(argc, argv, OnWindow); });
}

void EndServerProgramBlock() {
  ProgDone();
  Application()->Shutdown();
}
