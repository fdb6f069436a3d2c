// Frames per second of the simulation loop on a scene of 1000 visuals
// (boxes from a VRML file in a 40 × 25 grid in front of the camera), at
// 1024 × 768 on the off-screen OpenGL device (Mesa's llvmpipe in CI). The
// frame is split at the frame event: "simulate" is the time, the record,
// input and the scene's simulate passes; "render" is the 3D and 2D passes
// and the present, timed through a glFinish because llvmpipe defers its
// work until something waits for it.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "engine3d/formats/file_formats.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/loop/sim_view.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "platform/graphics/gl_device.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kWidth = 1024, kHeight = 768;

class TBenchForm : public TComponent, public TD3DViewerForm {
 public:
  TBenchForm() : TComponent(nullptr) {}
  TD3DViewerControl* ParentControl() const override { return nullptr; }
  int32_t ClientWidth() const override { return kWidth; }
  int32_t ClientHeight() const override { return kHeight; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }
  TD3DWindowState WindowState() const override { return TD3DWindowState::wsNormal; }
  void SetWindowState(TD3DWindowState) override {}
  TD3DWindowRect NormalRect() const override { return {0, 0, kWidth, kHeight}; }
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  uint32_t WindowStyle() const override { return 0; }
  void SetWindowStyle(uint32_t) override {}
  TD3DWindowRect Bounds() const override { return {0, 0, kWidth, kHeight}; }
};

// A view without a window: the off-screen device renders into its back
// buffer.
class TBenchView : public TCustomSimView {
 public:
  explicit TBenchView(TBenchForm* form) : TCustomSimView(form), FForm(form) {}
  ~TBenchView() override { DetachFromLoop(); }
  TD3DViewerControl* ParentControl() const override { return FForm; }
  int32_t ClientWidth() const override { return kWidth; }
  int32_t ClientHeight() const override { return kHeight; }
  bool Showing() const override { return true; }
  TGfxWindow* WindowHandle() const override { return nullptr; }

 private:
  TBenchForm* FForm;
};

std::string GridModel() {
  std::ostringstream s;
  s << "#VRML V2.0 utf8\nGroup { children [\n";
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 40; ++col)
      s << "Transform { translation " << (col - 19.5) * 1.5 << " " << (row - 12) * 1.5 << " 0 children Shape {"
        << " appearance Appearance { material Material { diffuseColor " << (col % 5) * 0.2 + 0.1 << " "
        << (row % 4) * 0.25 + 0.1 << " 0.6 } } geometry Box { size 1 1 1 } } }\n";
  s << "] }\n";
  return s.str();
}

int CountVisuals(const TDXComponent* c) {
  int n = 0;
  if (auto* f = dynamic_cast<const TD3DFrame*>(c)) n += f->GetVisualCount();
  for (int32_t i = 0; i < c->GetChildCount(); ++i) n += CountVisuals(c->GetChild(i));
  return n;
}

struct TLoopRig {
  TLoopRig() {
    System = CreateOffscreenGraphicsSystem(&Error);
    if (!System) return;
    RegisterEngineFileFormats();
    Dir = fs::temp_directory_path() / ("kv_loop_bench_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    std::ofstream((Dir / "grid.wrl").string()) << GridModel();
    View = new TBenchView(&Form);
    Loop = new TSimLoop(&Form);
    List = std::make_unique<TD3DDeviceList>(640, 800, 480, 600, 0, 3, 0, 0, System.get());
    Loop->Direct3D()->SetDeviceList(List.get());
    Loop->SetViewer(View);
    Loop->Direct3D()->Initialize();
    auto* scene = new TScene(nullptr);
    TD3DFrame::CreateFromFile(scene, (Dir / "grid.wrl").string(), false)->SetParent(scene);
    auto* sun = new TDirect3DLight(scene);
    sun->SetLightType(D3DLIGHT_DIRECTIONAL);
    sun->SetDirection({1, 0.3, -0.5});
    sun->SetParent(scene);
    // VRML y is the frame's z: the grid stands 40 m in front of a camera
    // looking along +x.
    TCamera* camera = scene->DefaultCamera();
    camera->SetFOV(float(std::numbers::pi / 2));
    TD3DMatrixDbl m;
    CameraMatrixFromAngles(m, 0, 0, camera->ViewRotation(), {-40, 0, 0});
    camera->SetLocalMatrix(m);
    Loop->SetScene(scene);
    Loop->OnSimCalculate = MakeDelegate<&TLoopRig::Calculated>(this);
  }
  ~TLoopRig() {
    delete Loop;
    delete View;
    List.reset();
    System.reset();
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  void Calculated(TObject*, const TSimInfo&) { Simulated = TClock::now(); }

  std::string Error;
  std::unique_ptr<IGfxSystem> System;
  std::unique_ptr<TD3DDeviceList> List;
  fs::path Dir;
  TBenchForm Form;
  TBenchView* View = nullptr;
  TSimLoop* Loop = nullptr;
  TClock::time_point Simulated;
};

void BM_LoopFrame1000Visuals(benchmark::State& state) {
  TLoopRig rig;
  if (!rig.System) {
    state.SkipWithError(("no OpenGL context: " + rig.Error).c_str());
    return;
  }
  rig.Loop->Start();
  double simulate = 0, render = 0;
  bool done;
  // One frame outside the timing: first uploads.
  rig.Loop->Idle(nullptr, done);
  glFinish();
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    rig.Loop->Idle(nullptr, done);
    glFinish();
    const TClock::time_point end = TClock::now();
    simulate += std::chrono::duration<double>(rig.Simulated - start).count();
    render += std::chrono::duration<double>(end - rig.Simulated).count();
  }
  rig.Loop->Stop();
  const double n = double(state.iterations());
  state.counters["simulate_ms"] = 1000 * simulate / n;
  state.counters["render_ms"] = 1000 * render / n;
  state.counters["fps"] = n / (simulate + render);
  state.counters["visuals"] = double(CountVisuals(rig.Loop->Scene()));
}
BENCHMARK(BM_LoopFrame1000Visuals)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
