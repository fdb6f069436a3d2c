// The engine dashboards' paint on the recording device: the first (one
// engine, 16 quads with the lamp test lit) and the fifth (two engines) bound
// to a boat with a running state, their face built and drawn every frame.
// Counters: draw calls of the face per paint (one), allocations per paint
// (none), and the CPU time of one paint; the whole dashboard with its
// controls as a second figure.
//
// The panel on the desktop: the eight navigation instruments shown (the
// meteo on its history page with a full hour), fed, simulated and drawn
// each frame; the default situation's set (compass, GPS, log, echo
// sounder, clock, dashboard and the chart with a full track) likewise.
// Counters: draw calls per frame and allocations per frame once warm.
// The chart alone: a pan step or a zoom change every frame with 5000 track
// points, a 99-point route and the wind arrows, at its default 250 x 200
// and at 1000 x 800; and binding a chart (BMP decode and texture upload):
// the delivered default chart and a BMP of 4096 pixels square.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <cstdlib>
#include <memory>
#include <new>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/fuel_engines.h"
#include "boat/propulsion_units.h"
#include "boat/tanks.h"
#include "engine3d/device/device_test_support.h"
#include "instruments/engine_dashboards.h"
#include "environment/ext_scene.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/scenegraph/siminfo.h"
#include "instruments/instrument_panel.h"
#include "instruments/navigation_instruments.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_image_viewer.h"

#include "counting_allocator.h"
#include "foundation/testing/bmp_files.h"

namespace {
using bench_allocations::Count;
using bench_allocations::Counting;
}  // namespace

namespace {

double DrawCalls(TRecordingLog& Log) {
  return double(Log.Count("DrawPrimitive") + Log.Count("DrawIndexedPrimitive") + Log.Count("DrawPrimitiveUP") +
                Log.Count("DrawIndexedPrimitiveUP"));
}

// A boat with Engines screw units, a tank and a bow thruster; the ignition
// on over standing engines, so that every lamp is lit.
struct BenchBoat {
  std::unique_ptr<TBoat> Boat = std::make_unique<TBoat>(nullptr);
  explicit BenchBoat(int Engines) {
    RegisterBoatClasses();
    auto* parts = new TBoatFrames(Boat.get());
    parts->SetParent(Boat.get());
    auto* tank = new TTank(parts);
    tank->SetParent(parts);
    tank->AddFluid(tank->MaxVolume / 2);
    (new TBowScrew(parts))->SetParent(parts);
    for (int i = 0; i < Engines; ++i) {
      auto* unit = new TScrewUnit(parts);
      unit->SetParent(parts);
      auto* e = new TFuelEngine(parts);
      e->SetParent(unit);
      e->SetContact(true);
    }
  }
};

template <class TDashboard>
void PaintDashboard(benchmark::State& state, int Engines, bool WholeTree) {
  SetFontFolder(std::string(KV_SOURCE_DIR) + "/content/resource/fonts", "Arial8");
  TDeviceRig rig;
  rig.Create();
  BenchBoat boat(Engines);
  TD2DInstrumentStyle style;
  TDashboard dash(&rig.D3D, nullptr, nullptr, style);
  TBoatFrames* parts = boat.Boat->Parts();
  dash.Boat = boat.Boat.get();
  dash.SetEngine1(parts->GetEngine(0));
  if (Engines > 1) dash.SetEngine2(parts->GetEngine(1));
  dash.FuelTank = parts->Tank();
  dash.SetAuxiliaryPart(parts->BowThruster());
  dash.SetBounds(10, 10, dash.Width(), dash.Height());
  auto frame = [&] {
    rig.D3D.BeginScene3D();
    rig.D3D.Begin2D();
    if (WholeTree)
      dash.Render(10, 10);
    else
      dash.Paint(10, 10);
    rig.D3D.EndFrame();
  };
  frame();
  rig.Log().Clear();
  frame();
  const double draws = DrawCalls(rig.Log());
  rig.Log().Enabled = false;
  frame();
  Count = 0;
  Counting = true;
  long long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  Counting = false;
  state.counters["draw_calls_per_paint"] = draws;
  state.counters["allocations_per_paint"] = frames ? double(Count.load()) / double(frames) : 0;
  state.counters["quads"] = double(dash.BuildFace(10, 10) / 6);
}

void BM_Dashboard1Face(benchmark::State& state) { PaintDashboard<TEngineInstr1>(state, 1, false); }
void BM_Dashboard5Face(benchmark::State& state) { PaintDashboard<TEngineInstr5>(state, 2, false); }
void BM_Dashboard1WithControls(benchmark::State& state) { PaintDashboard<TEngineInstr1>(state, 1, true); }
BENCHMARK(BM_Dashboard1Face)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dashboard5Face)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dashboard1WithControls)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------- the panel

namespace {

const std::string Content = std::string(KV_SOURCE_DIR) + "/content/resource/";

// The panel on a desktop of the recording device, bound to a boat with
// one screw, fed like the boat feeds it.
struct PanelRig {
  TDeviceRig Rig;
  TExtScene Scene{nullptr};
  BenchBoat Boat{1};
  std::unique_ptr<TD2DDesktop> Desk;
  std::unique_ptr<TInstrumentPanel> Panel;
  TD2DInstrumentStyle Style;
  double Time = 0;
  PanelRig() {
    SetFontFolder(Content + "fonts", "Arial8");
    kvlib::UnitsInitialize();
    Rig.Create();
    Desk = std::make_unique<TD2DDesktop>(&Rig.D3D, nullptr, nullptr);
    Desk->SetBounds(0, 0, 1280, 1024);
    Style.TextureFile = Content + "interface/instruments.tga";
    Panel = std::make_unique<TInstrumentPanel>(Desk.get(), &Scene, nullptr, 3, Style,
                                               Content + "interface/EmptyChart.bmp");
    Panel->SetBoat(Boat.Boat.get());
    Desk->CreateDeviceObjectsTree();
    for (int32_t i = 0; i < InstrumentCount; ++i) Panel->GetInstrument(i)->SetVisible(false);
  }
  ~PanelRig() {
    Panel.reset();
    Desk.reset();
  }
  void Show(std::initializer_list<int32_t> Indices) {
    int32_t x = 0;
    for (int32_t i : Indices) {
      TD2DInstrument* instrument = Panel->GetInstrument(i);
      instrument->SetVisible(true);
      instrument->SetBounds(x % 1000, 300 * (x / 1000), instrument->Width(), instrument->Height());
      x += 260;
    }
  }
  // One frame: the feed, the desktop's simulation, the paint.
  void Frame() {
    const float dt = 0.02f;
    Time += dt;
    const double heading = 0.3 * Time;
    TInstrumentPanel& p = *Panel;
    p.SetDepth(14 + float(std::sin(Time)), dt);
    p.SetLogSpeed(5, dt);
    p.SetHeading(float(heading), dt);
    p.SetWind({4, 3, 0}, dt);
    p.SetApparentWind({-1, 3, 0}, dt);
    p.SetAirPressure(101325);
    p.SetTemperature(290);
    p.SetGPSScenePosition({5 * Time * std::cos(heading), 5 * Time * std::sin(heading), 0});
    p.SetGPSGeoPosition({0.9512, 0.1871, 0});
    p.SetVector(1, {3, 1, 0}, dt);
    p.SetChartBoatPosition({5 * Time * std::cos(heading), 5 * Time * std::sin(heading), 0});
    TSimInfo info{};
    info.DT = dt;
    info.Rate = 1 / dt;
    info.Time = Time;
    info.DateTime = 46000 + Time / 86400;
    Desk->SimulateTree(info);
    Rig.D3D.BeginScene3D();
    Rig.D3D.Begin2D();
    Desk->Render(0, 0);
    Rig.D3D.EndFrame();
  }
};

void MeasurePanel(benchmark::State& state, PanelRig& rig) {
  for (int i = 0; i < 10; ++i) rig.Frame();
  rig.Rig.Log().Clear();
  rig.Frame();
  const double draws = DrawCalls(rig.Rig.Log());
  rig.Rig.Log().Enabled = false;
  rig.Frame();
  Count = 0;
  Counting = true;
  long long frames = 0;
  for (auto _ : state) {
    rig.Frame();
    ++frames;
  }
  Counting = false;
  state.counters["draw_calls_per_frame"] = draws;
  state.counters["allocations_per_frame"] = frames ? double(Count.load()) / double(frames) : 0;
}

void BM_NavigationInstruments(benchmark::State& state) {
  PanelRig rig;
  rig.Show({iiAutopilot, iiClock, iiCompass, iiEchoSounder, iiGPS, iiLog, iiMeteo, iiVector});
  auto* meteo = static_cast<TMeteo*>(rig.Panel->GetInstrument(iiMeteo));
  // A full hour of history.
  for (auto& slot : meteo->History) slot = {5, 1, 4, 0.5f};
  meteo->HistorySize = MeteoHistoryLength;
  meteo->SetPage(1);
  MeasurePanel(state, rig);
}

void BM_DefaultPanelWithFullTrack(benchmark::State& state) {
  PanelRig rig;
  rig.Show({iiCompass, iiGPS, iiLog, iiEchoSounder, iiClock, iiEngineInstr, iiChartViewer});
  TDXChartViewer* chart = rig.Panel->Chart();
  for (int32_t i = 0; i < ChartTrackMax; ++i) {
    const double a = i * 0.002;
    const TCoord2DDbl scene{3000 * std::cos(a), 3000 * std::sin(a)};
    chart->AddTrackPoint({}, scene, chart->SceneToImage(scene.x, scene.y));
  }
  MeasurePanel(state, rig);
}

// The chart with 5000 track points, a 99-point route and the wind arrows;
// every frame a pan step (range 0) or a zoom change (range 1).
void BM_ChartPanZoom(benchmark::State& state) {
  PanelRig rig;
  rig.Show({iiChartViewer});
  TDXChartViewer* chart = rig.Panel->Chart();
  const int32_t width = int32_t(state.range(1)), height = width * 4 / 5;
  chart->SetBounds(0, 0, width, height);
  for (int32_t i = 0; i < ChartTrackMax; ++i) {
    const TCoord2DDbl scene{2000 * std::cos(i * 0.002), 2000 * std::sin(i * 0.002)};
    chart->AddTrackPoint({}, scene, chart->SceneToImage(scene.x, scene.y));
  }
  for (int32_t i = 0; i < ChartRouteMax; ++i) {
    const TCoord2DDbl scene{1000.0 * std::cos(i * 0.06), 1000.0 * std::sin(i * 0.06)};
    chart->AddRoutePoint({}, scene, chart->SceneToImage(scene.x, scene.y));
  }
  chart->CenterBoat = false;
  TD2DImageViewer* viewer = chart->Viewer();
  viewer->SetZoom(2);
  for (int i = 0; i < 10; ++i) rig.Frame();
  long long frames = 0;
  for (auto _ : state) {
    if (state.range(0) == 0)
      viewer->CenterOn({int32_t(200 + frames % 200), 300});
    else
      viewer->SetZoom(frames % 2 ? 2.0f : 4.0f);
    rig.Frame();
    ++frames;
  }
  state.counters["wind_arrows"] = chart->WindArrowCount();
  state.counters["track_vertices"] = chart->TrackVertexCount();
}

// Two files of the same chart in the temporary folder, so that each
// binding loads anew (the viewer skips the file it shows): copies of the
// delivered default chart for Size 0, else a 24-bit BMP of Size x Size of
// random pixels, its rows padded to 4 bytes as the format wants.
std::vector<std::string> BenchCharts(int32_t Size) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = "instruments_bench_" + std::to_string(::getpid()) + "_" + std::to_string(Size);
  std::string bytes;
  if (Size == 0) {
    std::ifstream f(std::string(KV_SOURCE_DIR) + "/content/sceneries/GullIsland/chart.bmp", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } else {
    TBmpFile f;
    f.Width = f.Height = Size;
    f.Bits = 24;
    f.Pixels = RandomRows(Size, Size, 24, 0, 5);
    bytes = BuildBmp(f);
  }
  std::vector<std::string> files;
  for (const char* name : {"_a.bmp", "_b.bmp"}) {
    files.push_back((dir / (stem + name)).string());
    std::ofstream(files.back(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  return files;
}

// Binding a chart: its BMP decoded and uploaded as the viewer's texture;
// range 0 the delivered default chart (1024 x 1024), else a square BMP of
// that side. Reported beside the time: the file's bytes a second (as
// bitmap_bench reports its decoding alone) and the texture's side.
void BM_ChartLoad(benchmark::State& state) {
  PanelRig rig;
  rig.Show({iiChartViewer});
  TDXChartViewer* chart = rig.Panel->Chart();
  const std::vector<std::string> files = BenchCharts(int32_t(state.range(0)));
  const auto bytes = int64_t(std::filesystem::file_size(files[0]));
  std::string error;
  chart->OnError = [&](const std::string& Message) { error = Message; };
  kvlib::IGeodeticCalibration* calibration = chart->Calibration();
  calibration->AddRef();
  size_t n = 0;
  for (auto _ : state) {
    chart->SetChart(files[n++ % 2], calibration);
    if (chart->ChartFile().empty()) {
      state.SkipWithError(("the chart did not load: " + error).c_str());
      break;
    }
  }
  calibration->Release();
  for (const std::string& f : files) std::filesystem::remove(f);
  TD2DImageViewer* viewer = chart->Viewer();
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["pixels"] = double(viewer->ImageWidth()) * double(viewer->ImageHeight());
  state.counters["texture_side"] = double(viewer->TextureWidth());
}

BENCHMARK(BM_NavigationInstruments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefaultPanelWithFullTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartPanZoom)->Args({0, 250})->Args({1, 250})->Args({0, 1000})->Args({1, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartLoad)->Arg(0)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
