#include "boat/boat_frames.h"

#include <algorithm>
#include <cmath>

#include "boat/boats.h"
#include "boat/hulls.h"
#include "foundation/number_packing.h"
#include "engine3d/input/input_controllers.h"
#include "environment/ext_scene.h"
#include "foundation/angles.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_ENUM_INFO(TEngineInstrument, "eiInstr1", "eiInstr2", "eiInstr3", "eiInstr4", "eiInstr5", "eiInstr6",
                       "eiInstr7")

static const TPropList* BoatFramesProps() {
  static const TPropList list{
      Prop::Enum("EngineIntrument", &TBoatFrames::EngineIntrument, &TBoatFrames::SetEngineIntrument, eiInstr1),
      Prop::Float("CircuitResistance", &TBoatFrames::CircuitResistance, &TBoatFrames::SetCircuitResistance),
      Prop::Collection("CrewDef", &TBoatFrames::CrewDef),
      Prop::Float("SensRudderFFB", &TBoatFrames::SensRudderFFB, &TBoatFrames::SetSensRudderFFB),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBoatFrames, TBoatFrame, &BoatFramesProps)

namespace {
// Controller order: Trim, BucketDiff, Bucket, JetLeverDiff, JetLever,
// JetLever1, JetLever2, Idle, IdleAbs, Steering, then the four of the
// engines' throttles.
enum { kSteering = 9, kIdleAbs = 8 };
}  // namespace

TBoatFrames::TBoatFrames(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foCollider | foStreamMass | foStreamCG | foStreamInertia);
  FCircuit = std::make_unique<TElectricCircuit>();
  SetMass(1.0f);
  FCrewDef = std::make_unique<TCrewCollection>(this);
  int32_t i = 0;
  FControllers[i++].reset(AddRelative(0.1f, false, false));  // trim
  FControllers[i++].reset(AddRelative(0.4f, true, true));    // bucket difference
  FControllers[i++].reset(AddRelative(0.4f, true, true));    // buckets
  FControllers[i++].reset(AddRelative(0.8f, true, true));    // jet lever difference
  FControllers[i++].reset(AddRelative(0.8f, true, true));    // jet levers
  FControllers[i++].reset(AddAbsolute(1.0f, -1, 1));          // jet lever 1
  FControllers[i++].reset(AddAbsolute(1.0f, -1, 1));          // jet lever 2
  FControllers[i++].reset(AddRelative(1.0f, true, true));    // idle raise
  FIdleAbsController = AddAbsolute(1.0f, 0, 0);
  FControllers[i++].reset(FIdleAbsController);
  FSteeringController = AddAbsolute(0.7f, 0, 0);
  FSteeringController->OnChange = MakeDelegate<&TBoatFrames::SteeringChanged>(this);
  FControllers[i++].reset(FSteeringController);
  while (i < 14) FControllers[i++].reset(AddRelative(1.0f, false, true));
}

TBoatFrames::~TBoatFrames() {
  FCrewDef.reset();
  DestroyTree();
  delete FKeels;
  delete FHulls;
  delete FRudders;
  delete FWheels;
  FKeels = FHulls = FRudders = FWheels = nullptr;
}

TDIControllerRel* TBoatFrames::AddRelative(float Scale, bool Reverse, bool Active) {
  auto* c = new TDIControllerRel;
  c->SetScale(Scale);
  c->SetReverse(Reverse);
  c->SetEnabled(true);
  c->SetActive(Active);
  c->OnChange = MakeDelegate<&TBoatFrames::IgnoreChange>(this);
  return c;
}

TDIControllerAbs* TBoatFrames::AddAbsolute(float Scale, float Min, float Max) {
  auto* c = new TDIControllerAbs;
  c->SetScale(Scale);
  c->SetMin(Min);
  c->SetMax(Max);
  c->SetEnabled(true);
  c->SetActive(true);
  c->OnChange = MakeDelegate<&TBoatFrames::IgnoreChange>(this);
  return c;
}

void TBoatFrames::IgnoreChange(TObject* Sender, float Value) { (void)Sender, (void)Value; }

void TBoatFrames::SteeringChanged(TObject* Sender, float Value) {
  (void)Sender;
  SetSteering(Value);
}

void TBoatFrames::SetSteering(float Value) {
  // Propulsion units, rudders and wheels take the helm once they exist.
  (void)Value;
}

void TBoatFrames::Assign(TPersistent* Source) {
  TBoatFrame::Assign(Source);
  if (auto* other = DynamicCast<TBoatFrames>(Source)) {
    FCrewDef->Assign(other->FCrewDef.get());
    FSensRudderFFB = other->FSensRudderFFB;
  }
}

void TBoatFrames::Loaded() {
  TBoatFrame::Loaded();
  CollectHullParts();
  // Widening the steering range by the propulsion units. The idle maximum
  // starts at 0: it is an engine speed raise, not a steering angle.
  float idleMax = 0;
  FIdleAbsController->SetMax(idleMax);
}

void TBoatFrames::CollectHullParts() {
  delete FKeels;
  delete FRudders;
  delete FWheels;
  FKeels = FRudders = FWheels = nullptr;
  // Hulls carry no keels, rudders or wheels in this build; the steering
  // range is that of no rudder: [0, 0].
  FSteeringController->SetMin(0);
  FSteeringController->SetMax(0);
  FSteeringController->SetReverse(GetWheelCount() > 0);
  FSteeringController->SetValue(0);
}

void TBoatFrames::ResetParts() {
  for (int32_t i = GetHullCount() - 1; i >= 0; --i) GetHull(i)->RefreshGroundQuery();
}

// ---------------------------------------------------------------- tree

void TBoatFrames::InsertDXComponent(TDXComponent* Child) {
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (!fresh || Child->Parent() != this) return;
  if (auto* hull = DynamicCast<THull>(Child)) {
    ListAdd(FHulls, hull);
    CollectHullParts();
    // The boat heard of the hull before it was sorted here.
    if (Boat()) Boat()->UpdateFeatures();
  }
}

void TBoatFrames::RemoveDXComponent(TDXComponent* Child) {
  const bool mine = Child && Child->Parent() == this;
  TBoatFrame::RemoveDXComponent(Child);
  if (!mine) return;
  if (ListRemove(FHulls, Child) >= 0) {
    CollectHullParts();
    if (Boat()) Boat()->UpdateFeatures();
  }
}

void TBoatFrames::DescendantInserted(TDXComponent* Component) { TBoatFrame::DescendantInserted(Component); }

void TBoatFrames::DescendantRemoved(TDXComponent* Component) { TBoatFrame::DescendantRemoved(Component); }

float TBoatFrames::GetStiffness() { return 100 * GetTotalMass(); }

// ---------------------------------------------------------------- simulation

TCoord3DDbl TBoatFrames::MastheadPoint(bool OwnBoxOnly) {
  TBox3DDbl box;
  if (OwnBoxOnly)
    GetLocalBox(box);
  else
    GetBox(box);
  return {0, 0, IsBoxEmpty(box) ? 0 : box.Max.z};
}

void TBoatFrames::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FCircuit->Start();
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  Multiply4Fast(FMastheadPos, MastheadPoint(true), world);
  FPrevMastheadPos = FMastheadPos;
}

void TBoatFrames::PreSimulate() {
  TBoatFrame::PreSimulate();
  FPrevMastheadPos = FMastheadPos;
}

void TBoatFrames::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  FCircuit->Step();
  // The circulation of the sails and the wind they induce at other boats
  // come with the rig.
  FTotalCirculation = 0;
}

void TBoatFrames::CalcForces(const TSimInfo& SimInfo) {
  // 1.
  TBoatFrame::CalcForces(SimInfo);
  // 3.
  TD3DMatrixDbl world, inverse;
  GetWorldMatrix(world);
  GetInverseWorldMatrix(inverse);
  Multiply4Fast(FMastheadPos, MastheadPoint(false), world);
  // 4.
  auto* scene = Scene() && Scene()->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(Scene())
                                                                                   : nullptr;
  FMastheadWind = scene ? scene->GetWindVector(FMastheadPos, SimInfo.Time) : TCoord3D{0, 0, 0};
  // 5.
  const double rate = SimInfo.Rate;
  const TCoord3DDbl apparent{FMastheadWind.x - (FMastheadPos.x - FPrevMastheadPos.x) * rate,
                             FMastheadWind.y - (FMastheadPos.y - FPrevMastheadPos.y) * rate,
                             FMastheadWind.z - (FMastheadPos.z - FPrevMastheadPos.z) * rate};
  TCoord3DDbl a;
  Multiply3(a, apparent, inverse);
  FApparentWind = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
  // 7.
  const TCoord3DDbl v = Boat() ? Boat()->Velocity() : TCoord3DDbl{0, 0, 0};
  TCoord3DDbl rel;
  Multiply3(rel, TCoord3DDbl{FMastheadWind.x - v.x, FMastheadWind.y - v.y, FMastheadWind.z - v.z}, inverse);
  FRelativeWind = {static_cast<float>(0.9 * FRelativeWind.x + 0.1 * rel.x),
                   static_cast<float>(0.9 * FRelativeWind.y + 0.1 * rel.y),
                   static_cast<float>(0.9 * FRelativeWind.z + 0.1 * rel.z)};
  FRelativeWindAngle = static_cast<float>(Angle2D(TCoord2D{FRelativeWind.x, FRelativeWind.y}));
}

// ---------------------------------------------------------------- network state

namespace {
void Put16(TNetWriteCursor& c, uint16_t v) {
  c.Pos[0] = static_cast<uint8_t>(v);
  c.Pos[1] = static_cast<uint8_t>(v >> 8);
  c.Pos += 2;
}
uint16_t Get16(TNetReadCursor& c) {
  const uint16_t v = static_cast<uint16_t>(c.Pos[0] | (c.Pos[1] << 8));
  c.Pos += 2;
  return v;
}
}  // namespace

void TBoatFrames::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  if (!Cursor.Fits(10)) return;
  Put16(Cursor, PackAngle(FSteeringController->Value()));
  Put16(Cursor, Pack16Float(FTotalCirculation));
  Put16(Cursor, Pack16Float(FRelativeWind.x));
  Put16(Cursor, Pack16Float(FRelativeWind.y));
  Put16(Cursor, Pack16Float(FRelativeWind.z));
  for (int32_t i = 0; i < GetHullCount(); ++i) GetHull(i)->WriteNetState(Cursor, Flags, TimeStamp);
}

void TBoatFrames::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(10)) return;
  SetSteering(UnpackAngle(Get16(Cursor)));
  FTotalCirculation = Unpack16Float(Get16(Cursor));
  const float x = Unpack16Float(Get16(Cursor));
  const float y = Unpack16Float(Get16(Cursor));
  const float z = Unpack16Float(Get16(Cursor));
  FRelativeWind = {x, y, z};
  for (int32_t i = 0; i < GetHullCount(); ++i) GetHull(i)->ReadNetState(Cursor, Info);
}
