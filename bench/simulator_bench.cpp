// The simulator window on the delivered content: the time of one whole
// frame of the predefined situation at 1024 x 768, split into simulate,
// render and present as the loop times its own frames (on whatever OpenGL
// the display offers; Mesa's software renderer under Xvfb), and the
// start-up from the start message to the first frame, with a cold and a
// warm height-map cache. Runs on the X display (xvfb-run) as the program
// does, unless QT_QPA_PLATFORM asks for another platform; the settings,
// data and caches of the run live in a temporary folder of its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine3d/device/d3d_enum.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/view/sim_view_window.h"
#include "environment/scenery.h"
#include "foundation/prog_info.h"
#include "platform/core/folders.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/vcl/forms.h"
#include "simulator/boat_sim.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_registrations.h"

namespace fs = std::filesystem;

namespace {

const std::string& Predefined() {
  static const std::string file = [] {
    const fs::path home = fs::temp_directory_path() / ("kv_simulator_bench_" + std::to_string(::getpid()));
    MakeTestHome(home);
    UseTestHome(home, true);
    // On the X display as the program runs, unless another platform is
    // asked for (varied_pixels_pct tells whether the view drew).
    ::setenv("QT_QPA_PLATFORM", DesktopQtPlatform(), 0);
    static const fs::path removeAtExit = home;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removeAtExit, ec);
    });
    const fs::path content = fs::path(KV_SOURCE_DIR) / "content";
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

// A window of the demonstration mode (its close saves nothing), shown as
// Run shows it, its view laid out at 1024 x 768.
std::unique_ptr<TFormOHX1Client> OpenWindow() {
  auto w = std::make_unique<TFormOHX1Client>(3, Predefined(), &Devices());
  w->Form()->SetBounds(0, 0, 1024, 768);
  w->Window()->show();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((w->SimView()->ClientWidth() != 1024 || w->SimView()->ClientHeight() != 768) &&
         std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
  // Past the fade-in's first frames and the first patch loads.
  for (int i = 0; i < 20; ++i) w->SimLoop()->Idle(nullptr, done);
  double simulate = 0, render = 0, present = 0;
  for (auto _ : state) {
    w->SimLoop()->Idle(nullptr, done);
    const TSimFrameTimes& t = w->SimLoop()->LastFrameTimes();
    simulate += t.Simulate;
    render += t.Render;
    present += t.Present;
  }
  const double n = double(state.iterations());
  state.counters["simulate_ms"] = simulate * 1000 / n;
  state.counters["render_ms"] = render * 1000 / n;
  state.counters["present_ms"] = present * 1000 / n;
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["width"] = w->SimView()->ClientWidth();
  state.counters["height"] = w->SimView()->ClientHeight();
  // How much of the last picture differs from its corner: a view that
  // draws nothing (a black or flat picture) shows up here, and its times
  // mean little.
  std::vector<D3DCOLOR> pixels;
  uint32_t pw = 0, ph = 0;
  if (w->SimLoop()->Direct3D()->DeviceInterface()->ReadBackBuffer(pixels, pw, ph) == D3D_OK && !pixels.empty()) {
    state.counters["varied_pixels_pct"] = 100.0 * double(PixelsUnlikeTheFirst(pixels)) / double(pixels.size());
  }
}
BENCHMARK(BM_SimulatorFrame)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The height-map caches of every scenery (one file per scenery and
// version in the user's cache folder).
void ClearHeightMapCache() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(GetCacheFolder(), ec))
    if (e.path().filename().string().rfind("HeightMap", 0) == 0) fs::remove(e.path(), ec);
}

// From the start message (the device starts, the scene is built from the
// situation) to the end of the first frame. Arg 0: a cold height-map
// cache, cleared before each start; 1: warm, filled by a start beforehand.
void BM_SimulatorStartToFirstFrame(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  ClearHeightMapCache();
  if (warm) {
    auto w = OpenWindow();
    w->StartScene();
  }
  bool fromCache = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (!warm) ClearHeightMapCache();
    auto w = OpenWindow();
    state.ResumeTiming();
    bool done = true;
    w->StartScene();
    w->SimLoop()->Idle(nullptr, done);
    state.PauseTiming();
    if (!w->SceneReady()) {
      state.SkipWithError("the scene did not start");
      break;
    }
    const TScenery* scenery = w->BoatSim() ? w->BoatSim()->Scenery() : nullptr;
    fromCache = scenery && scenery->HeightMapsFromCache();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["height_maps_from_cache"] = fromCache ? 1 : 0;
}
BENCHMARK(BM_SimulatorStartToFirstFrame)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
