// The Tern, the jet rescue boat of the delivered content, through her boat
// file: her two jet units with their nozzles, buckets and jet streams and
// the twin-jet dashboard; she floats level at the draft her file puts her
// on the water with, runs at the speed of such a boat on both levers, and
// goes astern with her buckets down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/jet_drive.h"
#include "boat/jet_streams.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"

namespace {

const std::string kTernFile = std::string(KV_SOURCE_DIR) + "/content/boats/Tern/Tern.shp";

// The Tern on calm water without wind.
struct TTernWorld : boat_testing::TCalmWater {
  TTernWorld() { Start(TBoat::CreateFromFile(nullptr, kTernFile)); }
};

}  // namespace

TEST(Tern, LoadsWithTwoJetUnitsTheirStreamsAndTheTwinJetDashboard) {
  TTernWorld w;
  EXPECT_EQ(w.Boat->GetDescription(1), "Tern");
  EXPECT_EQ(w.Parts->EngineIntrument(), eiInstr7);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TJetUnit* unit = w.Parts->GetJetUnit(i);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->Nozzle(), nullptr);
    ASSERT_NE(unit->Bucket(), nullptr);
    EXPECT_NE(unit->Nozzle()->Stream(), nullptr);
    ASSERT_NE(unit->Bucket()->PortOutlet(), nullptr);
    ASSERT_NE(unit->Bucket()->StarboardOutlet(), nullptr);
    EXPECT_NE(unit->Bucket()->PortOutlet()->Stream(), nullptr);
    EXPECT_NE(unit->Bucket()->StarboardOutlet()->Stream(), nullptr);
    EXPECT_NE(unit->Engine(), nullptr);
  }
}

TEST(Tern, FloatsLevelAtTheDraftHerFileGives) {
  TTernWorld w;
  w.Run(15);
  EXPECT_NEAR(w.Draft(), w.Boat->Z0(), 0.015);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.02);
}

TEST(Tern, RunsAheadOnBothLeversShowingHerJetsAndGoesAsternWithHerBucketsDown) {
  TTernWorld w;
  w.StartEngines();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(w.Parts->GetJetUnit(i)->Engine()->Running());
  w.Drive(1);
  w.Run(30);
  // Two 66 kW jets on a 1.2 t, 6.2 m boat: jet rescue boats of this size
  // and power run at 25 to 40 knots (13 to 20 m/s; Crouch's formula in
  // motor_handling_test.cpp gives 39).
  const double ahead = w.Speed();
  EXPECT_GT(ahead, 13.0);
  EXPECT_LT(ahead, 20.5);
  for (int i = 0; i < 2; ++i) {
    TJetUnit* unit = w.Parts->GetJetUnit(i);
    EXPECT_GT(unit->Nozzle()->Thrust, 500) << i;
    EXPECT_GT(unit->Nozzle()->Stream()->ActiveCount(), 0) << "the jet leaving nozzle " << i << " is drawn";
  }
  w.Drive(-1);
  w.Run(40);
  EXPECT_LT(w.Speed(), -0.5);
  for (int i = 0; i < 2; ++i) {
    TJetUnit* unit = w.Parts->GetJetUnit(i);
    EXPECT_GT(unit->Bucket()->PortOutlet()->Thrust, 0) << i;
    EXPECT_GT(unit->Bucket()->PortOutlet()->Stream()->ActiveCount() +
                  unit->Bucket()->StarboardOutlet()->Stream()->ActiveCount(),
              0)
        << "the water the bucket turns forward is drawn";
  }
}
