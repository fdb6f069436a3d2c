// The engine dashboards' paint on the recording device: the first (one
// engine, 16 quads with the lamp test lit) and the fifth (two engines) bound
// to a boat with a running state, their face built and drawn every frame.
// Counters: draw calls of the face per paint (one), allocations per paint
// (none), and the CPU time of one paint; the whole dashboard with its
// controls as a second figure.
#include <benchmark/benchmark.h>

#include <atomic>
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

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
}  // namespace

// A counting replacement of the global allocator.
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
  gAllocations = 0;
  gCounting = true;
  long long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  gCounting = false;
  state.counters["draw_calls_per_paint"] = draws;
  state.counters["allocations_per_paint"] = frames ? double(gAllocations.load()) / double(frames) : 0;
  state.counters["quads"] = double(dash.BuildFace(10, 10) / 6);
}

void BM_Dashboard1Face(benchmark::State& state) { PaintDashboard<TEngineInstr1>(state, 1, false); }
void BM_Dashboard5Face(benchmark::State& state) { PaintDashboard<TEngineInstr5>(state, 2, false); }
void BM_Dashboard1WithControls(benchmark::State& state) { PaintDashboard<TEngineInstr1>(state, 1, true); }
BENCHMARK(BM_Dashboard1Face)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dashboard5Face)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dashboard1WithControls)->Unit(benchmark::kMicrosecond);

}  // namespace
