// The terrain's hot paths: the level-of-detail update and draw while the
// camera flies a fixed path over an 8 x 8 patch terrain (budgets of 2000
// and 5000 triangles; splits and merges per frame are counters), and
// height queries against loaded patches ("queries" per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "environment/scenery_patch.h"
#include "environment/terrain_mesh.h"
#include "environment/terrain_test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 8, kTiles = 32;
constexpr float kTile = 10.0f;

struct TTerrain {
  TTerrain() {
    dir = fs::temp_directory_path() / ("terrain_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double x0 = -0.5 * kSide * kTiles * kTile;
    for (int i = 0; i < kSide * kSide; ++i) {
      const int row = i / kSide, col = i % kSide;
      auto h = [=](int r, int c) {
        const int R = row * kTiles + r, C = col * kTiles + c;
        return 30 * std::sin(R * 0.05) * std::cos(C * 0.043) + 4 * std::sin(R * 0.31 + C * 0.17);
      };
      const std::string path = (dir / ("p" + std::to_string(i))).string();
      terrain_test::TPatchWriter({false, kTiles, 99, h}).Write(path);
      patches.push_back(std::make_unique<TSceneryPatch>(
          nullptr, path, kTiles, TCoord3DDbl{x0 + row * kTiles * kTile, x0 + col * kTiles * kTile, 0}, kTile));
      patches.back()->Load();
    }
  }
  ~TTerrain() {
    patches.clear();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::vector<std::unique_ptr<TSceneryPatch>> patches;
};

TTerrain& Terrain() {
  static TTerrain t;
  return t;
}

// A camera 60 m up looking north-east and down, by its position.
TTerrainView View(double X, double Y) {
  TTerrainView v{};
  v.Camera = {X, Y, 60};
  // Depth along (1, 1, -0.5)/1.5; screen axes across and up.
  const double dx = 1 / 1.5, dy = 1 / 1.5, dz = -0.5 / 1.5;
  const double ax = -std::sqrt(0.5), ay = std::sqrt(0.5), az = 0;
  const double ux = -dx * dz, uy = -dy * dz, uz = dx * dx + dy * dy;
  double* m = v.ViewProjection;
  const double o[3] = {X, Y, 60};
  auto col = [&](int c, double x, double y, double z) {
    m[c] = x, m[4 + c] = y, m[8 + c] = z, m[12 + c] = -(x * o[0] + y * o[1] + z * o[2]);
  };
  col(0, ax, ay, az);
  col(1, ux, uy, uz);
  col(2, dx, dy, dz);
  col(3, dx, dy, dz);
  v.DepthRange = 5000;
  return v;
}

void BM_TerrainLODFlight(benchmark::State& state) {
  TTerrain& t = Terrain();
  const int budget = static_cast<int>(state.range(0));
  TTerrainMesh mesh(budget);
  mesh.SetBudget(budget, kSide * kSide);
  std::vector<TTerrainVertex> vertices;
  std::vector<uint16_t> indices;
  int frame = 0;
  int64_t splits = 0, merges = 0;
  for (auto _ : state) {
    // A circle of 800 m radius, one lap in 600 frames.
    const double a = frame * 2 * M_PI / 600;
    mesh.Update(t.patches, kSide, View(800 * std::cos(a), 800 * std::sin(a)), frame == 0);
    mesh.Draw(vertices, indices);
    splits += mesh.Splits(), merges += mesh.Merges();
    benchmark::DoNotOptimize(indices.data());
    ++frame;
  }
  state.counters["splits/frame"] = benchmark::Counter(double(splits) / frame);
  state.counters["merges/frame"] = benchmark::Counter(double(merges) / frame);
  state.counters["leaves"] = mesh.VisibleLeaves();
}
BENCHMARK(BM_TerrainLODFlight)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PatchHeightQueries(benchmark::State& state) {
  TTerrain& t = Terrain();
  TSceneryPatch& p = *t.patches[9];
  const double S = kTiles * kTile;
  double x = 0.37, y = 0.11;
  for (auto _ : state) {
    x += 0.6180339887;
    y += 0.4142135623;
    x -= std::floor(x), y -= std::floor(y);
    benchmark::DoNotOptimize(p.GetHeight(p.X0() + x * S, p.Y0() + y * S));
  }
  state.counters["queries"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatchHeightQueries);

}  // namespace
