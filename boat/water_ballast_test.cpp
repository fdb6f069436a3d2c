// Water ballast: the heel of the barge when water moves across against its
// metacentric height, the command bits and their ends, the heel's help on
// a side transfer, the stored tanks, and the ballast barge's boat file.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fstream>
#include <iterator>
#include <string>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "environment/ext_scene.h"
#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "boat/water_ballast.h"
#include "platform/core/objtext.h"

inline KV_IMPLEMENT_CLASS(boat_testing::TPushPart, TBoatFrame)

using boat_testing::TBargeSetup;
using boat_testing::TBargeWorld;
using boat_testing::TBoxHydrostatics;

namespace {

constexpr double kPi = std::numbers::pi;

// Tanks 1 and 3 to starboard (+y), 2 and 4 to port, pair 1 forward.
void SetUpTanks(TWaterBallast& b, float Capacity, float MassFlow) {
  b.MassFlow = MassFlow;
  const double y[4] = {1.5, -1.5, 1.5, -1.5}, x[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    b.Tanks[i].Position = {x[i], y[i], 1};
    b.Tanks[i].Capacity = Capacity;
  }
}

}  // namespace

TEST(WaterBallast, WaterMovedAcrossHeelsTheBargeByItsMetacentricHeight) {
  // 20 t in all: 19.5 t of barge and 500 kg of water in tank 2 (3 m to port
  // of tank 1), both at the barge's centre of gravity height.
  TBargeSetup s;
  TBargeWorld w(s);
  w.Parts->SetMass(19500);
  auto* ballast = new TWaterBallast(w.Boat);
  ballast->MassFlow = 50;
  const double y[4] = {1.5, -1.5, 1.5, -1.5};
  for (int i = 0; i < 4; ++i) {
    ballast->Tanks[i].Position = {0, y[i], s.KG};
    ballast->Tanks[i].Capacity = 600;
  }
  ballast->Tanks[1].Content = 500;
  ballast->UpdateMass();
  ballast->SetParent(w.Parts);
  EXPECT_NEAR(w.Boat->GetTotalMass(), 20000, 1e-3);
  w.Run(80);
  const double before = w.Boat->Rx();
  ballast->Commands = wbAcross21;
  w.Run(90);
  EXPECT_EQ(ballast->Commands, 0);
  EXPECT_NEAR(ballast->Tanks[0].Content, 500, 1e-3);
  const double after = w.Boat->Rx();
  // tan θ = m·d / (M·GM) for the box barge's GM.
  const TBoxHydrostatics h(s);
  const double expected = std::atan(500.0 * 3 / (20000 * h.GM));
  EXPECT_NEAR(expected * 180 / kPi, 2.21, 0.01);
  EXPECT_NEAR(std::fabs(after - before), expected, 0.05 * expected);
  EXPECT_GT(std::fabs(after), 0.4 * expected);
}

TEST(WaterBallast, FillGoesToTheLowSideUntilHalfOfAPairThenToTheOther) {
  TWaterBallast b(nullptr);
  SetUpTanks(b, 100, 10);
  b.Commands = wbFill;
  int steps = 0;
  while (b.Commands && steps < 1000) {
    const bool pumping = b.Step(1, 0);
    if (b.Commands) {
      EXPECT_TRUE(pumping);
    }
    ++steps;
  }
  // Upright: tank 2 up to half the pair (100 kg), then tank 4 likewise.
  EXPECT_FLOAT_EQ(b.Tanks[1].Content, 100);
  EXPECT_FLOAT_EQ(b.Tanks[3].Content, 100);
  EXPECT_EQ(b.Tanks[0].Content, 0);
  EXPECT_EQ(b.Tanks[2].Content, 0);
  EXPECT_EQ(b.Commands & wbFill, 0);
  // The part weighs its water and has its centre of gravity on that side.
  EXPECT_FLOAT_EQ(b.Mass(), 200);
  EXPECT_NEAR(b.CG().y, -1.5, 1e-9);
  // Emptying drains at twice the flow; with all dry every command ends,
  // a transfer command too.
  b.Commands = wbEmpty | wbAcross12;
  b.Step(1, 0);
  EXPECT_NEAR(b.Tanks[1].Content + b.Tanks[3].Content, 180, 1e-4);
  for (int i = 0; i < 20 && b.Commands; ++i) b.Step(1, 0);
  EXPECT_EQ(b.Commands, 0);
  for (const TBallastTank& t : b.Tanks) EXPECT_EQ(t.Content, 0);
}

TEST(WaterBallast, AHeelTowardsTheReceivingSideSpeedsTheTransfer) {
  struct Case {
    double Heel;
    float Moved;
    bool Pumping;
  };
  // 1 → 2: three times the flow at −45° and beyond, not pumping; the flow
  // upright and against the heel, pumping.
  for (const Case& c : {Case{-kPi / 4, 30, false}, Case{-kPi / 2, 30, false}, Case{0, 10, true}, Case{0.3, 10, true}}) {
    TWaterBallast b(nullptr);
    SetUpTanks(b, 100, 10);
    b.Tanks[0].Content = 80;
    b.Commands = wbAcross12 | wbAcross21;
    EXPECT_EQ(b.Step(1, c.Heel), c.Pumping) << c.Heel;
    EXPECT_NEAR(b.Tanks[1].Content, c.Moved, 1e-4) << c.Heel;
    EXPECT_NEAR(b.Tanks[0].Content, 80 - c.Moved, 1e-4) << c.Heel;
  }
  // Nothing to move clears the bit.
  TWaterBallast b(nullptr);
  SetUpTanks(b, 100, 10);
  b.Commands = wbAcross12;
  b.Step(1, 0);
  EXPECT_EQ(b.Commands, 0);
}

TEST(WaterBallast, MovingAPairStopsAtHalfTheOtherPairAndNothingGoesNegative) {
  TWaterBallast b(nullptr);
  SetUpTanks(b, 100, 10);
  b.Tanks[2].Content = 100, b.Tanks[3].Content = 100;
  b.Commands = wbPair2To1;
  for (int i = 0; i < 50 && b.Commands; ++i) b.Step(1, 0);
  EXPECT_EQ(b.Commands, 0);
  EXPECT_NEAR(b.Tanks[0].Content + b.Tanks[1].Content, 100, 1e-3);
  EXPECT_GT(b.Tanks[2].Content + b.Tanks[3].Content, 0);
  // A pair already over half full has a negative room: nothing moves.
  TWaterBallast full(nullptr);
  SetUpTanks(full, 100, 10);
  full.Tanks[0].Content = 90, full.Tanks[1].Content = 60, full.Tanks[2].Content = 50;
  EXPECT_EQ(TWaterBallast::MoveToPair(full.Tanks[2], full.Tanks[0], full.Tanks[1], 10), 0);
  EXPECT_EQ(TWaterBallast::FillPairs(full.Tanks[0], full.Tanks[2], full.Tanks[1], full.Tanks[3], 10), 10);
  EXPECT_EQ(full.Tanks[0].Content, 90);
  EXPECT_FLOAT_EQ(full.Tanks[2].Content, 60);
  EXPECT_EQ(TWaterBallast::Transfer(full.Tanks[3], full.Tanks[0], 10), 0);
  EXPECT_EQ(TWaterBallast::Transfer(full.Tanks[1], full.Tanks[0], 50), 10);
  for (const TBallastTank& t : full.Tanks) {
    EXPECT_GE(t.Content, 0);
    EXPECT_LE(t.Content, t.Capacity);
  }
}

TEST(WaterBallast, TanksAreStoredAndABadTankIsRefused) {
  RegisterBoatClasses();
  TWaterBallast b(nullptr);
  SetUpTanks(b, 100, 12);
  b.Tanks[2].Content = 42, b.Tanks[2].DryMass = 7;
  const std::string text = ComponentToText(&b);
  TWaterBallast back(nullptr);
  ReadComponentFromText(text, &back);
  EXPECT_FLOAT_EQ(back.MassFlow, 12);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(back.Tanks[i].Position.y, b.Tanks[i].Position.y, 1e-6) << i;
    EXPECT_FLOAT_EQ(back.Tanks[i].Capacity, 100) << i;
  }
  EXPECT_FLOAT_EQ(back.Tanks[2].Content, 42);
  EXPECT_FLOAT_EQ(back.Tanks[2].DryMass, 7);
  // More water than room is clamped at load.
  TWaterBallast over(nullptr);
  ReadComponentFromText("object TWaterBallast\n  Tank1 = (\n    (\n      0.0\n      1.0\n      0.5)\n    3.0\n    10.0\n"
                        "    25.0)\nend\n",
                        &over);
  EXPECT_FLOAT_EQ(over.Tanks[0].Content, 10);
  TWaterBallast bad(nullptr);
  try {
    ReadComponentFromText("object TWaterBallast\n  Tank1 = (\n    (\n      0.0\n      1.0)\n    3.0\n    10.0\n    2.0)\nend\n",
                          &bad);
    FAIL() << "a tank of a two-value position was taken";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"Tank1\" must hold a position of three values"), std::string::npos)
        << e.what();
  }
}

// The ballast barge: the barge's boat file with four tanks in its
// container, 500 kg of water in tank 2.
TEST(WaterBallast, TheBallastBargeFromItsFileHeelsAsTheWaterCrosses) {
  RegisterBoatClasses();
  const std::string barge = std::string(KV_SOURCE_DIR) + "/content/boats/Barge/";
  std::string dir;
  KvCreateTempDir("ballast_barge", dir);
  ForceDirectories(dir + "3DObjects");
  {
    std::ifstream mesh(barge + "3DObjects/BargeHull.mesh", std::ios::binary);
    std::ofstream(dir + "3DObjects/BargeHull.mesh", std::ios::binary) << mesh.rdbuf();
  }
  std::ifstream in(barge + "Barge.boat", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto tank = [](const char* Name, double Y, double Content) {
    return std::string("      ") + Name + " = (\n        (\n          0\n          " + std::to_string(Y) +
           "\n          1)\n        0\n        600\n        " + std::to_string(Content) + ")\n";
  };
  const std::string ballast = "    object BargeBallast: TWaterBallast\n      MassFlow = 50\n" + tank("Tank1", 1.5, 0) +
                              tank("Tank2", -1.5, 500) + tank("Tank3", 1.5, 0) + tank("Tank4", -1.5, 0) + "    end\n";
  const size_t hullEnd = text.find("    object BargeHull: THull");
  ASSERT_NE(hullEnd, std::string::npos);
  text.insert(hullEnd, ballast);
  const size_t mass = text.find("Mass = 20000");
  ASSERT_NE(mass, std::string::npos);
  text.replace(mass, 12, "Mass = 19500");
  std::ofstream(dir + "BallastBarge.boat", std::ios::binary) << text;

  TExtScene scene(nullptr);
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  scene.WaveEngine().SetWaveParams(calm);
  scene.SetWindSpeed(0);
  scene.SetPhysicsEnabled(true);
  TBoat* boat = TBoat::CreateFromFile(nullptr, dir + "BallastBarge.boat");
  TWaterBallast* b = boat->Parts()->WaterBallast();
  ASSERT_NE(b, nullptr) << "the container keeps its ballast";
  EXPECT_TRUE(boat->Features()[3] & 0x80);
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  scene.StartSimulationTree(info);
  TBoatList list;
  list.AddBoat(&scene, boat, 0, 0, 0);
  // The tanks weigh in once the ballast starts.
  EXPECT_NEAR(boat->GetTotalMass(), 20000, 1e-2);
  auto run = [&](double Seconds) {
    for (int n = static_cast<int>(std::lround(Seconds / 0.02)); n > 0; --n) {
      info.Time += info.DT;
      scene.PreSimulateTree();
      scene.SimulateTree(info);
    }
  };
  run(80);
  const double before = boat->Rx();
  b->Commands = wbAcross21;
  run(90);
  EXPECT_EQ(b->Commands, 0);
  const TBargeSetup s;
  const double expected = std::atan(500.0 * 3 / (20000 * TBoxHydrostatics(s).GM));
  EXPECT_NEAR(std::fabs(boat->Rx() - before), expected, 0.05 * expected);
}
