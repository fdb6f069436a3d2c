// The navigation instruments in their panel: the links and the scenery
// binding, the boat's feed reaching each instrument, and a situation file
// whose values would hang, overrun or poison them loaded and run.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/input/input_sources.h"
#include "environment/scenery.h"
#include "instruments/instrument_panel.h"
#include "instruments/instrument_testing.h"
#include "instruments/navigation_instruments.h"
#include "overlaygui/d2d_desktop.h"

using namespace instrument_testing;

namespace {

struct Desk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TD2DInstrumentStyle style;
  std::unique_ptr<TInstrumentPanel> panel;
  Desk() {
    kvlib::UnitsInitialize();
    desk.SetBounds(0, 0, 1024, 768);
    desk.CreateDeviceObjectsTree();
    panel = std::make_unique<TInstrumentPanel>(&desk, nullptr, nullptr, 3, style, "EmptyChart.bmp");
    panel->SetDisplayUnits(0x60006, 0x6800B, 0x90002, 0x110000, 0x0B800E, 0x80003);
  }
  template <class T>
  T* Get(TInstrumentIndex I) const {
    return static_cast<T*>(panel->GetInstrument(I));
  }
  void Frame(int N) {
    for (int i = 0; i < N; ++i) {
      panel->SetDepth(12, 0.02f);
      panel->SetLogSpeed(4, 0.02f);
      panel->SetHeading(1.0f, 0.02f);
      panel->SetWind({3, 4, 0}, 0.02f);
      panel->SetGPSScenePosition({double(i), 0, 0});
      panel->SetVector(1, {4, 0, 0}, 0.02f);
      desk.SimulateTree(instrument_testing::Frame(0.02f));
    }
  }
};

TEST(NavigationPanel, LinksTheAutopilotAndBindsTheScenery) {
  Desk d;
  auto* pilot = d.Get<TAutopilot>(iiAutopilot);
  EXPECT_EQ(pilot->Compass, d.Get<TCompass>(iiCompass));
  EXPECT_EQ(pilot->GPS, d.Get<TGPS>(iiGPS));
  EXPECT_EQ(pilot->Meteo, d.Get<TMeteo>(iiMeteo));
  EXPECT_EQ(pilot->LockMode, 3);
  // Without a scenery the GPS is fed speed and course.
  EXPECT_FALSE(d.panel->GPSPositionMode());
  TScenery scenery(nullptr);
  scenery.SetMgnVariation(0.1f);
  d.panel->SetScenery(&scenery);
  EXPECT_FLOAT_EQ(d.Get<TCompass>(iiCompass)->Variation, 0.1f);
  EXPECT_TRUE(d.panel->GPSPositionMode());
  d.panel->SetScenery(nullptr);
  EXPECT_EQ(d.Get<TCompass>(iiCompass)->Variation, 0);
}

TEST(NavigationPanel, TheBoatsFeedReachesEachInstrument) {
  Desk d;
  TScenery scenery(nullptr);
  d.panel->SetScenery(&scenery);
  d.desk.StartSimulationTree(Frame(0.02f));
  d.Frame(1000);  // 20 s
  EXPECT_NEAR(d.Get<TEchoSounder>(iiEchoSounder)->Depth, 12, 0.01);
  EXPECT_NEAR(d.Get<TLog>(iiLog)->Speed, 4, 1e-3);
  EXPECT_NEAR(d.Get<TLog>(iiLog)->Distance, 4 * 20 - 2, 0.5);  // the log's 0.5 s lag
  EXPECT_NEAR(d.Get<TCompass>(iiCompass)->Course, 1.0, 1e-6);
  EXPECT_NEAR(d.Get<TMeteo>(iiMeteo)->WindSpeed, 5, 0.1);
  EXPECT_NEAR(d.Get<TGPS>(iiGPS)->Speed, 50, 0.01);
  EXPECT_NEAR(d.Get<TVector>(iiVector)->Vectors[0].Magnitude, 4, 0.1);
  d.panel->SetGPSCourse(-1);  // wrapped into one turn
  EXPECT_NEAR(d.Get<TGPS>(iiGPS)->Course, 2 * 3.14159265 - 1, 1e-5);
}

// The vector display's vmg as the boat feeds it: V1 her way through the
// water, V3 the apparent wind (the wind's velocity less hers), both in her
// own axes (x ahead, y to port). Velocity made good towards the wind is
// positive while she gains on where the wind comes from, as a sailor reads
// it: motoring at 17.9 kn (9.2 m/s) into a light air of 0.3 m/s from ahead
// shows +9.2 m/s, running before it shows her way negative.
TEST(NavigationPanel, TheVectorsVmgIsPositiveWhileTheBoatGainsTowardsTheWind) {
  struct TCase {
    const char* What;
    TCoord3D Way, Apparent;
    float Vmg;
  } const cases[] = {
      {"motoring into a light air", {9.2f, 0, 0}, {-9.5f, 0, 0}, 9.2f},
      {"close-hauled, the wind 45 degrees on the bow", {3, 0, 0}, {-5, -5, 0}, 3 * 0.70711f},
      {"the wind on the beam", {3, 0, 0}, {0, -4, 0}, 0},
      {"running before a breeze", {3, 0, 0}, {2, 0, 0}, -3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Desk d;
    auto* vector = d.Get<TVector>(iiVector);
    d.desk.StartSimulationTree(Frame(0.02f));
    for (int i = 0; i < 1000; ++i) {
      d.panel->SetVector(1, c.Way, 0.02f);
      d.panel->SetVector(3, c.Apparent, 0.02f);
      d.desk.SimulateTree(Frame(0.02f));
    }
    EXPECT_NEAR(vector->VMG, c.Vmg, 1e-3);
    if (std::fabs(c.Vmg) > 1e-3f) EXPECT_EQ(vector->VMGReadout > 0, c.Vmg > 0) << "the read-out's sign";
  }
}

// The user opens the autopilot beside the vector display and clicks
// between them: the window activation that the desktop moves with the
// opening and the clicks never engages or lets go the autopilot; only its
// on/off button does, and a situation saved then holds what the button
// left.
TEST(NavigationPanel, TheAutopilotBesideAnotherWindowIsEngagedOnlyByItsButton) {
  Desk d;
  auto* pilot = d.Get<TAutopilot>(iiAutopilot);
  auto* vector = d.Get<TVector>(iiVector);
  pilot->SetBounds(100, 100, 256, 128);
  vector->SetBounds(500, 100, 128, 192);
  const auto click = [&](int32_t X, int32_t Y) {
    TMessage move{WM_MOUSEMOVE, 0, PointLParam(X, Y), 0};
    TMessage down{WM_LBUTTONDOWN, MK_LBUTTON, PointLParam(X, Y), 0};
    TMessage up{WM_LBUTTONUP, 0, PointLParam(X, Y), 0};
    d.desk.MouseMessage(move);
    d.desk.MouseMessage(down);
    d.desk.MouseMessage(up);
    d.desk.SimulateTree(Frame(0.02f));
  };
  // What a situation saved now would hold.
  const auto saved = [&] {
    TIniFixture out;
    TKorvaalIniFile ini(out.Path(), false);
    d.panel->SaveSettings(ini, true);
    return ini.ReadBool("Autopilot", "Active", true);
  };
  const auto onOffButton = [&] { click(100 + 22, 100 + 117); };
  const auto otherWindowsButton = [&] { click(500 + 78, 100 + 181); };

  for (TD2DInstrument* i : d.panel->Instruments)
    if (i) i->SetVisible(false);
  vector->SetVisible(true);
  pilot->SetVisible(true);
  ASSERT_TRUE(pilot->Active()) << "the opened autopilot did not take the activation";
  EXPECT_FALSE(saved()) << "opening the autopilot engaged it";
  otherWindowsButton();
  ASSERT_TRUE(vector->Active());
  EXPECT_FALSE(saved());
  onOffButton();
  ASSERT_TRUE(pilot->Active());
  EXPECT_TRUE(saved()) << "the on/off button did not engage it";
  otherWindowsButton();
  EXPECT_TRUE(saved()) << "touching another window let the autopilot go";
  pilot->SetVisible(false);
  pilot->SetVisible(true);
  EXPECT_TRUE(saved());
  onOffButton();
  EXPECT_FALSE(saved()) << "the on/off button did not let it go";
  otherWindowsButton();
  EXPECT_FALSE(saved());
}

TEST(NavigationPanel, ASituationOfHostileValuesLoadsAndRuns) {
  TIniFixture file(
      "[Meteo]\nVisible=1\nPage=1\nTimeScale=0\nScaleStart=-5\nHistorySize=5000\nh0=1\nh7=x,y\n"
      "[Autopilot]\nActive=1\nDesiredAngle=1e9\nLockMode=7\nTrimAngle=inf\n"
      "[Compass]\nVariation=nan\n"
      "[GPS]\nDMG=-inf\nMode=9\n"
      "[Clock]\nStopWatchTime=1e300\nActivated=1\n"
      "[EchoSounder]\nAlarmDepth=nan\n"
      "[Log]\nDMG=nan\n");
  TKorvaalIniFile ini(file.Path(), true);
  Desk d;
  d.panel->LoadSettings(ini);
  d.desk.StartSimulationTree(Frame(0.02f));
  d.Frame(100);
  auto* meteo = d.Get<TMeteo>(iiMeteo);
  EXPECT_EQ(meteo->TimeScale, 1);
  EXPECT_EQ(meteo->HistorySize, 1800);
  EXPECT_GE(meteo->ScaleStart, 0);
  meteo->TimeScaleButtonClick();
  meteo->ScrollBackButtonClick();
  auto* pilot = d.Get<TAutopilot>(iiAutopilot);
  EXPECT_EQ(pilot->LockMode, 0);
  EXPECT_TRUE(std::isfinite(pilot->DesiredAngle));
  EXPECT_EQ(pilot->TrimAngle, 0);
  EXPECT_TRUE(std::isfinite(d.Get<TCompass>(iiCompass)->Course));
  EXPECT_TRUE(std::isfinite(d.Get<TLog>(iiLog)->Distance));
  EXPECT_GE(d.Get<TGPS>(iiGPS)->Trip, 0);
  EXPECT_TRUE(std::isfinite(d.Get<TEchoSounder>(iiEchoSounder)->AlarmDepth));
  // Everything saves again.
  TIniFixture out;
  TKorvaalIniFile saved(out.Path(), false);
  d.panel->SaveSettings(saved, true);
  saved.SaveToFile();
  EXPECT_NE(out.Text().find("[Meteo]"), std::string::npos);
}

}  // namespace
