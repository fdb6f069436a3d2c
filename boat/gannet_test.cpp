// The Gannet, the twin-engine motor cruiser of the delivered content,
// through her boat file: she floats at the waterline of her hull's
// sections, runs at a semi-planing cruiser's top speed on both engines,
// turns on the throttles' difference and on her bow thruster at rest,
// shows her navigation lights in the sectors the collision regulations
// give them, draws their power from her circuit, and turns her radar.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/electrics.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/radars.h"
#include "boat/rudders.h"
#include "boat/screw_frames.h"
#include "boat/vee_hull_hydrostatics_testing.h"
#include "engine3d/scenegraph/lights.h"
#include "foundation/matrices.h"

namespace {

const std::string kGannetFile = std::string(KV_SOURCE_DIR) + "/content/boats/Gannet/Gannet.shp";
constexpr double kPi = std::numbers::pi;

// The hull of her boat file, as boat/tools/make_cruiser_content.sh makes it.
TVeeHull GannetHull() {
  TVeeHull h;
  h.Length = 10, h.Beam = 3.4f, h.Depth = 1.5f, h.Stations = 111, h.Subdivisions = 2;
  h.ChineHeight = 0.4f, h.ChineWidth = 0.8f;
  return h;
}

// The Gannet on calm water without wind.
struct TGannetWorld : boat_testing::TCalmWater {
  TGannetWorld() { Start(TBoat::CreateFromFile(nullptr, kGannetFile)); }
  TFuelEngine& Engine(int I) { return *Parts->GetEngine(I); }
  TElectricLight& Light(const char* Name) {
    auto* light = DynamicCast<TElectricLight>(Boat->FindComponent(Name));
    if (!light) throw std::runtime_error(std::string("no light ") + Name);
    return *light;
  }
  TCoord3DDbl Where() const { return Boat->Position(); }
};

double Distance(const TCoord3DDbl& A, const TCoord3DDbl& B) { return std::hypot(A.x - B.x, A.y - B.y); }

}  // namespace

TEST(Gannet, LoadsWithTwinShaftsAndRuddersHerThrusterRadarLightsAndTheTwinScrewDashboard) {
  TGannetWorld w;
  EXPECT_EQ(w.Boat->GetDescription(1), "Gannet");
  EXPECT_EQ(w.Parts->EngineIntrument(), eiInstr5);
  ASSERT_EQ(w.Parts->GetPropulsionUnitCount(), 2);
  ASSERT_EQ(w.Parts->GetRudderCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TFuelEngine& engine = w.Engine(i);
    EXPECT_EQ(engine.FuelTank(), w.Parts->Tank());
    auto* shaft = DynamicCast<TScrewFrame>(engine.Axle());
    ASSERT_NE(shaft, nullptr);
    ASSERT_NE(shaft->RudderFoil(), nullptr);
    // Each screw's wash runs onto the rudder on its own side.
    TD3DMatrixDbl s, r;
    shaft->GetWorldMatrix(s);
    shaft->RudderFoil()->GetWorldMatrix(r);
    EXPECT_NEAR(s._42, r._42, 0.01);
    EXPECT_LT(r._41, s._41);
  }
  EXPECT_LT(w.Parts->GetEngine(0)->WorldPosition().y * w.Parts->GetEngine(1)->WorldPosition().y, 0)
      << "one engine each side";
  ASSERT_NE(w.Parts->BowThruster(), nullptr);
  EXPECT_EQ(w.Parts->BowThruster()->Circuit, &w.Parts->Circuit());
  ASSERT_NE(w.Parts->Radar(), nullptr);
  ASSERT_NE(w.Parts->Battery(), nullptr);
  // Two light groups for L to cycle: under way and at anchor, all off as
  // she is loaded, every light on the boat's circuit.
  ASSERT_EQ(w.Boat->GetLightGroupCount(), 2);
  EXPECT_EQ(w.Boat->GetLightGroup(0)->GetMemberCount(), 4);
  EXPECT_EQ(w.Boat->GetLightGroup(1)->GetMemberCount(), 3);
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < w.Boat->GetLightGroup(g)->GetMemberCount(); ++i) {
      auto* light = DynamicCast<TElectricLight>(w.Boat->GetLightGroup(g)->GetMember(i));
      ASSERT_NE(light, nullptr);
      EXPECT_EQ(light->Circuit(), &w.Parts->Circuit());
      EXPECT_FALSE(light->LightOn());
      EXPECT_GT(light->Disc()->VisibleRange(), 1852) << "seen beyond a nautical mile";
    }
}

TEST(Gannet, FloatsLevelAtTheWaterlineOfHerHullsSections) {
  TGannetWorld w;
  const double m = w.Boat->GetTotalMass();
  // A 10 m twin-diesel cruiser displaces 6 to 8 t light and loaded.
  EXPECT_GT(m, 6000);
  EXPECT_LT(m, 8000);
  w.Run(20);
  // The draft at which her hull's sections, integrated here, carry her
  // weight; her file puts her on the water there.
  const double T = boat_testing::DraftFor(GannetHull(), m);
  RecordProperty("mass_kg", std::to_string(m));
  RecordProperty("draft_m", std::to_string(w.Draft()));
  EXPECT_NEAR(w.Draft(), T, 0.01);
  EXPECT_NEAR(w.Boat->Z0(), T, 0.015);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.01);
}

TEST(Gannet, RunsAtASemiPlaningCruisersTopSpeedOnBothEngines) {
  TGannetWorld w;
  w.StartEngines();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(w.Engine(i).Running()) << i;
  for (int i = 0; i < 2; ++i) w.Engine(i).SetThrottle(1);
  w.Run(60);
  const double v = w.Speed();
  // Crouch's planing formula (D. Gerr, The Propeller Handbook, ch. 3):
  // V = C / √(Δ/P), knots, Δ in lb, P in shaft hp, C = 150 for average
  // cruisers and runabouts; 2 × 200 kW on 7 t gives about 28 knots, the top
  // speed of 10 m twin-diesel cruisers of this power.
  const double lb = w.Boat->GetTotalMass() * 2.20462;
  const double hp = 2 * w.Engine(0).MaxPower * 1.341;
  const double crouch = 150 / std::sqrt(lb / hp) * 1852 / 3600;
  RecordProperty("speed_knots", std::to_string(v * 3600 / 1852));
  RecordProperty("crouch_knots", std::to_string(crouch * 3600 / 1852));
  RecordProperty("trim_degrees", std::to_string(-w.Boat->Ry() * 180 / kPi));
  EXPECT_GT(v, 0.8 * crouch) << "m/s; Crouch " << crouch;
  EXPECT_LT(v, 1.2 * crouch) << "m/s; Crouch " << crouch;
  // Semi-planing: the bow rides up a few degrees (2 to 5° on such hulls).
  EXPECT_LT(w.Boat->Ry(), -0.02);
  EXPECT_GT(w.Boat->Ry(), -0.1);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(w.Engine(i).RPM(), w.Engine(i).MaxRPM, 0.15 * w.Engine(i).MaxRPM) << i;
}

TEST(Gannet, TurnsInHerOwnLengthOnTheThrottlesDifference) {
  // One engine ahead and the other astern, rudders amidships: a twin-screw
  // boat turns in her own length (Chapman Piloting & Seamanship, the
  // handling of twin-screw boats), her bow swinging away from the engine
  // going ahead. A screw pushes less astern than ahead at the same speed,
  // so the skipper gives the engine going ahead less throttle than the
  // one at full astern, or she gathers way ahead.
  struct Case {
    float Port, Starboard;
    int Towards;  // +1 starboard, −1 port
  };
  for (const Case& c : {Case{0.35f, -0.5f, +1}, Case{-0.5f, 0.35f, -1}}) {
    SCOPED_TRACE(c.Port);
    TGannetWorld w;
    w.StartEngines();
    const TCoord3DDbl start = w.Where();
    w.Engine(0).SetThrottle(c.Port);
    w.Engine(1).SetThrottle(c.Starboard);
    const double turned = w.Turn(40);
    EXPECT_GT(c.Towards * turned, kPi / 2) << "rad in 40 s";
    EXPECT_LT(Distance(w.Where(), start), 10.0) << "m from where she started";
  }
  // One engine ahead alone swings her away from it as she gathers way.
  TGannetWorld w;
  w.StartEngines();
  w.Engine(0).SetThrottle(0.5f);
  EXPECT_GT(w.Turn(20), 0.1);
  EXPECT_GT(w.Speed(), 1.0);
}

TEST(Gannet, BowThrusterTurnsHerAtRestBothWays) {
  TGannetWorld w;
  w.Run(2);
  TBowScrew& thruster = *w.Parts->BowThruster();
  // Thrusters for 9 to 11 m motor cruisers push 35 to 55 kgf, the sizing
  // tables of their makers; the thruster sits well forward.
  EXPECT_GT(thruster.Power, 340);
  EXPECT_LT(thruster.Power, 540);
  EXPECT_GT(thruster.WorldPosition().x - w.Boat->WorldPosition().x, 3.0);
  struct Case {
    float Command;
    int Towards;
  };
  for (const Case& c : {Case{1, +1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.Command);
    const TCoord3DDbl start = w.Where();
    thruster.SetPower(c.Command);
    EXPECT_FLOAT_EQ(w.Parts->Circuit().Load(), TBowScrew::kLoad);
    const double turned = w.Turn(30);
    EXPECT_GT(c.Towards * turned, 0.35) << "rad in 30 s";
    EXPECT_LT(Distance(w.Where(), start), 10.0) << "m: she turns within her length";
    thruster.SetPower(0);
    w.Turn(30);
  }
}

TEST(Gannet, NavigationLightsShowInTheirRegulationSectors) {
  // Collision regulations, rule 21 and annex I: sidelights from right
  // ahead to 22.5° abaft the beam on their side (112.5°), the stern light
  // 67.5° either side of right astern, the masthead light over 225° ahead;
  // the anchor light all round. Bearings from the bow, positive to
  // starboard (+y of the boat).
  struct Case {
    const char* Light;
    double Bearing;  // degrees
    bool Seen;
  };
  const Case cases[] = {
      {"PortLight", -10, true},       {"PortLight", -90, true},       {"PortLight", -105, true},
      {"PortLight", 20, false},       {"PortLight", -130, false},     {"PortLight", 180, false},
      {"StarboardLight", 10, true},   {"StarboardLight", 90, true},   {"StarboardLight", 105, true},
      {"StarboardLight", -20, false}, {"StarboardLight", 130, false}, {"SternLight", 179, true},
      {"SternLight", 130, true},      {"SternLight", -130, true},     {"SternLight", 95, false},
      {"SternLight", 0, false},       {"MastheadLight", 0, true},     {"MastheadLight", 100, true},
      {"MastheadLight", -100, true},  {"MastheadLight", 130, false},  {"MastheadLight", 180, false},
      {"AnchorLight", 0, true},       {"AnchorLight", 90, true},      {"AnchorLight", -90, true},
      {"AnchorLight", 170, true},
  };
  TGannetWorld w;
  for (const Case& c : cases) {
    TEmissiveDisc* disc = w.Light(c.Light).Disc();
    ASSERT_NE(disc, nullptr);
    // A camera 500 m off on that bearing, a little above the light.
    const double b = c.Bearing * kPi / 180;
    EXPECT_EQ(disc->PlaceQuad({500 * std::cos(b), 500 * std::sin(b), 10}, 0.6f), c.Seen)
        << c.Light << " at " << c.Bearing << "°";
  }
  // The colours: red to port, green to starboard, white masthead and stern.
  struct Colour {
    const char* Light;
    bool Red, Green, Blue;
  };
  for (const Colour& c : {Colour{"PortLight", true, false, false}, Colour{"StarboardLight", false, true, false},
                          Colour{"SternLight", true, true, true}, Colour{"MastheadLight", true, true, true}}) {
    const TLightPeriod& p = w.Light(c.Light).Periods().at(0);
    EXPECT_EQ(p.Red > 200, c.Red) << c.Light;
    EXPECT_EQ(p.Green > 200, c.Green) << c.Light;
    EXPECT_EQ(p.Blue > 200, c.Blue) << c.Light;
  }
  // The masthead light a metre or more above the sidelights (annex I,
  // 2(g), vessels under 12 m).
  TD3DMatrixDbl masthead, side;
  w.Light("MastheadLight").GetWorldMatrix(masthead);
  w.Light("PortLight").GetWorldMatrix(side);
  EXPECT_GE(masthead._43 - side._43, 1.0);
}

TEST(Gannet, HerLightGroupsDrawTheirPowerFromTheCircuitAtNightWithTheEnginesOff) {
  TGannetWorld w;
  w.Run(1);
  TElectricCircuit& circuit = w.Parts->Circuit();
  EXPECT_FLOAT_EQ(circuit.Load(), 0);
  struct Case {
    bool UnderWay, AtAnchor;
    float Watts;
  };
  // Four 10 W navigation lights; the anchor light and two 35 W floodlights.
  for (const Case& c : {Case{true, false, 40}, Case{false, true, 80}, Case{true, true, 120}, Case{false, false, 0}}) {
    w.Boat->GetLightGroup(0)->SetActive(c.UnderWay);
    w.Boat->GetLightGroup(1)->SetActive(c.AtAnchor);
    w.Run(1);
    EXPECT_FLOAT_EQ(circuit.Load(), c.Watts) << c.UnderWay << c.AtAnchor;
    EXPECT_EQ(w.Light("PortLight").LightOn(), c.UnderWay);
    EXPECT_EQ(w.Light("CockpitFlood").LightOn(), c.AtAnchor);
  }
  // With the engines off the battery alone feeds them: the current is the
  // load over the voltage (I = P / U), and its charge goes down.
  w.Boat->GetLightGroup(0)->SetActive(true);
  w.Run(1);
  const float charge = w.Parts->Battery()->Charge();
  w.Run(10);
  EXPECT_NEAR(circuit.Current(), 40 / circuit.Voltage(), 0.1 * 40 / circuit.Voltage());
  EXPECT_LT(w.Parts->Battery()->Charge(), charge);
  EXPECT_GT(w.Light("PortLight").Intensity(), 0.9f);
}

TEST(Gannet, HerRadarScannerTurnsAtTwentyFourRevolutionsAMinute) {
  // Small-craft radar scanners turn at 24 rpm.
  TGannetWorld w;
  TRadar& radar = *w.Parts->Radar();
  double turned = 0, last = radar.Rz();
  for (int i = 0; i < 500; ++i) {
    w.Step();
    turned += std::remainder(radar.Rz() - last, 2 * kPi);
    last = radar.Rz();
  }
  EXPECT_NEAR(turned / (2 * kPi) * 60 / 10, 24, 0.5) << "rpm";
  // The scanner's array turns with it.
  ASSERT_GT(radar.GetChildCount(), 0);
}
