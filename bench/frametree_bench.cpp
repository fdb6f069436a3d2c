// One frame of the frame tree: pre-simulate, simulate (physics switched
// off, trackers, culling and level of detail) and render collection, for
// 1k, 5k and 20k components in a depth-4 tree of frames, each frame with
// one box-shaped drawable, while one top-level subtree turns every frame.
// Reports the time per frame (the Time column, ms), the heap allocations per frame (target: none
// in steady state) and how many drawables were drawn.
//
// The device is a null scene device with a one-plane frustum (x >= 0), so
// the numbers are the tree's own cost without drawing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine3d/scenegraph/scene_device.h"
#include "engine3d/scenegraph/scenes.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};

}  // namespace

// A counting replacement of the global allocator (malloc and free behind
// every form).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
  gAllocations = 0;
  device.WorldMatrices = 0;
  double angle = 0;
  for (auto _ : state) {
    gCounting = true;
    angle += 0.01;
    moving->SetRz(angle);
    info.Time += info.DT;
    scene->PreSimulateTree();
    scene->SimulateTree(info);
    scene->Render();
    gCounting = false;
    ++frames;
  }
  state.counters["components"] = static_cast<double>(2 * serial);
  state.counters["allocs/frame"] = static_cast<double>(gAllocations.load()) / static_cast<double>(frames ? frames : 1);
  state.counters["drawn/frame"] = static_cast<double>(device.WorldMatrices) / static_cast<double>(frames ? frames : 1);
  delete scene;
  SetSceneDevice(nullptr);
}
BENCHMARK(BM_FrameTree)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
