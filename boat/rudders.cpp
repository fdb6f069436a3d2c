#include "boat/rudders.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine3d/input/input_controllers.h"
#include "foundation/number_packing.h"
#include "platform/core/typinfo.h"

static const TPropList* RudderProps() {
  static const TPropList list{
      Prop::Ordinal("ControlMode", &TRudder::ControlMode, &TRudder::ControlMode, 0),
      Prop::Float("Ke", &TRudder::Ke, &TRudder::Ke, 4000.0L),
      Prop::Float("Ry", &TRudder::StockTilt, &TRudder::SetStockTilt),
      Prop::Float("RzMin", &TRudder::RzMin, &TRudder::SetRzMin, -std::numbers::pi_v<long double> / 2),
      Prop::Float("RzMax", &TRudder::RzMax, &TRudder::SetRzMax, std::numbers::pi_v<long double> / 2),
      Prop::Float("Sensitivity", &TRudder::Sensitivity, &TRudder::Sensitivity),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRudder, TBoatFrame, &RudderProps)

static const TPropList* RudderFoilProps() {
  static const TPropList list{
      Prop::Float("RyMin", &TRudderFoil::RyMin, &TRudderFoil::SetRyMin),
      Prop::Float("RyMax", &TRudderFoil::RyMax, &TRudderFoil::SetRyMax),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRudderFoil, THydroFoil, &RudderFoilProps)

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
}  // namespace

TRudder::TRudder(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foStreamPosition | foStreamMass | foStreamCG | foStreamInertia);
  DefineRotation(raY, rlClamp, -kHalfPi, kHalfPi, 1);
  DefineRotation(raZ, rlNone, -kHalfPi, kHalfPi, 2);
}

TRudder::~TRudder() { DestroyTree(); }

void TRudder::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (auto* foil = fresh ? DynamicCast<TRudderFoil>(Child) : nullptr) {
    // The child stays in the tree; the field keeps the first blade.
    if (FFoil)
      throw ED3DFrameError("TRudder.InsertFrame: The rudder already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FFoil = foil;
  }
}

void TRudder::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FFoil) FFoil = nullptr;
  TBoatFrame::RemoveDXComponent(Child);
}

void TRudder::SetTargetAngle(float Value) {
  if (std::isnan(Value)) return;
  const double lo = std::min(RzMin(), RzMax()), hi = std::max(RzMin(), RzMax());
  FTargetAngle = static_cast<float>(std::clamp(static_cast<double>(Value), lo, hi));
  SetRz(FTargetAngle);
}

void TRudder::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (SimMode() != smRemote) return;
  SetRz(FTargetAngle);
  if (FFoil && SimInfo.Time < FRemoteEndTime) FFoil->SetRy(FFoil->Ry() + FFoilRyRate * SimInfo.DT);
}

void TRudder::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(4)) return;
  const uint16_t a = PackAngle(FFoil ? static_cast<float>(FFoil->Ry()) : 0.0f);
  Cursor.Pos[0] = static_cast<uint8_t>(a);
  Cursor.Pos[1] = static_cast<uint8_t>(a >> 8);
  Cursor.Pos[2] = Cursor.Pos[3] = 0;
  Cursor.Pos += 4;
}

void TRudder::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(4)) return;
  const float a = UnpackAngle(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
  Cursor.Pos += 4;
  FRemoteEndTime = Info.EndTime;
  if (FFoil) FFoilRyRate = AngleRate(static_cast<float>(FFoil->Ry()), a);
}

TRudderFoil::TRudderFoil(TComponent* AOwner) : THydroFoil(AOwner) {
  DefineRotation(raY, rlClamp, 0, 0, 1);
  SetOptions(Options() | foStreamMass);
  FController = std::make_unique<TDIControllerRel>();
  FController->SetEnabled(true);
  FController->OnChange = MakeDelegate<&TRudderFoil::LiftChanged>(this);
}

TRudderFoil::~TRudderFoil() {
  DestroyTree();
  FController.reset();
}

void TRudderFoil::LiftChanged(TObject* Sender, float Value) {
  (void)Sender;
  if (std::isfinite(Value)) SetRy(Ry() + Value);
}
