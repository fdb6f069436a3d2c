// TLever: a dashboard lever that shows by its angle the setting of the one
// device linked to it (a fuel engine's throttle, a jet bucket, a jet unit).
// The device moves the lever; the lever does not drive the device. The
// link joins the device's lever list and leaves it when it changes.
#pragma once

#include "boat/boat_frame.h"

class TFuelEngine;

class TLever : public TBoatFrame {
  KV_CLASS(TLever, TBoatFrame)
 public:
  explicit TLever(TComponent* AOwner);
  ~TLever() override;

  // At most one link is set: setting one clears the others.
  TFuelEngine* FuelEngine() const noexcept { return FFuelEngine; }
  TD3DFrame* FuelEngineFrame() const noexcept;
  TD3DFrame* JetBucket() const noexcept { return FJetBucket; }
  TD3DFrame* JetUnit() const noexcept { return FJetUnit; }
  void SetFuelEngine(TFuelEngine* Value);
  void SetJetBucket(TD3DFrame* Value);
  void SetJetUnit(TD3DFrame* Value);

  float Position() const noexcept { return FPosition; }
  // −1 gives RyMin, +1 RyMax.
  void SetPosition(float P);

  // The engine's own unlinking as it goes away.
  void EngineGone() noexcept { FFuelEngine = nullptr; }
  // Streamed links (a device of another class links nothing).
  void SetFuelEngineFrame(TD3DFrame* Value);

 private:
  void Unlink();

  float FPosition = 0;
  TFuelEngine* FFuelEngine = nullptr;
  TD3DFrame* FJetBucket = nullptr;
  TD3DFrame* FJetUnit = nullptr;
};
