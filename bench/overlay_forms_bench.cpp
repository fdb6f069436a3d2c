// One overlay frame of a busy desktop on the recording device: 20 windows
// with captions, an open menu bar and 100 labels and 100 buttons among
// them. Reports CPU time per frame and the device's draw calls per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop_link.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_menu.h"
#include "overlaygui/d2d_test_support.h"

namespace {

// Fills a desktop with windows and renders it through TD2DDesktopLink, changing nothing between
// frames, so the figures are those of a settled overlay. The second frame is counted from the
// device's log, which is then switched off for the timed loop. The fixture font is written before
// the rig is created, and the inner block ends the link and the rig before the font folder is
// deleted.
void BM_OverlayFormsFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv_forms_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  WriteFixtureFont(dir);
  {
    TDeviceRig rig;
    rig.Create();
    TD2DDesktopLink link(&rig.D3D, nullptr, nullptr);
    TD2DDesktop& desk = link.Desktop();
    link.CreateDeviceObjects();
    std::unique_ptr<TCtrlBorder> border = rig.D3D.CreateCtrlBorder();
    TLabelStyle labelStyle;
    MakeLabelStyle(0xFF000000u, "", true, 0x80FFFFFFu, 1, 1, labelStyle);
    TButtonStyle buttonStyle;
    for (TPanelStyle& p : buttonStyle.StateImages) p.Color1 = p.Color2 = p.Color3 = p.Color4 = 0xFFE0E0E0u;
    for (int f = 0; f < 20; ++f) {
      auto* w = new TD2DWindow(&rig.D3D, nullptr, nullptr);
      // Five columns by four rows, with gaps of 10 pixels: window 7 is in column 2, row 1, at 320,
      // 170.
      w->SetBounds(20 + (f % 5) * 150, 40 + (f / 5) * 130, 140, 120);
      w->Caption = "Window " + std::to_string(f);
      w->CaptionBorder = border.get();
      w->SetParent(&desk);
      // Five labels and five buttons in each of 20 windows make the 100 of each. The last pair
      // starts at 90 and ends at 106, within the window's height of 120.
      for (int i = 0; i < 5; ++i) {
        TD2DLabel* l = nullptr;
        CreateD2DCaptionLabel(l, w, 5, 10 + 20 * i, 60, 16, "Label " + std::to_string(i), taLeftJustify,
                              labelStyle);
        TD2DImageButton* b = nullptr;
        CreateD2DImageButton(b, w, 70, 10 + 20 * i, 60, 16, {}, buttonStyle);
        b->Caption = "Button";
      }
    }
    auto* bar = new TD2DMenu(&rig.D3D, nullptr, nullptr);
    bar->Horizontal = true;
    desk.SetDesktopMenu(bar);
    bar->SetParent(&desk);
    for (const char* c : {"&File", "&Edit", "&View", "&Boat", "&Window", "&Help"}) bar->AddItem()->SetCaption(c);
    // Comes after the last item is added, so that the layout takes in all six captions.
    bar->UpdateLayout();
    desk.ShowMenu();

    auto frame = [&] {
      rig.D3D.BeginScene3D();
      rig.D3D.Begin2D();
      link.Render();
      rig.D3D.EndFrame();
    };
    frame();  // builds every control's vertices once
    rig.Log().Clear();
    frame();
    const double draws = double(rig.Log().Count("DrawPrimitive") + rig.Log().Count("DrawIndexedPrimitive") +
                                rig.Log().Count("DrawPrimitiveUP") + rig.Log().Count("DrawIndexedPrimitiveUP"));
    rig.Log().Enabled = false;
    for (auto _ : state) frame();
    state.counters["draw_calls_per_frame"] = draws;
    state.counters["controls"] = double(desk.ControlCount());
  }
  // Points the font setting away from the temporary folder before that folder is removed, so that
  // later benchmarks in the same process don't look for fonts there.
  SetFontFolder("", "Trebuchet MS10");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OverlayFormsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
