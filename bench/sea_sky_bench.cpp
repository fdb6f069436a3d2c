// The sea and sky's per-frame work without a device: the wave field's grid
// layout (view volume cut, rows) plus its sampling of a two-wave sea at the
// default and the finest resolution, the sun's and sky's lighting update,
// the clouds' drift and the environment block's round trip. The time of one
// iteration is one frame's share of that work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "environment/cloud_layers.h"
#include "environment/environment_block.h"
#include "environment/ext_scene.h"
#include "environment/sky_dome.h"
#include "environment/wave_engine.h"
#include "environment/wave_field_grid.h"
#include "foundation/wire_io.h"

namespace {

// Builds a view volume for a camera 3 above the origin, pitched 0.3 rad down and turned by Yaw. f,
// r and u are perpendicular unit vectors, and each corner ray is f plus a share of r and u.
// Corners 0 to 3 lie at depth 1 and 4 to 7 at depth 20000, in the same order round the rectangle.
TWaveFieldView View(double Yaw) {
  TWaveFieldView v;
  v.Camera = {0, 0, 3};
  const double pitch = -0.3;
  const double f[3] = {std::cos(pitch) * std::cos(Yaw), std::cos(pitch) * std::sin(Yaw), std::sin(pitch)};
  const double r[3] = {-std::sin(Yaw), std::cos(Yaw), 0};
  const double u[3] = {-std::sin(pitch) * std::cos(Yaw), -std::sin(pitch) * std::sin(Yaw), std::cos(pitch)};
  v.Forward = {float(f[0]), float(f[1]), float(f[2])};
  // Half extents at depth 1 for a 4:3 picture: ty is about 0.315 and tx about 0.420.
  const double ty = std::tan(0.305), tx = ty * 4 / 3;
  const double uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = f[k] + uv[i][0] * tx * r[k] + uv[i][1] * ty * u[k];
    v.Corners[i] = {d[0], d[1], 3 + d[2]};
    // The camera height is added after scaling, so that near and far corners stay on one ray from
    // the camera.
    v.Corners[i + 4] = {d[0] * 20000, d[1] * 20000, 3 + d[2] * 20000};
  }
  v.ViewDistance = 5000;
  return v;
}

void BM_WaveFieldGridUpdateAndSample(benchmark::State& state) {
  TWaveEngine engine;
  TWaveRecord r;
  r.WaveMode = wmGiven;
  engine.SetWaveParams(r);
  TWaveFieldGrid grid(static_cast<int32_t>(state.range(0)));
  // Sized once, outside the timing, so the vertex count must not grow in later updates.
  std::vector<TWaveGridSample> samples(grid.VertexCount());
  double yaw = 0;
  for (auto _ : state) {
    // A small turn per iteration gives each frame a new view: 1000 iterations turn it by 1 rad.
    yaw += 0.001;
    const TWaveFieldView v = View(yaw);
    grid.Update(v, engine.GetBaseHeight(0, 0), engine.AmplitudeSum(), engine.ShortestWaveLength());
    grid.FillSamples(samples.data());
    engine.SampleGrid(v.Camera, grid.VertexCount(), samples.data());
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["vertices"] = grid.VertexCount();
}
BENCHMARK(BM_WaveFieldGridUpdateAndSample)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_SkyAndCloudsFrame(benchmark::State& state) {
  TExtScene scene(nullptr);
  auto* dome = new TSkyDome(&scene);
  auto* clouds = new TClouds(&scene);
  clouds->SetParent(&scene);
  TCloudLayerSlot slots[kCloudLayerSlots] = {{800, 0, 1}, {2000, 1, 1}, {4000, 2, 1}, {7000, 3, 1}};
  clouds->SetLayers(slots);
  TSimInfo s{};
  s.DT = 0.02f;
  s.DateTime = 46100.3;
  TSkyLighting l;
  for (auto _ : state) {
    // DateTime counts in days, so this step is the same 0.02 s as DT.
    s.DateTime += 0.02 / 86400;
    dome->UpdateLighting(s, 0.8, 0.1, {0, 0, 2}, l);
    clouds->Simulate(s);
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_SkyAndCloudsFrame)->Unit(benchmark::kMicrosecond);

void BM_EnvironmentBlockRoundTrip(benchmark::State& state) {
  TEnvironmentBlock b;
  for (auto& c : b.Clouds) c = {1500, 2, 1};
  b.Water.WaveMode = wmGiven;
  for (auto& w : b.Water.Waves) w = {0.5f, 20, 0.3f, 1};
  uint8_t buffer[kEnvironmentBlockMaxBytes];
  for (auto _ : state) {
    const size_t n = WriteEnvironmentBlock(buffer, sizeof buffer, b);
    // The reader gets just the n bytes written, not the whole buffer.
    TWireReader reader(buffer, n, "Environment block");
    // A fresh block per iteration, so its construction is part of the measured time.
    TEnvironmentBlock out;
    benchmark::DoNotOptimize(ReadEnvironmentBlock(reader, out));
  }
}
BENCHMARK(BM_EnvironmentBlockRoundTrip);

}  // namespace
