#include "boat/tanks.h"

#include <algorithm>
#include <cmath>

#include "platform/core/typinfo.h"

static const TPropList* TankProps() {
  static const TPropList list{
      Prop::Float("TankMass", &TTank::TankMass, &TTank::TankMass).Measures(quMass),
      Prop::Float("MaxVolume", &TTank::MaxVolume, &TTank::MaxVolume, 0.02L).Measures(quVolume),
      Prop::Float("FluidDensity", &TTank::FluidDensity, &TTank::FluidDensity, 830.0L).Measures(quDensity),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TTank, TBoatFrame, &TankProps)

TTank::TTank(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
}

void TTank::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FVolume = std::max(0.0f, std::isfinite(MaxVolume) ? MaxVolume : 0.0f);
  UpdateMass();
}

float TTank::RemoveFluid(float V) {
  if (!(V > 0) || !std::isfinite(V)) return 0;
  const float taken = std::min(V, FVolume);
  FVolume -= taken;
  UpdateMass();
  return taken;
}

void TTank::AddFluid(float V) {
  if (!(V > 0) || !std::isfinite(V)) return;
  FVolume = std::max(0.0f, std::min(MaxVolume, FVolume + V));
  UpdateMass();
}

void TTank::UpdateMass() { SetMass(TankMass + FVolume * FluidDensity); }
