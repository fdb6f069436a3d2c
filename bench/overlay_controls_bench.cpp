// Overlay widgets on the recording device:
// - a list view of 20 or 1000 rows (header, grid, three columns) scrolled
//   one row every frame: CPU time and draw calls per frame;
// - an edit box: typing 10 000 characters at the end (time per key of the
//   first and the last 1000 keys and their ratio), End after Home on
//   10 000 characters, and one paint from the first character.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine3d/device/device_test_support.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_test_support.h"

namespace {

// Drives a list view and an edit box directly, with keys and scroll positions set by code. Each
// benchmark has a FontDir made before its device rig, so the fixture font exists when the rig is
// created and its folder is removed only after the rig is gone. Where draw calls are reported, one
// frame is drawn first, the log is cleared and a second frame is counted. The log is off during
// the timed loops, so that recording adds nothing to the times.
struct FontDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kv_controls_bench_" + std::to_string(::getpid()));
  FontDir() {
    std::filesystem::create_directories(path);
    WriteFixtureFont(path);
  }
  ~FontDir() {
    SetFontFolder("", "Trebuchet MS10");
    std::filesystem::remove_all(path);
  }
};

// Adds up all that the log holds, so the log must be cleared just before the frame to be counted.
double DrawCalls(TRecordingLog& log) {
  return double(log.Count("DrawPrimitive") + log.Count("DrawIndexedPrimitive") + log.Count("DrawPrimitiveUP") +
                log.Count("DrawIndexedPrimitiveUP"));
}

void BM_ListViewScrollFrame(benchmark::State& state) {
  // Figures that stay alike for 20 and 1000 rows show that a frame's cost follows the rows in
  // view, not the rows held.
  const auto rows = int32_t(state.range(0));
  FontDir fonts;
  TDeviceRig rig;
  rig.Create();
  {
    TD2DControl root(&rig.D3D, nullptr, nullptr);
    root.SetBounds(0, 0, 640, 480);
    root.SetColor(0);
    TListViewStyle style;
    style.Panel.Color1 = style.Panel.Color2 = style.Panel.Color3 = style.Panel.Color4 = 0xFFFFFFFFu;
    style.Panel.Margins = {1, 1, 3, 3};
    style.TextColor = 0xD8000000u;
    style.GridColor = 0xFF9D9D9Du;
    style.HeaderColor = 0xFFD2D2D2u;
    style.SelectionColor = 0xFF8CB9C8u;
    style.FontName = "Fixture10";
    style.ListViewOptions = lvHeader | lvRowLines | lvColLines;
    style.RowHeight = 17;
    TD2DListView* list = nullptr;
    // The height is 344 pixels: twenty rows of 17 and 4 more.
    CreateD2DListView(list, &root, 20, 20, 400, 20 * 17 + 4, style);
    list->SetColumnCount(3);
    for (int32_t c = 0; c < 3; ++c) {
      list->SetColumnWidth(c, 120);
      list->SetColumnTitle(c, "Column " + std::to_string(c));
    }
    list->SetRowCount(rows);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < 3; ++c) list->SetCell(c, r, "Cell " + std::to_string(r) + "." + std::to_string(c));
    list->SetSelectedRow(rows / 2);
    TD2DScrollBar* bar = list->ScrollBar();
    // Moves the bar before drawing, so that successive frames differ. With a Max() of 3 the
    // positions run 1, 2, 3, 0, 1; with a Max() of 0 the bar stays at 0.
    auto frame = [&] {
      // One row further every frame, back to the top at the end.
      bar->SetPosition(bar->Position() >= bar->Max() ? 0 : bar->Position() + 1);
      rig.D3D.BeginScene3D();
      rig.D3D.Begin2D();
      root.Render(0, 0);
      rig.D3D.EndFrame();
    };
    frame();
    rig.Log().Clear();
    frame();
    const double draws = DrawCalls(rig.Log());
    rig.Log().Enabled = false;
    for (auto _ : state) frame();
    state.counters["draw_calls_per_frame"] = draws;
    state.counters["rows"] = rows;
  }
}
BENCHMARK(BM_ListViewScrollFrame)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// An edit box 300 pixels wide on the recording device, focused.
struct EditRig {
  // Members are built in this order and destroyed in reverse: the font folder has to come before
  // the rig and outlast it.
  FontDir fonts;
  TDeviceRig rig;
  // Serves only as the box's parent. It has no device and isn't rendered, since Paint draws the
  // box itself.
  TD2DControl root{nullptr, nullptr, nullptr};
  TD2DEditBox* box = nullptr;
  EditRig() {
    rig.Create();
    TEditBoxStyle style;
    style.FontName = "Fixture10";
    style.Panel.Color1 = style.Panel.Color2 = style.Panel.Color3 = style.Panel.Color4 = 0xFFFFFFFFu;
    style.Panel.Margins = {1, 1, 1, 1};
    box = new TD2DEditBox(&rig.D3D, nullptr, nullptr);
    box->SetBounds(10, 10, 300, 20);
    box->ApplyStyle(style);
    box->SetParent(&root);
    box->SetFocused(true);
  }
  // Sends one keystroke as two events, key down and then the character. The cast through uint8_t
  // keeps a negative char within 0 to 255 instead of extending its sign.
  void Type(char c) {
    uint16_t k = uint16_t(uint8_t(c));
    box->KeyDown(k, 0);
    char ch = c;
    box->KeyPress(ch);
  }
  // Invalidates the box before each render, so that an unchanged box is still painted afresh. The
  // position matches the corner set in SetBounds.
  void Paint() {
    rig.D3D.BeginScene3D();
    rig.D3D.Begin2D();
    box->Invalidate();
    box->Render(10, 10);
    rig.D3D.EndFrame();
  }
};

void BM_EditBoxTyping(benchmark::State& state) {
  EditRig e;
  e.rig.Log().Enabled = false;
  double first = 0, last = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // Empties the box, so that each iteration types from 0 to 10 000 characters instead of adding
    // to the last one's text.
    e.box->SetText("");
    e.box->ScrollToCaret();
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 10000; ++i) {
      // Read before key 1000 is typed, so it covers keys 0 to 999. The clock restarts before key
      // 9000, and the reading after the loop covers keys 9000 to 9999.
      if (i == 1000) first += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      if (i == 9000) t0 = Clock::now();
      e.Type(char('a' + i % 26));
    }
    last += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  const auto n = double(state.iterations());
  // Both sums run over all iterations: 4000 us over 2 iterations gives 2 us per key.
  state.counters["first_1000_us_per_key"] = first / n / 1000;
  state.counters["last_1000_us_per_key"] = last / n / 1000;
  // A ratio near 1 means that a key costs the same however long the text already is.
  state.counters["last_to_first"] = last / first;
}
BENCHMARK(BM_EditBoxTyping)->Unit(benchmark::kMillisecond);

void BM_EditBoxEndAfterHome(benchmark::State& state) {
  EditRig e;
  e.rig.Log().Enabled = false;
  e.box->SetText(std::string(10000, 'x'));
  for (auto _ : state) {
    // Home takes the caret back to the start, so that each End has the whole text to cross again.
    uint16_t home = 36, end = 35;
    e.box->KeyDown(home, 0);
    e.box->KeyDown(end, 0);
  }
  state.counters["first_visible"] = e.box->FirstVisible();
}
BENCHMARK(BM_EditBoxEndAfterHome)->Unit(benchmark::kMicrosecond);

void BM_EditBoxPaintFromTheStart(benchmark::State& state) {
  EditRig e;
  e.box->SetText(std::string(10000, 'x'));
  uint16_t home = 36;
  // Brings the view back to the first character, which leaves most of the text beyond the right
  // edge of the box; first_visible reports where the view really starts.
  e.box->KeyDown(home, 0);
  e.Paint();
  e.rig.Log().Clear();
  e.Paint();
  const double draws = DrawCalls(e.rig.Log());
  e.rig.Log().Enabled = false;
  for (auto _ : state) e.Paint();
  state.counters["draw_calls_per_paint"] = draws;
  state.counters["first_visible"] = e.box->FirstVisible();
}
BENCHMARK(BM_EditBoxPaintFromTheStart)->Unit(benchmark::kMicrosecond);

}  // namespace
