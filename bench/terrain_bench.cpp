// The terrain's hot paths: the level-of-detail update and draw while the
// camera flies a fixed path over an 8 x 8 patch terrain (budgets of 2000
// and 5000 triangles; splits and merges per frame are counters), the same
// flight drawn every frame through the device buffers on the off-screen
// OpenGL device, and height queries against loaded patches ("queries" per
// second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine3d/device/d3d_buffers.h"
#include "engine3d/device/d3d_stateblocks.h"
#include "engine3d/device/device_test_support.h"
#include "engine3d/device/direct3d.h"
#include "environment/scenery.h"
#include "environment/scenery_patch.h"
#include "foundation/matrices.h"
#include "platform/graphics/gl_device.h"
#include "environment/terrain_mesh.h"
#include "environment/terrain_test_files.h"

namespace {

namespace fs = std::filesystem;

// A patch is 32 * 10 = 320 m wide and the whole terrain 8 * 320 = 2560 m. Laid out round the
// origin it reaches 1280 m each way, so the 800 m circle of the flights stays above it.
constexpr int kSide = 8, kTiles = 32;
constexpr float kTile = 10.0f;

// Writes one file per patch into a folder named after the process, so that two runs at once do not
// share files, and loads each patch straight away. Patch i stands at row i / 8 along X and column
// i % 8 along Y; Update gets the patches in this order together with kSide.
struct TTerrain {
  TTerrain() {
    dir = fs::temp_directory_path() / ("terrain_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double x0 = -0.5 * kSide * kTiles * kTile;
    for (int i = 0; i < kSide * kSide; ++i) {
      const int row = i / kSide, col = i % kSide;
      auto h = [=](int r, int c) {
        // Heights are taken at grid positions of the whole terrain, not of the patch: r = 32 in
        // row 0 and r = 0 in row 1 both give R = 32, so the surface runs on across the patch
        // borders.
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
    // The patches go before the folder they were loaded from.
    patches.clear();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::vector<std::unique_ptr<TSceneryPatch>> patches;
};

TTerrain& Terrain() {
  // Built at the first call and shared by the benchmarks, which call this before their timed
  // loops, so that writing and loading 64 files is not measured.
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
  // At right angles to the depth axis (2/3, 2/3, -1/3): up is (2/9, 2/9, 8/9), and their product
  // is 4/27 + 4/27 - 8/27 = 0.
  const double ux = -dx * dz, uy = -dy * dz, uz = dx * dx + dy * dy;
  double* m = v.ViewProjection;
  const double o[3] = {X, Y, 60};
  // Fills column c of a matrix for row vectors: the axis in the first three rows, and below it the
  // offset that brings the camera's own position to 0.
  auto col = [&](int c, double x, double y, double z) {
    m[c] = x, m[4 + c] = y, m[8 + c] = z, m[12 + c] = -(x * o[0] + y * o[1] + z * o[2]);
  };
  col(0, ax, ay, az);
  col(1, ux, uy, uz);
  col(2, dx, dy, dz);
  // w is the depth too, so dividing by it gives the perspective; x / w = 1 lies 45 degrees off the
  // axis.
  col(3, dx, dy, dz);
  v.DepthRange = 5000;
  return v;
}

// The mesh lives through the whole run, so each update starts from the triangulation of the frame
// before. The position follows from the frame number and not from the clock, so a slow machine
// flies the same path: about 8.4 m a frame, less than one tile.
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
  // The leaves of the last frame only, unlike the two averages above.
  state.counters["leaves"] = mesh.VisibleLeaves();
}
BENCHMARK(BM_TerrainLODFlight)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Update and draw per frame as the scenery does it: the mesh's lists
// written into discard-locked dynamic buffers and drawn as one indexed
// triangle list on the off-screen OpenGL device (software rendering when
// that is all there is).
class TDeviceFlight {
 public:
  // Returns early when there is no graphics system or no device, leaving the later members null;
  // Ready tells the caller. The device list and the viewer are set before Initialize, and the
  // buffers and the state block are made after it.
  explicit TDeviceFlight(int Budget) : mesh(Budget) {
    std::string error;
    system = CreateOffscreenGraphicsSystem(&error);
    if (!system) return;
    list = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, system.get());
    if (list->GetCount() == 0) return;
    view.Width = 320, view.Height = 240;
    d3d = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, nullptr,
                                      MakeDelegate<&TDeviceFlight::Render3D>(this), nullptr);
    d3d->SetDeviceList(list.get());
    d3d->SetViewer(&view);
    d3d->Initialize();
    mesh.SetBudget(Budget, kSide * kSide);
    // Room for 2 vertices and 6 indices per triangle of the budget: 4000 and 12000 at 2000.
    // Render3D copies the mesh's lists without comparing sizes, so they must fit here, and the
    // 16-bit indices keep a vertex list below 65536.
    vb = d3d->BufferManager().CreateVertexBufferDynamic(kTerrainFVF, 2 * Budget, sizeof(TTerrainVertex));
    ib = d3d->BufferManager().CreateIndexBufferDynamic(D3DFMT_INDEX16, 6 * Budget);
    TD3DStateBlockDesc desc;
    desc.Name = "Scenery";
    desc.ColorOp = D3DTOP_SELECTARG2;
    desc.FVF = kTerrainFVF;
    desc.VertexBuffer = vb.get();
    desc.IndexBuffer = ib.get();
    block = d3d->StateBlockManager().CreateStateBlock(desc);
  }
  // The state block holds plain pointers to both buffers, so it goes first, and the buffers go
  // before the TDirect3D whose manager made them. The device list and the graphics system follow
  // as members, the system last because it is declared first.
  ~TDeviceFlight() {
    block.reset();
    vb.reset();
    ib.reset();
    d3d.reset();
  }
  bool Ready() const { return d3d && vb && ib && block; }

  // Render comes back into Render3D through the delegate given in the constructor, so the mesh has
  // to be updated before it.
  void Frame(const TTerrainView& View, bool First) {
    mesh.Update(Terrain().patches, kSide, View, First);
    d3d->Render();
  }

  void Render3D(TObject*) {
    mesh.Draw(vertices, indices);
    // With nothing in view there is nothing to lock or draw, and the frame adds no triangles to
    // the count.
    if (indices.empty()) return;
    TDirect3D& d = *d3d;
    TD3DMatrixDbl world;
    IdentityMatrix(world);
    d.SetWorldMatrix(world);
    d.SetLighting(false);
    block->Apply();
    // A discarding lock gives up the old contents, so the device need not finish with the last
    // frame's data first; in return the whole list is written anew each frame.
    std::memcpy(vb->Lock(0, int32_t(vertices.size()), D3DLOCK_DISCARD), vertices.data(),
                vertices.size() * sizeof(TTerrainVertex));
    vb->Unlock();
    std::memcpy(ib->Lock(0, int32_t(indices.size()), D3DLOCK_DISCARD), indices.data(),
                indices.size() * sizeof(uint16_t));
    ib->Unlock();
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size()), 0, uint32_t(indices.size() / 3));
    triangles += int64_t(indices.size() / 3);
  }

  TTerrainMesh mesh;
  int64_t triangles = 0;

 private:
  // Declared ahead of the list and the TDirect3D that use it, so that it is destroyed after them.
  std::unique_ptr<IGfxSystem> system;
  std::unique_ptr<TD3DDeviceList> list;
  TFakeForm form;
  TFakeView view{&form};
  std::unique_ptr<TDirect3D> d3d;
  std::unique_ptr<TD3DVertexBufferDynamic> vb;
  std::unique_ptr<TD3DIndexBufferDynamic> ib;
  std::unique_ptr<TD3DStateBlock> block;
  std::vector<TTerrainVertex> vertices;
  std::vector<uint16_t> indices;
};

void BM_TerrainDeviceFlight(benchmark::State& state) {
  // Called for its effect alone: the terrain is built here and not inside the first timed frame.
  Terrain();
  TDeviceFlight flight(static_cast<int>(state.range(0)));
  if (!flight.Ready()) {
    state.SkipWithError("no OpenGL context can be made");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    const double a = frame * 2 * M_PI / 600;
    flight.Frame(View(800 * std::cos(a), 800 * std::sin(a)), frame == 0);
    ++frame;
  }
  // Counted in Render3D from the indices really drawn, so a frame with an empty list lowers the
  // average.
  state.counters["triangles/frame"] = benchmark::Counter(double(flight.triangles) / frame);
  state.counters["leaves"] = flight.mesh.VisibleLeaves();
}
BENCHMARK(BM_TerrainDeviceFlight)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PatchHeightQueries(benchmark::State& state) {
  TTerrain& t = Terrain();
  // Patch 9 is row 1, column 1, so it has neighbours on all four sides.
  TSceneryPatch& p = *t.patches[9];
  const double S = kTiles * kTile;
  double x = 0.37, y = 0.11;
  for (auto _ : state) {
    x += 0.6180339887;
    y += 0.4142135623;
    // Keeps the fractions in [0, 1), so that each query falls inside the patch: x goes from 0.37
    // to 0.988, then 1.606 wraps to 0.606. The large steps scatter the queries over the 320 m
    // instead of asking for the same tile again and again.
    x -= std::floor(x), y -= std::floor(y);
    benchmark::DoNotOptimize(p.GetHeight(p.X0() + x * S, p.Y0() + y * S));
  }
  state.counters["queries"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatchHeightQueries);

}  // namespace
