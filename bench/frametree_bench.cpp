// The frame tree's costs.
//
// BM_FrameTree: one frame of the tree: pre-simulate, simulate (physics
// switched off, trackers, culling and level of detail) and render
// collection, for 1k, 5k and 20k components in a depth-4 tree of frames,
// each frame with one box-shaped drawable, while one top-level subtree
// turns every frame. Reports the time per frame (the Time column, ms), the
// heap allocations per frame (target: none in steady state) and how many
// drawables were drawn.
//
// BM_FrameTreePhysics: the same frame in the 20k-component scene with
// physics switched on and one body (a boat of four parts): the force
// passes should cost about the boat, not the scene.
//
// BM_LoadFrames / BM_FreeFrames: building (named frames owned by one owner,
// parented into the tree, as a model loader does) and freeing 10k and 50k
// frames; BM_LoadVRMLUses: a VRML world of one DEF and 10k or 50k USEs of
// it, loaded into frames and freed. The us/component counter must stay
// flat from 10k to 50k: nothing in loading or freeing may grow with the
// number of siblings.
//
// The device is a null scene device with a one-plane frustum (x >= 0), so
// the numbers are the tree's own cost without drawing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine3d/scenegraph/scene_device.h"
#include "engine3d/scenegraph/scenes.h"

#include "counting_allocator.h"

namespace {
using bench_allocations::Count;
using bench_allocations::Counting;
}  // namespace

namespace {

class TNullSceneDevice final : public ISceneDevice {
 public:
  void SetWorldMatrix(TDirect3D&, const TD3DMatrixDbl&) override { ++WorldMatrices; }
  void SetAmbient(TDirect3D&, uint32_t) override {}
  bool BoxInView(TDirect3D&, const TCoord3DDbl (&Corners)[8]) override {
    for (const TCoord3DDbl& c : Corners)
      if (c.x >= 0) return true;
    return false;
  }
  float ProjectionScale(TDirect3D&) override { return 700; }
  float FarPlane(TDirect3D&) override { return 3000; }
  void SetCameraFOV(TDirect3D&, float) override {}
  void SetCameraMatrix(TDirect3D&, const TD3DMatrixDbl&) override {}
  long long WorldMatrices = 0;
};

class TBoxVisual : public TD3DComponent {
  KV_CLASS(TBoxVisual, TD3DComponent)
 public:
  explicit TBoxVisual(TComponent* AOwner) : TD3DComponent(AOwner) {}
  ~TBoxVisual() override { DestroyTree(); }
  void GetLocalBox(TBox3DDbl& Box) override { Box = {{-Half, -Half, -Half}, {Half, Half, Half}}; }
  void GetBox(TBox3DDbl& Box) override { Box = GetLocalBoxCached(); }
  TFrameContentKind FrameContentKind() const override { return TFrameContentKind::fkVisual; }
  int32_t GetLODIndex(float Size) override { return Size > 100 ? 0 : Size > 10 ? 1 : 2; }
  double Half = 1;
};
KV_IMPLEMENT_CLASS(TBoxVisual, TD3DComponent)

TDirect3D* NullDirect3D() {
  alignas(64) static unsigned char storage[64];
  return reinterpret_cast<TDirect3D*>(storage);
}

// A frame with a drawable (every eighth one transparent) and, above depth
// 4, four child frames.
TD3DFrame* Build(TScene* Scene, TD3DFrame* Parent, int Level, int& Serial) {
  auto* frame = new TD3DFrame(Scene);
  const double spread = 400.0 / (1 << (2 * Level));
  const int i = Serial++;
  frame->DefineRotation(raZ, rlWrap, -3.14159265f, 3.14159265f, 2);
  frame->SetPosition({spread * ((i % 7) - 3), spread * ((i % 5) - 2), spread * ((i % 3) - 1)});
  frame->SetParent(Parent);
  auto* visual = new TBoxVisual(Scene);
  visual->Half = spread / 8 + 0.2;
  visual->SetRenderFlags(static_cast<uint8_t>(rfManaged | (i % 8 == 0 ? rfTransparent : rfOpaque)));
  visual->InvalidateBounds();
  visual->SetParent(frame);
  if (Level < 4)
    for (int c = 0; c < 4; ++c) Build(Scene, frame, Level + 1, Serial);
  return frame;
}

void BM_FrameTree(benchmark::State& state) {
  TNullSceneDevice device;
  SetSceneDevice(&device);
  // 85 frames and 85 drawables per top-level subtree.
  const int tops = static_cast<int>(state.range(0) + 169) / 170;
  auto* scene = new TScene(nullptr);
  scene->SetDirect3D(NullDirect3D());
  scene->DefaultCamera()->SetPosition({-1200, 0, 0});
  int serial = 0;
  TD3DFrame* moving = nullptr;
  for (int t = 0; t < tops; ++t) {
    TD3DFrame* top = Build(scene, scene, 1, serial);
    top->SetPositionX(600.0 * (t % 9) - 600);
    if (t == 0) moving = top;
  }
  TSimInfo info{};
  info.DT = 1 / 60.0f;
  scene->StartSimulationTree(info);
  // Warm-up frames grow the lists to their steady size.
  for (int i = 0; i < 3; ++i) {
    scene->PreSimulateTree();
    scene->SimulateTree(info);
    scene->Render();
  }
  long long frames = 0;
  Count = 0;
  device.WorldMatrices = 0;
  double angle = 0;
  for (auto _ : state) {
    Counting = true;
    angle += 0.01;
    moving->SetRz(angle);
    info.Time += info.DT;
    scene->PreSimulateTree();
    scene->SimulateTree(info);
    scene->Render();
    Counting = false;
    ++frames;
  }
  state.counters["components"] = static_cast<double>(2 * serial);
  state.counters["allocs/frame"] = static_cast<double>(Count.load()) / static_cast<double>(frames ? frames : 1);
  state.counters["drawn/frame"] = static_cast<double>(device.WorldMatrices) / static_cast<double>(frames ? frames : 1);
  delete scene;
  SetSceneDevice(nullptr);
}
BENCHMARK(BM_FrameTree)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A part that counts its force computations.
class TCountingPart : public TD3DFrame {
  KV_CLASS(TCountingPart, TD3DFrame)
 public:
  explicit TCountingPart(TComponent* AOwner) : TD3DFrame(AOwner) {}
  ~TCountingPart() override { DestroyTree(); }
  void CalcForces(const TSimInfo& SimInfo) override {
    ++Calls;
    TD3DFrame::CalcForces(SimInfo);
  }
  static inline long long Calls = 0;
};
KV_IMPLEMENT_CLASS(TCountingPart, TD3DFrame)

void BM_FrameTreePhysics(benchmark::State& state) {
  TNullSceneDevice device;
  SetSceneDevice(&device);
  const int tops = static_cast<int>(state.range(0) + 169) / 170;
  auto* scene = new TScene(nullptr);
  scene->SetDirect3D(NullDirect3D());
  scene->DefaultCamera()->SetPosition({-1200, 0, 0});
  int serial = 0;
  for (int t = 0; t < tops; ++t) Build(scene, scene, 1, serial)->SetPositionX(600.0 * (t % 9) - 600);
  auto* boat = new TCountingPart(scene);
  boat->SetMass(1000);
  boat->SetOptions(foPhysicsBody);
  boat->SetParent(scene);
  for (int i = 0; i < 4; ++i) {
    auto* part = new TCountingPart(scene);
    part->SetMass(10);
    part->SetPosition({double(i), 0, 0});
    part->SetParent(boat);
  }
  scene->SetPhysicsEnabled(true);
  TSimInfo info{};
  info.DT = 1 / 60.0f;
  scene->StartSimulationTree(info);
  for (int i = 0; i < 3; ++i) {
    scene->PreSimulateTree();
    scene->SimulateTree(info);
    scene->Render();
  }
  long long frames = 0;
  TCountingPart::Calls = 0;
  for (auto _ : state) {
    info.Time += info.DT;
    scene->PreSimulateTree();
    scene->SimulateTree(info);
    scene->Render();
    ++frames;
  }
  state.counters["components"] = static_cast<double>(2 * serial + 5);
  state.counters["force calls/frame"] =
      static_cast<double>(TCountingPart::Calls) / static_cast<double>(frames ? frames : 1);
  delete scene;
  SetSceneDevice(nullptr);
}
BENCHMARK(BM_FrameTreePhysics)->Arg(20000)->Unit(benchmark::kMillisecond);

// Frames named and owned by one owner, built depth first (as a model
// loader builds them) into a tree of fan-out 8 and depth 6 until Left runs
// out.
void BuildNamedSubtree(TComponent* Owner, TD3DFrame* Parent, int Depth, int& Left, int& Serial) {
  auto* f = new TD3DFrame(Owner);
  const int i = Serial++;
  --Left;
  f->SetName("Frame" + std::to_string(i));
  f->SetPosition({double(i % 17), double(i % 13), 0});
  if (Parent) f->SetParent(Parent);
  if (Depth < 6)
    for (int c = 0; c < 8 && Left > 0; ++c) BuildNamedSubtree(Owner, f, Depth + 1, Left, Serial);
}

// Count frames below one root frame (all owned by Owner); returns the root.
TD3DFrame* BuildNamedFrames(TComponent* Owner, int Count) {
  auto* root = new TD3DFrame(Owner);
  root->SetName("Root");
  int left = Count - 1, serial = 1;
  while (left > 0) BuildNamedSubtree(Owner, root, 1, left, serial);
  return root;
}

void BM_LoadFrames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto* owner = new TComponent(nullptr);
    BuildNamedFrames(owner, count);
    state.PauseTiming();
    delete owner;
    state.ResumeTiming();
  }
  state.counters["us/component"] =
      benchmark::Counter(static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadFrames)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_FreeFrames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* owner = new TComponent(nullptr);
    TD3DFrame* root = BuildNamedFrames(owner, count);
    state.ResumeTiming();
    // The tree first (each frame leaves its owner out of order), then the
    // owner.
    delete root;
    delete owner;
  }
  state.counters["us/component"] =
      benchmark::Counter(static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreeFrames)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A world of one DEF'd Transform and Uses USEs of it, in a temporary file.
std::string WriteUseWorld(int Uses) {
  char path[] = "/tmp/frametree_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream out(path);
  out << "#VRML V2.0 utf8\nTransform { children [\n  DEF Part Transform { translation 1 0 0 }\n";
  for (int i = 0; i < Uses; ++i) out << "  USE Part\n";
  out << "] }\n";
  return path;
}

void BM_LoadVRMLUses(benchmark::State& state) {
  const int uses = static_cast<int>(state.range(0));
  const std::string file = WriteUseWorld(uses);
  double freeSeconds = 0;
  for (auto _ : state) {
    auto* owner = new TComponent(nullptr);
    auto* frame = new TD3DFrame(owner);
    frame->LoadVRMLFile(file, false);
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    delete owner;
    freeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  std::remove(file.c_str());
  state.counters["us/component"] =
      benchmark::Counter(static_cast<double>(uses) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
  state.counters["free us/component"] =
      freeSeconds * 1e6 / static_cast<double>(uses) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadVRMLUses)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
