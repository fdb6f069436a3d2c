/*
 * Turns axis input into change events or into a limited value. The base class keeps the settings,
 * merges scale, sensitivity and direction into one factor, and enters each controller in a shared
 * list. Through that list, activating one member of a nonzero group switches off the active one.
 * The relative kind passes on scaled input; the absolute kind adds it to a value held between its
 * limits.
 */
#include "engine3d/input/input_controllers.h"

#include <cmath>

#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TDIController, TNotifyObject)
KV_IMPLEMENT_CLASS(TDIControllerRel, TDIController)
KV_IMPLEMENT_CLASS(TDIControllerAbs, TDIController)

namespace {
// Every existing controller, oldest first; nil while there is none, so
// nothing is left to destroy at exit.
TFastList* gControllers = nullptr;
}  // namespace

TDIController::TDIController() {
  ListAdd(gControllers, this);
  UpdateFactor();
}

TDIController::~TDIController() {
  // Must run while the object is still listed and whole, since it may call OnActivate.
  SetActive(false);
  ListRemove(gControllers, this);
}

const TFastList* TDIController::AllControllers() noexcept { return gControllers; }

bool TDIController::FindActiveInGroup(int32_t G, int32_t& Index) {
  if (gControllers) {
    for (int32_t i = gControllers->Count() - 1; i >= 0; --i) {
      const TDIController* c = gControllers->Get<TDIController>(i);
      if (c->FGroup == G && c->FActive) {
        Index = i;
        return true;
      }
    }
  }
  Index = -1;
  return false;
}

void TDIController::SetEnabled(bool V) {
  if (V == FEnabled) return;
  // Has to come before FEnabled is cleared, because SetActive ignores a disabled controller.
  if (!V) SetActive(false);
  FEnabled = V;
}

void TDIController::SetGroup(int32_t G) {
  if (G == FGroup) return;
  int32_t index;
  // On joining a group that already has an active member, the newcomer gives way; in SetActive it
  // wins.
  if (FActive && G != 0 && FindActiveInGroup(G, index)) SetActive(false);
  FGroup = G;
}

void TDIController::SetActive(bool V) {
  if (!FEnabled || V == FActive) return;
  int32_t index;
  if (V && FGroup != 0 && FindActiveInGroup(FGroup, index))
    gControllers->Get<TDIController>(index)->SetActive(false);
  FActive = V;
  if (OnActivate) OnActivate(this);
}

void TDIController::SetReverse(bool V) {
  if (V == FReverse) return;
  FReverse = V;
  UpdateFactor();
}

void TDIController::SetScale(float V) {
  if (V == FScale) return;
  FScale = V;
  UpdateFactor();
}

void TDIController::SetSensitivity(float V) {
  if (V == FSensitivity) return;
  FSensitivity = V;
  UpdateFactor();
}

void TDIController::UpdateFactor() noexcept {
  float f = FScale * FSensitivity;
  FFactor = FReverse ? -f : f;
}

void TDIControllerRel::Input(float V) {
  if (Enabled() && Active() && OnChange) OnChange(this, static_cast<float>(static_cast<Extended>(Factor()) * V));
}

void TDIControllerAbs::Input(float V) {
  if (Enabled() && Active()) SetValue(static_cast<float>(FValue + static_cast<Extended>(Factor()) * V));
}

void TDIControllerAbs::SetNormalized(float T) {
  if (!Enabled() || !Active()) return;
  Extended span = static_cast<Extended>(FMax) - FMin;
  // With limits 0 and 100, T = 0.25 gives 25, or 75 reversed.
  SetValue(static_cast<float>(Reverse() ? FMax - span * T : FMin + span * T));
}

void TDIControllerAbs::SetValue(float V) {
  // NaN fails both comparisons below and would pass the limits unchanged.
  if (std::isnan(V)) return;
  float limited = V < FMin ? FMin : V > FMax ? FMax : V;
  if (limited == FValue) return;
  FValue = limited;
  if (OnChange) OnChange(this, FValue);
}

void TDIControllerAbs::SetMin(float V) {
  if (std::isnan(V) || V == FMin) return;
  FMin = V;
  // A minimum above the maximum pulls the maximum up; the value is then limited again and a change
  // reported.
  if (FMax < FMin) FMax = FMin;
  SetValue(FValue);
}

void TDIControllerAbs::SetMax(float V) {
  if (std::isnan(V) || V == FMax) return;
  FMax = V;
  if (FMin > FMax) FMin = FMax;
  SetValue(FValue);
}
