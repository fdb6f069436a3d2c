// One boat frame (pre-simulate, begin, three force passes with the
// integration after each, end of the simulate pass) for the box barge with
// hull meshes of about 500, 2000 and 8000 triangles on a three-wave sea.
// The benchmark's time is the frame's time; target for the 2000-triangle
// hull: under 0.5 ms. And the shipped barge's frame from her own file.
#include <benchmark/benchmark.h>

#include <string>

#include "boat/boat_files.h"
#include "boat/boat_testing.h"


namespace {

void BM_BoatFrame(benchmark::State& state) {
  boat_testing::TBargeSetup setup;
  setup.Subdivisions = static_cast<int>(state.range(0));
  boat_testing::TBargeWorld world(setup);
  // Three moving waves of different lengths and directions.
  const float lengths[] = {15, 20, 9};
  for (int i = 0; i < 3; ++i) world.Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
  world.Run(2);
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Hull->HullEngine()->TriangleCount();
}

// One frame of the shipped barge from her own boat file, as the program
// loads her, lying on the same sea.
void BM_BargeBoatFrame(benchmark::State& state) {
  boat_testing::TCalmWater world;
  const float lengths[] = {15, 20, 9};
  for (int i = 0; i < 3; ++i) world.Scene.WaveEngine().AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
  world.Start(TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/Barge/Barge.boat"));
  world.Run(2);
  for (auto _ : state) world.Step();
  state.counters["triangles"] = world.Parts->GetHull(0)->HullEngine()->TriangleCount();
}

}  // namespace

BENCHMARK(BM_BargeBoatFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);
// 12·N² triangles: 432, 2028 and 8112.
BENCHMARK(BM_BoatFrame)->Arg(6)->Arg(13)->Arg(26)->Unit(benchmark::kMicrosecond);
