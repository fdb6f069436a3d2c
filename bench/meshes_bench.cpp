// Mesh file load rate (a 100k-vertex mesh in three LODs) and the
// vertex-cache miss ratio (ACMR: transformed vertices per triangle with a
// 16-entry FIFO cache) before and after the vertex-cache optimisation; the
// mesh manager's shared lookups, whose time per mesh must stay flat from
// 10k to 100k shared meshes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <random>

#include "engine3d/device/device_test_support.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/meshes/mesh_manager.h"

namespace {

// A grid of (n + 1)^2 vertices and 2 n^2 triangles with its triangles in
// random order, the worst case for a vertex cache.
void Grid(int n, std::vector<TD3DMeshVertex>& v, std::vector<TD3DMeshFace>& f, uint32_t seed) {
  v.clear();
  f.clear();
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) v.push_back({{float(i), float(j), 0}, {0, 0, 1}, float(i) / n, float(j) / n});
  auto id = [&](int i, int j) { return uint32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      f.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1)}, 0});
      f.push_back({{id(i, j), id(i + 1, j + 1), id(i, j + 1)}, 0});
    }
  std::shuffle(f.begin(), f.end(), std::mt19937(seed));
}

double Acmr(const TD3DMeshLOD& lod) {
  std::deque<uint32_t> cache;
  size_t misses = 0;
  for (const auto& face : lod.Faces)
    for (uint32_t v : face.V) {
      if (std::find(cache.begin(), cache.end(), v) != cache.end()) continue;
      ++misses;
      cache.push_back(v);
      if (cache.size() > 16) cache.pop_front();
    }
  return lod.Faces.empty() ? 0 : double(misses) / double(lod.Faces.size());
}

void BM_MeshFileLoad(benchmark::State& state) {
  const std::string path = "/tmp/meshes_bench_" + std::to_string(getpid()) + ".mesh";
  {
    TD3DMeshPtr mesh(new TD3DMesh);
    std::vector<TD3DMeshVertex> v;
    std::vector<TD3DMeshFace> f;
    Grid(223, v, f, 1);  // about 50k vertices
    mesh->SetGeometry(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), true);
    Grid(157, v, f, 2);  // 25k
    mesh->AddLOD()->SetArrays(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), true);
    Grid(157, v, f, 3);  // 25k
    mesh->AddLOD()->SetArrays(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), true);
    mesh->GetAppearances()->Add(new TD3DAppearance);
    mesh->SaveToFile(path);
    state.counters["vertices"] = mesh->GetVertexCount(-1);
  }
  int64_t bytes = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f);
    std::fclose(f);
  }
  for (auto _ : state) {
    TD3DMeshPtr mesh(TD3DMesh::CreateFromFile(path));
    benchmark::DoNotOptimize(mesh->GetLODCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  std::remove(path.c_str());
}
BENCHMARK(BM_MeshFileLoad)->Unit(benchmark::kMillisecond);

void BM_MeshVertexCacheOptimize(benchmark::State& state) {
  TDeviceRig rig;
  rig.Create();
  std::vector<TD3DMeshVertex> v;
  std::vector<TD3DMeshFace> f;
  Grid(150, v, f, 4);
  double before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TD3DMeshPtr mesh(new TD3DMesh);
    mesh->SetGeometry(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), true);
    before = Acmr(*mesh->GetLOD(0));
    state.ResumeTiming();
    mesh->Optimize(moVertexCache, &rig.D3D, nullptr);
    state.PauseTiming();
    after = Acmr(*mesh->GetLOD(0));
    state.ResumeTiming();
  }
  state.counters["ACMR_before"] = before;
  state.counters["ACMR_after"] = after;
}
BENCHMARK(BM_MeshVertexCacheOptimize)->Unit(benchmark::kMillisecond)->Iterations(3);

// N shared named meshes, each asked for once more in another letter case,
// then all released (newest first, as a scene frees its visuals).
void BM_MeshManagerShared(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::string> names, upper;
  for (int i = 0; i < n; ++i) {
    names.push_back("mesh" + std::to_string(i));
    upper.push_back("MESH" + std::to_string(i));
  }
  for (auto _ : state) {
    TD3DMeshManager manager;
    std::vector<TD3DMeshPtr> held;
    held.reserve(size_t(n));
    for (int i = 0; i < n; ++i) held.push_back(manager.GetNamedMesh(names[size_t(i)], true));
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(manager.GetNamedMesh(upper[size_t(i)], true).Get());
    while (!held.empty()) held.pop_back();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
// The lookups alone: every one of N shared meshes asked for once more.
void BM_MeshManagerLookup(benchmark::State& state) {
  const int n = int(state.range(0));
  TD3DMeshManager manager;
  std::vector<TD3DMeshPtr> held;
  std::vector<std::string> upper;
  for (int i = 0; i < n; ++i) {
    held.push_back(manager.GetNamedMesh("mesh" + std::to_string(i), true));
    upper.push_back("MESH" + std::to_string(i));
  }
  for (auto _ : state)
    for (const std::string& name : upper) benchmark::DoNotOptimize(manager.FindShared(name));
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MeshManagerLookup)->RangeMultiplier(10)->Range(10000, 100000)->Arg(20000)->Arg(50000);

BENCHMARK(BM_MeshManagerShared)->RangeMultiplier(10)->Range(10000, 100000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
