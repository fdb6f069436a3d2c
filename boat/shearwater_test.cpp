// The Shearwater, the trailer-sailer of the delivered content, through her
// boat file: a bermudan sloop (main and jib, a mast with spreaders and
// shrouds) with a swinging centreboard, a rudder on a tiller, an outboard
// and four water ballast tanks. She floats level at the draft her file
// gives with the tanks empty, takes her ballast in from the sea and lets
// it out again, sinks and stands up by it as a water-ballasted
// trailer-sailer does, sails at a displacement boat's speeds and motors at
// an auxiliary's.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_testing.h"
#include "boat/fuel_engines.h"
#include "boat/keels.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/sailing_testing.h"
#include "boat/water_ballast.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kKnot = 1852.0 / 3600;
const std::string kShearwaterFile = std::string(KV_SOURCE_DIR) + "/content/boats/Shearwater/Shearwater.shp";

// Production water-ballasted trailer-sailers: the MacGregor 26 (published
// data: 1,066 kg dry, 522 kg of water ballast, a third of her sailing
// displacement) and her smaller sisters of 6.5-7 m carry 400-600 kg of
// water on 800-1,000 kg of boat.
constexpr double kDryLow = 750, kDryHigh = 1000, kWaterLow = 400, kWaterHigh = 600;

double Water(const TWaterBallast& B) {
  double w = 0;
  for (const TBallastTank& t : B.Tanks) w += t.Content;
  return w;
}

// What the sea fills: each pair up to half its two tanks' room.
double Capacity(const TWaterBallast& B) {
  return (B.Tanks[0].Capacity + B.Tanks[1].Capacity + B.Tanks[2].Capacity + B.Tanks[3].Capacity) / 2;
}

// Fills her tanks from the sea with her pump, held on her heading, before
// she sails.
void FillTanks(sailing_testing::TKeelboatWorld& W) {
  W.Parts->WaterBallast()->Commands = wbFill;
  W.Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfHeading));
  for (int i = 0; i < 600 && W.Parts->WaterBallast()->Commands; ++i) W.Run(1);
  W.Boat->SetFreedoms(63);
}

// Pumps all her water into the windward tanks (1 and 3, on the port side
// the fixture's wind comes from), as her sailor does once she sails.
void CarryWaterToWindward(sailing_testing::TKeelboatWorld& W) {
  W.Parts->WaterBallast()->Commands = wbAcross21;
  W.Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfHeading));
  for (int i = 0; i < 600 && W.Parts->WaterBallast()->Commands; ++i) W.Run(1);
  W.Boat->SetFreedoms(63);
}

// The Shearwater on calm water without wind.
struct TShearwaterWorld : boat_testing::TCalmWater {
  TShearwaterWorld() {
    Start(TBoat::CreateFromFile(nullptr, kShearwaterFile));
    Ballast = Parts->WaterBallast();
  }
  // Runs the pumps on Command until the ballast clears it (at most
  // Limit s); the seconds it took.
  double Pump(uint8_t Command, double Limit) {
    Ballast->Commands = Command;
    double t = 0;
    while ((Ballast->Commands & Command) && t < Limit) {
      Step();
      t += Info.DT;
    }
    return t;
  }
  TWaterBallast* Ballast = nullptr;
};

}  // namespace

TEST(Shearwater, LoadsAsABermudanSloopWithWaterBallastCentreboardTillerAndOutboard) {
  TShearwaterWorld w;
  EXPECT_EQ(w.Boat->GetDescription(1), "Shearwater");
  EXPECT_EQ(w.Parts->EngineIntrument(), eiInstr2);
  EXPECT_NE(w.Parts->MainSail(), nullptr);
  EXPECT_NE(w.Parts->JibSail(), nullptr);
  ASSERT_TRUE(w.Parts->HasMast());
  EXPECT_GE(w.Parts->Mast()->GetSpreaderCount(), 1);
  ASSERT_NE(dynamic_cast<TRotatingBoard*>(w.Parts->GetBoard(0)), nullptr);
  ASSERT_EQ(w.Parts->GetRudderCount(), 1);
  EXPECT_NE(w.Parts->GetRudder(0)->Tiller(), nullptr);
  ASSERT_NE(dynamic_cast<TScrewUnit*>(w.Parts->GetPropulsionUnit(0)), nullptr);
  // The variant 2 dashboard reads one screw up to 3500 rpm.
  EXPECT_LE(w.Parts->GetEngine(0)->MaxRPM, 3500);
  ASSERT_NE(w.Ballast, nullptr);
  EXPECT_EQ(Water(*w.Ballast), 0) << "launched from her trailer with the tanks empty";
  // The sea fills half of each pair's two tanks.
  const double dry = w.Boat->GetTotalMass(), water = Capacity(*w.Ballast);
  EXPECT_GE(dry, kDryLow);
  EXPECT_LE(dry, kDryHigh);
  EXPECT_GE(water, kWaterLow);
  EXPECT_LE(water, kWaterHigh);
  EXPECT_GT(water / (dry + water), 0.28) << "a third of her sailing displacement";
  EXPECT_LT(water / (dry + water), 0.42);
}

// Dry she floats level at her file's draft. Her tanks fill from the sea in
// minutes (the sea valves of water-ballasted trailer-sailers fill 500 kg
// in two to five minutes, their makers' manuals say) and empty in one to
// five, and the 480 kg sink her by their weight over her waterplane:
// Δz = m / (ρ·Cwp·L·B) with the waterplane coefficient Cwp of 0.6-0.75 of
// small cruisers (Larsson & Eliasson, Principles of Yacht Design). The sea
// runs into the lower half of each tank, so she lists a little towards it;
// the pump moving the water across lists her the other way; emptied she
// rises back to her dry waterline.
TEST(Shearwater, FloatsAtHerWaterlineAndSinksAndTrimsByTheWaterSheTakesIn) {
  TShearwaterWorld w;
  w.Run(15);
  EXPECT_NEAR(w.Draft(), w.Boat->Z0(), 0.015);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.01);
  const double dryDraft = w.Draft(), dryMass = w.Boat->GetTotalMass();

  const double filling = w.Pump(wbFill, 600);
  EXPECT_GE(filling, 60);
  EXPECT_LE(filling, 300);
  const double water = Capacity(*w.Ballast);
  EXPECT_NEAR(Water(*w.Ballast), water, 1.0);
  EXPECT_NEAR(w.Boat->GetTotalMass(), dryMass + water, 1.0);
  w.Run(15);
  THull* hull = w.Parts->GetHull(0);
  const double plane = hull->WaterlineLen() * hull->WaterlineWidth();
  const double sinkLow = water / (1025 * 0.75 * plane), sinkHigh = water / (1025 * 0.6 * plane);
  EXPECT_GT(w.Draft() - dryDraft, sinkLow);
  EXPECT_LT(w.Draft() - dryDraft, sinkHigh);
  const double listed = w.Boat->Rx();
  EXPECT_GT(std::fabs(listed), 0.002) << "the water lies in the lower halves";
  EXPECT_LT(std::fabs(listed), 5 * kPi / 180);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.01) << "the tanks lie about her centre of flotation";

  const uint8_t across = w.Ballast->Tanks[0].Content > 0 ? wbAcross12 : wbAcross21;
  w.Pump(across, 600);
  w.Run(15);
  EXPECT_LT(w.Boat->Rx() * listed, 0) << "moved across, the water lists her the other way";
  EXPECT_NEAR(std::fabs(w.Boat->Rx()), std::fabs(listed), 0.3 * std::fabs(listed));

  const double emptying = w.Pump(wbEmpty, 600);
  EXPECT_GE(emptying, 30);
  EXPECT_LE(emptying, 300);
  EXPECT_NEAR(Water(*w.Ballast), 0, 0.5);
  w.Run(15);
  EXPECT_NEAR(w.Draft(), dryDraft, 0.005);
}

// Water ballast is what stands a trailer-sailer up: her makers forbid
// sailing with the tanks empty, when the boat alone heels to a breeze she
// carries easily full (the MacGregor 26's 522 kg of water give most of
// her righting moment). Full, her displacement is half as much again and
// her centre of gravity lower, and her sailor pumps the water into the
// windward tanks, so her righting moment Δ·GM·sin θ grows by more than
// half; as the sails' heeling force falls off with heel, on a beam reach
// in 6 m/s she heels at least a third again as far dry as full. Full she
// heels less than the 5-20° of a small cruiser in a fresh breeze
// (Larsson & Eliasson), her water to windward holding her nearly upright
// in this moderate one, but still to leeward.
TEST(Shearwater, FullTanksStandHerUpInABreeze) {
  struct TRun {
    bool Full;
    double Heel = 0, Speed = 0;
  } runs[] = {{false}, {true}};
  for (TRun& r : runs) {
    sailing_testing::TKeelboatWorld w(6, kPi / 2, false, kShearwaterFile);
    if (r.Full) {
      FillTanks(w);
      CarryWaterToWindward(w);
      const TBallastTank* tanks = w.Parts->WaterBallast()->Tanks;
      EXPECT_LT(tanks[1].Content + tanks[3].Content, 1) << "all her water to windward";
    }
    EXPECT_NEAR(Water(*w.Parts->WaterBallast()), r.Full ? Capacity(*w.Parts->WaterBallast()) : 0, 1);
    w.HoldHeading = true;
    w.SailorTrims = true;
    TrimMainsheet(*w.Parts, 10);
    TrimJibSheet(*w.Parts, 10);
    w.GatherWay(20);
    w.Run(50);
    for (int i = 0; i < 6; ++i) {
      w.Run(1);
      // The wind comes from +y: a positive heel is to leeward.
      r.Heel += w.Heel() / 6;
      r.Speed += w.Speed() / 6;
    }
  }
  const double empty = runs[0].Heel, full = runs[1].Heel;
  EXPECT_GT(empty, 1.3 * full);
  EXPECT_GT(full, 0.25 * kPi / 180) << "held to windward by her water";
  EXPECT_LT(full, 20 * kPi / 180);
  EXPECT_GT(runs[1].Speed, 3 * kKnot);
}

// Her crew of two is her ballast when the tanks are empty: close-hauled in
// 5 m/s she heels the 10-20° at which water-ballasted trailer-sailers are
// sailed (owners' and makers' figures for the MacGregor 26 class; Larsson
// & Eliasson: small cruisers 10-20° in a moderate breeze); in 8 m/s, past
// her working heel of 15°, they sit out on the windward deck and hold her
// under the 25° past which such a boat is overpowered.
TEST(Shearwater, WithHerTanksEmptyHerCrewSitsOutAndSheHeelsAsATrailerSailerDoes) {
  struct TRun {
    float Wind;
    double Heel = 0, Out = 0;
  } runs[] = {{5}, {8}};
  for (TRun& r : runs) {
    sailing_testing::TKeelboatWorld w(r.Wind, 45 * kPi / 180, {.Crew = true, .File = kShearwaterFile});
    ASSERT_TRUE(w.Parts->HasCrew());
    EXPECT_EQ(w.Parts->Crew()->GetMemberCount(), 2);
    EXPECT_NEAR(w.Parts->WorkingHeel(), 15 * kPi / 180, 1e-3);
    w.HoldHeading = true;
    w.SailorTrims = true;
    TrimMainsheet(*w.Parts, -10);
    TrimJibSheet(*w.Parts, -10);
    w.GatherWay(20);
    w.Run(50);
    for (int i = 0; i < 10; ++i) {
      w.Run(1);
      r.Heel += std::fabs(w.Heel()) / 10;
      // The wind comes from +y: she heels to −y (positive Rx), her crew
      // sits out on +y (a positive hiking position).
      for (int m = 0; m < 2; ++m) r.Out += w.Parts->Crew()->GetMember(m)->HikePos() / 20;
    }
  }
  EXPECT_GT(runs[0].Heel, 10 * kPi / 180);
  EXPECT_LT(runs[0].Heel, 20 * kPi / 180);
  EXPECT_GT(runs[1].Out, 0.3) << "out on the windward deck";
  EXPECT_LT(runs[1].Heel, 25 * kPi / 180);
}

// Her hull speed is 1.34·√(LWL in ft) knots (Marchaj, Sailing Theory and
// Practice): 6.0 kn on her 6.2 m waterline. Beam reaching in 8 m/s
// (16 kn), as water-ballasted trailer-sailers of her length do (owners'
// logs of the MacGregor 26 and her sisters: 5-7 kn), she sails near it
// and, a displacement hull that does not plane, under 1.3 times it
// (speed-length ratio 1.74; Marchaj).
TEST(Shearwater, ABeamReachInAFreshBreezeTakesHerToHullSpeed) {
  const double hullSpeed = 1.34 * std::sqrt(6.2 / 0.3048) * kKnot;
  EXPECT_NEAR(hullSpeed / kKnot, 6.0, 0.05);
  sailing_testing::TKeelboatWorld w(8, kPi / 2, false, kShearwaterFile);
  FillTanks(w);
  w.HoldHeading = true;
  w.SailorTrims = true;
  TrimMainsheet(*w.Parts, 10);
  TrimJibSheet(*w.Parts, 10);
  w.GatherWay(20);
  w.Run(60);
  double speed = 0;
  for (int i = 0; i < 6; ++i) {
    w.Run(1);
    speed += w.Speed() / 6;
  }
  EXPECT_GT(speed, 0.75 * hullSpeed);
  EXPECT_LT(speed, 1.3 * hullSpeed);
}

// A 3 kW (4 hp) outboard drives a trailer-sailer of about a tonne at
// 5-6 kn in calm water (the makers' recommended auxiliaries for 6-7 m
// trailer-sailers, 4-8 hp), just under her hull speed.
TEST(Shearwater, HerOutboardDrivesHerAtAnAuxiliarysSpeed) {
  TShearwaterWorld w;
  TFuelEngine* engine = w.MotorAhead(60);
  ASSERT_NE(engine, nullptr) << "the engine starts";
  EXPECT_GT(w.Speed(), 4.5 * kKnot);
  EXPECT_LT(w.Speed(), 6.5 * kKnot);
  EXPECT_LE(engine->RPM(), 3500) << "within the dashboard's scale";
}
