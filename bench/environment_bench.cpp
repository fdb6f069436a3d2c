// The environment's hot paths: the wave engine's batched queries (heights,
// and heights with orbital velocities, as the water pressure engine asks
// them for a hull's vertices), the wave field's grid sampling, and one
// water pressure pass over closed meshes half submerged on a three-wave
// sea, beside the same grid with a running hull's bow wave on it.
// "ns/sample/wave" is the time per sample and per contribution; the
// time of a SampleGrid or CalcForces is the benchmark's own time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "boat/box_meshes.h"
#include "boat/hull_waves.h"
#include "boat/hulls.h"
#include "environment/hydro_engine.h"
#include "environment/hydro_test_meshes.h"
#include "environment/wave_engine.h"

namespace {

TWaveRecord NoWaves() {
  TWaveRecord r;
  r.WaveMode = wmNone;
  return r;
}

// Up to five waves of different lengths and directions, all moving.
void AddWaves(TWaveEngine& engine, int count) {
  engine.SetWaveParams(NoWaves());
  const float lengths[] = {15, 20, 9, 31, 45};
  for (int i = 0; i < count; ++i) engine.AddWaveFieldWave(0.4f * i, 0.02f * lengths[i], lengths[i]);
  TSimInfo info{};
  info.Time = 12.3;
  for (int i = 0; i < engine.WaveCount(); ++i) engine.Wave(i)->Advance(info);
}

std::vector<TWaterSample> HullPoints(int count) {
  std::vector<TWaterSample> s(count);
  for (int i = 0; i < count; ++i) {
    s[i].x = (i % 50) * 0.2 - 5;
    s[i].y = (i / 50) * 0.15 - 1.5;
    s[i].z = -0.5 + (i % 7) * 0.1;
  }
  return s;
}

void PerSampleAndWave(benchmark::State& state, int samples, int waves) {
  state.SetItemsProcessed(state.iterations() * samples);
  state.counters["ns/sample/wave"] =
      benchmark::Counter(double(samples) * waves, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_GetHeights(benchmark::State& state) {
  const int waves = static_cast<int>(state.range(0));
  TWaveEngine engine;
  AddWaves(engine, waves);
  std::vector<TWaterSample> s = HullPoints(1000);
  for (auto _ : state) {
    engine.GetHeights(1000, s.data());
    benchmark::DoNotOptimize(s.data());
  }
  PerSampleAndWave(state, 1000, waves);
}
BENCHMARK(BM_GetHeights)->Arg(1)->Arg(3)->Arg(5);

void BM_GetHeightsAndVelocities(benchmark::State& state) {
  const int waves = static_cast<int>(state.range(0));
  TWaveEngine engine;
  AddWaves(engine, waves);
  std::vector<TWaterSample> s = HullPoints(1000);
  for (auto _ : state) {
    engine.GetHeightsAndVelocities(1000, s.data());
    benchmark::DoNotOptimize(s.data());
  }
  PerSampleAndWave(state, 1000, waves);
}
BENCHMARK(BM_GetHeightsAndVelocities)->Arg(1)->Arg(3)->Arg(5);

// The wave field's finest level: a 129 × 129 vertex grid at 0.5 m.
void BM_SampleGrid(benchmark::State& state) {
  const int waves = static_cast<int>(state.range(0));
  TWaveEngine engine;
  AddWaves(engine, waves);
  constexpr int n = 129;
  std::vector<TWaveGridSample> grid(n * n);
  for (int i = 0; i < n * n; ++i) grid[i].GridPoint = {(i % n) * 0.5f - 32, (i / n) * 0.5f - 32};
  for (auto _ : state) {
    engine.SampleGrid({100, 200, 0}, n * n, grid.data());
    benchmark::DoNotOptimize(grid.data());
  }
  PerSampleAndWave(state, n * n, waves);
}
BENCHMARK(BM_SampleGrid)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same grid on the same sea with the bow wave of a Skiff-sized hull
// (5 m, 1.8 m wide) running at 6 m/s through the grid's middle.
void BM_SampleGridBowWave(benchmark::State& state) {
  TWaveEngine engine;
  AddWaves(engine, 3);
  THull hull(nullptr);
  std::vector<TCoord3D> v;
  std::vector<uint16_t> i;
  MakeBoxMesh(-2.5f, -0.9f, 0, 2.5f, 0.9f, 0.8f, 1, v, i);
  hull.SetHullMesh(v, i);
  hull.SetWaterlineLen(5);
  hull.SetWaterlineWidth(1.8f);
  hull.SetPosition({100, 200, 0});
  TBowWave wave(hull, engine);
  wave.InitFromHull(-2.5, 2.5, 5, 5, 1.8f);
  TSimInfo info{};
  info.DT = 0.02f;
  info.Rate = 50;
  wave.Advance(info);
  for (int n = 0; n < 1500; ++n) wave.Update({0, 0, 0}, info, 0, 5, -2.4f, 2.4f, 600, -400, -6);
  constexpr int n = 129;
  std::vector<TWaveGridSample> grid(n * n);
  for (int k = 0; k < n * n; ++k) grid[k].GridPoint = {(k % n) * 0.5f - 32, (k / n) * 0.5f - 32};
  for (auto _ : state) {
    engine.SampleGrid({100, 200, 0}, n * n, grid.data());
    benchmark::DoNotOptimize(grid.data());
  }
  PerSampleAndWave(state, n * n, 4);
}
BENCHMARK(BM_SampleGridBowWave)->Unit(benchmark::kMicrosecond);

// A closed sphere of 2 × s × (r − 1) triangles, half submerged and moving,
// with dynamic forces, friction and waterline segments on.
void BM_CalcForces(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  const int segments = triangles == 500 ? 25 : triangles == 2000 ? 50 : 100;
  const int rings = triangles / (2 * segments) + 1;
  TWaveEngine engine;
  AddWaves(engine, 3);
  const TTestMesh mesh = MakeSphereMesh({0, 0, 0}, 2, segments, rings);
  THydroEngine hydro;
  hydro.Water.Surface = &engine;
  hydro.Water.Cf = 0.004f;
  hydro.SetOptions(hoDynamic | hoWaterline);
  hydro.SetMesh(mesh.VertexCount(), sizeof(TCoord3D), mesh.Vertices.data(), mesh.IndexCount(), mesh.Indices.data());
  TD3DMatrixDbl world{};
  world._11 = world._22 = world._33 = world._44 = 1;
  TD3DMatrixDbl inverse = world;
  hydro.TransformVertices(world);
  hydro.KeepPreviousPositions();
  world._41 = 0.05;
  inverse._41 = -0.05;
  THydroForces f;
  for (auto _ : state) {
    hydro.KeepPreviousPositions();
    hydro.PrepareVertices(world);
    hydro.CalcForces(inverse, hmWater, 50, f);
    benchmark::DoNotOptimize(f);
  }
  state.counters["triangles"] = hydro.TriangleCount();
}
BENCHMARK(BM_CalcForces)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
