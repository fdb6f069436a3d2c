// The waves page's preview: the vertex build of its line for five given
// waves, which runs every frame while the page is open (target: under
// 0.1 ms). Reports CPU time per build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "kvlib/units/units.h"
#include "foundation/units_glue.h"
#include "overlaygui/d2d_desktop.h"
#include "simulator/d2d_env_waves.h"
#include "simulator/gui_skin.h"

namespace {

void BM_WavePreviewVertices(benchmark::State& state) {
  KvUnitsInitialize();
  TD2DGUIStyle skin;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("/skin/", nullptr, skin, borders);
  TD2DDesktop desk(nullptr, nullptr, nullptr);
  desk.SetBounds(0, 0, 800, 600);
  TWaveRecord record;
  record.WaveMode = wmGiven;
  const float heights[kWaveSlots] = {0.5f, 1.2f, 0.3f, 2.0f, 0.8f};
  const float lengths[kWaveSlots] = {12, 25, 6, 40, 15};
  for (int i = 0; i < kWaveSlots; ++i) record.Waves[i] = {heights[i], lengths[i], 0.3f * float(i), 1};
  auto* page = new TD2DPanelEnvWaves(&desk, record, 25.0f, skin);
  page->CreateDeviceObjects();
  page->ScaleSlider->SetPosition(10);
  TSimInfo frame{};
  frame.RealDT = 0.016f;
  for (auto _ : state) {
    page->Simulate(frame);
    page->BuildPreviewVertices(100, 200);
    benchmark::DoNotOptimize(page->PreviewVertices().data());
  }
}
BENCHMARK(BM_WavePreviewVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
