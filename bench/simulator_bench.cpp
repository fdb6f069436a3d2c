// The simulator window on the delivered content: the time of one whole
// frame of the predefined situation at 1024 x 768 (simulate, render and
// present, on whatever OpenGL the display offers; Mesa's software renderer
// under Xvfb), and the start-up from the start message to the first frame.
// Needs a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/view/sim_view_window.h"
#include "foundation/prog_info.h"
#include "platform/vcl/forms.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_registrations.h"

namespace {

const std::string& Predefined() {
  static const std::string file = [] {
    const std::filesystem::path content = std::filesystem::path(KV_SOURCE_DIR) / "content";
    static TProgInfo info("Simulator benchmark", TGUID{}, 0, false, 0);
    info.ProgramFolder = content.string() + "/";
    SetProgInfo(&info);
    Application()->EnsureInitialized();
    RegisterSimulatorClasses();
    TFormOHX1Client::SetQuestion([](const std::string&, std::function<void(bool)> Answer) { Answer(true); });
    return (content / "data/situations/predefined/Gull Island.ini").string();
  }();
  return file;
}

TD3DDeviceList& Devices() {
  static TD3DDeviceList list(640, 1024, 480, 768, 0, 3, 0, 0, (Predefined(), nullptr));
  // The graphics system goes while Qt still stands.
  static const bool once = (std::atexit(&ReleaseDirect3D8Instance), true);
  (void)once;
  return list;
}

std::unique_ptr<TFormOHX1Client> OpenWindow() {
  auto w = std::make_unique<TFormOHX1Client>(3, Predefined(), &Devices());
  w->Form()->SetBounds(0, 0, 1024, 768);
  return w;
}

void BM_SimulatorFrame(benchmark::State& state) {
  auto w = OpenWindow();
  w->StartScene();
  if (!w->SceneReady()) {
    state.SkipWithError("the scene did not start");
    return;
  }
  bool done = true;
  for (int i = 0; i < 5; ++i) w->SimLoop()->Idle(nullptr, done);
  for (auto _ : state) w->SimLoop()->Idle(nullptr, done);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatorFrame)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_SimulatorStartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto w = OpenWindow();
    bool done = true;
    w->StartScene();
    w->SimLoop()->Idle(nullptr, done);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SimulatorStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
