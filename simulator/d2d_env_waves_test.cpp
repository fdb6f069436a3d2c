// The waves page and its preview on a bare overlay desktop: what the page
// takes from typed and slid values into the wave record, and the preview's
// vertices against the wave engine's own Stokes routine (positions and
// colours exactly, for the shown scales and the record's extremes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "environment/wave_engine.h"
#include "foundation/registry_settings.h"
#include "foundation/rounding.h"
#include "foundation/units_glue.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/d2d_env_pages.h"
#include "simulator/d2d_env_waves.h"
#include "simulator/gui_skin.h"

namespace fs = std::filesystem;

namespace {

// Drives the page the way a user would, through sliders, edit boxes and mode clicks, and reads the
// outcome from the bound wave record, the labels and the preview's vertices. The fixture owns the
// record, the skin and the desktop, while a page holds a pointer to the record. A change made
// straight in the record after opening is therefore followed by SetWaveParams before the preview
// is rebuilt. Unit preferences are written before a page is opened, so tests that switch units
// open a new page.
constexpr double kPi = std::numbers::pi;
constexpr uint32_t km = 0x0006800E, m = 0x0006800B, ft = 0x00060002, ms = 0x0009800B, degC = 0x00110000,
                   kg = 0x000B800E, l = 0x00080003;
// The plot's corner on the screen, which puts the mean level at y = 240 and the clamping edges at
// 200 and 280. The two values differ so that swapped coordinates would show.
constexpr int32_t X0 = 100, Y0 = 200;

class WavesPage : public testing::Test {
 protected:
  void SetUp() override {
    KvUnitsInitialize();
    // The process id keeps test processes running side by side out of each other's directory; what
    // an earlier process with the same id left behind is removed first.
    Root = fs::temp_directory_path() / ("kv_waves_page_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    // The configuration directory is redirected before the first settings call, so a settings
    // store that follows XDG_CONFIG_HOME stays inside Root.
    SetMainRegistryKeys("Waves page test", "1.0");
    WriteUnitPreferences(km, m, ms, degC, kg, l);
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
  }
  void TearDown() override { fs::remove_all(Root); }

  // Opens a page on water 25 m deep. The desktop's device objects were created before the page
  // existed, so the page creates its own here; without them BuildPreviewVertices does nothing.
  TD2DPanelEnvWaves* Open() {
    auto* p = new TD2DPanelEnvWaves(&Desk, Record, 25.0f, Skin);
    p->CreateDeviceObjects();
    return p;
  }
  // Given waves: (height, length) pairs, the rest off.
  void Given(std::initializer_list<std::pair<float, float>> Waves) {
    Record.WaveMode = wmGiven;
    int i = 0;
    // Unused slots keep a length of 10 m rather than zero and are switched off by the last field.
    // The list may hold at most kWaveSlots pairs, as the index is not checked.
    for (TWaveSlot& w : Record.Waves) w = {0, 10, 0, 0};
    for (const auto& [h, len] : Waves) Record.Waves[i++] = {h, len, 0, 1};
  }
  // The line the preview should draw: the routine's heights summed and
  // clamped to the plot, red where the summed steepness passes Breaking
  // above the mean level.
  static void ExpectLine(const TD2DPanelEnvWaves& P, const std::vector<std::pair<float, float>>& Waves,
                         const std::vector<float>& Phases) {
    // Both tables start at zero because the waves are accumulated into them one after another.
    // PreviewLength over the wave's length is the number of waves in view: 55 / 12 gives about
    // 4.6.
    std::vector<float> h(kPreviewPoints, 0.0f), k(kPreviewPoints, 0.0f);
    for (size_t i = 0; i < Waves.size(); ++i)
      TWaveFieldWave::CalcStokesWaveTables(Waves[i].first, Waves[i].second, 1.0f, -Phases[i],
                                           P.PreviewLength / Waves[i].second, kPreviewPoints, h.data(), k.data());
    // Pixels per metre, used for heights as well as lengths: 397 / 55 = 7.22, so a crest 1 m high
    // rises about 7 pixels.
    const float s = kPreviewPoints / P.PreviewLength;
    const std::vector<Vertex2D>& v = P.PreviewVertices();
    // An assertion that ends the function, since the indexing below relies on 399 vertices being
    // there.
    ASSERT_EQ(v.size(), size_t(kPreviewPoints + 2));
    EXPECT_EQ(v[0].x, float(X0));
    EXPECT_EQ(v[1].x, float(X0 + kPreviewPoints));
    EXPECT_EQ(v[0].y, float(Y0 + 40));
    EXPECT_EQ(v[1].y, float(Y0 + 40));
    EXPECT_EQ(v[0].color, 0x20000000u);
    for (int i = 0; i < kPreviewPoints; ++i) {
      // Screen y grows downwards, so the elevation is subtracted. Clamping comes before rounding,
      // and the comparison is exact, so the page has to follow the same order.
      const double y = std::clamp(double(Y0 + 40) - double(h[size_t(i)]) * s, double(Y0), double(Y0 + 80));
      const Vertex2D& p = v[size_t(2 + i)];
      EXPECT_EQ(p.x, float(X0 + i)) << i;
      EXPECT_EQ(p.y, float(FastRound(y))) << i;
      // Both comparisons are strict: a point exactly at the threshold or exactly on the mean level
      // stays black.
      const bool red = h[size_t(i)] > 0 && k[size_t(i)] > P.WaveParams->Breaking;
      EXPECT_EQ(p.color, red ? 0xFFFF0000u : 0xFF000000u) << i;
    }
  }
  // Starts at index 2 to leave out the two vertices of the mean level.
  static int32_t RedCount(const TD2DPanelEnvWaves& P) {
    int32_t n = 0;
    for (size_t i = 2; i < P.PreviewVertices().size(); ++i) n += P.PreviewVertices()[i].color == 0xFFFF0000u;
    return n;
  }

  fs::path Root;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TWaveRecord Record;
};

TEST_F(WavesPage, ThePreviewDrawsTheStokesProfileOfOneAndOfTwoWaves) {
  Given({{0.6f, 12.0f}});
  TD2DPanelEnvWaves* p = Open();
  // Set once for all three drawings, so the test also expects the phases to survive SetWaveParams
  // and the change of mode.
  p->Phases = {0.7f, 2.1f, 0, 0, 0};
  p->BuildPreviewVertices(X0, Y0);
  ExpectLine(*p, {{0.6f, 12.0f}}, {0.7f});
  Given({{0.6f, 12.0f}, {0.4f, 7.0f}});
  p->SetWaveParams(Record);
  p->BuildPreviewVertices(X0, Y0);
  ExpectLine(*p, {{0.6f, 12.0f}, {0.4f, 7.0f}}, {0.7f, 2.1f});
  // The automatic waves: the wind waves of the page's wind speed.
  Record.WaveMode = wmAutomatic;
  p->SetWaveParams(Record);
  // Heights and lengths for the expected line are taken from the page after this call, so this
  // part checks the drawing and not the wind model's numbers.
  p->SetWindSpeed(9.0f);
  p->BuildPreviewVertices(X0, Y0);
  ExpectLine(*p, {{p->H1, p->L1}, {p->H2, p->L2}}, {0.7f, 2.1f});
}

TEST_F(WavesPage, CrestsTurnRedAsBreakingIsLoweredAndTroughsStayBlack) {
  Given({{1.4f, 10.0f}});
  Record.Breaking = 1.0f;
  TD2DPanelEnvWaves* p = Open();
  std::vector<int32_t> reds;
  // The slider counts in hundredths, so 50 stores a threshold of 0.5. The page is not simulated
  // here, which is why phase 0 is expected.
  for (int32_t b : {100, 50, 25}) {
    p->BreakingSlider->SetPosition(b);
    EXPECT_FLOAT_EQ(Record.Breaking, b / 100.0f);
    p->BuildPreviewVertices(X0, Y0);
    ExpectLine(*p, {{1.4f, 10.0f}}, {0.0f});
    reds.push_back(RedCount(*p));
    for (size_t i = 2; i < p->PreviewVertices().size(); ++i) {
      if (p->PreviewVertices()[i].y >= float(Y0 + 40)) {
        EXPECT_EQ(p->PreviewVertices()[i].color, 0xFF000000u) << i;
      }
    }
  }
  EXPECT_EQ(reds[0], 0);
  EXPECT_GT(reds[1], 0);
  EXPECT_GT(reds[2], reds[1]);
}

TEST_F(WavesPage, NoVertexLeavesThePlotOrIsNotANumber) {
  // In the 25 m case the shortest length, 166.7 m, lies just above 25 / 0.15 = 166.67, the
  // steepest wave the page accepts when typed.
  struct TCase {
    const char* Name;
    uint8_t Mode;
    float Wind;
    std::vector<std::pair<float, float>> Waves;
  } const cases[] = {
      {"no wind", wmAutomatic, 0.0f, {}},
      {"a storm", wmAutomatic, 36.0f, {}},
      {"25 m waves", wmGiven, 0.0f, {{25, 166.7f}, {25, 170}, {25, 200}, {25, 300}, {25, 1000}}},
      {"flat waves", wmGiven, 0.0f, {{0, 1}, {0, 1000}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Given({});
    for (size_t i = 0; i < c.Waves.size(); ++i) Record.Waves[i] = {c.Waves[i].first, c.Waves[i].second, 0, 1};
    // Given has just set the mode to wmGiven, so the case's own mode has to come after it.
    Record.WaveMode = c.Mode;
    TD2DPanelEnvWaves* p = Open();
    p->SetWindSpeed(c.Wind);
    bool clamped = false;
    for (int32_t scale = 1; scale <= 10; ++scale) {
      p->ScaleSlider->SetPosition(scale);
      for (float phase : {0.0f, 1.0f, 4.0f}) {
        // One phase for all waves, so that their crests can add up to high peaks.
        p->Phases.fill(phase);
        p->BuildPreviewVertices(X0, Y0);
        for (const Vertex2D& v : p->PreviewVertices()) {
          ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
          EXPECT_GE(v.x, float(X0));
          EXPECT_LE(v.x, float(X0 + kPreviewPoints));
          EXPECT_GE(v.y, float(Y0));
          EXPECT_LE(v.y, float(Y0 + 80));
          clamped = clamped || v.y == float(Y0);
        }
      }
    }
    // Only the high waves reach the plot's edge.
    EXPECT_EQ(clamped, c.Waves.size() == 5 || c.Wind == 36.0f);
    // Detached before deletion, so the next case starts on a desktop without this page.
    p->SetParent(nullptr);
    delete p;
  }
}

TEST_F(WavesPage, TheBandShowsTheScaleInTheDepthUnit) {
  TD2DPanelEnvWaves* p = Open();
  EXPECT_EQ(p->ScaleSlider->Position(), 5);
  EXPECT_FLOAT_EQ(p->PreviewLength, 55.0f);
  EXPECT_EQ(p->LengthText->Caption, "55.00 m");
  // Half the plot's height: 40 pixels at 397 / 55 pixels per metre are 5.54 m.
  EXPECT_EQ(p->HeightScaleText->Caption, "5.54 m");
  const float lengths[10] = {5, 15, 25, 40, 55, 75, 95, 115, 135, 160};
  for (int32_t i = 0; i < 10; ++i) {
    p->ScaleSlider->SetPosition(i + 1);
    EXPECT_FLOAT_EQ(p->PreviewLength, lengths[i]) << i;
  }
  p->SetParent(nullptr);
  delete p;
  WriteUnitPreferences(km, ft, ms, degC, kg, l);
  p = Open();
  p->ScaleSlider->SetPosition(1);
  // The shortest length is 5 m times the height factor of 3 for feet, read as 15 ft, which is
  // 4.572 m.
  EXPECT_NEAR(p->PreviewLength, 4.572f, 1e-5);
  EXPECT_EQ(p->LengthText->Caption, "15.00 ft");
}

TEST_F(WavesPage, OpeningBringsTheRecordIntoThePagesRanges) {
  Record.Breaking = 0.2f;
  Record.WaveAutoAngle = 1.2f;
  Record.WaveAutoDev1 = 0;
  Record.WaveAutoSlope2 = 0.5f;
  // Height and length are limited separately on opening: 25 m over 1 m is kept, although typing
  // would apply the steepness limit. The direction of -90 degrees wraps to 270, or 1.5 pi.
  Record.Waves[0] = {30, 0.5f, float(-kPi / 2), 1};
  TD2DPanelEnvWaves* p = Open();
  EXPECT_EQ(p->BreakingSlider->Position(), 25);
  EXPECT_FLOAT_EQ(Record.Breaking, 0.25f);
  EXPECT_FLOAT_EQ(Record.WaveAutoAngle, float(kPi / 3));
  // The angle of 1.2 rad, about 69 degrees, is cut to 60. The degree mark is the single byte 0xBA,
  // not a UTF-8 sequence.
  EXPECT_EQ(p->AngleText->Caption, "60\xBA");
  EXPECT_FLOAT_EQ(Record.WaveAutoDev1, 0.01f);
  EXPECT_FLOAT_EQ(Record.WaveAutoSlope2, 0.15f);
  EXPECT_EQ(Record.Waves[0].Height, 25.0f);
  EXPECT_EQ(Record.Waves[0].Length, 1.0f);
  EXPECT_NEAR(Record.Waves[0].Rz, 1.5 * kPi, 1e-6);
  // No wind yet: the automatic waves are flat.
  EXPECT_EQ(p->ResultCells[0][0]->Caption, "Height: 0.00 m");
  EXPECT_EQ(p->ResultCells[0][1]->Caption, "Period: 0.00 s");
  // A mode the page does not know checks nothing and hides nothing.
  Record.WaveMode = 7;
  p->SetParent(nullptr);
  delete p;
  p = Open();
  EXPECT_FALSE(p->NoneRadio->Checked() || p->AutomaticRadio->Checked() || p->UserRadio->Checked());
  EXPECT_TRUE(p->AutoPanel->Visible());
  EXPECT_TRUE(p->UserPanel->Visible());
}

TEST_F(WavesPage, TypedWavesAreStoredInMetresWithinTheLimits) {
  // Texts are read in Unit, results are in metres. Length gives way to height: 3 m needs 3 / 0.15
  // = 20 m, and a length of 0.5 is first raised to 1 and then to 1 / 0.15 = 6.67 m.
  struct TCase {
    uint32_t Unit;
    const char* Height;
    const char* Length;
    float StoredHeight, StoredLength;
  } const cases[] = {
      {m, "3", "10", 3.0f, 20.0f},        // steeper than 0.15
      {m, "30", "500", 25.0f, 500.0f},    // too high
      {m, "1", "0.5", 1.0f, 1 / 0.15f},   // too short, then too steep
      {m, "-2", "8", 0.0f, 8.0f},         // a negative height is none
      {m, "1e300", "1e300", 0.0f, 1.0f},  // no 32-bit float: as letters
      {m, "high", "long", 0.0f, 1.0f},
      {ft, "1", "10", 0.3048f, 3.048f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Height) + " x " + c.Length);
    WriteUnitPreferences(km, c.Unit, ms, degC, kg, l);
    Given({{0.5f, 10.0f}});
    TD2DPanelEnvWaves* p = Open();
    p->HeightEdits[0]->SetText(c.Height);
    p->LengthEdits[0]->SetText(c.Length);
    p->DirectionEdits[0]->SetText("90");
    // Leaving one box is expected to store the whole row, as length and direction are checked
    // after this single call too.
    p->HeightEdits[0]->OnExit(p->HeightEdits[0]);
    EXPECT_NEAR(Record.Waves[0].Height, c.StoredHeight, 1e-5);
    EXPECT_NEAR(Record.Waves[0].Length, c.StoredLength, 1e-4);
    EXPECT_NEAR(Record.Waves[0].Rz, kPi / 2, 1e-6);
    EXPECT_EQ(Record.Waves[0].Present, 1);
    // The row shows what was stored, with the wave's period.
    EXPECT_EQ(p->PeriodTexts[0]->Caption.substr(p->PeriodTexts[0]->Caption.size() - 2), " s");
    // Called without tables, the routine serves for its return value, the wave's period.
    EXPECT_NEAR(p->Periods[0], TWaveFieldWave::CalcStokesWaveTables(Record.Waves[0].Height, Record.Waves[0].Length),
                1e-6);
    p->SetParent(nullptr);
    delete p;
  }
  // The automatic sliders' snapping, and Defaults replacing only the
  // given waves.
  WriteUnitPreferences(km, m, ms, degC, kg, l);
  // A fresh record, so nothing typed in the loop above reaches the slider checks.
  Record = TWaveRecord();
  Given({{3, 30}});
  TD2DPanelEnvWaves* p = Open();
  p->SlopeSliders[0]->SetPosition(12);
  p->DevSliders[1]->SetPosition(40);
  p->AngleSlider->SetPosition(45);
  EXPECT_FLOAT_EQ(Record.WaveAutoSlope1, 0.12f);
  EXPECT_FLOAT_EQ(Record.WaveAutoDev2, 0.4f);
  EXPECT_NEAR(Record.WaveAutoAngle, kPi / 4, 1e-6);
  p->DefaultsClick(nullptr, 0);
  EXPECT_EQ(Record.Waves[0].Height, 0.25f);
  EXPECT_EQ(Record.Waves[1].Length, 20.0f);
  EXPECT_EQ(Record.Waves[2].Present, 0);
  EXPECT_FLOAT_EQ(Record.WaveAutoSlope1, 0.12f);
  EXPECT_EQ(Record.WaveMode, wmGiven);
}

TEST_F(WavesPage, ThePhasesMoveInWallClockTimeAndNotWithoutWaves) {
  Given({{0.5f, 10.0f}});
  TD2DPanelEnvWaves* p = Open();
  TSimInfo frame{};
  frame.RealDT = 0.25f;
  // Simulated time is set far from real time, so a page that advanced by DT would miss the
  // expected phase of 2 pi * 0.25 / period.
  frame.DT = 100.0f;
  p->Simulate(frame);
  EXPECT_NEAR(p->Phases[0], 2 * kPi * 0.25 / p->Periods[0], 1e-5);
  p->NoneRadio->SetChecked(true);
  // Called directly, so the test does not depend on whether SetChecked fires the click.
  p->ModeClick(p->NoneRadio, 0);
  EXPECT_FALSE(p->AutoPanel->Visible());
  EXPECT_FALSE(p->UserPanel->Visible());
  // A copy of the array, not a reference, so the next step cannot change it.
  const auto before = p->Phases;
  p->Simulate(frame);
  EXPECT_EQ(p->Phases, before);
}

}  // namespace
