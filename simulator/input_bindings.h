// TSimInputBindings: how the simulator window's keyboard, mouse and
// joystick drive the own boat, the cameras and the window's own commands.
//
// Continuous inputs are the input layer's button and axis sources, made
// once per scene in a fixed order (TSimSource); they feed the controllers
// of the cameras' trackers (BindCameraControls), of the boat's part
// container (BindBoatControls) and of its crew (CrewCreated). Single
// commands are actions (TSimBinding): the lever selection keys, the
// engines' keys, bow screw, horn, lights, mooring and the mouse look.
// Refresh sets every action's enabled flag from the boat's features, the
// run mode and whether a joystick is selected; the menu's own shortcuts
// are the main menu's (sim_main_menu.h).
//
// The boat's lever controllers form one group in which one lever at a
// time is active; the arrow keys move the active lever (up and down) and
// steer (left and right): the rudder in rudder mode, or one of the three
// difference controllers (throttle, jet bucket, jet lever) in a
// difference mode. The right arrow always turns the boat to starboard,
// whether it has a tiller (positive rudder turns to port) or a wheel
// (whose controller runs reversed).
//
// Q and A haul the main sheet in and ease it, I and K the jib sheet: keys
// of the rig that no lever names.
//
// Main thread only. The sources and actions live in the input object;
// this object frees them before it goes, so it must go before the input.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/input/input_controllers.h"

class TBoat;
class TCamera;
class TCrew;
class TDirectInput;
class TDirectInputAction;
class TDIAxisSource;
class TDIButtonSource;
class TDISource;
class TEngineInstr;

// Input codes: keyboard scan codes, mouse button n at 0xFF + n, joystick
// button n at 0x107 + n, the hat's directions from 0x128.
inline constexpr uint16_t kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyUp = 0xC8, kKeyDown = 0xD0;
inline constexpr uint16_t kKeyF1 = 0x3B, kKeyF2 = 0x3C, kKeyF3 = 0x3D, kKeyF4 = 0x3E, kKeyF5 = 0x3F,
                          kKeyF6 = 0x40, kKeyF7 = 0x41, kKeyF8 = 0x42, kKeyF9 = 0x43, kKeyF10 = 0x44;
inline constexpr uint16_t kKeyNumPlus = 0x4E, kKeyNumMinus = 0x4A, kKeyNum2 = 0x50, kKeyNum4 = 0x4B,
                          kKeyNum6 = 0x4D, kKeyNum8 = 0x48;
inline constexpr uint16_t kKeyHorn = 0x23, kKeyLights = 0x26, kKeyMooring = 0x30, kKeyNextBoat = 0x2E;
inline constexpr uint16_t kKeyMainIn = 0x10, kKeyMainOut = 0x1E, kKeyJibIn = 0x17, kKeyJibOut = 0x25;
inline constexpr uint16_t kHatUp = 0x128, kHatRight = 0x129, kHatDown = 0x12A, kHatLeft = 0x12B;
constexpr uint16_t MouseButtonCode(int N) { return uint16_t(0xFF + N); }
constexpr uint16_t JoystickButtonCode(int N) { return uint16_t(0x107 + N); }

// Metres of sheet a held sheet key moves per second.
inline constexpr float kSheetRate = 0.5f;
// The input object's sensitivities, set when the sources are made: a held
// key feeds kKeySensitivity per millisecond, a mouse axis
// kMouseSensitivity per pixel.
inline constexpr float kKeySensitivity = 0.00075f, kJoystickSensitivity = 1.0f, kMouseSensitivity = 0.0025f,
                       kWheelSensitivity = 1.0f;
// Ramp times of the keys, s: a press reaches its full rate after this.
inline constexpr float kSteerRampTime = 0.2f, kDifferenceRampTime = 0.15f, kLeverRampTime = 0.15f;
// The group number of the boat's levers (one active at a time).
inline constexpr int32_t kLeverGroup = 0x4C56;

// The sources, in the order they are made.
enum class TSimSource : uint8_t {
  ZoomIn, ZoomOut, TurnLeft, HatTurnLeft, TurnRight, HatTurnRight, MouseTurn, LookDown, HatLookDown, LookUp,
  HatLookUp, MouseLook, MoveLeft, MoveRight, JoystickMoveSideways, MoveBack, MoveForward, JoystickMove, Rise,
  Sink, HeadLeft, HeadRight, HeadUp, HeadDown, JoystickSteer, SteerLeft, SteerRight, LeverDown, LeverUp,
  MouseSteer, MouseLever, JoystickLever, Slider1, Slider2, JoystickZ,
  // The rig's sheet keys.
  MainIn, MainOut, JibIn, JibOut,
  Count
};
inline constexpr int kSimSourceCount = int(TSimSource::Count);

// The actions. A binding that works on press and release is two actions.
enum class TSimBinding : uint8_t {
  // Lever selection: key, lever, steering mode.
  F1Throttle, F2ThrottleDifference, F1JetLever, F2JetDifference, F5Bucket, F6BucketDifference, F9SlcBucket,
  F3EngineLift, F4EngineLift, Rudder1Lift, Rudder2Lift,
  BowStarboard, BowStarboardOff, BowPort, BowPortOff,
  Contact1, Contact1Joystick, Starter1, Starter1Off, Starter1Joystick, Starter1JoystickOff, Clutch1, Screw1,
  Screw1Joystick,
  Contact2, Contact2Joystick, Starter2, Starter2Off, Starter2Joystick, Starter2JoystickOff, Clutch2, Screw2,
  Screw2Joystick,
  Horn, HornOff, HornJoystick, HornJoystickOff, Lights, LightsJoystick, Mooring, NextBoat,
  MouseLookOn, MouseLookOff,
  Count
};
inline constexpr int kSimBindingCount = int(TSimBinding::Count);

// The boat's controllers by role.
enum class TBoatControl : uint8_t {
  Rudder, SymmetricThrottle, ThrottleDifference, SlcJetLever, SlcJetDifference, JetBucketLever,
  JetBucketDifference, SlcBucketLever, EngineLift, AbsoluteLever1, AbsoluteLever2, AbsoluteThrottle
};
// The part container's controller of the role, or null without a container.
TDIController* BoatController(TBoat* Boat, TBoatControl Role);

enum class TSteeringMode : uint8_t { Rudder, ThrottleDifference, JetBucketDifference, SlcJetDifference };

// What the enabled flags depend on besides the boat and the joystick.
struct TInputBindingState {
  // 0 single user, 1 multiplayer, 3 demonstration.
  uint8_t Mode = 0;
  int32_t BoatCount = 0;
};

class TSimInputBindings {
 public:
  // The window's part of the commands; any may be empty.
  struct THandlers {
    std::function<void()> ToggleMooring;
    std::function<void()> LookAtNextBoat;
    // The own boat's lights changed by a key.
    std::function<void()> LightsChanged;
    // The active lever or the steering mode changed.
    std::function<void()> ControlsChanged;
    // The pointer stands over the bare desktop (no window under it).
    std::function<bool()> PointerOverDesktop;
    // The window's engine dashboard, or null; asked at every key, as it
    // is made again for every boat.
    std::function<TEngineInstr*()> Dashboard;
  };

  // Makes the sources and actions in Input (null: none; every operation
  // then does nothing).
  explicit TSimInputBindings(TDirectInput* Input);
  ~TSimInputBindings();
  TSimInputBindings(const TSimInputBindings&) = delete;
  TSimInputBindings& operator=(const TSimInputBindings&) = delete;

  THandlers Handlers;

  // Links the camera's zoom and its trackers' controllers; the joystick's
  // sources only when a joystick is selected now.
  void BindCameraControls(TCamera* Camera);
  // Links Boat's controllers (null unbinds), makes the default lever
  // active and steers by the rudder.
  void BindBoatControls(TBoat* Boat);
  void Unbind() { BindBoatControls(nullptr); }
  // Shift and the arrows move the crew (the helmsman's head and body).
  void CrewCreated(TCrew* Crew);
  // Every action's enabled flag.
  void Refresh(const TInputBindingState& State);

  // Makes Lever the active one of the group, then applies Mode.
  void SelectLever(TDIController* Lever, TSteeringMode Mode);
  void SetSteeringMode(TSteeringMode Mode);
  TSteeringMode SteeringMode() const noexcept { return FSteeringMode; }
  // The group's active lever, or null.
  TDIController* ActiveLever() const;
  // What a lever of the bound boat moves, for the user ("Lift Engine");
  // "" for other controllers.
  std::string LeverCaption(const TDIController* Lever) const;

  TBoat* Boat() const noexcept { return FBoat; }
  TDISource* Source(TSimSource S) const { return FSources[size_t(S)]; }
  TDIButtonSource* ButtonSource(TSimSource S) const;
  TDIAxisSource* AxisSource(TSimSource S) const;
  TDirectInputAction* Binding(TSimBinding B) const { return FBindings[size_t(B)]; }

  // The first engine's clutch is out.
  bool Declutched() const;
  // The first engine's state and gear for the status line: "engine
  // running", "engine starting" or "engine stopped", then "ahead",
  // "astern", "neutral" or "declutched"; "" without an engine.
  std::string EngineStatus() const;
  // The main sheet's and the jib sheet's trims (m of sheet out, per key
  // input).
  TDIControllerRel& MainSheet() noexcept { return FMainSheet; }
  TDIControllerRel& JibSheet() noexcept { return FJibSheet; }

 private:
  void CreateInputSources();
  void CreateBindings();
  // The steer keys' reverse flags for the bound rudder.
  void OrientSteerKeys();
  void Unlink(TSimSource S);
  void ClearSteering();
  bool Joystick() const;
  bool Feature(int32_t Bit) const;
  // The engine of unit N (1 or 2) and the dashboard when it has it bound.
  class TFuelEngine* Engine(int N) const;
  TEngineInstr* BoundDashboard(int N) const;
  void Contact(int N);
  void Starter(int N, bool On);
  void Clutch(int N);
  void Screw(int N);
  void NextLight();
  void SetMouseLook(bool On);
  void Execute(TObject* Sender);
  void LeverActivated(TObject* Sender);
  void MainSheetChanged(TObject* Sender, float Delta);
  void JibSheetChanged(TObject* Sender, float Delta);

  TDirectInput* FInput;
  TBoat* FBoat = nullptr;
  TSteeringMode FSteeringMode = TSteeringMode::Rudder;
  std::array<TDISource*, kSimSourceCount> FSources{};
  std::array<TDirectInputAction*, kSimBindingCount> FBindings{};
  TDIControllerRel FMainSheet, FJibSheet;
  std::vector<std::pair<const TDIController*, std::string>> FLeverCaptions;
};
