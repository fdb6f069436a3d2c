#include "boat/radars.h"

#include <cmath>
#include <numbers>

#include "platform/core/typinfo.h"

static const TPropList* RadarProps() {
  static const TPropList list{
      Prop::Float("Omega", &TRadar::Omega, &TRadar::SetOmega, 0.0L).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRadar, TBoatFrame, &RadarProps)

TRadar::TRadar(TComponent* AOwner) : TBoatFrame(AOwner) {
  constexpr float pi = std::numbers::pi_v<float>;
  DefineRotation(raZ, rlWrap, -pi, pi, 2);
  SetOptions(Options() | foStreamPosition);
}

void TRadar::SetOmega(float Value) noexcept { FOmega = std::isfinite(Value) ? Value : 0.0f; }

void TRadar::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (FOmega != 0) SetRz(Rz() + static_cast<double>(FOmega) * SimInfo.DT);
}
