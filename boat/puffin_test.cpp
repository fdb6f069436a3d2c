// The Puffin, the catboat of the delivered content, through her boat
// file: one gaff main on an unstayed mast near the bow, the gaff hoisted
// and lowered with the sail, a swinging centreboard, a barn-door rudder on
// a tiller and a small inboard diesel. She floats level at the draft her
// file gives, sails at the speeds of an 18-foot catboat with the weather
// helm of her type, and motors at an auxiliary's speed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_testing.h"
#include "boat/fuel_engines.h"
#include "boat/keels.h"
#include "boat/main_sails.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/sailing_testing.h"
#include "foundation/matrices.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kKnot = 1852.0 / 3600;
const std::string kPuffinFile = std::string(KV_SOURCE_DIR) + "/content/boats/Puffin/Puffin.shp";

// The published figures of the Marshall 18 Sanderling, the classic
// 18-foot catboat: 5.54 m long, 2.59 m in the beam, 998 kg, 23.5 m² of
// gaff sail, a waterline of 5.03 m.
constexpr double kMassLow = 850, kMassHigh = 1200, kSailLow = 18, kSailHigh = 26;
const double kHullSpeed = 1.34 * std::sqrt(5.03 / 0.3048) * kKnot;

// The height of the gaff's jaw in the container's axes, m.
double JawHeight(TGaff& Gaff, TBoatFrames& Parts) {
  TD3DMatrixDbl g, p, inv;
  Gaff.GetWorldMatrix(g);
  Parts.GetWorldMatrix(p);
  TCoord3DDbl jaw, local;
  Multiply4Fast(jaw, TCoord3DDbl{0, 0, 0}, g);
  InvertAffine(inv, p);
  Multiply4Fast(local, jaw, inv);
  return local.z;
}

}  // namespace

TEST(Puffin, LoadsAsACatboatWithHerGaffCentreboardTillerAndDiesel) {
  sailing_testing::TKeelboatWorld w(0, 0, false, kPuffinFile);
  EXPECT_EQ(w.Boat->GetDescription(1), "Puffin");
  EXPECT_EQ(w.Parts->EngineIntrument(), eiInstr4);
  ASSERT_NE(w.Main, nullptr);
  EXPECT_EQ(w.Jib, nullptr) << "cat-rigged: one sail";
  ASSERT_NE(w.Main->Gaff(), nullptr);
  ASSERT_TRUE(w.Parts->HasMast());
  EXPECT_EQ(w.Parts->Mast()->GetSpreaderCount(), 0) << "an unstayed mast";
  ASSERT_NE(dynamic_cast<TRotatingBoard*>(w.Parts->GetBoard(0)), nullptr);
  ASSERT_EQ(w.Parts->GetRudderCount(), 1);
  EXPECT_NE(w.Parts->GetRudder(0)->Tiller(), nullptr);
  ASSERT_NE(dynamic_cast<TScrewUnit*>(w.Parts->GetPropulsionUnit(0)), nullptr);
  // The variant 4 dashboard reads one screw up to 2000 rpm.
  EXPECT_LE(w.Parts->GetEngine(0)->MaxRPM, 2000);
  EXPECT_GE(w.Boat->GetTotalMass(), kMassLow);
  EXPECT_LE(w.Boat->GetTotalMass(), kMassHigh);
  THull* hull = w.Parts->GetHull(0);
  EXPECT_GT(hull->WaterlineWidth() / hull->WaterlineLen(), 0.4) << "a catboat's beam, half her length";
  w.Run(1);
  EXPECT_GE(w.Main->Area, kSailLow);
  EXPECT_LE(w.Main->Area, kSailHigh);
}

TEST(Puffin, FloatsLevelAtTheDraftHerFileGives) {
  boat_testing::TCalmWater w;
  w.Start(TBoat::CreateFromFile(nullptr, kPuffinFile));
  w.Run(15);
  EXPECT_NEAR(w.Draft(), w.Boat->Z0(), 0.015);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.01);
}

// The gaff goes up and down with the sail: hoisted, its jaw sits high on
// the mast and the sail spreads its full area; lowered, the jaw comes down
// the mast and the area folds onto the boom with it (a gaff sail is
// lowered throat and peak together), down to where the jaw meets the boom.
TEST(Puffin, HerGaffComesDownTheMastWithTheSail) {
  sailing_testing::TKeelboatWorld w(0, 0, false, kPuffinFile);
  TGaff& gaff = *w.Main->Gaff();
  double lastJaw = 1e9, lastArea = 1e9;
  for (float hoist : {1.0f, 0.8f, 0.6f, 0.45f}) {
    SCOPED_TRACE(hoist);
    w.Main->SetHoist(hoist);
    w.Run(1);
    const double jaw = JawHeight(gaff, *w.Parts);
    EXPECT_LT(jaw, lastJaw);
    EXPECT_LT(w.Main->Area, lastArea);
    lastJaw = jaw;
    lastArea = w.Main->Area;
  }
  w.Main->SetHoist(1);
  w.Run(1);
  // Fully hoisted the jaw stands near the masthead, some 5.5 m over the
  // deck's base line (her mast 5.3 m from its step 0.9 m up).
  EXPECT_GT(JawHeight(gaff, *w.Parts), 5.0);
  EXPECT_LT(JawHeight(gaff, *w.Parts), 6.2);
}

// Catboats are known for their weather helm (Larsson & Eliasson,
// Principles of Yacht Design: the centre of effort of a single sail far
// aft of the mast): close reaching in 6 m/s with the helm let go she
// rounds up; held on her course she needs a few degrees of rudder, not
// more than a helmsman holds easily (below 8° on average).
TEST(Puffin, CarriesTheWeatherHelmOfACatboat) {
  sailing_testing::TKeelboatWorld w(6, 60 * kPi / 180, false, kPuffinFile);
  w.HoldHeading = true;
  w.SailorTrims = true;
  TrimMainsheet(*w.Parts, -10);
  w.GatherWay(20);
  w.Run(40);
  // The helm the fixture holds her course with.
  double rudder = 0;
  for (int i = 0; i < 10; ++i) {
    w.Run(1);
    rudder += w.HelmGain * std::remainder(w.Heading - w.Boat->Rz(), 2 * kPi) / 10;
  }
  EXPECT_LT(std::fabs(rudder), 8 * kPi / 180);
  w.HoldHeading = false;
  w.Parts->SetSteering(0);
  w.Run(20);
  // The wind comes from +y: rounding up turns her towards it.
  const double turned = std::remainder(w.Boat->Rz() - w.Heading, 2 * kPi);
  EXPECT_GT(turned, 2 * kPi / 180);
}

// Her hull speed is 1.34·√(LWL in ft) knots (Marchaj): 5.4 kn on the
// Sanderling's waterline. With her large sail (a sail area to
// displacement ratio near 24, a powerful boat) she comes near her hull
// speed on a beam reach in 5 m/s already, and in 8 m/s, a displacement
// hull that does not plane, she stays under 1.3 times it (speed-length
// ratio 1.74; Marchaj).
TEST(Puffin, SailsAtTheSpeedsOfAnEighteenFootCatboat) {
  const sailing_testing::TCourse moderate = sailing_testing::SailCourse(5, kPi / 2, 70, 6, {.File = kPuffinFile});
  EXPECT_GT(moderate.Speed, 0.7 * kHullSpeed);
  EXPECT_LT(moderate.Speed, 1.15 * kHullSpeed);
  const sailing_testing::TCourse fresh = sailing_testing::SailCourse(8, kPi / 2, 70, 6, {.File = kPuffinFile});
  EXPECT_GT(fresh.Speed, 0.8 * kHullSpeed);
  EXPECT_LT(fresh.Speed, 1.3 * kHullSpeed);
  EXPECT_LT(fresh.Heel, 25 * kPi / 180) << "beamy and stiff";
}

// A catboat is sailed by one: her helmsman comes aboard from her file and
// sits out on the windward side deck as she heels past her working heel
// of 10°; in 8 m/s close-hauled she heels less with him aboard than
// without him, and he holds her in the lower half of the 15-20° past
// which a catboat gripes (Larsson & Eliasson: beamy, form-stable hulls
// sailed nearly upright).
TEST(Puffin, HerHelmsmanSailsHerAndSitsOutInAFreshBreeze) {
  double heel[2] = {0, 0}, out = 0;
  for (int crew = 0; crew < 2; ++crew) {
    sailing_testing::TKeelboatWorld w(8, 45 * kPi / 180, {.Crew = crew == 1, .File = kPuffinFile});
    if (crew) {
      ASSERT_TRUE(w.Parts->HasCrew());
      EXPECT_EQ(w.Parts->Crew()->GetMemberCount(), 1);
      EXPECT_NEAR(w.Parts->WorkingHeel(), 10 * kPi / 180, 1e-3);
    }
    w.HoldHeading = true;
    w.SailorTrims = true;
    TrimMainsheet(*w.Parts, -10);
    w.GatherWay(20);
    w.Run(50);
    for (int i = 0; i < 10; ++i) {
      w.Run(1);
      heel[crew] += std::fabs(w.Heel()) / 10;
      // The wind comes from +y: he sits out on +y.
      if (crew) out += w.Parts->Crew()->GetMember(0)->HikePos() / 10;
    }
  }
  EXPECT_LT(heel[1], heel[0]);
  EXPECT_LT(heel[1], 17.5 * kPi / 180);
  EXPECT_GT(out, 0.1) << "out on the windward side deck";
}

// A 4 kW (5-6 hp) single-cylinder diesel, the auxiliary of 18-foot
// catboats, drives her at 4.5-5.5 kn in calm water, near her hull speed.
TEST(Puffin, HerDieselDrivesHerNearHullSpeed) {
  boat_testing::TCalmWater w;
  w.Start(TBoat::CreateFromFile(nullptr, kPuffinFile));
  TFuelEngine* engine = w.MotorAhead(60);
  ASSERT_NE(engine, nullptr) << "the engine starts";
  EXPECT_GT(w.Speed(), 4.0 * kKnot);
  EXPECT_LT(w.Speed(), 1.1 * kHullSpeed);
  EXPECT_LE(engine->RPM(), 2000) << "within the dashboard's scale";
}
