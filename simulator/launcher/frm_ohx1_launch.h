// The launcher: the simulator program's main window. A small borderless
// window with a background picture and a column of picture buttons, from
// which the user starts a simulation run, a demonstration, a multiplayer
// run or the session server, opens the configuration and the help, and
// which shows the program version and the state of the update check. The
// simulator window runs modally from here (LauncherServices().RunSimulator);
// the launcher hides while it runs and shows again afterwards. Closing the
// launcher ends the program.
//
// At start the launcher asks the update service for the newest version
// (in the background of the event loop) and shows the answer in its update
// text; a click on it while it offers a check or an update opens the
// updates window, and a downloaded update's path is shown, never run.
// Configure opens the configuration window; after OK the texts follow the
// language chosen there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/lang.h"
#include "foundation/vcl/ext_form.h"
#include "foundation/vcl/label_ex.h"

class IHttpClient;
class TD3DDeviceList;
class TImage;
class TPUSClient;
struct TPUSVersionInfo;
enum TPUSCommand : uint8_t;
class TImageButton;
class TLabel;

// The shadowed label of the update text, telling its owner when the mouse
// enters and leaves it.
class TUpdateLabel : public TLabelEx {
  KV_CLASS(TUpdateLabel, TLabelEx)
 public:
  explicit TUpdateLabel(TComponent* AOwner) : TLabelEx(AOwner) {}
  TNotifyEvent OnMouseEnter, OnMouseLeave;
  void MouseEnter() override;
  void MouseLeave() override;
};

// Update states of the launcher.
inline constexpr uint8_t usCheckFailed = 0;
inline constexpr uint8_t usSearching = 1;
inline constexpr uint8_t usNewerVersion = 2;
inline constexpr uint8_t usUpToDate = 3;

// The name of the session server's program file, beside the simulator's.
inline constexpr const char* ServerProgramName = "ondrevik-helm-server";

class TFormOHX1Launch : public TExtForm {
  KV_CLASS(TFormOHX1Launch, TExtForm)
 public:
  // Owner: the application (or null in tests). Needs the program
  // information (ProgInit). When no graphics device is usable the user is
  // told and the application is asked to end (DeviceList stays null).
  explicit TFormOHX1Launch(TComponent* AOwner);
  ~TFormOHX1Launch() override;

  // ---- handlers of the controls
  void ButtonMainStartClick(TObject* Sender);
  void ButtonMainDemoClick(TObject* Sender);
  void ButtonMainMultiplayerClick(TObject* Sender);
  void ButtonMultiplayerJoinClick(TObject* Sender);
  void ButtonMultiplayerServerClick(TObject* Sender);
  void ButtonMultiplayerBackClick(TObject* Sender);
  void ButtonMainConfigureClick(TObject* Sender);
  void ButtonMainHelpClick(TObject* Sender);
  void ButtonMainExitClick(TObject* Sender);
  void ButtonSystemExitClick(TObject* Sender);
  void ButtonSystemMinimizeClick(TObject* Sender);
  void ButtonWebsiteClick(TObject* Sender);
  void LabelUpdateClick(TObject* Sender);
  void LabelUpdateMouseEnter(TObject* Sender);
  void LabelUpdateMouseLeave(TObject* Sender);

  // The answer to the window system's hit test at a screen point: HTCLIENT
  // over a picture button or a shadowed label, HTCAPTION elsewhere (the
  // background drags the window).
  int NCHitTest(TPoint ScreenPoint);

  // Versions, captions, the help file and the update text in the current
  // language.
  void ApplyTexts();
  // The update text of the state (and its clickable flag).
  void SetUpdateState(uint8_t State);
  // The newest version the update service offers (packed a.b.c.d): up to
  // date when the program's version is not older.
  void NewestVersionReceived(uint32_t PackedVersion);
  // Hides the launcher and ends the program.
  void CloseLauncher();
  // Asks the update service for the newest version of the program.
  void CheckForUpdate();
  // A check still running is given up (Start, Multiplayer, Configure): the
  // text offers a new one.
  void CancelUpdateCheck();

  TImageButton* ButtonMainStart;
  TImageButton* ButtonMainMultiplayer;
  TImageButton* ButtonMainDemo;
  TImageButton* ButtonMainConfigure;
  TImageButton* ButtonMainHelp;
  TImageButton* ButtonMainExit;
  TImageButton* ButtonMultiplayerServer;
  TImageButton* ButtonMultiplayerJoin;
  TImageButton* ButtonMultiplayerBack;
  TImageButton* ButtonSystemMinimize;
  TImageButton* ButtonSystemExit;
  TImageButton* ButtonWebsite;
  TLabel* LabelVersion;
  TUpdateLabel* LabelUpdate;
  TImage* ImageUpdates;

  // Enumerated once here, handed to every run of the simulator window.
  std::unique_ptr<TD3DDeviceList> DeviceList;
  uint8_t UpdateState = usSearching;
  bool Clickable = false;
  // The newest version the update service told (packed a.b.c.d).
  uint32_t NewestVersion = 0;
  // The update service's client and the HTTP client it talks through.
  std::unique_ptr<IHttpClient> Http;
  std::unique_ptr<TPUSClient> UpdateClient;
  // The server's program file: ServerProgramName beside the running
  // program.
  std::string ServerProgramFile;
  // The web site the website button opens (a setting: "WebsiteURL" of the
  // per-machine program key); "" opens nothing.
  std::string WebsiteURL;

  void PaintWindow(TPaintCanvas& Canvas) override;

 private:
  void BuildControls();
  TImageButton* MakeMainButton(const char* Name, int Top, TNotifyEvent Click);
  TImageButton* MakeSmallButton(const char* Name, int Left, int Top, int Width, int Height, const std::string& Picture,
                                TNotifyEvent Click);
  // Hides the launcher around a run of the simulator window.
  int RunSimulator(uint8_t Mode, const std::string& FileName);
  void StartRun(uint8_t SituationMode, uint8_t RunMode);
  void ShowMainPage(bool Main);
  void ShowAgain();
  void UpdateVersionReceived(TObject* Sender, int32_t Index, int32_t Count, TPUSVersionInfo& Info);
  void UpdateCheckFailed(TObject* Sender, const std::string& Error);
  void UpdateCheckDone(TObject* Sender, TPUSCommand Command);
  uint32_t ReceivedVersion = 0;
};

// The help file of a language: the program folder + "Help\" + "ohx1en.chm"
// (English, Spanish, Danish, Swedish), "ohx1nl.chm", "ohx1de.chm",
// "ohx1fr.chm" or "ohx1it.chm", as the HTML page that stands in for each
// (the same name ending in ".html"). A language whose page is not
// installed gets the English one.
std::string HelpFileForLanguage(const std::string& ProgramFolder, TLanguage Language);

// The information text of a multiplayer run's exit code; "" for 0 and 1.
// Codes above 6 are unknown errors.
std::string ExitCodeMessage(int ExitCode);

// The caption with its accelerator marks removed ("&&" keeps one '&').
std::string StripAccelChars(const std::string& Caption);
