// Input controllers: the end points of input bindings.
//
// Input sources feed a controller values; the controller turns them into a
// value change that its owner reads through OnChange. TDIControllerRel
// passes scaled increments on (a rate, such as a camera turn);
// TDIControllerAbs keeps a value between limits (a position, such as a
// rudder or a throttle lever), moved by increments or set from an absolute
// axis.
//
// A controller is disabled and inactive when created; its owner enables and
// activates it. Controllers of one non-zero group exclude one another: at
// most one of them is active. All controllers of the process are kept, in
// creation order, in one list where groups are looked up. Main thread only.
#pragma once

#include <cstdint>

#include "foundation/fast_list.h"
#include "foundation/notify_objects.h"
#include "platform/core/delegates.h"

// A value change: Sender is the controller.
using TDIValueEvent = TDelegate<void(TObject* Sender, float Value)>;

class TDIController : public TNotifyObject {
  KV_CLASS(TDIController, TNotifyObject)
 public:
  TDIController();
  // Deactivates (firing OnActivate), leaves the list of all controllers and
  // unlinks from every source.
  ~TDIController() override;

  // Feeds one value from a source. Relative controllers report Factor x V,
  // absolute ones move their value by it; nothing while disabled or
  // inactive.
  virtual void Input(float V) = 0;

  bool Enabled() const noexcept { return FEnabled; }
  // Disabling deactivates first.
  void SetEnabled(bool V);
  // 0 is no group.
  int32_t Group() const noexcept { return FGroup; }
  // Moving an active controller into a group that already has an active
  // member deactivates the moved one.
  void SetGroup(int32_t G);
  bool Active() const noexcept { return FActive; }
  // Nothing unless enabled and V differs from Active. Activating a member
  // of a non-zero group first deactivates the group's active member; every
  // change fires OnActivate.
  void SetActive(bool V);
  bool Reverse() const noexcept { return FReverse; }
  void SetReverse(bool V);
  float Scale() const noexcept { return FScale; }
  void SetScale(float V);
  float Sensitivity() const noexcept { return FSensitivity; }
  void SetSensitivity(float V);
  // Scale x Sensitivity, negated while Reverse.
  float Factor() const noexcept { return FFactor; }

  TDIValueEvent OnChange;
  TNotifyEvent OnActivate;

  // Searches all controllers from the newest to the oldest for an active
  // one of group G. Index is its place in AllControllers(), -1 when none.
  static bool FindActiveInGroup(int32_t G, int32_t& Index);
  // Every existing controller in creation order; nil while there is none.
  static const TFastList* AllControllers() noexcept;

 private:
  void UpdateFactor() noexcept;

  bool FEnabled = false;
  int32_t FGroup = 0;
  bool FReverse = false;
  bool FActive = false;
  float FFactor = 1.0f;
  float FScale = 1.0f;
  float FSensitivity = 1.0f;
};

// Passes scaled increments on.
class TDIControllerRel : public TDIController {
  KV_CLASS(TDIControllerRel, TDIController)
 public:
  // OnChange(Self, Factor x V) when enabled, active and assigned.
  void Input(float V) override;
};

// Keeps a value within Min..Max. After every setter Min <= Max and
// Min <= Value <= Max. NaN arguments are ignored, since they would break
// that order.
class TDIControllerAbs : public TDIController {
  KV_CLASS(TDIControllerAbs, TDIController)
 public:
  // Value + Factor x V, when enabled and active.
  void Input(float V) override;
  // Sets the value from an absolute axis position T in 0..1, mapped onto
  // Min..Max (Max..Min while Reverse), when enabled and active. Scale and
  // Sensitivity play no part.
  void SetNormalized(float T);

  float Value() const noexcept { return FValue; }
  // Limits V to Min..Max; when the result differs from Value, stores it and
  // fires OnChange(Self, Value). Works whether enabled or active or not.
  void SetValue(float V);
  float Min() const noexcept { return FMin; }
  // Raises Max to the new Min when needed, then re-limits the value.
  void SetMin(float V);
  float Max() const noexcept { return FMax; }
  // Lowers Min to the new Max when needed, then re-limits the value.
  void SetMax(float V);

 private:
  float FValue = 0.0f;
  float FMin = 0.0f;
  float FMax = 0.0f;
};
