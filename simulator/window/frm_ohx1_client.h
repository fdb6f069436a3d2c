// TFormOHX1Client: the simulator window. A frameless, resizable top-level
// window whose whole client area is the 3D view; the launcher runs it
// modally in one of three run modes (0 single user, 1 multiplayer, 3
// demonstration) and gets an exit code back.
//
// The window builds the scene of a run (the boat simulation controller,
// sound and input, the situation file), runs its share of every frame and
// tears the scene down again; on close it asks first, then saves the
// situation ("default.ini" in mode 0, "multiplayer.ini" in mode 1 under the
// user's "data\situations\"; a demonstration saves nothing). A scene that
// did not finish building is never saved over the user's situation, and
// the scene is torn down exactly once however the window ends.
//
// The overlay desktop carries the skins, the status bar and the steering
// wheel above it; its buttons view the own boat, switch mooring and cycle
// the wheel's size (not in a demonstration). It also carries the
// instrument panel (sim_instruments.h): the own boat's dashboard, the
// instruments' place in the situation file and the keys 1 to 9 and 0
// that show and hide them.
// The desktop also carries the caption bar and the main menu
// (sim_main_menu.h): every command with its shortcut, mark and enabled
// state, refreshed once a frame; commands whose windows are not built stay
// disabled. The close question, a start's warnings and "Mooring speed
// exceeded" are overlay message boxes (overlaygui/d2d_msg_box.h).
// The keyboard, mouse and joystick work the boat, the cameras and the
// commands without an entry through the input bindings
// (simulator/input_bindings.h). The mooring aid grabs and clicks
// bollards with mouse button 1 on the bare desktop (its pull arrow is the
// controller's marker). In the harbour scenery its four ships sail their scripts
// while the scenery is loaded.
// A multiplayer run (mode 1) joins through the find-session window; the
// session's buoys are placed in the scene and the race, other users' boats
// come and go with them and play their lights, horn and collisions, and
// chat, joins, leaves, race lines and standings show on a line of their own
// under the status line.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/transport_clock.h"
#include "multiplayer/udp_client.h"
#include "platform/core/delegates.h"
#include "platform/core/object.h"
#include "simulator/mooring_aid.h"
#include "simulator/sim_main_menu.h"
#include "simulator/situation_files.h"

class ID2DFont;
class QObject;
class QWindow;
class TSimWindowForm;
struct TSimInfo;
class TSimInputBindings;
class TCamera;
class TBoatSim;
class TClient;
class TBoat;
class TBoatNetLink;
class TParticipant;
struct TBuoyInfo;
struct TOverlayRect;
class TSimClock;
class TD2DDesktop;
class TD3DDeviceList;
class TPortMotionAnimation;
class TSimLoop;
class TSimInstruments;
class TScene;
class TSimView;
class TSimDesktop;
class IScreenCursor;
class IHostWindow;
class TQtScreenCursor;
class TSystemKeyHook;

// Private window messages.
inline constexpr uint32_t WM_SIM_START = 0x2401;
inline constexpr uint32_t WM_SIM_CLIENT_STATUS = 0x2402;
inline constexpr uint32_t WM_SIM_RELOAD = 0x2600;

// The window's Qt form (a TSimWindowForm, which owns the loop and the view)
// is a member rather than the base, so that this header stays free of the
// view layer's declarations and the launcher's windows can include it.
class TFormOHX1Client : public TObject, public ISituationWindow, public IClientWindow {
  KV_CLASS(TFormOHX1Client, TObject)
 public:
  // Shows the window modally and answers its exit code. DeviceList may be
  // null: the process's graphics system is enumerated then.
  static uint8_t Run(uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList);

  TFormOHX1Client(uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList);
  ~TFormOHX1Client() override;

  // ---- the three messages
  void StartScene();
  void ClientStatus(intptr_t LParam);
  void ReloadSituation();
  // Stores the file and posts the reload.
  void RequestReload(const std::string& FileName);

  // ---- closing: Close asks (once) unless CanClose; the window closes
  // when the answer is yes.
  void Close();
  bool FormCloseQuery();
  void FormClose();
  // Told the close question and given a way to answer it: the overlay box
  // closes with the answer (without an overlay desktop the answer is the
  // window's). Tests answer through it; without it only the user answers.
  using TQuestion = std::function<void(const std::string& Question, std::function<void(bool Yes)> Answer)>;
  static void SetQuestion(TQuestion Question);
  // Shows the user a text the run must tell (warnings of a start, a failed
  // save). The default is an overlay message box (the system's once the
  // window closes or without an overlay); tests put their own in.
  using TNotice = std::function<void(const std::string& Text)>;
  static void SetNotice(TNotice Notice);
  // Called once the window of a Run exists (tests drive the run from it).
  static void SetRunObserver(std::function<void(TFormOHX1Client&)> Observer);

  // ---- a session (mode 1)
  // Creates the session client, hooks its events and shows the
  // find-session window: true when the user joined a session.
  bool JoinSession();
  // IClientWindow: the receive thread's report of a session's end, posted
  // to the window.
  void PostSessionEnded(uint64_t ClientId, uint16_t Reason, uint16_t Detail) override;
  TClient* Client() const noexcept { return FClient.get(); }
  // Sends the own boat's light state to the session; no boat sends nothing.
  void SendLights();
  // The notice the session last gave (chat, joins and leaves, the race),
  // whether the chat window or the view's own line showed it.
  const std::string& SessionLine() const noexcept { return FLastSessionNotice; }
  // How many of the session's users (the own one among them) sail a boat
  // here.
  size_t SessionBoatCount() const noexcept { return FSessionBoats.size(); }

  // ---- scene
  void SetupScene();
  void TeardownScene();
  void WriteSituation(const std::string& FileName, const std::string& Description);
  void ReadSituation(const std::string& FileName);

  // ---- ISituationWindow
  bool StatusBarVisible() const override { return FStatusBarVisible; }
  void SetStatusBarVisible(bool Value) override;
  int32_t SteeringWheelMode() const override { return FSteeringWheelMode; }
  // 0 hidden, 1 large, 2 small; any other value hides the wheel.
  void SetSteeringWheelMode(int32_t Value) override;
  bool Mooring() const override { return FMooringAid.Mooring(); }
  // Only on a change; switched off, the desktop's cursor goes back to the
  // default.
  void SetMooring(bool Value) override;
  void RenderStage(uint32_t Stage) override;
  void SituationWarning(const std::string& Text) override;
  bool SessionRun() const override { return FMode == 1 && FClient; }
  bool SessionModeWithoutClient() const override { return FMode == 1 && !FClient; }
  void LoadInstrumentSettings(TKorvaalIniFile& Ini) override;
  void SaveInstrumentSettings(TKorvaalIniFile& Ini) override;
  // The chart lists the buoys; without the panel a plain list does.
  void BuoyPlaced(int32_t Kind, TBuoy* Buoy) override;
  std::vector<TPlacedBuoy> PlacedBuoys() const override;
  void SetTimeFactor(float Value);
  // Restarts parts of the running simulation at the scene's present state:
  // bit 1 the own boat (at rest where it is; implies bit 2), bit 2 the wind
  // (ramped up from calm over 3 s) and the waves, bit 4 the instruments.
  // Nothing while the scene does not simulate.
  void ApplySettings(uint8_t Flags);
  // Every camera that follows a boat takes its boat again where it is now
  // (after a scenery change or a move of the own boat).
  void ReattachFollowCameras();
  // The boat select window's choice: the boat loads in the own boat's
  // place with the style named; a boat that does not load is reported and
  // the old one stays.
  void SelectBoat(const TGUID& Boat, const std::string& Style);

  // ---- state
  TSimWindowForm* Form() const noexcept { return FForm.get(); }
  QWindow* Window() const;
  uint8_t Mode() const noexcept { return FMode; }
  uint8_t ExitCode() const noexcept { return FExitCode; }
  bool CanClose() const noexcept { return FCanClose; }
  bool CloseAsked() const noexcept { return FCloseAsked; }
  bool Closed() const noexcept { return FClosed; }
  // True from the end of a successful scene set-up to its teardown.
  bool SceneReady() const noexcept { return FSceneReady; }
  const std::string& SituationFile() const noexcept { return FSituationFile; }
  // The file the close saves to ("" for a demonstration).
  std::string CloseSaveFile() const;
  TSimLoop* SimLoop() const noexcept { return FSimLoop; }
  TSimView* SimView() const noexcept { return FSimView; }
  TBoatSim* BoatSim() const noexcept { return FBoatSim.get(); }
  // The keyboard, mouse and joystick bindings of the boat, the cameras
  // and the commands without a menu entry.
  TSimInputBindings* InputBindings() const noexcept { return FKeys.get(); }
  // The instrument panel and its skin while the scene and its desktop
  // stand, else null.
  TSimInstruments* Instruments() const noexcept { return FInstrumentPanel.get(); }
  // The overlay desktop of the view, or null.
  TD2DDesktop* OverlayDesktop() const;
  // The skins, status bar and steering wheel on that desktop, or null.
  TSimDesktop* SimDesktop() const noexcept { return FDesktop.get(); }
  // The caption bar and main menu on that desktop, or null.
  TSimMainMenu* MainMenu() const noexcept { return FMenu.get(); }
  // The menu's state record of the run as it stands.
  TSimMenuState MenuState() const;
  // Sets every menu mark and enabled state; a changed camera count has the
  // Cameras sub-menu made anew later, outside the input dispatch.
  void RefreshMenu();
  // The caption bar's help button and Ctrl+H: the window of the keys.
  void ShowHelpControls();
  // The statistics overlay's lines of this frame.
  // What stands where the race clock and message would go: the wheel,
  // the status bar and the instruments on the desktop.
  std::vector<TOverlayRect> HeadUpObstacles() const;
  std::vector<std::string> StatisticsLines(const TSimInfo& SimInfo) const;
  bool StatisticsShown() const noexcept { return FStatistics; }
  // Adds a line to the chat window of a session run; false without one.
  bool ChatLine(const std::string& Prefix, const std::string& Text, uint32_t Colour);
  TMooringAid& MooringAid() noexcept { return FMooringAid; }
  // The harbour scenery's traffic while that scenery is loaded, else null.
  TPortMotionAnimation* HarbourAnimation() const noexcept { return FHarbourAnimation.get(); }
  // Warnings the run reported, one a line.
  const std::string& Warnings() const noexcept { return FWarnings; }
  // Shows the warnings not yet shown, in one message; nothing when none.
  void ShowWarnings();
  // The same on the event loop later (a report from inside a frame).
  void PostShowWarnings();
  // Frames the scene simulated since it was built.
  int64_t FrameCount() const noexcept { return FFrames; }
  // How many times a teardown found a scene to free.
  int32_t TeardownCount() const noexcept { return FTeardowns; }

 private:
  void SimLoopSimCalculate(TObject* Sender, const TSimInfo& SimInfo);
  void SimLoopSimStart(TObject* Sender, const TSimInfo& SimInfo);
  // The harbour scenery's traffic, made anew for the loaded scenery (none
  // for any other), started at SimInfo's time or, without it, at once when
  // the scene already runs.
  void MakeHarbourAnimation(const TSimInfo* SimInfo);
  void SimViewRender(TObject* Sender, const TSimInfo& SimInfo);
  void SimViewRenderFadeIn(TObject* Sender, uint8_t Alpha, uint32_t UserData);
  void SimViewKeyDown(TObject* Sender, uint16_t& Key, uint8_t Shift);
  // The view's desktop events: the skins, status bar and wheel go on a new
  // desktop and leave it before it is freed.
  void SimViewDesktopCreated(TObject* Sender);
  void SimViewDesktopDestroy(TObject* Sender);
  // Tells the desktop's bar and wheel the run's boat, scene and switches.
  void SyncDesktop();
  void BoatChanged(TObject* Sender);
  void BoatRemoved(TScene* Sender, TBoat* Boat);
  // The controller's camera and crew events: their controllers get the
  // input sources.
  void CameraCreated(TScene* Sender, TCamera* Camera);
  void CrewCreated(TObject* Sender, TObject* Crew);
  void SceneryChanged(TObject* Sender);
  // ---- the instrument panel
  // Makes the panel on the overlay desktop when both exist and it does
  // not; binds it to the controller's boat and scenery.
  void CreateInstruments();
  // Frees the panel: the scene or the desktop goes.
  void FreeInstruments();
  // The controller's event before a scenery change: the harbour's traffic
  // belongs to the scenery that goes.
  void SceneryChanging(TObject* Sender);
  // ---- the mooring aid (the desktop's mouse events, key B)
  // Hooks the desktop's mouse and cursor events once per desktop.
  void HookMooringDesktop();
  void MooringCursorCheck();
  // The desktop's mouse event.
  void MooringPull(TViewPixel Cursor);
  void MooringKeyToggle(TObject* Sender);
  TMooringCamera MooringCamera() const;
  void LoadFonts();
  // The program information's error event, hooked while the window lives:
  // the error window must not open behind a full-screen view.
  void ProgInfoError(TObject* Sender);
  void UnhookProgInfoError();
  // Runs F on the event loop later (a posted message).
  void Post(std::function<void()> F);
  void FinishClose();
  // The menu's commands that this window carries out.
  TSimMenuHandlers MenuHandlers();
  void ToggleSoundGroup(uint32_t Mask);

  std::unique_ptr<TSimWindowForm> FForm;
  uint8_t FMode;
  uint8_t FExitCode = 0;
  bool FCanClose = false;
  bool FCloseAsked = false;
  bool FClosed = false;
  bool FSceneReady = false;
  bool FStarted = false;
  bool FStatusBarVisible = true;
  int32_t FSteeringWheelMode = 1;
  int64_t FFrames = 0;
  int32_t FTeardowns = 0;
  std::string FSituationFile;
  std::string FWarnings;
  // The warnings the user has not been shown yet.
  std::string FUnshownWarnings;
  // Stands for the instrument panel in the situation files while the
  // view has no overlay desktop.
  TInstrumentSettings FInstrumentSections;
  // The situation's buoys while there is no chart to list them.
  std::vector<TPlacedBuoy> FBuoysWithoutChart;
  std::unique_ptr<TSimInstruments> FInstrumentPanel;
  TSimLoop* FSimLoop = nullptr;
  TSimView* FSimView = nullptr;
  std::unique_ptr<TBoatSim> FBoatSim;
  std::unique_ptr<TClient> FClient;
  std::unique_ptr<TSimDesktop> FDesktop;
  std::unique_ptr<TSimMainMenu> FMenu;
  bool FCamerasRebuildPosted = false;
  bool FStatistics = false;
  // The session's chat window on the desktop (mode 1; 0 none).
  uint64_t FChat = 0;
  // The open close question on the desktop (0 none).
  uint64_t FCloseBox = 0;
  void HookClient();
  void ShowSessionLine(const std::string& Text);
  // The boat a session user's link reads and writes, or null.
  TBoat* SessionBoatOf(const IBoatNetState& Link) const;
  // A boat the boat list freed leaves the session's users.
  void ForgetSessionBoat(TBoat* Boat);
  // A match buoy of the session, placed in the scene and the race.
  void SessionBuoy(const TBuoyInfo& Buoy);
  void BoatSimMessage(TObject* Sender, const std::string& Text, int32_t Kind, uint32_t Colour);
  void MatchResults(TObject* Sender, const std::vector<std::unique_ptr<TParticipant>>& Participants);
  // Closes the results of the last race.
  void MatchStarted(TObject* Sender);
  // The situation save window's result: writes the situation; a new file
  // that could not be written is removed again.
  void SaveSituationAs(const std::string& FileName, const std::string& Description, bool NewFile);
  // The scenery selection window's result, during the run.
  void ChangeScenery(const TGUID& Scenery);
  // The match results window on the desktop (0 none).
  uint64_t FMatchResults = 0;
  std::string FSessionLine;
  std::string FLastSessionNotice;
  // Real time (the simulation information's wall time, s) until which the
  // session line is drawn.
  double FSessionLineUntil = -1;
  bool FBuoyReported = false;
  // The boats of the session's users, by user id: the boat the controller
  // made and the link the client reads and writes it through.
  struct TSessionBoat {
    TBoat* Boat = nullptr;
    std::unique_ptr<TBoatNetLink> Link;
  };
  std::map<uint8_t, TSessionBoat> FSessionBoats;
  TSimClock* FSimClock = nullptr;
  TSteadyTransportClock FTransportClock;
  std::unique_ptr<TSimInputBindings> FKeys;
  // The active lever or the steering changed: the status bar shows it at
  // the next frame (the event may come from a controller being freed).
  bool FControlsChanged = false;
  // A modal window stood on the desktop at the end of the last frame. The
  // desktop takes a key at once and the input object at the next poll: an
  // Escape that closed that window must not also stop the run.
  bool FModalShown = false;
  TMooringAid FMooringAid;
  std::unique_ptr<TPortMotionAnimation> FHarbourAnimation;
  double FWallTime = 0;
  std::shared_ptr<ID2DFont> FSmallFont, FBigFont;
  std::unique_ptr<QObject> FCloseFilter;
  std::unique_ptr<IHostWindow> FHost;
  std::unique_ptr<TSystemKeyHook> FSystemKeys;
  std::unique_ptr<TQtScreenCursor> FScreenCursor;
  IScreenCursor* FPreviousScreenCursor = nullptr;
  TNotifyEvent FPreviousOnError;
  bool FErrorHooked = false;
  std::unique_ptr<QObject> FPoster;
  float FFrameRate = 0;
  // Ends the modal loop of Run.
  std::function<void()> FOnClosed;
  // Answers that arrive after the window went are dropped.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
