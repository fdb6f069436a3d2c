// The simulator's first keyboard bindings of the own boat: the left and
// right arrows move the rudder, the up and down arrows the throttle of
// every engine, G puts the gears in and out and E starts the engines.
//
// Built on the input layer's button sources and actions, so the keys work
// through the same polling as every later binding; the bindings follow
// the own boat (Bind) and leave it before it goes (Unbind).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/input/input_controllers.h"

class TBoat;
class TDirectInput;
class TDIButtonSource;
class TDirectInputAction;
class TFuelEngine;

// Input codes of the keys (the keyboard's scan codes).
inline constexpr uint16_t kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyUp = 0xC8, kKeyDown = 0xD0;
inline constexpr uint16_t kKeyGear = 0x22, kKeyStart = 0x12;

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
  // Throttle 0..1 of every engine.
  TDIControllerAbs& Throttle() noexcept { return FThrottle; }
  // True while the first engine drives its shaft (it is not declutched).
  bool GearIn() const noexcept;
  int32_t EngineCount() const noexcept { return int32_t(FEngines.size()); }

 private:
  void ThrottleChanged(TObject* Sender, float Value);
  void GearPressed(TObject* Sender);
  void StartPressed(TObject* Sender);

  TDirectInput* FInput;
  TBoat* FBoat = nullptr;
  std::vector<TFuelEngine*> FEngines;
  TDIControllerAbs FThrottle;
  TDIButtonSource* FRudderRight = nullptr;
  TDIButtonSource* FRudderLeft = nullptr;
  TDIButtonSource* FThrottleUp = nullptr;
  TDIButtonSource* FThrottleDown = nullptr;
  TDirectInputAction* FGear = nullptr;
  TDirectInputAction* FStart = nullptr;
};
