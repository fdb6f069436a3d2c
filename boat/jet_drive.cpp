/*
 * Turns one lever value into bucket angle and throttle, and turns the engine's shaft speed into
 * forces on the boat. TJetUnit::Simulate writes each FlowArea from the geometry of nozzle and
 * intake, and later force passes read those areas. In a force pass the pump sets its load from
 * depth and shaft speed, the nozzle derives JetSpeed from that load and speed, and the outlets
 * take JetSpeed from the nozzle. These fields are read as they stand, so a part that runs before
 * its source works with the previous pass's value. StartSimulation must seed the world positions
 * and PreSimulate must shift them before CalcForces measures the water's flow.
 */
#include "boat/jet_drive.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/fuel_engines.h"
#include "boat/jet_laws.h"
#include "boat/jet_streams.h"
#include "boat/levers.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

namespace {
constexpr double kPi = std::numbers::pi;

// Compares the class exactly, so a scene of a class derived from TExtScene also gives null and
// callers fall back to still water.
TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

// Takes a child of one class into its single slot; a second one raises
// the error of Who (the child stays in the tree, the slot keeps the first).
template <class T>
bool TakeSingle(T*& Slot, TDXComponent* Child, const char* Who) {
  // A child of another class returns false with the slot untouched, so callers can try one slot
  // after another.
  auto* part = DynamicCast<T>(Child);
  if (!part) return false;
  // Who + 1 skips the leading T: "TJetUnit" gives "The JetUnit already has a ...". Who must
  // therefore be a class name with a one-letter prefix.
  if (Slot)
    throw ED3DFrameError(std::string(Who) + ".InsertDXComponent: The " + (Who + 1) + " already has a " +
                         Child->ClassName() + " child object.");
  Slot = part;
  return true;
}

// The water's velocity past a frame's origin in the frame's axes, m/s.
TCoord3D WaterPast(const TSimInfo& SimInfo, TD3DFrame& Frame, TCoord3DDbl& WorldPos, const TCoord3DDbl& PrevWorldPos) {
  TCoord3D u{0, 0, 0};
  // WorldPos goes in by non-const reference so that the call can refresh it; the nozzle and
  // outlets set it nowhere else after StartSimulation.
  WaterFlowAtFramePoint(SimInfo, Frame, TCoord3D{0, 0, 0}, u, WorldPos, PrevWorldPos);
  return u;
}

// The largest torque of an engine, N·m: 60000 × MaxPower (kW) / (2π × MaxRPM).
double EngineMaxTorque(const TFuelEngine& E) {
  // 30 kW at 3000 rpm gives 1800000 / 18850 = 95.5 N·m. An engine with no MaxRPM gives 0 instead
  // of dividing by zero.
  return E.MaxRPM > 0 ? 60000.0 * E.MaxPower / (2 * kPi * E.MaxRPM) : 0.0;
}
}  // namespace

// ---------------------------------------------------------------- pump

KV_IMPLEMENT_CLASS(TJetPump, TAxle)

TJetPump::TJetPump(TComponent* AOwner) : TAxle(AOwner) {
  OutOfWater = false;
  FDir = 1;
  SetOptions(Options() | foStreamPosition);
}

void TJetPump::SetDir(int32_t Value) {
  (void)Value;
  // The argument is dropped, so a file that streams Dir = -1 still leaves the pump turning
  // forward.
  FDir = 1;
}

void TJetPump::StartSimulation(const TSimInfo& SimInfo) {
  TAxle::StartSimulation(SimInfo);
  // Both positions start equal, so the first step sees no displacement and hence no false speed
  // from where the boat was placed.
  WorldPos = PrevWorldPos = WorldPosition();
}

void TJetPump::PreSimulate() {
  TAxle::PreSimulate();
  // Must run before the force pass overwrites WorldPos; otherwise the distance moved in the step
  // would be lost.
  PrevWorldPos = WorldPos;
}

void TJetPump::CalcForces(const TSimInfo& SimInfo) {
  TAxle::CalcForces(SimInfo);
  WorldPos = WorldPosition();
  TExtScene* scene = EnvironmentOf(*this);
  // Outside an environment the still surface lies at z = 0.
  const double depth = (scene ? scene->WaveEngine().GetHeight(WorldPos) : 0.0) - WorldPos.z;
  auto* engine = DynamicCast<TFuelEngine>(Parent());
  // Depth is surface height minus z, so positive means submerged. The load also needs a
  // TFuelEngine as direct parent, because its ratings scale the curve.
  if (depth > 0 && engine) {
    const double tmax = EngineMaxTorque(*engine);
    LoadTorque = static_cast<float>(PumpLoadTorque(ShaftSpeed, tmax, engine->GearRatio, engine->MaxRPM));
    // The load's slope lets the engine step its shaft implicitly in it.
    const double top = engine->GearRatio * engine->MaxRPM * 2 * kPi / 60;
    // Derivative of the square-law load. With 95.5 N·m, GearRatio 0.6 and 3000 rpm, top is 188.5
    // rad/s and the slope there is -(159.2 · 2 / 188.5) = -1.69 N·m·s. It is negative for either
    // sign of ShaftSpeed, so the load always damps.
    LoadTorqueSlope = top > 0 && engine->GearRatio > 0
                          ? static_cast<float>(-(tmax / engine->GearRatio) * 2 * std::fabs(ShaftSpeed) / (top * top))
                          : 0.0f;
    HasLoadSlope = true;
    OutOfWater = false;
  } else {
    // Reached when dry or without an engine. The zero slope is still flagged as valid, replacing
    // the one from the last wet pass. A submerged pump without an engine has no load yet does not
    // count as out of water; a depth of exactly 0 does.
    LoadTorque = 0;
    LoadTorqueSlope = 0;
    HasLoadSlope = true;
    OutOfWater = depth <= 0;
  }
}

// ---------------------------------------------------------------- nozzle

static const TPropList* JetNozzleProps() {
  static const TPropList list{
      Prop::Float("Diameter", &TJetNozzle::Diameter, &TJetNozzle::Diameter).Measures(quLength),
      Prop::Float("JetSpeedMax", &TJetNozzle::JetSpeedMax, &TJetNozzle::JetSpeedMax).Measures(quNumber),
      Prop::Float("RzMax", &TJetNozzle::RzMax, &TJetNozzle::SetRzMax).Measures(quAngle),
      Prop::Float("RzMin", &TJetNozzle::RzMin, &TJetNozzle::SetRzMin).Measures(quAngle),
      Prop::Float("Rx", &TJetNozzle::Rx, &TJetNozzle::SetRx).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJetNozzle, TBoatFrame, &JetNozzleProps)

TJetNozzle::TJetNozzle(TComponent* AOwner) : TBoatFrame(AOwner) {
  DefineRotation(raX, rlWrap, 0, static_cast<float>(2 * kPi), 0);
  // Both limits start at 0, so the nozzle cannot be steered until RzMin and RzMax open the range.
  DefineRotation(raZ, rlClamp, 0, 0, 2);
  SetOptions(Options() | foStreamPosition);
}

void TJetNozzle::InsertDXComponent(TDXComponent* Child) {
  // Read before the base call links the child. Inserting a child that is already here must not be
  // mistaken for a second part.
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (fresh) TakeSingle(FStream, Child, "TJetNozzle");
}

void TJetNozzle::RemoveDXComponent(TDXComponent* Child) {
  // Deleting a child also ends up here, so the slot must be emptied or Simulate would write to a
  // dead stream.
  if (Child == FStream) FStream = nullptr;
  TBoatFrame::RemoveDXComponent(Child);
}

void TJetNozzle::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  WorldPos = PrevWorldPos = WorldPosition();
}

void TJetNozzle::PreSimulate() {
  TBoatFrame::PreSimulate();
  PrevWorldPos = WorldPos;
}

void TJetNozzle::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  // 1.
  auto* unit = DynamicCast<TJetUnit>(Parent());
  TFuelEngine* engine = unit ? unit->Engine() : nullptr;
  TAxle* axle = engine ? engine->Axle() : nullptr;
  // 2. The water passes the nozzle astern (−x) as the boat runs ahead.
  const TCoord3D u = WaterPast(SimInfo, *this, WorldPos, PrevWorldPos);
  // Cleared first, so a missing engine or axle or a dry pump leaves no stale speed for the outlets
  // and streams to read.
  JetSpeed = 0;
  if (axle && !axle->OutOfWater) {
    // The shaft's speed sets the jet's, up to what the power the pump
    // takes can drive through the whole jet.
    const double law = ::JetSpeed(axle->ShaftSpeed, JetSpeedMax, engine->GearRatio, engine->MaxRPM);
    // The load torque opposes the shaft and is negative, hence the absolute value: 159.2 N·m at
    // 188.5 rad/s is 30 kW.
    const double power = std::fabs(static_cast<double>(axle->LoadTorque) * axle->ShaftSpeed);
    // The whole section, not FlowArea: the pump has to accelerate the water the bucket diverts as
    // well.
    const double area = kPi * 0.25 * Diameter * Diameter;
    // The water enters the pump's intake along the pump's axis, whichever
    // way the nozzle is turned.
    double intake = -u.x;
    if (auto* pump = DynamicCast<TJetPump>(axle)) {
      // A copy, so that measuring the flow here cannot alter the pump's own WorldPos. An axle that
      // is not a TJetPump keeps the nozzle's own inflow speed.
      TCoord3DDbl at = pump->WorldPos;
      intake = -WaterPast(SimInfo, *pump, at, pump->PrevWorldPos).x;
    }
    // The power limit governs at low speed. It rises with the intake speed, since water already
    // moving needs less energy to reach the same jet speed, until the shaft law takes over.
    JetSpeed = static_cast<float>(std::min(law, PowerLimitedJetSpeed(power, area, intake)));
  }
  // 3.
  Thrust = static_cast<float>(NozzleThrust(FlowArea, JetSpeed, -u.x));
  AddForceX(Thrust);
}

void TJetNozzle::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (!FStream) return;
  FStream->Speed = JetSpeed;
  // Radius of a disc of equal area, whatever the real shape of the cut: 0.0157 m² gives 0.0707 m.
  FStream->Radius = static_cast<float>(std::sqrt(std::max(0.0f, FlowArea) / kPi));
}

// ---------------------------------------------------------------- bucket outlets

static const TPropList* JetBucketOutletProps() {
  static const TPropList list{
      Prop::Float("Ry", &TJetBucketOutlet::Ry, &TJetBucketOutlet::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TJetBucketOutlet::Rz, &TJetBucketOutlet::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJetBucketOutlet, TBoatFrame, &JetBucketOutletProps)
KV_IMPLEMENT_CLASS(TJetBucketOutletPort, TJetBucketOutlet)
KV_IMPLEMENT_CLASS(TJetBucketOutletStarBoard, TJetBucketOutlet)

TJetBucketOutlet::TJetBucketOutlet(TComponent* AOwner) : TBoatFrame(AOwner) {
  DefineRotation(raY, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 1);
  DefineRotation(raZ, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 2);
  SetOptions(Options() | foStreamPosition);
}

void TJetBucketOutlet::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (fresh) TakeSingle(FStream, Child, "TJetBucketOutlet");
}

void TJetBucketOutlet::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FStream) FStream = nullptr;
  TBoatFrame::RemoveDXComponent(Child);
}

// Looked up on each call rather than stored, so a bucket or nozzle that is moved or deleted leaves
// no dangling pointer here.
TJetNozzle* TJetBucketOutlet::UnitNozzle() const {
  auto* bucket = DynamicCast<TJetBucket>(Parent());
  auto* unit = bucket ? DynamicCast<TJetUnit>(bucket->Parent()) : nullptr;
  return unit ? unit->Nozzle() : nullptr;
}

void TJetBucketOutlet::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  WorldPos = PrevWorldPos = WorldPosition();
}

void TJetBucketOutlet::PreSimulate() {
  TBoatFrame::PreSimulate();
  PrevWorldPos = WorldPos;
}

void TJetBucketOutlet::CalcForces(const TSimInfo& SimInfo) {
  TBoatFrame::CalcForces(SimInfo);
  TJetNozzle* nozzle = UnitNozzle();
  const double v = nozzle ? nozzle->JetSpeed : 0.0;
  const TCoord3D u = WaterPast(SimInfo, *this, WorldPos, PrevWorldPos);
  // The jet leaves along +x against the water: its relative speed grows
  // as the water comes towards it.
  const double dx = v - u.x, dy = u.y, dz = u.z;
  // Full length of the relative velocity, so cross flow adds to it. With v = 20 and water coming
  // at u.x = -10 it is 30, and the thrust is FlowArea · density · 20 · 30.
  const double relative = std::sqrt(dx * dx + dy * dy + dz * dz);
  Thrust = FlowArea > 0 && v > 0 ? static_cast<float>(FlowArea * kJetWaterDensity * v * relative) : 0.0f;
  AddForceX(-Thrust);
}

void TJetBucketOutlet::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (!FStream) return;
  TJetNozzle* nozzle = UnitNozzle();
  // Negated because an outlet throws along +x while the nozzle's stream, fed the positive speed,
  // runs along -x.
  FStream->Speed = nozzle ? -nozzle->JetSpeed : 0.0f;
  FStream->Radius = static_cast<float>(std::sqrt(std::max(0.0f, FlowArea) / kPi));
}

// ---------------------------------------------------------------- intake

static const TPropList* JetBucketIntakeProps() {
  static const TPropList list{
      Prop::Float("Ry", &TJetBucketIntake::Ry, &TJetBucketIntake::SetRy).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJetBucketIntake, TBoatFrame, &JetBucketIntakeProps)

TJetBucketIntake::TJetBucketIntake(TComponent* AOwner) : TBoatFrame(AOwner) {
  DefineRotation(raY, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 1);
  SetOptions(Options() | foStreamPosition);
}

// ---------------------------------------------------------------- bucket

static const TPropList* JetBucketProps() {
  static const TPropList list{
      Prop::Float("RyMax", &TJetBucket::RyMax, &TJetBucket::SetRyMax).Measures(quAngle),
      Prop::Float("RyMin", &TJetBucket::RyMin, &TJetBucket::SetRyMin).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJetBucket, TBoatFrame, &JetBucketProps)

TJetBucket::TJetBucket(TComponent* AOwner) : TBoatFrame(AOwner) {
  // Like the nozzle's Rz, the bucket stays at 0 until RyMin and RyMax open its range.
  DefineRotation(raY, rlClamp, 0, 0, 1);
  SetOptions(Options() | foStreamPosition);
}

TJetBucket::~TJetBucket() {
  // Unlinking makes a lever take itself out of FLevers, so the loop runs backwards by index;
  // iterators or a forward index would skip or overrun entries.
  for (size_t i = FLevers.size(); i-- > 0;) FLevers[i]->SetJetBucket(nullptr);
  // Run here and not left to the base, while virtual calls to RemoveDXComponent still reach this
  // class and its slots still exist.
  DestroyTree();
}

void TJetBucket::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (!fresh) return;
  // The starboard and port outlets are tested before the intake: each is
  // its own class.
  if (TakeSingle(FStarboardOutlet, Child, "TJetBucket")) return;
  if (TakeSingle(FPortOutlet, Child, "TJetBucket")) return;
  // A child that fits none of the three slots simply stays in the tree.
  TakeSingle(FIntake, Child, "TJetBucket");
}

void TJetBucket::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FIntake) FIntake = nullptr;
  if (Child == FPortOutlet) FPortOutlet = nullptr;
  if (Child == FStarboardOutlet) FStarboardOutlet = nullptr;
  TBoatFrame::RemoveDXComponent(Child);
}

void TJetBucket::SetRy(double Value) {
  // NaN would pass through the clamp below and on to every linked lever.
  if (std::isnan(Value)) return;
  TBoatFrame::SetRy(Value);
  const double range = RyMax() - RyMin();
  // Uses the requested Value, clamped separately. With limits ±0.3, 0.255 gives t = 0.925 and a
  // lever position of 0.85.
  const double t = range > 0 ? std::clamp((Value - RyMin()) / range, 0.0, 1.0) : 0.5;
  for (TLever* l : FLevers) l->SetPosition(static_cast<float>((t - 0.5) * 2));
}

void TJetBucket::AddLever(TLever* Lever) {
  // Null and repeated links are ignored, so each lever is listed and moved once.
  if (Lever && std::find(FLevers.begin(), FLevers.end(), Lever) == FLevers.end()) FLevers.push_back(Lever);
}

void TJetBucket::RemoveLever(TLever* Lever) { std::erase(FLevers, Lever); }

// ---------------------------------------------------------------- unit

static const TPropList* JetUnitProps() {
  static const TPropList list{
      Prop::Float("Rx", &TJetUnit::Rx, &TJetUnit::SetRx).Measures(quAngle),
      Prop::Float("Ry", &TJetUnit::Ry, &TJetUnit::SetRy).Measures(quAngle),
      Prop::Float("Rz", &TJetUnit::Rz, &TJetUnit::SetRz).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TJetUnit, TPropulsionUnit, &JetUnitProps)

TJetUnit::TJetUnit(TComponent* AOwner) : TPropulsionUnit(AOwner) {
  DefineRotation(raZ, rlWrap, 0, static_cast<float>(2 * kPi), 2);
  DefineRotation(raY, rlWrap, 0, static_cast<float>(2 * kPi), 1);
  DefineRotation(raX, rlWrap, 0, static_cast<float>(2 * kPi), 0);
  SetOptions(Options() | foStreamPosition | foStreamMass);
}

TJetUnit::~TJetUnit() {
  for (size_t i = FLevers.size(); i-- > 0;) FLevers[i]->SetJetUnit(nullptr);
  DetachEngine();
  DestroyTree();
}

void TJetUnit::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TPropulsionUnit::InsertDXComponent(Child);
  if (!fresh) return;
  if (TakeSingle(FBucket, Child, "TJetUnit")) return;
  TakeSingle(FNozzle, Child, "TJetUnit");
}

void TJetUnit::RemoveDXComponent(TDXComponent* Child) {
  if (Child == FBucket) FBucket = nullptr;
  if (Child == FNozzle) FNozzle = nullptr;
  TPropulsionUnit::RemoveDXComponent(Child);
}

void TJetUnit::Simulate(const TSimInfo& SimInfo) {
  TPropulsionUnit::Simulate(SimInfo);
  // Runs after the base step; the areas then hold for the force passes until the next partition.
  PartitionJet();
}

void TJetUnit::PartitionJet() {
  TJetBucketIntake* intake = FBucket ? FBucket->Intake() : nullptr;
  // Leaves the areas as they were: after an intake is removed, nozzle and outlets keep their last
  // shares.
  if (!FNozzle || !intake) return;
  // 1. The jet's axis in the intake's axes.
  TD3DMatrixDbl nozzleWorld, intakeInverse;
  FNozzle->GetWorldMatrix(nozzleWorld);
  intake->GetInverseWorldMatrix(intakeInverse);
  TCoord3DDbl origin, direction, o, d;
  // The origin is a point and needs the translation; the direction, -x because the jet leaves
  // astern, takes the rotation only.
  Multiply4Fast(origin, TCoord3DDbl{0, 0, 0}, nozzleWorld);
  Multiply3(direction, TCoord3DDbl{-1, 0, 0}, nozzleWorld);
  Multiply4Fast(o, origin, intakeInverse);
  Multiply3(d, direction, intakeInverse);
  const double r = FNozzle->Diameter / 2.0;
  TJetBucketOutletPort* port = FBucket->PortOutlet();
  TJetBucketOutletStarBoard* starboard = FBucket->StarboardOutlet();
  // 2. Where the axis crosses the plane x = 0; a jet along the plane
  // passes it all.
  if (std::fabs(d.x) < 1e-12) {
    // Returning here also keeps a near-zero d.x out of the division below.
    FNozzle->FlowArea = static_cast<float>(kPi * r * r);
    if (port) port->FlowArea = 0;
    if (starboard) starboard->FlowArea = 0;
    return;
  }
  // t may be negative, as the axis is treated as an endless line. With the nozzle 0.7 m ahead of
  // an unturned intake, o.x = 0.7 and d.x = -1 give t = 0.7 and a hit at the centre.
  const double t = -o.x / d.x;
  const double hy = o.y + t * d.y, hz = o.z + t * d.z;
  // 3.
  const TJetAreas a = JetPartition(r, hy, hz);
  // A missing outlet's share is not handed to the others; that water just pushes nothing.
  FNozzle->FlowArea = static_cast<float>(a.Nozzle);
  if (starboard) starboard->FlowArea = static_cast<float>(a.Starboard);
  if (port) port->FlowArea = static_cast<float>(a.Port);
}

void TJetUnit::SetLever(double Value) {
  if (std::isnan(Value)) return;
  // 1.
  if (Value == FLever) return;
  // The test above sees the raw value, so asking for 7 twice applies the law twice, with FLever at
  // 1 each time.
  FLever = std::clamp(Value, -1.0, 1.0);
  // 2.
  const double h = FBucket ? (FBucket->RyMax() - FBucket->RyMin()) * 0.5 : 0.0;
  if (FBucket) {
    const double t = std::clamp(FLever / 0.3, -1.0, 1.0);
    // The first 0.3 of lever covers 70% of the half travel: 0.15 with limits ±0.3 gives t = 0.5
    // and Ry = 0.7 · 0.5 · 0.3 = 0.105.
    FBucket->SetRy(FBucket->RyMin() + h + 0.7 * t * h);
  }
  // 3.
  if (TFuelEngine* e = Engine()) {
    // Uses the lever's size only, since the pump turns one way and the bucket alone decides ahead
    // or astern. 0.65 gives (0.65 - 0.3) / 0.7 = 0.5.
    const double throttle = std::max(0.0, std::fabs(FLever) - 0.3) / 0.7;
    e->SetThrottle(static_cast<float>(throttle));
    // Adds the last 30% of the half travel to the angle just set above, so it must follow that
    // step: at 0.65, 0.21 + 0.3 · 0.5 · 0.3 = 0.255. Without an engine the bucket stops at 70%.
    if (FBucket) FBucket->SetRy(FBucket->Ry() + 0.3 * (FLever > 0 ? 1 : FLever < 0 ? -1 : 0) * throttle * h);
  }
  // 4.
  for (TLever* l : FLevers) l->SetPosition(static_cast<float>(FLever));
}

// Reaches only the streams attached now; one added later keeps its own capacity until the next
// call.
void TJetUnit::SetStreamDetail(int32_t Count) {
  FStreamDetail = Count;
  if (FNozzle && FNozzle->Stream()) FNozzle->Stream()->SetCapacity(Count);
  if (FBucket) {
    if (auto* o = FBucket->PortOutlet(); o && o->Stream()) o->Stream()->SetCapacity(Count);
    if (auto* o = FBucket->StarboardOutlet(); o && o->Stream()) o->Stream()->SetCapacity(Count);
  }
}

void TJetUnit::AddLever(TLever* Lever) {
  if (Lever && std::find(FLevers.begin(), FLevers.end(), Lever) == FLevers.end()) FLevers.push_back(Lever);
}

// A lever that is not listed changes nothing. The destructor's backward loop relies on this
// removing just the lever being unlinked.
void TJetUnit::RemoveLever(TLever* Lever) { std::erase(FLevers, Lever); }
