// The seven engine dashboards against a fixture boat (screw units with
// their engines, a hull with a rudder, a fuel tank, a battery and a bow
// thruster) bound through the instrument panel: their layouts, the needle
// laws, the face's quads, keys, levers and the lever-input guard, the
// clutch area, the thruster buttons and lamps; the jet dashboards on a
// fake jet unit; and every dashboard on boats that lack each optional
// part.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/bow_screws.h"
#include "boat/electrics.h"
#include "boat/fuel_engines.h"
#include "boat/jet_drive.h"
#include "boat/hulls.h"
#include "boat/propulsion_units.h"
#include "boat/rudders.h"
#include "boat/tanks.h"
#include "engine3d/loop/window_messages.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/siminfo.h"
#include "foundation/ini_file.h"
#include "instruments/engine_dashboards.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_track_bar.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

struct TBoatParts {
  int Engines = 1;
  bool Tank = true, Battery = true, Thruster = true, Rudder = true, Jets = false;
};

// A boat of the given parts; the tank holds 50 l, the battery 12 V full.
struct FixtureBoat {
  TBoat* Boat = new TBoat(nullptr);
  TBoatFrames* Parts = new TBoatFrames(Boat);
  std::vector<TFuelEngine*> Engines;
  std::vector<TD3DFrame*> Units;
  // Each jet unit's reversing bucket, travel 0 .. 0.4 rad.
  std::vector<TJetBucket*> Buckets;
  TTank* Tank = nullptr;
  TBattery* Battery = nullptr;
  TBowScrew* Thruster = nullptr;
  TRudder* Rudder = nullptr;
  explicit FixtureBoat(const TBoatParts& P = {}) {
    RegisterBoatClasses();
    Parts->SetParent(Boat);
    if (P.Tank) {
      Tank = new TTank(Parts);
      Tank->MaxVolume = 0.05f;
      Tank->SetParent(Parts);
    }
    if (P.Battery) {
      Battery = new TBattery(Parts);
      Battery->MaxVoltage = 12;
      Battery->SetParent(Parts);
      Battery->SetCharge(Battery->MaxCharge);
    }
    if (P.Thruster) {
      Thruster = new TBowScrew(Parts);
      Thruster->SetParent(Parts);
    }
    if (P.Rudder) {
      auto* hull = new THull(Parts);
      hull->SetParent(Parts);
      Rudder = new TRudder(Parts);
      Rudder->SetRotationLimits(2, -1, 1);
      Rudder->SetParent(hull);
      Parts->CollectHullParts();
    }
    for (int n = 0; n < P.Engines; ++n) {
      TPropulsionUnit* unit = P.Jets ? static_cast<TPropulsionUnit*>(new TJetUnit(Parts)) : new TScrewUnit(Parts);
      unit->SetRotationLimits(1, 0, 0.4);
      unit->SetParent(Parts);
      if (P.Jets) {
        auto* bucket = new TJetBucket(Parts);
        bucket->SetRotationLimits(1, 0, 0.4);
        bucket->SetParent(unit);
        Buckets.push_back(bucket);
      }
      auto* e = new TFuelEngine(Parts);
      e->MinThrottle = -1;
      e->CanClutch = 0.1f;
      e->SetParent(unit);
      if (Tank) e->SetFuelTank(Tank);
      Engines.push_back(e);
      Units.push_back(unit);
    }
  }
  ~FixtureBoat() { delete Boat; }
};

// The panel on a desktop without a device, its dashboard made as Variant
// and bound to Boat.
struct DashDesk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  TD2DInstrumentStyle style;
  std::unique_ptr<TInstrumentPanel> panel;
  DashDesk(int Variant, TBoat* Boat) {
    desk.SetBounds(0, 0, 1024, 768);
    desk.CreateDeviceObjectsTree();
    panel = std::make_unique<TInstrumentPanel>(&desk, nullptr, nullptr, 3, style, "EmptyChart.bmp");
    panel->SetEngineInstrument(TEngineInstrument(Variant - 1), style);
    panel->SetBoat(Boat);
  }
  TEngineDashboard& Dash() const { return *static_cast<TEngineDashboard*>(panel->EngineInstrument()); }
  void Frame() const {
    TSimInfo info{};
    info.DT = 0.02f;
    Dash().Simulate(info);
  }
};

// A left click on a child control at its middle.
void Click(TD2DControl* C, uint8_t Button = mbLeft) {
  const uint8_t held = Button == mbLeft ? ssLeft : ssRight;
  C->MouseDown(Button, held, C->Width() / 2, C->Height() / 2);
  C->MouseUp(Button, 0, C->Width() / 2, C->Height() / 2);
}

// The middle of quad Index of the face, relative to the dashboard.
struct TCentre {
  float X, Y;
};
TCentre QuadCentre(const TEngineDashboard& D, int Index) {
  const TD2DVertex* v = D.FaceQuads() + 6 * Index;
  float x = 0, y = 0;
  for (int i = 0; i < 6; ++i) x += v[i].x, y += v[i].y;
  // The quads lie half a pixel up and left of the pixel grid.
  return {x / 6 + 0.5f, y / 6 + 0.5f};
}

TEST(EngineDashboards, EachVariantHasTheSizeEnginesAndControlsOfItsLayout) {
  struct TCase {
    int Variant;
    int Width, Height, Engines;
    bool Thruster, Buckets;
  };
  const TCase cases[] = {{1, 350, 150, 1, true, false}, {2, 320, 150, 1, false, false},
                         {3, 350, 150, 1, false, false}, {4, 350, 150, 1, true, false},
                         {5, 425, 200, 2, true, false}, {6, 475, 200, 2, false, true},
                         {7, 425, 200, 2, false, false}};
  FixtureBoat boat;
  for (const TCase& c : cases) {
    DashDesk d(c.Variant, boat.Boat);
    TEngineDashboard& dash = d.Dash();
    EXPECT_EQ(dash.Layout().Variant, c.Variant);
    EXPECT_EQ(dash.Width(), c.Width) << c.Variant;
    EXPECT_EQ(dash.Height(), c.Height) << c.Variant;
    EXPECT_EQ(dash.Layout().EngineCount, c.Engines) << c.Variant;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(dash.KeyButton(i) != nullptr, i < c.Engines) << c.Variant;
      EXPECT_EQ(dash.Lever(i) != nullptr, i < c.Engines) << c.Variant;
      EXPECT_EQ(dash.BucketLever(i) != nullptr, i < c.Engines && c.Buckets) << c.Variant;
    }
    EXPECT_EQ(dash.ThrusterPlusButton() != nullptr, c.Thruster) << c.Variant;
    EXPECT_EQ(dash.ThrusterMinusButton() != nullptr, c.Thruster) << c.Variant;
    EXPECT_NE(dash.LightsButton(), nullptr);
    ASSERT_NE(dash.CloseButton(), nullptr);
    EXPECT_FALSE(dash.CloseButton()->Visible()) << "the dashboards have no close button";
    // The lever's travel: −100 at the bottom to 100 at the top.
    EXPECT_EQ(dash.Lever(0)->Min(), -100);
    EXPECT_EQ(dash.Lever(0)->Max(), 100);
    EXPECT_EQ(dash.Lever(0)->Orientation(), tbVertical);
  }
}

TEST(EngineDashboards, TheTextureRowOfPartsLiesBelowEachFace) {
  const TD2DRect v1Knob = DashboardRect(DashboardLayout(1), dpLeverKnob);
  EXPECT_EQ(v1Knob, (TD2DRect{305, 151, 336, 167}));
  EXPECT_EQ(DashboardRect(DashboardLayout(1), dpFace), (TD2DRect{0, 0, 350, 150}));
  EXPECT_EQ(DashboardRect(DashboardLayout(6), dpFace), (TD2DRect{0, 0, 475, 200}));
  EXPECT_EQ(DashboardRect(DashboardLayout(5), dpLeverKnob), (TD2DRect{305, 201, 336, 217}));
  EXPECT_EQ(DashboardRect(DashboardLayout(4), dpKey), DashboardRect(DashboardLayout(1), dpKey));
  // Every piece fits the 512 × 256 dashboard image.
  for (int v = 1; v <= 7; ++v)
    for (int p = 0; p < dpPieceCount; ++p) {
      const TD2DRect r = DashboardRect(DashboardLayout(v), TDashboardPiece(p));
      EXPECT_LE(r.Right, 512) << v << " " << p;
      EXPECT_LE(r.Bottom, 256) << v << " " << p;
      EXPECT_LT(r.Left, r.Right) << v << " " << p;
    }
}

TEST(EngineDashboards, NeedleLaws) {
  struct TCase {
    const char* What;
    double Got, Expected;
  };
  const TCase cases[] = {
      {"3500 rpm on variant 1", TachoNeedleAngle(DashboardLayout(1), 3500), 0},
      {"0 rpm on variant 1", TachoNeedleAngle(DashboardLayout(1), 0), -215 * Deg},
      {"7000 rpm runs on past the scale", TachoNeedleAngle(DashboardLayout(1), 7000), 215 * Deg},
      {"2000 rpm on variant 4", TachoNeedleAngle(DashboardLayout(4), 2000), 0},
      {"6000 rpm on variant 3", TachoNeedleAngle(DashboardLayout(3), 6000), 0},
      {"0 rpm on variant 5", TachoNeedleAngle(DashboardLayout(5), 0), -210 * Deg},
      {"rudder +0.8 held at 2.2", SteeringNeedleAngle(0.8), 2.2 + Pi / 2},
      {"rudder -0.1", SteeringNeedleAngle(-0.1), -0.3 + Pi / 2},
      {"rudder -1 held at -2.2", SteeringNeedleAngle(-1), -2.2 + Pi / 2},
      {"12 V", VoltageNeedleAngle(12), 253 * Deg},
      {"0 V", VoltageNeedleAngle(0), 185 * Deg},
      {"half tank", FuelNeedleAngle(0.025f, 0.05f), 90 * Deg},
      {"full tank", FuelNeedleAngle(0.05f, 0.05f), 35 * Deg},
      {"empty tank", FuelNeedleAngle(0, 0.05f), 145 * Deg},
      {"a tank of no volume reads empty", FuelNeedleAngle(0, 0), 145 * Deg},
      {"trim at the bottom", TrimNeedleAngle(0, 0.2f), 55 * Deg},
      {"trim at the top", TrimNeedleAngle(0.2, 0.2f), -55 * Deg},
      {"no trim range", TrimNeedleAngle(0.1, 0), 0},
  };
  for (const TCase& c : cases) EXPECT_NEAR(c.Got, c.Expected, 1e-5) << c.What;
}

TEST(EngineDashboards, TheFirstDashboardsFaceShowsTheBoundBoat) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  TEngineDashboard& dash = d.Dash();
  TFuelEngine& e = *boat.Engines[0];
  boat.Rudder->SetRz(0.8);
  boat.Tank->AddFluid(0.025f);
  EXPECT_NEAR(dash.SteeringAngle(), 2.2 + Pi / 2, 1e-5) << "the rudder's 0.8 rad is held at the stop";
  EXPECT_NEAR(dash.FuelAngle(), 90 * Deg, 1e-4);
  EXPECT_NEAR(dash.VoltageAngle(), 253 * Deg, 1e-4);
  EXPECT_NEAR(dash.TachoAngle(0), -215 * Deg, 1e-5) << "a standing engine";

  // Key: off, contact, cranking.
  EXPECT_EQ(dash.KeyAngle(0), 0);
  Click(dash.KeyButton(0));
  ASSERT_TRUE(e.State() & esContact) << "a left click turns the key on";
  EXPECT_NEAR(dash.KeyAngle(0), Pi / 4, 1e-6);
  // Ignition on over a standing engine: all five lamps and the large lamp.
  const int lampTest = dash.BuildFace(0, 0) / 6;
  EXPECT_EQ(lampTest, 16) << "large lamp, face, five lamps, four needles, clutch, bar, key, two thruster lamps";
  dash.KeyButton(0)->MouseDown(mbRight, ssRight, 5, 5);
  ASSERT_TRUE(e.State() & esStarter) << "a right press cranks";
  EXPECT_NEAR(dash.KeyAngle(0), Pi / 2, 1e-6);
  EXPECT_EQ(dash.BuildFace(0, 0) / 6, 11) << "cranking puts the five warning lamps out";
  dash.KeyButton(0)->MouseUp(mbRight, 0, 5, 5);
  EXPECT_FALSE(e.State() & esStarter) << "the release lets the starter go";
  Click(dash.KeyButton(0));
  EXPECT_FALSE(e.State() & esContact) << "a second click turns it off";

  // The quads sit where the layout puts them, at the screen origin.
  Click(dash.KeyButton(0));
  const int count = dash.BuildFace(100, 40) / 6;
  ASSERT_EQ(count, 16);
  EXPECT_FLOAT_EQ(QuadCentre(dash, 0).X, 100 + 241 + 9.5f) << "the large lamp";
  EXPECT_FLOAT_EQ(QuadCentre(dash, 7).X, 100 + 143) << "the tachometer at (143, 63)";
  EXPECT_FLOAT_EQ(QuadCentre(dash, 7).Y, 40 + 63);
  EXPECT_FLOAT_EQ(QuadCentre(dash, 13).X, 100 + 228) << "the key at (228, 126)";
  EXPECT_FLOAT_EQ(QuadCentre(dash, 13).Y, 40 + 126);
}

TEST(EngineDashboards, NothingIsDrawnWithoutAnEngineButTheControlsStay) {
  FixtureBoat boat({.Engines = 0});
  DashDesk d(1, boat.Boat);
  EXPECT_EQ(d.Dash().BuildFace(0, 0), 0);
  // The key, the lever and the clutch area do nothing that needs it.
  Click(d.Dash().KeyButton(0));
  d.Dash().Lever(0)->SetPosition(40);
  EXPECT_EQ(d.Dash().Lever(0)->Position(), 40) << "the lever still moves";
  d.Dash().MouseDown(mbLeft, ssLeft, 335, 75);
  d.Dash().MouseUp(mbLeft, 0, 335, 75);
  d.Frame();
}

TEST(EngineDashboards, TheLeverFollowsTheThrottleWithoutFeedingItBack) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  TFuelEngine& e = *boat.Engines[0];
  e.SetThrottle(0.555f);
  d.Frame();
  EXPECT_EQ(d.Dash().Lever(0)->Position(), 56);
  EXPECT_FLOAT_EQ(e.Throttle(), 0.555f) << "the lever's own move must not round the throttle";
  // The user's lever sets the throttle.
  d.Dash().Lever(0)->SetPosition(-30);
  EXPECT_FLOAT_EQ(e.Throttle(), -0.3f);
  // Within the engine's limits; the frame puts the lever where it is.
  e.MinThrottle = -0.5f;
  d.Dash().Lever(0)->SetPosition(-100);
  EXPECT_FLOAT_EQ(e.Throttle(), -0.5f);
  d.Frame();
  EXPECT_EQ(d.Dash().Lever(0)->Position(), -50);
}

TEST(EngineDashboards, TheLeverClicksOnEnteringAndLeavingTheNeutralBand) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  TD2DTrackBar& lever = *d.Dash().Lever(0);
  lever.SetPosition(20);
  const int before = d.Dash().LeverClicks;
  lever.SetPosition(5);
  EXPECT_EQ(d.Dash().LeverClicks, before + 1) << "+20 to +5 enters the band";
  lever.SetPosition(-5);
  EXPECT_EQ(d.Dash().LeverClicks, before + 1) << "+5 to -5 stays in it";
  lever.SetPosition(-30);
  EXPECT_EQ(d.Dash().LeverClicks, before + 2) << "-5 to -30 leaves it";
}

TEST(EngineDashboards, TheLeverBarGrowsFromTheMiddle) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  struct TCase {
    int Position, Top, Height;
  };
  // The bar is quad 7 of 11 with the ignition off (no warning lamps).
  for (const TCase c : {TCase{100, 20, 55}, TCase{-40, 75, 22}, TCase{0, 75, 0}}) {
    d.Dash().Lever(0)->SetPosition(c.Position);
    ASSERT_EQ(d.Dash().BuildFace(0, 0) / 6, 11);
    const TD2DVertex* v = d.Dash().FaceQuads() + 6 * 7;
    float top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < 6; ++i) top = std::min(top, v[i].y), bottom = std::max(bottom, v[i].y);
    EXPECT_NEAR(top + 0.5f, c.Top, 1e-4) << c.Position;
    EXPECT_NEAR(bottom - top, c.Height, 1e-4) << c.Position;
  }
}

// Through the desktop's own mouse routing: a press on the key or the
// lever's knob works that control and leaves the dashboard where it is; a
// press on the bare face (the clutch area too) starts a drag.
TEST(EngineDashboards, APressOnAControlWorksItAndOnTheFaceDrags) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  TEngineDashboard& dash = d.Dash();
  dash.SetBounds(100, 100, dash.Width(), dash.Height());
  dash.SetVisible(true);
  dash.BringToFront();
  d.Frame();
  auto send = [&](uint32_t Msg, int32_t X, int32_t Y, uintptr_t Keys) {
    TMessage m{Msg, Keys, PointLParam(100 + X, 100 + Y), 0};
    d.desk.MouseMessage(m);
  };
  auto press = [&](int32_t X, int32_t Y) {
    send(WM_MOUSEMOVE, X, Y, 0);
    send(WM_LBUTTONDOWN, X, Y, MK_LBUTTON);
  };
  auto release = [&](int32_t X, int32_t Y) { send(WM_LBUTTONUP, X, Y, 0); };
  const struct {
    const char* What;
    int32_t X, Y;
    bool Drags;
  } cases[] = {{"the key", 228, 126, false}, {"the lever's knob", 319, 75, false},
               {"the thruster button", 278, 38, false}, {"the face", 60, 100, true},
               {"the clutch area", 335, 75, true}};
  for (const auto& c : cases) {
    press(c.X, c.Y);
    EXPECT_EQ((dash.ControlState() & csDragging) != 0, c.Drags) << c.What;
    release(c.X, c.Y);
  }
  // The key's click turned the ignition on; the clutch area's toggled the
  // clutch.
  press(228, 126);
  release(228, 126);
  EXPECT_EQ(boat.Engines[0]->State() & esContact, 0) << "a second click on the key turns it off again";
  EXPECT_FALSE(dash.GetGear1()) << "the clutch area's press and release declutched";
  EXPECT_EQ(dash.Left(), 100);
}

TEST(EngineDashboards, TheClutchAreaTogglesOnAReleaseInside) {
  FixtureBoat boat;
  DashDesk d(1, boat.Boat);
  TEngineDashboard& dash = d.Dash();
  ASSERT_TRUE(dash.GetGear1());
  dash.MouseDown(mbLeft, ssLeft, 335, 75);
  EXPECT_TRUE(dash.ClutchPressed1);
  dash.MouseUp(mbLeft, 0, 335, 75);
  EXPECT_FALSE(dash.GetGear1()) << "pressed and released inside: declutched";
  dash.MouseDown(mbLeft, ssLeft, 335, 75);
  dash.MouseUp(mbLeft, 0, 300, 75);
  EXPECT_FALSE(dash.GetGear1()) << "released outside: unchanged";
  EXPECT_FALSE(dash.ClutchPressed1);
  dash.MouseDown(mbRight, ssRight, 335, 75);
  dash.MouseUp(mbRight, 0, 335, 75);
  EXPECT_FALSE(dash.GetGear1()) << "the right button works no clutch";
  // Out of neutral the engine refuses.
  dash.MouseDown(mbLeft, ssLeft, 335, 75);
  dash.MouseUp(mbLeft, 0, 335, 75);
  ASSERT_TRUE(dash.GetGear1());
  boat.Engines[0]->SetThrottle(0.5f);
  dash.MouseDown(mbLeft, ssLeft, 335, 75);
  dash.MouseUp(mbLeft, 0, 335, 75);
  EXPECT_TRUE(dash.GetGear1());
}

TEST(EngineDashboards, TheThrusterButtonsCommandWhileHeld) {
  FixtureBoat boat;
  for (int variant : {1, 5}) {
    DashDesk d(variant, boat.Boat);
    TEngineDashboard& dash = d.Dash();
    TD2DImageButton* plus = dash.ThrusterPlusButton();
    TD2DImageButton* minus = dash.ThrusterMinusButton();
    plus->MouseDown(mbLeft, ssLeft, 3, 3);
    EXPECT_EQ(boat.Thruster->Command(), 1) << variant;
    plus->MouseUp(mbLeft, 0, 3, 3);
    EXPECT_EQ(boat.Thruster->Command(), 0) << variant;
    minus->MouseDown(mbLeft, ssLeft, 3, 3);
    EXPECT_EQ(boat.Thruster->Command(), -1) << variant;
    minus->MouseUp(mbLeft, 0, 3, 3);
    EXPECT_EQ(boat.Thruster->Command(), 0) << variant;
  }
}

TEST(EngineDashboards, TheLightsButtonFiresTheLightsEvent) {
  FixtureBoat boat;
  DashDesk d(2, boat.Boat);
  int fired = 0;
  TD2DControl* sender = nullptr;
  d.Dash().OnLights = [&](TD2DControl* S) { ++fired, sender = S; };
  Click(d.Dash().LightsButton());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sender, &d.Dash());
}

TEST(EngineDashboards, TheTwinScrewDashboardWorksBothEngines) {
  FixtureBoat boat({.Engines = 2});
  DashDesk d(5, boat.Boat);
  TEngineDashboard& dash = d.Dash();
  Click(dash.KeyButton(1));
  EXPECT_TRUE(boat.Engines[1]->State() & esContact) << "the second key is engine 2's";
  EXPECT_FALSE(boat.Engines[0]->State() & esContact);
  dash.Lever(1)->SetPosition(-20);
  EXPECT_FLOAT_EQ(boat.Engines[1]->Throttle(), -0.2f);
  EXPECT_FLOAT_EQ(boat.Engines[0]->Throttle(), 0);
  dash.MouseDown(mbLeft, ssLeft, 420, 100);
  dash.MouseUp(mbLeft, 0, 420, 100);
  EXPECT_TRUE(dash.GetGear1());
  EXPECT_TRUE(dash.GetGear2()) << "the throttle is out of neutral";
  boat.Engines[1]->SetThrottle(0);
  dash.MouseDown(mbLeft, ssLeft, 420, 100);
  dash.MouseUp(mbLeft, 0, 420, 100);
  EXPECT_FALSE(dash.GetGear2()) << "the second clutch area is engine 2's";
  EXPECT_TRUE(dash.GetGear1());
}

TEST(EngineDashboards, TheJetDashboardsDriveTheJetUnit) {
  FixtureBoat boat({.Engines = 2, .Jets = true});
  {
    DashDesk d(6, boat.Boat);
    TEngineDashboard& dash = d.Dash();
    auto* unit = boat.Buckets[0];
    dash.Lever(0)->SetPosition(-100);
    EXPECT_FLOAT_EQ(boat.Engines[0]->Throttle(), 0) << "the lowest position is no throttle";
    dash.Lever(0)->SetPosition(0);
    EXPECT_FLOAT_EQ(boat.Engines[0]->Throttle(), 0.5f) << "the middle is half";
    dash.BucketLever(0)->SetPosition(100);
    EXPECT_NEAR(unit->Ry(), 0.4, 1e-6) << "the bucket lever's top is RyMax";
    dash.BucketLever(0)->SetPosition(-100);
    EXPECT_NEAR(unit->Ry(), 0, 1e-6);
    unit->SetRy(0.3);
    boat.Engines[0]->SetThrottle(0.25f);
    d.Frame();
    EXPECT_EQ(dash.BucketLever(0)->Position(), 50);
    EXPECT_EQ(dash.Lever(0)->Position(), -50);
    // No clutch on a jet.
    dash.SetClutch1(false);
    EXPECT_TRUE(dash.GetGear1());
    // A bucket without travel stands in the middle.
    unit->SetRotationLimits(1, 0.2, 0.2);
    d.Frame();
    EXPECT_EQ(dash.BucketLever(0)->Position(), 0);
  }
  {
    DashDesk d(7, boat.Boat);
    TEngineDashboard& dash = d.Dash();
    auto* jet = static_cast<TJetUnit*>(boat.Units[1]);
    dash.Lever(1)->SetPosition(-40);
    EXPECT_NEAR(jet->Lever(), -0.4, 1e-9);
    EXPECT_NEAR(boat.Engines[1]->Throttle(), 0.1 / 0.7, 1e-6) << "the jet's lever law drives its engine";
    jet->SetLever(0.75);
    d.Frame();
    EXPECT_EQ(dash.Lever(1)->Position(), 75);
    EXPECT_DOUBLE_EQ(jet->Lever(), 0.75);
  }
  // Without rudders the needle shows the first jet's nozzle, not the unit.
  FixtureBoat noRudder({.Engines = 2, .Rudder = false, .Jets = true});
  DashDesk d(6, noRudder.Boat);
  EXPECT_NEAR(d.Dash().SteeringAngle(), Pi / 2, 1e-5) << "a jet without its nozzle stands straight";
  auto* nozzle = new TJetNozzle(noRudder.Parts);
  nozzle->SetRotationLimits(2, -1, 1);
  nozzle->SetParent(noRudder.Units[0]);
  nozzle->SetRz(0.2);
  noRudder.Units[0]->SetRotationLimits(2, -1, 1);
  noRudder.Units[0]->SetRz(-0.5);
  EXPECT_NEAR(d.Dash().SteeringAngle(), 0.6 + Pi / 2, 1e-5);
}

// The Tern's sister file carries the twin jets' bucket-lever dashboard:
// from her own file its throttle levers set her two engines and its bucket
// levers lower and raise her buckets through their whole travel.
TEST(EngineDashboards, TheTernWithBucketLeversWorksHerJetsFromHerOwnFile) {
  RegisterBoatClasses();
  std::unique_ptr<TBoat> boat(
      TBoat::CreateFromFile(nullptr, std::string(KV_SOURCE_DIR) + "/content/boats/Tern/TernBuckets.shp"));
  ASSERT_EQ(boat->Parts()->EngineIntrument(), eiInstr6);
  DashDesk d(int(boat->Parts()->EngineIntrument()) + 1, boat.get());
  TEngineDashboard& dash = d.Dash();
  const char* buckets[2] = {"PortBucket", "StarboardBucket"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(buckets[i]);
    auto* bucket = dynamic_cast<TJetBucket*>(boat->FindComponent(buckets[i]));
    ASSERT_NE(bucket, nullptr);
    ASSERT_NE(dash.Lever(i), nullptr);
    ASSERT_NE(dash.BucketLever(i), nullptr);
    ASSERT_NE(boat->Parts()->GetEngine(i), nullptr);
    dash.Lever(i)->SetPosition(100);
    EXPECT_FLOAT_EQ(boat->Parts()->GetEngine(i)->Throttle(), 1);
    dash.BucketLever(i)->SetPosition(-100);
    EXPECT_NEAR(bucket->Ry(), bucket->Rotation(1).Min, 1e-6);
    dash.BucketLever(i)->SetPosition(100);
    EXPECT_NEAR(bucket->Ry(), bucket->Rotation(1).Max, 1e-6);
  }
}

TEST(EngineDashboards, TheJetSettingsGoThroughTheJetUnits) {
  FixtureBoat boat({.Engines = 2, .Jets = true});
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("engine_dashboards_test_" + std::to_string(getpid()) + ".ini")).string();
  std::filesystem::remove(file);
  {
    DashDesk d(6, boat.Boat);
    boat.Buckets[0]->SetRy(0.1);
    boat.Buckets[1]->SetRy(0.3);
    TKorvaalIniFile ini(file, false);
    d.Dash().SaveSettings(ini, "EngineInstr", true);
    ini.SaveToFile();
  }
  boat.Buckets[0]->SetRy(0);
  boat.Buckets[1]->SetRy(0);
  {
    DashDesk d(6, boat.Boat);
    TKorvaalIniFile ini(file, true);
    d.Dash().LoadSettings(ini, "EngineInstr");
    EXPECT_NEAR(boat.Buckets[0]->Ry(), 0.1, 1e-6);
    EXPECT_NEAR(boat.Buckets[1]->Ry(), 0.3, 1e-6);
    // A file without the keys: the bucket at 0.5, held within its range.
    TKorvaalIniFile empty(std::string(), true);
    d.Dash().LoadSettings(empty, "EngineInstr");
    EXPECT_NEAR(boat.Buckets[0]->Ry(), 0.4, 1e-6);
  }
  {
    DashDesk d(7, boat.Boat);
    auto* jet = static_cast<TJetUnit*>(boat.Units[1]);
    jet->SetLever(-0.5);
    TKorvaalIniFile ini(file, false);
    d.Dash().SaveSettings(ini, "Seven", true);
    ini.SaveToFile();
    jet->SetLever(0);
    TKorvaalIniFile back(file, true);
    d.Dash().LoadSettings(back, "Seven");
    EXPECT_DOUBLE_EQ(jet->Lever(), -0.5);
  }
  std::filesystem::remove(file);
}

TEST(EngineDashboards, TheTrimGaugeReadsTheScrewUnit) {
  FixtureBoat boat;
  DashDesk d(3, boat.Boat);
  auto* unit = static_cast<TScrewUnit*>(boat.Units[0]);
  EXPECT_EQ(d.Dash().TrimAngle(), 0) << "no trim range";
  unit->SetRyMaxTrim(0.4f);
  unit->SetRy(0.2);
  EXPECT_NEAR(d.Dash().TrimAngle(), 0, 1e-5) << "halfway up the range";
  // The steering needle without rudders falls back on the unit itself.
  FixtureBoat noRudder({.Rudder = false});
  DashDesk d2(3, noRudder.Boat);
  noRudder.Units[0]->SetRotationLimits(2, -1, 1);
  noRudder.Units[0]->SetRz(0.5);
  EXPECT_NEAR(d2.Dash().SteeringAngle(), 1.5 + Pi / 2, 1e-5);
}

TEST(EngineDashboards, EveryDashboardStandsOnABoatLackingEachPart) {
  const TBoatParts boats[] = {{.Engines = 0},    {.Engines = 1, .Tank = false}, {.Engines = 1, .Battery = false},
                              {.Thruster = false}, {.Rudder = false},          {.Engines = 2, .Jets = true},
                              {.Engines = 1, .Tank = false, .Battery = false, .Thruster = false, .Rudder = false}};
  for (const TBoatParts& parts : boats) {
    FixtureBoat boat(parts);
    if (boat.Tank) boat.Tank->MaxVolume = 0;
    for (int variant = 1; variant <= 7; ++variant) {
      DashDesk d(variant, boat.Boat);
      TEngineDashboard& dash = d.Dash();
      for (int i = 0; i < 2; ++i) {
        if (dash.KeyButton(i)) Click(dash.KeyButton(i)), Click(dash.KeyButton(i), mbRight);
        if (dash.Lever(i)) dash.Lever(i)->SetPosition(60);
        if (dash.BucketLever(i)) dash.BucketLever(i)->SetPosition(-60);
      }
      for (TD2DImageButton* b : {dash.ThrusterMinusButton(), dash.ThrusterPlusButton(), dash.LightsButton()})
        if (b) Click(b);
      dash.MouseDown(mbLeft, ssLeft, 335, 75);
      dash.MouseUp(mbLeft, 0, 335, 75);
      d.Frame();
      const int vertices = dash.BuildFace(0, 0);
      EXPECT_LE(vertices, TEngineDashboard::MaxQuads * 6);
      EXPECT_EQ(vertices == 0, boat.Engines.empty()) << variant;
      if (!boat.Battery) {
        EXPECT_NEAR(dash.VoltageAngle(), 185 * Deg, 1e-5) << "no battery reads 0 V";
      }
      if (boat.Engines.size() == 1) {
        EXPECT_NEAR(dash.TachoAngle(1), TachoNeedleAngle(dash.Layout(), 0), 1e-6) << "no second engine: at rest";
        EXPECT_EQ(dash.KeyAngle(1), 0);
      }
      EXPECT_NEAR(dash.FuelAngle(), 145 * Deg, 1e-5) << "no tank, or one of no volume, reads empty";
    }
  }
}

}  // namespace
