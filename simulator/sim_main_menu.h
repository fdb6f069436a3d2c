// TSimMainMenu: the simulator's caption bar and main menu on the overlay
// desktop. Every command is an input action of the view's input object:
// the menu entry only shows it, so an entry and its shortcut share one
// enabled flag and one check mark, and Refresh sets them all from one
// record of the run's state.
//
// The window gives one handler per command (TSimMenuHandlers); a command
// without a handler (its window is not built) stays disabled. Keys are
// scan codes matched with Shift, Ctrl and Alt (P means P with none of the
// three held); only Pause works while the simulation is paused.
//
// The Cameras sub-menu lists Camera 1 .. Camera n of the scene with
// Shift+F1 .. Shift+F12 (later cameras get no key). Its entries stay while
// the number of cameras stays and change their marks in place: an action
// whose handler may be running is never freed by a refresh. After a
// change of the count Refresh only notes it; the window calls
// RebuildCameras later, outside any input dispatch.
//
// Main thread only. The menu lives as long as the desktop; free it before
// the desktop and the input object go.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IHostWindow;
class TCtrlBorder;
class TD2DCaptionBar;
class TD2DDesktop;
class TD2DMenu;
class TDirectInput;
class TDirectInputAction;
struct TD2DGUIStyle;

// The commands, in the menu's order.
enum class TSimCommand : uint8_t {
  LoadSituation, SaveSituation, Pause, FullScreen, SlowMotion, RealTime, FastMotion, StartMatch, Chat, Stop,
  BoatSettings, BoatSelect, BoatReset,
  EnvironmentSettings, Scenery, ShowWind,
  Autopilot, Chart, Clock, Compass, EchoSounder, EngineControl, GPS, Log, Meteo, VectorDiagram,
  ViewFree, ViewLookAtBoat, ViewFollowBoat, ViewFollowBoatFixed, ViewHelmsman, ViewHelmsmanFixed, AutoCameras,
  SteeringWheel, StatusBar,
  Performance, CameraOptions, Units, Sound, BoatSounds, EnvironmentSounds, InstrumentSounds, WaterSounds,
  WindSounds, WildlifeSounds,
  // Bindings without an entry: Ctrl+Shift+Alt+D, Ctrl+Shift+Alt+F and
  // Ctrl+H (on release).
  Statistics, FixedPosition, HelpControls,
  Count
};
inline constexpr int kSimCommandCount = int(TSimCommand::Count);

// What the marks and enabled states depend on.
struct TSimMenuState {
  // 0 single user, 1 multiplayer, 3 demonstration.
  uint8_t Mode = 0;
  bool Client = false;
  bool HasRace = false, RaceRunning = false;
  // The running race was started by this user.
  bool RaceStartedHere = false;
  bool OwnBoat = false;
  int32_t BoatCount = 0;
  bool Paused = false;
  float TimeFactor = 1;
  bool Windowed = true;
  bool WindVisible = false;
  // Autopilot, chart, clock, compass, echo sounder, engine control, GPS,
  // log, meteo, vector diagram.
  std::array<bool, 10> InstrumentVisible{};
  // The own boat's first propulsion unit has the engine or SLC-jet feature.
  bool EngineControl = false;
  // The own boat has the helmsman view (a crew).
  bool HelmsmanView = false;
  // The own boat's first and second rudders have lift levers: Shift+F2
  // and Shift+F6 select those, and cameras 2 and 6 lose their keys' use.
  bool RudderLift1 = false, RudderLift2 = false;
  // The active camera's tracker, 0 .. 5.
  int32_t Tracker = 0;
  bool AutoCamera = false;
  int32_t SteeringWheelMode = 0;
  bool StatusBarVisible = true;
  bool SoundEnabled = true;
  // Bits 1 to 6: the six sound groups.
  uint32_t SoundGroups = 0;
  // The statistics lines and the own boat held at its place.
  bool Statistics = false, FixedPosition = false;
  int32_t CameraCount = 0;
  // Index of the scene's active camera, -1 none.
  int32_t ActiveCamera = -1;
};

struct TSimMenuItemState {
  bool Enabled = false, Checked = false;
  friend bool operator==(const TSimMenuItemState&, const TSimMenuItemState&) = default;
};
// The rule of one command; Handled tells whether the window has a handler
// for it (an unhandled command is disabled).
TSimMenuItemState SimMenuItemState(TSimCommand Command, const TSimMenuState& State, bool Handled = true);

struct TSimMenuHandlers {
  std::array<std::function<void()>, kSimCommandCount> Commands;
  // Makes camera Index the scene's camera.
  std::function<void(int32_t Index)> SelectCamera;
  // The caption bar's help button.
  std::function<void()> Help;
};

// The keys of the commands: scan code and Shift 1, Ctrl 2, Alt 4; code 0
// for none. OnPress false: the command runs when the key is released.
struct TSimMenuKey {
  uint16_t Code = 0;
  uint8_t Modifiers = 0;
  bool OnPress = true;
};
TSimMenuKey SimMenuKey(TSimCommand Command);
// Camera Index's key: Shift+F1 .. Shift+F10, Shift+F11, Shift+F12, then
// none.
TSimMenuKey CameraKey(int32_t Index);

class TSimMainMenu {
 public:
  // Builds the caption bar (captioned Title, its help button calling
  // Handlers.Help) and the menu bar at the desktop's top right corner.
  // Host: the window the caption bar's buttons work (may be null).
  // InterfaceFolder holds "interface.tga" and ends with a delimiter.
  TSimMainMenu(TD2DDesktop& Desktop, TDirectInput& Input, IHostWindow* Host, const std::string& Title,
               const std::string& InterfaceFolder, const TD2DGUIStyle& Style, TSimMenuHandlers Handlers);
  ~TSimMainMenu();
  TSimMainMenu(const TSimMainMenu&) = delete;
  TSimMainMenu& operator=(const TSimMainMenu&) = delete;

  // Sets every action's enabled flag and check mark from State. A changed
  // camera count is only noted (CamerasStale); the marks of the cameras
  // listed are set in place.
  void Refresh(const TSimMenuState& State);
  bool CamerasStale() const noexcept { return FCameraCountWanted != int32_t(FCameraActions.size()); }
  // Makes the Cameras sub-menu anew for the count of the last refresh.
  void RebuildCameras();

  TDirectInputAction* Action(TSimCommand Command) const { return FActions[size_t(Command)]; }
  TDirectInputAction* CameraAction(int32_t Index) const;
  int32_t CameraActionCount() const noexcept { return int32_t(FCameraActions.size()); }
  TD2DMenu* MenuBar() const;
  TD2DMenu* CamerasMenu() const;
  TD2DCaptionBar* CaptionBar() const;
  // The entry that shows Command, or null.
  TD2DMenu* Item(TSimCommand Command) const;

 private:
  struct TParts;
  std::unique_ptr<TParts> F;
  std::array<TDirectInputAction*, kSimCommandCount> FActions{};
  std::vector<TDirectInputAction*> FCameraActions;
  int32_t FCameraCountWanted = 0;
  TSimMenuState FState;
};
