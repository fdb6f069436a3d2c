#include "boat/wheels.h"

#include <cmath>
#include <numbers>

#include "platform/core/typinfo.h"

static const TPropList* WheelProps() {
  static const TPropList list{
      Prop::Float("Ry", &TWheel::Ry, &TWheel::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TWheel::Rz, &TWheel::SetRz).Measures(quAngle),
      Prop::Float("RzFactor", &TWheel::RzFactor, &TWheel::SetRzFactor, 0.0L).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TWheel, TBoatFrame, &WheelProps)

TWheel::TWheel(TComponent* AOwner) : TBoatFrame(AOwner) {
  constexpr float pi = std::numbers::pi_v<float>;
  DefineRotation(raZ, rlWrap, -pi, pi, 2);
  DefineRotation(raY, rlWrap, -pi, pi, 1);
  DefineRotation(raX, rlWrap, -pi, pi, 0);
  SetOptions(static_cast<uint8_t>((Options() | foStreamPosition) & ~(foFixedMatrix | foStreamMatrix)));
}

void TWheel::SetSteering(float Value) {
  const float turn = Value * FRzFactor;
  if (!std::isfinite(turn)) return;
  FTurn = turn;
  SetRx(FTurn);
}
