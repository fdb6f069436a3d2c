/*
 * Carries input on to its receivers: button events run actions, while held keys and axes become
 * values for controllers. A button source follows its keys through CheckKeys and, between Press
 * and Release, turns elapsed milliseconds into increments in Feed. An axis source passes changes
 * on in Input as they are dispatched, while UpdateContinuous turns a stick's position into a rate
 * for relative controllers on each poll.
 */
#include "engine3d/input/input_sources.h"

#include <algorithm>
#include <cmath>
#include <limits>

KV_IMPLEMENT_CLASS(TDirectInputAction, TNotifyObject)
KV_IMPLEMENT_CLASS(TDISource, TNotifyObject)
KV_IMPLEMENT_CLASS(TDIButtonSource, TDISource)
KV_IMPLEMENT_CLASS(TDIAxisSource, TDISource)

// ---- TDirectInputAction

TDirectInputAction::~TDirectInputAction() {
  if (FOwner) FOwner->RemoveAction(this);
}

void TDirectInputAction::SetKey(uint16_t key, const TDIShiftStates& shift) {
  FKey = key;
  // RunPressActions and RunReleaseActions take the key's own modifier out of the state they
  // compare, so it must not be required here either.
  FShiftState = TDIShiftStates(shift).Exclude(OwnModifier(key));
}

void TDirectInputAction::SetFireOnPress(bool value) {
  if (value == FFireOnPress) return;
  FFireOnPress = value;
  // The action leaves both lists and goes to the end of the right one, where the dispatch loops
  // look first. FOwner must be set.
  std::erase(FOwner->FPressActions, this);
  std::erase(FOwner->FReleaseActions, this);
  (value ? FOwner->FPressActions : FOwner->FReleaseActions).push_back(this);
}

bool TDirectInputAction::Execute() {
  if (!Enabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

// ---- TDISource

TDISource::~TDISource() {
  if (FOwner) FOwner->RemoveSource(this);
}

void TDISource::AddController(TDIController* c) {
  // Null and repeats are ignored; a second entry would feed the controller twice per input.
  if (!c || std::find(FControllers.begin(), FControllers.end(), c) != FControllers.end()) return;
  FControllers.push_back(c);
  Link(c);
  if (auto* abs = dynamic_cast<TDIControllerAbs*>(c))
    FAbsControllers.push_back(abs);
  else
    FRelControllers.push_back(c);
}

void TDISource::RemoveController(TDIController* c) {
  const void* p = c;
  std::erase_if(FControllers, [p](TDIController* x) { return static_cast<const void*>(x) == p; });
  std::erase_if(FAbsControllers, [p](TDIControllerAbs* x) { return static_cast<const void*>(x) == p; });
  std::erase_if(FRelControllers, [p](TDIController* x) { return static_cast<const void*>(x) == p; });
}

void TDISource::Notification(TNotifyObject* AObject) {
  // A controller being freed: only its address may be used now.
  const void* p = AObject;
  std::erase_if(FControllers, [p](TDIController* x) { return static_cast<const void*>(x) == p; });
  std::erase_if(FAbsControllers, [p](TDIControllerAbs* x) { return static_cast<const void*>(x) == p; });
  std::erase_if(FRelControllers, [p](TDIController* x) { return static_cast<const void*>(x) == p; });
}

void TDISource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TDISource::SetReverse(bool value) {
  if (value == FReverse) return;
  FReverse = value;
  const float scale = value ? -1.0f : 1.0f;
  if (scale != FBaseScale) {
    FBaseScale = scale;
    UpdateScale();
  }
}

// ---- TDIButtonSource

void TDIButtonSource::SetKeys(uint16_t key1, const TDIShiftStates& shift1, uint16_t key2,
                              const TDIShiftStates& shift2) {
  FKey1 = key1;
  FKey2 = key2;
  FShift1 = shift1;
  FShift2 = shift2;
  // Unlike an action, a source is compared with the full modifier state, so a key that is itself a
  // modifier becomes part of its own requirement.
  FRequired1 = TDIShiftStates(shift1).Include(OwnModifier(key1));
  FRequired2 = TDIShiftStates(shift2).Include(OwnModifier(key2));
}

void TDIButtonSource::SetRampTime(float seconds) {
  if (seconds == FRampTime) return;
  FRampTime = seconds;
  const double ms = double(seconds) * 1000.0;
  // Written as a negation so that NaN also gives 0, which means no ramp. The upper test keeps the
  // cast in range. 0.25 s becomes 250.
  if (!(ms > 0))
    FRampTimeMs = 0;
  else if (ms >= double(std::numeric_limits<int32_t>::max()))
    FRampTimeMs = std::numeric_limits<int32_t>::max();
  else
    FRampTimeMs = int32_t(std::nearbyint(ms));
}

// After disabling, CheckKeys returns at once, so the hold has to be ended here. If the source is
// enabled and its key is down, a new hold can start straight away.
void TDIButtonSource::Update() {
  const uint32_t now = FOwner->Now();
  // Only a hold is ended here: an idle source has nothing to hand on.
  if (FHeld) Release(now);
  CheckKeys(now);
}

void TDIButtonSource::UpdateScale() { FScale = FBaseScale * FOwner->KeySensitivity(); }

void TDIButtonSource::CheckKeys(uint32_t now) {
  if (!FEnabled) return;
  // While the keyboard is captured a press starts nothing; a release
  // still ends a hold, so that no control is left running.
  const bool captured = FOwner->KeyboardCaptured;
  const TDIShiftStates state = FOwner->ShiftState();
  // Key 1 wins when both are down. Changing keys within a hold only switches FSecondKey; the press
  // time, and with it the ramp, carries on.
  if (FOwner->KeyDown(FKey1) && ModifiersMatch(FModifierMask, FRequired1, state)) {
    if (captured && !FHeld) return;
    FSecondKey = false;
    if (!FHeld) Press(now);
  } else if (FOwner->KeyDown(FKey2) && ModifiersMatch(FModifierMask, FRequired2, state)) {
    if (captured && !FHeld) return;
    FSecondKey = true;
    if (!FHeld) Press(now);
  } else if (FHeld) {
    Release(now);
  }
}

void TDIButtonSource::Press(uint32_t now) {
  FHeld = true;
  FPressTime = now;
  FLastFeed = now;
}

void TDIButtonSource::Release(uint32_t now) {
  Feed(now);
  FHeld = false;
}

void TDIButtonSource::Feed(uint32_t now) {
  if (!FControllers.empty() && !FOwner->Paused()) {
    const int32_t since = int32_t(now - FLastFeed);
    // 16 ms at FScale 0.01 give 0.16; 50 ms into a 200 ms ramp that becomes 0.04, and a
    // SecondFactor of -1 makes it -0.04. The limit to -1..1 comes last, so it covers the factor
    // too.
    float v = since > 0 ? float(since) * FScale : 0.0f;
    const uint32_t held = now - FPressTime;
    if (FRampTimeMs > 0 && held < uint32_t(FRampTimeMs)) v = v * float(held) / float(FRampTimeMs);
    if (FSecondKey) v *= SecondFactor;
    if (std::fabs(v) > 1) v = v > 0 ? 1.0f : -1.0f;
    for (size_t i = FControllers.size(); i-- > 0;)
      if (i < FControllers.size()) FControllers[i]->Input(v);
  }
  // Moves on even while paused or without controllers; otherwise the time of a pause would arrive
  // as one step on resuming.
  FLastFeed = now;
}

// ---- TDIAxisSource

void TDIAxisSource::SetAxis(uint8_t kind) {
  if (kind == FAxis) return;
  FAxis = kind;
  UpdateScale();
}

void TDIAxisSource::SetDeadZone(float d) {
  if (!(d > 0)) d = 0;  // also not a number
  // The cap keeps 1 - d away from zero and the gain at about 20 or less. A zone of 0.2 gives edges
  // 0.4 and 0.6 and a gain of 1.25.
  if (d > 0.95f) d = 0.95f;
  if (d == FDeadZone) return;
  FDeadZone = d;
  FDeadLow = 0.5f - 0.5f * d;
  FDeadHigh = 0.5f + 0.5f * d;
  FDeadGain = 1.0f / (1.0f - d);
}

void TDIAxisSource::UpdateScale() {
  float sensitivity = FOwner->JoystickSensitivity();
  if (FAxis == akMouseX || FAxis == akMouseY)
    sensitivity = FOwner->MouseSensitivity();
  else if (FAxis == akMouseWheel)
    sensitivity = FOwner->WheelSensitivity();
  FScale = FBaseScale * sensitivity;
}

// Stretches what lies outside the dead zone so that 0, 0.5 and 1 stay in place and the edges meet
// 0.5 without a jump. With a zone of 0.2, 0.2 becomes 0.25 and 0.8 becomes 0.75.
float TDIAxisSource::ResponseCurve(float v) const noexcept {
  if (v < FDeadLow) return v * FDeadGain;
  if (v > FDeadHigh) return (v - FDeadHigh) * FDeadGain + 0.5f;
  return 0.5f;
}

void TDIAxisSource::Input(float delta, float value) {
  if (FControllers.empty() || FOwner->Paused()) return;
  // Kinds below akJoyX carry movement, which goes to both controller types. For the others only
  // absolute controllers are served here; relative ones are fed by UpdateContinuous.
  if (FAxis < akJoyX) {
    for (size_t i = FControllers.size(); i-- > 0;)
      if (i < FControllers.size()) FControllers[i]->Input(FScale * delta);
  } else if (!FAbsControllers.empty()) {
    // FScale is not applied to a position, so reversing is done by mirroring: 0.25 becomes 0.75.
    if (FBaseScale < 0) value = 1 - value;
    const float v = ResponseCurve(value);
    for (size_t i = FAbsControllers.size(); i-- > 0;)
      if (i < FAbsControllers.size()) FAbsControllers[i]->SetNormalized(v);
  }
}

void TDIAxisSource::UpdateContinuous(const TDIShiftStates& state, float dt) {
  if (!FEnabled || !ModifiersMatch(FModifierMask, ShiftState, state) || FRelControllers.empty() || FAxis < akJoyX)
    return;
  const float r = ResponseCurve(FOwner->GetAxisValue(FAxis));
  // Maps 0..1 to -1..1, so the centre gives 0. With r 0.75, FScale 2 and dt 0.02 the input is
  // 0.02. The sign of FScale already holds Reverse.
  const float v = (2 * r - 1) * FScale * dt;
  for (size_t i = FRelControllers.size(); i-- > 0;)
    if (i < FRelControllers.size()) FRelControllers[i]->Input(v);
}
