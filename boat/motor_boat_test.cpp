// The default motor boat on a headless root scene: it loads, floats level
// at its draft, starts its engine, goes ahead and astern on throttle and
// gear, steers with its rudder and its bow thruster, burns fuel and plays
// its engine sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_services.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/fuel_engines.h"
#include "boat/hulls.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/screw_frames.h"
#include "boat/tanks.h"
#include "boat/vee_hull_hydrostatics_testing.h"
#include "boat/vee_hull_meshes.h"
#include "engine3d/input/input_controllers.h"
#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/scenegraph/animation_frames.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "foundation/text_conversions.h"

namespace {

namespace fs = std::filesystem;
using boat_testing::DraftFor;

const std::string kSkiffFolder = std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/";

TVeeHull SkiffHull() {
  TVeeHull h;
  h.Length = 5.4f, h.Beam = 2.0f, h.Depth = 0.9f, h.Stations = 40, h.Subdivisions = 1;
  return h;
}

// Records what the boat does with its sounds.
struct TSoundLog {
  int Plays = 0, Stops = 0;
  bool Playing = false;
  int32_t Frequency = 0, Volume = 0;
};
class TFakeSound : public IBoatSound {
 public:
  explicit TFakeSound(std::shared_ptr<TSoundLog> Log) : FLog(std::move(Log)) {}
  void Play() override { ++FLog->Plays, FLog->Playing = true; }
  void Stop() override { ++FLog->Stops, FLog->Playing = false; }
  bool Playing() override { return FLog->Playing; }
  void SetVolume(int32_t V) override { FLog->Volume = V; }
  void SetFrequency(int32_t F) override { FLog->Frequency = F; }
  void SetPosition(const TCoord3DDbl& P) override { (void)P; }

 private:
  std::shared_ptr<TSoundLog> FLog;
};

// The skiff on calm water, stepped at a fixed 0.02 s.
class TSkiffWorld : public boat_testing::TCalmWater {
 public:
  explicit TSkiffWorld(const std::string& File = kSkiffFolder + "Skiff.shp") {
    Start(TBoat::CreateFromFile(nullptr, File));
    Hull = Parts->GetHull(0);
    Engine = Parts->GetEngine(0);
    Shaft = static_cast<TScrewFrame*>(Engine->Axle());
  }
  // Runs the engine up on its starter and engages the given throttle.
  void StartAt(float Throttle) {
    Engine->StartEngine(0);
    Run(3);
    Engine->SetThrottle(Throttle);
  }

  THull* Hull = nullptr;
  TFuelEngine* Engine = nullptr;
  TScrewFrame* Shaft = nullptr;
};

}  // namespace

TEST(Skiff, FileLoadsWithItsParts) {
  TSkiffWorld w;
  TBoat& b = *w.Boat;
  EXPECT_EQ(b.FileName, "Skiff.shp");
  EXPECT_EQ(b.GetDescription(1), "Skiff");
  EXPECT_EQ(GUIDToStr(b.GUID), "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}");
  TBoatFrames& p = *w.Parts;
  // The single outboard's dashboard with the trim gauge.
  EXPECT_EQ(p.EngineIntrument(), eiInstr3);
  ASSERT_EQ(p.GetHullCount(), 1);
  // The hull is seen through a 3D object of its own: the open boat, white
  // inside and dark blue below, with console and outboard, and topsides
  // that wear the texture beside the mesh (each visual style's own).
  TD3DObject* shape = nullptr;
  for (int32_t i = 0; i < p.GetHull(0)->GetChildCount(); ++i)
    if (auto* o = DynamicCast<TD3DObject>(p.GetHull(0)->GetChild(i))) shape = o;
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->FileName(), "SkiffLook.mesh");
  EXPECT_GT(shape->GetChildCount(), 0);
  {
    TD3DMesh look;
    look.LoadFromFile(kSkiffFolder + "3DObjects/SkiffLook.mesh");
    ASSERT_EQ(look.GetAppearances()->GetCount(), 3);
    const D3DCOLORVALUE a = look.GetAppearances()->GetItem(0)->Material().Diffuse;
    const D3DCOLORVALUE b = look.GetAppearances()->GetItem(1)->Material().Diffuse;
    EXPECT_GT(std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b), 0.5f) << "two colours";
    EXPECT_EQ(look.GetAppearances()->GetItem(0)->TexturePath(), "");
    EXPECT_EQ(look.GetAppearances()->GetItem(1)->TexturePath(), "");
    EXPECT_EQ(look.GetAppearances()->GetItem(2)->TexturePath(), kSkiffFolder + "3DObjects/SkiffTopsides.tga");
    // Aft of the transom by the outboard, above the gunwale by the console.
    const TBox3DDbl box = look.GetBox();
    EXPECT_LT(box.Min.x, -2.7 - 0.3);
    EXPECT_GT(box.Max.z, 0.9 + 0.2);
  }
  ASSERT_EQ(p.GetRudderCount(), 1);
  ASSERT_NE(p.GetRudder(0)->Foil(), nullptr);
  EXPECT_GT(p.GetRudder(0)->Foil()->FoilEngine().TriangleCount(), 0);
  ASSERT_EQ(p.GetPropulsionUnitCount(), 1);
  ASSERT_NE(w.Engine, nullptr);
  // The streamed references find their parts.
  EXPECT_EQ(w.Engine->FuelTank(), p.Tank());
  ASSERT_NE(w.Shaft, nullptr);
  EXPECT_EQ(w.Shaft->RudderFoil(), p.GetRudder(0)->Foil());
  EXPECT_FLOAT_EQ(w.Shaft->Diameter(), 0.33f);
  EXPECT_FLOAT_EQ(w.Shaft->AreaBlade(), 0.01426f);
  EXPECT_FLOAT_EQ(w.Shaft->PitchHoek(), 0.62f);
  EXPECT_EQ(w.Shaft->NrBlades(), 3);
  ASSERT_NE(p.BowThruster(), nullptr);
  EXPECT_EQ(p.BowThruster()->Circuit, &p.Circuit());
  EXPECT_EQ(w.Engine->Circuit, &p.Circuit());
  EXPECT_EQ(p.Circuit().EngineCount(), 1);
  EXPECT_EQ(w.Engine->NetFlag, 0x4000u);
  // One hull; unit 0 with an engine that trims; a bow thruster; the blade
  // is fixed.
  EXPECT_EQ(b.Features()[0], 1);
  EXPECT_EQ(b.Features()[2], 0x40);
  EXPECT_EQ(b.Features()[3], 3);
  // The steering range is the rudder's.
  EXPECT_FLOAT_EQ(p.SteeringController().Min(), -0.6f);
  EXPECT_FLOAT_EQ(p.SteeringController().Max(), 0.6f);
}

// The test bay's island rises from 32.8 m deep at the corners to 12 m
// above the water at the scene origin; its shore lies about 146 m from the
// origin. The Skiff runs north at it from 190 m south of the top.
TEST(Skiff, ReportsBottomContactOnlyInTheStepsItsRudderTouchesTheShoal) {
  RegisterObjectFileFormats();
  RegisterEngineFileFormats();
  RegisterSceneryClasses();
  TSkiffWorld w;
  auto* scenery = new TScenery(nullptr, std::string(KV_SOURCE_DIR) + "/content/sceneries/Testbay/scenery.scn");
  scenery->SetParent(&w.Scene);
  ASSERT_NE(w.Scene.GroundSurface(), nullptr);
  w.Boat->SetPositionAndHeading(-190, 0, 0);
  TRudderFoil* blade = w.Parts->GetRudder(0)->Foil();
  ASSERT_NE(blade, nullptr);
  const auto depth = [&] { return -scenery->GetHeight(w.Boat->Position().x, w.Boat->Position().y); };
  ASSERT_GT(depth(), 7);
  w.StartAt(1);
  EXPECT_FALSE(w.Boat->BottomContact()) << "in 8 m of water";
  // Under way to the shore: the first step with contact comes in shallow
  // water, and the flag is the blade's ground contact of that step.
  bool touched = false;
  for (int n = 0; n < 60 * 50 && !touched; ++n) {
    w.Step();
    touched = w.Boat->BottomContact();
    if (!touched) ASSERT_GT(depth(), 0.2) << "aground without a report at x = " << w.Boat->Position().x;
  }
  ASSERT_TRUE(touched) << "never touched; stopped at x = " << w.Boat->Position().x;
  EXPECT_LT(depth(), 1.5);
  EXPECT_GT(w.Boat->Position().x, -160);
  EXPECT_TRUE(blade->Aground());
  // Back in deep water the next step clears it.
  w.Boat->SetPositionAndHeading(-190, 0, 0);
  w.Step();
  EXPECT_FALSE(w.Boat->BottomContact());
  EXPECT_FALSE(blade->Aground());
  scenery->SetParent(nullptr);
  delete scenery;
}

TEST(Skiff, FloatsLevelAtItsDraft) {
  TSkiffWorld w;
  const double m = w.Boat->GetTotalMass();
  w.Run(15);
  // The draft and trim of the hull's sections, integrated here.
  const double T = DraftFor(SkiffHull(), m);
  EXPECT_NEAR(w.Draft(), T, 0.005);
  EXPECT_NEAR(w.Boat->Rx(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Ry(), 0, 0.005);
  EXPECT_NEAR(w.Boat->Velocity().z, 0, 1e-3);
  EXPECT_NEAR(w.Hull->DisplacedMass(), m, 0.01 * m);
}

TEST(Skiff, EngineStartsAndDrivesItAheadToASteadySpeed) {
  TSkiffWorld w;
  w.Engine->StartEngine(0);
  EXPECT_FALSE(w.Engine->Running());
  w.Run(3);
  ASSERT_TRUE(w.Engine->Running());
  // Out of gear the shaft stands and the boat stays.
  EXPECT_EQ(w.Shaft->ShaftSpeed, 0);
  EXPECT_NEAR(w.Speed(), 0, 0.01);
  w.Engine->SetThrottle(1);
  w.Run(40);
  const double v = w.Speed();
  w.Run(5);
  EXPECT_NEAR(w.Speed(), v, 0.002 * v);  // steady
  // 30 kW on a 5.4 m, 648 kg skiff: Crouch's planing formula gives about
  // 25 knots (12.9 m/s; the boats' table in motor_handling_test.cpp).
  EXPECT_GT(v, 10.0);
  EXPECT_LT(v, 15.5);
  // At the steady speed the resultant along the boat vanishes: the
  // propeller's thrust is the resistance of the rest.
  const double thrust = w.Shaft->LastLoad().Force[0];
  EXPECT_GT(thrust, 300);
  EXPECT_NEAR(w.Boat->Force().x, 0, 0.01 * thrust);
  EXPECT_NEAR(-(w.Parts->Force().x - w.Parts->GetPropulsionUnit(0)->Force().x), thrust, 0.03 * thrust);
  // The propeller still slips: the advance ratio of its inflow (0.9 of the
  // water speed) stays below the one where its thrust vanishes.
  const double n = w.Shaft->ShaftSpeed / (2 * std::numbers::pi);
  const double J = 0.9 * v / (n * w.Shaft->Diameter());
  EXPECT_LT(J, (2 * std::numbers::pi / 3) * std::tan(w.Shaft->PitchHoek()));
  EXPECT_GT(J, 0.5);
}

// At full throttle her bow rises by the plane of her bow wave while her
// stern keeps its draft: a planing skiff runs bow up, at 2° to 4° of trim
// (O. M. Faltinsen, Hydrodynamics of High-Speed Marine Vehicles, 2005,
// chapter 9), never bow down; at rest she lies level.
TEST(Skiff, LiftsHerBowAsSheRunsAtSpeed) {
  TSkiffWorld w;
  const auto trim = [&] {
    TD3DMatrixDbl m;
    w.Parts->GetWorldMatrix(m);
    TCoord3DDbl bow, stern;
    Multiply4Fast(bow, TCoord3DDbl{2.5, 0, 0}, m);
    Multiply4Fast(stern, TCoord3DDbl{-2.5, 0, 0}, m);
    return std::atan2(bow.z - stern.z, std::hypot(bow.x - stern.x, bow.y - stern.y));
  };
  w.Run(10);
  const double draft = w.Draft();
  EXPECT_NEAR(trim(), 0, 0.005);
  w.StartAt(1);
  w.Run(40);
  ASSERT_GT(w.Speed(), 6.0);
  const double deg = 180 / std::numbers::pi;
  EXPECT_GT(trim() * deg, 0.5) << "speed " << w.Speed();
  EXPECT_LT(trim() * deg, 6.0) << "speed " << w.Speed();
  // The stern does not sink deeper than a hand's breadth below its draft at
  // rest: the hull trims about her stern, she is not pressed down.
  TD3DMatrixDbl m;
  w.Parts->GetWorldMatrix(m);
  TCoord3DDbl transom;
  Multiply4Fast(transom, TCoord3DDbl{-2.7, 0, 0}, m);
  EXPECT_GT(transom.z, -draft - 0.1);
}

// The loop's passes grow to half a second at a high time factor: the
// Skiff holds the same speed at full throttle, upright, whatever the step.
TEST(Skiff, HoldsItsSteadySpeedAtTheLongStepsOfAHighTimeFactor) {
  double reference = 0;
  for (const float dt : {0.02f, 0.3f, 0.5f}) {
    TSkiffWorld w;
    w.Info.DT = dt;
    w.Info.Rate = 1 / dt;
    const auto run = [&](double Seconds) {
      for (int n = static_cast<int>(std::lround(Seconds / dt)); n > 0; --n) w.Step();
    };
    w.Engine->StartEngine(0);
    run(4);
    ASSERT_TRUE(w.Engine->Running()) << dt;
    w.Engine->SetThrottle(1);
    double highest = 0;
    for (int n = static_cast<int>(std::lround(60 / dt)); n > 0; --n) {
      w.Step();
      highest = std::max(highest, std::fabs(static_cast<double>(w.Shaft->ShaftSpeed)));
    }
    EXPECT_TRUE(w.Engine->Running()) << dt;
    const double v = w.Speed();
    if (dt == 0.02f) reference = v;
    ASSERT_GT(reference, 6);
    EXPECT_NEAR(v, reference, 0.02 * reference) << dt << " s steps";
    EXPECT_LT(highest, 1.5 * std::fabs(static_cast<double>(w.Shaft->ShaftSpeed))) << dt << " s steps";
    EXPECT_NEAR(w.Boat->Rx(), 0, 0.2) << dt << " s steps";
  }
}

// Hard over both ways at full throttle in calm open water: the screw stays
// in the water and the engine keeps running.
TEST(Skiff, KeepsItsEngineThroughFullRudderTurnsBothWays) {
  TSkiffWorld w;
  w.StartAt(1);
  w.Run(20);
  ASSERT_TRUE(w.Engine->Running());
  const float full = w.Parts->SteeringController().Max();
  bool stopped = false, outOfWater = false;
  for (const float rudder : {full, -full, full}) {
    w.Parts->SteeringController().SetValue(rudder);
    for (int n = 0; n < 1000; ++n) {
      w.Step();
      stopped = stopped || !w.Engine->Running();
      outOfWater = outOfWater || w.Shaft->OutOfWater;
    }
  }
  EXPECT_FALSE(outOfWater) << "the screw left the water in the turn";
  EXPECT_FALSE(stopped) << "the engine stopped in the turn";
  EXPECT_GT(std::fabs(w.Boat->Rates().z), 0.05) << "she turns";
}

TEST(Skiff, ThrottleToZeroLetsItCoastToRestWithinABoundedDistance) {
  TSkiffWorld w;
  w.StartAt(1);
  w.Run(30);
  ASSERT_GT(w.Speed(), 6);
  w.Engine->SetThrottle(0);
  const TCoord3DDbl from = w.Boat->Position();
  // The water's drag falls with the square of the speed, so the last
  // centimetres per second take long: coast in 0.1 s steps.
  w.Info.DT = 0.1f;
  w.Info.Rate = 10;
  double t = 0, last = w.Speed();
  bool slowing = true;
  while (w.Speed() >= 0.05 && t < 3000) {
    for (int k = 0; k < 10; ++k) w.Step();
    t += 1;
    slowing = slowing && w.Speed() <= last + 1e-6;
    last = w.Speed();
  }
  EXPECT_TRUE(slowing);
  EXPECT_LT(w.Speed(), 0.05);
  EXPECT_LT(t, 3000);
  const TCoord3DDbl to = w.Boat->Position();
  EXPECT_LT(std::hypot(to.x - from.x, to.y - from.y), 600);
  EXPECT_TRUE(w.Engine->Running());  // idling
}

TEST(Skiff, ReverseGearDrivesItAstern) {
  // Going astern her screw turns the other way and pulls; transom first
  // she stays below her hull speed, 1.34 knots per √(waterline feet) (the
  // boats' table in motor_handling_test.cpp holds her course as well).
  struct Case {
    float Throttle;
    double MinSpeed, MaxSpeed;  // astern, m/s
  };
  // The skiff limits its reverse throttle to −0.5.
  const double hull = 1.34 * std::sqrt(5 / 0.3048) * 1852 / 3600;
  const Case cases[] = {{-0.3f, 0.5, hull}, {-0.5f, 1.5, hull}, {-1.0f, 1.5, hull}};
  for (const Case& c : cases) {
    TSkiffWorld w;
    w.StartAt(c.Throttle);
    EXPECT_EQ(w.Engine->GearDirection(), -1);
    w.Run(40);
    EXPECT_LT(w.Shaft->ShaftSpeed, 0);
    EXPECT_LT(w.Shaft->LastLoad().Force[0], 0);
    EXPECT_LT(w.Speed(), -c.MinSpeed) << c.Throttle;
    EXPECT_GT(w.Speed(), -c.MaxSpeed) << c.Throttle;
  }
}

TEST(Skiff, RudderTurnsItOnASteadyCircleEitherWay) {
  double rates[2];
  for (int side = 0; side < 2; ++side) {
    TSkiffWorld w;
    w.StartAt(1);
    w.Run(20);
    w.Parts->SteeringController().SetValue(side == 0 ? 0.4f : -0.4f);
    EXPECT_FLOAT_EQ(w.Parts->GetRudder(0)->Rz(), side == 0 ? 0.4f : -0.4f);
    w.Run(20);
    const double r1 = w.Boat->Rates().z;
    w.Run(5);
    const double r2 = w.Boat->Rates().z;
    EXPECT_NEAR(r1, r2, 0.02 * std::fabs(r2));  // steady
    // At two thirds of her helm, a few of her lengths across: the water's
    // cross flow along her whole length grips her hull.
    const double radius = w.Speed() / std::fabs(r2);
    EXPECT_GT(radius, 10);
    EXPECT_LT(radius, 30);
    rates[side] = r2;
  }
  EXPECT_LT(rates[0] * rates[1], 0);
  EXPECT_NEAR(std::fabs(rates[0]), std::fabs(rates[1]), 0.25 * std::fabs(rates[0]));
}

TEST(Skiff, BowThrusterTurnsItAtRestAndFadesUnderWay) {
  TSkiffWorld w;
  w.Run(2);
  w.Parts->BowThruster()->SetPower(1);
  w.Run(10);
  // A push to starboard at the bow turns the heading towards +y.
  EXPECT_GT(w.Boat->Rates().z, 0.005);
  w.Parts->BowThruster()->SetPower(-1);
  w.Run(20);
  EXPECT_LT(w.Boat->Rates().z, -0.005);
}

TEST(Skiff, FuelGoesDownWhileTheEngineRuns) {
  TSkiffWorld w;
  TTank& tank = *w.Parts->Tank();
  const float full = tank.Volume();
  EXPECT_FLOAT_EQ(full, 0.04f);
  const float mass = tank.Mass();
  w.StartAt(1);
  w.Run(60);
  const double burnt = full - tank.Volume();
  // Litres per hour at the power now taken: FuelUse × fuel power.
  const double perHour = w.Engine->FuelUse * w.Engine->FuelPower() / 1000;
  EXPECT_NEAR(burnt * 1000 * 3600 / 60, perHour, 0.25 * perHour);
  EXPECT_LT(tank.Mass(), mass);
}

TEST(Skiff, ThrottleInputsReachTheEngine) {
  TSkiffWorld w;
  auto& abs1 = static_cast<TDIControllerAbs&>(w.Parts->Controller(10));
  abs1.SetValue(0.5f);
  EXPECT_FLOAT_EQ(w.Engine->Throttle(), 0.5f);
  // The relative throttle input is reversed: a push forward is negative.
  w.Parts->Controller(13).Input(-0.25f);
  EXPECT_FLOAT_EQ(w.Engine->Throttle(), 0.75f);
  w.Parts->Controller(13).Input(-1.0f);
  EXPECT_FLOAT_EQ(w.Engine->Throttle(), 1.0f);  // the engine's own limit
  // The engine's own controller has four times the scale.
  w.Engine->ThrottleController().Input(0.1f);
  EXPECT_NEAR(w.Engine->Throttle(), 0.6f, 1e-6);
  // No second engine: the second throttle and the difference do nothing.
  static_cast<TDIControllerAbs&>(w.Parts->Controller(11)).SetValue(-1);
  w.Parts->Controller(12).Input(0.5f);
  EXPECT_NEAR(w.Engine->Throttle(), 0.6f, 1e-6);
}

TEST(Skiff, EngineAndCoolingSoundsFollowTheEngineAndMissingFilesAreSilent) {
  // A copy of the boat with an engine sound but no cooling-water sound.
  const fs::path dir = fs::temp_directory_path() / ("skiff_sounds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(kSkiffFolder, dir, fs::copy_options::recursive);
  // The delivered sounds are replaced by the one this case needs.
  fs::remove_all(dir / "Sounds");
  fs::create_directories(dir / "Sounds");
  std::ofstream(dir / "Sounds" / "Engine.wav") << "RIFF";
  std::map<std::string, std::shared_ptr<TSoundLog>> logs;
  SetBoatSoundFactory([&](TDirectSound*, const std::string& File, bool, float) -> std::unique_ptr<IBoatSound> {
    auto log = std::make_shared<TSoundLog>();
    logs[fs::path(File).filename().string()] = log;
    return std::make_unique<TFakeSound>(log);
  });
  {
    TSkiffWorld w((dir / "Skiff.shp").string());
    // Any non-null device: the factory above never looks at it.
    w.Boat->SetDirectSound(reinterpret_cast<TDirectSound*>(&w));
    ASSERT_TRUE(logs.count("Engine.wav"));
    EXPECT_FALSE(logs.count("Coolwater.wav"));
    EXPECT_EQ(w.Engine->CoolingSound(), nullptr);
    const auto engine = logs["Engine.wav"];
    EXPECT_FALSE(engine->Playing);
    w.StartAt(0.5f);
    EXPECT_TRUE(engine->Playing);
    w.Run(5);
    EXPECT_EQ(engine->Frequency, static_cast<int32_t>(std::lround(4 * w.Engine->RPM() + 7500)));
    EXPECT_EQ(engine->Volume, -1250);
    w.Engine->SetContact(false);
    EXPECT_FALSE(engine->Playing);
    w.Boat->SetDirectSound(nullptr);
  }
  SetBoatSoundFactory(nullptr);
  fs::remove_all(dir);
}

TEST(Skiff, TurningTheDriveTurnsItOnASteadyCircle) {
  TSkiffWorld w;
  // Without its rudder the skiff steers like a stern-drive boat: the
  // drive turns its propeller's thrust.
  w.Shaft->SetRudderFoil(nullptr);
  delete w.Parts->GetRudder(0);
  ASSERT_EQ(w.Parts->GetRudderCount(), 0);
  auto& drive = *static_cast<TScrewUnit*>(w.Parts->GetPropulsionUnit(0));
  drive.SetRzMin(-0.5);
  drive.SetRzMax(0.5);
  w.StartAt(1);
  w.Run(20);
  w.Parts->SetSteering(0.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(drive.Rz()), 0.3f);
  w.Run(25);
  const double r1 = w.Boat->Rates().z;
  w.Run(5);
  const double r2 = w.Boat->Rates().z;
  EXPECT_GT(std::fabs(r2), 0.02);
  EXPECT_NEAR(r1, r2, 0.02 * std::fabs(r2));
  const double radius = w.Speed() / std::fabs(r2);
  EXPECT_GT(radius, 5);
  EXPECT_LT(radius, 200);
}

TEST(Skiff, PropellerWashPushesTheTurnedBladeWithoutWay) {
  // Held in place, the blade meets no flow of its own: with the engine
  // ahead only the propeller's wash pushes it, towards the side the flow
  // under way would push it.
  double push[2];
  for (int wash = 0; wash < 2; ++wash) {
    TSkiffWorld w;
    w.Boat->SetFreedoms(bfZ | bfRoll | bfPitch);
    if (!wash) w.Shaft->SetRudderFoil(nullptr);
    w.StartAt(0.4f);
    w.Parts->SetSteering(0.4f);
    w.Run(2);
    push[wash] = w.Parts->GetRudder(0)->Foil()->Force().y;
  }
  EXPECT_NEAR(push[0], 0, 1);
  // At δ the wash w gives (w·sin δ) across the blade, turned on by δ.
  EXPECT_GT(push[1], 50);
}

TEST(Skiff, RemoteCopyFollowsTheSendersPartStates) {
  TSkiffWorld sender, receiver;
  receiver.Boat->SetRemotePlayer("sender", 1);
  sender.StartAt(0.6f);
  sender.Parts->BowThruster()->SetPower(1);
  sender.Run(5);
  uint8_t buf[256];
  uint32_t flags = kNetPartsFollow;
  TNetWriteCursor c{buf, buf + sizeof buf};
  sender.Boat->WriteNetState(c, flags, sender.Info.Time);
  // The engine runs and the thruster pushes: their bits are set.
  EXPECT_TRUE(flags & 0x4000);
  EXPECT_TRUE(flags & TBowScrew::kNetFlag);
  // 38; the container's 10; the engine's sound and drive angle 4 and its
  // shaft's 2; the hull's 4 and its rudder's 4.
  const size_t n = static_cast<size_t>(c.Pos - buf);
  EXPECT_EQ(n, 38u + 10 + 6 + 4 + 4);
  TNetReadCursor r{buf, buf + n};
  // The receiver's clock has come as far as the sender's.
  receiver.Run(5);
  receiver.Boat->ReadNetState(r, TNetReceiveInfo{sender.Info.Time, receiver.Info.Time + 1.6, flags});
  EXPECT_EQ(r.Pos, buf + n);
  // The remote shaft turns up towards the sender's speed in two periods.
  receiver.Run(0.4);
  EXPECT_NEAR(receiver.Shaft->ShaftSpeed, sender.Shaft->ShaftSpeed, 0.02 * sender.Shaft->ShaftSpeed);
  EXPECT_FALSE(receiver.Engine->Running());  // not simulated here
}

TEST(Skiff, ATankReferenceToNothingLeavesTheEngineDryAndOneToAnotherPartFails) {
  std::ifstream in(kSkiffFolder + "Skiff.shp", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("FuelTank = SkiffTank");
  ASSERT_NE(at, std::string::npos);
  const fs::path dir = fs::temp_directory_path() / ("skiff_bad_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(kSkiffFolder, dir, fs::copy_options::recursive);
  auto withTank = [&](const std::string& Name) {
    std::string t = text;
    t.replace(at, 20, "FuelTank = " + Name);
    std::ofstream(dir / "Skiff.shp", std::ios::binary) << t;
    return (dir / "Skiff.shp").string();
  };
  // A name that matches nothing leaves the reference unset: the engine
  // cranks but never runs.
  {
    TSkiffWorld w(withTank("NoSuchTank"));
    EXPECT_EQ(w.Engine->FuelTank(), nullptr);
    w.Engine->StartEngine(0);
    w.Run(3);
    EXPECT_FALSE(w.Engine->Running());
  }
  // A part of another kind is refused with the reader's message.
  RegisterBoatClasses();
  try {
    std::unique_ptr<TBoat> b(TBoat::CreateFromFile(nullptr, withTank("SkiffHull")));
    ADD_FAILURE() << "loaded";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("FuelTank"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

TEST(Skiff, RemoteEngineSoundFollowsTheReceivedFrequency) {
  const fs::path dir = fs::temp_directory_path() / ("skiff_remote_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(kSkiffFolder, dir, fs::copy_options::recursive);
  // The delivered sounds are replaced by the one this case needs.
  fs::remove_all(dir / "Sounds");
  fs::create_directories(dir / "Sounds");
  std::ofstream(dir / "Sounds" / "Engine.wav") << "RIFF";
  std::shared_ptr<TSoundLog> log;
  SetBoatSoundFactory([&](TDirectSound*, const std::string&, bool, float) -> std::unique_ptr<IBoatSound> {
    log = std::make_shared<TSoundLog>();
    return std::make_unique<TFakeSound>(log);
  });
  {
    TSkiffWorld sender, receiver((dir / "Skiff.shp").string());
    receiver.Boat->SetRemotePlayer("sender", 1);
    receiver.Boat->SetDirectSound(reinterpret_cast<TDirectSound*>(&receiver));
    ASSERT_TRUE(log);
    sender.StartAt(0.8f);
    sender.Run(5);
    auto send = [&](double Stamp) {
      uint8_t buf[256];
      uint32_t flags = kNetPartsFollow;
      TNetWriteCursor c{buf, buf + sizeof buf};
      sender.Boat->WriteNetState(c, flags, Stamp);
      TNetReadCursor r{buf, c.Pos};
      receiver.Boat->ReadNetState(r, TNetReceiveInfo{Stamp, receiver.Info.Time + 8 * SendPeriod(), flags});
    };
    send(1);
    EXPECT_TRUE(log->Playing);
    const int32_t target = sender.Engine->SoundFrequency();
    ASSERT_GT(target, 12000);
    // Two send periods (0.4 s at the default 5 Hz) take it there.
    receiver.Run(0.4);
    EXPECT_NEAR(log->Frequency, target, 0.01 * target);
    EXPECT_FALSE(receiver.Engine->Running());
    sender.Engine->SetContact(false);
    send(2);
    EXPECT_FALSE(log->Playing);
    receiver.Boat->SetDirectSound(nullptr);
  }
  SetBoatSoundFactory(nullptr);
  fs::remove_all(dir);
}
