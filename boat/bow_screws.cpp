#include "boat/bow_screws.h"

#include <cmath>

#include "boat/boat_stand_ins.h"
#include "platform/core/typinfo.h"

static const TPropList* BowScrewProps() {
  static const TPropList list{
      Prop::Float("SpeedThreshold", &TBowScrew::SpeedThreshold, &TBowScrew::SpeedThreshold, 1.0L),
      Prop::Float("SquirtSpeed", &TBowScrew::SquirtSpeed, &TBowScrew::SquirtSpeed, 2.0L),
      Prop::Float("Frequency", &TBowScrew::Frequency, &TBowScrew::Frequency, 4000.0L),
      Prop::Float("Power", &TBowScrew::Power, &TBowScrew::Power, 200.0L),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBowScrew, TBoatFrame, &BowScrewProps)

TBowScrew::TBowScrew(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass);
}

TBowScrew::~TBowScrew() {
  if (FOn && Circuit) Circuit->AddLoad(-kLoad);
}

void TBowScrew::SetPower(float Value) {
  if (std::isnan(Value)) return;
  FCommand = Value;
  const bool on = std::fabs(Value) > 1e-6f;
  if (on == FOn) return;
  FOn = on;
  if (Circuit) Circuit->AddLoad(on ? kLoad : -kLoad);
}

double TBowScrew::LateralForce(double V) const {
  if (FCommand == 0 || !(V < SpeedThreshold)) return 0;
  const double r = V / SpeedThreshold;
  return std::fabs(1 - r * r) * Power * FCommand;
}
