// The water-jet drive's parts: the lever law moves bucket and throttle
// together, the bucket's intake splits the jet among nozzle and outlets,
// the pump loads the engine only in the water, the nozzle's thrust fails
// as the boat runs as fast as its jet, single slots refuse a second part,
// and a jet boat (the Skiff with a jet drive) drives ahead and astern on
// its lever.
#include "boat/jet_drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "boat/jet_laws.h"
#include "boat/jet_streams.h"
#include "boat/levers.h"
#include "engine3d/input/input_controllers.h"
#include "environment/ext_scene.h"
#include "foundation/file_helpers.h"
#include "platform/core/folders.h"
#include "platform/core/objtext.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A jet unit with engine and pump, nozzle and bucket: the nozzle at the
// unit's origin, the bucket's pivot 0.3 m aft of it at the jet's height and
// its intake 0.4 m further aft, so that the bucket at mid travel splits
// the jet through its centre and RyMax lifts the intake clear of it.
struct TJetRig {
  TJetRig() {
    RegisterBoatClasses();
    Unit = new TJetUnit(&Root);
    Unit->SetParent(&Root);
    Engine = new TFuelEngine(&Root);
    Engine->MaxRPM = 3000;
    Engine->MaxPower = 30;
    Engine->GearRatio = 0.6f;
    Engine->SetParent(Unit);
    Pump = new TJetPump(&Root);
    Pump->SetParent(Engine);
    Nozzle = new TJetNozzle(&Root);
    Nozzle->Diameter = 0.2f;
    Nozzle->JetSpeedMax = 20;
    Nozzle->SetParent(Unit);
    Bucket = new TJetBucket(&Root);
    Bucket->SetRyMin(-0.3);
    Bucket->SetRyMax(0.3);
    Bucket->SetPosition({-0.3, 0, 0});
    Bucket->SetParent(Unit);
    Intake = new TJetBucketIntake(&Root);
    Intake->SetPosition({-0.4, 0, 0});
    Intake->SetParent(Bucket);
    Port = new TJetBucketOutletPort(&Root);
    Port->SetParent(Bucket);
    Starboard = new TJetBucketOutletStarBoard(&Root);
    Starboard->SetParent(Bucket);
  }
  double Disc() const { return kPi * 0.1 * 0.1; }

  TD3DFrame Root{nullptr};
  TJetUnit* Unit;
  TFuelEngine* Engine;
  TJetPump* Pump;
  TJetNozzle* Nozzle;
  TJetBucket* Bucket;
  TJetBucketIntake* Intake;
  TJetBucketOutletPort* Port;
  TJetBucketOutletStarBoard* Starboard;
};

}  // namespace

TEST(JetUnit, TheLeverMovesTheBucketThroughTheDeadBandThenOpensTheThrottle) {
  TJetRig rig;
  // h = 0.3: the bucket's half travel.
  const struct {
    double Lever, BucketRy;
    float Throttle;
  } cases[] = {
      {0.15, 0.35 * 0.3, 0},   {-0.15, -0.35 * 0.3, 0}, {0.3, 0.7 * 0.3, 0},    {0.65, 0.85 * 0.3, 0.5f},
      {1, 0.3, 1},             {-1, -0.3, 1},           {0, 0, 0},              {7, 0.3, 1},
  };
  for (const auto& c : cases) {
    rig.Unit->SetLever(c.Lever);
    EXPECT_NEAR(rig.Bucket->Ry(), c.BucketRy, 1e-9) << c.Lever;
    EXPECT_NEAR(rig.Engine->Throttle(), c.Throttle, 1e-6) << c.Lever;
  }
  EXPECT_EQ(rig.Unit->Lever(), 1) << "limited to ±1";
}

TEST(JetUnit, LinkedLeversShowTheUnitsLeverAndTheBucketsTravel) {
  TJetRig rig;
  TLever unitLever(nullptr), bucketLever(nullptr);
  unitLever.SetRyMin(-1), unitLever.SetRyMax(1);
  bucketLever.SetRyMin(-1), bucketLever.SetRyMax(1);
  unitLever.SetJetUnit(rig.Unit);
  bucketLever.SetJetBucket(rig.Bucket);
  EXPECT_EQ(rig.Unit->GetLeverCount(), 1);
  EXPECT_EQ(rig.Bucket->GetLeverCount(), 1);
  rig.Unit->SetLever(0.65);
  EXPECT_NEAR(unitLever.Position(), 0.65, 1e-6);
  EXPECT_NEAR(bucketLever.Position(), 0.85, 1e-6);
  // The same value again touches no lever.
  unitLever.SetPosition(-0.2f);
  rig.Unit->SetLever(0.65);
  EXPECT_NEAR(unitLever.Position(), -0.2, 1e-6);
  // Relinking leaves the old list; a bucket of no travel shows the middle.
  unitLever.SetJetBucket(rig.Bucket);
  EXPECT_EQ(rig.Unit->GetLeverCount(), 0);
  rig.Bucket->SetRyMin(0.1), rig.Bucket->SetRyMax(0.1);
  rig.Bucket->SetRy(0.1);
  EXPECT_EQ(bucketLever.Position(), 0);
}

TEST(JetUnit, ALinkedLeverForgetsAUnitAndBucketThatAreGone) {
  TLever lever(nullptr), other(nullptr);
  {
    TJetRig rig;
    lever.SetJetUnit(rig.Unit);
    other.SetJetBucket(rig.Bucket);
  }
  EXPECT_EQ(lever.JetUnit(), nullptr);
  EXPECT_EQ(other.JetBucket(), nullptr);
}

TEST(JetUnit, TheIntakeSplitsTheJetAmongNozzleAndOutletsByTheBucketsPlace) {
  TJetRig rig;
  const double disc = rig.Disc();
  const struct {
    double BucketRy, Nozzle, Starboard, Port;
  } cases[] = {
      // Through the centre: half ahead, a quarter to each outlet.
      {0, 0.5, 0.25, 0.25},
      // Lifted clear (0.4·sin 0.3 > r): all ahead; lowered: all astern.
      {0.3, 1, 0, 0},
      {-0.3, 0, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    rig.Bucket->SetRy(c.BucketRy);
    rig.Unit->PartitionJet();
    EXPECT_NEAR(rig.Nozzle->FlowArea, c.Nozzle * disc, 1e-6 * disc) << c.BucketRy;
    EXPECT_NEAR(rig.Starboard->FlowArea, c.Starboard * disc, 1e-6 * disc) << c.BucketRy;
    EXPECT_NEAR(rig.Port->FlowArea, c.Port * disc, 1e-6 * disc) << c.BucketRy;
  }
  // A bucket without its intake splits nothing.
  rig.Bucket->SetRy(0.3);
  rig.Unit->PartitionJet();
  delete rig.Intake;
  rig.Bucket->SetRy(-0.3);
  rig.Unit->PartitionJet();
  EXPECT_NEAR(rig.Nozzle->FlowArea, disc, 1e-6 * disc);
}

TEST(JetUnit, ASecondPartOfASingleSlotIsRefusedAndTheFirstKept) {
  TJetRig rig;
  const struct {
    TD3DFrame* Parent;
    TD3DFrame* Child;
    const char* Message;
  } cases[] = {
      {rig.Unit, new TJetNozzle(&rig.Root), "TJetUnit.InsertDXComponent: The JetUnit already has a TJetNozzle child object."},
      {rig.Unit, new TJetBucket(&rig.Root), "TJetUnit.InsertDXComponent: The JetUnit already has a TJetBucket child object."},
      {rig.Bucket, new TJetBucketIntake(&rig.Root),
       "TJetBucket.InsertDXComponent: The JetBucket already has a TJetBucketIntake child object."},
      {rig.Bucket, new TJetBucketOutletPort(&rig.Root),
       "TJetBucket.InsertDXComponent: The JetBucket already has a TJetBucketOutletPort child object."},
  };
  for (const auto& c : cases) {
    try {
      c.Child->SetParent(c.Parent);
      ADD_FAILURE() << c.Message;
    } catch (const ED3DFrameError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  EXPECT_EQ(rig.Unit->Nozzle(), rig.Nozzle);
  EXPECT_EQ(rig.Unit->Bucket(), rig.Bucket);
  EXPECT_EQ(rig.Bucket->Intake(), rig.Intake);
  EXPECT_EQ(rig.Bucket->PortOutlet(), rig.Port);
  auto* stream = new TJetStream(&rig.Root);
  stream->SetParent(rig.Nozzle);
  try {
    (new TJetStream(&rig.Root))->SetParent(rig.Nozzle);
    ADD_FAILURE() << "a second stream";
  } catch (const ED3DFrameError& e) {
    EXPECT_STREQ(e.what(), "TJetNozzle.InsertDXComponent: The JetNozzle already has a TJetStream child object.");
  }
  EXPECT_EQ(rig.Nozzle->Stream(), stream);
  rig.Unit->SetStreamDetail(150);
  EXPECT_EQ(stream->Capacity(), 150);
}

TEST(JetPump, LoadsTheEngineInTheWaterAndTurnsFreeAboveIt) {
  TJetRig rig;
  TSimInfo info{};
  // Outside an environment the surface is z = 0.
  const double top = 0.6 * 3000 * 2 * kPi / 60;
  const double tmax = 60000.0 * 30 / (2 * kPi * 3000);
  rig.Pump->ShaftSpeed = static_cast<float>(top);
  rig.Unit->SetPosition({0, 0, -0.5});
  rig.Pump->CalcForces(info);
  EXPECT_FALSE(rig.Pump->OutOfWater);
  EXPECT_NEAR(rig.Pump->LoadTorque, -tmax / 0.6, 1e-3 * tmax);
  rig.Unit->SetPosition({0, 0, 0.5});
  rig.Pump->CalcForces(info);
  EXPECT_TRUE(rig.Pump->OutOfWater);
  EXPECT_EQ(rig.Pump->LoadTorque, 0);
  // No jet without water, and no thrust.
  rig.Nozzle->FlowArea = static_cast<float>(rig.Disc());
  rig.Nozzle->CalcForces(info);
  EXPECT_EQ(rig.Nozzle->JetSpeed, 0);
  EXPECT_EQ(rig.Nozzle->Thrust, 0);
}

TEST(JetPump, AlwaysTurnsOneWayWhateverTheFileSays) {
  RegisterBoatClasses();
  TJetPump pump(nullptr);
  ReadComponentFromText("object TJetPump\n  Dir = -1\nend\n", &pump);
  EXPECT_EQ(pump.Dir(), 1);
}

// The pump at the engine's top speed takes the engine's whole power. The
// jet it drives is as fast as that power can make it, up to the top jet
// speed: no faster than ½·ρ·A·Vj·(Vj² − V²) = η·P allows (at rest the
// shaft's law alone would throw out more power than the engine gives),
// and the nozzle's thrust falls to nothing where the water passes as fast
// as the jet.
TEST(JetNozzle, TheJetTakesNoMorePowerThanThePumpAndItsThrustFallsToNothingAtItsSpeed) {
  // In an environment the water passes the nozzle as it moves: the nozzle
  // is moved ahead by V·dt between two force passes.
  TExtScene scene(nullptr);
  TWaveRecord calm;
  calm.WaveMode = wmNone;
  scene.WaveEngine().SetWaveParams(calm);
  TJetRig rig;
  auto* holder = new TD3DFrame(&scene);
  holder->SetParent(&scene);
  rig.Unit->SetParent(holder);
  rig.Unit->SetPosition({0, 0, -0.5});
  const double top = 0.6 * 3000 * 2 * kPi / 60;
  // The engine's 30 kW taken at the top shaft speed.
  const double power = 30000, torque = power / top;
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  const double area = rig.Disc() / 2;
  const struct {
    double V;
    bool PowerLimited;
  } cases[] = {{0, true}, {5, true}, {10, true}, {19.99, false}, {20, false}, {25, false}};
  for (const auto& c : cases) {
    rig.Pump->ShaftSpeed = static_cast<float>(top);
    rig.Pump->LoadTorque = static_cast<float>(-torque);
    rig.Nozzle->FlowArea = static_cast<float>(area);
    rig.Nozzle->WorldPos = rig.Nozzle->WorldPosition();
    rig.Nozzle->PrevWorldPos = {rig.Nozzle->WorldPos.x - c.V * info.DT, rig.Nozzle->WorldPos.y, rig.Nozzle->WorldPos.z};
    rig.Pump->WorldPos = rig.Pump->WorldPosition();
    rig.Pump->PrevWorldPos = {rig.Pump->WorldPos.x - c.V * info.DT, rig.Pump->WorldPos.y, rig.Pump->WorldPos.z};
    rig.Nozzle->CalcForces(info);
    const double vj = rig.Nozzle->JetSpeed;
    const double gained = 0.5 * kJetWaterDensity * rig.Disc() * vj * (vj * vj - c.V * c.V);
    EXPECT_LE(vj, 20 + 1e-4) << c.V;
    EXPECT_LE(gained, kJetPumpEfficiency * power * (1 + 1e-5)) << c.V;
    if (c.PowerLimited)
      EXPECT_NEAR(gained, kJetPumpEfficiency * power, 1e-4 * power) << c.V;
    else
      EXPECT_NEAR(vj, 20, 1e-4) << c.V;
    const double expected = area * kJetWaterDensity * vj * std::max(0.0, vj - c.V);
    EXPECT_NEAR(rig.Nozzle->Thrust, expected, 1e-3 * std::max(1.0, expected)) << c.V;
  }
  EXPECT_EQ(rig.Nozzle->Thrust, 0) << "the water passes faster than the jet";
  rig.Unit->SetParent(nullptr);
}

// ---------------------------------------------------------------- the jet boat

namespace {

const std::string kSkiffFolder = std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/";

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Skiff with a jet drive in place of its outboard.
const char* const kJetDrive =
    "    object SkiffJet: TJetUnit\r\n"
    "      Position = (\r\n        -1.9\r\n        0\r\n        0.1)\r\n"
    "      object JetEngine: TFuelEngine\r\n"
    "        Mass = 120\r\n        GearRatio = 0.6\r\n        MaxPower = 30\r\n        MaxRPM = 3000\r\n"
    "        MinRPM = 700\r\n        InertiaEngine = 0.3\r\n        Efficiency = 0.3\r\n"
    "        FuelTank = SkiffTank\r\n        FuelUse = 0.112\r\n"
    "        object JetPump: TJetPump\r\n"
    "          Position = (\r\n            0\r\n            0\r\n            -0.2)\r\n"
    "          Dir = -1\r\n"
    "        end\r\n"
    "      end\r\n"
    "      object JetNozzle: TJetNozzle\r\n"
    "        Position = (\r\n          -0.3\r\n          0\r\n          -0.2)\r\n"
    "        Diameter = 0.12\r\n        JetSpeedMax = 20\r\n        RzMax = 0.7\r\n        RzMin = -0.7\r\n"
    "      end\r\n"
    "      object JetBucket: TJetBucket\r\n"
    "        Position = (\r\n          -0.5\r\n          0\r\n          -0.2)\r\n"
    "        RyMax = 0.3\r\n        RyMin = -0.3\r\n"
    "        object JetIntake: TJetBucketIntake\r\n"
    "          Position = (\r\n            -0.4\r\n            0\r\n            0)\r\n"
    "        end\r\n"
    "        object JetPortOutlet: TJetBucketOutletPort\r\n"
    "          Position = (\r\n            -0.3\r\n            0.1\r\n            0)\r\n"
    "          Rz = 0.5\r\n"
    "        end\r\n"
    "        object JetStarboardOutlet: TJetBucketOutletStarBoard\r\n"
    "          Position = (\r\n            -0.3\r\n            -0.1\r\n            0)\r\n"
    "          Rz = -0.5\r\n"
    "        end\r\n"
    "      end\r\n"
    "    end\r\n";

std::string JetSkiffText() {
  std::string text = ReadAll(kSkiffFolder + "Skiff.shp");
  const size_t from = text.find("    object SkiffDrive: TScrewUnit");
  const size_t to = text.find("    object SkiffBowThruster");
  if (from == std::string::npos || to == std::string::npos) return {};
  text.replace(from, to - from, kJetDrive);
  return text;
}

struct TJetSkiffWorld : boat_testing::TCalmWater {
  TJetSkiffWorld() {
    KvCreateTempDir("jet_skiff", Dir);
    ForceDirectories(Dir + "3DObjects");
    // Every mesh and texture the Skiff's file names.
    for (const auto& e : std::filesystem::directory_iterator(kSkiffFolder + "3DObjects"))
      std::ofstream(Dir + "3DObjects/" + e.path().filename().string(), std::ios::binary)
          << ReadAll(e.path().string());
    std::ofstream(Dir + "JetSkiff.shp", std::ios::binary) << JetSkiffText();
    Start(TBoat::CreateFromFile(nullptr, Dir + "JetSkiff.shp"));
    Unit = Parts->GetJetUnit(0);
  }

  std::string Dir;
  TJetUnit* Unit = nullptr;
};

}  // namespace

TEST(JetBoat, LoadsWithItsJetDriveAndTellsItsFeatures) {
  TJetSkiffWorld w;
  ASSERT_NE(w.Unit, nullptr);
  ASSERT_NE(w.Unit->Nozzle(), nullptr);
  ASSERT_NE(w.Unit->Bucket(), nullptr);
  EXPECT_NE(w.Unit->Bucket()->Intake(), nullptr);
  EXPECT_NE(w.Unit->Bucket()->PortOutlet(), nullptr);
  EXPECT_NE(w.Unit->Bucket()->StarboardOutlet(), nullptr);
  EXPECT_EQ(w.Unit->Engine()->Axle()->Dir(), 1);
  // A jet with a bucket: its own bit, not the plain engine's.
  EXPECT_TRUE(w.Boat->Features()[3] & 0x08);
  EXPECT_FALSE(w.Boat->Features()[2] & 0x40);
  // The nozzle widens the steering range and takes the steering.
  EXPECT_NEAR(w.Parts->SteeringController().Max(), 0.7, 1e-6);
  EXPECT_NEAR(w.Parts->SteeringController().Min(), -0.7, 1e-6);
  w.Parts->SteeringController().SetValue(0.3f);
  EXPECT_NEAR(w.Unit->Nozzle()->Rz(), 0.3, 1e-6);
  // The first jet lever works the unit.
  auto& lever1 = static_cast<TDIControllerAbs&>(w.Parts->Controller(5));
  lever1.SetValue(1);
  EXPECT_EQ(w.Unit->Lever(), 1);
  EXPECT_NEAR(w.Unit->Bucket()->Ry(), 0.3, 1e-9);
}

TEST(JetBoat, DrivesAheadOnTheLeverAndAsternWithTheBucketDown) {
  TJetSkiffWorld w;
  w.Unit->Engine()->StartEngine(0);
  w.Run(3);
  ASSERT_TRUE(w.Unit->Engine()->Running());
  w.Unit->SetLever(1);
  w.Run(30);
  EXPECT_GT(w.Speed(), 3.0);
  EXPECT_GT(w.Unit->Nozzle()->Thrust, 100);
  w.Unit->SetLever(-1);
  w.Run(40);
  EXPECT_LT(w.Speed(), -0.3);
  EXPECT_GT(w.Unit->Bucket()->PortOutlet()->Thrust, 0);
}
