#include "simulator/keyboard_bindings.h"

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "engine3d/input/direct_input.h"
#include "engine3d/input/input_sources.h"

namespace {

void CollectEngines(TDXComponent* Node, std::vector<TFuelEngine*>& Out) {
  for (int32_t i = 0; i < Node->GetChildCount(); ++i) {
    TDXComponent* child = Node->GetChild(i);
    if (auto* engine = dynamic_cast<TFuelEngine*>(child)) Out.push_back(engine);
    CollectEngines(child, Out);
  }
}

}  // namespace

TBoatKeyBindings::TBoatKeyBindings(TDirectInput* Input) : FInput(Input) {
  FThrottle.SetMin(0);
  FThrottle.SetMax(1);
  FThrottle.SetScale(0.5f);
  FThrottle.OnChange = MakeDelegate<&TBoatKeyBindings::ThrottleChanged>(this);
  FThrottle.SetEnabled(true);
  FThrottle.SetActive(true);
  if (!FInput) return;
  auto pair = [&](uint16_t Key, bool Reverse) {
    TDIButtonSource* s = FInput->AddButtonSource();
    s->SetKeys(Key, {}, 0, {});
    s->SetReverse(Reverse);
    s->SetEnabled(true);
    return s;
  };
  // A positive rudder angle swings the blade's trailing edge to port, which
  // turns the boat to port: the right arrow moves the rudder the other way.
  FRudderRight = pair(kKeyRight, true);
  FRudderLeft = pair(kKeyLeft, false);
  FThrottleUp = pair(kKeyUp, false);
  FThrottleDown = pair(kKeyDown, true);
  FThrottleUp->AddController(&FThrottle);
  FThrottleDown->AddController(&FThrottle);
  FGear = FInput->AddAction();
  FGear->SetKey(kKeyGear, {});
  FGear->Caption = "Gear";
  FGear->OnExecute = MakeDelegate<&TBoatKeyBindings::GearPressed>(this);
  FStart = FInput->AddAction();
  FStart->SetKey(kKeyStart, {});
  FStart->Caption = "Start engine";
  FStart->OnExecute = MakeDelegate<&TBoatKeyBindings::StartPressed>(this);
  FMooring = FInput->AddAction();
  FMooring->SetKey(kKeyMooring, {});
  FMooring->SetFireOnPress(false);
  FMooring->Caption = "Mooring mode on/off";
  FMooring->OnExecute = MakeDelegate<&TBoatKeyBindings::MooringReleased>(this);
}

TBoatKeyBindings::~TBoatKeyBindings() {
  Unbind();
  if (!FInput) return;
  // Each leaves the input's lists as it goes.
  delete FRudderRight;
  delete FRudderLeft;
  delete FThrottleUp;
  delete FThrottleDown;
  delete FGear;
  delete FStart;
  delete FMooring;
}

void TBoatKeyBindings::Bind(TBoat* Boat) {
  if (FBoat && FBoat->Parts()) {
    TDIControllerAbs& rudder = FBoat->Parts()->SteeringController();
    if (FRudderRight) FRudderRight->RemoveController(&rudder);
    if (FRudderLeft) FRudderLeft->RemoveController(&rudder);
  }
  FBoat = Boat;
  FEngines.clear();
  FThrottle.SetValue(0);
  if (!FBoat) return;
  if (TBoatFrames* parts = FBoat->Parts()) {
    TDIControllerAbs& rudder = parts->SteeringController();
    rudder.SetEnabled(true);
    rudder.SetActive(true);
    if (FRudderRight) FRudderRight->AddController(&rudder);
    if (FRudderLeft) FRudderLeft->AddController(&rudder);
  }
  CollectEngines(FBoat, FEngines);
}

void TBoatKeyBindings::ThrottleChanged(TObject*, float Value) {
  for (TFuelEngine* e : FEngines) e->SetThrottle(Value);
}

void TBoatKeyBindings::GearPressed(TObject*) {
  const bool declutch = !Declutched();
  for (TFuelEngine* e : FEngines) e->SetClutch(declutch);
}

bool TBoatKeyBindings::Declutched() const { return !FEngines.empty() && FEngines.front()->Declutched(); }

void TBoatKeyBindings::Follow() {
  if (FEngines.empty()) return;
  const float engine = FEngines.front()->Throttle();
  if (engine != FThrottle.Value()) FThrottle.SetValue(engine);
}

void TBoatKeyBindings::StartPressed(TObject*) {
  for (TFuelEngine* e : FEngines) {
    e->SetContact(true);
    e->StartEngine(FThrottle.Value());
  }
}

void TBoatKeyBindings::MooringReleased(TObject*) {
  if (FBoat && OnMooringToggle) OnMooringToggle(nullptr);
}
