// The units, camera options and performance windows on a bare overlay
// desktop without a device: what they open on, what OK, Cancel and the
// presets hand back or store, and the texts they show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/format_settings.h"
#include "foundation/registry_settings.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_progress_bar.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/boat_sim.h"
#include "simulator/d2d_frm_camera_options.h"
#include "simulator/d2d_frm_performance.h"
#include "simulator/d2d_frm_units.h"
#include "simulator/gui_skin.h"
#include "simulator/sim_overlays.h"

namespace fs = std::filesystem;

namespace {

// The codes are written out again here and not taken from the window's table, so a code changed
// there by mistake fails the tests.
constexpr uint32_t km = 0x0006800E, mi = 0x00060005, nm = 0x00060006, m = 0x0006800B, ft = 0x00060002,
                   ms = 0x0009800B, kmh = 0x00090000, mph = 0x00090001, kn = 0x00090002, degC = 0x00110000,
                   degF = 0x00110001, kg = 0x000B800E, lb = 0x000B0001, l = 0x00080003, gal = 0x00080004;

// Six codes in the order of TUnitQuantity, wrapped in a struct so that EXPECT_EQ can compare and
// print them as one value.
struct TUnits {
  uint32_t Codes[6];
  bool operator==(const TUnits& o) const { return std::equal(Codes, Codes + 6, o.Codes); }
};
// GoogleTest finds this overload by the argument's type and uses it in failure messages.
// Hexadecimal matches the way the codes are written above.
void PrintTo(const TUnits& u, std::ostream* os) {
  for (uint32_t c : u.Codes) *os << std::hex << c << ' ';
}

// Reads the preferences back from the store, so a test sees what was really written and not what a
// window holds.
TUnits Stored() {
  TUnits u{};
  ReadUnitPreferences(u.Codes[0], u.Codes[1], u.Codes[2], u.Codes[3], u.Codes[4], u.Codes[5]);
  return u;
}
// Goes through the window's getters, which turn the selected items into codes. Comparing Shown
// with Stored tells a mere selection from a stored choice.
TUnits Shown(const TD2DFormUnits& f) {
  return {{f.GetDistanceUnit(), f.GetDepthUnit(), f.GetVelocityUnit(), f.GetTemperatureUnit(), f.GetMassUnit(),
           f.GetVolumeUnit()}};
}

class OptionWindows : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    Root = fs::temp_directory_path() / ("kv_option_windows_" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same id would bring its stored units along, and the
    // first test expects none.
    fs::remove_all(Root);
    fs::create_directories(Root / "config");
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    // Comes after the change of XDG_CONFIG_HOME, so that the settings go to the temporary folder
    // and not to the user's own configuration.
    SetMainRegistryKeys("Option windows test", "1.0");
    CreateInterfaceSkin("/skin/", nullptr, Skin, Borders);
    // The centring test counts on this size.
    Desk.SetBounds(0, 0, 800, 600);
    Desk.CreateDeviceObjectsTree();
    Frame.RealDT = 0.02f;
    Desk.StartSimulationTree(Frame);
  }
  void TearDown() override { fs::remove_all(Root); }

  // Puts the window on the desktop and records its result when it closes.
  template <class T>
  T* Show(T* Window) {
    Window->SetParent(&Desk);
    // The results are kept in closing order, so {2, 1} means a Cancel followed by an OK.
    Window->OnClose = [this](TD2DControl* Sender) { Results.push_back(static_cast<TD2DForm*>(Sender)->ModalResult()); };
    return Window;
  }
  // One pass of the desktop: a window released by its close goes now.
  void Step() { Desk.SimulateTree(Frame); }

  fs::path Root;
  std::vector<std::unique_ptr<TCtrlBorder>> Borders;
  TD2DGUIStyle Skin;
  // Members are destroyed in reverse order, so the desktop goes before the skin and the borders
  // that its windows were built with.
  TD2DDesktop Desk{nullptr, nullptr, nullptr};
  // Step hands this to the desktop. A test that needs another frame rate changes it here before
  // stepping.
  TSimInfo Frame{};
  std::vector<int32_t> Results;
};

// ---------------------------------------------------------------- units

TEST_F(OptionWindows, UnitsOpenOnTheStoredChoicesWithTheNauticalFallbacks) {
  // Nothing stored: the "Nautical" choices.
  auto* f = Show(new TD2DFormUnits(nullptr, nullptr, nullptr, Skin));
  EXPECT_EQ(Shown(*f), (TUnits{{nm, ft, kn, degC, kg, l}}));
  EXPECT_EQ(f->Caption, "Units");
  EXPECT_EQ(f->Width(), 450);
  EXPECT_EQ(f->Height(), 360);
  // The texts must come in the order of the velocity codes, m/s, km/h, mph, kn, because the item
  // number is the only link between the two.
  EXPECT_EQ(f->Combos[uqVelocity]->Items,
            (std::vector<std::string>{"m/s (meters per second)", "km/h (kilometers per hour)",
                                      "mph (miles per hour)", "kn (knots)"}));
  EXPECT_EQ(f->Labels[uqDistance]->Caption, "Distance:");
  // OK and Cancel sit in the bottom margin, flush with the right one.
  const TD2DRect margins = f->Margins();
  // A button takes 76 in width: Cancel starts 76 left of the right margin and OK 152.
  EXPECT_EQ(f->CancelButton->Left(), 450 - margins.Right - 76);
  EXPECT_EQ(f->OKButton->Left(), 450 - margins.Right - 152);
  EXPECT_EQ(f->OKButton->Top(), 360 - margins.Bottom);
  // The handlers ignore both arguments, so a null sender will do.
  f->CancelClick(nullptr, 0);
  // The closed window is freed in this pass, so f must not be used again before it is given a new
  // window.
  Step();

  // Codes a row does not offer show as its fallback, which OK stores.
  WriteUnitPreferences(m, km, 0x12345678, degF, 0, gal);
  f = Show(new TD2DFormUnits(nullptr, nullptr, nullptr, Skin));
  // Metres are no distance item, kilometres no depth item, and the velocity code and the mass code
  // 0 are in no row, so these four show nm, ft, kn and kg. °F and US gallons are offered by their
  // rows and stay.
  EXPECT_EQ(Shown(*f), (TUnits{{nm, ft, kn, degF, kg, gal}}));
  f->OKClick(nullptr, 0);
  Step();
  EXPECT_EQ(Stored(), (TUnits{{nm, ft, kn, degF, kg, gal}}));
  EXPECT_EQ(Results, (std::vector<int32_t>{2, 1}));
}

// The menu's opener: centred on the desktop, and its hook (the instruments
// reading the units again) runs after OK only.
TEST_F(OptionWindows, TheMenusUnitsWindowTellsTheOpenerOnlyAfterOk) {
  int32_t told = 0;
  auto open = [&] {
    const uint64_t handle = ShowUnitsOnDesktop(Desk, Skin, [&] { ++told; });
    // The opener returns a handle, so the window has to be looked up on the desktop to be driven.
    auto* f = dynamic_cast<TD2DFormUnits*>(Desk.FindControl(handle));
    // ASSERT_NE returns without a value, which does not fit a lambda that returns a pointer. So
    // the lambda only expects, and the test asserts after each call.
    EXPECT_NE(f, nullptr);
    return f;
  };
  const TUnits before = Stored();
  TD2DFormUnits* f = open();
  ASSERT_NE(f, nullptr);
  // 175 from the left and, below, 120 from the top.
  EXPECT_EQ(f->Left(), (800 - 450) / 2);
  EXPECT_EQ(f->Top(), (600 - 360) / 2);
  // The preset makes the window differ from the store. Without it, a Cancel that stored its
  // choices could go unnoticed.
  f->MetricClick(nullptr, 0);
  f->CancelClick(nullptr, 0);
  Step();
  EXPECT_EQ(told, 0);
  EXPECT_EQ(Stored(), before);
  f = open();
  ASSERT_NE(f, nullptr);
  f->MetricClick(nullptr, 0);
  f->OKClick(nullptr, 0);
  Step();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Stored(), (TUnits{{km, m, ms, degC, kg, l}}));
}

TEST_F(OptionWindows, UnitPresetsSetEveryRowAndOnlyOkStores) {
  struct TCase {
    // A pointer to the click handler, so that one loop can run the four presets.
    void (TD2DFormUnits::*Preset)(TD2DControl*, uint8_t);
    TUnits Units;
  } const cases[] = {
      {&TD2DFormUnits::MetricClick, {{km, m, ms, degC, kg, l}}},
      {&TD2DFormUnits::NauticalUSClick, {{nm, ft, kn, degF, lb, gal}}},
      {&TD2DFormUnits::USClick, {{mi, ft, mph, degF, lb, gal}}},
      {&TD2DFormUnits::NauticalClick, {{nm, ft, kn, degC, kg, l}}},
  };
  // A mix that equals none of the presets, so a preset that reached the store without OK would
  // show up in the comparison with before.
  WriteUnitPreferences(km, ft, kmh, degF, lb, l);
  const TUnits before = Stored();
  for (const TCase& c : cases) {
    auto* f = Show(new TD2DFormUnits(nullptr, nullptr, nullptr, Skin));
    (f->*c.Preset)(nullptr, 0);
    EXPECT_EQ(Shown(*f), c.Units);
    f->CancelClick(nullptr, 0);
    Step();
    EXPECT_EQ(Stored(), before);
  }
  // OK writes all six together, also when one row changed.
  auto* f = Show(new TD2DFormUnits(nullptr, nullptr, nullptr, Skin));
  // Item 0 of the mass row is kg. The other five rows keep what was stored, so only lb turns into
  // kg below.
  f->Combos[uqMass]->SetItemIndex(0);
  f->OKClick(nullptr, 0);
  Step();
  EXPECT_EQ(Stored(), (TUnits{{km, ft, kmh, degF, kg, l}}));
  // An item outside a row reads as the row's last item.
  EXPECT_EQ(UnitItemCode(uqDistance, -1), nm);
  // The depth row has two items, so 7 becomes index 1. In the same way -1 becomes index 3 of the
  // velocity row.
  EXPECT_EQ(UnitItemCode(uqDepth, 7), ft);
  EXPECT_EQ(UnitItemCode(uqVelocity, -1), kn);
}

// ---------------------------------------------------------------- camera options

TEST_F(OptionWindows, CameraFactorsMapOntoTheLogarithmicSlider) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct TCase {
    float Factor;
    int32_t Position;
    float Back;
  } const cases[] = {
      {1.0f, 0, 1.0f},     {2.0f, 8, 2.0f},      {0.5f, -8, 0.5f},   {10.0f, 20, 5.656854f},
      {1.05f, 1, 1.090508f}, {0.01f, -20, 0.176777f}, {0.0f, 0, 1.0f}, {-3.0f, 0, 1.0f},
      {nan, 0, 1.0f},      {inf, 0, 1.0f},
  };
  // The expected values follow 2^(position / 8), with positions held to -20..20. Factor 1.05 lies
  // at about 0.56, rounds to 1 and comes back as 1.0905, while 10 stops at 20 and comes back as
  // 2^2.5 = 5.657. Zero, negative and non-finite factors go to the middle, and so infinity does
  // not end up at 20.
  for (const TCase& c : cases) {
    // Names the factor in a failure message, which otherwise would not tell the cases apart.
    SCOPED_TRACE(c.Factor);
    EXPECT_EQ(CameraSensitivityPosition(c.Factor), c.Position);
    EXPECT_NEAR(CameraSensitivityFactor(c.Position), c.Back, 1e-5);
  }
  // OK quantises all five through the sliders.
  auto* f = Show(new TD2DFormCameraOptions(nullptr, nullptr, nullptr, 1.0f, 2.0f, 10.0f, 1.05f, nan, Skin));
  EXPECT_EQ(f->Caption, "Camera Options");
  EXPECT_EQ(f->Labels[2]->Caption, "Distance:");
  for (TD2DTrackBar* s : f->Sliders) {
    EXPECT_EQ(s->Min(), -20);
    EXPECT_EQ(s->Max(), 20);
  }
  EXPECT_EQ(f->Sliders[1]->Position(), 8);
  // Clicks the button itself, which also tests that it is connected to its handler.
  f->OKButton->Click(0);
  // The results are read before Step, as that pass frees the closed window.
  EXPECT_FLOAT_EQ(f->Horizontal, 1.0f);
  EXPECT_FLOAT_EQ(f->Vertical, 2.0f);
  EXPECT_NEAR(f->Distance, 5.656854f, 1e-5);
  EXPECT_NEAR(f->Rotation, 1.090508f, 1e-5);
  EXPECT_FLOAT_EQ(f->Zoom, 1.0f);
  Step();
  EXPECT_EQ(Results, (std::vector<int32_t>{1}));
}

TEST_F(OptionWindows, CameraDefaultsReachOnlyAnOk) {
  // A factor of 2 puts a slider at 8, so one that Defaults missed would not be at 0.
  auto* f = Show(new TD2DFormCameraOptions(nullptr, nullptr, nullptr, 2, 2, 2, 2, 2, Skin));
  f->DefaultsButton->Click(0);
  for (TD2DTrackBar* s : f->Sliders) EXPECT_EQ(s->Position(), 0);
  f->CancelButton->Click(0);
  Step();
  // The second factor, 0.5, starts at -8, so Defaults has to move sliders from both sides to the
  // middle.
  f = Show(new TD2DFormCameraOptions(nullptr, nullptr, nullptr, 2, 0.5f, 2, 2, 2, Skin));
  f->DefaultsButton->Click(0);
  f->OKButton->Click(0);
  for (float v : {f->Horizontal, f->Vertical, f->Distance, f->Rotation, f->Zoom}) EXPECT_FLOAT_EQ(v, 1.0f);
  Step();
  EXPECT_EQ(Results, (std::vector<int32_t>{2, 1}));
}

// ---------------------------------------------------------------- performance

TEST_F(OptionWindows, PerformancePresetsSetAllFourBarsAndReportEveryChange) {
  // Four different values, so that arguments mixed up on the way to the getters would be noticed.
  auto* f = Show(new TD2DFormPerformance(nullptr, nullptr, nullptr, Skin, 2, 3, 0, 5));
  EXPECT_EQ(f->Caption, "Performance");
  EXPECT_EQ(f->GetObjectDetail(), 10);
  EXPECT_EQ(f->GetSceneryRes(), 2);
  EXPECT_EQ(f->GetSprayRes(), 3);
  EXPECT_EQ(f->GetTextureMipFilter(), 0);
  EXPECT_EQ(f->GetWaveFieldRes(), 5);
  EXPECT_EQ(f->ValueLabels[1]->Caption, "56 x 92");
  EXPECT_EQ(f->ValueLabels[3]->Caption, "Point");
  int changes = 0;
  // Attached after the window is built, so setting the opening values does not count.
  f->OnChange = [&](TD2DControl*) { ++changes; };
  struct TCase {
    void (TD2DFormPerformance::*Preset)(TD2DControl*, uint8_t);
    int32_t Scenery, Spray, Mip, Water;
  } const cases[] = {
      {&TD2DFormPerformance::HighestQualityClick, 13, 13, 1, 8},
      {&TD2DFormPerformance::FastClick, 0, 0, 0, 0},
      {&TD2DFormPerformance::DefaultsClick, 4, 8, 1, 4},
  };
  // The values go from 2, 3, 0, 5 to 13, 13, 1, 8, then to zeros, then to 4, 8, 1, 4. All four
  // differ at each step, which makes the count below exact.
  for (const TCase& c : cases) {
    (f->*c.Preset)(nullptr, 0);
    EXPECT_EQ(f->GetSceneryRes(), c.Scenery);
    EXPECT_EQ(f->GetSprayRes(), c.Spray);
    EXPECT_EQ(f->GetTextureMipFilter(), c.Mip);
    EXPECT_EQ(f->GetWaveFieldRes(), c.Water);
  }
  // Every bar that moved told its change: 4 + 4 + 4.
  EXPECT_EQ(changes, 12);
  // From the defaults the mipmap filter stays: three changes.
  f->HighestQualityClick(nullptr, 0);
  EXPECT_EQ(changes, 15);
  EXPECT_EQ(f->ValueLabels[0]->Caption, "5000");
  EXPECT_EQ(f->ValueLabels[1]->Caption, "80 x 128");
  EXPECT_EQ(f->ValueLabels[2]->Caption, "5000");
  EXPECT_EQ(f->ValueLabels[3]->Caption, "Linear");
  // A bar moved by hand counts as well.
  f->Bars[0]->SetPosition(7);
  // The expected text comes from SceneryResBudget itself: the point here is that the label follows
  // the bar, not which number it shows.
  EXPECT_EQ(f->ValueLabels[0]->Caption, std::to_string(SceneryResBudget(7)));
  EXPECT_EQ(changes, 16);
  f->CloseButton->Click(0);
  Step();
  EXPECT_EQ(Results, (std::vector<int32_t>{1}));
}

TEST_F(OptionWindows, PerformanceShowsTheFrameRateOnTheBarAndTheLabel) {
  // Both separators are given explicitly, so these cases do not depend on the machine's locale.
  TFormatSettings comma = InvariantFormatSettings();
  comma.DecimalSeparator = ',';
  struct TCase {
    double F;
    const char* Point;
    const char* Comma;
  } const cases[] = {{120, "120 fps", "120 fps"},      {59.94, "59.9 fps", "59,9 fps"},
                     {99.95, "100 fps", "100 fps"},   {99.94, "99.9 fps", "99,9 fps"},
                     {0, "0.0 fps", "0,0 fps"}};
  // The number is rounded before the form is chosen: 99.94 keeps its decimal as 99.9, while 99.95
  // becomes 100 and is shown without one.
  for (const TCase& c : cases) {
    EXPECT_EQ(FrameRateText(c.F, InvariantFormatSettings()), c.Point);
    EXPECT_EQ(FrameRateText(c.F, comma), c.Comma);
  }
  auto* f = Show(new TD2DFormPerformance(nullptr, nullptr, nullptr, Skin, 4, 8, 1, 4));
  EXPECT_EQ(f->FrameRateBar->Max, 50);
  Frame.FrameRate = 24.5f;
  Step();
  EXPECT_EQ(f->FrameRateBar->Position, 24);  // ties to even
  // The window formats by the machine's locale, so a fixed "24.5 fps" would fail where the decimal
  // separator is a comma.
  EXPECT_EQ(f->FrameRateLabel->Caption, FrameRateText(24.5, LocaleFormatSettings()));
  EXPECT_EQ(f->FrameRateBar->Caption, f->FrameRateLabel->Caption);
  Frame.FrameRate = 75;
  Step();
  // A rate of 75 is above the bar's maximum and stops at 50.
  EXPECT_EQ(f->FrameRateBar->Position, 50);
  f->Close(1);
  Step();
}

}  // namespace
