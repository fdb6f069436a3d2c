#include "boat/screw_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/rudders.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "foundation/scalars.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TScrew, TBoatFrame)

static const TPropList* ScrewFrameProps() {
  static const TPropList list{
      Prop::Float("AreaBlade", &TScrewFrame::AreaBlade, &TScrewFrame::SetAreaBlade, 0.007L).Measures(quArea),
      Prop::Float("Beta", &TScrewFrame::Beta, &TScrewFrame::SetBeta, 0.1L).Measures(quAngle),
      Prop::Integer("NrBlades", &TScrewFrame::NrBlades, &TScrewFrame::SetNrBlades, 3).Measures(quCount),
      Prop::Float("Diameter", &TScrewFrame::Diameter, &TScrewFrame::SetDiameter, 0.2L).Measures(quLength),
      Prop::Float("PitchHoek", &TScrewFrame::PitchHoek, &TScrewFrame::SetPitchHoek, 0.7853982L).Measures(quAngle),
      Prop::Float("WheelEffect", &TScrewFrame::WheelEffect, &TScrewFrame::SetWheelEffect, 0.08L).Measures(quFactor),
      Prop::Component("RudderFoil", &TScrewFrame::RudderFoil, &TScrewFrame::SetRudderFoil),
      Prop::Float("ZogReductieFactor", &TScrewFrame::ZogReductieFactor, &TScrewFrame::ZogReductieFactor)
          .Measures(quFactor),
      Prop::Float("ShearFactor", &TScrewFrame::ShearFactor, &TScrewFrame::ShearFactor).Measures(quFactor),
      Prop::Float("Rendement", &TScrewFrame::Rendement, &TScrewFrame::Rendement, 0.7L).Measures(quFactor),
      Prop::Float("Ry", &TScrewFrame::Ry, &TScrewFrame::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TScrewFrame::Rz, &TScrewFrame::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TScrewFrame, TAxle, &ScrewFrameProps)

namespace {

// The longest step of the wash and swirl lag, s, and the most steps in a
// pass.
constexpr float kInflowStep = 0.025f;
constexpr int32_t kMaxInflowSteps = 40;

constexpr double kPi = std::numbers::pi;

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

}  // namespace

TScrew::TScrew(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  DefineRotation(raX, rlWrap, 0, 0, 0);
}

TScrewFrame::TScrewFrame(TComponent* AOwner) : TAxle(AOwner) {
  FIsScrew = true;
  SetOptions(Options() | foStreamPosition | foStreamMass);
  SetRenderFlags(rfManaged);
  DefineRotation(2, 2, 0, 0, 2);
  DefineRotation(1, 2, 0, 0, 1);
}

TScrewFrame::~TScrewFrame() { DestroyTree(); }

void TScrewFrame::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TAxle::InsertDXComponent(Child);
  if (auto* screw = fresh ? DynamicCast<TScrew>(Child) : nullptr) {
    // The child stays in the tree; the field keeps the first screw.
    if (FScrew)
      throw ED3DFrameError("TScrewFrame.InsertFrame: The frame already has a " + std::string(Child->ClassName()) +
                           " child object.");
    FScrew = screw;
  }
}

void TScrewFrame::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FScrew) FScrew = nullptr;
  TAxle::RemoveDXComponent(Child);
}

void TScrewFrame::SetRudderFoil(TRudderFoil* Value) {
  if (Value == FRudderFoil) return;
  if (FRudderFoil) RemoveFreeNotification(FRudderFoil);
  FRudderFoil = Value;
  if (Value) FreeNotification(Value);
}

void TScrewFrame::Notification(TComponent* AComponent, TOperation Operation) {
  TAxle::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FRudderFoil) FRudderFoil = nullptr;
}

void TScrewFrame::StartSimulation(const TSimInfo& SimInfo) {
  TAxle::StartSimulation(SimInfo);
  FHubWorld = FPrevHubWorld = WorldPosition();
  FPrevInduction = 0;
  FPrevInducedVelocity = 0;
  FPrevSwirl = 0;
  FLastLoad = {};
}

void TScrewFrame::PreSimulate() {
  TAxle::PreSimulate();
  FPrevHubWorld = FHubWorld;
  FPrevInducedVelocity = FInducedVelocity;
  FPrevInduction = FInduction;
  FPrevSwirl = FSwirl;
}

void TScrewFrame::Simulate(const TSimInfo& SimInfo) {
  TAxle::Simulate(SimInfo);
  if (SimMode() == smRemote && SimInfo.Time < FRemoteEndTime) ShaftSpeed += FOmegaRate * SimInfo.DT;
  if (!FScrew) return;
  // Faster than half a blade per frame the eye sees the blades stand or
  // turn back, so the visual never turns faster.
  const double fps = SimInfo.FrameRate > 0 ? SimInfo.FrameRate : SimInfo.RealRate;
  const double limit = 2 * kPi * fps / (2.0 * Blades.NrBlades);
  const double rate = std::clamp(static_cast<double>(ShaftSpeed), -limit, limit);
  FScrew->SetRx(FScrew->Rx() + rate * SimInfo.DT);
}

TScrewLoad TScrewFrame::Step(TScrewFlow Flow, float DT) {
  TScrewBlades b = Blades;
  b.Dir = Dir();
  Flow.Omega = ShaftSpeed;
  // The wash and the swirl follow the thrust and the torque with a time
  // constant of 0.5 s, and the load follows them back: taken in one long
  // step this loop swings up, so a long pass is split into short ones at
  // the same shaft speed.
  const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(DT / kInflowStep)), 1, kMaxInflowSteps);
  const float h = DT / static_cast<float>(n);
  float induced = FPrevInducedVelocity, swirl = FPrevSwirl;
  TScrewLoad l;
  for (int32_t i = 0; i < n; ++i) {
    Flow.InducedVelocity = induced;
    Flow.Swirl = swirl;
    l = EvaluateScrew(b, Flow);
    const double t = l.Force[0];
    FInduction = static_cast<float>(ScrewInduction(t, Flow.Ux, b.Diameter));
    induced = FilterStep(static_cast<float>(ScrewInducedTarget(t, Flow.Ux, b.Diameter)), induced, 0.5f, h);
    swirl = FilterStep(static_cast<float>(ScrewSwirlTarget(l.Moment[0], Flow.Ux, induced, ShaftSpeed, b.Diameter)),
                       swirl, 0.5f, h);
  }
  FInducedVelocity = induced;
  FSwirl = swirl;
  OutOfWater = l.OutOfWater;
  LoadTorque = static_cast<float>(l.Moment[0]);
  // The torque's rise with the shaft speed at this inflow, by a small step
  // of the speed: near the advance where the thrust vanishes it is many
  // times steeper than the square law.
  TScrewFlow faster = Flow;
  const double delta = std::max(1e-3 * std::fabs(Flow.Omega), 1e-2);
  faster.Omega = Flow.Omega + delta;
  const double slope = (EvaluateScrew(b, faster).Moment[0] - l.Moment[0]) / delta;
  LoadTorqueSlope = std::isfinite(slope) && !l.OutOfWater ? static_cast<float>(slope) : 0.0f;
  HasLoadSlope = true;
  return l;
}

void TScrewFrame::CalcForces(const TSimInfo& SimInfo) {
  // 1.
  TAxle::CalcForces(SimInfo);
  FLastLoad = {};
  if (SimMode() != smPhysics || !(SimInfo.DT > 0)) return;
  // 2.
  TExtScene* scene = EnvironmentOf(*this);
  TCoord3D water{0, 0, 0};
  WaterFlowAtFramePoint(SimInfo, *this, TCoord3D{0, 0, 0}, water, FHubWorld, FPrevHubWorld);
  if (!scene) FHubWorld = WorldPosition();
  TScrewFlow flow;
  flow.Ux = 0.9 * water.x;
  // Outside an environment the still surface lies at z = 0.
  flow.Depth = (scene ? scene->WaveEngine().GetHeight(FHubWorld) : 0.0) - FHubWorld.z;
  if (scene) {
    flow.AirPressure = scene->TotalAirPressure();
    flow.WaterTemperature = scene->WaveEngine().WaterTemperature();
  }
  // 3. to 5., 7. and 8.
  FLastLoad = Step(flow, SimInfo.DT);
  const TScrewLoad& l = FLastLoad;
  AddWrench(l.Force[0], l.Force[1], l.Force[2], l.Moment[0], l.Moment[1], l.Moment[2]);
  // 6.
  if (FRudderFoil && l.Force[0] > 0) PushRudder(l.Force[0]);
}

void TScrewFrame::PushRudder(double Thrust) {
  auto* rudder = DynamicCast<TD3DFrame>(FRudderFoil->Parent());
  if (!rudder) return;
  const double delta = rudder->Rz(), cd = std::cos(delta), sd = std::sin(delta);
  TD3DMatrixDbl local;
  GetLocalMatrix(local);
  TCoord3DDbl inParent;
  Multiply3(inParent, TCoord3DDbl{Thrust * cd, 0, 0}, local);
  const double w = inParent.x;
  TD3DMatrixDbl rudderWorld, foilInverse;
  rudder->GetWorldMatrix(rudderWorld);
  FRudderFoil->GetInverseWorldMatrix(foilInverse);
  TCoord3DDbl world, inFoil;
  Multiply3(world, TCoord3DDbl{(cd - 1) * w, w * sd, 0}, rudderWorld);
  Multiply3(inFoil, world, foilInverse);
  FRudderFoil->AddForceAtPoint(inFoil, FRudderFoil->FoilPoints()[0]);
}

void TScrewFrame::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(2)) return;
  const uint16_t w = Pack16Float(ShaftSpeed);
  Cursor.Pos[0] = static_cast<uint8_t>(w);
  Cursor.Pos[1] = static_cast<uint8_t>(w >> 8);
  Cursor.Pos += 2;
}

void TScrewFrame::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(2)) return;
  const float w = Unpack16Float(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
  Cursor.Pos += 2;
  FRemoteEndTime = Info.EndTime;
  FOmegaRate = LinearRate(ShaftSpeed, w);
}
