// One overlay frame of a desktop with 300 controls (30 panels of 10 child
// controls) and 1000 texts in two fonts, every control at its own place.
// On the recording device: CPU ms per frame with and without batching, and
// the draw calls that reach the device ("draws"; unbatched, one per draw
// the controls ask for). On Mesa's software renderer, off
// screen: the same frame including llvmpipe's rasterising (a read-back of
// the frame ends each iteration), reported apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_desktop.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/recording_device.h"

namespace {

const std::string FontDir = std::string(KV_SOURCE_DIR) + "/content/resource/fonts";

// A child control that draws its caption lines after its own quad.
class TTextControl : public TD2DControl {
 public:
  TTextControl(TDirect3D* d3d, TD2DControl* parent, int32_t texts) : TD2DControl(d3d, nullptr, nullptr), FTexts(texts) {
    SetParent(parent);
  }
  ~TTextControl() override { DestroyTree(); }
  void Paint(int32_t X, int32_t Y) override {
    TD2DControl::Paint(X, Y);
    for (int32_t i = 0; i < FTexts; ++i)
      Font()->DrawText(0xFFFFFFFFu, i % 2 ? "Speed 12.5 kn" : "Depth 4.2 m", float(X + 2), float(Y + 1 + 9 * i), false);
  }

 private:
  int32_t FTexts;
};

class TPanel : public TD2DControl {
 public:
  explicit TPanel(TDirect3D* d3d, TD2DControl* parent) : TD2DControl(d3d, nullptr, nullptr) { SetParent(parent); }
  ~TPanel() override { DestroyTree(); }
};

// 30 panels in a 6 x 5 grid, each with 10 controls in two columns; 100
// controls draw four texts and 200 three: 1000 texts.
void BuildDesktop(TDirect3D* d3d, TD2DDesktop& desktop, int32_t width, int32_t height) {
  desktop.SetBounds(0, 0, width, height);
  const int32_t pw = width / 6, ph = height / 5;
  int32_t control = 0;
  for (int32_t p = 0; p < 30; ++p) {
    auto* panel = new TPanel(d3d, &desktop);
    panel->SetBounds((p % 6) * pw, (p / 6) * ph, pw - 2, ph - 2);
    panel->SetColor(0xC0203040u);
    for (int32_t c = 0; c < 10; ++c, ++control) {
      auto* child = new TTextControl(d3d, panel, control < 100 ? 4 : 3);
      child->SetFontName(c % 2 ? "Arial8" : "Arial7");
      child->SetBounds(2 + (c % 2) * (pw / 2 - 2), 2 + (c / 2) * ((ph - 4) / 5), pw / 2 - 4, (ph - 4) / 5 - 1);
      child->SetColor(0xFF405060u);
    }
  }
}

struct TRecordingRig {
  TRecordingSystem System;
  TD3DDeviceList List{640, 800, 480, 600, 0, 3, 0, 0, &System};
  TFakeForm Form;
  TFakeView View{&Form};
  std::unique_ptr<TD2DDesktop> Desktop;
  std::unique_ptr<TDirect3D> D3D;
  void Render2D(TObject*) { Desktop->Render(0, 0); }
  TRecordingRig() {
    SetFontFolder(FontDir, "Arial8");
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, MakeDelegate<&TRecordingRig::Render2D>(this),
                                      nullptr, nullptr);
    D3D->SetDeviceList(&List);
    D3D->SetViewer(&View);
    D3D->Initialize();
    System.Log().Enabled = false;
    Desktop = std::make_unique<TD2DDesktop>(D3D.get(), nullptr, nullptr);
    BuildDesktop(D3D.get(), *Desktop, View.Width, View.Height);
  }
  ~TRecordingRig() {
    Desktop.reset();
    D3D.reset();
  }
};

void BM_OverlayFrameRecording(benchmark::State& state) {
  TRecordingRig rig;
  rig.D3D->SetBatch2D(state.range(0) != 0);
  for (auto _ : state) rig.D3D->Render();
  // One more frame with the device's log on: the draws it received.
  TRecordingLog& log = rig.System.Log();
  log.Enabled = true;
  log.Clear();
  rig.D3D->Render();
  state.counters["draws"] = double(log.Count("DrawPrimitive") + log.Count("DrawIndexedPrimitive"));
  log.Enabled = false;
  state.SetLabel(state.range(0) ? "batched" : "unbatched");
}
BENCHMARK(BM_OverlayFrameRecording)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

struct TMesaRig : TOffscreenDevice {
  std::unique_ptr<TD2DDesktop> Desktop;
  TDirect3D* Device() const { return D3D.get(); }
  bool Open(std::string& error) {
    if (!OpenOffscreenSystem(error)) return false;
    SetFontFolder(FontDir, "Arial8");
    View.Width = 800;
    View.Height = 600;
    D3D = std::make_unique<TDirect3D>(nullptr, nullptr, nullptr, MakeDelegate<&TMesaRig::Render2D>(this), nullptr,
                                      nullptr);
    D3D->SetDeviceList(List.get());
    D3D->SetViewer(&View);
    D3D->Initialize();
    Desktop = std::make_unique<TD2DDesktop>(D3D.get(), nullptr, nullptr);
    BuildDesktop(D3D.get(), *Desktop, View.Width, View.Height);
    return true;
  }
  void Render2D(TObject*) { Desktop->Render(0, 0); }
  ~TMesaRig() {
    Desktop.reset();
    CloseOffscreenDevice();
  }
};

void BM_OverlayFrameLlvmpipe(benchmark::State& state) {
  TMesaRig rig;
  std::string error;
  if (!rig.Open(error)) {
    state.SkipWithError(("no OpenGL context: " + error).c_str());
    return;
  }
  TDirect3D* d3d = rig.Device();
  d3d->SetBatch2D(state.range(0) != 0);
  std::vector<D3DCOLOR> pixels;
  uint32_t w = 0, h = 0;
  for (auto _ : state) {
    d3d->Render();
    d3d->DeviceInterface()->ReadBackBuffer(pixels, w, h);
  }
  // Unbatched draws are counted on the recording device only.
  if (d3d->Batch2D()) state.counters["draws"] = d3d->Overlay2DDraws();
  state.SetLabel(state.range(0) ? "batched" : "unbatched");
}
BENCHMARK(BM_OverlayFrameLlvmpipe)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
