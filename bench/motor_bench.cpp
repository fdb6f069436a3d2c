// The motor parts: one evaluation of the propeller's twelve blade elements;
// one full frame (pre-simulate, begin, three force passes with the
// integration after each, end of the simulate pass) of each shipped motor
// boat from her own boat file, as the program loads her, at full power on a
// three-wave sea; the same frame of a synthetic motor boat built in code (a
// 2000-triangle vee hull with its rudder, a tank, an engine on its shaft and
// propeller and a bow thruster), with or without a skiff's fittings
// (steering wheel, cooling-water squirt, stern flag, whip antenna), for the
// cost of a hull's triangles; and one update of a jet stream with all its
// 500 particles alive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boat/antennas.h"
#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boat_testing.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/box_meshes.h"
#include "boat/flags.h"
#include "boat/fuel_engines.h"
#include "boat/hull_waves.h"
#include "boat/hulls.h"
#include "boat/jet_drive.h"
#include "boat/jet_streams.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/screw_blades.h"
#include "boat/screw_frames.h"
#include "boat/tanks.h"
#include "boat/vee_hull_meshes.h"
#include "boat/water_squirts.h"
#include "boat/wheels.h"
#include "environment/ext_scene.h"

namespace {

void BM_PropellerBladeElements(benchmark::State& state) {
  TScrewBlades blades;
  blades.Diameter = 0.33f;
  blades.AreaBlade = 0.0143f;
  blades.PitchHoek = 0.445f;
  TScrewFlow flow;
  flow.Ux = -7;
  flow.Depth = 0.45;
  flow.Omega = 170;
  flow.InducedVelocity = -1.2;
  flow.Swirl = 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(flow);
    TScrewLoad load = EvaluateScrew(blades, flow);
    benchmark::DoNotOptimize(load);
  }
}

class TMotorWorld {
 public:
  TMotorWorld(int32_t Stations, bool Fittings) {
    RegisterBoatClasses();
    Scene.SetWindSpeed(0);
    Scene.SetPhysicsEnabled(true);
    const float lengths[] = {15, 20, 9};
    for (int i = 0; i < 3; ++i) Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
    Boat = new TBoat(nullptr);
    Parts = new TBoatFrames(Boat);
    Parts->SetMass(450);
    Parts->SetCG({-0.25, 0, 0.35});
    Parts->SetInertia({245, 965, 974});
    Parts->SetParent(Boat);
    Hull = new THull(Boat);
    TVeeHull shape;
    shape.Stations = Stations;
    shape.Subdivisions = 2;
    std::vector<TCoord3D> v;
    std::vector<uint16_t> i;
    MakeVeeHullMesh(shape, v, i);
    Hull->SetHullMesh(v, i);
    Hull->SetWaterlineLen(5);
    Hull->SetWaterlineWidth(1.8f);
    Hull->SetParent(Parts);
    auto* rudder = new TRudder(Boat);
    rudder->SetPosition({-2.45, 0, 0});
    rudder->SetRzMin(-0.6);
    rudder->SetRzMax(0.6);
    rudder->SetParent(Hull);
    auto* blade = new TRudderFoil(Boat);
    MakeBoxMesh(-0.125f, -0.015f, 0, 0.125f, 0.015f, 0.4f, 1, v, i);
    blade->SetHydroMesh(v, i);
    blade->SetPosition({0, 0, -0.45});
    blade->SetParent(rudder);
    auto* tank = new TTank(Boat);
    tank->MaxVolume = 0.04f;
    tank->SetPosition({-1, 0, 0.3});
    tank->SetParent(Parts);
    auto* unit = new TScrewUnit(Boat);
    unit->SetPosition({-1.6, 0, 0.25});
    unit->SetParent(Parts);
    Engine = new TFuelEngine(Boat);
    Engine->SetMass(120);
    Engine->MaxPower = 30, Engine->MaxRPM = 3000, Engine->MinRPM = 700, Engine->GearRatio = 0.5f;
    Engine->InertiaEngine = 0.3f, Engine->CanClutch = 0.1f, Engine->Efficiency = 0.3f;
    Engine->SetFuelTank(tank);
    Engine->SetParent(unit);
    auto* shaft = new TScrewFrame(Boat);
    shaft->SetPosition({-0.6, 0, -0.45});
    shaft->SetDiameter(0.33f);
    shaft->SetAreaBlade(0.01426f);
    shaft->SetPitchHoek(0.445f);
    shaft->SetRudderFoil(blade);
    shaft->SetParent(Engine);
    auto* thruster = new TBowScrew(Boat);
    thruster->SetPosition({1.5, 0, 0.1});
    thruster->SetParent(Parts);
    if (Fittings) AddFittings();
    Parts->Loaded();
    Boat->SetZ0(0.167f);
    Info.DT = 0.02f;
    Info.Rate = 50;
    Scene.StartSimulationTree(Info);
    List.AddBoat(&Scene, Boat, 0, 0, 0);
    Engine->StartEngine(0);
    for (int n = 0; n < 150; ++n) Step();
    Engine->SetThrottle(1);
    Parts->SetSteering(0.2f);
    for (int n = 0; n < 500; ++n) Step();
  }
  // As the Skiff carries them.
  void AddFittings() {
    auto* wheel = new TWheel(Boat);
    wheel->SetPosition({-0.4, 0, 1.1});
    wheel->SetRzFactor(-4);
    wheel->SetParent(Hull);
    Engine->R_kw = 12500;
    Engine->OmegaMax_kw = 6;
    Squirt = new TWaterSquirt(Boat);
    Squirt->SetPosition({-1.45, 0, 0.45});
    Squirt->SetRz(0.3);
    Squirt->SetParent(Engine);
    auto* antenna = new TAntenna(Boat);
    std::vector<TAntennaVertex> av;
    TAntenna::MakeVertices({{0, -0.0125f, 0}, {0, 0.0125f, 0}, {0, 0, 2}}, {}, 2, av);
    antenna->SetGeometry(av, {0, 1, 2}, {{-0.0125, -0.0125, 0}, {0.0125, 0.0125, 2}});
    antenna->SetMass(0.6f);
    antenna->SetEigenFrequency(1.2f);
    antenna->SetPosition({-0.3, 0.25, 1.25});
    antenna->SetParent(Parts);
    auto* flag = new TD3DFlag(Boat);
    flag->SetPosition({-2.55, 0, 1.7});
    flag->SetWidth(0.45f);
    flag->SetHeight(0.3f);
    flag->SetParent(Parts);
  }
  void Step() {
    Info.Time += Info.DT;
    Scene.PreSimulateTree();
    Scene.SimulateTree(Info);
  }

  TExtScene Scene{nullptr};
  TBoatList List;
  TBoat* Boat = nullptr;
  TBoatFrames* Parts = nullptr;
  THull* Hull = nullptr;
  TFuelEngine* Engine = nullptr;
  TWaterSquirt* Squirt = nullptr;
  TSimInfo Info{};
};

// The synthetic boat, not any shipped one. Argument 0: the hull's stations.
// Argument 1: 1 with the hull's bow wave on the sea, 0 with it taken off
// (the hull still drives it; nothing samples it). Argument 2: 1 with the
// fittings.
void BM_SyntheticVeeHullMotorBoatFrame(benchmark::State& state) {
  TMotorWorld world(static_cast<int32_t>(state.range(0)), state.range(2) != 0);
  if (state.range(1) == 0 && world.Hull->BowWave())
    world.Scene.WaveEngine().RemoveContribution(world.Hull->BowWave());
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Hull->HullEngine()->TriangleCount();
  state.counters["speed_m_s"] = world.Boat->BoatVelocity().x;
  state.counters["running"] = world.Engine->Running();
  if (world.Squirt) state.counters["droplets"] = world.Squirt->AliveCount();
}

// One frame of a jet stream whose 500 records are all alive: every particle
// updated, none emitted.
void BM_JetStreamUpdate(benchmark::State& state) {
  TExtScene scene(nullptr);
  scene.SetWindSpeed(5);
  auto* stream = new TJetStream(&scene);
  stream->SetPosition({0, 0, 1});
  stream->SetParent(&scene);
  stream->Speed = 25;
  stream->Radius = 0.08f;
  TSimInfo info;
  info.DT = 0.02f;
  info.Rate = 50;
  scene.StartSimulationTree(info);
  // A long first step fills the pool at once.
  info.DT = 1.5f;
  info.Rate = 1 / 1.5f;
  stream->Simulate(info);
  info.DT = 1e-4f;
  info.Rate = 1e4f;
  for (auto _ : state) {
    info.Time += info.DT;
    stream->Simulate(info);
  }
  state.counters["particles"] = stream->ActiveCount();
}

// One frame of a shipped motor boat from her boat file at full power over
// the same three-wave sea: every engine started and at full throttle, or
// every jet lever full ahead, her navigation lights on; for the Gannet, the
// twin-engine cruiser, also her bow thruster's and radar's parts.
void MotorBoatFromFile(benchmark::State& state, const char* Name) {
  boat_testing::TCalmWater world;
  const float lengths[] = {15, 20, 9};
  for (int i = 0; i < 3; ++i) world.Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
  world.Start(TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/" + Name + "/" + Name +
                                                 ".shp"));
  world.StartEngines();
  world.Drive(1);
  if (world.Boat->GetLightGroupCount() > 0) world.Boat->GetLightGroup(0)->SetActive(true);
  world.Run(20);
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Parts->GetHull(0)->HullEngine()->TriangleCount();
  state.counters["speed_m_s"] = world.Speed();
}

void BM_SkiffBoatFrame(benchmark::State& state) { MotorBoatFromFile(state, "Skiff"); }
void BM_GannetBoatFrame(benchmark::State& state) { MotorBoatFromFile(state, "Gannet"); }
void BM_TernBoatFrame(benchmark::State& state) { MotorBoatFromFile(state, "Tern"); }

// The physics frame of a fleet of N Skiffs from her own boat file on the
// same three-wave sea, spread 60 m apart in rows of eight, every engine at
// full throttle: what one boat costs as the scene fills, in µs a boat. Each
// hull samples the water at her own place; the other boats' waves are out
// of her reach.
void BM_SkiffFleetFrame(benchmark::State& state) {
  const int boats = static_cast<int>(state.range(0));
  boat_testing::TCalmWater world;
  const float lengths[] = {15, 20, 9};
  for (int i = 0; i < 3; ++i) world.Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
  const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/Skiff/Skiff.shp";
  world.Start(TBoat::CreateFromFile(nullptr, file));
  std::vector<TBoatFrames*> fleet{world.Parts};
  for (int i = 1; i < boats; ++i) {
    TBoat* boat = TBoat::CreateFromFile(nullptr, file);
    world.List.AddBoat(&world.Scene, boat, 60.0 * (i % 8), 60.0 * (i / 8), 0);
    fleet.push_back(boat->Parts());
  }
  world.Scene.StartSimulationTree(world.Info);
  for (TBoatFrames* parts : fleet) parts->GetEngine(0)->StartEngine(0);
  world.Run(3);
  for (TBoatFrames* parts : fleet) parts->GetEngine(0)->SetThrottle(1);
  world.Run(10);
  for (auto _ : state) world.Step();
  state.counters["boats"] = boats;
  double slowest = 1e9;
  for (TBoatFrames* parts : fleet) slowest = std::min(slowest, parts->Boat()->BoatVelocity().x);
  state.counters["slowest_m_s"] = slowest;
  // Seconds a boat.
  state.counters["per_boat"] =
      benchmark::Counter(boats, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PropellerBladeElements);
// 18 triangles a station gap and 18 for the two ends: 111 stations give 1998.
// A fixed count of frames, so that both forms run the same stretch of the
// drive (the tank runs dry on a long one).
BENCHMARK(BM_SyntheticVeeHullMotorBoatFrame)
    ->Args({111, 1, 0})
    ->Args({111, 1, 1})
    ->Args({111, 0, 0})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkiffBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GannetBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TernBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkiffFleetFrame)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Iterations(300)->Unit(benchmark::kMillisecond);
// Steps of 0.1 ms: the particles barely age, so all 500 stay alive.
BENCHMARK(BM_JetStreamUpdate)->Iterations(2000)->Unit(benchmark::kMicrosecond);
