#include "boat/screw_frames.h"

#include "foundation/scalars.h"
#include "platform/core/typinfo.h"

static const TPropList* ScrewFrameProps() {
  static const TPropList list{
      Prop::Float("ZogReductieFactor", &TScrewFrame::ZogReductieFactor, &TScrewFrame::ZogReductieFactor),
      Prop::Float("ShearFactor", &TScrewFrame::ShearFactor, &TScrewFrame::ShearFactor),
      Prop::Float("Rendement", &TScrewFrame::Rendement, &TScrewFrame::Rendement, 0.7L),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TScrewFrame, TAxle, &ScrewFrameProps)

TScrewFrame::TScrewFrame(TComponent* AOwner) : TAxle(AOwner) {
  FIsScrew = true;
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
  DefineRotation(2, 2, 0, 0, 2);
  DefineRotation(1, 2, 0, 0, 1);
}

void TScrewFrame::StartSimulation(const TSimInfo& SimInfo) {
  TAxle::StartSimulation(SimInfo);
  FPrevInduction = 0;
  FPrevInducedVelocity = 0;
  FPrevSwirl = 0;
}

void TScrewFrame::PreSimulate() {
  TAxle::PreSimulate();
  FPrevInducedVelocity = FInducedVelocity;
  FPrevInduction = FInduction;
  FPrevSwirl = FSwirl;
}

TScrewLoad TScrewFrame::Step(TScrewFlow Flow, float DT) {
  TScrewBlades b = Blades;
  b.Dir = Dir();
  Flow.Omega = ShaftSpeed;
  Flow.InducedVelocity = FPrevInducedVelocity;
  Flow.Swirl = FPrevSwirl;
  const TScrewLoad l = EvaluateScrew(b, Flow);
  OutOfWater = l.OutOfWater;
  LoadTorque = static_cast<float>(l.Moment[0]);
  const double t = l.Force[0];
  FInduction = static_cast<float>(ScrewInduction(t, Flow.Ux, b.Diameter));
  FInducedVelocity =
      FilterStep(static_cast<float>(ScrewInducedTarget(t, Flow.Ux, b.Diameter)), FPrevInducedVelocity, 0.5f, DT);
  FSwirl = FilterStep(
      static_cast<float>(ScrewSwirlTarget(l.Moment[0], Flow.Ux, FInducedVelocity, ShaftSpeed, b.Diameter)),
      FPrevSwirl, 0.5f, DT);
  return l;
}
