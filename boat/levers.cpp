/*
 * Ties a lever to a fuel engine, a jet bucket or a jet unit, one at a time, and turns its position
 * into an angle. Each link setter drops all links through Unlink before it stores the new target
 * and registers the lever there.
 */
#include "boat/levers.h"

#include "boat/fuel_engines.h"
#include "boat/jet_drive.h"
#include "platform/core/typinfo.h"

static const TPropList* LeverProps() {
  static const TPropList list{
      Prop::Component("FuelEngine", &TLever::FuelEngineFrame, &TLever::SetFuelEngineFrame),
      Prop::Component("JetBucket", &TLever::JetBucket, &TLever::SetJetBucket),
      Prop::Component("JetUnit", &TLever::JetUnit, &TLever::SetJetUnit),
      Prop::Float("RyMin", &TLever::RyMin, &TLever::SetRyMin).Measures(quAngle),
      Prop::Float("RyMax", &TLever::RyMax, &TLever::SetRyMax).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TLever, TBoatFrame, &LeverProps)

TLever::TLever(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
  DefineRotation(1, 1, 0, 0, 1);
}

// The target must forget the lever before it is gone.
TLever::~TLever() { Unlink(); }

void TLever::Unlink() {
  if (FFuelEngine) FFuelEngine->RemoveLever(this);
  if (auto* bucket = DynamicCast<TJetBucket>(FJetBucket)) bucket->RemoveLever(this);
  if (auto* unit = DynamicCast<TJetUnit>(FJetUnit)) unit->RemoveLever(this);
  FFuelEngine = nullptr;
  FJetBucket = nullptr;
  FJetUnit = nullptr;
}

void TLever::SetFuelEngine(TFuelEngine* Value) {
  if (Value == FFuelEngine) return;
  Unlink();
  FFuelEngine = Value;
  if (Value) Value->AddLever(this);
}

void TLever::SetJetBucket(TD3DFrame* Value) {
  // Also keeps a null set on an empty link from dropping a link to another target.
  if (Value == FJetBucket) return;
  Unlink();
  FJetBucket = Value;
  // Any frame is stored, but only a TJetBucket is told of the lever.
  if (auto* bucket = DynamicCast<TJetBucket>(Value)) bucket->AddLever(this);
}

void TLever::SetJetUnit(TD3DFrame* Value) {
  if (Value == FJetUnit) return;
  Unlink();
  FJetUnit = Value;
  if (auto* unit = DynamicCast<TJetUnit>(Value)) unit->AddLever(this);
}

TD3DFrame* TLever::FuelEngineFrame() const noexcept { return FFuelEngine; }

void TLever::SetFuelEngineFrame(TD3DFrame* Value) { SetFuelEngine(DynamicCast<TFuelEngine>(Value)); }

void TLever::SetPosition(float P) {
  if (P == FPosition) return;
  FPosition = P;
  // Maps −1 to RyMin and 1 to RyMax: with −0.4 and 0.8, P = 0.5 gives 0.5 rad.
  SetRotationValue(1, (P + 1.0) * (RyMax() - RyMin()) / 2 + RyMin());
}
