// The environment settings window and its time, wind, water and
// atmosphere pages on a bare overlay desktop without a device, editing a
// root scene of known settings: what OK hands to the scene, that every
// other close puts back exactly what the scene held at opening, the time
// page's step and slider sequences, and the pages' snapping and typed
// values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "environment/ext_scene.h"
#include "environment/scenery.h"
#include "environment/sim_clock.h"
#include "environment/testing/manual_clock_source.h"
#include "environment/wind_layer.h"
#include "foundation/registry_settings.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/d2d_env_pages.h"
#include "simulator/d2d_env_waves.h"
#include "simulator/d2d_frm_environment.h"
#include "simulator/gui_skin.h"
#include "simulator/sim_overlays.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t km = 0x0006800E, m = 0x0006800B, ms = 0x0009800B, degC = 0x00110000, kg = 0x000B800E,
                   l = 0x00080003;

// The result counts in days, so the tests subtract 2.0 / 24 to turn the scenery's local time, two
// hours ahead, into UTC.
kvlib::TDateTime At(int Y, int Mo, int D, int H, int Mi, int S) {
  return kvlib::EncodeDateTime(Y, Mo, D, H, Mi, S, 0);
}

// The time zone whose offset from UTC is Hours.
int32_t ZoneOf(float Hours) {
  // The comparison is exact, which suits whole hours. An offset that no zone has gives tzGMT and
  // no failure.
  for (int32_t i = 0; i < kTimeZoneCount; ++i)
    if (TimeZoneOffset(i) == Hours) return i;
  return tzGMT;
}

// A test opens a window with Open, moves the controls of its pages directly, closes it and calls
// Step, by which a closed window is freed. Results collects the modal result of each close in
// order.
class EnvironmentWindow : public testing::Test {
 protected:
  void SetUp() override {
    KvUnitsInitialize();
    // The process number keeps test runs going on at the same time out of each other's folders;
    // anything left under the same name is removed first.
    Root = fs::temp_directory_path() / ("kv_environment_window_" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    // Must follow the change of XDG_CONFIG_HOME above, so that the settings written by the tests
    // land under Root and not among the user's own.
    SetMainRegistryKeys("Environment window test", "1.0");
    // Captions are compared as text, so the units are fixed before any page is built.
    WriteUnitPreferences(km, m, ms, degC, kg, l);
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.02f;
    Desk.StartSimulationTree(Frame);

    // Known settings, most of them off the pages' grids.
    Scene.SetWindLayer(&Layer);
    Layer.SetColor(0xFF102030u);
    Layer.SetHeight(1.9f);
    Scene.SetTimeZone(ZoneOf(2.0f));
    // 14:37:20 local time, which is 12:37:20 UTC; the zone is set just before, so the pages show
    // the local time.
    Scene.SetTimeSettings({0, At(2024, 6, 15, 14, 37, 20) - 2.0 / 24});
    Scene.SetWindSpeed(8.0f);
    Scene.SetWindSpeedVar(1.3f);
    Scene.SetWindSpeedTimeScale(65.0f);
    Scene.SetWindRz(1.0f);
    Scene.SetWindRzVar(0.3f);
    Scene.SetWindRzTimeScale(700.0f);
    Scene.SetAirVisibility(2800.0f);
    Scene.SetAirTemperature(288.16f);
    Scene.SetAirPressureDelta(0);
    TWaveRecord r;
    r.CurrentRz = 4.0f;
    r.CurrentSpeed = 0.26f;
    r.WaterTemperature = 285.16f;
    r.Breaking = 0.2f;
    r.WaveAutoAngle = 1.2f;
    Scene.WaveEngine().SetWaveParams(r);
    // Two layers shown, one present in the list but hidden, and one empty slot.
    const TCloudLayerSlot clouds[kCloudLayerSlots] = {{1200, 2, 1}, {3000, 4, 1}, {6000, 1, 0}, {0, 0, 0}};
    Scene.SetCloudLayers(clouds);
  }
  void TearDown() override {
    // Several tests end on a close without a step. This step frees such a window while the scene
    // it points to still exists.
    Step();
    fs::remove_all(Root);
  }

  // The window is made without a device, so OKClick skips the fade and goes straight to the scene.
  // Nobody deletes the returned pointer: the window frees itself, and the pointer is dead after
  // the step that follows a close.
  TD2DFormEnvironment* Open(uint8_t Pages = kAllEnvironmentPages) {
    auto* f = new TD2DFormEnvironment(nullptr, nullptr, nullptr, &Scene, Pages, 4, Skin);
    f->SetParent(&Desk);
    f->OnClose = [this](TD2DControl* s) { Results.push_back(static_cast<TD2DForm*>(s)->ModalResult()); };
    return f;
  }
  void Step() { Desk.SimulateTree(Frame); }

  // Everything the window may touch, as the scene holds it.
  struct TSnapshot {
    TTimeSettings Time;
    float WindSpeed, WindSpeedVar, WindSpeedTimeScale, WindRz, WindRzVar, WindRzTimeScale;
    uint32_t LayerColor;
    float LayerHeight;
    TWaveRecord Waves;
    TCloudLayerSlot Clouds[kCloudLayerSlots];
    float Visibility, Pressure, Temperature;
  };
  // Reads the scene and the wind layer only, never the window, so it shows what has truly arrived
  // there.
  TSnapshot Take() {
    TSnapshot s{};
    s.Time = Scene.GetTimeSettings();
    s.WindSpeed = Scene.WindSpeed(), s.WindSpeedVar = Scene.WindSpeedVar();
    s.WindSpeedTimeScale = Scene.WindSpeedTimeScale();
    s.WindRz = Scene.WindRz(), s.WindRzVar = Scene.WindRzVar(), s.WindRzTimeScale = Scene.WindRzTimeScale();
    s.LayerColor = Layer.Color(), s.LayerHeight = Layer.LayerHeight();
    s.Waves = Scene.WaveEngine().WaveParams();
    std::copy(std::begin(Scene.CloudLayers()), std::end(Scene.CloudLayers()), std::begin(s.Clouds));
    s.Visibility = Scene.AirVisibility(), s.Pressure = Scene.AirPressureDelta();
    s.Temperature = Scene.AirTemperature();
    return s;
  }
  // The comparisons are exact: an undo must hand back the saved values themselves, not values
  // worked out again from slider positions.
  static void ExpectSameWaves(const TWaveRecord& A, const TWaveRecord& B) {
    EXPECT_EQ(A.CurrentRz, B.CurrentRz);
    EXPECT_EQ(A.CurrentSpeed, B.CurrentSpeed);
    EXPECT_EQ(A.WaterTemperature, B.WaterTemperature);
    EXPECT_EQ(A.Breaking, B.Breaking);
    EXPECT_EQ(A.WaveMode, B.WaveMode);
    EXPECT_EQ(A.WaveAutoAngle, B.WaveAutoAngle);
    EXPECT_EQ(A.WaveAutoDev1, B.WaveAutoDev1);
    EXPECT_EQ(A.WaveAutoDev2, B.WaveAutoDev2);
    EXPECT_EQ(A.WaveAutoSlope1, B.WaveAutoSlope1);
    EXPECT_EQ(A.WaveAutoSlope2, B.WaveAutoSlope2);
    for (int i = 0; i < kWaveSlots; ++i) {
      EXPECT_EQ(A.Waves[i].Height, B.Waves[i].Height) << i;
      EXPECT_EQ(A.Waves[i].Length, B.Waves[i].Length) << i;
      EXPECT_EQ(A.Waves[i].Rz, B.Waves[i].Rz) << i;
      EXPECT_EQ(A.Waves[i].Present, B.Waves[i].Present) << i;
    }
  }
  static void ExpectSame(const TSnapshot& A, const TSnapshot& B) {
    EXPECT_EQ(A.Time.TimeMode, B.Time.TimeMode);
    EXPECT_EQ(A.Time.DateTimeUTC, B.Time.DateTimeUTC);
    EXPECT_EQ(A.WindSpeed, B.WindSpeed);
    EXPECT_EQ(A.WindSpeedVar, B.WindSpeedVar);
    EXPECT_EQ(A.WindSpeedTimeScale, B.WindSpeedTimeScale);
    EXPECT_EQ(A.WindRz, B.WindRz);
    EXPECT_EQ(A.WindRzVar, B.WindRzVar);
    EXPECT_EQ(A.WindRzTimeScale, B.WindRzTimeScale);
    EXPECT_EQ(A.LayerColor, B.LayerColor);
    EXPECT_EQ(A.LayerHeight, B.LayerHeight);
    ExpectSameWaves(A.Waves, B.Waves);
    for (int i = 0; i < kCloudLayerSlots; ++i) {
      EXPECT_EQ(A.Clouds[i].Altitude, B.Clouds[i].Altitude) << i;
      EXPECT_EQ(A.Clouds[i].CloudType, B.Clouds[i].CloudType) << i;
      EXPECT_EQ(A.Clouds[i].Present, B.Clouds[i].Present) << i;
    }
    EXPECT_EQ(A.Visibility, B.Visibility);
    EXPECT_EQ(A.Pressure, B.Pressure);
    EXPECT_EQ(A.Temperature, B.Temperature);
  }
  // One change on each page.
  static void ChangeEveryPage(TD2DFormEnvironment& F) {
    // The slider has a mark every five minutes: 216 × 5 = 1080 minutes.
    F.TimePage->TimeSlider->SetPosition(216);  // 18:00
    // Position p stands for e^(p / 10) - 1, so 30 gives about 19.09 m/s.
    F.WindPage->Sliders[3]->SetPosition(30);   // e^3 - 1 m/s
    F.WaterPage->SpeedSlider->SetPosition(12);
    F.WavesPage->BreakingSlider->SetPosition(80);
    F.SkyPage->VisibilitySlider->SetPosition(19);  // 4 km
    // The row is selected first because the cloud type chosen next goes to the selected layer.
    F.SkyPage->LayerList->SetSelectedRow(1);
    F.SkyPage->CloudTypeList->SetItemIndex(5);
  }

  fs::path Root;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  // Skin and Borders are declared before Desk and so outlive the controls that were styled with
  // them.
  TD2DGUIStyle Skin;
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  TSimInfo Frame{};
  TWindLayer Layer{nullptr};
  // Destroyed before the wind layer it points to, but also before Desk, so no open window may be
  // left by then.
  TExtScene Scene{nullptr};
  std::vector<int32_t> Results;
};

TEST_F(EnvironmentWindow, OkHandsEachPagesChangeToTheScene) {
  auto* f = Open();
  EXPECT_EQ(f->Caption, "Environment settings");
  EXPECT_TRUE(f->TimePage->Visible());
  EXPECT_TRUE(f->TimeTab->Down());
  ChangeEveryPage(*f);
  // The time page applies at once, so that the sun follows.
  EXPECT_NEAR(Scene.GetTimeSettings().DateTimeUTC, At(2024, 6, 15, 18, 0, 0) - 2.0 / 24, 1e-9);
  // Unlike the time, the wind waits on its page until OK.
  EXPECT_EQ(Scene.WindSpeed(), 8.0f);
  f->OKButton->Click(0);
  EXPECT_NEAR(Scene.GetTimeSettings().DateTimeUTC, At(2024, 6, 15, 18, 0, 0) - 2.0 / 24, 1e-9);
  EXPECT_NEAR(Scene.WindSpeed(), std::exp(3.0) - 1, 1e-5);
  const TWaveRecord& w = Scene.WaveEngine().WaveParams();
  EXPECT_FLOAT_EQ(w.CurrentSpeed, 1.2f);
  EXPECT_FLOAT_EQ(w.Breaking, 0.8f);
  EXPECT_FLOAT_EQ(Scene.AirVisibility(), 4000.0f);
  EXPECT_EQ(Scene.CloudLayers()[1].CloudType, 5);
  // Layer 0 keeps its type: only the selected row was edited.
  EXPECT_EQ(Scene.CloudLayers()[0].CloudType, 2);
  // The wind layer's look is kept for the user.
  EXPECT_FLOAT_EQ(float(RegReadFloatDef(rsUserProgram, "Environment", "WindLayerHeight", 0)), 1.9f);
  // The colour is stored without its top byte: 0xFF102030 becomes 0x102030.
  EXPECT_EQ(RegReadInteger(rsUserProgram, "Environment", "WindLayerColor", 0), 0x102030);
  Step();
  EXPECT_EQ(Results, (std::vector<int32_t>{1}));
}

TEST_F(EnvironmentWindow, EveryCloseButOkLeavesTheSceneAsItWasAtOpening) {
  const TSnapshot before = Take();
  enum TClose { Cancel, Escape, CloseButton };
  for (TClose how : {Cancel, Escape, CloseButton}) {
    SCOPED_TRACE(int(how));
    auto* f = Open();
    ChangeEveryPage(*f);
    // Checking the button and calling its click handler are separate steps here. The fixed mode
    // reaches the scene at once, so each close has to undo the mode as well as the time.
    f->TimePage->FixedRadio->SetChecked(true);
    f->TimePage->ModeClick(f->TimePage->FixedRadio, 0);
    EXPECT_EQ(Scene.GetTimeSettings().TimeMode, 2);
    if (how == Cancel) {
      f->CancelButton->Click(0);
    } else if (how == Escape) {
      // 27 is the key code of Escape.
      uint16_t key = 27;
      f->KeyDown(key, 0);
    } else {
      // Stands for the caption's close button, with the same result as Cancel.
      f->Close(2);
    }
    // Taken before the step, so the scene must be restored within the close itself, not when the
    // window is freed.
    ExpectSame(Take(), before);
    Step();
  }
  EXPECT_EQ(Results, (std::vector<int32_t>{2, 2, 2}));
}

TEST_F(EnvironmentWindow, OkWithoutAChangeReappliesTheValuesAsThePagesShowThem) {
  const TSnapshot before = Take();
  Open()->OKButton->Click(0);
  const TSnapshot after = Take();
  // The time nobody touched stays to the second.
  EXPECT_EQ(after.Time.DateTimeUTC, before.Time.DateTimeUTC);
  EXPECT_EQ(after.Time.TimeMode, before.Time.TimeMode);
  // The wind on its sliders' grids: 8 m/s to position 22, towards 1 rad
  // (from 237.3 degrees) to position 119, 0.3 rad of variation to 17
  // degrees, 1.3 m/s to 1.5; the periods and the layer height keep their
  // values because their sliders do not move.
  EXPECT_NEAR(after.WindSpeed, std::exp(2.2) - 1, 1e-5);
  // Each position is 2 degrees: 119 gives 238 degrees from, which is 238 + 180 - 360 = 58 degrees
  // towards, or 1.012 rad.
  EXPECT_NEAR(after.WindRz, 119 * kPi / 90 + kPi - 2 * kPi, 1e-5);
  EXPECT_NEAR(after.WindRzVar, 17 * kPi / 180, 1e-6);
  // The steps are 0.5 m/s: 1.3 / 0.5 = 2.6 goes to position 3.
  EXPECT_FLOAT_EQ(after.WindSpeedVar, 1.5f);
  EXPECT_FLOAT_EQ(after.WindSpeedTimeScale, 65.0f);
  EXPECT_FLOAT_EQ(after.WindRzTimeScale, 700.0f);
  EXPECT_FLOAT_EQ(after.LayerHeight, 1.9f);
  // The water: 229 degrees, 0.3 m/s, the temperature kept.
  EXPECT_NEAR(after.Waves.CurrentRz, 229 * kPi / 180, 1e-6);
  EXPECT_FLOAT_EQ(after.Waves.CurrentSpeed, 0.3f);
  EXPECT_FLOAT_EQ(after.Waves.WaterTemperature, 285.16f);
  // The waves: the angle limited to 60 degrees, Breaking onto its slider.
  EXPECT_FLOAT_EQ(after.Waves.WaveAutoAngle, float(kPi / 3));
  EXPECT_FLOAT_EQ(after.Waves.Breaking, 0.25f);
  EXPECT_EQ(after.Waves.WaveMode, before.Waves.WaveMode);
  // The air keeps its values; the clouds are the same.
  EXPECT_EQ(after.Visibility, 2800.0f);
  EXPECT_EQ(after.Temperature, 288.16f);
  for (int i = 0; i < kCloudLayerSlots; ++i) EXPECT_EQ(after.Clouds[i].Altitude, before.Clouds[i].Altitude);
}

// A zero that reached a logarithm or a division would leave an infinity or a NaN behind, and
// isfinite catches both.
TEST_F(EnvironmentWindow, ASceneOfZerosOpensAndClosesWithoutNaN) {
  Scene.SetAirVisibility(0);
  Scene.SetWindSpeedTimeScale(0);
  Scene.SetWindRzTimeScale(0);
  Scene.SetWindSpeed(0);
  Layer.SetHeight(0);
  TWaveRecord r;
  r.WaterTemperature = 0;
  r.Breaking = 0;
  r.WaveAutoDev1 = r.WaveAutoDev2 = 0;
  for (TWaveSlot& w : r.Waves) w = {0, 0, 0, 1};
  for (uint8_t mode : {wmAutomatic, wmGiven}) {
    r.WaveMode = mode;
    // OK of the first pass has already written the pages' values to the scene. Only the wave
    // record is set back to zeros for the second pass.
    Scene.WaveEngine().SetWaveParams(r);
    auto* f = Open();
    f->TabClick(f->WavesTab, 0);
    // Called directly, since no step of the desktop comes between opening the window and OK.
    f->WavesPage->Simulate(Frame);
    f->OKButton->Click(0);
    const TSnapshot s = Take();
    for (float v : {s.WindSpeed, s.WindSpeedVar, s.WindSpeedTimeScale, s.WindRz, s.WindRzVar, s.WindRzTimeScale,
                    s.LayerHeight, s.Visibility, s.Pressure, s.Temperature, s.Waves.WaterTemperature,
                    s.Waves.Breaking, s.Waves.CurrentRz, s.Waves.CurrentSpeed})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(s.Time.DateTimeUTC));
    for (const TWaveSlot& w : s.Waves.Waves) EXPECT_TRUE(std::isfinite(w.Height) && std::isfinite(w.Length));
    // Frees this window before the next mode opens its own.
    Step();
  }
}

TEST_F(EnvironmentWindow, PageSetsShowOnlyTheirTabsAndTheFirstOfThem) {
  // 24 = 8 + 16, the atmosphere and water bits.
  auto* f = Open(24);
  EXPECT_FALSE(f->TimeTab->Visible());
  EXPECT_FALSE(f->WindTab->Visible());
  EXPECT_FALSE(f->WavesTab->Visible());
  EXPECT_TRUE(f->WaterTab->Visible());
  EXPECT_TRUE(f->AtmosphereTab->Visible());
  EXPECT_TRUE(f->WaterPage->Visible());
  EXPECT_FALSE(f->SkyPage->Visible());
  EXPECT_FALSE(f->TimePage->Visible());
  // Water first, then Atmosphere, overlapping; the shown one stands up.
  EXPECT_EQ(f->WaterTab->Left(), 15);
  EXPECT_GT(f->AtmosphereTab->Left(), f->WaterTab->Left());
  // At most the full width further on: the right margin of the tab's image is taken off, so the
  // two tabs touch or overlap.
  EXPECT_LE(f->AtmosphereTab->Left(), f->WaterTab->Left() + f->WaterTab->Width());
  EXPECT_EQ(f->WaterTab->Top(), 24);
  EXPECT_EQ(f->AtmosphereTab->Top(), 25);
  f->TabClick(f->AtmosphereTab, 0);
  EXPECT_TRUE(f->SkyPage->Visible());
  EXPECT_FALSE(f->WaterPage->Visible());
  EXPECT_EQ(f->AtmosphereTab->Top(), 24);
  f->Close(2);
  Step();
  f = Open(8);
  EXPECT_TRUE(f->SkyPage->Visible());
  EXPECT_TRUE(f->AtmosphereTab->Down());
  // A single tab stands where TimeTab would: hidden tabs take up no room.
  EXPECT_EQ(f->AtmosphereTab->Left(), 15);
  f->Close(2);
}

TEST_F(EnvironmentWindow, TheWavesTabHandsTheWindPagesSpeedToTheAutomaticWaves) {
  auto* f = Open();
  f->WindPage->Sliders[3]->SetPosition(25);
  f->TabClick(f->WavesTab, 0);
  // Position 25 stands for e^2.5 - 1, about 11.18 m/s. The value comes from the page, as the scene
  // still holds 8 m/s.
  EXPECT_FLOAT_EQ(f->WavesPage->WindSpeed, float(std::exp(2.5) - 1));
  EXPECT_GT(f->WavesPage->L1, 0);
  // No scenery: 25 m of water.
  EXPECT_EQ(f->WaterDepth, 25.0f);
  f->Close(2);
}

// The scene's clock runs while the window is open, as in a run: opening
// moves it nowhere, the page shows it running, OK leaves a time the user
// did not touch, a changed one is applied, and Cancel after a change puts
// the clock where it would stand untouched.
TEST_F(EnvironmentWindow, TheClockRunsOnWhileOpenAndOnlyAChangedTimeIsApplied) {
  // This time moves only when the test advances it, so the expected times can be worked out
  // exactly.
  TManualClockSource source;
  TSimClock clock(source);
  Scene.SetClock(&clock);
  // Set again now that the clock is attached, so that it starts from this time.
  Scene.SetTimeSettings({0, At(2024, 6, 15, 14, 37, 20) - 2.0 / 24});
  // Times are in days. The tolerance of a thousandth of a second lies well above the step of a
  // double at dates of this size, which is under a microsecond.
  const double opening = Scene.GetTimeSettings().DateTimeUTC, second = 1.0 / 86400;
  const auto now = [&] { return Scene.GetTimeSettings().DateTimeUTC; };
  // A while with the window open: the clock's time and the page's ticks.
  const auto pass = [&](double Seconds) {
    source.Advance(Seconds);
    // 60 steps of 0.02 s give the page 1.2 s of frame time in which to notice the time that the
    // source jumped over.
    for (int i = 0; i < 60; ++i) Step();
  };

  auto* f = Open();
  EXPECT_NEAR(now(), opening, 1e-3 * second) << "opening moved the clock";
  EXPECT_EQ(f->TimePage->TimeText->Caption, "Simulation time: 14:37:20");
  pass(90);
  EXPECT_NEAR(now(), opening + 90 * second, 1e-3 * second) << "the clock stood while the window was open";
  EXPECT_EQ(f->TimePage->TimeText->Caption, "Simulation time: 14:38:50") << "the page follows the clock";
  f->OKButton->Click(0);
  EXPECT_NEAR(now(), opening + 90 * second, 1e-3 * second) << "OK set a time nobody changed";
  Step();

  f = Open();
  f->TimePage->TimeSlider->SetPosition(216);
  EXPECT_NEAR(now(), At(2024, 6, 15, 18, 0, 0) - 2.0 / 24, 1e-3 * second) << "the sun follows the slider";
  pass(30);
  f->CancelButton->Click(0);
  // 90 s passed with the first window and 30 s with this one. The stay at 18:00 leaves no trace.
  EXPECT_NEAR(now(), opening + 120 * second, 1e-3 * second) << "Cancel: the clock as it would stand untouched";
  Step();

  f = Open();
  f->TimePage->TimeSlider->SetPosition(216);
  pass(30);
  f->OKButton->Click(0);
  // Exactly 18:00:00 and not 18:00:30: the 30 s that passed after the slider was moved are not
  // added.
  EXPECT_NEAR(now(), At(2024, 6, 15, 18, 0, 0) - 2.0 / 24, 1e-3 * second) << "OK applies the time the page shows";
  EXPECT_EQ(Scene.GetTimeSettings().TimeMode, 0);
  Step();
  // The clock is local to this test while the scene lives on into TearDown, so the scene must let
  // go of it first.
  Scene.SetClock(nullptr);
}

// ---------------------------------------------------------------- time page

class EnvironmentTimePage : public EnvironmentWindow {
 protected:
  // Takes the scenery's local time, puts the scene two hours earlier in UTC and opens a window on
  // it. Form keeps the window for closing. It must be closed and stepped before the next Load
  // replaces the pointer.
  TD2DPanelEnvTime* Load(int H, int Mi, int S, int Y = 2024, int Mo = 6, int D = 15, uint8_t Mode = 0) {
    // A new page, whose sliders stand at 0 before they are loaded.
    Scene.SetTimeSettings({Mode, At(Y, Mo, D, H, Mi, S) - 2.0 / 24});
    Form = Open();
    return Form->TimePage;
  }
  // Reads the page's fields rather than its caption, padded to two digits each.
  static std::string Shown(const TD2DPanelEnvTime& P) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2d:%.2d:%.2d", int(P.Hour), int(P.Minute), int(P.Second));
    return b;
  }
  TD2DFormEnvironment* Form = nullptr;
};

TEST_F(EnvironmentTimePage, StepsBackFromTheLastPositionAndForwardOverTheFiveMinutes) {
  TD2DPanelEnvTime* p = Load(12, 0, 0);
  // 288 × 5 minutes would be 24:00, already the next day, so the last position stands for 23:59.
  p->TimeSlider->SetPosition(288);
  EXPECT_EQ(Shown(*p), "23:59:00");
  EXPECT_EQ(p->TimeText->Caption, "Simulation time: 23:59:00");
  std::vector<std::string> back;
  for (int i = 0; i < 9; ++i) {
    p->StepBackClick(nullptr, 0);
    back.push_back(Shown(*p).substr(0, 5));
  }
  EXPECT_EQ(back, (std::vector<std::string>{"23:58", "23:57", "23:56", "23:55", "23:54", "23:53", "23:52", "23:51",
                                            "23:50"}));
  // 286 × 5 = 1430 minutes, 23:50: the slider has followed the nine steps down to its mark.
  EXPECT_EQ(p->TimeSlider->Position(), 286);
  // And the scene follows every step.
  EXPECT_NEAR(Scene.GetTimeSettings().DateTimeUTC, At(2024, 6, 15, 23, 50, 0) - 2.0 / 24, 1e-9);

  // 131 × 5 = 655 minutes, 10:55. The five steps that follow have to carry into the next hour.
  p->TimeSlider->SetPosition(131);
  std::vector<std::string> forward;
  for (int i = 0; i < 5; ++i) {
    p->StepForwardClick(nullptr, 0);
    forward.push_back(Shown(*p).substr(0, 5));
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"10:56", "10:57", "10:58", "10:59", "11:00"}));
  EXPECT_EQ(p->TimeSlider->Position(), 132);

  // Back then forward over a full hour comes back to it.
  p->TimeSlider->SetPosition(120);
  p->StepBackClick(nullptr, 0);
  EXPECT_EQ(Shown(*p), "09:59:00");
  p->StepForwardClick(nullptr, 0);
  EXPECT_EQ(Shown(*p), "10:00:00");
  EXPECT_NEAR(Scene.GetTimeSettings().DateTimeUTC, At(2024, 6, 15, 10, 0, 0) - 2.0 / 24, 1e-9);

  // At 00:00 to 00:04 back does nothing; at the last position neither
  // does forward.
  p->TimeSlider->SetPosition(0);
  p->StepBackClick(nullptr, 0);
  EXPECT_EQ(Shown(*p), "00:00:00");
  p->TimeSlider->SetPosition(288);
  p->StepForwardClick(nullptr, 0);
  EXPECT_EQ(Shown(*p), "23:59:00");
  Form->Close(2);
}

TEST_F(EnvironmentTimePage, LoadsTheScenerysLocalTimeToTheSecondWithTheSliderAtItsMark) {
  TD2DPanelEnvTime* p = Load(14, 37, 20);
  EXPECT_EQ(Shown(*p), "14:37:20");
  EXPECT_EQ(p->TimeText->Caption, "Simulation time: 14:37:20");
  // 14:37 is minute 877, and 877 / 5 = 175.4 is rounded down.
  EXPECT_EQ(p->TimeSlider->Position(), 175) << "14:35, the mark below";
  // Three one-minute steps reach the next mark.
  for (int i = 0; i < 3; ++i) p->StepForwardClick(nullptr, 0);
  EXPECT_EQ(p->TimeSlider->Position(), 176);
  // The seconds are gone as well: the loaded 20 s do not survive the stepping.
  EXPECT_EQ(Shown(*p), "14:40:00");
  EXPECT_EQ(p->DateText->Caption, "Simulation date: 15-06-2024");
  Form->Close(2);
  Step();
  // The mark for this time is 0, where a new slider already stands. The time must therefore come
  // from the loaded settings and not from a movement of the slider.
  p = Load(0, 3, 20);
  EXPECT_EQ(Shown(*p), "00:03:20");
  // The loaded date sets the date slider's range: a leap year's last day
  // is its position 365, a common year has 364 positions after 1 January.
  Form->Close(2);
  Step();
  p = Load(12, 0, 0, 2023, 12, 31);
  // 31 December 2023 is day 365 of its year, and the positions count from 0.
  EXPECT_EQ(p->DateSlider->Max(), 364);
  EXPECT_EQ(p->DateSlider->Position(), 364);
  Form->Close(2);
}

TEST_F(EnvironmentTimePage, TheYearSliderKeepsTheDayOfTheYear) {
  int y = 0, mo = 0, d = 0;
  // The years on the slider depend on today's date, so the test picks its years from the current
  // one instead of fixing them.
  kvlib::DecodeDate(ComputerLocalNow(), y, mo, d);
  // Two years inside the slider's range: a leap one and a common one.
  int leap = y - 8;
  while (!kvlib::IsLeapYear(leap)) ++leap;
  // The year after a leap year is never one itself.
  const int common = leap + 1;
  struct TCase {
    int FromYear, FromMonth, FromDay, ToYear, ToMonth, ToDay;
  } const cases[] = {
      {leap, 12, 31, common, 12, 31},
      {common, 12, 31, leap, 12, 30},
      {common, 3, 1, leap, 2, 29},
  };
  // The number of the day within the year is what stays. Day 366 does not exist in a common year
  // and becomes day 365, 31 December; day 365 of a leap year is 30 December; 1 March of a common
  // year is day 60, which in a leap year is 29 February.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FromYear);
    TD2DPanelEnvTime* p = Load(12, 0, 0, c.FromYear, c.FromMonth, c.FromDay);
    // Positions count years from FirstYear.
    p->YearSlider->SetPosition(c.ToYear - p->FirstYear);
    EXPECT_EQ(p->Year, c.ToYear);
    EXPECT_EQ(p->Month, c.ToMonth);
    EXPECT_EQ(p->Day, c.ToDay);
    Form->Close(2);
    Step();
  }
}

TEST_F(EnvironmentTimePage, SystemTimeIsTheComputersLocalTimeTakenAsTheScenerysLocalTime) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the text getenv points to may change with the next setenv. The pointer
  // itself is used later only to tell whether TZ was set.
  const std::string saved = old ? old : "";
  // The computer runs five hours ahead of UTC, the scenery two.
  ::setenv("TZ", "UTC-5", 1);
  ::tzset();
  TD2DPanelEnvTime* p = Load(12, 0, 0);
  p->SystemTimeRadio->SetChecked(true);
  p->ModeClick(p->SystemTimeRadio, 0);
  // The Unix time in days, moved by the 25569 days between 30 December 1899, where TDateTime
  // starts, and 1 January 1970.
  const double nowUTC = std::time(nullptr) / 86400.0 + 25569.0;
  const TTimeSettings t = Scene.GetTimeSettings();
  EXPECT_EQ(t.TimeMode, 1);
  // At 10:00 UTC the computer shows 15:00; read as the scenery's local time, that is 13:00 UTC.
  // Five seconds are allowed for the time between the two readings.
  EXPECT_NEAR(t.DateTimeUTC, nowUTC + 5.0 / 24 - 2.0 / 24, 5.0 / 86400);
  EXPECT_FALSE(p->TimeSlider->Enabled());
  EXPECT_TRUE(p->TimerEnabled);
  // Fixed keeps the date and takes the time from the slider's step.
  p->FixedRadio->SetChecked(true);
  p->ModeClick(p->FixedRadio, 0);
  EXPECT_EQ(Scene.GetTimeSettings().TimeMode, 2);
  EXPECT_EQ(p->Second, 0);
  // The outcome depends on when the test runs: every position is a multiple of five minutes except
  // the last, 23:59, and 59 % 5 is 4.
  EXPECT_EQ(p->Minute % 5, p->TimeSlider->Position() == 288 ? 4 : 0);
  EXPECT_FALSE(p->TimerEnabled);
  Form->Close(2);
  // An unset TZ and an empty one are different states, so the variable is either set back or
  // removed.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// ---------------------------------------------------------------- wind, water, atmosphere

TEST_F(EnvironmentWindow, PagesSnapTheirValuesOntoTheirSliders) {
  // Speed, direction, variation and period as the scene holds them, then the positions and the
  // speed and direction the page must open with. The scene's direction is where the wind goes to,
  // the slider's where it comes from, half a turn apart.
  struct TWindCase {
    float Speed, Rz, SpeedVar, Period;
    int32_t SpeedPosition, DirectionPosition, VarPosition, PeriodPosition;
    float OpenSpeed;
    const char* DirectionText;
  } const wind[] = {
      // 40 m/s opens as 36, whose grid value is e^3.6 - 1.
      {40.0f, float(kPi), 12.0f, 700.0f, 36, 0, 20, 30, float(std::exp(3.6) - 1), "0\xBA (N)"},
      // Towards the north: from 180 degrees, the south point.
      {0.0f, 0.0f, 0.0f, 10.0f, 0, 90, 0, 0, 0.0f, "180\xBA (S)"},
      // From 359.5 degrees rounds to 180, clamped to 179 (358 degrees).
      {5.0f, float(kPi + 359.5 * kPi / 180), 0.0f, 60.0f, 18, 179, 0, 13, float(std::exp(1.8) - 1), "358\xBA (N)"},
  };
  for (const TWindCase& c : wind) {
    SCOPED_TRACE(c.DirectionText);
    Scene.SetWindSpeed(c.Speed);
    Scene.SetWindRz(c.Rz);
    Scene.SetWindSpeedVar(c.SpeedVar);
    Scene.SetWindRzTimeScale(c.Period);
    auto* f = Open();
    const TD2DPanelEnvWind& w = *f->WindPage;
    EXPECT_EQ(w.Sliders[3]->Position(), c.SpeedPosition);
    EXPECT_EQ(w.Sliders[0]->Position(), c.DirectionPosition);
    EXPECT_EQ(w.Sliders[4]->Position(), c.VarPosition);
    EXPECT_EQ(w.Sliders[2]->Position(), c.PeriodPosition);
    EXPECT_NEAR(w.Current.WindSpeed, c.OpenSpeed, 1e-5);
    // Half a metre per second for each position: the 12 m/s of the first case are limited to
    // position 20, which is 10 m/s.
    EXPECT_FLOAT_EQ(w.Current.WindSpeedVar, c.VarPosition * 0.5f);
    EXPECT_EQ(w.ValueTexts[0]->Caption, c.DirectionText);
    f->Close(2);
    Step();
  }
  // A wind layer of 2.0 m shows 2.0 m, and 7.0 ft with feet.
  Layer.SetHeight(2.0f);
  auto* f = Open();
  EXPECT_EQ(f->WindPage->Sliders[6]->Position(), 5);
  EXPECT_EQ(f->WindPage->ValueTexts[6]->Caption, "2.0 m");
  f->Close(2);
  Step();
  // The units are changed between two windows, so the new one builds its caption in feet: 2.0 m
  // are 6.56 ft, shown as 7.0.
  WriteUnitPreferences(km, 0x00060002, ms, degC, kg, l);
  f = Open();
  EXPECT_EQ(f->WindPage->ValueTexts[6]->Caption, "7.0 ft");
  f->Close(2);
  Step();
  // Back to the first units, in which the captions below are written.
  WriteUnitPreferences(km, m, ms, degC, kg, l);

  struct TWaterCase {
    float Direction, Speed, Temperature;
    int32_t DirectionPosition, SpeedPosition, TemperaturePosition;
    float OpenDirection, OpenSpeed;
    // The texts below are split before the C because C is also a hex digit and would be read as
    // part of the \xBA escape.
    const char* TemperatureText;
  } const water[] = {
      {4.0f, 7.0f, 285.16f, 229, 50, 285, float(229 * kPi / 180), 5.0f, "12\xBA" "C"},
      {-0.5f, 0.26f, 310.0f, 331, 3, 298, float(331 * kPi / 180), 0.3f, "37\xBA" "C"},
      {0.0f, 0.0f, 260.0f, 0, 0, 273, 0.0f, 0.0f, "-13\xBA" "C"},
  };
  for (const TWaterCase& c : water) {
    SCOPED_TRACE(c.TemperatureText);
    // A page on the stack, without the window around it. Its sliders are limited: 7.0 m/s goes to
    // position 50, 310 K to 298 and 260 K to 273. A direction of -0.5 rad is brought into the full
    // turn as 331 degrees.
    TD2DPanelEnvWater page(&Desk, c.Speed, c.Direction, c.Temperature, Skin);
    EXPECT_EQ(page.DirectionSlider->Position(), c.DirectionPosition);
    EXPECT_EQ(page.SpeedSlider->Position(), c.SpeedPosition);
    EXPECT_EQ(page.TemperatureSlider->Position(), c.TemperaturePosition);
    EXPECT_NEAR(page.Direction, c.OpenDirection, 1e-6);
    EXPECT_FLOAT_EQ(page.Speed, c.OpenSpeed);
    // A temperature whose slider stands still keeps its value.
    EXPECT_EQ(page.Temperature, c.Temperature);
    EXPECT_EQ(page.TemperatureText->Caption, c.TemperatureText);
    // The page is destroyed at the end of this pass, so it is taken off the desktop first.
    page.SetParent(nullptr);
  }

  struct TSkyCase {
    float Visibility;
    int32_t Position;
    const char* Text;
  } const sky[] = {{3000, 17, "3.00 km"}, {2800, 17, "3.00 km"}, {150000, 39, "100.00 km"}, {0, 0, "0.10 km"}};
  for (const TSkyCase& c : sky) {
    SCOPED_TRACE(c.Text);
    TCloudLayerSlot layers[kCloudLayerSlots] = {};
    TD2DPanelEnvSky page(&Desk, layers, "/skin/", 101325, 0, 288.16f, c.Visibility, Skin);
    EXPECT_EQ(page.VisibilitySlider->Position(), c.Position);
    EXPECT_EQ(page.VisibilityText->Caption, c.Text);
    // The caption shows the value of the slider's mark, but the visibility itself keeps what was
    // passed in, even beyond either end of the slider.
    EXPECT_EQ(page.AirVisibility, c.Visibility);
    EXPECT_EQ(page.PressureText->Caption, "1013 mbar");
    EXPECT_EQ(page.TemperatureSlider->Position(), 288);
    EXPECT_EQ(page.TemperatureText->Caption, "15\xBA" "C");
    page.SetParent(nullptr);
  }
}

TEST_F(EnvironmentWindow, TheAtmospherePageEditsTheWindowsCloudLayers) {
  auto* f = Open();
  TD2DPanelEnvSky& p = *f->SkyPage;
  EXPECT_EQ(p.AltitudeEdit->Text(), "1200.00");
  EXPECT_EQ(p.CloudTypeList->ItemIndex(), 2);
  // The scene has no cloud frame here, so no folder.
  EXPECT_EQ(p.PictureFile, "cloud002.tga");
  p.LayerList->SetSelectedRow(1);
  EXPECT_EQ(p.CloudTypeList->ItemIndex(), 4);
  // No upper limit; letters, or a number no float holds, give the lowest.
  for (const auto& [typed, stored] : {std::pair{"10000", 10000.0f}, std::pair{"clouds", 100.0f},
                                      std::pair{"1e300", 100.0f}}) {
    p.AltitudeEdit->SetText(typed);
    // The handler for leaving the edit line is called directly; the typed text reaches the layer
    // through it.
    p.AltitudeExit(nullptr);
    EXPECT_EQ(f->CloudLayers[1].Altitude, stored) << typed;
  }
  // Unchecking a row hides that layer only.
  p.LayerList->SetRowChecked(1, false);
  // The check mark is set first, then the list's handler is called by hand for the same row, which
  // carries the mark over to the layer.
  p.LayerList->OnRowCheck(p.LayerList, 1);
  EXPECT_EQ(f->CloudLayers[1].Present, 0);
  EXPECT_EQ(f->CloudLayers[0].Present, 1);
  // Nothing reaches the scene before OK.
  EXPECT_EQ(Scene.CloudLayers()[1].Present, 1);
  f->OKButton->Click(0);
  EXPECT_EQ(Scene.CloudLayers()[1].Present, 0);
  // The last text typed was 1e300, which left the lowest altitude, 100.
  EXPECT_EQ(Scene.CloudLayers()[1].Altitude, 100.0f);
}

TEST_F(EnvironmentWindow, TheMenusOpenerCentresTheWindowAndReportsOnlyOk) {
  int applied = 0;
  // The opener returns a handle, not a pointer, so it may be looked up even after the window is
  // gone.
  uint64_t handle = ShowEnvironmentOnDesktop(Desk, Scene, Skin, [&] { ++applied; });
  auto* f = dynamic_cast<TD2DFormEnvironment*>(Desk.FindControl(handle));
  ASSERT_NE(f, nullptr);
  // (800 - 450) / 2 = 175 from the left and (600 - 450) / 2 = 75 from the top.
  EXPECT_EQ(f->Left(), (800 - 450) / 2);
  EXPECT_EQ(f->Top(), (600 - 450) / 2);
  f->CancelButton->Click(0);
  Step();
  // Checked after a step, so that a report made late by Cancel would show up too.
  EXPECT_EQ(applied, 0);
  handle = ShowEnvironmentOnDesktop(Desk, Scene, Skin, [&] { ++applied; });
  static_cast<TD2DFormEnvironment*>(Desk.FindControl(handle))->OKButton->Click(0);
  Step();
  EXPECT_EQ(applied, 1);
  // The old handle finds nothing once the closed window has been freed.
  EXPECT_EQ(Desk.FindControl(handle), nullptr);
}

}  // namespace
