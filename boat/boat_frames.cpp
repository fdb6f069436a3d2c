/*
 * Gathers the parts of one boat, links them and drives them from controllers, simulation steps and
 * network states. SortPart files an inserted child into a slot or list by class, UnsortPart undoes
 * that, and CollectHullParts rebuilds the lists of keels, rudders and wheels that sit under the
 * hulls. The handlers, the simulation and the network code work from those slots and lists instead
 * of searching the tree. StartSimulation seeds the masthead position, and PreSimulate must save it
 * before CalcForces renews it. WriteNetState and ReadNetState have to visit the same parts in the
 * same order.
 */
#include "boat/boat_frames.h"

#include "boat/part_bytes.h"
#include "boat/spinnaker_poles.h"

#include <algorithm>
#include <cmath>

#include "boat/antennas.h"
#include "boat/boat_files.h"
#include "boat/flags.h"
#include "boat/boats.h"
#include "boat/bollards.h"
#include "boat/bow_screws.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "boat/keels.h"
#include "boat/levers.h"
#include "boat/propulsion_units.h"
#include "boat/radars.h"
#include "boat/rudders.h"
#include "boat/sail_interaction.h"
#include "boat/sheet_trim.h"
#include "boat/sails.h"
#include "boat/spars.h"
#include "boat/stays_sheets.h"
#include "boat/tanks.h"
#include "boat/water_ballast.h"
#include "boat/wheels.h"
#include "platform/core/folders.h"
#include "foundation/number_packing.h"
#include "engine3d/input/input_controllers.h"
#include "environment/ext_scene.h"
#include "environment/floating_objects.h"
#include "environment/scenery.h"
#include "foundation/angles.h"
#include "foundation/boxes.h"
#include "foundation/matrices.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_ENUM_INFO(TEngineInstrument, "eiInstr1", "eiInstr2", "eiInstr3", "eiInstr4", "eiInstr5", "eiInstr6",
                       "eiInstr7")

static const TPropList* BoatFramesProps() {
  // A function static is built at the first call, so the list does not depend on the order in
  // which static objects of different source files are initialised.
  static const TPropList list{
      Prop::Enum("EngineIntrument", &TBoatFrames::EngineIntrument, &TBoatFrames::SetEngineIntrument, eiInstr1),
      Prop::Float("CircuitResistance", &TBoatFrames::CircuitResistance, &TBoatFrames::SetCircuitResistance)
          .Measures(quNumber),
      Prop::Collection("CrewDef", &TBoatFrames::CrewDef),
      Prop::Float("WorkingHeel", &TBoatFrames::WorkingHeel, &TBoatFrames::SetWorkingHeel).Measures(quAngle),
      Prop::Float("SensRudderFFB", &TBoatFrames::SensRudderFFB, &TBoatFrames::SetSensRudderFFB).Measures(quFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TBoatFrames, TBoatFrame, &BoatFramesProps)

namespace {
// Controller order: Trim, BucketDiff, Bucket, JetLeverDiff, JetLever,
// JetLever1, JetLever2, Idle, IdleAbs, Steering, then the four of the
// engines' throttles.
enum {
  // These numbers are positions in FControllers. They hold only while the constructor creates the
  // controllers in the same order, so a controller added in the middle shifts the later ones.
  kTrim = 0,
  kIdle = 7,
  kIdleAbs = 8,
  kSteering = 9,
  kThrottle1 = 10,
  kThrottle2 = 11,
  kThrottleDiff = 12,
  kThrottle = 13
};
}  // namespace

TBoatFrames::TBoatFrames(TComponent* AOwner) : TBoatFrame(AOwner) {
  SetRenderFlags(rfManaged);
  SetOptions(Options() | foCollider | foStreamMass | foStreamCG | foStreamInertia);
  // The circuit has to exist before the first part is inserted: SortPart and DescendantInserted
  // hand it out without a null test.
  FCircuit = std::make_unique<TElectricCircuit>();
  SetMass(1.0f);
  FCrewDef = std::make_unique<TCrewCollection>(this);
  int32_t i = 0;
  // Alone among the relative controllers, this one starts neither reversed nor active.
  auto* trim = AddRelative(0.1f, false, false);
  trim->OnChange = MakeDelegate<&TBoatFrames::TrimChanged>(this);
  FControllers[i++].reset(trim);
  // Each call takes the next free index, so the order of the six calls below fixes positions 1 to
  // 6.
  auto jet = [&](TDIController* c, TDIValueEvent Handler) {
    c->OnChange = Handler;
    FControllers[i++].reset(c);
  };
  jet(AddRelative(0.4f, true, true), MakeDelegate<&TBoatFrames::BucketDiffChanged>(this));
  jet(AddRelative(0.4f, true, true), MakeDelegate<&TBoatFrames::BucketChanged>(this));
  jet(AddRelative(0.8f, true, true), MakeDelegate<&TBoatFrames::JetLeverDiffChanged>(this));
  jet(AddRelative(0.8f, true, true), MakeDelegate<&TBoatFrames::JetLeverChanged>(this));
  jet(AddAbsolute(1.0f, -1, 1), MakeDelegate<&TBoatFrames::JetLever1Changed>(this));
  jet(AddAbsolute(1.0f, -1, 1), MakeDelegate<&TBoatFrames::JetLever2Changed>(this));
  auto* idle = AddRelative(1.0f, true, true);
  idle->OnChange = MakeDelegate<&TBoatFrames::IdleChanged>(this);
  FControllers[i++].reset(idle);
  // The range is 0 to 0 until Loaded raises the maximum. The member is a second pointer to a
  // controller that FControllers holds, and so is FSteeringController.
  FIdleAbsController = AddAbsolute(1.0f, 0, 0);
  FIdleAbsController->OnChange = MakeDelegate<&TBoatFrames::IdleAbsChanged>(this);
  FControllers[i++].reset(FIdleAbsController);
  // The range stays empty here; CollectHullParts takes it from the rudders and Loaded widens it by
  // the propulsion units.
  FSteeringController = AddAbsolute(0.7f, 0, 0);
  FSteeringController->OnChange = MakeDelegate<&TBoatFrames::SteeringChanged>(this);
  FControllers[i++].reset(FSteeringController);
  auto* throttle1 = AddAbsolute(1.0f, -1, 1);
  throttle1->OnChange = MakeDelegate<&TBoatFrames::Throttle1Changed>(this);
  FControllers[i++].reset(throttle1);
  auto* throttle2 = AddAbsolute(1.0f, -1, 1);
  throttle2->OnChange = MakeDelegate<&TBoatFrames::Throttle2Changed>(this);
  FControllers[i++].reset(throttle2);
  auto* diff = AddRelative(1.0f, true, true);
  diff->OnChange = MakeDelegate<&TBoatFrames::ThrottleDiffChanged>(this);
  FControllers[i++].reset(diff);
  auto* throttle = AddRelative(1.0f, true, true);
  throttle->OnChange = MakeDelegate<&TBoatFrames::ThrottleChanged>(this);
  FControllers[i++].reset(throttle);
}

TBoatFrames::~TBoatFrames() {
  FCrewDef.reset();
  // The crew belongs to the boat; it leaves with the parts.
  delete FCrew;
  // The children go while the lists and the circuit still exist, because UnsortPart and
  // DescendantRemoved use both when a part leaves. It has to happen in this destructor: once it
  // has finished, virtual calls reach only the base class versions.
  DestroyTree();
  delete FKeels;
  delete FHulls;
  delete FRudders;
  delete FWheels;
  delete FAntennas;
  delete FFlags;
  delete FPropulsionUnits;
  delete FLevers;
  delete FBollards;
  delete FSheets;
  delete FRopes;
  FKeels = FHulls = FRudders = FWheels = FPropulsionUnits = FLevers = FBollards = FSheets = FRopes = nullptr;
  FAntennas = FFlags = nullptr;
}

// Takes any index and gives null when it is out of range, so the handlers for a first and second
// engine need only a null test on boats with fewer engines.
TFuelEngine* TBoatFrames::GetEngine(int32_t Index) const noexcept {
  return Index >= 0 && Index < GetPropulsionUnitCount() ? GetPropulsionUnit(Index)->Engine() : nullptr;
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

// Handlers of absolute controllers store the value as it comes, while handlers of relative ones
// add it to, or subtract it from, the part's present value. Only absolute controllers are given a
// range here.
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

// Keeps OnChange filled between the creation of a controller and the moment the constructor puts
// the real handler in its place.
void TBoatFrames::IgnoreChange(TObject* Sender, float Value) { (void)Sender, (void)Value; }

void TBoatFrames::SteeringChanged(TObject* Sender, float Value) {
  (void)Sender;
  SetSteering(Value);
}

// Spreads one angle over the steerable parts, for the controller's handler and for ReadNetState
// alike. A jet unit turns only its nozzle, and one without a nozzle is passed over. The
// controller's own value is left alone, and that value is the one WriteNetState sends.
void TBoatFrames::SetSteering(float Value) {
  // Every ordered comparison with NaN is false, so limits applied by comparison could let it
  // through; it is dropped before a part is touched.
  if (std::isnan(Value)) return;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (auto* unit = DynamicCast<TScrewUnit>(GetPropulsionUnit(i)))
      unit->SetRz(Value);
    else if (auto* jet = DynamicCast<TJetUnit>(GetPropulsionUnit(i)); jet && jet->Nozzle())
      jet->Nozzle()->SetRz(Value);
  for (int32_t i = GetRudderCount() - 1; i >= 0; --i) GetRudder(i)->SetTargetAngle(Value);
  for (int32_t i = GetWheelCount() - 1; i >= 0; --i) GetWheel(i)->SetSteering(Value);
}

// Where a relative controller adds to a value, the part's own setter
// applies that part's limits.
void TBoatFrames::TrimChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (auto* unit = DynamicCast<TScrewUnit>(GetPropulsionUnit(i))) unit->SetTrim(unit->TrimTarget() + Value);
}

void TBoatFrames::IdleChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TFuelEngine* e = GetEngine(i)) e->SetIdleIncrease(e->IdleIncrease() + Value);
}

void TBoatFrames::IdleAbsChanged(TObject* Sender, float Value) {
  (void)Sender;
  // Gives every engine the same idle increase, where IdleChanged shifts each from its own level.
  // With engines at 50 and 80, a 10 here asks for 10 on both, while there it asks for 60 and 90.
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TFuelEngine* e = GetEngine(i)) e->SetIdleIncrease(Value);
}

void TBoatFrames::Throttle1Changed(TObject* Sender, float Value) {
  (void)Sender;
  // Engine 0 is the engine of the first propulsion unit in the list, which keeps the order of
  // insertion.
  if (TFuelEngine* e = GetEngine(0)) e->SetThrottle(Value);
}

void TBoatFrames::Throttle2Changed(TObject* Sender, float Value) {
  (void)Sender;
  if (TFuelEngine* e = GetEngine(1)) e->SetThrottle(Value);
}

void TBoatFrames::ThrottleDiffChanged(TObject* Sender, float Value) {
  (void)Sender;
  TFuelEngine *e0 = GetEngine(0), *e1 = GetEngine(1);
  // Both engines are required, since moving one alone would change the total drive. With both
  // throttles at 0.5, a value of 0.1 asks for 0.4 and 0.6.
  if (!e0 || !e1) return;
  e0->SetThrottle(e0->Throttle() - Value);
  e1->SetThrottle(e1->Throttle() + Value);
}

void TBoatFrames::ThrottleChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TFuelEngine* e = GetEngine(i)) e->SetThrottle(e->Throttle() + Value);
}

TJetUnit* TBoatFrames::GetJetUnit(int32_t Index) const noexcept {
  // The index counts all propulsion units and not just the jets: with a screw unit at 0 and a jet
  // unit at 1, index 0 gives null and index 1 the jet.
  return Index >= 0 && Index < GetPropulsionUnitCount() ? DynamicCast<TJetUnit>(GetPropulsionUnit(Index)) : nullptr;
}

void TBoatFrames::BucketDiffChanged(TObject* Sender, float Value) {
  (void)Sender;
  TJetUnit *a = GetJetUnit(0), *b = GetJetUnit(1);
  // Both jet units must be there, but not both buckets: if one unit lacks its bucket, the other's
  // still moves.
  if (!a || !b) return;
  if (TJetBucket* k = a->Bucket()) k->SetRy(k->Ry() - Value);
  if (TJetBucket* k = b->Bucket()) k->SetRy(k->Ry() + Value);
}

void TBoatFrames::BucketChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TJetUnit* u = GetJetUnit(i); u && u->Bucket()) u->Bucket()->SetRy(u->Bucket()->Ry() + Value);
}

void TBoatFrames::JetLeverDiffChanged(TObject* Sender, float Value) {
  (void)Sender;
  TJetUnit *a = GetJetUnit(0), *b = GetJetUnit(1);
  if (!a || !b) return;
  a->SetLever(a->Lever() - Value);
  b->SetLever(b->Lever() + Value);
}

void TBoatFrames::JetLeverChanged(TObject* Sender, float Value) {
  (void)Sender;
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TJetUnit* u = GetJetUnit(i)) u->SetLever(u->Lever() + Value);
}

void TBoatFrames::JetLever1Changed(TObject* Sender, float Value) {
  (void)Sender;
  if (TJetUnit* u = GetJetUnit(0)) u->SetLever(Value);
}

void TBoatFrames::JetLever2Changed(TObject* Sender, float Value) {
  (void)Sender;
  if (TJetUnit* u = GetJetUnit(1)) u->SetLever(Value);
}

void TBoatFrames::SetScrewDir1(bool Value) {
  // The flag is stored in any case; it reaches TiltUp only if a screw unit already stands first in
  // the list.
  FScrewDir1 = Value;
  if (GetPropulsionUnitCount() >= 1)
    if (auto* unit = DynamicCast<TScrewUnit>(GetPropulsionUnit(0))) unit->TiltUp = Value;
}

void TBoatFrames::SetScrewDir2(bool Value) {
  FScrewDir2 = Value;
  if (GetPropulsionUnitCount() >= 2)
    if (auto* unit = DynamicCast<TScrewUnit>(GetPropulsionUnit(1))) unit->TiltUp = Value;
}

void TBoatFrames::Assign(TPersistent* Source) {
  TBoatFrame::Assign(Source);
  if (auto* other = DynamicCast<TBoatFrames>(Source)) {
    // The contents are copied into this frame's own collection, so the two frames go on with
    // separate crew definitions. A source of another class gets only the base class's treatment.
    FCrewDef->Assign(other->FCrewDef.get());
    FSensRudderFFB = other->FSensRudderFFB;
  }
}

void TBoatFrames::Loaded() {
  TBoatFrame::Loaded();
  // This must come first, because it sets the steering range afresh from the rudders. The loop
  // below starts from that range and only widens it: rudders of -35 to 35 and a nozzle of -25 to
  // 40 give -35 to 40.
  CollectHullParts();
  // Widening the steering range by the propulsion units. The idle maximum
  // starts at 0: it is an engine speed raise, not a steering angle.
  float lo = FSteeringController->Min(), hi = FSteeringController->Max(), idleMax = 0;
  for (int32_t i = 0; i < GetPropulsionUnitCount(); ++i)
    if (auto* unit = DynamicCast<TScrewUnit>(GetPropulsionUnit(i))) {
      lo = std::min(lo, static_cast<float>(unit->RzMin()));
      hi = std::max(hi, static_cast<float>(unit->RzMax()));
    } else if (auto* jet = DynamicCast<TJetUnit>(GetPropulsionUnit(i))) {
      if (TJetNozzle* nozzle = jet->Nozzle()) {
        lo = std::min(lo, static_cast<float>(nozzle->RzMin()));
        hi = std::max(hi, static_cast<float>(nozzle->RzMax()));
      }
      // Only engines of jet units raise the idle maximum; with screw units alone it stays 0.
      if (TFuelEngine* e = jet->Engine()) idleMax = std::max(idleMax, e->MaxIdleIncrease());
    }
  FSteeringController->SetMin(lo);
  FSteeringController->SetMax(hi);
  FIdleAbsController->SetMax(idleMax);
}

// Builds the three lists anew instead of patching them, so it can be called after any change under
// the hulls without leaving duplicates or parts that are gone. ListAdd creates a list on demand,
// so a kind of part the boat lacks keeps a null list.
void TBoatFrames::CollectHullParts() {
  delete FKeels;
  delete FRudders;
  delete FWheels;
  FKeels = FRudders = FWheels = nullptr;
  // Starting both limits at 0 keeps the straight-ahead position inside the range. Rudders of -30
  // to 30 and -20 to 45 give -30 to 45, and a boat without rudders gets 0 to 0.
  float lo = 0, hi = 0;
  for (int32_t h = 0; h < GetHullCount(); ++h) {
    THull* hull = GetHull(h);
    for (int32_t k = 0; k < hull->GetKeelCount(); ++k) ListAdd(FKeels, hull->GetKeel(k));
    for (int32_t r = 0; r < hull->GetRudderCount(); ++r) {
      TRudder* rudder = hull->GetRudder(r);
      ListAdd(FRudders, rudder);
      lo = std::min(lo, static_cast<float>(rudder->RzMin()));
      hi = std::max(hi, static_cast<float>(rudder->RzMax()));
    }
    for (int32_t w = 0; w < hull->GetWheelCount(); ++w) ListAdd(FWheels, hull->GetWheel(w));
  }
  FSteeringController->SetMin(lo);
  FSteeringController->SetMax(hi);
  // The controller's direction depends on whether a wheel is present, so this has to follow the
  // collecting of the wheels.
  FSteeringController->SetReverse(GetWheelCount() > 0);
  // Steering returns to zero with each rebuild; zero lies within any range built above.
  FSteeringController->SetValue(0);
}

// Counts only keels whose class is exactly one of the two board classes; comparing ClassType,
// unlike DynamicCast, leaves out classes derived from them. For a list of a plain keel, a rotating
// board and a translating board, index 1 gives the translating one. An index without a match,
// including a negative one, gives null.
TKeel* TBoatFrames::GetBoard(int32_t Index) const noexcept {
  for (int32_t i = 0, n = 0; i < GetKeelCount(); ++i) {
    TKeel* k = GetKeel(i);
    const TClassInfo* c = k->ClassType();
    if (c != &TRotatingBoard::StaticClassInfo() && c != &TTranslatingBoard::StaticClassInfo()) continue;
    if (n++ == Index) return k;
  }
  return nullptr;
}

TRotatingBoard* TBoatFrames::GetRotatingBoard(int32_t Index) const noexcept {
  for (int32_t i = 0, n = 0; i < GetKeelCount(); ++i) {
    TKeel* k = GetKeel(i);
    if (k->ClassType() != &TRotatingBoard::StaticClassInfo()) continue;
    auto* board = static_cast<TRotatingBoard*>(k);
    // The order of the conditions matters: n advances only for sliding boards, so the others take
    // no index.
    if (board->Sliding() && n++ == Index) return board;
  }
  return nullptr;
}

TRudderFoil* TBoatFrames::GetRudderFoil(int32_t Index) const noexcept {
  for (int32_t i = 0, n = 0; i < GetRudderCount(); ++i) {
    TRudderFoil* foil = GetRudder(i)->Foil();
    // A foil whose two Ry limits coincide has no travel and takes no index.
    if (foil && foil->RyMin() < foil->RyMax() && n++ == Index) return foil;
  }
  return nullptr;
}

void TBoatFrames::ResetParts() {
  for (int32_t i = GetHullCount() - 1; i >= 0; --i) GetHull(i)->RefreshGroundQuery();
  for (int32_t i = GetPropulsionUnitCount() - 1; i >= 0; --i)
    if (TFuelEngine* e = GetEngine(i)) e->RefreshGroundQuery();
}

// ---------------------------------------------------------------- tree

void TBoatFrames::InsertDXComponent(TDXComponent* Child) {
  // Read before the base call, which may change the parent. A child that is already here must not
  // be sorted again: its slot is taken by itself, and SortPart would throw.
  const bool fresh = Child && Child->Parent() != this;
  TBoatFrame::InsertDXComponent(Child);
  if (!fresh || Child->Parent() != this) return;
  SortPart(Child);
}

// Files a child by the first class test that matches. A class derived from another one tested here
// therefore has to be tested before its base. A child that matches none stays in the tree without
// a slot or list entry.
void TBoatFrames::SortPart(TDXComponent* Child) {
  auto single = [&](auto*& Slot, auto* Part) {
    // The child stays in the tree; the slot keeps the first part.
    if (Slot)
      throw ED3DFrameError("TBoatFrames.InsertFrame: The boat already has a " + std::string(Child->ClassName()) +
                           " child object.");
    Slot = Part;
  };
  if (auto* crew = DynamicCast<TCrew>(Child)) {
    single(FCrew, crew);
  } else if (auto* tank = DynamicCast<TTank>(Child)) {
    single(FTank, tank);
  } else if (auto* battery = DynamicCast<TBattery>(Child)) {
    single(FBattery, battery);
    FCircuit->SetBattery(battery);
  } else if (auto* thruster = DynamicCast<TBowScrew>(Child)) {
    single(FBowThruster, thruster);
    thruster->Circuit = FCircuit.get();
  } else if (auto* unit = DynamicCast<TPropulsionUnit>(Child)) {
    // The unit is listed before the flags are dealt, because AssignEngineFlags walks the list and
    // would miss it otherwise.
    ListAdd(FPropulsionUnits, unit);
    unit->AttachEngine(*FCircuit);
    AssignEngineFlags();
  } else if (auto* stay = DynamicCast<THeadstay>(Child)) {
    single(FHeadstay, stay);
  } else if (auto* mast = DynamicCast<TMast>(Child)) {
    single(FMast, mast);
  } else if (auto* radar = DynamicCast<TRadar>(Child)) {
    single(FRadar, radar);
  } else if (auto* lever = DynamicCast<TLever>(Child)) {
    ListAdd(FLevers, lever);
  } else if (auto* hull = DynamicCast<THull>(Child)) {
    ListAdd(FHulls, hull);
    // A hull can arrive with its keels, rudders and wheels already attached, so the lists are
    // rebuilt as a whole.
    CollectHullParts();
  } else if (auto* antenna = DynamicCast<TAntenna>(Child)) {
    ListAdd(FAntennas, antenna);
  } else if (auto* bollard = DynamicCast<TBollard>(Child)) {
    ListAdd(FBollards, bollard);
  } else if (auto* ballast = DynamicCast<TWaterBallast>(Child)) {
    single(FWaterBallast, ballast);
  } else if (auto* sheet = DynamicCast<TSheet>(Child)) {
    // The slot is tried before the list, so a second sheet of the same kind throws without getting
    // into FSheets. A sheet of none of these seven kinds is only listed.
    if (auto* m = DynamicCast<TMainsheet>(sheet)) single(FMainsheet, m);
    else if (auto* fp = DynamicCast<TForeSheetP>(sheet)) single(FForeSheetP, fp);
    else if (auto* fs = DynamicCast<TForeSheetS>(sheet)) single(FForeSheetS, fs);
    else if (auto* gp = DynamicCast<TGenSheetP>(sheet)) single(FGenSheetP, gp);
    else if (auto* gs = DynamicCast<TGenSheetS>(sheet)) single(FGenSheetS, gs);
    else if (auto* sp = DynamicCast<TSpinSheetP>(sheet)) single(FSpinSheetP, sp);
    else if (auto* ss = DynamicCast<TSpinSheetS>(sheet)) single(FSpinSheetS, ss);
    ListAdd(FSheets, sheet);
  } else if (auto* genakerBoom = DynamicCast<TGenakerBoom>(Child)) {
    single(FGenakerBoom, genakerBoom);
  } else if (auto* pole = DynamicCast<TGenakerPole>(Child)) {
    single(FGenakerPole, pole);
  } else if (auto* boom = DynamicCast<TBoom>(Child)) {
    // A boom that gets as far as this test is taken for the jib's; the mainsail's boom is reached
    // through FMast instead.
    single(FJibBoom, boom);
  } else if (auto* rope = DynamicCast<TRope>(Child)) {
    ListAdd(FRopes, rope);
  }
  // The boat heard of the part before it was sorted here.
  if (Boat()) Boat()->UpdateFeatures();
}

void TBoatFrames::RemoveDXComponent(TDXComponent* Child) {
  // Ownership has to be read before the base call detaches the child. Unsorting follows that call,
  // so UpdateFeatures runs when the child has left the tree.
  const bool mine = Child && Child->Parent() == this;
  TBoatFrame::RemoveDXComponent(Child);
  if (mine) UnsortPart(Child);
}

// Looks for the child by its address in each slot and list, which still works when class tests on
// it no longer do. Every slot or list filled in SortPart needs its counterpart here, or a pointer
// to a part that has gone would remain.
void TBoatFrames::UnsortPart(TDXComponent* Child) {
  if (Child == FCrew) FCrew = nullptr;
  if (Child == FWaterBallast) FWaterBallast = nullptr;
  if (Child == FTank) FTank = nullptr;
  if (Child == FBattery) {
    FBattery = nullptr;
    FCircuit->SetBattery(nullptr);
  }
  // A part being destroyed is no longer of its class: it cleans up after
  // itself and is only let go here.
  if (Child == FBowThruster) {
    if (DynamicCast<TBowScrew>(Child)) {
      FBowThruster->SetPower(0);
      FBowThruster->Circuit = nullptr;
    }
    FBowThruster = nullptr;
  }
  if (ListRemove(FPropulsionUnits, Child) >= 0) {
    if (auto* unit = DynamicCast<TPropulsionUnit>(Child)) unit->DetachEngine();
    // The units behind the removed one move up, so the flags are dealt anew: when unit 0 leaves,
    // the engine of the former unit 1 changes from 0x8000 to 0x4000.
    AssignEngineFlags();
  }
  ListRemove(FLevers, Child);
  ListRemove(FAntennas, Child);
  ListRemove(FBollards, Child);
  auto clear = [&](auto*& Slot) {
    if (Slot && static_cast<TDXComponent*>(Slot) == Child) Slot = nullptr;
  };
  clear(FRadar), clear(FHeadstay), clear(FMast), clear(FGenakerBoom), clear(FGenakerPole), clear(FJibBoom), clear(FMainsheet);
  clear(FForeSheetP), clear(FForeSheetS), clear(FGenSheetP), clear(FGenSheetS), clear(FSpinSheetP), clear(FSpinSheetS);
  ListRemove(FSheets, Child);
  ListRemove(FRopes, Child);
  // The removed hull takes its keels, rudders and wheels along, and the rebuild drops them from
  // the lists.
  if (ListRemove(FHulls, Child) >= 0) CollectHullParts();
  if (Boat()) Boat()->UpdateFeatures();
}

// The first unit's engine gets one flag and the engines of all later units share the other.
// Neither value overlaps the low four bits in which WriteNetState puts the crew count.
void TBoatFrames::AssignEngineFlags() {
  for (int32_t i = 0; i < GetPropulsionUnitCount(); ++i)
    if (TFuelEngine* e = GetEngine(i)) e->NetFlag = i == 0 ? 0x4000 : 0x8000;
}

// Catches parts that sit deeper than the direct children SortPart sees, such as a rudder under a
// hull or a light on some other part.
void TBoatFrames::DescendantInserted(TDXComponent* Component) {
  TBoatFrame::DescendantInserted(Component);
  if (DynamicCast<TRudder>(Component) || DynamicCast<TWheel>(Component) || DynamicCast<TKeel>(Component))
    CollectHullParts();
  // The search keeps a flag that is reported twice from being listed twice.
  if (auto* flag = DynamicCast<TD3DFlag>(Component); flag && (!FFlags || FFlags->IndexOf(flag) < 0))
    ListAdd(FFlags, flag);
  if (auto* light = DynamicCast<TElectricLight>(Component)) light->SetCircuit(FCircuit.get());
  if (Boat()) Boat()->UpdateFeatures();
}

void TBoatFrames::DescendantRemoved(TDXComponent* Component) {
  TBoatFrame::DescendantRemoved(Component);
  // The test stops at the first list that held the part, which is enough because the rebuild
  // renews all three.
  if (ListRemove(FRudders, Component) >= 0 || ListRemove(FKeels, Component) >= 0 ||
      ListRemove(FWheels, Component) >= 0)
    CollectHullParts();
  ListRemove(FFlags, Component);
  // A light that has meanwhile been given another circuit keeps it.
  if (auto* light = DynamicCast<TElectricLight>(Component); light && light->Circuit() == FCircuit.get())
    light->SetCircuit(nullptr);
}

// Stiffness grows with mass, so their ratio is 100 for every boat; a total mass of 500 gives
// 50000.
float TBoatFrames::GetStiffness() { return 100 * GetTotalMass(); }

void TBoatFrames::Collided(TD3DFrame* Other) {
  // Placed buoys hang from the scene itself; the scenery's are its own.
  auto* buoy = DynamicCast<TBuoy>(Other);
  if (!buoy || !DynamicCast<TScenery>(buoy->ParentFrame())) return;
  if (TBoat* boat = Boat()) boat->PlayCollisionSound();
}

// ---------------------------------------------------------------- simulation

TAeroFoil* TBoatFrames::MainSail() const noexcept {
  // Null as soon as one link of the chain is missing, so callers have to test the result.
  return FMast && FMast->Boom() ? FMast->Boom()->Sail() : nullptr;
}
TAeroFoil* TBoatFrames::SpinnakerSail() const noexcept {
  return FMast && FMast->SpinnakerPole() ? FMast->SpinnakerPole()->Sail() : nullptr;
}

TAeroFoil* TBoatFrames::JibSail() const noexcept { return FJibBoom ? FJibBoom->Sail() : nullptr; }
TAeroFoil* TBoatFrames::GenakerSail() const noexcept { return FGenakerBoom ? FGenakerBoom->Sail() : nullptr; }

// Gives the top of the boat in this frame's own coordinates: a mast at z 1.5 with height 12 gives
// z 13.5. Without a mast it is the top of a box on the z axis, or 0 for an empty box. OwnBoxOnly
// chooses between the two boxes and has no effect when there is a mast.
TCoord3DDbl TBoatFrames::MastheadPoint(bool OwnBoxOnly) {
  if (FMast) {
    TCoord3DDbl p = FMast->Position();
    p.z += FMast->Height();
    return p;
  }
  TBox3DDbl box;
  if (OwnBoxOnly)
    GetLocalBox(box);
  else
    GetBox(box);
  return {0, 0, IsBoxEmpty(box) ? 0 : box.Max.z};
}

void TBoatFrames::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  FCircuit->StartSimulation();
  TD3DMatrixDbl world;
  GetWorldMatrix(world);
  Multiply4Fast(FMastheadPos, MastheadPoint(true), world);
  // Equal positions mean no masthead movement at the start, and so no false wind from a jump out
  // of an old position.
  FPrevMastheadPos = FMastheadPos;
}

void TBoatFrames::PreSimulate() {
  TBoatFrame::PreSimulate();
  // CalcForces overwrites FMastheadPos later in the step; the difference between the two is then
  // the distance travelled in one step.
  FPrevMastheadPos = FMastheadPos;
}

void TBoatFrames::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  FCircuit->Simulate(SimInfo);
  TBoat* boat = Boat();
  // In another mode the sums below are not touched, so a circulation set by ReadNetState stays in
  // force.
  if (!boat || !boat->BoatList() || SimMode() != smPhysics) return;
  KeepForeSheets(*this);
  // The circulation of the boat's sails.
  FTotalCirculation = 0;
  for (TAeroFoil* sail : {MainSail(), JibSail(), GenakerSail(), SpinnakerSail()})
    if (sail) FTotalCirculation += sail->Circulation();
  // The wind the other boats' sails induce here: a point vortex at each.
  FInducedWind = {0, 0};
  TBoatList* list = boat->BoatList();
  const TCoord3DDbl own = boat->Position();
  for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
    TBoat* other = list->GetBoat(i);
    if (other == boat || !other->Parts()) continue;
    const TCoord3DDbl o = other->Position();
    const double d = std::sqrt((o.x - own.x) * (o.x - own.x) + (o.y - own.y) * (o.y - own.y) + (o.z - own.z) * (o.z - own.z));
    // Written as a negated comparison so that a NaN distance is skipped too, along with boats so
    // close that the division would give an enormous wind.
    if (!(d > 0.001)) continue;
    // The speed around a point vortex is the circulation divided by 2 pi d: 62.8 at distance 10
    // gives about 1. The flow is at right angles to the line between the boats, so a boat 10 away
    // along positive x adds 0 to x and about -1 to y.
    const double k = other->Parts()->TotalCirculation() / (2 * 3.141592653589793 * d);
    FInducedWind.x += static_cast<float>((o.y - own.y) / d * k);
    FInducedWind.y += static_cast<float>((own.x - o.x) / d * k);
  }
}

// Renews the masthead winds once per step. The position must be computed before the wind is
// sampled there, and both must precede the apparent wind, which is derived from them.
void TBoatFrames::CalcForces(const TSimInfo& SimInfo) {
  // 1.
  TBoatFrame::CalcForces(SimInfo);
  // 2. The sails' induced wind and shade.
  if (Boat() && Boat()->BoatList()) ApplySailInteraction(*this);
  // 3.
  TD3DMatrixDbl world, inverse;
  GetWorldMatrix(world);
  GetInverseWorldMatrix(inverse);
  Multiply4Fast(FMastheadPos, MastheadPoint(false), world);
  // 4.
  auto* scene = Scene() && Scene()->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(Scene())
                                                                                   : nullptr;
  // Only a scene of exactly the class TExtScene supplies wind. Elsewhere the air is still, and the
  // winds below come from the boat's movement alone.
  FMastheadWind = scene ? scene->GetWindVector(FMastheadPos, SimInfo.Time) : TCoord3D{0, 0, 0};
  // 5.
  const double rate = SimInfo.Rate;
  // Rate turns the distance of one step into a speed: 0.05 at 100 steps per second is 5. A
  // masthead moving at 5 along with a wind of 8 feels 3. Using the masthead's own path includes
  // its swinging as the boat rolls and pitches.
  const TCoord3DDbl apparent{FMastheadWind.x - (FMastheadPos.x - FPrevMastheadPos.x) * rate,
                             FMastheadWind.y - (FMastheadPos.y - FPrevMastheadPos.y) * rate,
                             FMastheadWind.z - (FMastheadPos.z - FPrevMastheadPos.z) * rate};
  TCoord3DDbl a;
  Multiply3(a, apparent, inverse);
  // The mast's angle below is renewed only above a squared speed of 0.001, a speed of about 0.03,
  // since near-still air has no usable direction; until then the mast keeps its last angle.
  FApparentWind = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
  // 6.
  if (FMast && a.x * a.x + a.y * a.y + a.z * a.z > 0.001)
    FMast->MastheadWindAngle = static_cast<float>(Angle2D(TCoord2D{FApparentWind.x, FApparentWind.y}));
  // 7.
  const TCoord3DDbl v = Boat() ? Boat()->Velocity() : TCoord3DDbl{0, 0, 0};
  TCoord3DDbl rel;
  // This wind uses the velocity of the boat as a whole, so the swinging of the masthead does not
  // enter it as it does the apparent wind.
  Multiply3(rel, TCoord3DDbl{FMastheadWind.x - v.x, FMastheadWind.y - v.y, FMastheadWind.z - v.z}, inverse);
  // A tenth of the new wind is mixed in at each step: after a jump from 0 to 10 the value runs 1,
  // 1.9, 2.71. The smoothing counts steps and not seconds, so a higher step rate makes it settle
  // faster.
  FRelativeWind = {static_cast<float>(0.9 * FRelativeWind.x + 0.1 * rel.x),
                   static_cast<float>(0.9 * FRelativeWind.y + 0.1 * rel.y),
                   static_cast<float>(0.9 * FRelativeWind.z + 0.1 * rel.z)};
  // Taken from the smoothed vector, because averaging angles goes wrong where they wrap around.
  FRelativeWindAngle = static_cast<float>(Angle2D(TCoord2D{FRelativeWind.x, FRelativeWind.y}));
}

// ---------------------------------------------------------------- network state

void TBoatFrames::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  // The ten bytes are the five 16-bit values that follow. If they do not fit, nothing is written,
  // neither these values nor those of the parts.
  if (!Cursor.Fits(10)) return;
  PutNet16(Cursor, PackAngle(FSteeringController->Value()));
  PutNet16(Cursor, Pack16Float(FTotalCirculation));
  PutNet16(Cursor, Pack16Float(FRelativeWind.x));
  PutNet16(Cursor, Pack16Float(FRelativeWind.y));
  PutNet16(Cursor, Pack16Float(FRelativeWind.z));
  if (FCrew && FCrew->GetMemberCount() > 0) {
    // The count shares Flags with other bits and has only the lowest four, hence the limit of 15.
    // Without a crew they are not set and no crew bytes follow, which ReadCrewState relies on.
    Flags |= static_cast<uint32_t>(std::min(FCrew->GetMemberCount(), 15));
    FCrew->WriteNetState(Cursor, Flags, TimeStamp);
  }
  // From here on each part continues at the cursor where the last one stopped, so a part added to
  // this sequence needs its counterpart at the same place in ReadNetState.
  if (FMast) FMast->WriteNetState(Cursor, Flags, TimeStamp);
  if (FJibBoom) FJibBoom->WriteNetState(Cursor, Flags, TimeStamp);
  AssignEngineFlags();
  for (int32_t i = 0; i < GetPropulsionUnitCount(); ++i)
    if (TFuelEngine* e = GetEngine(i)) e->WriteNetState(Cursor, Flags, TimeStamp);
  for (int32_t i = 0; i < GetHullCount(); ++i) GetHull(i)->WriteNetState(Cursor, Flags, TimeStamp);
  if (FBowThruster) FBowThruster->WriteNetState(Cursor, Flags, TimeStamp);
}

void TBoatFrames::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(10)) return;
  SetSteering(UnpackAngle(GetNet16(Cursor)));
  // Simulate on other boats reads this sum, so a boat known only from its network states still
  // bends their wind.
  FTotalCirculation = Unpack16Float(GetNet16(Cursor));
  const float x = Unpack16Float(GetNet16(Cursor));
  const float y = Unpack16Float(GetNet16(Cursor));
  const float z = Unpack16Float(GetNet16(Cursor));
  FRelativeWind = {x, y, z};
  // Called even without a crew on this side, because the crew's bytes, if sent, have to be
  // consumed before the mast reads its own.
  ReadCrewState(Cursor, Info);
  if (FMast) FMast->ReadNetState(Cursor, Info);
  if (FJibBoom) FJibBoom->ReadNetState(Cursor, Info);
  AssignEngineFlags();
  for (int32_t i = 0; i < GetPropulsionUnitCount(); ++i)
    if (TFuelEngine* e = GetEngine(i)) e->ReadNetState(Cursor, Info);
  for (int32_t i = 0; i < GetHullCount(); ++i) GetHull(i)->ReadNetState(Cursor, Info);
  if (FBowThruster) FBowThruster->ReadNetState(Cursor, Info);
}

// FRemoteCrewCount is the count last acted on, negative before the first state; FPendingCrewCount
// is a differing count on trial, or -1. Suppose the count is 4 and a 5 arrives at EndTime 20.0: at
// 20.6 a further 5 still waits, and at 21.0 it causes a rebuild. A 4 at 20.6 would end the trial,
// and the next 5 would start a new one.
void TBoatFrames::ReadCrewState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  const int32_t n = static_cast<int32_t>(Info.Flags & 15);
  // The first count builds the crew at once; a new count only once it has
  // held for a second of the receiver's time (EndTime runs a constant lead
  // ahead of its clock; the sender's stamps are the sender's word).
  // Building reads each member's model file: a sender that alternates its
  // count would otherwise make every receiver read the files on each
  // state.
  constexpr double kCrewCountHold = 1.0;
  if (n != FRemoteCrewCount) {
    if (n != FPendingCrewCount) {
      FPendingCrewCount = n;
      FPendingCrewSince = Info.EndTime;
    }
    if (FRemoteCrewCount < 0 || Info.EndTime - FPendingCrewSince >= kCrewCountHold) {
      // Stored before the building starts, so a build that fails is not tried again with every
      // later state of the same count.
      FRemoteCrewCount = n;
      if (n == 0) {
        delete FCrew;
        FCrew = nullptr;
      } else {
        // There is one setting for each defined member, and the first n are active: with six
        // definitions and n = 4, members 0 to 3 are requested.
        std::vector<TCrewMemberSetting> settings(static_cast<size_t>(FCrewDef->Count()));
        for (size_t i = 0; i < settings.size(); ++i)
          settings[i] = {static_cast<int32_t>(i) < n, 1.0f, 75.0f, 1.0f, 1.0f};
        // A model that fails here leaves the remote boat without its crew.
        try {
          // CreateCrew clears FCrew before it builds, so after a failure the pointer is null and
          // the skip further down applies.
          CreateCrew(FCrewDef->Count(), settings);
        } catch (const Exception&) {
        }
      }
    }
  } else {
    FPendingCrewCount = -1;
  }
  // A state of no crew carries no crew bytes; the crew's bytes are passed
  // over when no crew could be built, so that the parts after it read
  // their own.
  if (n == 0) return;
  // While a new count is on trial, the crew built for the old one reads the state.
  if (FCrew)
    FCrew->ReadNetState(Cursor, Info);
  else if (Cursor.Fits(3))
    Cursor.Pos += 3;
}

// Replaces the crew by one made from the definitions, with one setting for each definition by
// index. The new crew stays out of the tree until its members are complete, so an exception while
// they are made leaves the boat with no crew instead of half of one.
void TBoatFrames::CreateCrew(int32_t Count, const std::vector<TCrewMemberSetting>& Settings) {
  // 1.
  delete FCrew;
  // SortPart is what fills this slot again, when the new crew becomes a child of this frame; it
  // would throw if the old crew were still there.
  FCrew = nullptr;
  // 2.
  auto crew = std::make_unique<TCrew>(Boat() ? static_cast<TComponent*>(Boat()) : this);
  std::string folder;
  if (Boat()) Boat()->GetResourcePath(Boat(), 0, folder);
  crew->SetModelFolder(folder);
  // 3. At most twelve members sail.
  const int32_t count = std::min({Count, 12, FCrewDef->Count(), static_cast<int32_t>(Settings.size())});
  // count exceeds neither the definitions nor the settings, so i is a valid index in both.
  for (int32_t i = 0; i < count; ++i) {
    const TCrewCollectionItem& item = *FCrewDef->Item(i);
    const TCrewMemberSetting& s = Settings[static_cast<size_t>(i)];
    // The model stays inside the boat's 3D-object folder.
    if (!s.Active || !CrewModelInside(item.FileName) || !FileExists(crew->ModelFolder() + CrewFileName(item.FileName)))
      continue;
    // Skipped definitions leave no gap, so a member's place in the crew can be lower than i.
    TCrewMember* m = crew->AddMember(item.FileName);
    m->SetMass(s.BodyMass * s.MassFactor);
    m->SetPosition({item.Position.x, item.Position.y, item.Position.z});
    m->TrapezePosition = item.TrapezePosition;
    if (!item.Name.empty()) TDXComponent::UniqueName(item.Name, m, m->Owner());
    m->MaxX = item.MaxX;
    m->MinX = item.MinX;
    // Maps a setting of 0 to 1 onto 0.2 to 1, so the lowest setting still leaves some agility; 0.5
    // gives 0.6.
    m->Agility = 0.2f + 0.8f * s.Agility;
    m->TrapezeMaterialName = item.TrapezeMaterialName;
    m->TrapezeNrOfFaces = item.TrapezeNrOfFaces;
    m->TrapezeNrOfSegments = item.TrapezeNrOfSegments;
    m->TrapezeTexture = item.TrapezeTexture;
    m->TrapezeTextureRepeat = item.TrapezeTextureRepeat;
    m->TrapezeFrame = item.TrapezeFrame();
    m->TrapezeRadius = item.TrapezeRadius;
    m->SetHiking(s.Hiking);
  }
  // 4.
  TCrew* made = crew.release();
  if (Boat())
    made->InsertIntoBoat(*Boat());
  else
    made->SetParent(this);
}
