#include "boat/propulsion_units.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TPropulsionUnit, TBoatFrame)

static const TPropList* ScrewUnitProps() {
  static const TPropList list{
      Prop::Float("RyMaxTrim", &TScrewUnit::RyMaxTrim, &TScrewUnit::SetRyMaxTrim).Measures(quAngle),
      Prop::Float("RyMin", &TScrewUnit::RyMin, &TScrewUnit::SetRyMin).Measures(quAngle),
      Prop::Float("RyMax", &TScrewUnit::RyMax, &TScrewUnit::SetRyMax).Measures(quAngle),
      Prop::Float("RzMin", &TScrewUnit::RzMin, &TScrewUnit::SetRzMin).Measures(quAngle),
      Prop::Float("RzMax", &TScrewUnit::RzMax, &TScrewUnit::SetRzMax).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TScrewUnit, TPropulsionUnit, &ScrewUnitProps)

void TPropulsionUnit::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (auto* engine = fresh ? DynamicCast<TFuelEngine>(Child) : nullptr) {
    // The child stays in the tree; the field keeps the first engine.
    if (FEngine)
      throw ED3DFrameError("TPropulsionUnit.InsertFrame: The PropulsionUnit already has a " +
                           std::string(Child->ClassName()) + " child object.");
    FEngine = engine;
    if (auto* parts = DynamicCast<TBoatFrames>(Parent())) {
      AttachEngine(parts->Circuit());
      parts->AssignEngineFlags();
      if (parts->Boat()) parts->Boat()->UpdateFeatures();
    }
  }
}

TPropulsionUnit::~TPropulsionUnit() {
  DetachEngine();
  DestroyTree();
}

void TPropulsionUnit::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FEngine) {
    // An engine being destroyed has left the circuit itself.
    if (DynamicCast<TFuelEngine>(Child)) DetachEngine();
    FEngine = nullptr;
  }
  TBoatFrame::RemoveDXComponent(Child);
}

void TPropulsionUnit::AttachEngine(TElectricCircuit& Circuit) {
  if (!FEngine || FEngine->Circuit == &Circuit) return;
  if (FEngine->Circuit) FEngine->Circuit->RemoveEngine(FEngine);
  Circuit.AddEngine(FEngine);
  FEngine->Circuit = &Circuit;
}

void TPropulsionUnit::DetachEngine() {
  if (!FEngine || !FEngine->Circuit) return;
  FEngine->Circuit->RemoveEngine(FEngine);
  FEngine->Circuit = nullptr;
}

TScrewUnit::TScrewUnit(TComponent* AOwner) : TPropulsionUnit(AOwner) {
  SetOptions(Options() | foStreamPosition);
  DefineRotation(1, 1, 0, 0, 1);
  DefineRotation(2, 1, 0, 0, 2);
}

TScrewUnit::~TScrewUnit() {
  DetachEngine();
  DestroyTree();
}

void TScrewUnit::SetRyMaxTrim(float Value) {
  FRyMaxTrim = Value;
  FTrimTarget = Value / 2;
}

void TScrewUnit::SetTrim(float Value) {
  if (std::isnan(Value)) return;
  FTrimTarget = std::clamp(Value, std::min(0.0f, FRyMaxTrim), std::max(0.0f, FRyMaxTrim));
}

void TScrewUnit::Simulate(const TSimInfo& SimInfo) {
  TPropulsionUnit::Simulate(SimInfo);
  const double step = SimInfo.DT, ry = Ry();
  if (!TiltUp)
    SetRotationValue(1, ry - std::min(ry - (RyMin() + FTrimTarget), step));
  else
    SetRotationValue(1, ry + std::min(RyMax() - ry, step));
}
