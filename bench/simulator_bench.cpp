// The simulator window on the delivered content: the time of one whole
// frame of the predefined situation at 1024 x 768, with its instruments
// shown (the chart with a full track) and with all of them hidden, split
// into simulate, render and present as the loop times its own frames (on whatever OpenGL
// the display offers; Mesa's software renderer under Xvfb) with the
// process's CPU time and the main thread's, the device's draw calls and state changes and the
// overlay's batched draws per frame, and the
// start-up from the start message to the first frame, with a cold and a
// warm height-map cache; the desktop's share of the default frame, shown
// and hidden in turn in one window, and the chat window's cutting of a
// long line. Runs on the X display (xvfb-run) as the program
// does, unless QT_QPA_PLATFORM asks for another platform; the settings,
// data and caches of the run live in a temporary folder of its own.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "boat/boat_files.h"
#include "boat/boats.h"
#include "engine3d/device/d3d_enum.h"
#include "environment/sim_clock.h"
#include "foundation/installed_content.h"
#include "foundation/number_packing.h"
#include "foundation/program_files.h"
#include "foundation/text_conversions.h"
#include "foundation/vcl/report_list_view.h"
#include "multiplayer/mp_client.h"
#include "multiplayer/testing/jump_clock.h"
#include "multiplayer/transport_clock.h"
#include "platform/vcl/combo_box.h"
#include "server/session_server.h"
#include "simulator/session/frm_find_session.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/view/sim_view_window.h"
#include "environment/scenery.h"
#include "foundation/prog_info.h"
#include "platform/core/folders.h"
#include "platform/graphics/testing/test_pictures.h"
#include "platform/vcl/forms.h"
#include "simulator/boat_sim.h"
#include "simulator/sim_main_menu.h"
#include "simulator/sim_overlays.h"
#include "simulator/sim_desktop.h"
#include "engine3d/input/input_sources.h"
#include "engine3d/device/direct3d.h"
#include "simulator/testing/sim_testing.h"
#include "simulator/window/frm_ohx1_client.h"
#include "simulator/window/sim_instruments.h"
#include "simulator/window/sim_registrations.h"

namespace fs = std::filesystem;

// The chart's track filled to its 5000 points round a scene point (in
// simulator_bench_chart.cpp: the chart's and the view's headers do not go
// into one file).
void FillChartTrack(TInstrumentPanel& Panel, double X, double Y);
class TD2DControl;
std::vector<TD2DControl*> ShownControlsButInstruments(TD2DDesktop& Desktop, const TInstrumentPanel* Panel);
void SetControlsVisible(const std::vector<TD2DControl*>& Controls, bool Visible);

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

// Milliseconds of CPU the whole process has used: the renderer's own
// threads (a software renderer draws on several) count with the main one.
// Milliseconds of CPU the calling thread has used: the main thread's
// share, beside the renderer's threads.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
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

// At least frames frames, and on until the start's fade-in has ended (at
// most 6 s): the frames timed are those of the situation as it is sailed,
// not the first second and a bit of a white picture clearing.
void SettleFrames(TFormOHX1Client& w, int frames) {
  bool done = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  for (int i = 0; i < frames || (w.SimLoop()->Direct3D()->FadeMode() != 0 && std::chrono::steady_clock::now() < until);
       ++i)
    w.SimLoop()->Idle(nullptr, done);
}

void BM_SimulatorFrame(benchmark::State& state) {
  auto w = OpenWindow();
  w->StartScene();
  if (!w->SceneReady()) {
    state.SkipWithError("the scene did not start");
    return;
  }
  // Range 0: the situation's instruments (compass, GPS, log, echo
  // sounder, clock, dashboard and chart) shown, or all hidden (keys 2 to 8
  // toggle them), so that their share of the frame shows.
  if (state.range(0) == 0 && w->Instruments())
    for (int32_t i = 1; i <= 7; ++i) w->Instruments()->ToggleInstrument(i);
  if (w->Instruments() && w->BoatSim() && w->BoatSim()->OwnBoat()) {
    const TCoord3DDbl at = w->BoatSim()->OwnBoat()->Position();
    FillChartTrack(w->Instruments()->Panel(), at.x, at.y);
  }
  bool done = true;
  // Past the fade-in and the first patch loads.
  SettleFrames(*w, 20);
  TDirect3D* d3d = w->SimLoop()->Direct3D();
  double simulate = 0, render = 0, present = 0, cpu = 0, mainCpu = 0, draws = 0, changes = 0, overlay = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuMs();
    const double main0 = ThreadCpuMs();
    w->SimLoop()->Idle(nullptr, done);
    cpu += ProcessCpuMs() - cpu0;
    mainCpu += ThreadCpuMs() - main0;
    const TSimFrameTimes& t = w->SimLoop()->LastFrameTimes();
    simulate += t.Simulate;
    render += t.Render;
    present += t.Present;
    const TGfxFrameStats stats = d3d->DeviceInterface()->GetLastFrameStats();
    draws += stats.DrawCalls;
    changes += stats.StateChanges;
    overlay += d3d->Overlay2DDraws();
  }
  const double n = double(state.iterations());
  state.counters["simulate_ms"] = simulate * 1000 / n;
  state.counters["render_ms"] = render * 1000 / n;
  state.counters["present_ms"] = present * 1000 / n;
  state.counters["cpu_ms"] = cpu / n;
  state.counters["main_cpu_ms"] = mainCpu / n;
  state.counters["draws"] = draws / n;
  state.counters["states"] = changes / n;
  state.counters["overlay_draws"] = overlay / n;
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
BENCHMARK(BM_SimulatorFrame)->ArgName("instruments")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The desktop's share of the default frame, measured in pairs: one window
// of the predefined situation, with its instruments as the situation
// shows them (arg 1, the default frame) or all hidden (arg 0), alternates
// every few frames between the whole desktop on show (caption bar, the
// menu open on its first sub-menu, status bar, steering wheel, the help
// window, a message box and the statistics lines) and all of it hidden
// (the caption bar stays), so that the drift of a loaded machine falls on
// both arms alike; the frame after each switch is not counted. Per arm
// (_hidden, _desktop): the wall milliseconds of a frame with the loop's
// simulate, render and present shares, the CPU of the whole process (the
// software renderer's threads with the main one) and of the main thread,
// the device's draw calls and state changes and the overlay's batched
// draws. desktop_pct is the wall time the desktop adds in per cent of the
// frame without it, cpu_pct the same for the process's CPU.
void BM_SimulatorDesktop(benchmark::State& state) {
  auto w = OpenWindow();
  w->StartScene();
  TD2DDesktop* desk = w->OverlayDesktop();
  if (!w->SceneReady() || !desk || !w->SimDesktop() || !w->MainMenu()) {
    state.SkipWithError("the scene or its desktop did not start");
    return;
  }
  bool done = true;
  for (int i = 0; i < 20; ++i) w->SimLoop()->Idle(nullptr, done);
  if (state.range(0) == 0 && w->Instruments())
    for (int32_t i = 1; i <= 7; ++i) w->Instruments()->ToggleInstrument(i);
  w->ShowHelpControls();
  AskOnDesktop(*desk, "Are you sure to stop the simulation?", 3, YesNoButtons(), nullptr,
               w->SimDesktop()->InterfaceSkin());
  w->MainMenu()->Action(TSimCommand::Statistics)->Execute();
  OpenDesktopMenu(*desk);
  // The menu's slide, the windows' first layout and the fade-in.
  SettleFrames(*w, 40);
  // What shows now, the instruments apart (they stay as they are).
  const std::vector<TD2DControl*> shown =
      ShownControlsButInstruments(*desk, w->Instruments() ? &w->Instruments()->Panel() : nullptr);
  const auto showDesktop = [&](bool on) {
    SetControlsVisible(shown, on);
    if (w->StatisticsShown() != on) w->MainMenu()->Action(TSimCommand::Statistics)->Execute();
  };
  constexpr int64_t kRun = 8;
  TDirect3D* d3d = w->SimLoop()->Direct3D();
  struct TArm {
    double Ms = 0, Simulate = 0, Render = 0, Present = 0, Cpu = 0, MainCpu = 0, Draws = 0, States = 0, Overlay = 0;
    int64_t Frames = 0;
  } arms[2];
  int64_t frame = 0;
  for (auto _ : state) {
    const bool on = (frame / kRun) % 2 == 0;
    const bool counted = frame % kRun != 0;
    if (!counted) showDesktop(on);
    ++frame;
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpuMs();
    const double main0 = ThreadCpuMs();
    w->SimLoop()->Idle(nullptr, done);
    if (!counted) continue;
    TArm& a = arms[on ? 1 : 0];
    a.Cpu += ProcessCpuMs() - cpu0;
    a.MainCpu += ThreadCpuMs() - main0;
    a.Ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const TSimFrameTimes& t = w->SimLoop()->LastFrameTimes();
    a.Simulate += t.Simulate * 1000;
    a.Render += t.Render * 1000;
    a.Present += t.Present * 1000;
    const TGfxFrameStats stats = d3d->DeviceInterface()->GetLastFrameStats();
    a.Draws += stats.DrawCalls;
    a.States += stats.StateChanges;
    a.Overlay += d3d->Overlay2DDraws();
    ++a.Frames;
  }
  if (arms[0].Frames == 0 || arms[1].Frames == 0) return;
  for (TArm& a : arms) {
    const double n = double(a.Frames);
    for (double* v : {&a.Ms, &a.Simulate, &a.Render, &a.Present, &a.Cpu, &a.MainCpu, &a.Draws, &a.States, &a.Overlay})
      *v /= n;
  }
  for (int i = 0; i < 2; ++i) {
    const TArm& a = arms[i];
    const std::string arm = i ? "_desktop" : "_hidden";
    state.counters["ms" + arm] = a.Ms;
    state.counters["simulate_ms" + arm] = a.Simulate;
    state.counters["render_ms" + arm] = a.Render;
    state.counters["present_ms" + arm] = a.Present;
    state.counters["cpu_ms" + arm] = a.Cpu;
    state.counters["main_cpu_ms" + arm] = a.MainCpu;
    state.counters["draws" + arm] = a.Draws;
    state.counters["states" + arm] = a.States;
    state.counters["overlay_draws" + arm] = a.Overlay;
  }
  state.counters["desktop_pct"] = 100.0 * (arms[1].Ms / arms[0].Ms - 1.0);
  state.counters["cpu_pct"] = 100.0 * (arms[1].Cpu / arms[0].Cpu - 1.0);
}
BENCHMARK(BM_SimulatorDesktop)->ArgName("instruments")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(8.0)->UseRealTime();

// A session's chat line of 4 KB of one-letter words cut into the chat
// window's lines, on the view's desktop with its fonts.
void BM_ChatCutLine(benchmark::State& state) {
  auto w = OpenWindow();
  w->StartScene();
  TD2DDesktop* desk = w->OverlayDesktop();
  const uint64_t chat = desk ? CreateChatOnDesktop(*desk, nullptr) : 0;
  if (!chat) {
    state.SkipWithError("no desktop for the chat window");
    return;
  }
  std::string line;
  while (line.size() < 4096) line += "a ";
  size_t lines = 0;
  for (auto _ : state) {
    const std::vector<std::string> cut = ChatCutLines(*desk, chat, line);
    lines = cut.size();
    benchmark::DoNotOptimize(cut.data());
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ChatCutLine)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// ---------------------------------------------------------------- a session frame
// The frame of a multiplayer run joined to an in-process session server on
// loopback, with 0, 1 or 15 other users' Skiffs sending states at the local
// network's 15 Hz; the session's own work counts in simulate.
namespace {

constexpr const char* kGullIslandGUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}";
constexpr const char* kSkiffGUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}";

// A headless user's Skiff, turning slowly on a circle of 30 m.
class TCircleSkiff final : public IBoatNetState {
 public:
  double X0 = 0, Y0 = 0, Phase = 0;
  void WriteNetState(TWireWriter& W, uint32_t& Flags, const TSimInfo& Info) override {
    Flags &= ~kNetPartsFollow;
    const double a = Phase + 0.05 * Info.WallTime;
    W.F32(float(X0 + 30 * std::cos(a)));
    W.F32(float(Y0 + 30 * std::sin(a)));
    W.F32(0);
    W.U16(0);
    W.U16(0);
    W.U16(PackAngle(float(a + 1.5707963)));
    for (int i = 0; i < 3; ++i) W.U16(0);
  }
  void ReadNetState(TWireReader& R, const TNetStateStamp&) override { R.Skip(R.Remaining()); }
};

class TNoWindow final : public IClientWindow {
 public:
  void PostSessionEnded(uint64_t, uint16_t, uint16_t) override {}
};

struct THeadless {
  // Installation: each user's own machine.
  THeadless(TTransportClock& Clock, uint32_t Installation)
      : Source(Clock), Sim(Source), Client(&Window, nullptr, TGUID{}, TGUID{Installation, 1, 2, {3}}, Sim, Clock) {}
  void Frame() {
    TSimInfo info;
    info.WallTime = Client.TransportClock().GetWallTime();
    info.Time = Sim.GetSimTime();
    Client.ProcessLocked(info);
  }
  TJumpClockSource Source;
  TSimClock Sim;
  TNoWindow Window;
  TClient Client;
  TCircleSkiff Skiff;
};

void BM_SimulatorSessionFrame(benchmark::State& state) {
  const int others = int(state.range(0));
  const std::string situation = Predefined();
  (void)Devices();
  TGUID gull{}, skiff{};
  TryStrToGUID(kGullIslandGUID, gull);
  TryStrToGUID(kSkiffGUID, skiff);
  TInstalledSceneries sceneries(ProgramFile("sceneries\\"));
  TInstalledBoats boats(ProgramFile("boats\\"));
  int32_t index = -1;
  if (!sceneries.IndexOfGUID(gull, index)) {
    state.SkipWithError("Gull Island is not installed");
    return;
  }
  const uint32_t version = sceneries.GetItem(index)->Version;
  TSteadyTransportClock clock;
  TMultiplayerSession session(ServerApplicationGUID);
  session.Name = "Bench";
  session.SetSceneryGUID(gull);
  session.SetSceneryVersion(version);
  TSessionHostConfig config;
  config.BindAddress = 0x7F000001;
  config.ConnectionType = 2;
  // Every user of the benchmark comes from the loopback address.
  config.MaxPerAddress = 16;
  TServer server(session, config, clock);
  std::vector<std::unique_ptr<THeadless>> headless;
  for (int i = 0; i < others; ++i) {
    auto h = std::make_unique<THeadless>(clock, 0xB0A70 + uint32_t(i));
    h->Skiff.X0 = -150 + 15 * (i % 4), h->Skiff.Y0 = -200 + 15 * (i / 4), h->Skiff.Phase = i;
    TCircleSkiff* own = &h->Skiff;
    h->Client.OnLocalJoined = [own](TUDPClient&, TUDPClientUser& U) { U.Boat = own; };
    if (h->Client.SetupSession("127.0.0.1", server.Port(), gull, version, BoatTableOf(boats), 0, h->Skiff.X0,
                               h->Skiff.Y0, "Tern", skiff, 10.0f, "Sailor" + std::to_string(i)) != 0) {
      state.SkipWithError("a headless user could not join");
      return;
    }
    headless.push_back(std::move(h));
  }
  // The client raises its users' joins and leaves on the event loop.
  auto tick = [&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    server.ProcessLocked();
    for (auto& h : headless) h->Frame();
  };

  // The window joins through the find-session window, its join window
  // replaced by a join with the Skiff at the predefined start.
  auto w = std::make_unique<TFormOHX1Client>(1, situation, &Devices());
  TFormFindSession::SetJoinWindow([&](const TSessionInfo& S, TClient* C, TPoint&, const TInstalledSceneries&,
                                      const TInstalledBoats& B) {
    return C->SetupSession(S.Host, S.Port, S.SceneryGUID, S.SceneryVersion, BoatTableOf(B), 0.785f, -150, -200, "",
                           skiff, 10.0f, "Bench") == 0;
  });
  QTimer driver;
  int step = 0;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    tick();
    auto* find = DynamicCast<TFormFindSession>(Screen()->ActiveForm());
    if (!find) return;
    if (step == 0) {
      step = 1;
      find->FindTimeout = 2.0f;
      find->ComboBoxIP->SetText("127.0.0.1");
      find->ComboBoxPort->SetText(std::to_string(server.Port()));
      QTimer::singleShot(0, [find] { find->ButtonFindSessionClick(nullptr); });
    } else if (step == 1 && !find->Searching() && find->ListView->RowCount() > 0) {
      step = 2;
      find->ListView->SetItemIndex(0);
      QTimer::singleShot(0, [find] { find->ButtonJoinClick(nullptr); });
    }
  });
  driver.start(10);
  const bool joined = w->JoinSession();
  driver.stop();
  TFormFindSession::SetJoinWindow(nullptr);
  if (!joined) {
    state.SkipWithError("the window did not join the session");
    return;
  }
  w->Form()->SetBounds(0, 0, 1024, 768);
  w->Window()->show();
  w->StartScene();
  if (!w->SceneReady()) {
    state.SkipWithError("the scene did not start");
    return;
  }
  bool done = true;
  // Until every boat is in the view, then past the first patch loads.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!w->BoatSim()->OwnBoat() || w->BoatSim()->BoatList()->GetCount() < others + 1) &&
         std::chrono::steady_clock::now() < until) {
    tick();
    w->SimLoop()->Idle(nullptr, done);
  }
  if (w->BoatSim()->BoatList()->GetCount() != others + 1) {
    std::fprintf(stderr, "own boat %d, boats %d\n", w->BoatSim()->OwnBoat() != nullptr,
                 int(w->BoatSim()->BoatList()->GetCount()));
    state.SkipWithError("the other users' boats did not all come");
    return;
  }
  for (int i = 0; i < 20; ++i) tick(), w->SimLoop()->Idle(nullptr, done);
  double simulate = 0, render = 0, present = 0;
  for (auto _ : state) {
    tick();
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
  state.counters["boats"] = w->BoatSim()->BoatList()->GetCount();
  for (auto& h : headless) h->Client.Quit();
  w.reset();
}
BENCHMARK(BM_SimulatorSessionFrame)->ArgName("others")->Arg(0)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace
