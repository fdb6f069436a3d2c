// Actions and input sources: the bindings from input codes and axes to
// what the simulation reads.
//
// An action runs its handler once when its code goes down (or up) with the
// right modifiers; a button source turns one of two held keys into a
// stream of increments that grows over a ramp time; an axis source turns a
// mouse, joystick or LabJack axis into increments or positions. Sources
// feed input controllers. All live in the lists of one TDirectInput, which
// creates and frees them. Main thread only.
//
// The modifier condition: an object with mask M and required state R
// matches the modifier state S when (M and S) = R.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_controllers.h"
#include "foundation/notify_objects.h"

class TDirectInputAction : public TNotifyObject {
  KV_CLASS(TDirectInputAction, TNotifyObject)
 public:
  // Leaves the owner's lists.
  ~TDirectInputAction() override;

  // Key := key; the required state is Shift without the key's own member.
  void SetKey(uint16_t key, const TDIShiftStates& shift);
  uint16_t Key() const noexcept { return FKey; }
  // Moves the action between the press and the release list.
  void SetFireOnPress(bool value);
  bool FireOnPress() const noexcept { return FFireOnPress; }
  void SetModifierMask(const TDIShiftStates& mask) { FModifierMask = mask; }
  const TDIShiftStates& ModifierMask() const noexcept { return FModifierMask; }
  const TDIShiftStates& ShiftState() const noexcept { return FShiftState; }
  // OnExecute(Self) and true when enabled and assigned.
  bool Execute();
  TDirectInput* Owner() const noexcept { return FOwner; }

  bool ActiveWhilePaused = false;
  std::string Caption;
  bool Checked = false;
  bool Enabled = true;
  TNotifyEvent OnExecute;
  intptr_t Tag = 0;

 private:
  friend class TDirectInput;
  explicit TDirectInputAction(TDirectInput* owner) : FOwner(owner) {}

  uint16_t FKey = 0;
  bool FFireOnPress = true;
  TDirectInput* FOwner;
  TDIShiftStates FModifierMask = kDefaultModifierMask;
  TDIShiftStates FShiftState;
};

class TDISource : public TNotifyObject {
  KV_CLASS(TDISource, TNotifyObject)
 public:
  // Leaves the owner's lists; the controllers stay.
  ~TDISource() override;

  // Links the controller; a freed controller leaves every source.
  void AddController(TDIController* c);
  void RemoveController(TDIController* c);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool value);
  bool Reverse() const noexcept { return FReverse; }
  void SetReverse(bool value);
  virtual void SetModifierMask(const TDIShiftStates& mask) { FModifierMask = mask; }
  const TDIShiftStates& ModifierMask() const noexcept { return FModifierMask; }
  virtual void Update() {}
  virtual void UpdateScale() = 0;

  float BaseScale() const noexcept { return FBaseScale; }
  // BaseScale times the owner's sensitivity for the source's input kind.
  float Scale() const noexcept { return FScale; }
  TDirectInput* Owner() const noexcept { return FOwner; }
  const std::vector<TDIController*>& Controllers() const noexcept { return FControllers; }

 protected:
  explicit TDISource(TDirectInput* owner) : FOwner(owner) {}
  void Notification(TNotifyObject* AObject) override;

  std::vector<TDIController*> FControllers;
  std::vector<TDIControllerAbs*> FAbsControllers;
  std::vector<TDIController*> FRelControllers;
  TDirectInput* FOwner;
  float FBaseScale = 1;
  bool FEnabled = false;
  float FScale = 1;
  TDIShiftStates FModifierMask = kDefaultModifierMask;
  bool FReverse = false;
};

class TDIButtonSource : public TDISource {
  KV_CLASS(TDIButtonSource, TDISource)
 public:
  // The required states add each key's own member.
  void SetKeys(uint16_t key1, const TDIShiftStates& shift1, uint16_t key2, const TDIShiftStates& shift2);
  // Seconds; a value that differs from the stored one sets the ramp in
  // whole milliseconds (negative or not finite: no ramp).
  void SetRampTime(float seconds);
  float RampTime() const noexcept { return FRampTime; }
  int32_t RampTimeMs() const noexcept { return FRampTimeMs; }
  // Releases a held source (after a last feed), then checks the keys.
  void Update() override;
  void UpdateScale() override;
  // For every button event at its time stamp.
  void CheckKeys(uint32_t now);
  // Every frame while held, and on release: the increment since the last
  // feed, ramped up over RampTimeMs from the press, doubled for the second
  // key, limited to magnitude 1.
  void Feed(uint32_t now);
  void Press(uint32_t now);
  void Release(uint32_t now);

  bool Held() const noexcept { return FHeld; }
  uint16_t Key1() const noexcept { return FKey1; }
  uint16_t Key2() const noexcept { return FKey2; }
  float SecondFactor = 2.0f;

 private:
  friend class TDirectInput;
  explicit TDIButtonSource(TDirectInput* owner) : TDISource(owner) {}

  float FRampTime = 0.2f;
  int32_t FRampTimeMs = 1000;
  uint16_t FKey1 = 0, FKey2 = 0;
  uint32_t FLastFeed = 0;
  bool FHeld = false;
  uint32_t FPressTime = 0;
  bool FSecondKey = false;
  TDIShiftStates FShift1, FRequired1, FShift2, FRequired2;
};

class TDIAxisSource : public TDISource {
  KV_CLASS(TDIAxisSource, TDISource)
 public:
  void SetAxis(uint8_t kind);
  uint8_t Axis() const noexcept { return FAxis; }
  // The dead zone's width around the centre, 0..0.95 (wider would leave
  // the axis without travel, and 1 would divide by zero).
  void SetDeadZone(float d);
  float DeadZone() const noexcept { return FDeadZone; }
  void UpdateScale() override;
  // An event of the source's axis.
  void Input(float delta, float value);
  // Every frame: a deflected absolute axis drives the relative
  // controllers at Scale per second at full deflection.
  void UpdateContinuous(const TDIShiftStates& state, float dt);
  float ResponseCurve(float v) const noexcept;

  // The required modifier state.
  TDIShiftStates ShiftState;

 private:
  friend class TDirectInput;
  explicit TDIAxisSource(TDirectInput* owner) : TDISource(owner) {}

  uint8_t FAxis = 0;
  float FDeadZone = 0;
  float FDeadLow = 0.5f, FDeadHigh = 0.5f;
  float FDeadGain = 1;
};
