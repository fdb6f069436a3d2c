// The simulator's first keyboard bindings of the own boat: the left and
// right arrows move the rudder, the up and down arrows the throttle of
// every engine, G declutches and clutches in again (the engines take the
// clutch only while the throttle is in its neutral band; outside it the
// gear follows the throttle), E starts the engines and the release of B
// asks the window to toggle its mooring mode. While the window has an
// engine dashboard, E and G work the engines through it: E turns the key
// on when it is off and engages the starter, which a standing engine keeps
// until it catches (a tap starts it), and its release lets the starter go
// when no such start is pending; G toggles each engine's clutch from the
// gear it is in.
// Q hauls the main sheet in and A eases it, I and K do so for the jib
// sheet (the leeward one).
//
// Built on the input layer's button sources and actions, so the keys work
// through the same polling as every later binding; the bindings follow
// the own boat (Bind) and leave it before it goes (Unbind).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/input/input_controllers.h"

class TBoat;
class TDirectInput;
class TDIButtonSource;
class TDirectInputAction;
class TEngineInstr;
class TFuelEngine;

// Input codes of the keys (the keyboard's scan codes).
inline constexpr uint16_t kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyUp = 0xC8, kKeyDown = 0xD0;
inline constexpr uint16_t kKeyGear = 0x22, kKeyStart = 0x12, kKeyMooring = 0x30;
// With Ctrl: F1 the first engine's contact, F2 its starter, F3 its clutch.
inline constexpr uint16_t kKeyF1 = 0x3B, kKeyF2 = 0x3C, kKeyF3 = 0x3D;
inline constexpr uint16_t kKeyMainIn = 0x10, kKeyMainOut = 0x1E, kKeyJibIn = 0x17, kKeyJibOut = 0x25;
// Metres of sheet a held sheet key moves per second.
inline constexpr float kSheetRate = 0.5f;

// The input object's sensitivities, set when the sources are made: a held
// key feeds kKeySensitivity per millisecond, a mouse axis
// kMouseSensitivity per pixel.
inline constexpr float kKeySensitivity = 0.00075f, kJoystickSensitivity = 1.0f, kMouseSensitivity = 0.0025f,
                       kWheelSensitivity = 1.0f;
// Ramp times of the keys, s: a press reaches its full rate after this.
inline constexpr float kSteerRampTime = 0.2f, kLeverRampTime = 0.15f;

class TBoatKeyBindings {
 public:
  explicit TBoatKeyBindings(TDirectInput* Input);
  ~TBoatKeyBindings();
  TBoatKeyBindings(const TBoatKeyBindings&) = delete;
  TBoatKeyBindings& operator=(const TBoatKeyBindings&) = delete;

  // Binds the keys to Boat's rudder and engines (null unbinds).
  void Bind(TBoat* Boat);
  void Unbind() { Bind(nullptr); }

  TBoat* Boat() const noexcept { return FBoat; }
  // Throttle −1 (full astern) .. 1 (full ahead) of every engine.
  TDIControllerAbs& Throttle() noexcept { return FThrottle; }
  // The first engine's clutch is out.
  bool Declutched() const;
  // Once a frame: the keys' throttle takes the first engine's again where
  // the engine set its own (an engine that catches goes back to the
  // throttle its start was asked at), so that the keys move it from where
  // it stands.
  void Follow();
  int32_t EngineCount() const noexcept { return int32_t(FEngines.size()); }
  // The first engine's state and gear for the status line: "engine
  // running", "engine starting" or "engine stopped", then "ahead",
  // "astern", "neutral" or "declutched"; "" without an engine.
  std::string EngineStatus() const;
  // Key B released while a boat is bound.
  TNotifyEvent OnMooringToggle;
  // The window's dashboard, or null; asked at every key, as it is made
  // again for every boat.
  std::function<TEngineInstr*()> Dashboard;
  // The main sheet's and the jib sheet's trims (m of sheet out, per key
  // input), for the sheet keys.
  TDIControllerRel& MainSheet() noexcept { return FMainSheet; }
  TDIControllerRel& JibSheet() noexcept { return FJibSheet; }

 private:
  void ThrottleChanged(TObject* Sender, float Value);
  void GearPressed(TObject* Sender);
  void ContactPressed(TObject* Sender);
  void StartPressed(TObject* Sender);
  void StartReleased(TObject* Sender);
  // The dashboard when it has the first engine bound.
  TEngineInstr* BoundDashboard() const;
  void MooringReleased(TObject* Sender);
  void MainSheetChanged(TObject* Sender, float Delta);
  void JibSheetChanged(TObject* Sender, float Delta);

  TDirectInput* FInput;
  TBoat* FBoat = nullptr;
  std::vector<TFuelEngine*> FEngines;
  TDIControllerAbs FThrottle;
  TDIControllerRel FMainSheet, FJibSheet;
  TDIButtonSource* FRudderRight = nullptr;
  TDIButtonSource* FRudderLeft = nullptr;
  TDIButtonSource* FThrottleUp = nullptr;
  TDIButtonSource* FThrottleDown = nullptr;
  TDIButtonSource* FMainIn = nullptr;
  TDIButtonSource* FMainOut = nullptr;
  TDIButtonSource* FJibIn = nullptr;
  TDIButtonSource* FJibOut = nullptr;
  TDirectInputAction* FGear = nullptr;
  TDirectInputAction* FContactKey = nullptr;
  TDirectInputAction* FStarterKey = nullptr;
  TDirectInputAction* FStarterKeyRelease = nullptr;
  TDirectInputAction* FClutchKey = nullptr;
  TDirectInputAction* FStart = nullptr;
  TDirectInputAction* FStartRelease = nullptr;
  TDirectInputAction* FMooring = nullptr;
};
