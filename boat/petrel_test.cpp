// The Petrel, the two-person trapeze dinghy of the delivered content,
// through her boat file: her rig, daggerboard, tiller and genaker on its
// sliding bowsprit and her crew of two; she floats at her designed
// waterline with both aboard, the helmsman hikes and the crew member goes
// out on the trapeze against the heel (and without them she capsizes in a
// breeze), she sails to windward, planes on a reach, slides to leeward
// with her board up, and the situation's keys hoist her genaker.
//
// Her figures are held to those of real two-person trapeze dinghies of
// 4.4-4.7 m: the 470's class rules (International 470 Class Association:
// 4.70 m, 1.68 m beam, a hull of at least 120 kg, main 9.12 m² and jib
// 3.58 m², 12.7 m² together, a 13 m² spinnaker), and the speeds of such
// boats (RYA Portsmouth Yardstick numbers near 1000: 4-5 kn to windward
// in 10 kn of wind, planing on a reach from some 5-6 m/s of true wind).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "boat/crew.h"
#include "boat/genakers.h"
#include "boat/hulls.h"
#include "boat/keels.h"
#include "boat/sailing_testing.h"
#include "boat/sheet_trim.h"
#include "boat/stays_sheets.h"
#include "foundation/ini_file.h"
#include "foundation/matrices.h"

using sailing_testing::TKeelboatWorld;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kKnot = 1852.0 / 3600;
const std::string& kPetrelFile = sailing_testing::kDinghyFile;

// Her waterline of 4.2 m gives a hull speed of 1.34·√(13.8 ft) ≈ 5 kn.
const double kHullSpeed = 1.34 * std::sqrt(4.2 / 0.3048) * kKnot;

// The Petrel in a constant true wind from WindFrom (rad, from +x towards
// +y relative to her heading 0), her crew aboard.
struct TPetrelWorld : TKeelboatWorld {
  TPetrelWorld(float Wind, double WindFrom, float Hiking = 1, bool Genaker = false)
      : TKeelboatWorld(Wind, WindFrom, false, kPetrelFile, [=](TBoat& Boat) {
          sailing_testing::CrewAboard(Boat, Hiking);
          static_cast<TGenaker*>(Boat.Parts()->GenakerSail())->SetGenakerRaised(Genaker);
        }) {}
  TCrewMember& Member(int Index) const { return *Parts->Crew()->GetMember(Index); }
  // A member's centre of gravity across the boat, m (+ to port).
  double MemberY(int Index) const {
    TCrewMember& m = Member(Index);
    TD3DMatrixDbl mw, pi;
    m.GetWorldMatrix(mw);
    Parts->GetInverseWorldMatrix(pi);
    TCoord3DDbl world, local;
    Multiply4Fast(world, TCoord3DDbl{m.CG().x, m.CG().y, m.CG().z}, mw);
    Multiply4Fast(local, world, pi);
    return local.y;
  }
  // Depth of her keel (the container's origin) below the still water, m.
  double Draft() const {
    TD3DMatrixDbl w;
    Parts->GetWorldMatrix(w);
    return -w._43;
  }
  // A dinghy sailor's second: the sheets trimmed to the edge of luffing,
  // and, while PlaysMain, the main eased to spill wind while she heels
  // past 15°, as a helmsman plays his main sheet to keep her flat.
  bool PlaysMain = true;
  // The greatest heel either way of the seconds sailed, rad.
  double MaxHeel = 0;
  void TrimASecond() {
    Run(1);
    MaxHeel = std::max(MaxHeel, std::fabs(Heel()));
    if (PlaysMain && std::fabs(Heel()) > 15 * kPi / 180)
      TrimMainsheet(*Parts, 0.3f);
    else
      TrimMainsheet(*Parts, Main->Luff > 0.05f ? -0.12f : 0.04f);
    TrimJibSheet(*Parts, Jib->Luff > 0.05f ? -0.12f : 0.04f);
    TrimGenaker();
  }
  // Sails her on her course, the heading held: the mean speed, heel and
  // leeway of the last Measure seconds.
  void Sail(double Settle, double Measure, double& Speed, double& Heel, double& Leeway) {
    HoldHeading = true;
    Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfHeading));
    for (int i = 0; i < 15; ++i) TrimASecond();
    Boat->SetFreedoms(63);
    for (int i = 15; i < Settle; ++i) TrimASecond();
    Speed = Heel = Leeway = 0;
    const int n = static_cast<int>(Measure);
    for (int i = 0; i < n; ++i) {
      TrimASecond();
      const TCoord3DDbl v = Boat->BoatVelocity();
      Speed += v.x / n;
      Heel += Boat->Rx() / n;
      Leeway += std::atan2(-v.y, v.x) / n;
    }
  }
  // The genaker's leeward sheet as the main's and jib's: eased while the
  // sail stands full, hauled in when its luff lifts.
  void TrimGenaker() {
    auto* genaker = static_cast<TGenaker*>(Parts->GenakerSail());
    if (!genaker || genaker->Hoist < 1) return;
    TSheet* port = Parts->GenSheetP();
    TSheet* starboard = Parts->GenSheetS();
    TSheet* leeward = Parts->ApparentWind().y < 0 ? starboard : port;
    TSheet* windward = leeward == starboard ? port : starboard;
    windward->SetPullState(psReleased);
    leeward->SetPullState(psCleated);
    leeward->Trim(genaker->Luff > 0.05f ? -0.12f : 0.04f);
  }
};

}  // namespace

TEST(Petrel, CarriesHerRigBoardTillerGenakerAndACrewOfTwoOneOfThemOnTheTrapeze) {
  TPetrelWorld w(0, 0);
  EXPECT_EQ(w.Boat->GetDescription(1), "Petrel");
  ASSERT_NE(w.Parts->Mast(), nullptr);
  ASSERT_NE(w.Parts->GenakerPole(), nullptr);
  ASSERT_NE(w.Parts->GenakerSail(), nullptr);
  EXPECT_NE(w.Parts->GenSheetP(), nullptr);
  EXPECT_NE(w.Parts->GenSheetS(), nullptr);
  EXPECT_TRUE(dynamic_cast<TTranslatingBoard*>(w.Parts->GetBoard(0)));
  // The main and jib as a 470's, the genaker as big as her spinnaker.
  const double plan = w.Main->FullArea + w.Jib->FullArea;
  EXPECT_GT(plan, 11.0);
  EXPECT_LT(plan, 14.0);
  const double genaker = w.Parts->GenakerSail()->FullArea;
  EXPECT_GT(genaker, 10.0);
  EXPECT_LT(genaker, 16.0);
  // Rigged, without her crew: a 120 kg hull with spars, sails and foils.
  const double crew = w.Member(0).Mass() + w.Member(1).Mass();
  EXPECT_NEAR(crew, 150, 1e-3);
  EXPECT_GT(w.Parts->GetTotalMass() - crew, 120);
  EXPECT_LT(w.Parts->GetTotalMass() - crew, 140);
  // The helmsman and the crew member on the trapeze, his wire from the
  // hounds to his pelvis.
  ASSERT_EQ(w.Parts->Crew()->GetMemberCount(), 2);
  EXPECT_EQ(w.Member(0).TrapezeRope, nullptr);
  TRope* wire = w.Member(1).TrapezeRope;
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->Point(0).Frame(), w.Parts->Mast());
  EXPECT_EQ(wire->Point(1).Frame(), &w.Member(1));
}

TEST(Petrel, FloatsLevelAtHerDesignedDraftWithHerCrewAboard) {
  TPetrelWorld w(0, 0);
  w.Run(15);
  EXPECT_NEAR(w.Draft(), w.Boat->Z0(), 0.015);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.01);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.02);
}

// Close reaching in a breeze of 7 m/s (14 kn) from port: hiked, with the
// crew member out on the wire, she sails nearly upright, as a trapeze
// dinghy is sailed (under some 15° of heel); with her crew sitting on the
// centre line she is knocked down, as such a dinghy is in a breeze when
// not hiked. The helmsman hikes to windward with his weight beyond the
// gunwale; the crew member hangs on the wire, his weight a leg's length
// outboard of it (a trapeze puts it some 1.5-2 m off the centre line of a
// 1.7 m wide boat).
TEST(Petrel, HikingAndTheTrapezeHoldHerUpInABreezeAndWithoutThemSheCapsizes) {
  struct {
    float Hiking;
    double MaxHeel;
    bool Capsizes;
  } const cases[] = {{1, 15, false}, {0, 90, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hiking);
    TPetrelWorld w(7, 60 * kPi / 180, c.Hiking);
    // Only the crew keeps her up: the main stays trimmed for speed.
    w.PlaysMain = false;
    double speed = 0, heel = 0, leeway = 0;
    w.Sail(40, 10, speed, heel, leeway);
    if (c.Capsizes) {
      // Knocked down: far past the 26° at which her gunwale dips.
      EXPECT_GT(w.MaxHeel, 50 * kPi / 180);
      continue;
    }
    EXPECT_LT(std::fabs(heel), c.MaxHeel * kPi / 180);
    EXPECT_GT(speed, 0);
    EXPECT_GT(w.MemberY(0), 0.8);
    EXPECT_GT(w.MemberY(1), 1.5);
    EXPECT_LT(w.MemberY(1), 2.2);
  }
}

// Her crew sails her flat by the heel, out as she heels and in as she
// comes up: close-hauled in 8 m/s (16 kn) a 470's crew is all the way out,
// helmsman hiked and crew on the wire (some 220 kg·m to windward
// together), and she sails within a few degrees of upright; on a beam
// reach in the same wind, her main played, they are out too and never
// hold her over to windward; in a light 3 m/s they are out only as far as
// she needs. The sheets trimmed to the edge of luffing, the heading held.
TEST(Petrel, HerCrewSailsHerFlatCloseHauledAndUprightOnAReach) {
  struct {
    float Wind;
    double Twa;
    bool PlaysMain;
    double MostHeel;                  // degrees to leeward
    double LeastMoment, MostMoment;  // kg·m of both to windward
  } const cases[] = {{8, 45, false, 5, 170, 250}, {8, 90, true, 10, 150, 250}, {3, 90, true, 3, 0, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Wind << " m/s at " << c.Twa << "°");
    TPetrelWorld w(c.Wind, c.Twa * kPi / 180);
    w.PlaysMain = c.PlaysMain;
    double speed = 0, heel = 0, leeway = 0;
    w.Sail(50, 10, speed, heel, leeway);
    const double moment = w.Member(0).Mass() * w.MemberY(0) + w.Member(1).Mass() * w.MemberY(1);
    // The wind from +y: a positive heel is to leeward.
    EXPECT_LT(heel, c.MostHeel * kPi / 180);
    EXPECT_GT(heel, -2 * kPi / 180) << "held over to windward";
    EXPECT_GT(moment, c.LeastMoment);
    EXPECT_LT(moment, c.MostMoment);
  }
}

// Hauled in hard with the wind on her quarter, as a new sailor hauls both
// sheets in whatever way she lies, her sails stand across the wind's
// path and are pushed along it: she goes ahead, slowly, and never sails
// backwards against the wind (the main, with the flow from its leech,
// once drove her astern at 1.6 kn).
TEST(Petrel, HauledInWithTheWindOnHerQuarterSheGoesAhead) {
  for (const double from : {135.0, 150.0, 165.0}) {
    SCOPED_TRACE(from);
    TPetrelWorld w(6.5, from * kPi / 180);
    w.HoldHeading = true;
    w.Boat->SetFreedoms(static_cast<uint8_t>(63 & ~bfHeading));
    TrimMainsheet(*w.Parts, -10);
    TrimJibSheet(*w.Parts, -10);
    w.Run(30);
    EXPECT_GT(w.Speed(), 0.2);
  }
}

TEST(Petrel, SailsToWindwardAt4To5KnotsIn5MetresASecond) {
  TPetrelWorld w(5, 45 * kPi / 180);
  double speed = 0, heel = 0, leeway = 0;
  w.Sail(60, 10, speed, heel, leeway);
  EXPECT_GT(speed / kKnot, 3.5);
  EXPECT_LT(speed / kKnot, 5.5);
  // With her board down she makes a few degrees of leeway.
  EXPECT_GT(leeway, 0);
  EXPECT_LT(leeway, 8 * kPi / 180);
}

// On a beam reach she stays under her hull speed in a light air and
// planes in a breeze: planing dinghies of her size run at twice their
// hull speed and more on a reach in 8 m/s (speed-length ratio above 2;
// Marchaj, Sailing Theory and Practice).
TEST(Petrel, PlanesOnAReachInABreezeAndNotInALightAir) {
  struct {
    float Wind;
    double Low, High;
  } const cases[] = {{2.5, 0.4 * kHullSpeed, 1.05 * kHullSpeed}, {8, 1.6 * kHullSpeed, 3.5 * kHullSpeed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wind);
    TPetrelWorld w(c.Wind, kPi / 2);
    double speed = 0, heel = 0, leeway = 0;
    w.Sail(60, 10, speed, heel, leeway);
    EXPECT_GT(speed, c.Low);
    EXPECT_LT(speed, c.High);
  }
}

// Pulled up, the daggerboard leaves her little lateral plane: close
// reaching she slides to leeward at several times the leeway she makes
// with it down.
TEST(Petrel, WithHerDaggerboardRaisedSheSlidesToLeeward) {
  double leeway[2] = {0, 0};
  for (int up = 0; up < 2; ++up) {
    TPetrelWorld w(5, 60 * kPi / 180);
    auto* board = dynamic_cast<TTranslatingBoard*>(w.Parts->GetBoard(0));
    ASSERT_NE(board, nullptr);
    // Pulled up by its controller, as the user's input does.
    board->BoardController().SetActive(true);
    if (up) board->BoardController().Input(10);
    EXPECT_NEAR(board->Position().z, up ? board->ZMax : board->ZMin, 1e-6);
    double speed = 0, heel = 0;
    w.Sail(40, 10, speed, heel, leeway[up]);
  }
  EXPECT_GT(leeway[1], 2 * leeway[0]);
}

// The situation's keys are the genaker's only hoist: raised by them it
// stands on the bowsprit, which runs out about a metre beyond her stem
// with it and back inside her as it comes down; on a broad reach it
// drives her faster than main and jib alone.
TEST(Petrel, TheSituationKeysHoistHerGenakerOnHerBowspritAndItDrivesHerDownwind) {
  const std::string file = ::testing::TempDir() + "petrel_genaker.sit";
  for (bool raised : {true, false}) {
    SCOPED_TRACE(raised);
    std::remove(file.c_str());
    {
      TKorvaalIniFile ini(file, false);
      ini.WriteString("Boat", "GenakerName", "PetrelGenaker");
      ini.WriteBool("Boat", "GenakerRaised", raised);
    }
    TKorvaalIniFile ini(file, false);
    TKeelboatWorld w(0, 0, false, kPetrelFile, [&](TBoat& Boat) { Boat.ReadSituation(ini); });
    auto* genaker = static_cast<TGenaker*>(w.Parts->GenakerSail());
    w.Run(1);
    EXPECT_EQ(genaker->Hoist, raised ? 1 : 0);
    // The bowsprit's end against her stem (2.25 m before the middle).
    TCoord3DDbl tack;
    float lean = 0;
    ASSERT_TRUE(genaker->GetTackPoint(tack, lean));
    if (raised) {
      EXPECT_NEAR(tack.x - 2.25, 1.0, 0.1);
    } else {
      EXPECT_LE(tack.x, 2.25 + 1e-3);
    }
  }
  std::remove(file.c_str());
  // In 6 m/s main and jib alone hold her at her hull speed. On a broad
  // reach of 120° the genaker carries her over her wave's hump onto the
  // plane; at 135°, the apparent wind aft and lighter, it gains her less,
  // as her wave's resistance climbs steeply there.
  const struct {
    double Twa, Gain;
  } cases[] = {{120, 1.3}, {135, 1.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Twa);
    double speed[2] = {0, 0};
    for (int up = 0; up < 2; ++up) {
      TPetrelWorld w(6, c.Twa * kPi / 180, 1, up == 1);
      double heel = 0, leeway = 0;
      w.Sail(60, 10, speed[up], heel, leeway);
    }
    EXPECT_GT(speed[1], c.Gain * speed[0]);
  }
}
