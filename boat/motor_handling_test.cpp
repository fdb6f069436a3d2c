// The motor boats of the delivered content, each from her own boat file on
// calm water without wind, handled as their skippers handle them: full
// astern with the helm amidships or held by a helmsman, full ahead to her
// top speed, the helm put hard over from full speed, the bow thruster at
// rest. The figures they must meet are real craft's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "boat/levers.h"
#include "boat/screw_frames.h"
#include "engine3d/input/input_controllers.h"
#include "foundation/matrices.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180 / kPi;
constexpr double kKnot = 1852.0 / 3600;

// A motor boat of the content on calm water, her engines driven together.
struct TMotorWorld : boat_testing::TCalmWater {
  explicit TMotorWorld(const std::string& Name) {
    Start(TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/" + Name + "/" + Name + ".shp"));
  }
  int Units() const { return Parts->GetPropulsionUnitCount(); }
  TFuelEngine& Engine(int I) const { return *Parts->GetEngine(I); }
  void Helm(float Value) { Parts->SteeringController().SetValue(Value); }
  float FullHelm() const { return Parts->SteeringController().Max(); }
  // The angle between her heading and her way, rad.
  double Drift() const {
    const TCoord3DDbl& v = Boat->BoatVelocity();
    return std::atan2(std::fabs(v.y), std::fabs(v.x));
  }
  double Way() const { return std::hypot(Boat->BoatVelocity().x, Boat->BoatVelocity().y); }
  // Hull speed, 1.34 knots per √(waterline feet): what a displacement hull,
  // and any hull run transom first, cannot pass.
  double HullSpeed() const {
    return 1.34 * std::sqrt(Parts->GetHull(0)->WaterlineLen() / 0.3048) * kKnot;
  }
  // Runs Seconds, answering the heading's change, rad (positive towards
  // starboard), and keeping the fastest way astern.
  double Turn(double Seconds) {
    return TCalmWater::Turn(Seconds, [this] { FastestAstern = std::max(FastestAstern, -Speed()); });
  }
  double FastestAstern = 0;
};

const char* const kMotorBoats[] = {"Skiff", "Gannet", "Tern"};

}  // namespace

// Going astern a twin-screw boat, whose screws turn opposite ways, and a
// twin-jet boat, her nozzles amidships, back nearly straight (Chapman
// Piloting & Seamanship, handling twin-screw boats astern); nothing of
// theirs turns them.
TEST(MotorBoats, TwinDrivesBackNearlyStraightWithTheHelmAmidships) {
  for (const char* name : {"Gannet", "Tern"}) {
    SCOPED_TRACE(name);
    TMotorWorld w(name);
    w.StartEngines();
    w.Drive(-1);
    EXPECT_LT(std::fabs(w.Turn(20)) * kDeg, 60);
    EXPECT_LT(w.Speed(), -0.5 * w.HullSpeed()) << "she backs";
  }
}

// A single-screw boat swings slowly astern with her screw's walk, and a
// helmsman who sees it as a person does, 0.7 s late, and moves the helm as
// a key does, holds her on her course.
TEST(Skiff, AHelmsmanHoldsHerOnHerCourseAstern) {
  TMotorWorld w("Skiff");
  w.StartEngines();
  w.Drive(-1);
  const float full = w.FullHelm();
  // The helm's travel from amidships to hard over in a second, the rate
  // of the keyboard.
  const double rate = full / 1.0;
  std::deque<double> seen;  // heading and yaw rate 0.7 s ago
  const size_t late = 35;
  double helm = 0, worst = 0, heading = 0;
  for (int n = 0; n < 40 * 50; ++n) {
    seen.push_back(heading), seen.push_back(w.Boat->Rates().z);
    if (seen.size() > 2 * late) {
      const double error = seen[0], yaw = seen[1];
      seen.pop_front(), seen.pop_front();
      // Astern the stern goes the way the helm is put: she is steered the
      // other way round from ahead.
      const double wanted = std::clamp(-3.0 * (error + 1.0 * yaw), -1.0, 1.0) * full;
      helm += std::clamp(wanted - helm, -rate * 0.02, rate * 0.02);
    }
    w.Helm(static_cast<float>(helm));
    heading += w.Turn(0.02);
    if (n > 10 * 50) worst = std::max(worst, std::fabs(heading));
  }
  EXPECT_LT(worst * kDeg, 10) << "off her course";
  EXPECT_LT(w.Speed(), -1.0) << "she backs";
}

// Transom first no hull planes, and none passes her hull speed: the water
// heaps against her transom and comes over it.
TEST(MotorBoats, NoneBacksFasterThanHerHullSpeed) {
  for (const char* name : kMotorBoats) {
    SCOPED_TRACE(name);
    TMotorWorld w(name);
    w.StartEngines();
    w.Drive(-1);
    w.Turn(40);
    EXPECT_LT(w.FastestAstern, w.HullSpeed()) << "m/s";
    EXPECT_GT(w.FastestAstern, 0.5 * w.HullSpeed()) << "m/s";
  }
}

// Crouch's planing formula (D. Gerr, The Propeller Handbook, ch. 3):
// V = C / √(Δ/P), knots, Δ in lb, P in shaft hp, C = 150 for runabouts and
// cruisers: what craft of their weight and power make.
TEST(MotorBoats, RunAtTheTopSpeedsOfTheirPower) {
  for (const char* name : kMotorBoats) {
    SCOPED_TRACE(name);
    TMotorWorld w(name);
    w.StartEngines();
    w.Drive(1);
    w.Run(40);
    double hp = 0;
    for (int i = 0; i < w.Units(); ++i) hp += w.Engine(i).MaxPower * 1.341;
    const double lb = w.Boat->GetTotalMass() * 2.20462;
    const double crouch = 150 / std::sqrt(lb / hp) * kKnot;
    RecordProperty("speed_knots", std::to_string(w.Speed() / kKnot));
    EXPECT_GT(w.Speed(), 0.8 * crouch) << "m/s; Crouch " << crouch;
    EXPECT_LT(w.Speed(), 1.2 * crouch) << "m/s; Crouch " << crouch;
    // The governor holds each engine at its rated speed, however light the
    // load.
    for (int i = 0; i < w.Units(); ++i) {
      EXPECT_LE(w.Engine(i).RPM(), 1.06 * w.Engine(i).MaxRPM) << i;
      EXPECT_GE(w.Engine(i).RPM(), 0.9 * w.Engine(i).MaxRPM) << i;
    }
  }
}

// The helm hard over from full speed: small craft turn in a few lengths
// (the IMO manoeuvring standards ask a tactical diameter under 5 lengths of
// ships; small craft at speed turn in 2 to 5), on a steady drift.
TEST(MotorBoats, TurnInAFewLengthsOnASteadyDriftAtFullHelm) {
  for (const char* name : {"Skiff", "Gannet"}) {
    SCOPED_TRACE(name);
    TMotorWorld w(name);
    w.StartEngines();
    w.Drive(1);
    w.Run(40);
    w.Helm(w.FullHelm());
    w.Run(20);
    double rate = 0, way = 0, drift = 0;
    const int n = 10 * 50;
    for (int k = 0; k < n; ++k) {
      w.Step();
      rate += std::fabs(w.Boat->Rates().z) / n, way += w.Way() / n, drift += w.Drift() / n;
    }
    const double diameter = 2 * way / rate;
    EXPECT_LT(diameter, 5 * w.Parts->GetHull(0)->LengthOA()) << "m";
    EXPECT_LT(drift * kDeg, 20) << "skidding";
    EXPECT_GT(w.Speed(), 0) << "ahead along her axis";
  }
}

// A 450 N thruster on a 10 m cruiser turns her at 6 to 9°/s at rest (the
// thruster makers' sizing tables); the water's cross flow along her whole
// length holds her to it.
TEST(Gannet, BowThrusterTurnsHerAtRestAtACruisersRate) {
  TMotorWorld w("Gannet");
  w.Run(2);
  w.Parts->BowThruster()->SetPower(1);
  w.Run(25);
  const double rate = std::fabs(w.Boat->Rates().z) * kDeg;
  EXPECT_GT(rate, 5);
  EXPECT_LT(rate, 9);
}

// Her pumps draw through intakes in her bottom: backing hard in her own
// stern wave, they stay in the water and her engines at their governed
// speed.
TEST(Tern, HerPumpsStayInTheWaterAsSheBacks) {
  TMotorWorld w("Tern");
  w.StartEngines();
  w.Drive(-1);
  for (int n = 0; n < 40 * 50; ++n) {
    w.Step();
    for (int i = 0; i < 2; ++i) {
      ASSERT_FALSE(w.Engine(i).Axle()->OutOfWater) << "pump " << i << " at " << n * 0.02 << " s";
      ASSERT_LE(w.Engine(i).RPM(), 1.06 * w.Engine(i).MaxRPM) << i;
    }
  }
  for (int i = 0; i < 2; ++i) EXPECT_GT(w.Parts->GetJetUnit(i)->Bucket()->PortOutlet()->Thrust, 500) << i;
}

// From rest at full throttle with the helm hard over a jet boat gathers
// way as she turns: her jets throw out no more power than their pumps
// take (a mixed-flow pump's efficiency of 0.9), so she neither spins on
// the spot at the root's heading-rate limit (2 rad/s) nor slides
// backwards.
TEST(Tern, FromRestAtFullHelmSheGathersWayTurningWithoutSpinning) {
  TMotorWorld w("Tern");
  w.StartEngines();
  w.Drive(1);
  w.Helm(w.FullHelm());
  double fastestTurn = 0, leastWay = 1e9;
  for (int n = 0; n < 20 * 50; ++n) {
    w.Step();
    fastestTurn = std::max(fastestTurn, std::fabs(w.Boat->Rates().z));
    if (n >= 50) leastWay = std::min(leastWay, w.Speed());
    // The kinetic power each jet gains over the water its pump takes in
    // along its axis, against the power the pump takes from the engine.
    for (int i = 0; i < w.Units(); ++i) {
      const TJetNozzle& nozzle = *w.Parts->GetJetUnit(i)->Nozzle();
      auto& pump = static_cast<TJetPump&>(*w.Engine(i).Axle());
      TD3DMatrixDbl m;
      pump.GetWorldMatrix(m);
      const TCoord3DDbl step{pump.WorldPos.x - pump.PrevWorldPos.x, pump.WorldPos.y - pump.PrevWorldPos.y,
                             pump.WorldPos.z - pump.PrevWorldPos.z};
      const double v = std::max(0.0, 50 * (step.x * m._11 + step.y * m._12 + step.z * m._13));
      const double vj = nozzle.JetSpeed, area = kPi / 4 * nozzle.Diameter * nozzle.Diameter;
      const double taken = std::fabs(static_cast<double>(pump.LoadTorque) * pump.ShaftSpeed);
      // A pump that has just left the water takes nothing while its jet
      // still runs on.
      if (pump.OutOfWater) continue;
      ASSERT_LE(0.5 * 1011 * area * vj * (vj * vj - v * v), 0.9 * taken * 1.02 + 100)
          << "jet " << i << " at " << n * 0.02 << " s";
    }
  }
  EXPECT_LT(fastestTurn, 1.5) << "rad/s";
  EXPECT_GT(leastWay, 0) << "m/s along her axis";
}

// At full helm from full speed she carves round on a steady drift, her
// way along her axis ahead, rather than pirouetting.
TEST(Tern, AtFullHelmFromFullSpeedSheCarvesRatherThanSkids) {
  TMotorWorld w("Tern");
  w.StartEngines();
  w.Drive(1);
  w.Run(40);
  w.Helm(w.FullHelm());
  w.Run(20);
  double drift = 0, fastestTurn = 0, leastWay = 1e9;
  const int n = 10 * 50;
  for (int k = 0; k < n; ++k) {
    w.Step();
    drift += w.Drift() / n;
    fastestTurn = std::max(fastestTurn, std::fabs(w.Boat->Rates().z));
    leastWay = std::min(leastWay, w.Speed());
  }
  EXPECT_LT(drift * kDeg, 20) << "skidding";
  EXPECT_LT(fastestTurn, 1.5) << "rad/s";
  EXPECT_GT(leastWay, 0) << "m/s along her axis";
}

// On the console each throttle lever stands as its engine's throttle is
// set, full ahead forward and full astern back; under water each
// propeller turns with its shaft, one way ahead and the other astern.
TEST(MotorBoats, TheConsoleLeversFollowTheThrottlesAndThePropellersTurnWithTheirShafts) {
  for (const char* name : {"Skiff", "Gannet"}) {
    SCOPED_TRACE(name);
    TMotorWorld w(name);
    std::vector<TLever*> levers;
    std::vector<TScrew*> propellers;
    std::function<void(TComponent&)> walk = [&](TComponent& C) {
      if (auto* lever = DynamicCast<TLever>(&C)) levers.push_back(lever);
      if (auto* screw = DynamicCast<TScrew>(&C)) propellers.push_back(screw);
      for (int i = 0; i < C.ComponentCount(); ++i) walk(*C.Components(i));
    };
    walk(*w.Boat);
    // The propeller's drawn turn is bounded by the frames the view draws.
    w.Info.FrameRate = 50;
    ASSERT_EQ(static_cast<int>(levers.size()), w.Units());
    ASSERT_EQ(static_cast<int>(propellers.size()), w.Units());
    w.StartEngines();
    double turned[2][2] = {};
    for (int way = 0; way < 2; ++way) {
      w.Drive(way == 0 ? 1.0f : -1.0f);
      w.Run(3);
      for (TLever* lever : levers) {
        ASSERT_NE(lever->FuelEngine(), nullptr) << lever->Name();
        EXPECT_NEAR(lever->Ry(), way == 0 ? lever->RyMax() : lever->RyMin(), 1e-3) << lever->Name();
      }
      for (size_t p = 0; p < propellers.size() && p < 2; ++p) {
        const double before = propellers[p]->Rx();
        w.Run(0.1);
        double d = propellers[p]->Rx() - before;
        if (d > kPi) d -= 2 * kPi;
        if (d < -kPi) d += 2 * kPi;
        turned[way][p] = d;
        EXPECT_GT(std::fabs(d), 0.05) << "propeller " << p << " stands";
      }
    }
    for (size_t p = 0; p < propellers.size() && p < 2; ++p)
      EXPECT_LT(turned[0][p] * turned[1][p], 0) << "propeller " << p << " turns the same way ahead and astern";
  }
}
